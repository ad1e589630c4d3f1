#pragma once
// A stand-in for the sampler module and the note voice around sampler voices: a pool,
// a retiring list, scratch buffers, two release queues and fixed pitch terms; plus
// decoded samples whose frames hold their own index.

#include "engine/modules/sampler/files/InMemorySampleData.h"
#include "engine/modules/sampler/files/SampleMetaData.h"
#include "engine/modules/sampler/voice/SamplerVoice.h"
#include "engine/modules/sampler/voice/SamplerVoiceHost.h"
#include "engine/modules/sampler/voice/SamplerVoiceRetiring.h"
#include "framework/threading/LockFreeQueue.h"
#include "framework/voices/TuningScale.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace Felu::Test {

class FakeSamplerHost : public Vor::SamplerVoiceHost {
public:
    static constexpr int kBlockFrames = 512;

    explicit FakeSamplerHost(double rate = 48000.0) : rate(rate)
    {
        scratchLeft.assign(kBlockFrames, 0.0f);
        scratchRight.assign(kBlockFrames, 0.0f);
        scratch[0] = scratchLeft.data();
        scratch[1] = scratchRight.data();
    }

    ~FakeSamplerHost() override
    {
        retiring.settle(pool);
        drain();
    }

    // Fills the pool with `count` voices of type V, all constructed with this host.
    template <typename V>
    void addVoices(std::size_t count)
    {
        pool.add<V>(count, this);
        retiring.reserve(pool.getNumCreated());
    }

    // Takes a voice of the pool as its concrete type.
    template <typename V>
    V* take()
    {
        return static_cast<V*>(pool.tryAcquire());
    }

    double getSampleRate() const override { return rate; }
    double getSamplePeriod() const override { return 1.0 / rate; }
    Vor::SamplerVoicePool& getVoicePool() override { return pool; }
    Vor::SamplerVoiceRetiring& getRetiring() override { return retiring; }
    float* const* getScratch() override { return scratch; }
    float getSampleStartRangeMs() const override { return startRangeMs; }
    std::uint32_t getStreamingBufferBits() const override { return bufferBits; }
    bool isOfflineRender() const override { return offline.load(std::memory_order_relaxed); }
    bool releaseSample(const std::shared_ptr<Vor::InMemorySampleData>& sample) override
    {
        return samples.push(sample);
    }
    bool releaseHead(const Vor::SamplePreloader::Ptr& head) override { return heads.push(head); }

    // Drops every queued reference on the calling thread.
    void drain()
    {
        samples.drain([](std::shared_ptr<Vor::InMemorySampleData>&) {});
        heads.drain([](Vor::SamplePreloader::Ptr&) {});
    }

    double rate;
    float startRangeMs = 0.0f;
    std::uint32_t bufferBits = 18;
    std::atomic<bool> offline { false };
    Vor::SamplerVoicePool pool;
    Vor::SamplerVoiceRetiring retiring;
    Vudarar::LockFreeQueue<std::shared_ptr<Vor::InMemorySampleData>> samples { kReleaseQueueEntries };
    Vudarar::LockFreeQueue<Vor::SamplePreloader::Ptr> heads { kReleaseQueueEntries };
    std::vector<float> scratchLeft;
    std::vector<float> scratchRight;
    float* scratch[2] {};
};

class FakeSamplerOwner : public Vor::SamplerVoiceOwner {
public:
    float getNoteOffset() const override { return noteOffset; }
    float getPitchBend() const override { return pitchBend; }
    float getPitchRatio() const override { return pitchRatio; }
    const Vudarar::TuningScale& getTuningScale() const override { return Vudarar::TuningScale::getDefault(); }
    float getSampleStart() const override { return sampleStart; }

    float noteOffset = 0.0f;
    float pitchBend = 0.0f;
    float pitchRatio = 1.0f;
    float sampleStart = 0.0f;
};

// Decoded frames whose value is the frame's index (right channel: its negative), so a
// rendered value tells which position was read. Its destructor records its thread.
class RampSample : public Vor::InMemorySampleData {
public:
    static std::shared_ptr<Vor::InMemorySampleData> make(Vor::SampleMetaData& record, std::uint32_t channels,
                                                         std::uint32_t frames, std::thread::id* freedOn = nullptr)
    {
        record.numChannels = channels;
        record.numFrames = static_cast<std::int32_t>(frames);
        std::vector<float> buffer((frames + kGuardFrames) * channels, 0.0f);
        for (std::uint32_t f = 0; f < frames; ++f)
            for (std::uint32_t c = 0; c < channels; ++c)
                buffer[f * channels + c] = c == 0 ? static_cast<float>(f) : -static_cast<float>(f);
        return wrap(new RampSample(&record, std::move(buffer), freedOn));
    }

    ~RampSample() override
    {
        if (freedOn != nullptr)
            *freedOn = std::this_thread::get_id();
    }

private:
    RampSample(const Vor::SampleMetaData* record, std::vector<float> buffer, std::thread::id* freedOn)
        : InMemorySampleData(record, std::move(buffer), false), freedOn(freedOn)
    {
    }

    std::thread::id* freedOn;
};

} // namespace Felu::Test
