/*
 * Puts the dynamics modules through input outside their normal range: non-finite and huge samples,
 * blocks longer than prepared, and knee values beyond 0 to 1. The first test passes by running to
 * its end, so an access outside a table is shown by a tool such as AddressSanitizer rather than by
 * an assertion. The other two compare results directly.
 */
#include "dsp/effects/dynamics/Compressor.h"
#include "dsp/effects/dynamics/Dyn3Compressor.h"
#include "dsp/effects/dynamics/Expander.h"
#include "dsp/effects/dynamics/Gate.h"
#include "dsp/effects/dynamics/Maximizer.h"
#include "dsp/effects/dynamics/NoiseGate.h"
#include "dsp/effects/dynamics/SafetyLimiter.h"

#include "tests/dsp/effects/dynamics/DynamicsSignals.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

// Samples no owner should send, but a broken source upstream may: every table read they lead
// to must stay inside its table.
DspChannels hostileSamples()
{
    const float values[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 1e30f, -1e30f, 1e-40f, 0.0f, 1.0f };
    DspChannels s(2);
    for (int repeat = 0; repeat < 64; ++repeat)
        for (const float v : values) {
            s[0].push_back(v);
            // The sign is flipped on the right, so the channels bring opposite infinities and
            // extremes in the same frame.
            s[1].push_back(-v);
        }
    return s;
}

template <typename T>
void survive(const char* name)
{
    DspBlockRig rig;
    auto module = std::make_unique<T>(nullptr, nullptr);
    module->prepare(&rig.info);
    rig.rendered(*module, hostileSamples());
    // The same ids are asked of each module type, and the results are ignored: what counts is that
    // the meter code runs on the state left by such samples.
    for (const std::uint32_t id : { fourCharCode("rmet"), fourCharCode("imtl"), fourCharCode("iRMt"), 13u }) {
        std::int64_t size = 0;
        module->getData(id, &size);
    }
    SUCCEED() << name;
}

} // namespace

TEST(DynamicsSanitized, HostileSamplesKeepEveryTableReadInside)
{
    survive<Compressor>("Compressor");
    survive<Dyn3Compressor>("Dyn3Compressor");
    survive<Expander>("Expander");
    survive<Gate>("Gate");
    survive<NoiseGate>("NoiseGate");
    survive<Maximizer>("Maximizer");
    survive<SafetyLimiter>("SafetyLimiter");
}

// Blocks four times the prepared size: nothing is written over the maximizer's unread ring
// frames, and the output of both limiters is that of the same audio in prepared-size blocks.
TEST(DynamicsSanitized, LimiterBlocksLongerThanPreparedRunInPieces)
{
    // `make` returns a new module each time, so the two renders share no state. Settings made
    // inside it are in place before prepare is called here.
    const auto check = [](auto make, const char* name) {
        DspBlockRig rig(48000.0f, 256);
        auto whole = make();
        auto pieces = make();
        whole->prepare(&rig.info);
        pieces->prepare(&rig.info);
        // Peaks of up to 3.0 are well over full scale, which gives the limiters something to
        // reduce.
        const DspChannels in = DynamicsSignals::steppedSine(0.2f, 3.0f, 0.01, 0.2);
        DspChannels a = in, b = in;
        // Renders in place, hence the two copies of the input. 1024 is four times the 256 frames
        // given to prepare.
        rig.render(*whole, a, nullptr, 0, 1024);
        rig.render(*pieces, b, nullptr, 0, 256);
        EXPECT_EQ(a, b) << name;
    };
    check([] {
        auto m = std::make_unique<Maximizer>(nullptr, nullptr);
        m->setParameter(Maximizer::kLookAhead, 1.0f);
        return m;
    }, "Maximizer");
    check([] { return std::make_unique<Maximizer>(nullptr, nullptr); }, "Maximizer without look-ahead");
    check([] { return std::make_unique<SafetyLimiter>(nullptr, nullptr); }, "SafetyLimiter");
}

TEST(DynamicsSanitized, AKneeValueOutsideItsRangeStaysOnTheKneeTable)
{
    Compressor c(nullptr, nullptr);
    for (const float knee : { 1.5f, -0.5f, 7.0f }) {
        // There is no prepare in this test; the curve is read straight after the parameter is set.
        c.setParameter(Compressor::kKnee, knee);
        for (int i = 0; i < Compressor::kKneePoints; ++i)
            EXPECT_TRUE(std::isfinite(c.getKneeCurve()[i])) << knee;
    }
}
