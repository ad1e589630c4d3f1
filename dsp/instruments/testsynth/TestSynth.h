#pragma once
// The patch host's test instrument: a plain sine-like tone per note from the patch's voice pool,
// and a report of every rendered block to the observer (event 8, index 'nRen'), so that a host or
// a test can count the blocks it rendered. Takes the patch's own event codes and the raw status
// bytes alike. process and handleMidi on the patch's audio thread, without allocation; the render
// counter may be read from the owner's thread.

#include "dsp/base/vqDSP.h"
#include "dsp/host/Z5VoiceUser.h"
#include "dsp/instruments/base/voice-managed/PooledVoiceState.h"

#include <atomic>
#include <cstdint>

namespace Ysk::Z5M {

class TestSynth : public vqDSP, public Z5VoiceUser {
public:
    enum Parameter { kLevel = 0 };
    static constexpr int kNumParameters = 1;
    static constexpr std::uint32_t kRenderCountId = fourCharCode("nRen");
    // The observer event of one rendered block.
    static constexpr int kRenderEvent = 8;
    static constexpr float kLevelScale = 4.0f;         // level = 4 v²
    static constexpr float kVelocityScale = 0.0001f;   // amplitude = velocity² × this × gain
    static constexpr float kReferenceHz = 880.0f;      // the increment of key 69 per sample (phase −1..1)
    static constexpr int kReferenceKey = 69;
    static constexpr float kReleaseDecay = 0.99f;      // per sample once released or stopped
    static constexpr float kEndAmplitude = 0.000001f;
    static constexpr std::uint8_t kKillVelocity = 128;
    static constexpr int kAllSoundOff = 120;
    static constexpr int kAllNotesOff = 123;
    static constexpr std::int32_t kReleased = 1;
    static constexpr std::int32_t kStopped = 0;

    // The part of a pooled voice block after the header.
    struct Voice {
        std::int32_t note = 0;
        float phase = 0.0f;
        float increment = 0.0f;
        float amplitude = 0.0f;
        float decay = 1.0f;
    };
    using VoiceState = PooledVoiceState<Voice>;

    TestSynth(vqDSP_Parent* parent, vqStreamInfo* info);
    ~TestSynth() override;

    void* getData(std::uint32_t id, std::int64_t* size) override;
    bool prepare(vqStreamInfo* info) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                 std::int64_t offset) override;
    bool handleMidi(const std::uint8_t* message) override;
    void setParameter(int index, float value) override;
    const vqParameterInfo* getParameterInfo(int index) override;
    float getParameter(int index) override;
    // At the part's voice limit the voice is stopped fast and fades out; its render frees it.
    void removeVoice(Z5Voice* voice, Z5DeclickPair* declick) override;

    // State 0 and the fast decay.
    virtual void stopVoiceFast(Z5Voice* voice);

    float getLevel() const { return level; }
    std::uint32_t getRenderCount() const { return renderCount.load(std::memory_order_relaxed); }
    bool voicesFit() const { return poolFits; }

private:
    void startVoice(const std::uint8_t* message);
    void releaseNote(int note, bool kill);
    void stopAll();
    // True when the voice has faded out.
    bool renderVoice(Z5Voice* voice, float* left, float* right, std::int64_t frames);

    float level = 1.0f;
    float sampleRate = 44100.0f;
    std::atomic<std::uint32_t> renderCount{0};
    bool poolFits = false;
};

} // namespace Ysk::Z5M
