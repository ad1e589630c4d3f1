#pragma once
// The sampler voice of a module that streams its samples from disk: starts from the
// preloaded head and plays the streamer's ring. Audio thread, except construction and
// destruction (UI thread, which waits for the worker to finish this voice's entries).

#include "engine/modules/sampler/streaming/SamplePreloader.h"
#include "engine/modules/sampler/voice/SamplerVoice.h"

#include <memory>

namespace Vor {

class RawDataSource;
class SampleStreamer;
class SampleStreamerThread;

class SamplerVoiceStreamingMode : public SamplerVoice {
public:
    // Frames of the head a note may take from the preloader.
    static constexpr std::uint64_t kHeadFrames = 8192;
    // Ring samples read beyond a block's need for interpolation.
    static constexpr std::uint64_t kReadMargin = 16;

    explicit SamplerVoiceStreamingMode(SamplerVoiceHost* host, SampleStreamerThread* worker = nullptr);
    // A voice over a source of the caller's choice (tests, previews).
    SamplerVoiceStreamingMode(SamplerVoiceHost* host, std::unique_ptr<SampleDataSource> source,
                              SampleStreamerThread* worker);
    ~SamplerVoiceStreamingMode() override;

    void start(SamplerVoiceOwner* owner, float note) override;
    bool render(float* const outputs[2], int offset, int frames) override;
    // Refused without force while entries for this voice wait on the worker; with
    // force the voice retires until they ran. The stream is never closed here.
    bool stop(bool force) override;
    bool isBusy() const override;

    SampleStreamer& getStreamer() { return *streamer; }
    bool usedHead() const { return headUsed; }

private:
    template <bool Stereo>
    bool renderRing(float* left, float* right, int frames, float leftGain, float rightGain);

    SamplePreloader::Ptr head;
    std::unique_ptr<SampleStreamer> streamer;
    bool stopped = false;
    bool headUsed = false;
};

} // namespace Vor
