/*
 * Tests the Perinth oscillator from its module surface down to its arithmetic: parameters, display
 * texts, saved settings and pictures first, then single generator steps, then voices played
 * standalone. The fixture makes a started module with its pool built, and its helpers start a
 * note, set a parameter and carry it to the voices. Settings are read when a note starts, while
 * filter and frequency changes reach the running state during rendering, which is why many tests
 * render a few samples before they look at a voice. The generator is compared with a plain
 * reference version kept in this file.
 */
#include "engine/modules/oscillators/PerinthOsc.h"

#include "framework/voices/TuningScale.h"
#include "tests/engine/modules/oscillators/OscillatorRig.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/JsonText.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

using namespace Felu::Test;
using Vor::Osc::PerinthOsc;
using Voice = PerinthOsc::Voice;

namespace {
namespace PerinthOscTestHelpers {
constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;
} // namespace PerinthOscTestHelpers

class PerinthOscTest : public SingletonFixture {
protected:
    // The rate comes in through the constructor because the module is made by a member
    // initializer, before a test body could change it.
    explicit PerinthOscTest(float rate = static_cast<float>(PerinthOscTestHelpers::kRate)) : rig(rate) {}

    Voice* play(std::uint8_t note) { return startNote<Voice>(*osc, note); }
    void set(int index, float value) { setModuleParameter(*osc, index, value); }
    PerinthOsc::PerinthSettings& settings() { return osc->getPerinthSettings(); }

    // Must stay above osc, whose initializer uses it. The reverse order of destruction then also
    // removes the module before its instrument.
    RatedInstrument rig;
    ModuleHandle<PerinthOsc> osc = makeOscillator<PerinthOsc>(rig, "perinth");
};

class PerinthOscAt44100 : public PerinthOscTest {
protected:
    PerinthOscAt44100() : PerinthOscTest(44100.0f) {}
};

// Half of this rate is 11025 Hz, below the 12543.85 Hz of a fully open cutoff, so the upper limit
// on the cutoff has to act here.
class PerinthOscAt22050 : public PerinthOscTest {
protected:
    PerinthOscAt22050() : PerinthOscTest(22050.0f) {}
};

// The generator step written out from its formulas, for comparison.
struct ReferenceState {
    // Holds the generator memory carried from one sample to the next. The triangle is kept here
    // too, while the module's step receives it as a separate argument next to its state.
    float sawIncrement, sawFeedback, sawPhase, squareIncrement, squareFeedback, squarePhase, sineIncrement,
        sinePhase, triangle;
};

// Brings a phase into -1 to 1 by steps of 2, and leaves exactly 1 and -1 as they are. For example,
// 4.1 goes to 2.1 and then to 0.1. The input must be finite and modest, since infinity would never
// leave the loop.
float referenceWrap(float u)
{
    while (u > 1.0f)
        u -= 2.0f;
    while (u < -1.0f)
        u += 2.0f;
    return u;
}

float referenceShape(float u, bool hiq)
{
    // This is 3 * sqrt(3) / 2, which scales the cubic u * (1 - u * u) to a peak of 1 at u = 1 /
    // sqrt(3). The longer polynomial equals u * (1 - u * u) * (1 - u * u / 2), so it is also zero
    // at 0 and at both ends, but with the same factor it peaks near 0.85.
    const float k = 2.598076f;
    return hiq ? k * u * (1.0f - 1.5f * u * u + 0.5f * u * u * u * u) : k * u * (1.0f - u * u);
}

// Advances one sample, and the order matters. The increment shift q is added to the running phases
// and so accumulates, while the phase shift p is added just for the reading and leaves no trace in
// them. Square and saw are read with the feedback from the previous sample, and their feedback is
// updated afterwards. The triangle comes last because it is a one-pole low-pass of the square just
// computed.
float referenceStep(ReferenceState& s, float p, float q, float k, const float levels[4], bool hiq, float& sine)
{
    s.sinePhase = referenceWrap(s.sinePhase + q + s.sineIncrement);
    sine = referenceShape(referenceWrap(p + s.sinePhase), hiq);
    s.squarePhase = referenceWrap(s.squarePhase + q + s.squareIncrement);
    const float square = referenceShape(referenceWrap(s.squareFeedback + p + s.squarePhase), hiq);
    s.squareFeedback = (1.0f - k) * s.squareFeedback - k * square * square;
    s.sawPhase = referenceWrap(s.sawPhase + q + s.sawIncrement);
    const float saw = referenceShape(referenceWrap(p + s.sawFeedback + s.sawPhase), hiq);
    s.sawFeedback = k * saw + (1.0f - k) * s.sawFeedback;
    s.triangle = (1.0f - s.squareIncrement) * s.triangle + s.squareIncrement * square;
    return levels[3] * sine + levels[0] * square + levels[1] * saw + levels[2] * s.triangle;
}

std::vector<float> renderLeft(Voice& voice, std::size_t count) { return renderVoice(voice, count).left; }

// Seconds of the left channel of one note played standalone.
std::vector<float> renderNote(PerinthOsc& module, std::uint8_t note, double seconds)
{
    // Returns an empty vector if no voice could be started. Otherwise the voice is stopped at the
    // end so that the next note finds the pool free. The length is counted at 48 kHz whatever the
    // rate of the module.
    Voice* voice = startNote<Voice>(module, note);
    EXPECT_NE(voice, nullptr);
    if (voice == nullptr)
        return {};
    std::vector<float> left = renderLeft(*voice, static_cast<std::size_t>(seconds * PerinthOscTestHelpers::kRate));
    module.stopAllVoices(true);
    return left;
}

} // namespace

// ---- Module

