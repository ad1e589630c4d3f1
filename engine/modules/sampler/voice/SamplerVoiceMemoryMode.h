#pragma once
// The sampler voice of a module that keeps its samples decoded in memory: reads the
// decoded frames through a playback cursor. Audio thread, except construction.

#include "engine/modules/sampler/voice/SamplePlaybackCursor.h"
#include "engine/modules/sampler/voice/SamplerVoice.h"

#include <memory>

namespace Vor {

class InMemoryDataSource;

class SamplerVoiceMemoryMode : public SamplerVoice {
public:
    explicit SamplerVoiceMemoryMode(SamplerVoiceHost* host);
    ~SamplerVoiceMemoryMode() override;

    void start(SamplerVoiceOwner* owner, float note) override;
    bool render(float* const outputs[2], int offset, int frames) override;
    // Parks the sample reference for release off the audio thread; always true.
    bool stop(bool force) override;

    InMemoryDataSource& getMemorySource() { return *memorySource; }
    const SamplePlaybackCursor& getCursor() const { return cursor; }

private:
    std::unique_ptr<InMemoryDataSource> memorySource;
    SamplePlaybackCursor cursor;
};

} // namespace Vor
