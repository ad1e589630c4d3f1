#include "dsp/effects/delays/DiffuserDelay.h"
#include "dsp/effects/delays/DiffusorDelayMKII.h"
#include "dsp/effects/delays/FilterTapDelay.h"
#include "dsp/effects/delays/MultiTapDelay.h"
#include "dsp/effects/delays/MultiTapSurround.h"

#include "tests/dsp/effects/delays/DelayTestKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr int kStoredValueRounds = 2000;
constexpr float kFirstValue = 0.25f;
constexpr float kSecondValue = 0.75f;

// The module's owner sets one parameter back and forth on its own thread while this thread shows
// it: every reading is one of the two values set (or the value before), never a torn one, and the
// two threads share the stored value only through whole reads and writes.
template <typename Module>
bool valueReadsStayWhole(int index)
{
    DelayKitRig<Module> rig;
    vqDSP& module = *rig.module;
    const float before = module.getParameter(index);
    std::atomic<bool> done{false};
    std::thread owner([&] {
        for (int round = 0; round < kStoredValueRounds; ++round)
            module.setParameter(index, (round & 1) != 0 ? kSecondValue : kFirstValue);
        done.store(true);
    });
    bool whole = true;
    for (int round = 0; round < kStoredValueRounds || !done.load(); ++round) {
        const float v = module.getParameter(index);
        whole = whole && (v == kFirstValue || v == kSecondValue || v == before);
    }
    owner.join();
    return whole && module.getParameter(index) == kSecondValue;
}

} // namespace

TEST(DelayStoredValuesConcurrency, AValueSetOnTheOwnersThreadIsReadWholeElsewhere)
{
    struct Case {
        const char* name;
        std::function<bool()> run;
    };
    const Case cases[] = {
        {"MultiTapDelay Mix", [] { return valueReadsStayWhole<MultiTapDelay>(MultiTapDelay::kMix); }},
        {"MultiTapDelay tap level",
         [] { return valueReadsStayWhole<MultiTapDelay>(MultiTapDelay::tapIndex(1, MultiTapDelay::kTapLevel)); }},
        {"FilterTapDelay Mix", [] { return valueReadsStayWhole<FilterTapDelay>(FilterTapDelay::kMix); }},
        {"MultiTapSurround Preset",
         [] { return valueReadsStayWhole<MultiTapSurround>(MultiTapSurround::kPreset); }},
        {"DiffuserDelay Time", [] { return valueReadsStayWhole<DiffuserDelay>(DiffuserDelayCore::kTime); }},
        {"DiffusorDelayMKII Time", [] { return valueReadsStayWhole<DiffusorDelayMKII>(DiffuserDelayCore::kTime); }},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(c.run()) << c.name;
}
