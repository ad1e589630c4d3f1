/*
 * Checks an equaliser whose low and high knobs drive an inner ParametricEQ. Settings go in through
 * the outer object and are read back from the inner sections and parameters, while the shelf
 * itself is measured from an impulse response. Full low knob stands for +12 dB and a high knob at
 * 0 for -12 dB.
 */
#include "dsp/effects/eq/Jexo.h"

#include "tests/dsp/effects/eq/EqTestKit.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Felu::Test::Eq;
using Ysk::Z5M::Jexo;
using P = Ysk::Z5M::ParametricSections;

TEST(Jexo, KnobsShowAsBipolarPercentages)
{
    DspBlockRig rig;
    Jexo jexo(nullptr, &rig.info);
    EXPECT_EQ(jexo.getParameterInfo(Jexo::kLow)->type, Ysk::Z5M::Z5Effect::typeBiPercent());
    EXPECT_EQ(jexo.getParameterInfo(Jexo::kHigh)->type, Ysk::Z5M::Z5Effect::typeBiPercent());
}

TEST(Jexo, FullLowKnobIsATwelveDecibelShelfAtOneHundredHertz)
{
    DspBlockRig rig;
    Jexo jexo(nullptr, &rig.info);
    jexo.setParameter(Jexo::kLow, 1.0f);
    jexo.prepare(&rig.info);
    // 65536 samples at 48 kHz resolve steps of about 0.73 Hz, fine enough to measure the shelf's
    // plateau at 5 Hz.
    const auto ir = rig.impulseResponse(jexo, 1 << 16);
    EXPECT_NEAR(levelDbAt(ir, 5.0, 48000.0), 12.0, 0.3);
    EXPECT_NEAR(levelDbAt(ir, 100.0, 48000.0), 6.0, 1.0);
    EXPECT_NEAR(levelDbAt(ir, 3000.0, 48000.0), 0.0, 0.1);
    const auto& band = jexo.getInner().getSections().bands[P::kLowBand];
    // Section frequencies are fractions of Nyquist, so 100 Hz is stored as about 0.00417 at 48
    // kHz.
    EXPECT_NEAR(band.getFrequency() * 24000.0f, 100.0f, 0.1f);
    EXPECT_NEAR(1.0f / band.getDamping(), 1.0f, 2e-3f);

    jexo.setParameter(Jexo::kHigh, 0.0f);
    EXPECT_FLOAT_EQ(jexo.getInner().getSections().bands[P::kHighBand].getGainDb(), -12.0f);
}

TEST(Jexo, FrequencyDataNeedsOneFloatAndIsAlwaysAccepted)
{
    DspBlockRig rig;
    Jexo jexo(nullptr, &rig.info);
    jexo.prepare(&rig.info);
    const auto& inner = jexo.getInner();
    // A null pointer is accepted but changes nothing, even though the size given is that of a
    // whole float; the two-byte call below ends the same way.
    EXPECT_TRUE(jexo.setData(Jexo::kHighFreqId, nullptr, 4));
    EXPECT_FLOAT_EQ(const_cast<Ysk::Z5M::ParametricEQ&>(inner).getParameter(P::kHighFreq), Jexo::kHighFreq);
    const float v = 0.25f;
    EXPECT_TRUE(jexo.setData(Jexo::kHighFreqId, &v, 2));
    EXPECT_FLOAT_EQ(const_cast<Ysk::Z5M::ParametricEQ&>(inner).getParameter(P::kHighFreq), Jexo::kHighFreq);
    EXPECT_TRUE(jexo.setData(Jexo::kLowFreqId, &v, 4));
    EXPECT_FLOAT_EQ(const_cast<Ysk::Z5M::ParametricEQ&>(inner).getParameter(P::kLowFreq), 0.25f);
    // Values arrive normalised: a NaN changes nothing, one beyond the range is held to it.
    const float nan = std::numeric_limits<float>::quiet_NaN(), beyond = 3.0f;
    EXPECT_TRUE(jexo.setData(Jexo::kLowFreqId, &nan, 4));
    EXPECT_FLOAT_EQ(const_cast<Ysk::Z5M::ParametricEQ&>(inner).getParameter(P::kLowFreq), 0.25f);
    EXPECT_TRUE(jexo.setData(Jexo::kLowFreqId, &beyond, 4));
    EXPECT_FLOAT_EQ(const_cast<Ysk::Z5M::ParametricEQ&>(inner).getParameter(P::kLowFreq), 1.0f);
    // An unknown id is refused even with a valid float, and the two mid bands stay switched off.
    EXPECT_FALSE(jexo.setData(26, &v, 4));
    EXPECT_EQ(const_cast<Ysk::Z5M::ParametricEQ&>(inner).getParameter(P::kLowMidIn), 0.0f);
    EXPECT_EQ(const_cast<Ysk::Z5M::ParametricEQ&>(inner).getParameter(P::kHighMidIn), 0.0f);
}
