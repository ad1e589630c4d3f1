/*
 * Drives a sound-source oscillator through its parameter setters, its JSON settings and its saved
 * program state, then checks what reads back. Each case creates a TestOsc on a test instrument, or
 * a bare OscSettings, feeds it values and compares the result with figures worked out by hand.
 * Settings come first wherever a case depends on them, because they decide the ranges that
 * display, normalising and snapping use. The integer and float extremes sit in a second fixture
 * with the same set-up.
 */
#include "engine/model/kinds/VorOsc.h"

#include "tests/support/JsonText.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/TestInstrument.h"
#include "tests/support/TestModules.h"
#include "tests/support/TestOscillators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

using namespace Felu::Test;

namespace {

// Returning a set makes comparisons independent of key order. The value must already be a JSON
// object, since get has no fallback for other types.
std::set<std::string> keysOf(const picojson::value& value)
{
    std::set<std::string> keys;
    for (const auto& member : value.get<picojson::object>())
        keys.insert(member.first);
    return keys;
}

// Chained settings of an oscillator kind: one key of its own.
class ExtraSettings : public VorPlugin::Settings {
public:
    using Vudarar::Serializable::setState;
    // Replaces the whole value instead of adding to it, so keys written by the owning settings
    // survive only if that owner merges the two objects itself.
    void getState(picojson::value& value) override
    {
        picojson::object members;
        members["shape"] = picojson::value(shape);
        value = picojson::value(members);
    }
    // Clears shape before reading, so a missing or non-numeric key gives 0.0 and not the previous
    // value. The key lookup needs an object, and the result is true for each object passed in.
    bool setState(const picojson::value& value) override
    {
        shape = 0.0;
        if (value.contains("shape") && value.get("shape").is<double>())
            shape = value.get("shape").get<double>();
        return true;
    }
    // Counts its calls so that a test can tell a forwarded reset from a shape that merely happens
    // to be zero.
    void resetToDefaults() override
    {
        shape = 0.0;
        ++resets;
    }

    double shape = 0.0;
    int resets = 0;
};

// Members are built in declaration order and destroyed in reverse, so the manual clock and the UI
// thread scope exist before the instrument and outlast it. Oscillators are locals of the test
// bodies and are therefore gone before the instrument goes.
class VorOscTest : public SingletonFixture {
protected:
    // The owner is held by pointer and must outlive the returned handle. The uid is the same on
    // each call; the loops that need a fresh oscillator let the earlier handle go out of scope
    // first.
    ModuleHandle<TestOsc> makeOsc(TestInstrument& owner)
    {
        ModuleHandle<TestOsc> osc(new TestOsc(&owner, "osc"));
        return osc;
    }

    // The value stored after setting `value` into `index`.
    static float filtered(VorOsc& osc, int index, float value)
    {
        // Reading back after the set shows what the oscillator kept, which differs from the
        // argument when the parameter snaps to steps.
        osc.setParameter(index, value);
        return osc.getParameter(index);
    }

    ScopedManualTime time;
    ScopedUiThread ui;
    TestInstrument instrument;
};

// The same fixture for the cases the sanitizer builds run.
class VorOscSanitizedTest : public VorOscTest {};

} // namespace

// Pins the parameter layout that saved programs depend on: indices, names, defaults and which
// parameters are centred. Moving or inserting a parameter breaks this case.
TEST_F(VorOscTest, HasTheElevenParametersOfASoundSource)
{
    auto osc = makeOsc(instrument);
    struct Case {
        int index;
        const char* name;
        float value;
        bool bipolar;
    };
    // The defaults 0, 0.5 and 1 are exact in binary, so the checks below can compare floats for
    // equality.
    const Case cases[] = {
        { 2, "Fadein", 0.0f, false },      { 3, "Level", 0.5f, false },         { 4, "Pan", 0.5f, true },
        { 5, "Pitch", 0.5f, true },        { 6, "Tune", 0.5f, true },           { 7, "Pitch Shift", 0.5f, true },
        { 8, "Portamento", 0.0f, false },  { 9, "Keytrack low", 0.0f, false }, { 10, "Keytrack hi", 1.0f, false },
    };
    EXPECT_EQ(osc->getNumParameters(), 11);
    EXPECT_EQ(osc->getParameterCount(), 11u);
    EXPECT_EQ(osc->getNumInputs(), 0);
    EXPECT_EQ(osc->getNumOutputs(), 2);
    EXPECT_EQ(osc->getDefaultProcessingLevel(), VorPlugin::kPerVoiceLevel);
    EXPECT_TRUE(osc->canHaveFeedbackPlugin());
    for (const auto& c : cases) {
        EXPECT_EQ(osc->getParameterName(c.index), c.name);
        // The declared default and the current value are checked apart, because a new oscillator
        // must also have had its defaults applied.
        EXPECT_EQ(osc->getParameterDefault(c.index), c.value) << c.name;
        EXPECT_EQ(osc->getParameter(c.index), c.value) << c.name;
        EXPECT_EQ(osc->isParameterBipolar(c.index), c.bipolar) << c.name;
    }
    EXPECT_EQ(osc->getParameterName(0), "Bypass");
    EXPECT_EQ(osc->getLastNote(), VorOsc::kNoNote);
}

