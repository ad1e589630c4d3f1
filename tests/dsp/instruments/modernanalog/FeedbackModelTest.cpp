// The Feedback oscillator model: the loop rings at the note, the oscillator mix, the loop's
// length limits and the second line's delay.
#include "tests/dsp/instruments/modernanalog/ModelTestRun.h"

#include <gtest/gtest.h>

using namespace Ysk::Z5M;
using namespace Felu::Test;

namespace {

constexpr float kFeedbackTestRate = 48000.0f;

// The delay a line's second tap sets, in whole samples.
int feedbackTapDelay(const FeedbackModel::Line& line)
{
    // Adding kLineSize before the modulo keeps the result non-negative when the tap has wrapped to
    // the start of the line: a tap at 5 with the write index at kLineSize - 10 gives 15. Both
    // indices must already lie inside the line.
    return (line.tapIndex[1] - line.writeIndex + FeedbackModel::kLineSize) % FeedbackModel::kLineSize;
}

} // namespace

TEST(FeedbackModel, WithoutTheSecondLineTheLoopStillRingsAtTheNote)
{
    for (float note : { 110.0f, 330.0f }) {
        OscillatorModelContext context;
        modelStart(context, OscillatorModelContext::kFeedback, kFeedbackTestRate, { 0.5f, 0.5f, 0.5f, 0.0f, 0.5f, 0.0f },
                   note);
        const std::vector<float> out = modelSamples(context, note, 48000);
        // One percent allows 1.1 Hz at 110 Hz and 3.3 Hz at 330 Hz, far too little for another
        // harmonic to pass as the note.
        EXPECT_NEAR(peakFrequency(modelTail(out, 4800), kFeedbackTestRate, 32768), note, note * 0.01) << note;
        EXPECT_GT(rmsLinear(out), 0.05) << note;
        EXPECT_LE(peakAbs(out), 1.0f) << note;
    }
}

TEST(FeedbackModel, TheFirstControlMovesFromTriangleThroughSawToPulse)
{
    struct Case {
        float c0;
        float tri, saw, pulse;
    };
    // In each row the three weights add up to 1; c0 = 0.25 lies halfway between triangle and saw
    // and takes half of each.
    const Case cases[] = { { 0.0f, 1, 0, 0 }, { 0.5f, 0, 1, 0 }, { 1.0f, 0, 0, 1 }, { 0.25f, 0.5f, 0.5f, 0 } };
    double secondHarmonic[3] = {};
    for (const Case& k : cases) {
        OscillatorModelContext context;
        modelStart(context, OscillatorModelContext::kFeedback, kFeedbackTestRate, { k.c0, 0.3f, 0.5f, 0.0f, 0.5f, 0.0f },
                   220.0f);
        EXPECT_FLOAT_EQ(context.feedback.triWeight, k.tri) << k.c0;
        EXPECT_FLOAT_EQ(context.feedback.sawWeight, k.saw) << k.c0;
        EXPECT_FLOAT_EQ(context.feedback.pulseWeight, k.pulse) << k.c0;
        const std::vector<float> out = modelTail(modelSamples(context, 220.0f, 48000 + 4800), 4800);
        // Doubling c0 turns 0, 0.5 and 1 into indices 0, 1 and 2. The blend must stay out: 0.25 ×
        // 2 truncates to 0 and would overwrite the triangle's level. Exact comparison works
        // because c0 comes straight from the table's literals.
        if (k.c0 == 0.0f || k.c0 == 0.5f || k.c0 == 1.0f)
            secondHarmonic[static_cast<int>(k.c0 * 2.0f)] = modelRelativeDb(out, kFeedbackTestRate, 440.0, 220.0);
    }
    // The triangle has no even harmonics of its own; the saw and the 30 % pulse have.
    EXPECT_LT(secondHarmonic[0], secondHarmonic[1] - 10.0);
    EXPECT_LT(secondHarmonic[0], secondHarmonic[2] - 10.0);
}

TEST(FeedbackModel, LoopPeriodsAreHeldWithinTwoAndThreeThousandNineHundredNinetyEightSamples)
{
    struct Case {
        float note;
        int expected;
    };
    // 48000 / 5 is 9600 samples, held to 3998; 48000 / 480 is 100 and passes unchanged; 48000 /
    // 40000 is 1.2, raised to 2.
    const Case cases[] = { { 5.0f, 3998 }, { 480.0f, 100 }, { 40000.0f, 2 } };
    for (const Case& k : cases) {
        OscillatorModelContext context;
        modelStart(context, OscillatorModelContext::kFeedback, kFeedbackTestRate, { 0.5f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f },
                   k.note);
        // The retune runs at the first sample, before the taps move.
        context.feedback.render(k.note);
        EXPECT_NEAR(feedbackTapDelay(context.feedback.loopLine), k.expected, 1) << k.note;
        const std::vector<float> out = modelSamples(context, k.note, 24000);
        EXPECT_TRUE(allFiniteAndNormal(out)) << k.note;
        EXPECT_LE(peakAbs(out), 1.0f) << k.note;
    }
}

TEST(FeedbackModel, TheSecondLineFollowsTheNoteOrHoldsItsFixedDelay)
{
    struct Case {
        float c2, c5, note;
        // The fixed delay is 48000 / 100 = 480 samples at c2 = 0 and 48000 / 2000 = 24 at c2 = 1.
        // Halving the note doubles a tracking delay from 100 to 200 but leaves the fixed one at
        // 480.
        int expected;
    };
    // c5 = 1, c2 = 1: one note period; c5 = 0: rate / (100 × 20^c2) whatever the note.
    const Case cases[] = { { 1.0f, 1.0f, 480.0f, 100 }, { 1.0f, 1.0f, 240.0f, 200 }, { 0.0f, 0.0f, 480.0f, 480 },
                           { 0.0f, 0.0f, 240.0f, 480 }, { 1.0f, 0.0f, 240.0f, 24 } };
    for (const Case& k : cases) {
        OscillatorModelContext context;
        modelStart(context, OscillatorModelContext::kFeedback, kFeedbackTestRate, { 0.5f, 0.5f, k.c2, 0.5f, 0.5f, k.c5 },
                   k.note);
        context.feedback.render(k.note);
        EXPECT_NEAR(feedbackTapDelay(context.feedback.colourLine), k.expected, 1) << k.c2 << " " << k.c5 << " " << k.note;
    }
}
