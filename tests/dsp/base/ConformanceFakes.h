#pragma once
// Effects for the conformance rig's own tests: a well-behaved gain, one that writes a sample
// past its block, one that allocates while it processes, one that loses a restored setting,
// and ones that break the frame's rules (silent before prepare, a span written from frame 0, a
// sound that depends on the record given to the constructor, a state its prepare does not clear).

#include "dsp/base/Z5Effect.h"

#include <atomic>
#include <memory>

namespace Felu::Test {

class ConformanceGain : public Ysk::Z5M::Z5Effect {
public:
    static const Ysk::Z5M::vqParameterInfo* table()
    {
        static const Ysk::Z5M::vqParameterInfo rows[] = {
            { "Gain", "Gain", Ysk::Z5M::Z5Effect::typePercent(), nullptr, 0, 0, 0.5f, 0 },
            { "Invert", "Invert", Ysk::Z5M::Z5Effect::typeOnOff(), nullptr, 1, 0, 0.0f, 0 },
        };
        return rows;
    }

    ConformanceGain(Ysk::Z5M::vqDSP_Parent* parent, Ysk::Z5M::vqStreamInfo* info) : Z5Effect(parent, info)
    {
        declareParameters(table(), 2, 2);
    }

    bool prepare(Ysk::Z5M::vqStreamInfo* info) override
    {
        prepared = true;
        return Z5Effect::prepare(info);
    }

    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override
    {
        if (!prepared) {
            unprepared(in, out, numFrames, offset);
            return;
        }
        if (silenceTailSkips(flags, numFrames))
            return;
        const float gain = values[0] * (values[1] > 0.5f ? -1.0f : 1.0f) * recordGain();
        const std::int64_t first = spanStart(offset);
        for (int c = 0; c < 2; ++c)
            for (std::int64_t i = first; i < first + numFrames; ++i)
                out[c][i] = in[c][i] * gain;
        misbehave(out, offset + numFrames);
    }

protected:
    virtual void misbehave(float** out, std::int64_t end) {}
    virtual void unprepared(float** in, float** out, std::int64_t numFrames, std::int64_t offset)
    {
        for (int c = 0; c < 2; ++c)
            for (std::int64_t i = offset; i < offset + numFrames; ++i)
                out[c][i] = in[c][i];
    }
    virtual std::int64_t spanStart(std::int64_t offset) const { return offset; }
    virtual float recordGain() const { return 1.0f; }

    bool prepared = false;
};

// Loses a restored switch once prepared, as a mode change that waits for the next block did: a
// Gain change switches Invert off and refuses it until a block has run.
class ConformanceLosesRestoredSwitch : public ConformanceGain {
public:
    using ConformanceGain::ConformanceGain;

    void setParameter(int index, float value) override
    {
        if (index == 0 && prepared && value != values[0]) {
            gainPending = true;
            Z5Effect::setParameter(1, 0.0f);
        }
        Z5Effect::setParameter(index, index == 1 && value > 0.0f && gainPending ? 0.0f : value);
    }
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override
    {
        gainPending = false;
        ConformanceGain::process(in, out, numFrames, flags, offset);
    }

private:
    bool gainPending = false;
};

// Writes silence until its first prepare instead of passing the input through.
class ConformanceSilentBeforePrepare : public ConformanceGain {
public:
    using ConformanceGain::ConformanceGain;

protected:
    void unprepared(float** in, float** out, std::int64_t numFrames, std::int64_t offset) override
    {
        for (int c = 0; c < 2; ++c)
            for (std::int64_t i = offset; i < offset + numFrames; ++i)
                out[c][i] = 0.0f;
    }
};

// Writes a span from frame 0 whatever its offset.
class ConformanceIgnoresOffset : public ConformanceGain {
public:
    using ConformanceGain::ConformanceGain;

protected:
    std::int64_t spanStart(std::int64_t) const override { return 0; }
};

// Sounds louder when its constructor was given a record.
class ConformanceRecordMatters : public ConformanceGain {
public:
    ConformanceRecordMatters(Ysk::Z5M::vqDSP_Parent* parent, Ysk::Z5M::vqStreamInfo* info)
        : ConformanceGain(parent, info), constructedWithRecord(info != nullptr)
    {
    }

protected:
    float recordGain() const override { return constructedWithRecord ? 2.0f : 1.0f; }

private:
    bool constructedWithRecord;
};

class ConformanceWritesPastTheBlock : public ConformanceGain {
public:
    using ConformanceGain::ConformanceGain;

protected:
    void misbehave(float** out, std::int64_t end) override { out[1][end] = 0.0f; }
};

class ConformanceAllocates : public ConformanceGain {
public:
    using ConformanceGain::ConformanceGain;

protected:
    void misbehave(float** out, std::int64_t end) override { scratch.reset(new float[static_cast<std::size_t>(end)]); }

private:
    std::unique_ptr<float[]> scratch;
};

// Works in idle: each idle call publishes a new gain that process picks up at a block start.
class ConformanceIdleGain : public ConformanceGain {
public:
    using ConformanceGain::ConformanceGain;
    void idle() override { published.store(0.25f + 0.5f * static_cast<float>(++idleCalls % 2), std::memory_order_release); }
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override
    {
        values[0] = published.load(std::memory_order_acquire);
        ConformanceGain::process(in, out, numFrames, flags, offset);
    }

private:
    std::atomic<float> published{ 0.5f };
    int idleCalls = 0; // editing thread only
};

// A one-pole low-pass after the gain, its state cleared by prepare when clearsOnPrepare.
template <bool clearsOnPrepare>
class ConformanceSmoothing : public ConformanceGain {
public:
    using ConformanceGain::ConformanceGain;
    bool prepare(Ysk::Z5M::vqStreamInfo* info) override
    {
        if (clearsOnPrepare)
            state[0] = state[1] = 0.0f;
        return ConformanceGain::prepare(info);
    }

protected:
    void misbehave(float** out, std::int64_t end) override
    {
        for (int c = 0; c < 2; ++c)
            for (std::int64_t i = 0; i < end; ++i)
                out[c][i] = state[c] += (out[c][i] - state[c]) * kSmoothing;
    }

private:
    static constexpr float kSmoothing = 0.5f;
    float state[2] = {};
};

} // namespace Felu::Test
