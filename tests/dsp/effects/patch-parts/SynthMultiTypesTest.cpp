/*
 * Checks the parameter types that turn a normalised 0..1 value into text, unit and plain value,
 * and that parse typed text back. One test compares text and unit at the ends and switch points of
 * the ranges; the other feeds text into parseValue and checks where it lands. Both use show, which
 * reads text and unit from the same value. The types are built directly, with no effect or audio
 * around them.
 */
#include "dsp/effects/patch-parts/SynthMultiTypes.h"

#include <gtest/gtest.h>

#include <string>

using namespace Ysk::Z5M;

namespace {

struct Shown {
    std::string text;
    std::string unit;
};

Shown show(const vqParameterType& type, float v)
{
    char text[64] = {};
    char unit[16] = {};
    type.formatValue(text, sizeof(text), v);
    type.getUnit(unit, sizeof(unit), v);
    return { text, unit };
}

} // namespace

TEST(SynthMultiTypes, TextsAndUnitsFollowTheirSwitchPoints)
{
    const vqParameterTypeLimThresh limit;
    const ParameterInfo_SM_DelayTime delay;
    const vqParameterTypeSMLFORate lfo;
    const vqParameterTypeSMQ q;
    const vqParameterTypeCompAttackSM attack;
    const vqParameterTypeCompReleaseSM release;
    struct Case { const vqParameterType* type; float v; const char* text; const char* unit; };
    // The delay rows fit 1 + 3999 * v * v in milliseconds: 0.44 gives 775.2, while 0.4998 gives
    // 999.95, which would round to 1000.0 ms and so already has to read 1.00 s. The rate rows are
    // geometric, with sqrt(0.01 * 5) = 0.224 Hz in the middle.
    const Case cases[] = {
        { &limit, 0.99f, "Off", "" },      { &limit, 1.0f, "Off", "" },     { &limit, 0.0f, "-12.0", "dB" },
        { &limit, 0.495f, "0.0", "dB" },   { &delay, 0.44f, "775.2", "ms" }, { &delay, 1.0f, "4.00", "s" },
        { &delay, 0.4998f, "1.00", "s" },  { &delay, 0.0f, "1.0", "ms" },    { &lfo, 0.5f, "224", "mHz" },
        { &lfo, 1.0f, "5.00", "Hz" },      { &lfo, 0.0f, "10", "mHz" },      { &q, 0.5f, "0.95", "" },
        { &q, 0.0f, "0.50", "" },          { &q, 1.0f, "10.00", "" },        { &attack, 0.0f, "0.01", "ms" },
        { &attack, 1.0f, "20.00", "ms" },  { &release, 0.0f, "100", "ms" },
    };
    for (const Case& c : cases) {
        const Shown s = show(*c.type, c.v);
        EXPECT_EQ(s.text, c.text) << c.v;
        EXPECT_EQ(s.unit, c.unit) << c.v;
    }
    EXPECT_NEAR(release.toPlain(1.0f), 2500.0f, 25.0f);
    EXPECT_EQ(limit.toPlain(0.995f), vqParameterTypeLimThresh::kOffPlain);
}

TEST(SynthMultiTypes, TypedQAndTimesMapBackOntoTheirRanges)
{
    const vqParameterTypeSMQ q;
    EXPECT_EQ(q.parseValue("0.4", 0.3f), 0.0f);
    EXPECT_EQ(q.parseValue("20", 0.3f), 1.0f);
    // The reciprocal of Q runs evenly from 2 down to 0.1, so the middle is 1 / 1.05 = 0.952381.
    EXPECT_NEAR(q.parseValue("0.952381", 0.3f), 0.5f, 1e-5f);
    // Text without a number gives back the second argument.
    EXPECT_EQ(q.parseValue("nothing", 0.3f), 0.3f);
    // Typed text maps back to the value that shows it (read over the stored 0..0.8 it would not).
    const vqParameterTypeCompAttackSM attack;
    const vqParameterTypeCompReleaseSM release;
    const ParameterInfo_SM_DelayTime delay;
    const vqParameterTypeLimThresh limit;
    for (const float v : { 0.0f, 0.3f, 0.7f, 1.0f }) {
        for (const vqParameterType* type : { static_cast<const vqParameterType*>(&attack), static_cast<const vqParameterType*>(&release),
                                             static_cast<const vqParameterType*>(&limit), static_cast<const vqParameterType*>(&delay) }) {
            const std::string text = show(*type, v).text + " " + show(*type, v).unit;
            // The fallback 1 - v differs from v for all four values, so a failed parse cannot hand
            // back the right one by chance. Texts are compared instead of values because
            // formatting rounds.
            const float parsed = type->parseValue(text.c_str(), 1.0f - v);
            EXPECT_EQ(show(*type, parsed).text, show(*type, v).text) << text;
        }
    }
    EXPECT_NEAR(delay.parseValue("1.57 s", 0.0f), delay.parseValue("1570 ms", 0.0f), 1e-6f);
    // With no unit typed, the second argument decides: at 0.0 the display is in ms, at 1.0 it is
    // in s.
    EXPECT_NEAR(delay.parseValue("775.2", 0.0f), 0.44f, 1e-4f);
    EXPECT_NEAR(delay.parseValue("4.00", 1.0f), 1.0f, 1e-6f) << "seconds where seconds are shown";
    EXPECT_EQ(limit.parseValue("Off", 0.2f), 1.0f);
    // The top of the dB range must not spill into the Off zone.
    EXPECT_LT(limit.parseValue("12", 0.2f), vqParameterTypeLimThresh::kOffFrom);
    EXPECT_EQ(attack.parseValue("nothing", 0.3f), 0.3f);
}
