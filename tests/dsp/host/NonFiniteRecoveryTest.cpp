// Every effect the patch host makes, through the guard its owners run it with: a NaN input
// sample is silence to it, and a state gone non-finite is cleared the first time it shows.

#include "dsp/host/Z5ModuleFactory.h"
#include "tests/support/Z5EffectConformance.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

// Every built-in effect kind with a module, as the patch host makes it.
std::vector<Z5EffectConformanceRow> builtInEffectRows()
{
    std::vector<Z5EffectConformanceRow> rows;
    for (int i = 0; i < Z5ModuleFactory::kBuiltInCount; ++i) {
        const std::uint32_t kind = Z5ModuleFactory::builtInKind(i);
        if (Z5ModuleFactory::builtInCreator(i) == nullptr ||
            (kind != ModuleKind::kEffect && kind != ModuleKind::kInstrumentEffect))
            continue;
        rows.push_back({ Z5ModuleFactory::builtInName(i), Z5ModuleFactory::builtInCreator(i), 2,
                         Z5ModuleFactory::builtInName(i) });
    }
    return rows;
}

} // namespace

TEST(NonFiniteRecovery, EveryLibraryEffectKeepsNonFiniteSamplesOutOfItsStateAndItsOutput)
{
    const std::vector<Z5EffectConformanceRow> rows = builtInEffectRows();
    EXPECT_GE(rows.size(), 100u) << "the part creators are linked";
    expectZ5EffectsKeepFinite(rows);
}
