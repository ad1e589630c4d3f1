// Parameter indexes outside a module's stored values: refused at the base, for AddressSanitizer.

#include "dsp/base/vqDSP.h"
#include "tests/support/DspTestModules.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Felu::Test;

TEST(vqDSPSanitized, IndexesOutsideTheValuesAreRefusedAndReadAsZero)
{
    DspTestModule module;
    // kDspTestTotal is the first index past the end. The two integer limits catch a bounds check
    // that does arithmetic on the index and overflows.
    const int outside[] = { -1, kDspTestTotal, kDspTestTotal + 1000, std::numeric_limits<int>::min(),
                            std::numeric_limits<int>::max() };
    for (const int index : outside) {
        module.setParameter(index, 0.75f);
        EXPECT_EQ(module.getParameter(index), 0.0f) << index;
        module.resetParameterToDefault(index);
    }
    // Comparing the full table afterwards shows that no refused write landed on a valid neighbour.
    const Ysk::Z5M::vqParameterInfo* table = dspTestModuleTable();
    for (int i = 0; i < kDspTestTotal; ++i)
        EXPECT_EQ(module.getParameter(i), table[i].defaultValue) << "unchanged: " << i;
}
