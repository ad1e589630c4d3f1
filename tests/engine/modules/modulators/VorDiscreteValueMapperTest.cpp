/*
 * Checks a mapper that turns an input from 0 to 1 into an entry of an integer list divided by a
 * step count, taking the nearest entry or interpolating. Most tests set the list through the
 * settings object and read the result from the module's global voice. The last two rewrite the
 * list on one thread while another maps values or copies the list, and expect each reader to see
 * one whole list.
 */
#include "engine/modules/modulators/VorDiscreteValueMapper.h"

#include "tests/engine/modules/modulators/EnvelopeRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

using namespace Felu::Test;
using Vor::VorDiscreteValueMapper;
using MapperSettings = VorDiscreteValueMapper::VorDiscreteValueMapperSettings;

namespace {

class VorDiscreteValueMapperTest : public ::testing::Test {
protected:
    RatedInstrument rig { 44100.0f };

    ModuleHandle<VorDiscreteValueMapper> mapper()
    {
        // The global level makes makeModulator() start a global voice, which is the one
        // firstVoice() then finds.
        return makeModulator<VorDiscreteValueMapper>(rig, VorPlugin::kGlobalLevel);
    }

    static float outputAt(VorDiscreteValueMapper::Voice& voice, float value)
    {
        // No update() is needed between the two calls, since the output is computed from the
        // modulation value at each read.
        voice.setModulationValue(VorDiscreteValueMapper::kValue, value);
        return voice.getOutputValue(0);
    }
};

} // namespace

TEST_F(VorDiscreteValueMapperTest, TheDefaultListMapsToTheNearestEntryOrInterpolates)
{
    auto module = mapper();
    auto* voice = firstVoice<VorDiscreteValueMapper::Voice>(*module);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(module->getParameterName(VorDiscreteValueMapper::kValue), "Value");
    EXPECT_EQ(module->getOutputName(0), "");
    struct Case {
        bool interpolate;
        float value;
        float output;
    };
    // The default list 1, 2, 3, 4 over four steps gives 0.25, 0.5, 0.75 and 1. An input of 0.5
    // scales to index 1.5: the nearest mode rounds up to 0.75, and interpolation lands halfway
    // between 0.5 and 0.75, at 0.625. An input of 0.3 scales to 0.9 and picks 0.5.
    const Case cases[] = { { false, 0.0f, 0.25f }, { false, 0.5f, 0.75f }, { false, 1.0f, 1.0f },
                           { false, 0.3f, 0.5f },  { true, 0.5f, 0.625f }, { true, 1.0f, 1.0f },
                           { true, 0.0f, 0.25f } };
    for (const auto& c : cases) {
        module->getMapperSettings().setInterpolating(c.interpolate);
        EXPECT_FLOAT_EQ(outputAt(*voice, c.value), c.output) << c.interpolate << " " << c.value;
    }
    EXPECT_EQ(voice->getOutputValue(1), 0.0f);

    voice->setModulationValue(VorDiscreteValueMapper::kFreezeParameter, 1.0f);
    voice->update();
    EXPECT_FLOAT_EQ(outputAt(*voice, 0.0f), 0.25f) << "Freeze does not hold a value computed at each read";
    module->setCustomOutputName(0, "Step");
    EXPECT_EQ(module->getOutputName(0), "Step");
}

TEST_F(VorDiscreteValueMapperTest, OutOfRangeInputsArePinnedToTheFirstOrLastEntry)
{
    auto module = mapper();
    auto* voice = firstVoice<VorDiscreteValueMapper::Voice>(*module);
    ASSERT_NE(voice, nullptr);
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        float output;
    };
    // Converting NaN or a float as large as 1e30 to an integer index is undefined in C++, so such
    // inputs must be pinned before an index is formed. NaN counts as the low end.
    const Case cases[] = { { std::numeric_limits<float>::quiet_NaN(), 0.25f }, { -kInf, 0.25f }, { -1.0e30f, 0.25f },
                           { kInf, 1.0f }, { 1.0e30f, 1.0f }, { 2.0f, 1.0f } };
    for (const bool interpolate : { false, true }) {
        module->getMapperSettings().setInterpolating(interpolate);
        for (const auto& c : cases)
            EXPECT_FLOAT_EQ(outputAt(*voice, c.value), c.output) << interpolate << " " << c.value;
    }
}

