/*
 * Checks six small signal blocks, each on its own and with no state shared between tests: key
 * range gains, the split of a signed amount, and the clearing or settling of filter sections. The
 * reset tests first dirty the fields they look at, then compare them exactly with the expected
 * constants.
 */
#include "dsp/filters/sections/Biquad.h"
#include "dsp/filters/sections/FrequencyShifterState.h"
#include "dsp/blocks/notes/KeyRange.h"
#include "dsp/filters/sections/MultiStageFilter.h"
#include "dsp/blocks/SignedAmount.h"
#include "dsp/filters/sections/VintageFilterStage.h"

#include <gtest/gtest.h>


using namespace Ysk::Z5M;

TEST(KeyRange, FadesInAndOutAtTheEdges)
{
    KeyRange range;
    range.setLowKey(60);
    range.setHighKey(72);
    range.setFadeInWidth(3);
    struct Case {
        int note;
        float gain;
    };
    // With width 3 the gain at note n is (n − 60 + 1) / 4, held to 1. The low key itself therefore
    // sounds at 0.25, and full gain comes at 63, three keys above.
    const Case fadeIn[] = { { 59, 0.0f }, { 60, 0.25f }, { 61, 0.5f }, { 62, 0.75f }, { 63, 1.0f }, { 72, 1.0f }, { 73, 0.0f } };
    for (const Case& c : fadeIn)
        EXPECT_FLOAT_EQ(range.gainFor(c.note), c.gain) << c.note;
    range.setFadeOutWidth(3);
    // The fade-out mirrors this from the high key: note 72 gives 1/4 and note 69 gives 4/4.
    EXPECT_FLOAT_EQ(range.gainFor(72), 0.25f);
    EXPECT_FLOAT_EQ(range.gainFor(69), 1.0f);
}

TEST(KeyRange, DefaultRangeIsFullForEveryNote)
{
    const KeyRange range;
    for (int note = 0; note <= 127; ++note)
        ASSERT_EQ(range.gainFor(note), 1.0f) << note;
}

TEST(SignedAmount, SplitsSignAndMagnitude)
{
    SignedAmount amount;
    EXPECT_TRUE(amount.set(0.3f, -0.5f));
    EXPECT_EQ(amount.base, 0.3f);
    EXPECT_EQ(amount.sign, -1.0f);
    EXPECT_EQ(amount.magnitude, 0.5f);
    // An amount of zero answers false but still gets sign 1, so a product of sign and magnitude
    // stays well defined.
    EXPECT_FALSE(amount.set(0.0f, 0.0f));
    EXPECT_EQ(amount.sign, 1.0f);
    EXPECT_EQ(amount.magnitude, 0.0f);
}

TEST(Biquad, ClearZeroesEveryField)
{
    Biquad biquad;
    biquad.setPeaking(true, 1000.0f, 2.0f, 1.0f, 1.0f, 48000.0f);
    // A few samples of input move the smoothed coefficients and delay states away from zero, so
    // that clear has something to erase.
    for (int i = 0; i < 10; ++i)
        biquad.processSmoothed(1.0f);
    biquad.highpass = 1;
    biquad.clear();
    const float fields[] = { biquad.b0,  biquad.b1,  biquad.b2,  biquad.a1,  biquad.a2,        biquad.sb0,
                             biquad.sb1, biquad.sb2, biquad.sa1, biquad.sa2, biquad.smoothing, biquad.w,
                             biquad.z1L, biquad.z2L, biquad.z1R, biquad.z2R, biquad.mix,       biquad.mixStep,
                             biquad.fadeStep };
    for (float field : fields)
        EXPECT_EQ(field, 0.0f);
    EXPECT_EQ(biquad.highpass, 0);
}

TEST(MultiStageFilter, ResetClearsStateAndPointsOutputsAtTheSecondValue)
{
    MultiStageFilter filter;
    filter.mode = 6;
    filter.antiDenormal = 0.0f;
    for (auto& section : filter.sections) {
        section.coefficient = 0.7f;
        section.state[1] = 3.0f;
        section.extra[0] = 2.0f;
        // Moved to another value on purpose; reset has to point both outputs back into the
        // section's own state, at index 1.
        section.output1 = &section.state[3];
    }
    filter.reset();
    EXPECT_EQ(filter.mode, 1);
    EXPECT_EQ(filter.antiDenormal, 1e-8f);
    for (const auto& section : filter.sections) {
        EXPECT_EQ(section.output1, &section.state[1]);
        EXPECT_EQ(section.output2, &section.state[1]);
        EXPECT_EQ(section.state[1], 0.0f);
        EXPECT_EQ(section.extra[0], 0.0f);
        // The coefficient is a setting and not signal memory, so reset keeps it.
        EXPECT_EQ(section.coefficient, 0.7f);
    }
}

TEST(VintageFilterStage, BranchesSumToGainTwoAtDcAndZeroAtNyquist)
{
    // Enough samples for the start-up transient to fall below the tolerance.
    constexpr int kSettle = 2000;
    VintageFilterStage dc;
    float y = 0.0f;
    for (int i = 0; i < kSettle; ++i)
        y = dc.process(1.0f);
    EXPECT_NEAR(y, 2.0f, 1e-4f);

    VintageFilterStage nyquist;
    // Alternating +1 and −1 is a tone at half the sample rate, where the two branches cancel; on a
    // constant input they add up to 2.
    for (int i = 0; i < kSettle; ++i)
        y = nyquist.process(i % 2 == 0 ? 1.0f : -1.0f);
    EXPECT_NEAR(y, 0.0f, 1e-4f);

    // Reset clears the memory, while each branch must still hold its own coefficient.
    nyquist.reset();
    EXPECT_EQ(nyquist.first.coefficient, 0.155f);
    EXPECT_EQ(nyquist.second.coefficient, 0.6092f);
    EXPECT_EQ(nyquist.first.s2, 0.0f);
    EXPECT_EQ(nyquist.second.s2, 0.0f);
}

TEST(FrequencyShifterState, ResetWritesTheNetworkConstants)
{
    FrequencyShifterState state;
    // One state and two constants are spoiled first, so the checks prove that reset writes them
    // and does not rely on the constructor.
    state.firstStates[3] = 1.0f;
    state.quadrature[0] = 0.0f;
    state.secondCoefficients[5] = 0.0f;
    state.reset();
    EXPECT_EQ(state.firstStates[3], 0.0f);
    const float quadrature[] = { 1.0f, -1.0f, -1.0f, 1.0f };
    const float oscillator[] = { 0.0f, 0.0f, -1e-10f, 0.06383595f };
    const float first[] = { 0.42210123f, 0.73875016f, 0.89827627f, 0.96340972f, 0.98931813f };
    const float second[] = { 0.22562177f, 0.60083312f, 0.83503032f, 0.93838328f, 0.97909510f, 0.99672395f };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(state.quadrature[i], quadrature[i]);
        EXPECT_EQ(state.oscillator[i], oscillator[i]);
    }
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(state.firstCoefficients[i], first[i]);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(state.secondCoefficients[i], second[i]);
}