TEST_F(VorOscTest, RangesFollowTheSettings)
{
    auto osc = makeOsc(instrument);
    // A gainBoost of 6 dB gives the factor 10^(6/20) = 1.9952623, which becomes the upper end of
    // Level. The portamento time of 250.7 appears as 250, so its fraction is cut off and not
    // rounded up to 251. No pitchRange is given, so pitch shift stays at -48 to 48.
    osc->getOscSettings().setState(parseJson(R"({"gainBoost": 6, "transposeRange": 24, "maxPortaTime": 250.7})"));
    struct Case {
        int index;
        float min;
        float max;
    };
    const Case cases[] = { { 0, 0, 100 },  { 2, 0, 100 },   { 3, -100, 1.9952623f }, { 4, -100, 100 }, { 5, -24, 24 },
                           { 6, -50, 50 }, { 7, -48, 48 }, { 8, 0, 250 },          { 9, 0, 127 },    { 10, 0, 127 } };
    for (const auto& c : cases) {
        const auto range = osc->getParameterRange(c.index);
        EXPECT_FLOAT_EQ(range.first, c.min) << c.index;
        EXPECT_FLOAT_EQ(range.second, c.max) << c.index;
    }
    // Decibels become a gain and are then divided by the boost factor: 0 dB is gain 1, and 1 /
    // 1.9952623 is about 0.501.
    EXPECT_NEAR(osc->normalizeParameterValue(3, 0.0f), 1.0f / 1.9952623f, 1e-6f) << "Level takes decibels";
    // 20 dB is gain 10, well above the boost factor, so the result is held at 1.
    EXPECT_FLOAT_EQ(osc->normalizeParameterValue(3, 20.0f), 1.0f);
    // Tune is linear from -50 to 50, which puts 0 in the middle.
    EXPECT_FLOAT_EQ(osc->normalizeParameterValue(6, 0.0f), 0.5f);
}

