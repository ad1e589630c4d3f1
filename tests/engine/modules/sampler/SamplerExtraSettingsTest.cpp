/*
 * Checks how the sampler's extra settings turn into JSON and back. One test writes nine values
 * out, passes them through text and reads them into a second object, then feeds that object an
 * empty state to see the defaults return. The other feeds odd input through setState and looks at
 * three fields: numbers in either form, out-of-range sizes, wrong types and a state that is no
 * object.
 */
#include "engine/modules/sampler/SamplerExtraSettings.h"

#include <gtest/gtest.h>

#include <picojson.h>

#include <string>

using Sampler::SamplerExtraSettings;

namespace {

// A parse error is recorded as a non-fatal failure, so the caller still gets a value and the test
// runs on to its own checks.
picojson::value parseSamplerExtraSettings(const std::string& text)
{
    picojson::value value;
    const std::string error = picojson::parse(value, text);
    EXPECT_TRUE(error.empty()) << error;
    return value;
}

} // namespace

TEST(SamplerExtraSettings, NineKeysRoundTripInTheirTypes)
{
    SamplerExtraSettings written;
    written.maxSamplerVoices = 40;
    written.maxSimultaneousRegionsPerVoice = 3;
    written.midiZoneSelection = false;
    written.streaming = true;
    written.sampleStartRangeMs = 120.5f;
    written.sampleParameterSelection = true;
    written.sampleParameterFolder = "Pads";
    written.midiOctaveShiftRange = 2;
    written.levelDezipperTime = 12.25f;
    picojson::value state;
    written.getState(state);
    ASSERT_TRUE(state.is<picojson::object>());
    EXPECT_EQ(state.get<picojson::object>().size(), 9u);
    // picojson tells int64 from double, so this fails if a count is stored as a double, even one
    // equal to 40.
    EXPECT_TRUE(state.get("maxSamplerVoices").is<std::int64_t>());
    EXPECT_TRUE(state.get("midiOctaveShiftRange").is<std::int64_t>());

    SamplerExtraSettings read;
    int changes = 0;
    read.onChanged = [&] { ++changes; };
    // Through text, as a preset carries it.
    EXPECT_TRUE(read.setState(parseSamplerExtraSettings(state.serialize())));
    // Nine fields were set, yet the callback ran once: it reports the whole state, not single
    // fields.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(read.maxSamplerVoices, 40);
    EXPECT_EQ(read.maxSimultaneousRegionsPerVoice, 3);
    EXPECT_FALSE(read.midiZoneSelection);
    EXPECT_TRUE(read.streaming);
    EXPECT_FLOAT_EQ(read.sampleStartRangeMs, 120.5f);
    EXPECT_TRUE(read.sampleParameterSelection);
    EXPECT_EQ(read.sampleParameterFolder, "Pads");
    EXPECT_EQ(read.midiOctaveShiftRange, 2);
    EXPECT_FLOAT_EQ(read.levelDezipperTime, 12.25f);

    // Keys absent from the next state go back to their defaults.
    EXPECT_TRUE(read.setState(parseSamplerExtraSettings("{}")));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(read.maxSamplerVoices, SamplerExtraSettings::kDefaultMaxSamplerVoices);
    EXPECT_TRUE(read.midiZoneSelection);
    EXPECT_FALSE(read.streaming);
    EXPECT_EQ(read.sampleParameterFolder, "");
    EXPECT_FLOAT_EQ(read.levelDezipperTime, SamplerExtraSettings::kDefaultLevelDezipperMs);
}

TEST(SamplerExtraSettings, NumbersAreTakenInEitherJsonFormAndThePoolSizeIsBounded)
{
    // The three numbers are the values expected after setState. Where a case leaves a key out, its
    // default is expected: 16 voices, 50 ms, 3 octaves.
    struct Case {
        const char* json;
        std::int64_t voices;
        float startRange;
        std::int64_t octaves;
    };
    const Case cases[] = {
        { R"({"sampleStartRangeMs":100})", 16, 100.0f, 3 },
        { R"({"levelDezipperTime":0,"midiOctaveShiftRange":2.7})", 16, 50.0f, 2 },
        { R"({"maxSamplerVoices":100000})", 256, 50.0f, 3 },
        { R"({"maxSamplerVoices":0})", 1, 50.0f, 3 },
        { R"({"maxSamplerVoices":-5})", 1, 50.0f, 3 },
        { R"({"maxSamplerVoices":"many","sampleStartRangeMs":"long"})", 16, 50.0f, 3 },
        // Beyond a float's range: the default, not an infinite time.
        { R"({"sampleStartRangeMs":1e300})", 16, 50.0f, 3 },
    };
    for (const Case& c : cases) {
        SamplerExtraSettings settings;
        // A member of the wrong type or out of range doesn't make setState fail: "many" gives 16
        // voices, -5 is raised to 1 and 100000 is cut to 256, all with a true result.
        EXPECT_TRUE(settings.setState(parseSamplerExtraSettings(c.json))) << c.json;
        EXPECT_EQ(settings.maxSamplerVoices, c.voices) << c.json;
        EXPECT_FLOAT_EQ(settings.sampleStartRangeMs, c.startRange) << c.json;
        EXPECT_EQ(settings.midiOctaveShiftRange, c.octaves) << c.json;
    }
    SamplerExtraSettings settings;
    // Moved off its default first, so the check below can tell a reset from an object left
    // untouched.
    settings.streaming = true;
    EXPECT_FALSE(settings.setState(parseSamplerExtraSettings("[1,2]"))) << "not an object";
    EXPECT_FALSE(settings.streaming) << "the defaults are in force";
}