TEST_F(PerinthOscTest, HasFiftyFourParametersWithTheirNamesDefaultsAndPolarity)
{
    ASSERT_EQ(osc->getNumParameters(), 54);
    struct Case {
        const char* name;
        int index;
        float defaultValue;
    };
    const Case cases[] = {
        { "Semitones1", 11, 0.5f },  { "Cents1", 12, 0.5f },       { "Fine1", 13, 0.5f },
        { "Fixed1", 14, 0.0f },      { "SQR Level1", 15, 1.0f },   { "SAW Level1", 16, 0.0f },
        { "Semitones2", 19, 0.5f },  { "Cents2", 20, 0.5f },       { "Fine2", 21, 0.5f },
        { "SQR Level2", 23, 0.0f },  { "SAW Level2", 24, 1.0f },   { "PW1", 27, 0.0f },
        { "NegSaw2", 30, 0.0f },     { "OSC2->OSC1 FM", 31, 0.0f }, { "OSC2->OSC1 PWM", 32, 0.0f },
        { "Linear FM", 33, 1.0f },   { "OSC1 Out", 34, 1.0f },     { "OSC2 Out", 35, 0.0f },
        { "Cutoff1", 37, 1.0f },     { "Res1", 38, 0.0f },         { "Cutoff2", 39, 1.0f },
        { "Lowpass1Out", 41, 1.0f }, { "Lowpass2Out", 45, 1.0f },  { "Filter2 PreMix In", 49, 1.0f },
        { "PreFilterNoise", 52, 0.0f }, { "Noise Color", 53, 0.0f },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(osc->getParameterName(c.index), c.name) << c.index;
        EXPECT_EQ(osc->getParameterDefault(c.index), c.defaultValue) << c.name;
    }
    EXPECT_EQ(osc->getParameterName(3), "Level");
    // Runs past the last parameter, 53, so indices 54 to 59 must also answer false and not read
    // beyond a table.
    for (int i = 0; i < 60; ++i) {
        const bool bipolar = (i >= 4 && i <= 7) || (i >= 11 && i <= 13) || (i >= 19 && i <= 21);
        EXPECT_EQ(osc->isParameterBipolar(i), bipolar) << i;
    }
}