TEST_F(VorOscTest, DisplaysEachParameterInItsUnit)
{
    auto osc = makeOsc(instrument);
    struct Case {
        int index;
        float value;
        const char* text;
    };
    // Level shows 20 * log10(value): 0.5 gives -6.0 dB, while 1e-9 would be -180 and stops at
    // -150. Pan 0.755 shows 24:76, so both sides still add up to 100. Tune 0.62 is -50 + 62 = 12
    // and carries a plus sign, which Pitch leaves out. Pitch shift 0.505 is -48 + 0.505 * 96 =
    // 0.48 and shows as 0. Key 127 is 10 * 12 + 7, hence G10.
    const Case cases[] = {
        { 3, 0.0f, "-oo" },    { 3, 0.5f, "-6.0 dB" },   { 3, 1e-9f, "-150.0 dB" }, { 4, 0.5f, "C" },
        { 4, 0.0f, "L" },      { 4, 1.0f, "R" },         { 4, 0.3f, "70:30" },      { 4, 0.755f, "24:76" },
        { 6, 0.5f, "0" },      { 6, 0.62f, "+12" },      { 6, 0.0f, "-50" },        { 5, 0.5f, "0" },
        { 5, 0.0f, "-12" },    { 5, 1.0f, "12" },        { 7, 0.5f, "0" },          { 7, 0.0f, "-48" },
        { 7, 0.505f, "0" },    { 8, 0.0f, "Off" },       { 8, 1.0f, "400 ms" },
        { 2, 1.0f, "100 ms" }, { 2, 0.0f, "0.0 ms" },    { 9, 60.0f / 127.0f, "C5" }, { 10, 1.0f, "G10" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(osc->getParameterDisplay(c.index, c.value), c.text) << c.index << " " << c.value;

    // With the boost, a full Level reaches gain 1.995 and reads 6.0 dB, so the display has to
    // include the factor.
    osc->getOscSettings().setState(parseJson(R"({"gainBoost": 6})"));
    EXPECT_EQ(osc->getParameterDisplay(3, 1.0f), "6.0 dB");

    // The offset belongs to the instrument, so this needs an oscillator with another owner. Key 60
    // is octave 5, and 5 - 2 gives C3.
    TestInstrument offset(R"({"midiNoteDisplayOffset": -2})");
    auto shifted = makeOsc(offset);
    EXPECT_EQ(shifted->getParameterDisplay(9, 60.0f / 127.0f), "C3");
}

// The default range of -12 to 12 spans 24 semitones, and values go to the nearest one. 0.51 * 24 =
// 12.24 falls back to step 12, or 0.5, while 0.53 * 24 = 12.72 goes up to step 13, or 13/24.
TEST_F(VorOscTest, PitchSnapsToWholeSemitonesOfTheTransposeRange)
{
    auto osc = makeOsc(instrument);
    EXPECT_FLOAT_EQ(filtered(*osc, 5, 0.51f), 0.5f);
    EXPECT_FLOAT_EQ(filtered(*osc, 5, 0.53f), 13.0f / 24.0f);
    EXPECT_FLOAT_EQ(filtered(*osc, 5, 0.0f), 0.0f);

    // The three settings give spans of zero, zero and minus three. Snapping divides by the span,
    // so without a guard a zero span would give a value that is not finite.
    for (const char* settings : { R"({"transposeRange": 0})", R"({"transposeMin": 5, "transposeMax": 5})",
                                  R"({"transposeMin": 5, "transposeMax": 2})" }) {
        osc->getOscSettings().setState(parseJson(settings));
        const float value = filtered(*osc, 5, 0.37f);
        EXPECT_FLOAT_EQ(value, 0.37f) << settings << ": an empty range leaves the value";
        EXPECT_TRUE(std::isfinite(value));
    }
}

TEST_F(VorOscTest, KeyTrackAndPitchShiftQuantiseWhenAsked)
{
    auto osc = makeOsc(instrument);
    // 0.5 * 127 = 63.5 becomes key 63, and below 0.999 * 127 = 126.87 becomes 126. Pitch, by
    // contrast, rounds to the nearest step.
    EXPECT_FLOAT_EQ(filtered(*osc, 9, 0.5f), 63.0f / 127.0f) << "truncated, not rounded";
    EXPECT_FLOAT_EQ(filtered(*osc, 10, 0.999f), 126.0f / 127.0f);
    EXPECT_FLOAT_EQ(filtered(*osc, 7, 0.503f), 0.503f) << "pitch shift is free by default";

    // Loading settings that don't mention quantizeKeyTrack turns it off, so the key range now
    // keeps 0.5 as it is. The pitch range spans 24 semitones here: 0.52 * 24 = 12.48 goes to 12
    // and 0.53 * 24 = 12.72 to 13.
    osc->getOscSettings().setState(parseJson(R"({"quantizePitch": true, "pitchRange": 12})"));
    EXPECT_FALSE(osc->getOscSettings().quantizeKeyTrack);
    EXPECT_FLOAT_EQ(filtered(*osc, 9, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(filtered(*osc, 7, 0.52f), 12.0f / 24.0f);
    EXPECT_FLOAT_EQ(filtered(*osc, 7, 0.53f), 13.0f / 24.0f);
}

TEST_F(VorOscTest, SettingsReadTheLegacyRangesAndDefaultTheQuantisers)
{
    struct Case {
        const char* json;
        std::int64_t transposeMin, transposeMax, pitchMin, pitchMax;
        bool quantizeKeyTrack;
    };
    // A single range key wins over the min and max keys and is mirrored around zero, so
    // transposeRange 24 beats transposeMin -3. Without it, each end is read alone and a missing
    // end takes its default, as in -2 to 48. A quantiser given as text instead of a boolean counts
    // as absent.
    const Case cases[] = {
        { R"({"transposeRange": 24, "transposeMin": -3})", -24, 24, -48, 48, false },
        { R"({"transposeMin": -3, "transposeMax": 7})", -3, 7, -48, 48, false },
        { R"({"pitchRange": 10, "pitchMax": 2})", -12, 12, -10, 10, false },
        { R"({"pitchMin": -2})", -12, 12, -2, 48, false },
        { R"({"quantizeKeyTrack": true})", -12, 12, -48, 48, true },
        { R"({"quantizeKeyTrack": "yes"})", -12, 12, -48, 48, false },
    };
    for (const auto& c : cases) {
        VorOsc::OscSettings settings;
        // The default depends on the route: a newly constructed object has the quantiser on, while
        // a loaded state without the key switches it off. This check must therefore come before
        // setState.
        EXPECT_TRUE(settings.quantizeKeyTrack) << "a new oscillator quantises key tracking";
        ASSERT_TRUE(settings.setState(parseJson(c.json)));
        EXPECT_EQ(settings.transposeMin, c.transposeMin) << c.json;
        EXPECT_EQ(settings.transposeMax, c.transposeMax) << c.json;
        EXPECT_EQ(settings.pitchMin, c.pitchMin) << c.json;
        EXPECT_EQ(settings.pitchMax, c.pitchMax) << c.json;
        EXPECT_EQ(settings.quantizeKeyTrack, c.quantizeKeyTrack) << c.json;
        EXPECT_FALSE(settings.quantizePitch);
    }
}

// Ranges this wide defeat plain 64-bit arithmetic: the lowest integer has no positive counterpart,
// and the distance from lowest to highest doesn't fit. Results must saturate instead.
TEST_F(VorOscSanitizedTest, RangesAtTheEndsOfTheIntegersSnapAndDisplayWithoutOverflow)
{
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    struct Case {
        const char* json;
        std::int64_t transposeMin, transposeMax, pitchMin, pitchMax;
    };
    // In the second row, negating the lowest integer saturates to the highest, so the range comes
    // out inverted, with its minimum above its maximum. The third row is the widest range there
    // is, with pitch snapping switched on.
    const Case cases[] = {
        { R"({"transposeRange": 9223372036854775807, "pitchRange": 9223372036854775807})", -kMax, kMax, -kMax, kMax },
        { R"({"transposeRange": -9223372036854775808, "pitchRange": -9223372036854775808})", kMax, kMin, kMax, kMin },
        { R"({"transposeMin": -9223372036854775808, "transposeMax": 9223372036854775807,
              "pitchMin": -9223372036854775808, "pitchMax": 9223372036854775807, "quantizePitch": true})",
          kMin, kMax, kMin, kMax },
    };
    for (const auto& c : cases) {
        auto osc = makeOsc(instrument);
        ASSERT_TRUE(osc->getOscSettings().setState(parseJson(c.json)));
        const VorOsc::OscSettings& settings = osc->getOscSettings();
        EXPECT_EQ(settings.transposeMin, c.transposeMin) << c.json;
        EXPECT_EQ(settings.transposeMax, c.transposeMax) << c.json;
        EXPECT_EQ(settings.pitchMin, c.pitchMin) << c.json;
        EXPECT_EQ(settings.pitchMax, c.pitchMax) << c.json;
        EXPECT_EQ(osc->getParameterDisplay(VorOsc::kPitchParameter, 0.5f), "0") << c.json;
        EXPECT_EQ(osc->getParameterDisplay(VorOsc::kPitchShiftParameter, 0.5f), "0") << c.json;
        for (const int index : { VorOsc::kPitchParameter, VorOsc::kPitchShiftParameter }) {
            const float value = filtered(*osc, index, 0.37f);
            // Only the bounds are checked, as a float cannot resolve single semitones at this
            // scale. A NaN fails both comparisons, so it is caught too.
            EXPECT_TRUE(value >= 0.0f && value <= 1.0f) << c.json << " " << index << ": " << value;
        }
    }
    // As a double, the highest 64-bit integer rounds up to 2^63, which no longer fits the type, so
    // the conversion back has to be clamped. The lowest is exactly -2^63 and needs no rounding.
    EXPECT_EQ(VorOsc::pitchSemitones(1.0f, -kMax, kMax), kMax) << "saturated at the top";
    EXPECT_EQ(VorOsc::pitchSemitones(0.0f, kMin, kMax), kMin);
}

// 1e300 is a valid double but far above the largest float, about 3.4e38, and C++ leaves such a
// conversion undefined. The load still succeeds; only the fields concerned keep their defaults,
// and the derived gain factor stays in step with them.
TEST_F(VorOscSanitizedTest, NumbersBeyondAFloatLeaveTheDefaults)
{
    const VorOsc::OscSettings defaults;
    for (const char* json : { R"({"maxPortaTime": 1e300, "gainBoost": 1e300})",
                              R"({"maxPortaTime": -1e300, "gainBoost": -1e300})" }) {
        VorOsc::OscSettings settings;
        ASSERT_TRUE(settings.setState(parseJson(json)));
        EXPECT_EQ(settings.maxPortaTime, defaults.maxPortaTime) << json;
        EXPECT_EQ(settings.gainBoost, defaults.gainBoost) << json;
        EXPECT_EQ(settings.gainBoostFactor, defaults.gainBoostFactor) << json;
    }
}

// The factor is 10^(boost / 20): -12 dB gives about 0.251, 0 gives 1, 6 about 1.995 and 20 gives
// 10.
TEST_F(VorOscTest, GainBoostGivesItsFactor)
{
    for (const float boost : { -12.0f, 0.0f, 6.0f, 20.0f }) {
        VorOsc::OscSettings settings;
        picojson::object state;
        state["gainBoost"] = picojson::value(static_cast<double>(boost));
        settings.setState(picojson::value(state));
        EXPECT_NEAR(settings.gainBoostFactor, std::pow(10.0f, boost / 20.0f), 1e-5f) << boost;
    }
}

// Covers the written key set, a full round trip, and the chaining of a second settings object
// through save, load and reset.
TEST_F(VorOscTest, SettingsWriteTheirTenKeysThenTheChainedOnes)
{
    VorOsc::OscSettings settings;
    settings.setState(parseJson(R"({"transposeMin": -5, "maxPortaTime": 123.5, "gainBoost": 3,
                                "skipRenderingIfZeroLevel": true, "fixedRatePortamento": true})"));
    picojson::value state;
    settings.getState(state);
    const std::set<std::string> ten { "transposeMin", "transposeMax", "pitchMin", "pitchMax",
                                      "maxPortaTime", "fixedRatePortamento", "gainBoost", "skipRenderingIfZeroLevel",
                                      "quantizeKeyTrack", "quantizePitch" };
    EXPECT_EQ(keysOf(state), ten);
    // Transpose limits must be written as integers and not as doubles, so that large values keep
    // all their digits.
    EXPECT_TRUE(state.get("transposeMin").is<std::int64_t>());
    EXPECT_EQ(state.get("transposeMin").get<std::int64_t>(), -5);
    EXPECT_DOUBLE_EQ(state.get("maxPortaTime").get<double>(), 123.5);

    VorOsc::OscSettings copy;
    ASSERT_TRUE(copy.setState(state));
    picojson::value again;
    copy.getState(again);
    // picojson keeps object members sorted by key, so equal contents give equal text and one
    // comparison covers all ten values.
    EXPECT_EQ(again.serialize(), state.serialize()) << "a round trip keeps every value";

    ExtraSettings extra;
    extra.shape = 0.25;
    // The settings point at a local object here, so they cannot be its owner.
    settings.extraSettings = &extra;
    settings.getState(state);
    std::set<std::string> eleven = ten;
    eleven.insert("shape");
    EXPECT_EQ(keysOf(state), eleven);
    // Changing the saved number from 0.25 to 0.75 proves that the chained object was really loaded
    // and didn't just keep its earlier shape.
    state.get<picojson::object>()["shape"] = picojson::value(0.75);
    settings.setState(state);
    EXPECT_DOUBLE_EQ(extra.shape, 0.75);
    settings.resetToDefaults();
    EXPECT_EQ(extra.resets, 1);
    EXPECT_EQ(settings.transposeMin, -12);
    EXPECT_EQ(settings.gainBoostFactor, 1.0f);
}

TEST_F(VorOscTest, SettingsThatAreNoObjectChangeNothing)
{
    VorOsc::OscSettings settings;
    // Sets 3 and not the default 12, so that a refused load which wrongly reset the settings would
    // show up.
    settings.setState(parseJson(R"({"transposeRange": 3})"));
    for (const char* bad : { "[1, 2]", "12", "\"text\"", "null" }) {
        EXPECT_FALSE(settings.setState(parseJson(bad))) << bad;
        EXPECT_EQ(settings.transposeMax, 3) << bad;
    }
}

TEST_F(VorOscTest, ProgramStateMarksKeyTrackingValidAndCountsItsOwnParameters)
{
    auto osc = makeOsc(instrument);
    osc->setParameter(9, 0.3f);
    osc->setParameter(10, 0.6f);
    // The stored values are read back because the key range snaps: 0.3 * 127 = 38.1 is kept as
    // 38/127. Comparing with 0.3 itself would fail.
    const float low = osc->getParameter(9);
    const float high = osc->getParameter(10);
    picojson::value state;
    osc->getProgramState(state, false);
    ASSERT_TRUE(state.contains("keyTrackValid"));
    EXPECT_TRUE(state.get("keyTrackValid").get<bool>());
    // Eight of the eleven parameters are counted. A loader compares this number with its own to
    // tell whether a saved list is shorter.
    EXPECT_EQ(state.get("ncop").get<std::int64_t>(), 8);

    osc->setParameter(9, 0.9f);
    ASSERT_TRUE(osc->setProgramStateFromJson(state, false));
    EXPECT_FLOAT_EQ(osc->getParameter(9), low) << "a marked program keeps its range";
    EXPECT_FLOAT_EQ(osc->getParameter(10), high);

    // The same state without the marker must open the range to 0 and 1, even though its list still
    // holds the narrower values.
    state.get<picojson::object>().erase("keyTrackValid");
    ASSERT_TRUE(osc->setProgramStateFromJson(state, false));
    EXPECT_EQ(osc->getParameter(9), 0.0f);
    EXPECT_EQ(osc->getParameter(10), 1.0f);
}

TEST_F(VorOscTest, AnOlderParameterListGetsPlaceholdersForTheMissingOscillatorParameters)
{
    auto osc = makeOsc(instrument);
    struct Case {
        const char* state;
        bool needsPatch;
        std::size_t length;
    };
    // The gap is 8 - 6 = 2, so two placeholders turn eleven values into thirteen. A missing count
    // means the current layout. Counts of 9 and -1 do ask for a patch, yet the patch leaves the
    // list as it was.
    const Case cases[] = {
        { R"({"ncop": 6})", true, 13 }, // two "-" at index 9
        { R"({"ncop": 8})", false, 11 },
        { R"({})", false, 11 },
        { R"({"ncop": 9})", true, 11 }, // not an older layout: unpatched
        { R"({"ncop": -1})", true, 11 },
    };
    for (const auto& c : cases) {
        const picojson::value state = parseJson(c.state);
        picojson::array list;
        // Each value equals its own index, so any shift shows: after patching, the 9 stands at
        // index 11.
        for (int i = 0; i < 11; ++i)
            list.push_back(picojson::value(static_cast<double>(i)));
        picojson::value values(list);
        EXPECT_EQ(osc->needsParameterPatch(state), c.needsPatch) << c.state;
        osc->patchParameterValues(values, state);
        const auto& patched = values.get<picojson::array>();
        ASSERT_EQ(patched.size(), c.length) << c.state;
        if (c.length == 13) {
            EXPECT_EQ(patched[9].get<std::string>(), "-");
            EXPECT_EQ(patched[10].get<std::string>(), "-");
            EXPECT_EQ(patched[11].get<double>(), 9.0);
            EXPECT_EQ(patched[8].get<double>(), 8.0);
        }
    }

    // Moves both ends off their defaults first, so the 0 and 1 found afterwards must come from the
    // load. The state carries the keyTrackValid marker, which rules out the reset for unmarked
    // programs as the cause.
    osc->setParameter(9, 0.5f);
    osc->setParameter(10, 0.5f);
    ASSERT_TRUE(osc->setProgramStateFromJson(
        parseJson(R"({"ncop": 6, "keyTrackValid": true, "parameters": [1, 0, 0, 0.1, 0.2, 0.5, 0.5, 0.5, 0.3]})"),
        false));
    EXPECT_FLOAT_EQ(osc->getParameter(3), 0.1f);
    EXPECT_FLOAT_EQ(osc->getParameter(8), 0.3f);
    EXPECT_FLOAT_EQ(osc->getParameter(9), 0.0f) << "the placeholders stand for the missing parameters";
    EXPECT_FLOAT_EQ(osc->getParameter(10), 1.0f);
}

TEST_F(VorOscTest, StartForgetsTheLastGlideNote)
{
    auto osc = makeOsc(instrument);
    // Gives the oscillator a note first; a new one already reports kNoNote, so the check would
    // otherwise prove nothing about start.
    osc->setLastNote(64);
    osc->start();
    EXPECT_EQ(osc->getLastNote(), VorOsc::kNoNote);
}
