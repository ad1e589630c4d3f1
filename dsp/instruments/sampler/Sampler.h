#pragma once
// The patch host's sample player: a content sample map named through a text block plays on
// the Z5Synth engine, each voice reading its zone's sample (once or looped) through the voice
// filter on both channels. setData and getData on the owner's thread (they load); process and
// handleMidi on the audio thread, without allocation. New content reaches the audio thread
// through an atomic pointer; the content it replaces waits in a release queue until no voice
// reads it, and then goes to the content cache, one item per block.

#include "dsp/blocks/SamplePlayback.h"
#include "dsp/content/Z5ContentQueue.h"
#include "dsp/instruments/base/voice-managed/PooledVoiceState.h"
#include "dsp/instruments/z5synth/Z5Synth.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace Ysk::Z5M {

class Z5ContentItem;
class content;

class Sampler : public Z5Synth {
public:
    // Shape and Sub drive nothing; their rows hold the later indices where stored patches put them.
    enum Parameter { kDetune = 0, kShape, kSub };
    static constexpr int kOwnVisible = 3;
    static constexpr int kOwnTotal = 4;
    static constexpr int kContent = kOwnVisible + kBlockCount; // 195
    static constexpr int kNumParameters = kContent + 1;
    static constexpr float kPitchReference = 523.25116f;
    static constexpr float kInputBias = 1e-8f;
    static constexpr float kSilentOutput = 1e-6f;

    struct Voice {
        Z5SynthVoice synth;
        float detuneCopy = 0.0f;
        float detune = 0.0f; // the "Detune" destination
        float startLogPitch = 0.0f;
        const Z5ContentItem* source = nullptr;
        bool ended = false; // the playback ran off its sample's end; the pitch no longer restarts it
        SamplePlayback playback;
        Z5SynthFilterState filters[2];
    };
    using VoiceState = PooledVoiceState<Voice>;

    Sampler(vqDSP_Parent* parent, vqStreamInfo* info);
    ~Sampler() override;

    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    void* getData(std::uint32_t id, std::int64_t* size) override;
    bool prepare(vqStreamInfo* info) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                 std::int64_t offset) override;
    void setParameter(int index, float value) override;
    float* getSubclassDestination(Z5Voice* voice, int index) override;
    void startVoice(const Z5MidiEvent& note, bool glide) override;
    Z5SynthVoice* synthVoiceOf(Z5Voice* voice) override { return &VoiceState::of(voice)->synth; }

    float getDetune() const { return detune; }
    bool voicesFit() const { return poolFits; }
    const Z5ContentItem* getCurrentContent() const { return current.load(std::memory_order_acquire); }
    std::size_t queuedReleases() const { return queued.load(std::memory_order_relaxed); }

private:
    bool renderVoice(Z5Voice* voice, float* left, float* right, std::int64_t frames) override;
    void handOnReleased();

    float detune = 0.5f;
    float pitchBase = 0.0f;
    content* cache = nullptr;
    Z5ContentQueue releaseQueue;
    std::atomic<std::size_t> queued{0};
    std::atomic<Z5ContentItem*> current{nullptr};
    std::string contentName;
    bool contentLoaded = false;
    // Owner's thread: replaced items the full queue did not take yet, offered again next time.
    std::vector<Z5ContentItem*> unqueued;
};

} // namespace Ysk::Z5M
