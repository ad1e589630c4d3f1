#pragma once
// State of an eight-section filter bank that several effect modules embed; their own code sets
// the coefficients and runs it. reset runs in the owner's constructor and on the audio thread.
// Each section's output pointers point into its own state, so the record is not copyable.

#include "dsp/base/math/Denormals.h"

#include <cstdint>

namespace Ysk::Z5M {

class MultiStageFilter {
public:
    static constexpr int kSections = 8;
    static constexpr int kStateValues = 4;
    static constexpr int kExtraValues = 2;
    static constexpr int kCoefficients = 8;
    static constexpr std::int32_t kDefaultMode = 1;
    static constexpr float kAntiDenormal = Ysk::Z5M::Denormals::kAntiDenormalOffset;

    struct Section {
        float* output1 = nullptr;
        float* output2 = nullptr;
        float state[kStateValues] = {};
        float coefficient = 0.0f;
        float extra[kExtraValues] = {};
    };

    MultiStageFilter() { reset(); }
    MultiStageFilter(const MultiStageFilter&) = delete;
    MultiStageFilter& operator=(const MultiStageFilter&) = delete;

    // Mode 1, the anti-denormal constant, every section's state cleared and its outputs
    // pointed at its second state value; coefficients stay.
    void reset();
    static void resetSection(Section& section);

    std::int32_t mode = kDefaultMode;
    float antiDenormal = kAntiDenormal;
    float coefficients[kCoefficients] = {};
    Section sections[kSections];
};

} // namespace Ysk::Z5M
