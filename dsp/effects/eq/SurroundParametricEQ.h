#pragma once
// Five-channel parametric equaliser: the filters of ParametricEQ with one set of coefficients
// on five channels, and its response curve; no meters. Created by the patch host only; its
// audio thread calls process and setParameter.

#include "dsp/effects/eq/ParametricEQBase.h"

namespace Ysk::Z5M {

class SurroundParametricEQ : public ParametricEQBase {
public:
    static constexpr int kChannels = 5;
    // Reads and writes all five channels whatever the stream record says: an owner hands five.
    static constexpr int kFixedOutputChannels = kChannels;

    SurroundParametricEQ(vqDSP_Parent* parent, vqStreamInfo* info);

    // Marks a processed block whose input was flagged silent as five channels wide.
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    void setParameter(int index, float value) override;
};

} // namespace Ysk::Z5M
