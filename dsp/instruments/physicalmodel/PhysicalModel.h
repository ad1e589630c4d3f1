#pragma once
// A plucked string of the patch host: each voice excites a tuned delay loop (a dispersive
// all-pass and a damping low-pass in the loop) with a sample from a content sample map,
// transposed by "Formant". Voices come from the patch's pool and their delay lines from a
// real-time buffer cache that idle tops up. setData, getData, prepare and idle on non-audio
// threads (idle touches only the cache's hand-over); process and handleMidi on the audio
// thread, without allocation. A new exciter reaches the audio thread through an atomic
// hand-over; the one it replaces goes to the content cache's release queue once no voice
// reads it.

#include "dsp/base/vqDSP.h"
#include "dsp/blocks/SamplePlayback.h"
#include "dsp/content/RealtimeBufferCache.h"
#include "dsp/host/Z5VoiceUser.h"
#include "dsp/instruments/base/voice-managed/PooledVoiceState.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace Ysk::Z5M {

class SampleMap;
class Z5ContentItem;
class content;

class PhysicalModel : public vqDSP, public Z5VoiceUser {
public:
    enum Parameter { kFormant = 0, kDamping, kInharmonic, kContent };
    static constexpr int kNumVisible = 3;
    static constexpr int kNumParameters = 4;
    static constexpr float kLineSeconds = 0.05f;
    static constexpr int kWantedLines = 8;
    static constexpr float kFormantRange = 48.0f; // semitones, centred
    static constexpr float kDampingRange = 0.9f;
    static constexpr float kDampingFloor = 0.1f;
    static constexpr float kInharmonicRange = 0.5f;
    static constexpr float kAmplitudeScale = 0.00002f; // (v² + 127) × zone gain × this
    static constexpr float kHeldDecay = 0.99999f;
    static constexpr float kReleaseDecay = 0.999f;
    static constexpr float kFastDecay = 0.99f;
    static constexpr float kEndAmplitude = 0.000001f;
    static constexpr std::uint8_t kKillVelocity = 128;

    // The part of a pooled voice block after the header.
    struct Voice {
        SamplePlayback exciter;
        const Z5ContentItem* source = nullptr; // the content the exciter reads
        std::int32_t note = 0;                 // 0 once released
        float amplitude = 0.0f;
        float amplitudeDecay = kHeldDecay;
        RealtimeBuffer* line = nullptr;
        std::int32_t writeIndex = 0;
        std::int32_t readIndex = 0;
        float feedback = 0.0f;
        float allPassOut = 0.0f;
        float allPassCoefficient = 0.0f;
        float allPassIn = 0.0f;
        float lowPass = 0.0f;
        float lowPassCoefficient = 1.0f;
        std::uint32_t changeCopy = 0;
        float frequency = 0.0f; // cycles per sample
    };
    using VoiceState = PooledVoiceState<Voice>;

    PhysicalModel(vqDSP_Parent* parent, vqStreamInfo* info);
    ~PhysicalModel() override;

    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    void* getData(std::uint32_t id, std::int64_t* size) override;
    bool prepare(vqStreamInfo* info) override;
    void idle() override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                 std::int64_t offset) override;
    bool handleMidi(const std::uint8_t* message) override;
    void setParameter(int index, float value) override;
    const vqParameterInfo* getParameterInfo(int index) override;
    float getParameter(int index) override;
    // The pool takes the voice: its line goes back first.
    void voiceEnded(Z5Voice* voice, Z5DeclickPair* declick) override;
    // At the part's voice limit: a fast release.
    void removeVoice(Z5Voice* voice, Z5DeclickPair* declick) override;

    virtual void returnLine(Z5Voice* voice);
    virtual void releaseFast(Z5Voice* voice);

    float getFormant() const { return formant; }
    float getDamping() const { return damping; }
    float getInharmonic() const { return inharmonic; }
    const RealtimeBufferCache& getLines() const { return lines; }
    bool voicesFit() const { return poolFits; }
    bool hasExciter() const { return current != nullptr; }

private:
    void startVoice(int note, int velocity);
    void releaseNote(int note, float decay);
    void takePendingContent();
    void tune(Voice& v) const;
    // False when the voice has ended.
    bool renderVoice(Z5Voice* voice, float* left, float* right, std::int64_t frames);

    float sampleRate = 44100.0f;
    float inverseSampleRate = 1.0f / 44100.0f;
    std::uint32_t changeCounter = 0;
    float formant = 0.0f;
    float damping = 1.0f;
    float inharmonic = 0.0f;
    RealtimeBufferCache lines;
    bool poolFits = false;

    content* cache = nullptr;
    std::string contentName;
    // Audio thread: the exciter map in use and one replaced that a voice may still read.
    SampleMap* current = nullptr;
    Z5ContentItem* currentItem = nullptr;
    Z5ContentItem* retiring = nullptr;
    std::atomic<Z5ContentItem*> pending{nullptr};
};

} // namespace Ysk::Z5M