TEST_F(PerinthOscTest, ShowsSemitonesCentsSwitchesColoursAndPercent)
{
    struct Case {
        int index;
        float value;
        const char* text;
    };
    // Semitones follow (value - 0.5) * 120, so 0.75 shows 30, and cents follow (value - 0.5) *
    // 200, so 0.75 shows 50. A switch is on just above 0.5, not at it. Colours outside the range
    // show the nearest end, even for 1e30, which would not fit an integer. Index 54, one past the
    // last parameter, shows a percentage.
    const Case cases[] = {
        { 11, 0.5f, "0" },    { 12, 0.5f, "0" },       { 14, 0.0f, "OFF" },    { 53, 0.0f, "White" },
        { 15, 1.0f, "100 %" }, { 16, 0.0f, "0 %" },    { 19, 0.75f, "30" },    { 20, 0.75f, "50" },
        { 14, 0.5f, "OFF" },  { 33, 0.51f, "ON" },     { 53, 0.25f, "White" }, { 53, 0.5f, "Pink" },
        { 53, 0.75f, "Red" }, { 53, 1.5f, "Red" },     { 53, -0.5f, "White" }, { 53, 1e30f, "Red" },
        { 11, 0.0f, "-60" },  { 13, 1.0f, "100" },     { 54, 0.5f, "50 %" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(osc->getParameterDisplay(c.index, c.value), c.text) << c.index << " " << c.value;
    // A base parameter must read just as the base class shows it.
    EXPECT_EQ(osc->getParameterDisplay(3, 1.0f), osc->VorOsc::getParameterDisplay(3, 1.0f));
}

TEST_F(PerinthOscTest, OnlyTheLevelsWidthsAndSawSignsMoveTheWaveformVersion)
{
    struct Case {
        int index;
        unsigned bump;
    };
    // The second number is how far the version must move after one change. Cutoff, FM depth and
    // noise colour do not alter the picture and leave it alone, whereas a needless bump would ask
    // for a redraw of the same curve.
    const Case cases[] = { { 37, 0 }, { 31, 0 }, { 27, 1 }, { 30, 1 }, { 15, 1 }, { 26, 1 }, { 22, 0 }, { 53, 0 } };
    for (const auto& c : cases) {
        const std::uint32_t before = osc->getWaveformVersion();
        osc->setParameter(c.index, 0.3f);
        EXPECT_EQ(osc->getWaveformVersion(), before + c.bump) << c.index;
    }
}

TEST_F(PerinthOscTest, SettingsSitBesideTheBaseKeysAndReadConservatively)
{
    picojson::value state;
    osc->getProgramState(state, true);
    const picojson::value& saved = state.get<picojson::object>().at("pluginSettings");
    EXPECT_EQ(saved.get("hiq").get<bool>(), false);
    EXPECT_EQ(saved.get("oversampleAmount").get<std::int64_t>(), 0);
    EXPECT_EQ(saved.get("frequencySmoothingTimeMs").get<double>(), 0.0);
    EXPECT_EQ(saved.get("levelSmoothingTimeMs").get<double>(), 20.0);
    EXPECT_TRUE(saved.contains("maxPortaTime")) << "beside the base's keys";

    auto& s = settings();
    // Moves the four settings off their defaults first. Reading an empty object then has to bring
    // the defaults back, and a reader that just skipped missing keys would be caught.
    s.highQuality = true;
    s.oversampleAmount = 2;
    s.frequencySmoothingTimeMs = 5.0f;
    s.levelSmoothingTimeMs = 1.0f;
    EXPECT_TRUE(s.setState(parseJson("{}")));
    EXPECT_FALSE(s.highQuality);
    EXPECT_EQ(s.oversampleAmount, 0);
    EXPECT_EQ(s.frequencySmoothingTimeMs, 0.0f);
    EXPECT_EQ(s.levelSmoothingTimeMs, 20.0f);

    // A value of the wrong type falls back to the default of its own key and does not spoil the
    // others: the level time of 3 is still taken, and the call still succeeds without throwing.
    EXPECT_NO_THROW(EXPECT_TRUE(s.setState(parseJson(R"({"hiq": "yes", "oversampleAmount": "x",
        "frequencySmoothingTimeMs": [], "levelSmoothingTimeMs": 3})"))));
    EXPECT_FALSE(s.highQuality);
    EXPECT_EQ(s.oversampleAmount, 0);
    EXPECT_EQ(s.frequencySmoothingTimeMs, 0.0f);
    EXPECT_EQ(s.levelSmoothingTimeMs, 3.0f);

    struct Case {
        const char* json;
        std::int64_t amount;
    };
    // Amounts are clamped to 0 to 2. The entry 1e12 lies beyond a 32-bit integer, so a narrowing
    // conversion before the clamp could give the wrong end.
    const Case amounts[] = { { R"({"oversampleAmount": 3})", 2 },    { R"({"oversampleAmount": -1})", 0 },
                             { R"({"oversampleAmount": 1e12})", 2 }, { R"({"oversampleAmount": 1})", 1 },
                             { R"({"oversampleAmount": 2})", 2 } };
    for (const auto& c : amounts) {
        EXPECT_TRUE(s.setState(parseJson(c.json)));
        EXPECT_EQ(s.oversampleAmount, c.amount) << c.json;
    }

    for (const char* json : { R"({"frequencySmoothingTimeMs": 1e300, "levelSmoothingTimeMs": 1e300})",
                              R"({"frequencySmoothingTimeMs": -1e300, "levelSmoothingTimeMs": -1e300})" }) {
        EXPECT_TRUE(s.setState(parseJson(json)));
        EXPECT_EQ(s.frequencySmoothingTimeMs, 0.0f) << "beyond a float keeps the default: " << json;
        EXPECT_EQ(s.levelSmoothingTimeMs, 20.0f) << "beyond a float keeps the default: " << json;
    }

    // Both values differ from their defaults, so the copy can only show them if they went through
    // the saved state.
    s.highQuality = true;
    s.oversampleAmount = 1;
    picojson::value first;
    osc->getProgramState(first, true);
    ModuleHandle<PerinthOsc> copy = makeOscillator<PerinthOsc>(rig, "copy");
    ASSERT_TRUE(copy->setProgramStateFromJson(first, true));
    EXPECT_TRUE(copy->getPerinthSettings().highQuality);
    EXPECT_EQ(copy->getPerinthSettings().oversampleAmount, 1);
}

TEST_F(PerinthOscTest, ThePictureHoldsOneSquareCycleOrHalfASineCycleOfOscillatorOne)
{
    // An even count, so that the picture can be split into two equal halves below.
    constexpr std::size_t kPoints = 400;
    for (int i = 15; i <= 26; ++i)
        osc->setParameter(i, 0.0f);
    osc->setParameter(15, 1.0f);
    auto square = osc->getWaveformProvider(0, kPoints, 1.0f);
    ASSERT_EQ(square->getNumSamples(), kPoints);
    int signChanges = 0;
    // Counts the changes between positive and non-positive samples, so a sample of exactly zero is
    // grouped with the negative ones.
    for (std::size_t i = 1; i < kPoints; ++i)
        signChanges += (square->getSample(i) > 0.0f) != (square->getSample(i - 1) > 0.0f) ? 1 : 0;
    EXPECT_LE(signChanges, 3) << "one cycle: up and down once";
    EXPECT_GE(signChanges, 1);
    double firstHalf = 0.0;
    double secondHalf = 0.0;
    for (std::size_t i = 0; i < kPoints / 2; ++i) {
        firstHalf += square->getSample(i);
        secondHalf += square->getSample(i + kPoints / 2);
    }
    // The product is negative whichever half comes first, so the test does not fix the polarity of
    // the square.
    EXPECT_LT(firstHalf * secondHalf, 0.0) << "the halves have opposite signs";
    auto second = osc->getWaveformProvider(1, kPoints, 1.0f);
    for (std::size_t i = 0; i < kPoints; ++i)
        ASSERT_EQ(second->getSample(i), 0.0f) << "oscillator 2 is silent";

    osc->setParameter(15, 0.0f);
    osc->setParameter(18, 1.0f);
    auto sine = osc->getWaveformProvider(0, kPoints, 1.0f);
    float largest = 0.0f;
    for (std::size_t i = 0; i < kPoints; ++i) {
        // The last point lies at phase 1, where the shape is zero, and the small margin allows for
        // rounding in the summed phase.
        ASSERT_GE(sine->getSample(i), -1e-6f) << i;
        largest = std::max(largest, sine->getSample(i));
    }
    EXPECT_NEAR(largest, 1.0f, 1e-3f);
    // The sine runs at cycles / N: from phase 0 to 1, so sample k is S(k + 1 / N).
    for (std::size_t i = 0; i < kPoints; i += 37) {
        const float u = static_cast<float>(i + 1) / static_cast<float>(kPoints);
        EXPECT_NEAR(sine->getSample(i), referenceShape(u, false), 1e-4f) << i;
    }

    // A request for no points must give an empty picture.
    EXPECT_EQ(osc->getWaveformProvider(0, 0, 1.0f)->getNumSamples(), 0u);
    EXPECT_EQ(osc->getNumWaveforms(), 1);
}

TEST(PerinthOscArithmetic, FeedbackCompensationMatchesItsReferenceRates)
{
    EXPECT_EQ(static_cast<float>(PerinthOsc::feedbackFor(0.31408376, 44100.0)), 0.31408376f);
    EXPECT_EQ(static_cast<float>(PerinthOsc::feedbackFor(0.37427798, 44100.0)), 0.37427798f);
    // The factor gets smaller as the rate rises, because one step then covers less time: 0.374 at
    // 44100 Hz becomes about 0.355 at 48000 Hz and 0.216 at 96000 Hz.
    EXPECT_NEAR(PerinthOsc::feedbackFor(0.37427798, 48000.0), 0.35466, 1e-4);
    EXPECT_NEAR(PerinthOsc::feedbackFor(0.37427798, 96000.0), 0.21637, 1e-4);
    // 20 ms at 48 kHz are 960 samples, and exp(-2 * pi / 960) is about 0.9935, the part of the
    // remaining distance kept after one sample. A time of zero or less gives 0, which makes the
    // value jump.
    EXPECT_FLOAT_EQ(PerinthOsc::smoothingCoefficient(20.0f, 48000.0f),
                    static_cast<float>(std::exp(-2.0 * PerinthOscTestHelpers::kPi / 960.0)));
    EXPECT_EQ(PerinthOsc::smoothingCoefficient(0.0f, 48000.0f), 0.0f);
    EXPECT_EQ(PerinthOsc::smoothingCoefficient(-3.0f, 48000.0f), 0.0f);
    // x = n / 2 and its nearest integer, halves to even.
    const int nearest[][2] = { { 0, 0 }, { 1, 0 }, { 2, 1 }, { 3, 2 }, { 5, 2 }, { -1, 0 }, { -3, -2 } };
    for (const auto& c : nearest)
        EXPECT_EQ(PerinthOsc::nearestEven(0.5 * c[0]), c[1]) << c[0];
    // NaN has no nearest integer and converting it is undefined in C++, so it must map to 0.
    EXPECT_EQ(PerinthOsc::nearestEven(std::nan("")), 0);
}

TEST(PerinthOscArithmetic, AGeneratorStepFollowsItsFormulas)
{
    struct Case {
        const char* what;
        bool hiq;
        float g;
        float p, q, k;
        float startPhase;
        float sawFeedback, squareFeedback, triangle;
    };
    // In the third case the square phase runs 0.9 + 0.4 + 0.3 = 1.6 and wraps to -0.4, and adding
    // p = 0.8 and the feedback of -0.3 reads the shape at 0.1. The case with p = 4.1 needs two
    // wraps. In the last two, g is above the limit: 0.9 gives a square increment of 0.5 and a sine
    // increment of 0.45, while 3.0 gives 0.5 for both.
    const Case cases[] = {
        { "standard from rest", false, 0.01f, 0.0f, 0.0f, 0.374f, -1.0f, 0.0f, 0.0f, 0.0f },
        { "high quality from rest", true, 0.01f, 0.0f, 0.0f, 0.374f, -1.0f, 0.0f, 0.0f, 0.0f },
        { "wraps past +1", false, 0.3f, 0.8f, 0.4f, 0.3f, 0.9f, 0.2f, -0.3f, 0.1f },
        { "wraps past -1", true, 0.05f, -0.9f, -0.6f, 0.2f, -0.8f, -0.4f, -0.5f, -0.2f },
        { "phase shift of several cycles", false, 0.1f, 4.1f, 0.0f, 0.2f, 0.0f, 0.0f, 0.0f, 0.0f },
        { "increment clamped at 0.5", false, 0.9f, 0.0f, 0.0f, 0.374f, 0.2f, 0.1f, -0.1f, 0.3f },
        { "high quality clamped", true, 3.0f, 0.3f, 0.1f, 0.374f, 0.5f, 0.0f, 0.0f, 0.0f },
    };
    const float levels[4] = { 0.7f, -0.4f, 0.6f, 0.3f };
    for (const auto& c : cases) {
        PerinthOsc::OscillatorState state;
        state.restart();
        state.setIncrements(c.g);
        EXPECT_EQ(state.squareIncrement, std::min(c.g, 0.5f)) << c.what;
        EXPECT_EQ(state.sineIncrement, std::min(0.5f * c.g, 0.5f)) << c.what;
        state.sawPhase = state.squarePhase = state.sinePhase = c.startPhase;
        state.sawFeedback = c.sawFeedback;
        state.squareFeedback = c.squareFeedback;
        // The increments are copied from the module state, so the loop below tests the step alone.
        // The square and sine increments were checked just above.
        ReferenceState reference { state.sawIncrement, c.sawFeedback,  c.startPhase, state.squareIncrement,
                                   c.squareFeedback,   c.startPhase,   state.sineIncrement, c.startPhase, c.triangle };
        float triangle = c.triangle;
        const PerinthOsc::PartLevels partLevels { levels[0], levels[1], levels[2], levels[3] };
        // Feedback written in one step is first read in the next, so a single step could not show
        // an error in it.
        for (int n = 0; n < 3; ++n) {
            float sine = 0.0f;
            float referenceSine = 0.0f;
            const float out = c.hiq
                ? Vor::Osc::PerinthGenerator::step<true>(state, triangle, c.p, c.q, c.k, partLevels, sine)
                : Vor::Osc::PerinthGenerator::step<false>(state, triangle, c.p, c.q, c.k, partLevels, sine);
            const float expected = referenceStep(reference, c.p, c.q, c.k, levels, c.hiq, referenceSine);
            EXPECT_NEAR(out, expected, 1e-5f) << c.what << " step " << n;
            EXPECT_NEAR(sine, referenceSine, 1e-5f) << c.what;
            EXPECT_NEAR(state.sawPhase, reference.sawPhase, 1e-6f) << c.what;
            EXPECT_NEAR(state.squareFeedback, reference.squareFeedback, 1e-6f) << c.what;
            EXPECT_NEAR(state.sawFeedback, reference.sawFeedback, 1e-6f) << c.what;
            EXPECT_NEAR(triangle, reference.triangle, 1e-6f) << c.what;
            EXPECT_LE(std::fabs(state.sinePhase), 1.0f) << c.what;
        }
    }
    // Infinity gives 0, since a loop that subtracts 2 would never end on it. For 1000000.5 such a
    // loop would take half a million rounds.
    EXPECT_EQ(Vor::Osc::PerinthGenerator::wrap(std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_NEAR(Vor::Osc::PerinthGenerator::wrap(1.0e6f + 0.5f), 0.5f, 1e-3f) << "far values wrap without a long loop";
}

// ---- Voice

TEST_F(PerinthOscAt44100, TheVoiceFeedbackIsItsReferenceValueAt44100)
{
    Voice* voice = play(60);
    ASSERT_NE(voice, nullptr);
    // At this rate the compensation must leave the constant untouched to the last bit.
    EXPECT_EQ(voice->feedback, 0.37427798f);
}

TEST_F(PerinthOscTest, TheVoiceFeedbackFollowsTheSampleRate)
{
    Voice* voice = play(60);
    ASSERT_NE(voice, nullptr);
    EXPECT_NEAR(voice->feedback, 0.35466, 1e-4);
    // A rate change on a live voice must recompute the feedback and reach the filters too.
    voice->setSampleRate(96000.0f);
    EXPECT_NEAR(voice->feedback, 0.21637, 1e-4);
    EXPECT_EQ(voice->filter1.sampleRate, 96000.0);
}

TEST_F(PerinthOscTest, LevelsGlideWithTheLevelTimeAndFrequencyJumpsWithoutSmoothing)
{
    Voice* voice = play(69);
    ASSERT_NE(voice, nullptr);
    const float level = static_cast<float>(std::exp(-2.0 * PerinthOscTestHelpers::kPi / 960.0));
    EXPECT_FLOAT_EQ(voice->smoothers[Voice::kSquare1].coefficient, level);
    EXPECT_EQ(voice->smoothers[Voice::kFrequency1].coefficient, 0.0f);
    EXPECT_TRUE(voice->smoothers[Voice::kSquare1].settled);
    EXPECT_EQ(voice->smoothers[Voice::kSquare1].value, 1.0f) << "levels jump to their targets at the note";

    voice->setPitch(81, 81.0f);
    // The new pitch just sets a target, and the increment is updated while rendering, so one
    // sample has to run first.
    renderLeft(*voice, 1);
    // An increment of 880 / 48000 per sample on a phase range of width 2 makes 440 cycles a
    // second. This is why the square sounds an octave below the played note.
    EXPECT_FLOAT_EQ(voice->oscillator1.squareIncrement, static_cast<float>(880.0 / PerinthOscTestHelpers::kRate));

    // A level change glides and settles exactly.
    voice->setModulationValue(15, 0.0f);
    EXPECT_FALSE(voice->smoothers[Voice::kSquare1].settled);
    // The threshold is 0.002 times the distance to the new target, here from 1 to 0.
    EXPECT_FLOAT_EQ(voice->smoothers[Voice::kSquare1].threshold, 0.002f);
    renderLeft(*voice, 64);
    // The distance shrinks by the coefficient with each sample, so after 64 samples the value is
    // exp(-2 * pi * 64 / 960), about 0.66.
    EXPECT_NEAR(voice->smoothers[Voice::kSquare1].value, std::pow(level, 64.0f), 1e-4);
    renderLeft(*voice, static_cast<std::size_t>(PerinthOscTestHelpers::kRate));
    EXPECT_TRUE(voice->smoothers[Voice::kSquare1].settled);
    EXPECT_EQ(voice->smoothers[Voice::kSquare1].value, 0.0f);
}

TEST(PerinthOscSmoother, ARetargetSetsItsThresholdAndTheBlockEndSnapsWithinIt)
{
    PerinthOsc::Smoother s;
    s.retarget(0.25f);
    EXPECT_FALSE(s.settled);
    EXPECT_FLOAT_EQ(s.threshold, 0.0005f);
    // The distance left is 0.0004, inside the threshold of 0.0005, so the value snaps to exactly
    // 0.25.
    s.value = 0.25f - 0.0004f;
    s.settleIfClose();
    EXPECT_TRUE(s.settled);
    EXPECT_EQ(s.value, 0.25f);
    s.retarget(0.25f);
    EXPECT_TRUE(s.settled) << "the same target is settled at once";
    s.retarget(0.2500001f);
    // A distance of about 1e-7 would give a threshold near 2e-10, finer than a float near 0.25 can
    // resolve, so a lower limit of 1e-6 applies.
    EXPECT_EQ(s.threshold, 1e-6f);
    s.coefficient = 0.5f;
    s.retarget(1.0f);
    // With a coefficient of 0.5 the value moves from 0.25 halfway to 1, to 0.625. The remaining
    // 0.375 is far above the threshold of 0.0015, so it must not snap.
    s.step();
    s.settleIfClose();
    EXPECT_FALSE(s.settled);
}

TEST_F(PerinthOscTest, WithFrequencySmoothingANewNoteGlidesFromThePreviousOne)
{
    settings().frequencySmoothingTimeMs = 10.0f;
    Voice* voice = play(57);
    ASSERT_NE(voice, nullptr);
    // One second is a hundred times the smoothing time, enough for the frequency to settle.
    renderLeft(*voice, 48000);
    const float settledLow = voice->oscillator1.squareIncrement;
    EXPECT_NEAR(settledLow, 220.0 / PerinthOscTestHelpers::kRate, 1e-6);
    osc->stopAllVoices(true);
    Voice* again = play(69);
    // The glide depends on this, since the previous frequency is kept in the smoother of the voice
    // itself.
    ASSERT_EQ(again, voice) << "the pool reuses the voice";
    renderLeft(*voice, 1);
    // The limit is the midpoint, 330 / 48000, so a jump straight to 440 Hz would fail after the
    // single sample.
    EXPECT_LT(voice->oscillator1.squareIncrement, 0.5f * (settledLow + 440.0f / PerinthOscTestHelpers::kRate)) << "starts near 220 Hz";
    renderLeft(*voice, 48000);
    EXPECT_NEAR(voice->oscillator1.squareIncrement, 440.0 / PerinthOscTestHelpers::kRate, 1e-6);
}

TEST_F(PerinthOscTest, FilterParametersFollowCutoffResonanceAndTheFixedFlags)
{
    Voice* voice = play(60);
    ASSERT_NE(voice, nullptr);
    EXPECT_NEAR(voice->filter1Parameters.cutoff, 12543.85, 0.01);
    EXPECT_TRUE(voice->filter1Parameters.saturate);
    EXPECT_EQ(voice->filter2Parameters.passbandCompensation, 0.5);
    EXPECT_TRUE(voice->filter2Parameters.matchedOutputs);
    set(37, 0.0f);
    set(38, 1.0f);
    // The cutoff parameter spans the frequencies of MIDI notes 0 to 127: 0 gives 8.18 Hz and 1
    // gives 12543.85 Hz.
    EXPECT_NEAR(voice->filter1Parameters.cutoff, 8.18, 0.01);
    // The filter takes over new parameters while rendering, so its own fields are stale until a
    // few samples have run.
    renderLeft(*voice, 16);
    EXPECT_NEAR(voice->filter1.q, 25.507, 1e-9);
    EXPECT_EQ(voice->filter1.rho, voice->filter1.g) << "no damping: self-oscillation";
    set(38, 0.0f);
    renderLeft(*voice, 16);
    EXPECT_NEAR(voice->filter1.q, 0.707, 1e-12);
    set(39, 0.5f);
    set(40, 1.0f);
    EXPECT_EQ(voice->filter2Parameters.resonance, 10.0);
    renderLeft(*voice, 16);
    // Full resonance of 10 maps to a ladder feedback of 4, the classic self-oscillation point of a
    // four-pole ladder.
    EXPECT_NEAR(voice->filter2.k, 4.0, 1e-12);
    EXPECT_TRUE(voice->filter2.matchedOutputs);
    EXPECT_EQ(voice->filter2.passbandCompensation, 0.5);
}

TEST_F(PerinthOscTest, CutoffsAndResonancesPastTheirRangeKeepTheFiltersStable)
{
    struct Case {
        float cutoff1, res1, cutoff2, res2;
    };
    // The rows go a little past both ends, then absurdly far, so that a limit applied after the
    // mapping from note to frequency must cope with overflow as well.
    const Case cases[] = { { 1.5f, 2.0f, -1.0f, 1.5f }, { -1e30f, -1.0f, 1e30f, 1e30f }, { 1.2f, 1.0f, 1.2f, 1.0f } };
    for (const auto& c : cases) {
        set(37, c.cutoff1);
        set(38, c.res1);
        set(39, c.cutoff2);
        set(40, c.res2);
        Voice* voice = play(48);
        ASSERT_NE(voice, nullptr);
        for (const Ruvaze::KernelParams* p : { &voice->filter1Parameters, &voice->filter2Parameters }) {
            SCOPED_TRACE(testing::Message() << c.cutoff1 << " " << c.cutoff2 << " filter "
                                            << (p == &voice->filter1Parameters ? 1 : 2));
            EXPECT_GE(p->cutoff, 1.0);
            // The upper limit is 23520 Hz at 48 kHz, just under half the rate.
            EXPECT_LE(p->cutoff, 0.49 * PerinthOscTestHelpers::kRate);
            EXPECT_GE(p->resonance, 1.0);
            EXPECT_LE(p->resonance, 10.0);
        }
        const std::vector<float> out = renderLeft(*voice, static_cast<std::size_t>(PerinthOscTestHelpers::kRate));
        EXPECT_TRUE(allFiniteAndNormal(out)) << c.cutoff1 << " " << c.res1 << " " << c.cutoff2 << " " << c.res2;
        osc->stopAllVoices(true);
    }
}

TEST_F(PerinthOscTest, AVoiceWhoseModuleHoldsNoCutoffStillRendersFinite)
{
    // -1 is the module's "no value" mark: a voice keeps what it had, here its construction state.
    set(37, -1.0f);
    set(39, -1.0f);
    Voice* voice = play(60);
    ASSERT_NE(voice, nullptr);
    EXPECT_NEAR(voice->filter1Parameters.cutoff, 12543.85, 0.01);
    EXPECT_NEAR(voice->filter2Parameters.cutoff, 12543.85, 0.01);
    EXPECT_TRUE(allFiniteAndNormal(renderLeft(*voice, 4800)));
}

TEST_F(PerinthOscAt22050, TheOpenCutoffStaysBelowHalfALowRate)
{
    Voice* voice = play(60);
    ASSERT_NE(voice, nullptr);
    // 0.49 * 22050 is 10804.5 Hz, which replaces the 12543.85 Hz the open cutoff would give.
    EXPECT_EQ(voice->filter1Parameters.cutoff, 0.49 * 22050.0);
    const std::vector<float> out = renderLeft(*voice, 22050);
    EXPECT_TRUE(allFiniteAndNormal(out));
    float peak = 0.0f;
    for (float v : out)
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.01f);
}

TEST_F(PerinthOscTest, SawSignsLinearFmAndNoiseColourFollowTheirValues)
{
    Voice* voice = play(60);
    ASSERT_NE(voice, nullptr);
    struct Case {
        int index;
        float value;
        float Voice::*field;
        float expected;
    };
    // The sign is +1 just above 0.5, so 0.5 itself still gives -1.
    const Case signs[] = { { 29, 0.0f, &Voice::sawSign1, -1.0f }, { 29, 1.0f, &Voice::sawSign1, 1.0f },
                           { 30, 0.5f, &Voice::sawSign2, -1.0f }, { 30, 0.6f, &Voice::sawSign2, 1.0f } };
    for (const auto& c : signs) {
        set(c.index, c.value);
        EXPECT_EQ(voice->*c.field, c.expected) << c.index << " " << c.value;
    }
    // The index is twice the value, rounded with halves to even: 0.25 gives 0.5 and so 0, and 0.75
    // gives 1.5 and so 2. Unlike the display text, the voice does not clamp, and 2.0 is stored as
    // 4.
    const float colours[][2] = { { 0.0f, 0 }, { 0.25f, 0 }, { 0.5f, 1 }, { 0.75f, 2 }, { 1.0f, 2 }, { 2.0f, 4 } };
    for (const auto& c : colours) {
        set(53, c[0]);
        EXPECT_EQ(voice->noiseColour, static_cast<int>(c[1])) << c[0];
    }
    set(33, 0.0f);
    EXPECT_FALSE(voice->linearFm);
    set(33, 1.0f);
    EXPECT_TRUE(voice->linearFm);
}

TEST_F(PerinthOscTest, LinearFmMovesThePhaseAndOtherwiseTheIncrement)
{
    // Oscillator 2 at a different pitch modulates oscillator 1; its phases show which is moved.
    set(19, 0.55f);
    // Sets both parameters on each call, because the module keeps them from the call before, and
    // stops the voice so that the next run starts again from the restart phase.
    auto phaseAfter = [&](float depth, float linear) {
        set(31, depth);
        set(33, linear);
        Voice* voice = play(60);
        renderLeft(*voice, 300);
        const float phase = voice->oscillator1.sawPhase;
        osc->stopAllVoices(true);
        return phase;
    };
    const float unmodulated = phaseAfter(0.0f, 1.0f);
    EXPECT_FLOAT_EQ(phaseAfter(0.5f, 1.0f), unmodulated) << "the phase shift leaves the running phase";
    EXPECT_GT(std::fabs(phaseAfter(0.5f, 0.0f) - unmodulated), 1e-3f) << "the increment shift moves it";
}

TEST_F(PerinthOscTest, TranspositionGoesThroughTheDefaultScale)
{
    set(11, 1.0f);
    set(12, 0.75f);
    set(13, 0.25f);
    Voice* voice = play(69);
    ASSERT_NE(voice, nullptr);
    renderLeft(*voice, 1);
    // The three parameters add up in semitones: 1.0 gives +60, cents at 0.75 give +50 cents or
    // 0.5, and fine at 0.25 gives minus half a cent or -0.005.
    const float ratio = Vudarar::TuningScale::getDefault().getIntervalRatio(60.0f + 0.5f - 0.005f);
    EXPECT_FLOAT_EQ(voice->ratio1, ratio);
    EXPECT_FLOAT_EQ(voice->smoothers[Voice::kFrequency1].target, ratio * voice->baseFrequency1);
    EXPECT_EQ(voice->ratio2, 1.0f);
}

TEST_F(PerinthOscTest, AnOversampleAmountWithoutAKernelPlaysAsTheLargestOne)
{
    constexpr std::size_t kWindow = 16384;
    settings().oversampleAmount = 2;
    const double reference = peakFrequency(renderNote(*osc, 69, 0.5), PerinthOscTestHelpers::kRate, kWindow);
    EXPECT_NEAR(reference, 220.0, 220.0 * 0.005);
    // Written straight into the field, past the clamp that reading saved settings applies, so the
    // voice has to handle it alone. Amounts of 2 and above run at a factor of 4.
    settings().oversampleAmount = 7;
    Voice* fresh = play(69);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->oversampling, 4);
    EXPECT_EQ(fresh->kernel, Voice::kernelFor(false, 4));
    osc->stopAllVoices(true);
    EXPECT_NEAR(peakFrequency(renderNote(*osc, 69, 0.5), PerinthOscTestHelpers::kRate, kWindow), reference, 0.5);

    // A factor without a kernel falls back to the plain one at factor 1.
    EXPECT_EQ(Voice::kernelFor(true, 8), Voice::kernelFor(true, 1));
}

TEST_F(PerinthOscTest, ARestartedVoiceKeepsNoGeneratorMemoryButItsFiltersRunOn)
{
    set(17, 1.0f);
    Voice* voice = play(60);
    ASSERT_NE(voice, nullptr);
    renderLeft(*voice, 777);
    ASSERT_NE(voice->oscillator1.sawFeedback, 0.0f);
    ASSERT_NE(voice->triangle1, 0.0f);
    // Taken before the new note to compare afterwards. The checks for non-zero values above and
    // below make sure there is some memory to clear or to keep.
    const double s1 = voice->filter1.s1;
    const double ladder = voice->filter2.outputs[Ruvaze::matchedLowPass2];
    ASSERT_NE(s1, 0.0);
    // Restarts the same voice while it still sounds, with no stop in between.
    voice->noteOn(0, 62, 100);
    for (const PerinthOsc::OscillatorState* state : { &voice->oscillator1, &voice->oscillator2 }) {
        EXPECT_EQ(state->sawPhase, -1.0f);
        EXPECT_EQ(state->squarePhase, -1.0f);
        EXPECT_EQ(state->sinePhase, -1.0f);
        EXPECT_EQ(state->sawFeedback, 0.0f);
        EXPECT_EQ(state->squareFeedback, 0.0f);
    }
    EXPECT_EQ(voice->triangle1, 0.0f);
    EXPECT_EQ(voice->triangle2, 0.0f);
    EXPECT_EQ(voice->filter1.s1, s1);
    EXPECT_EQ(voice->filter2.outputs[Ruvaze::matchedLowPass2], ladder);
}

TEST_F(PerinthOscTest, TheVoiceAddsIntoTheBufferAndRendersOn)
{
    // Two fresh voices of one note render the same samples, one of them onto a floor.
    Voice* first = play(69);
    Voice* second = play(69);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, second);
    std::vector<float> left(256, 0.0f), right(256, 0.0f);
    float* channels[2] = { left.data(), right.data() };
    EXPECT_TRUE(first->render(nullptr, channels, 0, 256));
    // The second voice starts from buffers holding 0.25. A voice that overwrote its output would
    // lose the floor and differ by that amount on each sample.
    const StereoRender floored = renderVoice(*second, 256, 256, 0.25f);
    float largest = 0.0f;
    for (std::size_t i = 0; i < left.size(); ++i) {
        ASSERT_NEAR(floored.left[i], left[i] + 0.25f, 1e-6f) << i;
        ASSERT_NEAR(floored.right[i], right[i] + 0.25f, 1e-6f) << i;
        largest = std::max(largest, std::fabs(left[i]));
    }
    EXPECT_GT(largest, 0.01f);
}

TEST_F(PerinthOscTest, RedNoiseAloneSoundsFiniteThroughTheFilters)
{
    set(53, 0.75f);
    set(52, 1.0f);
    set(34, 0.0f);
    const std::vector<float> out = renderNote(*osc, 60, 0.5);
    double energy = 0.0;
    for (float v : out)
        energy += static_cast<double>(v) * v;
    EXPECT_GT(energy / out.size(), 1e-5);
    EXPECT_TRUE(allFiniteAndNormal(out));
    // Red noise is mostly low: far more energy below 500 Hz than above 5 kHz.
    const std::vector<double> spectrum = welchSpectrum(out, 4096);
    // The margin of 20 dB is a hundredfold energy ratio, which white noise could not reach here,
    // as its wider upper band holds more energy.
    EXPECT_GT(bandLevelDb(spectrum, PerinthOscTestHelpers::kRate, 20.0, 500.0), bandLevelDb(spectrum, PerinthOscTestHelpers::kRate, 5000.0, 15000.0) + 20.0);
}

TEST_F(PerinthOscTest, EveryKernelStaysFiniteAndNormalOverALongResonantNote)
{
    // Every source and route open, both resonances at the top, low cutoffs.
    const float values[][2] = { { 16, 1.0f }, { 17, 1.0f }, { 18, 1.0f }, { 23, 1.0f }, { 25, 1.0f }, { 26, 1.0f },
                                { 31, 1.0f }, { 33, 0.0f }, { 35, 1.0f }, { 36, 1.0f }, { 37, 0.3f }, { 38, 1.0f },
                                { 39, 0.4f }, { 40, 1.0f }, { 42, 1.0f }, { 43, 1.0f }, { 44, 1.0f }, { 46, 1.0f },
                                { 47, 1.0f }, { 48, 1.0f }, { 50, 1.0f }, { 51, 1.0f }, { 52, 1.0f }, { 53, 0.5f } };
    // The values stay in the module, so the six kernel variants below run with the same routing.
    for (const auto& v : values)
        set(static_cast<int>(v[0]), v[1]);
    for (bool hiq : { false, true }) {
        for (std::int64_t amount : { 0, 1, 2 }) {
            settings().highQuality = hiq;
            settings().oversampleAmount = amount;
            const std::vector<float> out = renderNote(*osc, 36, 3.0);
            EXPECT_TRUE(allFiniteAndNormal(out)) << "hiq " << hiq << " amount " << amount;
            float peak = 0.0f;
            for (float v : out)
                peak = std::max(peak, std::fabs(v));
            // Silence would count as finite, so a minimum peak is required too.
            EXPECT_GT(peak, 1e-3f);
        }
    }
}

TEST_F(PerinthOscTest, NoteStartRenderPitchAndParameterChangesAllocateNothing)
{
    std::vector<float> left(512), right(512);
    std::array<float*, 2> channels { left.data(), right.data() };
    play(40); // the pool and the first start happen before arming
    osc->stopAllVoices(true);
    // Counting starts here, after the buffers and the pool exist, so what is counted is the work
    // of playing notes.
    Felu::Test::CountingAllocator::Scope scope;
    Voice* started[8] = {};
    for (int i = 0; i < 8; ++i)
        started[i] = play(static_cast<std::uint8_t>(40 + i));
    for (int block = 0; block < 200; ++block) {
        // The index runs from 11 to 53 and then starts over, so 200 blocks go through the 43 own
        // parameters more than four times. The module and the voices get different values on the
        // way.
        osc->setParameter(11 + block % 43, static_cast<float>(block % 5) / 4.0f);
        for (Voice* voice : started) {
            ASSERT_NE(voice, nullptr);
            voice->setModulationValue(11 + block % 43, static_cast<float>(block % 7) / 6.0f);
            voice->setPitch(voice->getNote(), static_cast<float>(voice->getNote()));
            voice->render(nullptr, channels.data(), 0, 512);
        }
        osc->processControlRate();
    }
    EXPECT_EQ(scope.allocations(), 0u);
    // The eight voices add into the same buffers for 200 blocks and nothing clears them, so just
    // finiteness is checked here, not the level.
    for (float v : left)
        ASSERT_TRUE(std::isfinite(v));
}
