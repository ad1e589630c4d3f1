#pragma once
// Beat click of the patch host: a decaying square wave on every beat of the song, accented on
// the first beat of each bar, added to its outputs or to one of the patch's stream outputs; it
// tells the patch's owner whether it plays. The patch's audio thread.

#include "dsp/base/Z5Effect.h"
#include "dsp/effects/patch-parts/SongTiming.h"

#include <cstdint>

namespace Ysk::Z5M {

class Z5StreamManager;

class Metronome : public Z5Effect {
public:
    enum Parameter { kOn = 0, kLevel, kDecay, kPitch, kAccent, kAccentPitch, kOutputBus };
    static constexpr int kNumParameters = 7;
    static constexpr std::uint32_t kPlayId = fourCharCode("play");
    static constexpr float kSilentLevel = 0.0001f;
    static constexpr float kAccentScale = 0.7f;
    static constexpr float kAccentOctaves = 1.3863f; // ln 4: up to two octaves higher
    static constexpr float kDecayOffset = 7.0f;      // time constant e^(4.5 v − 7) s
    static constexpr float kDecaySlope = 4.5f;
    static constexpr int kBuses = 16;

    Metronome(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    void setParameter(int index, float value) override;

    static const vqParameterTypeExp* typePitch();
    static const vqParameterTypeOff123* typeOutputBus();

    float getClickValue() const { return clickValue; }
    float getHalfPeriod() const { return halfPeriod; }
    float getClickHalfPeriod() const { return clickHalfPeriod; }
    float getAccentHalfPeriod() const { return accentHalfPeriod; }
    int getOutputBus() const { return outputBus; }
    // Click starts so far (tests count them).
    std::uint64_t getClickCount() const { return clickCount; }

private:
    void render(float** target, std::int64_t from, std::int64_t frames);

    Z5StreamManager* streams = nullptr;
    vqDSP_Parent* patchOwner = nullptr;
    SongTiming timing;
    bool on = false;
    std::uint8_t reportedPlay = 0;
    float level = 0.0f;
    float decay = 0.0f;
    float clickHalfPeriod = 44.1f;
    float accent = 0.0f;
    float accentHalfPeriod = 31.2f;
    float clickValue = 0.0f;
    float halfPeriod = 44.1f;
    float countdown = 0.0f;
    int outputBus = 0;
    std::uint64_t clickCount = 0;
};

} // namespace Ysk::Z5M
