#pragma once
// Two-knob tone control: a low and a high shelf, each set by one bipolar knob, run by an inner
// ParametricEQ. Owned by the effect adapter or the patch host; its audio thread calls process
// and setParameter.

#include "dsp/base/Z5Effect.h"
#include "dsp/effects/eq/ParametricEQ.h"

#include <memory>

namespace Ysk::Z5M {

class Jexo : public Z5Effect {
public:
    enum Parameter { kLow, kHigh, kNumParameters };
    static constexpr std::uint32_t kHighFreqId = 2;
    static constexpr std::uint32_t kLowFreqId = 3;
    static constexpr float kLowFreq = 0.4114f;  // 100 Hz
    static constexpr float kHighFreq = 0.5721f; // 6000 Hz

    Jexo(vqDSP_Parent* parent, vqStreamInfo* info);
    ~Jexo() override;

    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    bool prepare(vqStreamInfo* info) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    void setParameter(int index, float value) override;

    const ParametricEQ& getInner() const { return *inner; }

private:
    std::unique_ptr<ParametricEQ> inner;
};

} // namespace Ysk::Z5M
