#pragma once
// What a sampler voice asks of the module that owns it (the host) and of the note
// voice it plays for (the owner). The module implements both; every call below is
// made on the audio thread and must not allocate, lock or wait.

#include "engine/modules/sampler/streaming/SamplePreloader.h"
#include "framework/threading/DummyMutex.h"
#include "framework/threading/LockFreePtrVectorPool.h"

#include <cstdint>
#include <memory>

namespace Vudarar {
class TuningScale;
}

namespace Vor {

class InMemorySampleData;
class SamplerVoice;
class SamplerVoiceRetiring;

using SamplerVoicePool = Vudarar::LockFreePtrVectorPool<SamplerVoice, Vudarar::DummyMutex>;

class SamplerVoiceHost {
public:
    // Entries of each release queue.
    static constexpr std::uint32_t kReleaseQueueEntries = 512;

    virtual ~SamplerVoiceHost() = default;

    virtual double getSampleRate() const = 0;
    // The inverse of the sample rate.
    virtual double getSamplePeriod() const = 0;
    virtual SamplerVoicePool& getVoicePool() = 0;
    virtual SamplerVoiceRetiring& getRetiring() = 0;
    // The second scratch pair, one block long each.
    virtual float* const* getScratch() = 0;
    // Milliseconds a sample-start value of 1 skips.
    virtual float getSampleStartRangeMs() const = 0;
    // Exponent of the streaming ring's size in floats.
    virtual std::uint32_t getStreamingBufferBits() const = 0;
    // True while the host renders faster than real time (an export).
    virtual bool isOfflineRender() const = 0;
    // Queue a reference for another thread to drop; false (nothing taken) when full.
    virtual bool releaseSample(const std::shared_ptr<InMemorySampleData>& sample) = 0;
    virtual bool releaseHead(const SamplePreloader::Ptr& head) = 0;
};

class SamplerVoiceOwner {
public:
    virtual ~SamplerVoiceOwner() = default;

    // Glide offset and the channel's pitch bend, in semitones.
    virtual float getNoteOffset() const = 0;
    virtual float getPitchBend() const = 0;
    virtual float getPitchRatio() const = 0;
    virtual const Vudarar::TuningScale& getTuningScale() const = 0;
    // The sample-start value, 0 … 1.
    virtual float getSampleStart() const = 0;
};

} // namespace Vor
