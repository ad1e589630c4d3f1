/*
 * Checks how the instrument's parameter rows turn normalised values from 0 to 1 into text, plain
 * values and engine settings. Values go in through PolyPatch::set and come back through the
 * engine's getters or the row's type object. Some rows swap that type when another row or the
 * voice list changes, so polyText and polyNames look it up afresh on each call. Many tests hold a
 * second instance in the same patch to show that such a switch stays with the instance it was made
 * on.
 */
#include "tests/dsp/instruments/analoguepoly/AnaloguePolyRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

// Formats v without setting the parameter, so a test can ask for the text of a value the row does
// not hold.
std::string polyText(Poly& poly, int index, float v)
{
    char text[64] = {};
    poly.getParameterInfo(index)->type->formatValue(text, sizeof(text), v);
    return text;
}

// The count starts at 0, which is also what a row without named values is expected to give, such
// as an LFO rate that is not synced.
int polyNames(Poly& poly, int index)
{
    int count = 0;
    poly.getParameterInfo(index)->type->getValueNames(&count);
    return count;
}

} // namespace

TEST(AnaloguePolyParameters, TheWaveTextsNameEachShape)
{
    PolyPatch p;
    Poly* poly = p.add();
    ASSERT_NE(poly, nullptr);
    struct Case {
        int row;
        float plain;
        const char* text;
    };
    // The plain scale runs from 0 to 300 and is divided by 300 below, so 150 is passed as 0.5. The
    // same position can read differently by row: 0 is Tri on oscillator 1 and Noise on oscillator
    // 2.
    const Case cases[] = {
        {Poly::kOsc1Shape, 150.0f, "50% Square"}, {Poly::kOsc1Shape, 250.0f, "25% Pulse"},
        {Poly::kOsc1Shape, 0.0f, "Tri"},          {Poly::kOsc2Shape, 0.0f, "Noise"},
        {Poly::kOsc1Shape, 100.0f, "Saw"},        {Poly::kOsc1Shape, 200.0f, "Square"},
        {Poly::kOsc1Shape, 300.0f, "1% Pulse"},   {Poly::kSubOscShape, 40.0f, "40% Saw"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(polyText(*poly, c.row, c.plain / 300.0f), c.text) << c.plain;
}

TEST(AnaloguePolyParameters, WarpedTimesShowTheirSecondsAndParseBack)
{
    PolyPatch p;
    Poly* poly = p.add();
    const vqParameterType* type = poly->getParameterInfo(Poly::kGlideTime)->type;
    // The three points fit a logarithmic scale from 1 ms to 100 s: the middle is the square root
    // of 0.001 × 100, about 0.316.
    EXPECT_NEAR(type->toPlain(0.5f), 0.316f, 0.001f);
    EXPECT_NEAR(type->toPlain(0.0f), 0.001f, 1e-6f);
    EXPECT_NEAR(type->toPlain(1.0f), 100.0f, 0.01f);
    for (float v : {0.1f, 0.3f, 0.5f, 0.62f, 0.9f}) {
        char text[64] = {};
        // %g keeps six significant digits, so the value read back can differ slightly from v; the
        // tolerance covers that.
        std::snprintf(text, sizeof(text), "%g", static_cast<double>(type->toPlain(v)));
        // The second argument is the value to keep when the text cannot be read. 0.77 is none of
        // the tested values, so a failed parse cannot pass.
        EXPECT_NEAR(type->parseValue(text, 0.77f), v, 1e-3f) << text;
    }
    // Text that does not read keeps the value it had.
    EXPECT_FLOAT_EQ(type->parseValue("none", 0.77f), 0.77f);
}

TEST(AnaloguePolyParameters, TheDefaultPolyphonyIsFourVoicesAndMoreVoicesStayWithTheirInstance)
{
    PolyPatch p;
    Poly* first = p.add();
    Poly* second = p.add();
    ASSERT_NE(second, nullptr);
    p.driver.prepare();
    EXPECT_EQ(first->getVoiceCount(), 4);
    EXPECT_EQ(polyNames(*first, Poly::kPolyphony), 5);

    // This id swaps the list of 5 names for one of 11. The row stays on its last entry, so the
    // count goes from 4 to 10. An unknown id is refused.
    EXPECT_TRUE(first->setData(Poly::kVoiceListId, nullptr, 0));
    EXPECT_FALSE(first->setData(fourCharCode("Othr"), nullptr, 0));
    EXPECT_EQ(polyNames(*first, Poly::kPolyphony), 11);
    EXPECT_EQ(first->getVoiceCount(), 10);
    // With 11 names, 0.6 × 10 is entry 6, which is six voices. The second instance still has 5
    // names, so 0.5 × 4 is entry 2, two voices, and 0.25 is entry 1, the single retriggered voice.
    p.set(Poly::kPolyphony, 0.6f);
    EXPECT_EQ(first->getVoiceCount(), 6);

    // The second instance keeps its own list and count.
    EXPECT_EQ(polyNames(*second, Poly::kPolyphony), 5);
    EXPECT_EQ(second->getVoiceCount(), 4);
    p.set(Poly::kPolyphony, 0.5f, 1);
    EXPECT_EQ(second->getVoiceCount(), 2);
    p.set(Poly::kPolyphony, 0.25f, 1);
    EXPECT_EQ(second->getVoiceCount(), 1);
    EXPECT_TRUE(second->isRetriggerMode());
}

TEST(AnaloguePolyParameters, WideAndLfoRangesSwitchTheFineRowsOfTheirInstanceOnly)
{
    PolyPatch p;
    Poly* poly = p.add();
    Poly* other = p.add();
    p.driver.prepare();
    const float c = poly->getMiddleC();
    // Pitches are natural logarithms, so an octave is log 2 and a semitone a twelfth of that.
    // Subtracting middle C leaves the offset made by the rows.
    const float semitone = std::log(2.0f) / 12.0f;

    p.set(Poly::kOsc1Fine, 1.0f);
    EXPECT_NEAR(poly->getOsc1Pitch() - c, 12.0f * semitone, 1e-5f); // 8' range, +12
    p.set(Poly::kOsc1Range, 0.0f);                                   // Wide
    EXPECT_TRUE(poly->isOsc1Wide());
    EXPECT_NEAR(poly->getOsc1Pitch() - c, 70.0f * semitone, 1e-4f);
    EXPECT_EQ(polyText(*poly, Poly::kOsc1Fine, 1.0f), "70.00");
    EXPECT_EQ(polyText(*other, Poly::kOsc1Fine, 1.0f), "12.00");
    // 0.25 is halfway from the centre to the bottom, and Wide is linear: half of 70 is 35
    // semitones down.
    p.set(Poly::kOsc1Fine, 0.25f);
    EXPECT_NEAR(poly->getOsc1Pitch() - c, -35.0f * semitone, 1e-4f);
    p.set(Poly::kOsc1Range, 0.6f); // back to 8'
    // The same 0.25 gives only 3 semitones here, not 6. That fits a squared law around the centre:
    // 0.5 × 0.5 × 12 = 3, which leaves finer control near zero.
    EXPECT_NEAR(poly->getOsc1Pitch() - c, -3.0f * semitone, 1e-5f);
    EXPECT_EQ(polyText(*poly, Poly::kOsc1Fine, 1.0f), "12.00");

    // Osc 2 "LFO": 0.01..20 Hz whatever the key.
    p.set(Poly::kOsc2Range, 0.0f);
    EXPECT_TRUE(poly->isOsc2Lfo());
    for (float v : {0.0f, 0.5f, 1.0f}) {
        p.set(Poly::kOsc2Fine, v);
        // The pitch is the logarithm of cycles per sample, so its exponential times the sample
        // rate is in Hz. At v = 0.5 the expected rate is 19.99 × 0.25 + 0.01 = 5.0075 Hz.
        const float hz = std::exp(poly->getOsc2Pitch()) * poly->getSampleRate();
        EXPECT_NEAR(hz, 19.99f * v * v + 0.01f, 1e-3f * (19.99f * v * v + 0.01f)) << v;
    }
    EXPECT_FALSE(other->isOsc2Lfo());
}

TEST(AnaloguePolyParameters, SyncSwitchesTheRateRowToBeatsAndRowsFollowTheirLaws)
{
    PolyPatch p;
    Poly* poly = p.add();
    Poly* other = p.add();
    p.driver.prepare();
    p.set(Poly::kModLfoMode, 1.0f);
    EXPECT_EQ(polyNames(*poly, Poly::kModLfoRate), 20);
    EXPECT_EQ(polyNames(*other, Poly::kModLfoRate), 0);
    // Twenty names have 19 steps between them, so 10/19 picks entry 10, a quarter note or one
    // beat. Entry 0 is the longest, 8 beats.
    EXPECT_EQ(polyText(*poly, Poly::kModLfoRate, 10.0f / 19.0f), "1/4");
    EXPECT_FLOAT_EQ(poly->getLfo(0).beats, 1.0f);
    p.set(Poly::kModLfoRate, 0.0f);
    EXPECT_FLOAT_EQ(poly->getLfo(0).beats, 8.0f);

    // Velocity depth shows as bipolar when its destination is a shape.
    EXPECT_EQ(poly->getParameterInfo(Poly::kVeloDepth)->type->getKind(), ParameterKind::kPercent);
    p.set(Poly::kVeloDest, 0.5f); // Osc 1 Shape
    EXPECT_EQ(poly->getParameterInfo(Poly::kVeloDepth)->type->getKind(), ParameterKind::kBiPercent);
    // As a bipolar row, depth 0.5 is the centre and moves nothing. Full depth gives 3, and the
    // amplitude route must then be 0, since velocity now goes to the shape.
    EXPECT_NEAR(poly->getVelocityRoute(0).osc1Shape, 0.0f, 1e-6f); // depth 0.5
    p.set(Poly::kVeloDepth, 1.0f);
    EXPECT_NEAR(poly->getVelocityRoute(0).osc1Shape, 3.0f, 1e-6f);
    EXPECT_FLOAT_EQ(poly->getVelocityRoute(0).amp, 0.0f);
    EXPECT_EQ(other->getParameterInfo(Poly::kVeloDepth)->type->getKind(), ParameterKind::kPercent);

    // Resonance and cutoff laws.
    p.set(Poly::kLpfReso, 0.5f);
    EXPECT_FLOAT_EQ(poly->getDamping(), 0.25f);
    p.set(Poly::kLpfCutoff, 1.0f);
    // The cutoff is held as the logarithm of radians per sample, hence the division by two pi to
    // get Hz. The top of the row is 20 kHz.
    EXPECT_NEAR(std::exp(poly->getCutoff()) * poly->getSampleRate() / 6.2831855f, 20000.0f, 20.0f);
    // Env 3 slopes snap to flat near the centre.
    p.set(Poly::kEnv3Slope1, 0.505f);
    EXPECT_FLOAT_EQ(poly->getEnv3HoldTime(), 30100.0f);
    p.set(Poly::kEnv3Slope2, 1.0f);
    EXPECT_FLOAT_EQ(poly->getEnv3ReleaseTime(), 20.0f);
}

TEST(AnaloguePolyParameters, DriftStepsFollowTheRateAndTheExpTableStaysInside)
{
    PolyPatch p;
    Poly* poly = p.add();
    p.driver.prepare();
    p.set(Poly::kModLfoRate, 0.0f);
    EXPECT_EQ(poly->getLfo(0).driftPeriod, 520);
    p.set(Poly::kModLfoRate, 1.0f);
    EXPECT_EQ(poly->getLfo(0).driftPeriod, 20);

    for (float x : {-100.0f, -20.0f, -1.0f, 0.0f, 0.5f, 19.99f, 50.0f}) {
        const float e = Poly::tableExp(x);
        // Inputs outside the table are expected to act like its ends: -100 gives exp(-20) and 50
        // gives exp(19.998).
        const float want = std::exp(std::clamp(x, -20.0f, 19.998f));
        EXPECT_NEAR(e, want, 1e-3f * want) << x;
    }
    // NaN compares false with both limits, so an ordinary clamp lets it through to the table
    // index. The result must be finite all the same.
    EXPECT_TRUE(std::isfinite(Poly::tableExp(std::nanf(""))));
    for (float c : {0.0f, 1.0f, 399.0f, 401.0f, 1234.0f}) {
        // The drift curve runs from 0 to 1; the bounds allow 0.01 beyond either end.
        const float d = Poly::drift(c);
        EXPECT_GE(d, -0.01f);
        EXPECT_LE(d, 1.01f);
    }
}