TEST_F(VorDiscreteValueMapperTest, BadMappingsFallBackToTheDefaultListWithInterpolationOff)
{
    auto module = mapper();
    auto& settings = module->getMapperSettings();
    struct Case {
        const char* state;
        std::int64_t steps;
    };
    // In turn: too few entries, an entry that is not an integer, JSON that is not an array, and
    // broken JSON. Each state also asks for interpolation, so finding it off proves that the
    // fallback reset it. The step count is judged separately: 8 survives a bad mapping, while 0
    // becomes 4.
    const Case cases[] = {
        { R"({"mapping": "[3]", "interpolate": true})", 4 },
        { R"({"mapping": "[1, 2.5]", "interpolate": true})", 4 },
        { R"({"mapping": "{\"a\": 1}", "interpolate": true, "nsteps": 8})", 8 },
        { R"({"mapping": "[1, 2", "interpolate": true, "nsteps": 0})", 4 },
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(settings.setState(std::string(c.state))) << c.state;
        EXPECT_EQ(settings.getMapping(), "[ 1, 2, 3, 4 ]") << c.state;
        EXPECT_FALSE(settings.isInterpolating()) << c.state;
        EXPECT_EQ(settings.getSteps(), c.steps) << c.state;
        EXPECT_EQ(settings.getMappedValues().size(), 4u) << c.state;
    }

    // parseMapping() reports the problem as text and answers an empty string for a good list. One
    // entry is refused and two are enough.
    settings.setMapping("[3]");
    EXPECT_EQ(settings.parseMapping(), "Array needs more elements");
    settings.setMapping("[1, 2.5]");
    EXPECT_EQ(settings.parseMapping(), "Value is not int");
    settings.setMapping("7");
    EXPECT_EQ(settings.parseMapping(), "Not an array");
    settings.setMapping("[1, 2]");
    EXPECT_EQ(settings.parseMapping(), "");
}

TEST_F(VorDiscreteValueMapperTest, EntriesAreDividedByTheStepCountWithoutClamping)
{
    auto module = mapper();
    auto* voice = firstVoice<VorDiscreteValueMapper::Voice>(*module);
    auto& settings = module->getMapperSettings();
    // The entries become 0/4 and 8/4, so the top input yields 2, beyond the usual 0 to 1 range.
    ASSERT_TRUE(settings.setState(std::string(R"({"mapping": "[0, 8]", "nsteps": 4})")));
    EXPECT_FLOAT_EQ(outputAt(*voice, 1.0f), 2.0f);
    // With the step count read as 4, the first entry becomes -4/4, so negative outputs pass
    // through too.
    ASSERT_TRUE(settings.setState(std::string(R"({"mapping": "[-4, 4]", "nsteps": -2})")));
    EXPECT_EQ(settings.getSteps(), 4) << "a step count of 0 or below reads as 4";
    EXPECT_FLOAT_EQ(outputAt(*voice, 0.0f), -1.0f);

    picojson::value saved;
    settings.getState(saved);
    // The state saves the corrected step count, not the -2 it was given, but keeps the mapping
    // text as written.
    EXPECT_EQ(saved.get("nsteps").get<std::int64_t>(), 4);
    EXPECT_EQ(saved.get("mapping").get<std::string>(), "[-4, 4]");
    EXPECT_FALSE(saved.get("interpolate").get<bool>());
    settings.resetToDefaults();
    EXPECT_EQ(settings.getMappedValues(), (std::vector<float> { 0.25f, 0.5f, 0.75f, 1.0f }));
}

// A rendering thread reads outputs while the UI thread rewrites "mapping" (bounded by rounds).
TEST_F(VorDiscreteValueMapperTest, ConcurrencyReadersSeeWholeListsWhileTheMappingIsRewritten)
{
    constexpr int kRewrites = 400;
    auto module = mapper();
    auto& settings = module->getMapperSettings();
    std::atomic<bool> done { false };
    std::atomic<int> reads { 0 };
    std::atomic<int> outside { 0 };
    std::thread renderer([&] {
        while (!done.load(std::memory_order_acquire)) {
            for (float x : { 0.0f, 0.4f, 1.0f }) {
                // Across the lists used here the smallest entry is 1 and the largest 16. Over four
                // steps that bounds a result to 0.25 to 4, also when "[5]" falls back to the
                // default list.
                const float y = settings.map(x);
                // Written as a negated range test so that NaN, which fails both comparisons, is
                // counted as outside.
                if (!(y >= 0.25f && y <= 4.0f))
                    outside.fetch_add(1, std::memory_order_relaxed);
            }
            reads.fetch_add(1, std::memory_order_relaxed);
        }
    });
    const char* mappings[] = { R"({"mapping": "[1, 16]"})", R"({"mapping": "[2, 3, 4, 5, 6, 7, 8]"})",
                               R"({"mapping": "[5]"})", R"({"mapping": "[1, 2, 3, 4, 16]", "interpolate": true})" };
    // Waits for the first full pass of the reader. Otherwise all the rewrites could finish before
    // the thread had even started.
    while (reads.load(std::memory_order_relaxed) == 0)
        std::this_thread::yield();
    for (int round = 0; round < kRewrites; ++round)
        settings.setState(std::string(mappings[round % 4]));
    done.store(true, std::memory_order_release);
    // Joining comes before the checks: it makes the final relaxed counts visible here and ends the
    // reader's use of the settings before the module is destroyed.
    renderer.join();
    EXPECT_EQ(outside.load(), 0);
    EXPECT_GT(reads.load(), 0);
}

TEST_F(VorDiscreteValueMapperTest, ConcurrencyCopiesOfTheListStayWholeWhileTheMappingIsRewritten)
{
    constexpr int kRewrites = 400;
    auto module = mapper();
    auto& settings = module->getMapperSettings();
    std::atomic<bool> done { false };
    std::atomic<int> copies { 0 };
    std::atomic<int> torn { 0 };
    std::thread viewer([&] {
        while (!done.load(std::memory_order_acquire)) {
            const std::vector<float> values = settings.getMappedValues();
            const std::size_t n = values.size();
            // The lists written below have 2, 7 and 4 entries, and the default list present at the
            // start has 4, so another size would mean a copy mixed from two lists.
            if (n != 2 && n != 4 && n != 7)
                torn.fetch_add(1, std::memory_order_relaxed);
            copies.fetch_add(1, std::memory_order_relaxed);
        }
    });
    const char* mappings[] = { R"({"mapping": "[1, 16]"})", R"({"mapping": "[2, 3, 4, 5, 6, 7, 8]"})",
                               R"({"mapping": "[4, 3, 2, 1]"})" };
    while (copies.load(std::memory_order_relaxed) == 0)
        std::this_thread::yield();
    for (int round = 0; round < kRewrites; ++round)
        settings.setState(std::string(mappings[round % 3]));
    done.store(true, std::memory_order_release);
    // An ASSERT_ that returned before this join would destroy a running std::thread and terminate
    // the program, so the checks come after it.
    viewer.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(copies.load(), 0);
}
