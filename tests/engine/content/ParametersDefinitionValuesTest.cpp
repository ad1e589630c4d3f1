/*
 * Checks how parameter values travel between the engine's scale, the stored value array and fake
 * modules, and what each application leaves in the changed, trigger, reset and relation sets. Each
 * test loads a JSON text through the fixture and then addresses parameters by their position in
 * its list, so inserting an entry shifts the expected indexes after it. Values go in through
 * apply() and come back through compute() and display(). The drain and walk helpers consume what
 * was queued, so a repeated call sees just what is left or new. Links, missing modules, module
 * caches and allocation counts are covered on the same fixture.
 */
#include "engine/content/ParametersDefinition.h"

#include "tests/support/CountingAllocator.h"
#include "tests/support/FakeParameterTargets.h"
#include "tests/support/RecordingAlertSink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Definition = VorParametersDefinition;
using Felu::Test::FakeModule;
using Felu::Test::FakeTargetRegistry;

// A definition over fake modules "a", "b" and the modulator "mod", with a value array.
class ParametersDefinitionValues : public ::testing::Test {
protected:
    // The name "gone" is deliberately absent from the registry: tests use it for a target whose
    // module cannot be found.
    void SetUp() override
    {
        registry.modules["a"] = &a;
        registry.modules["b"] = &b;
        registry.modules["mod"] = &mod;
    }

    void load(const std::string& text)
    {
        // The order matters: the parameter count that sizes the array is known after init(), and
        // the targets to resolve come from the same text.
        definition.init(text);
        values = std::make_unique<ParameterValueArray>(static_cast<std::size_t>(definition.getNumParameters()));
        definition.resolveTargets(registry);
    }

    // These three wrappers dereference values, which is null until load() has run.
    void apply(int index, float value) { definition.applyParameterValue(registry, *values, index, value); }
    std::string display(int index, float value) { return definition.getParameterDisplay(registry, *values, index, value); }
    float compute(int index) { return definition.computeParameterValue(registry, *values, index); }

    // Draining empties the set, so each call returns the changes since the previous one, in
    // ascending index order and without duplicates.
    std::vector<int> drainChanged()
    {
        std::vector<int> changed;
        definition.drainChangedParameters([&](int i) { changed.push_back(i); });
        return changed;
    }
    std::vector<int> drainReset()
    {
        std::vector<int> reset;
        definition.drainResetParameters([&](int i) { reset.push_back(i); });
        return reset;
    }
    // Each call is one step of the delay countdown, so the number of calls in a test decides which
    // relations have acted.
    std::vector<std::pair<int, std::uint32_t>> walk()
    {
        std::vector<std::pair<int, std::uint32_t>> acted;
        definition.walkPendingRelations([&](int i, std::uint32_t mode) { acted.emplace_back(i, mode); });
        return acted;
    }

    FakeModule a;
    FakeModule b;
    FakeModule mod { true };
    // Declared after the modules, so it is destroyed before the objects its entries point to.
    FakeTargetRegistry registry;
    Definition definition;
    std::unique_ptr<ParameterValueArray> values;
    Felu::Test::ScopedAlertSink alerts;
};

using Acted = std::vector<std::pair<int, std::uint32_t>>;

// ---- Range mapping ------------------------------------------------------------------

TEST_F(ParametersDefinitionValues, ForwardMappingLimitsToTheTargetRange)
{
    // Engine values from x1 to x2 are stretched over the module's 0..1: 0.5 gives (0.5 - 0.2) /
    // 0.6 = 0.5, while 0.1 and 0.9 fall outside and are limited to 0 and 1.
    load(R"([{"m":{"t":"a","p":1,"x1":0.2,"x2":0.8}}])");
    const std::pair<float, float> cases[] = { { 0.1f, 0.0f }, { 0.2f, 0.0f }, { 0.5f, 0.5f }, { 0.8f, 1.0f }, { 0.9f, 1.0f } };
    for (const auto& [engine, module] : cases) {
        apply(0, engine);
        EXPECT_NEAR(a.values[1], module, 1e-6f) << engine;
        // The array keeps the engine value as it was applied, so 0.1 stays 0.1 although the module
        // received 0.
        EXPECT_FLOAT_EQ(values->get(0), engine);
    }
}

TEST_F(ParametersDefinitionValues, InverseMappingReadsTheModuleBack)
{
    // Entry 0 maps back as 0.2 + module * 0.6. Entries 1 and 2 have l equal to h, a range without
    // width that cannot be divided by, so x1 is the answer, limited to 0 when it is -0.5. Entry 3
    // gives (0.3 - 0.2) / 0.2 = 0.5 and limits module values outside 0.2..0.4.
    load(R"([{"m":{"t":"a","p":1,"x1":0.2,"x2":0.8}},
             {"m":{"t":"a","p":2,"l":0.5,"h":0.5,"x1":0.3}},
             {"m":{"t":"a","p":2,"l":0.5,"h":0.5,"x1":-0.5}},
             {"m":{"t":"a","p":3,"l":0.2,"h":0.4}}])");
    const struct {
        int index, moduleParameter;
        float module, engine;
    } cases[] = { { 0, 1, 0.5f, 0.5f }, { 0, 1, 0.0f, 0.2f }, { 0, 1, 1.0f, 0.8f },
                  { 1, 2, 0.9f, 0.3f }, { 2, 2, 0.9f, 0.0f },
                  { 3, 3, 0.3f, 0.5f }, { 3, 3, 0.9f, 1.0f }, { 3, 3, 0.0f, 0.0f } };
    for (const auto& c : cases) {
        // The module is set directly, without apply(), so the result can come from nowhere but the
        // module.
        a.values[static_cast<std::size_t>(c.moduleParameter)] = c.module;
        const float engine = compute(c.index);
        EXPECT_FALSE(std::isnan(engine)) << c.index;
        EXPECT_NEAR(engine, c.engine, 1e-6f) << c.index << " at " << c.module;
    }
}

TEST_F(ParametersDefinitionValues, ComputingSkipsMissingModulesAndFollowsTheFirstLink)
{
    load(R"([{"id":"x","m":[{"t":"gone","p":0},{"t":"b","p":4}]},{"M":["x"]},{"m":{"t":"gone"}},
             {"m":[{"t":"a","ml":0,"p":3},{"t":"b","p":5}]}])");
    b.values[4] = 0.75f;
    b.values[5] = 0.25f;
    EXPECT_FLOAT_EQ(compute(0), 0.75f);
    // A link reads the stored value of its source, not the source's module: parameter 1 gives 0.6
    // while the module behind parameter 0 still holds 0.75.
    values->set(0, 0.6f);
    EXPECT_FLOAT_EQ(compute(1), 0.6f);
    EXPECT_FLOAT_EQ(compute(2), 0.0f);
    EXPECT_FLOAT_EQ(compute(3), 0.25f); // "a" is no modulator: skipped like a missing module
    EXPECT_FLOAT_EQ(compute(-1), 0.0f);

    // Parameter 1 ends at 0.75 instead of the 0.6 set above, so the update has to refresh a source
    // before the link that reads it.
    definition.updateAllParameterValues(registry, *values);
    EXPECT_FLOAT_EQ(values->get(0), 0.75f);
    EXPECT_FLOAT_EQ(values->get(1), 0.75f);
    EXPECT_FLOAT_EQ(values->get(3), 0.25f);
}

// ---- Link properties ------------------------------------------------------------------

TEST_F(ParametersDefinitionValues, LinkPropertiesAreSetReadAndShown)
{
    // With "ml" the target is a property of that modulator link, and "p" selects which one: the
    // checks below tie 0 to enabled, 3 to amount, 4 to polarity, 5 to shaper and 6 to
    // shaperAmount. Property 9 does not exist.
    load(R"([{"m":{"t":"mod","ml":1,"p":0}},{"m":{"t":"mod","ml":1,"p":3}},{"m":{"t":"mod","ml":1,"p":9}},
             {"m":{"t":"mod","ml":1,"p":4,"h":3}},{"m":{"t":"mod","ml":1,"p":5,"l":-2}},{"m":{"t":"mod","ml":1,"p":6}},
             {"m":{"t":"mod","ml":5,"p":3}}])");
    // Two links make 0 and 1 the valid "ml" numbers, so the last entry's 5 points past them.
    mod.modulator.numLinks = 2;
    auto& link = mod.modulator.links[1];

    apply(0, 0.6f);
    EXPECT_TRUE(link.enabled);
    EXPECT_EQ(display(0, 0.6f), "ON");
    // Exactly one half still means off here, unlike a trigger, which is armed from 0.5 upward.
    apply(0, 0.5f);
    EXPECT_FALSE(link.enabled);
    EXPECT_EQ(display(0, 0.5f), "OFF");
    EXPECT_EQ(display(0, Definition::kCurrentValue), "OFF");

    apply(1, 0.3f);
    EXPECT_FLOAT_EQ(link.amount, 0.3f);
    // Percentages are shown as whole numbers, and 0.255 gives 25, not 26.
    EXPECT_EQ(display(1, 0.255f), "25 %");
    EXPECT_EQ(display(1, -0.5f), "-50 %");
    EXPECT_EQ(display(1, Definition::kCurrentValue), "30 %");
    // A property number without a meaning still gives a text, so the caller has something to show.
    EXPECT_EQ(display(2, 0.5f), "??");

    // Content ranges beyond 0..1 never give an index outside the tables.
    apply(3, 1.0f);
    // With "h" at 3 the engine value 1 becomes 3, far past the last entry, and is limited before
    // it is turned into an index.
    EXPECT_EQ(link.polarity, Definition::kMaxPolarity);
    EXPECT_EQ(display(3, 3.0f), Vudarar::getModulationPolarityName(Definition::kMaxPolarity));
    EXPECT_EQ(display(3, -1.5f), Vudarar::getModulationPolarityName(0));
    apply(4, 0.0f);
    // With "l" at -2 the engine value 0 becomes -2 and is limited to entry 0; the value 1 becomes
    // -2 + 3 = 1, the last entry.
    EXPECT_EQ(link.shaper, 0);
    apply(4, 1.0f);
    EXPECT_EQ(link.shaper, Definition::kMaxShaper);
    EXPECT_EQ(display(4, 2.0f), Vudarar::getModulationShaperName(Definition::kMaxShaper));
    // Display takes the value as it stands, without the content range. Mapped through l = -2, 0.5
    // would become -0.5 and name entry 0 instead of 7.
    EXPECT_EQ(display(4, 0.5f), Vudarar::getModulationShaperName(7));
    // Shaper 7 reads back as 0.5 of its table, and the content range is then undone: (0.5 - (-2))
    // / (1 - (-2)) = 0.833.
    link.shaper = 7;
    EXPECT_FLOAT_EQ(compute(4), (0.5f + 2.0f) / 3.0f);

    apply(5, 0.4f);
    EXPECT_FLOAT_EQ(link.shaperAmount, 0.4f);

    // A link number beyond the modulator's links is skipped.
    const float amountBefore = link.amount;
    apply(6, 0.9f);
    EXPECT_FLOAT_EQ(link.amount, amountBefore);
    EXPECT_FLOAT_EQ(compute(6), 0.0f);
}

TEST_F(ParametersDefinitionValues, PolarityIsReadBackAsAFractionOfItsTable)
{
    // Each index goes in as its fraction of kMaxPolarity and has to come out as the same index and
    // the same fraction, so a rounding slip in either direction fails for at least one entry.
    load(R"([{"m":{"t":"mod","ml":0,"p":4}}])");
    for (int polarity = 0; polarity <= Definition::kMaxPolarity; ++polarity) {
        apply(0, static_cast<float>(polarity) / Definition::kMaxPolarity);
        EXPECT_EQ(mod.modulator.links[0].polarity, polarity);
        EXPECT_FLOAT_EQ(compute(0), static_cast<float>(polarity) / Definition::kMaxPolarity);
    }
}

// ---- Defaults -----------------------------------------------------------------------------

TEST_F(ParametersDefinitionValues, DefaultsComeFromTheKeyTheLinkOrTheFirstTarget)
{
    // A parameter's own "d" wins, even over a link: entry 7 gives 0.9 although "mid" leads to 0.3.
    // Entry 8 follows two links, "mid" and then "src", to reach 0.3. Link properties have built-in
    // defaults, 1 for property 2 and 0 for properties 1 and 8.
    load(R"([{"d":0,"m":{"t":"a"}},{"m":{"t":"mod","ml":0,"p":2}},{"m":{"t":"mod","ml":0,"p":1}},
             {"m":{"t":"mod","ml":0,"p":8}},{"id":"src","d":0.3},{"M":["src"]},{"id":"mid","M":["src"]},
             {"M":["mid"],"d":0.9},{"M":["mid"]},{"m":{"t":"a","p":2,"l":0.5,"h":1}},{},{"m":{"t":"gone"}}])");
    // The module default is mapped back to the engine scale for entry 9: (0.75 - 0.5) / (1 - 0.5)
    // = 0.5.
    a.defaults[2] = 0.75f;
    const std::pair<int, float> cases[] = { { 0, 0.0f }, { 1, 1.0f }, { 2, 0.0f }, { 3, 0.0f }, { 4, 0.3f },
                                            { 5, 0.3f }, { 7, 0.9f }, { 8, 0.3f }, { 9, 0.5f }, { 10, 0.0f },
                                            { 11, 0.0f }, { -1, 0.0f }, { 12, 0.0f } };
    // Indexes -1 and 12 lie just outside the twelve entries and give 0, as do entries without a
    // target or a module.
    for (const auto& [index, expected] : cases)
        EXPECT_FLOAT_EQ(definition.getParameterDefault(registry, index), expected) << index;
}

// ---- Triggers and the run-time sets ---------------------------------------------------------

TEST_F(ParametersDefinitionValues, TriggersAreArmedFromHalfwayAndMovedToTheResetSet)
{
    // Entry 1 is a switch without "tr" and entry 2 has neither key, so a full value arms neither
    // of them.
    load(R"([{"fl":1,"tr":true},{"fl":1},{},{"fl":1,"tr":true}])");
    const struct {
        int index;
        float value;
        bool triggered;
    } cases[] = { { 0, 0.5f, true }, { 0, 0.49f, false }, { 0, 1.0f, true }, { 1, 1.0f, false }, { 2, 1.0f, false } };
    for (const auto& c : cases) {
        apply(c.index, c.value);
        EXPECT_EQ(definition.hasTriggeredParameters(), c.triggered) << c.index << " " << c.value;
        // Collecting and draining inside the loop leaves both sets empty, so each case starts
        // fresh.
        definition.collectTriggers();
        EXPECT_EQ(drainReset(), c.triggered ? std::vector<int> { c.index } : std::vector<int> {}) << c.index;
    }

    apply(3, 0.7f);
    apply(0, 0.9f);
    // Applying a value arms the trigger and nothing more; the reset set stays empty until
    // collectTriggers() moves the armed parameters over.
    EXPECT_FALSE(definition.hasResetParameters());
    definition.collectTriggers();
    EXPECT_FALSE(definition.hasTriggeredParameters());
    EXPECT_TRUE(definition.hasResetParameters());
    // Parameter 3 was armed first, yet the drain reports ascending indexes, not the order of
    // application.
    EXPECT_EQ(drainReset(), (std::vector<int> { 0, 3 }));
    EXPECT_FALSE(definition.hasResetParameters());
    // Collecting again with nothing armed must not bring back parameters that were already
    // drained.
    definition.collectTriggers();
    EXPECT_FALSE(definition.hasResetParameters());
}

TEST_F(ParametersDefinitionValues, AppliedAndMarkedParametersAreDrainedOnce)
{
    std::string list = "[";
    for (int i = 0; i < 130; ++i)
        list += i ? ",{}" : "{}";
    load(list + "]");
    // Parameter 3 is applied twice and reported once, and the order of application is lost.
    for (const int i : { 129, 3, 64, 3 })
        apply(i, 0.5f);
    definition.markParameterChanged(70);
    // The list has indexes 0 to 129, so marking 130 or -1 is ignored without touching the set.
    definition.markParameterChanged(130);
    definition.markParameterChanged(-1);
    EXPECT_EQ(drainChanged(), (std::vector<int> { 3, 64, 70, 129 }));
    EXPECT_EQ(drainChanged(), std::vector<int> {});

    apply(5, 1.0f);
    // Resolving targets empties the changed set, so a change that was not drained before this call
    // is lost.
    definition.resolveTargets(registry);
    EXPECT_FALSE(definition.hasChangedParameters());
    EXPECT_EQ(drainChanged(), std::vector<int> {});
}

TEST_F(ParametersDefinitionValues, ApplyIgnoresIndexesOutsideTheListOrTheValues)
{
    load(R"([{"m":{"t":"a"}},{"m":{"t":"a"}}])");
    // One slot for two parameters: index 1 is valid in the list but has no place in the array.
    // Both limits have to hold before a module is reached or a change is marked.
    values = std::make_unique<ParameterValueArray>(1);
    apply(1, 0.5f);
    apply(-1, 0.5f);
    apply(2, 0.5f);
    EXPECT_EQ(a.setCalls[0], 0);
    EXPECT_EQ(drainChanged(), std::vector<int> {});
}

// ---- Display, text, steps and names -------------------------------------------------------------

TEST_F(ParametersDefinitionValues, DisplayTextsAreChosenByEvenlySpacedValues)
{
    // Three texts sit at 0, 0.5 and 1 and the nearest one is chosen, a tie going upward: 0.24 is
    // closer to 0, 0.25 already gives "Mid". Values outside 0..1 take the end texts and NAN the
    // first. The unit "x" is not appended to these texts.
    load(R"([{"m":{"t":"a"},"cd":["Low","Mid","High"],"u":"x"},{"m":{"t":"gone"},"cd":["A","B"]}])");
    const std::pair<float, const char*> cases[] = { { 0.24f, "Low" }, { 0.25f, "Mid" }, { 0.74f, "Mid" },
                                                    { 1.0f, "High" }, { -0.2f, "Low" }, { 1.7f, "High" },
                                                    { NAN, "Low" } };
    for (const auto& [v, text] : cases)
        EXPECT_EQ(display(0, v), text) << v;
    values->set(0, 0.8f);
    EXPECT_EQ(display(0, Definition::kCurrentValue), "High");
    // The texts need no module to be chosen, yet a parameter whose module is missing shows
    // nothing.
    EXPECT_EQ(display(1, 0.0f), "");
}

TEST_F(ParametersDefinitionValues, ModuleDisplayUsesTheTargetThatHoldsTheValue)
{
    // The fake module answers with its parameter number and the value it was given, so each text
    // shows both the chosen target and the mapped value. Entry 0 gives 0.5 + 0.5 * 0.5 = 0.75.
    // Entry 1 picks the target whose range holds the value, where 0.75 becomes (0.75 - 0.5) / 0.5
    // = 0.5.
    load(R"([{"m":{"t":"a","p":2,"l":0.5,"h":1},"u":" Hz"},
             {"m":[{"t":"a","p":3,"x1":0,"x2":0.5},{"t":"a","p":4,"x1":0.5,"x2":1}]},
             {"du":"b","dp":6,"m":{"t":"a","p":1,"l":0,"h":0.5}},
             {"du":"b","dp":7},
             {"M":["x"]},{"id":"x","m":{"t":"b","p":9}}])");
    EXPECT_EQ(display(0, 0.5f), "2:0.75 Hz");
    EXPECT_EQ(display(1, 0.25f), "3:0.50");
    EXPECT_EQ(display(1, 0.75f), "4:0.50");
    // "du" and "dp" choose who writes the text, while the value is still mapped through "m": 0.5 *
    // 0.5 = 0.25. Without "m", as in the next check, it passes unchanged.
    EXPECT_EQ(display(2, 0.5f), "6:0.25");
    EXPECT_EQ(display(3, 0.4f), "7:0.40");
    EXPECT_EQ(display(4, 0.3f), "9:0.30");
    EXPECT_EQ(display(-1, 0.3f), "");

    // The current value is the module's own value, shown unchanged.
    a.values[2] = 0.7f;
    // The stored 0.1 would map to 0.55; the expected 0.70 shows that the module itself is asked.
    values->set(0, 0.1f);
    EXPECT_EQ(display(0, Definition::kCurrentValue), "2:0.70 Hz");
    b.values[7] = 0.2f;
    EXPECT_EQ(display(3, Definition::kCurrentValue), "7:0.20");
}

TEST_F(ParametersDefinitionValues, AModuleOfAnotherKindThanTheTargetNamesCountsAsMissing)
{
    // The modulator keeps its kind unset, which matters for the last entry: a target that names a
    // kind does not accept it.
    a.kind = "@Osc";
    b.kind = "@Env";
    load(R"([{"m":{"t":"a","k":"@Osc","p":1}},
             {"m":{"t":"b","k":"@Osc","p":1}},
             {"m":[{"t":"b","k":"@Osc","p":2},{"t":"b","k":"@Env","p":3}]},
             {"m":{"t":"a","p":4}},
             {"M":["y"]},{"id":"y","m":{"t":"b","k":"@Osc","p":5}},
             {},{"m":{"t":"gone"}},{"m":{"t":"mod","k":"@Osc","p":6}}])");
    // Parameters 1 to 3 have different step counts, so the returned number tells which target was
    // used: entry 2 must give 23, not 22.
    b.steps = { 0, 21, 22, 23 };

    for (int i = 0; i < definition.getNumParameters(); ++i)
        apply(i, 0.6f);
    EXPECT_FLOAT_EQ(a.values[1], 0.6f);
    EXPECT_EQ(b.setCalls[1], 0) << "a target written for another kind is left alone";
    EXPECT_EQ(b.setCalls[2], 0);
    EXPECT_FLOAT_EQ(b.values[3], 0.6f) << "the target of the module's own kind takes the value";
    EXPECT_FLOAT_EQ(a.values[4], 0.6f) << "a target without a kind takes any module";
    EXPECT_EQ(b.setCalls[5], 0);
    EXPECT_EQ(mod.setCalls[6], 0) << "a module of unknown kind does not match a named kind";

    // A parameter without any target, entry 6, counts as present because nothing is missing, while
    // an unknown index does not. Zero steps is an answer from the module; -1 means there was none
    // to ask.
    const struct {
        int index;
        bool present;
        const char* text;
        int steps;
    } cases[] = { { 0, true, "1:0.60", 0 },  { 1, false, "", -1 },   { 2, true, "3:0.60", 23 },
                  { 3, true, "4:0.60", 0 },  { 4, false, "", -1 },   { 5, false, "", -1 },
                  { 6, true, "", -1 },       { 7, false, "", -1 },   { 8, false, "", -1 },
                  { -1, false, "", -1 },     { 99, false, "", -1 } };
    for (const auto& c : cases) {
        EXPECT_EQ(definition.hasTargetModule(registry, c.index), c.present) << c.index;
        EXPECT_EQ(display(c.index, 0.6f), c.text) << c.index;
        EXPECT_EQ(definition.getParameterNumSteps(registry, c.index), c.steps) << c.index;
    }
    b.values[1] = 0.9f;
    EXPECT_FLOAT_EQ(compute(1), 0.0f) << "nothing to read back from a module of another kind";
    EXPECT_FLOAT_EQ(compute(2), 0.6f);

    // The same uid holding a module of the expected kind after a preset change.
    b.kind = "@Osc";
    // A module found earlier stays cached, so the caches have to be dropped before resolving again
    // for the new kind to take effect.
    definition.invalidateTargets();
    definition.resolveTargets(registry);
    EXPECT_TRUE(definition.hasTargetModule(registry, 1));
    apply(1, 0.3f);
    EXPECT_FLOAT_EQ(b.values[1], 0.3f);
    // Entry 2 now uses its first target, parameter 2, because "b" no longer matches the "@Env" of
    // the second.
    EXPECT_EQ(display(2, 0.6f), "2:0.60");
}

TEST_F(ParametersDefinitionValues, TypedTextsGoThroughTheModuleOrArePercent)
{
    // A text read by the module is mapped back to the engine scale: "50" through x1 = 0.2, x2 =
    // 0.8 gives 0.2 + 0.5 * 0.6 = 0.5, and "100" gives 0.8. Entry 3 goes through its link, where
    // x1 = 0.5 makes "50" into 0.75.
    load(R"([{"m":{"t":"mod","ml":0,"p":3}},{"m":{"t":"a","p":1,"x1":0.2,"x2":0.8}},{"id":"l","m":{"t":"a","x1":0.5}},
             {"M":["l"]},{"m":{"t":"gone"}},{}])");
    const struct {
        int index;
        const char* text;
        float expected;
    } cases[] = { { 0, "50", 0.5f }, { 0, "150", 1.0f }, { 0, "abc", 0.0f }, { 0, "-20", 0.0f }, { 0, " 7 %", 0.07f },
                  { 1, "50", 0.5f }, { 1, "0", 0.2f }, { 1, "100", 0.8f }, { 3, "50", 0.75f }, { 4, "30", 0.3f },
                  { 5, "99999999999999999999", 1.0f }, { -3, "40", 0.4f } };
    // Without a module, and even for index -3, the text is read as a percentage. Results are
    // limited to 0..1, so the twenty-digit number gives 1, and text without a number gives 0.
    for (const auto& c : cases)
        EXPECT_NEAR(definition.getParameterValueFromText(registry, c.index, c.text), c.expected, 1e-6f)
            << c.index << " '" << c.text << "'";
}

TEST_F(ParametersDefinitionValues, StepsComeFromTheSwitchTheKeyOrTheModule)
{
    // A switch has two steps even when "st" says 5. Entry 3 takes its second target, whose range
    // starts at 0, while the first begins at 0.5. Entry 6 gives -1 because steps are not looked up
    // through links, although its source has 13.
    load(R"([{"fl":1,"st":5},{"st":5,"m":{"t":"a"}},{"m":{"t":"a","p":3}},
             {"m":[{"t":"a","p":1,"x1":0.5},{"t":"a","p":2,"x1":0,"x2":0.4}]},
             {"du":"b","dp":4},{"m":{"t":"gone"}},{"M":["x"]},{"id":"x","m":{"t":"a","p":3}}])");
    a.steps = { 0, 11, 12, 13 };
    b.steps[4] = 14;
    const std::pair<int, int> cases[] = { { 0, 2 }, { 1, 5 }, { 2, 13 }, { 3, 12 }, { 4, 14 }, { 5, -1 },
                                          { 6, -1 }, { -1, -1 }, { 8, -1 } };
    for (const auto& [index, steps] : cases)
        EXPECT_EQ(definition.getParameterNumSteps(registry, index), steps) << index;
}

TEST_F(ParametersDefinitionValues, DisplayNamesFallBackToLinksAndModules)
{
    // A parameter's own name comes first, then the module's name for the target, found through two
    // links for entry 2 or through "du" for entry 6. A target that is a modulator link gives no
    // name.
    load(R"([{"n":"Cutoff","m":{"t":"a"}},{"m":{"t":"a","p":5}},{"id":"x","M":["y"]},{"id":"y","m":{"t":"b","p":2}},
             {"m":{"t":"mod","ml":0}},{"m":{"t":"gone"}},{"du":"b","dp":7},{}])");
    const std::pair<int, const char*> cases[] = { { 0, "Cutoff" }, { 1, "Param 5" }, { 2, "Param 2" }, { 3, "Param 2" },
                                                  { 4, "" }, { 5, "" }, { 6, "Param 7" }, { 7, "" }, { 8, "" } };
    for (const auto& [index, name] : cases)
        EXPECT_EQ(definition.getParameterDisplayName(registry, index), name) << index;
}

TEST_F(ParametersDefinitionValues, EditsReachTheModuleHooksThroughLinks)
{
    load(R"([{"id":"x","m":[{"t":"a","p":1},{"t":"b","p":2},{"t":"mod","ml":0,"p":3}]},{"id":"y","m":{"t":"a","p":4}},
             {"M":["x","y"]}])");
    // The edit passes through both links to each module target behind them, but the link property
    // of "mod" has no edit hook to call.
    definition.beginParameterEdit(registry, 2);
    EXPECT_EQ(a.editBegins[1], 1);
    EXPECT_EQ(b.editBegins[2], 1);
    EXPECT_EQ(a.editBegins[4], 1);
    EXPECT_EQ(mod.editBegins[3], 0);
    EXPECT_EQ(a.editEnds[1], 0);
    definition.endParameterEdit(registry, 2);
    EXPECT_EQ(a.editEnds[1], 1);
    EXPECT_EQ(b.editEnds[2], 1);
    EXPECT_EQ(a.editEnds[4], 1);
    // Index 3 is one past the list and -1 is before it; the counts stay at 1.
    definition.beginParameterEdit(registry, 3);
    definition.endParameterEdit(registry, -1);
    EXPECT_EQ(a.editBegins[1], 1);
}

// ---- Links, relations and the "pa" list ---------------------------------------------------------

TEST_F(ParametersDefinitionValues, LinksApplyTheSameValueToEveryLinkedParameter)
{
    // Each linked parameter applies its own range to the shared engine value: "y" gets 0.5 + 0.4 *
    // 0.5 = 0.7. A null "m" beside "M" is accepted.
    load(R"([{"id":"x","m":{"t":"a","p":1}},{"id":"y","m":{"t":"b","p":1,"l":0.5}},{"M":["x","y"],"m":null}])");
    apply(2, 0.4f);
    EXPECT_FLOAT_EQ(a.values[1], 0.4f);
    EXPECT_FLOAT_EQ(b.values[1], 0.7f);
    EXPECT_EQ(drainChanged(), (std::vector<int> { 0, 1, 2 }));
    // The source stores the value it was handed, 0.4, and is marked as changed along with the link
    // itself.
    EXPECT_FLOAT_EQ(values->get(0), 0.4f);
}

TEST_F(ParametersDefinitionValues, LinkCyclesAreCutSoEveryOperationEnds)
{
    // Two cycles: "a" and "b" point at each other, and "c" points at itself. Without a cut,
    // following either one would recurse until the stack ran out.
    load(R"([{"id":"a","M":["b"]},{"id":"b","M":["a"],"m":null},{"id":"c","M":["c"]}])");
    for (const int i : { 0, 1, 2 }) {
        apply(i, 0.5f);
        EXPECT_FLOAT_EQ(definition.getParameterDefault(registry, i), 0.0f);
        EXPECT_EQ(display(i, 0.5f), "");
        EXPECT_EQ(definition.getParameterDisplayName(registry, i), "");
        // No module is reached, so the text falls back to percent: "10" gives 0.1.
        EXPECT_FLOAT_EQ(definition.getParameterValueFromText(registry, i, "10"), 0.1f);
        definition.beginParameterEdit(registry, i);
        definition.endParameterEdit(registry, i);
    }
    // Two cycles and two alerts in total, so repeating the operations does not pile up more.
    EXPECT_EQ(alerts->count(), 2u);
}

TEST_F(ParametersDefinitionValues, RelationsAreQueuedWhenAppliedOrWhenTheEditEnds)
{
    load(R"({"p":[{"id":"s"},{"id":"d1"},{"id":"d2"},{"id":"d3"}],"pr":[
        {"src":"s","dst":"d1","mode":1},{"src":"s","dst":"d1","mode":2,"delay":4},
        {"src":"s","dst":"d2","mode":3,"endEdit":true},{"src":"s","dst":"d3","mode":257}]})");
    // Each destination has a single pending slot: the second relation to "d1" replaces the first,
    // leaving mode 2 with delay 4. The "endEdit" relation to "d2" is held back.
    apply(0, 0.3f);
    EXPECT_TRUE(definition.hasPendingRelations());
    EXPECT_EQ(definition.getPendingRelation(1).mode, 2u);
    EXPECT_EQ(definition.getPendingRelation(1).delay, 4u);
    EXPECT_EQ(definition.getPendingRelation(2).mode, 0u);
    // 257 is 0x101, so the mode is handed over whole, with its bits above the low byte. "d1" is
    // still counting down.
    EXPECT_EQ(walk(), (Acted { { 3, 0x101u } }));

    definition.beginParameterEdit(registry, 0);
    EXPECT_EQ(definition.getPendingRelation(2).mode, 0u);
    definition.endParameterEdit(registry, 0);
    EXPECT_EQ(definition.getPendingRelation(2).mode, 3u);
    // "d1" has now seen two of its four waiting walks, so "d2" is the one that acts.
    EXPECT_EQ(walk(), (Acted { { 2, 3u } }));
}

TEST_F(ParametersDefinitionValues, ModesFromFullActOnlyWhenSet)
{
    // "full" stands in for a mode: true becomes 1 and false becomes 2. With neither key, as for
    // "c", nothing is queued, and mode 5 for "e" does not act either, while mode 4 does.
    load(R"({"p":[{"id":"s"},{"id":"a"},{"id":"b"},{"id":"c"},{"id":"d"},{"id":"e"}],"pr":[
        {"src":"s","dst":"a","full":true},{"src":"s","dst":"b","full":false},{"src":"s","dst":"c"},
        {"src":"s","dst":"d","mode":4},{"src":"s","dst":"e","mode":5}]})");
    apply(0, 1.0f);
    EXPECT_EQ(walk(), (Acted { { 1, 1u }, { 2, 2u }, { 4, 4u } }));
    EXPECT_FALSE(definition.hasPendingRelations());
    EXPECT_EQ(definition.getPendingRelation(5).mode, 0u);
    EXPECT_EQ(walk(), Acted {});
}

TEST_F(ParametersDefinitionValues, DelayedRelationsActOnTheWalkAfterTheirDelay)
{
    load(R"({"p":[{"id":"s"},{"id":"d"}],"pr":[{"src":"s","dst":"d","mode":1,"delay":2}]})");
    apply(0, 1.0f);
    // A delay of 2 means two walks without action: the first lowers it to 1, the second to 0, and
    // the third acts.
    for (int walkNumber = 1; walkNumber <= 2; ++walkNumber) {
        EXPECT_EQ(walk(), Acted {}) << walkNumber;
        EXPECT_TRUE(definition.hasPendingRelations()) << walkNumber;
        EXPECT_EQ(definition.getPendingRelation(1).delay, static_cast<std::uint32_t>(2 - walkNumber));
    }
    EXPECT_EQ(walk(), (Acted { { 1, 1u } }));
    EXPECT_FALSE(definition.hasPendingRelations());
}

TEST_F(ParametersDefinitionValues, ClearingPendingRelationsEmptiesEverySlot)
{
    load(R"({"p":[{"id":"s"},{"id":"a"},{"id":"b"}],"pr":[{"src":"s","dst":"a","mode":1,"delay":3},{"src":"s","dst":"b","mode":2}]})");
    apply(0, 1.0f);
    walk(); // "b" acts; "a" counts down and stays pending
    // Applying again queues both relations once more, so the clear has to empty a slot that was
    // counting down and one that had already acted.
    apply(0, 1.0f);
    definition.clearPendingRelations();
    EXPECT_FALSE(definition.hasPendingRelations());
    for (const int i : { 0, 1, 2 })
        EXPECT_EQ(definition.getPendingRelation(i).mode, 0u) << i;
    EXPECT_EQ(walk(), Acted {});
}

TEST_F(ParametersDefinitionValues, MutualAlsoApplyEndsAndKeepsTheNewValue)
{
    // Each entry names the other in "pa", so applying one leads back to itself and has to stop.
    load(R"([{"m":{"t":"a","p":1},"pa":[1]},{"m":{"t":"b","p":1},"pa":[0]}])");
    values->set(0, 0.2f);
    values->set(1, 0.4f);
    apply(0, 0.7f);
    // Parameter 0 sets "a" to 0.7, then parameter 1 applies its own stored 0.4 to "b", which leads
    // to parameter 0 once more and ends there: two sets on "a", one on "b". The repeat uses the
    // new 0.7, not the old 0.2.
    EXPECT_EQ(a.setCalls[1], 2);
    EXPECT_EQ(b.setCalls[1], 1);
    EXPECT_FLOAT_EQ(a.values[1], 0.7f);
    EXPECT_FLOAT_EQ(b.values[1], 0.4f);
    EXPECT_FLOAT_EQ(values->get(0), 0.7f);
    EXPECT_EQ(drainChanged(), (std::vector<int> { 0, 1 }));

    apply(0, 0.1f);
    // The second call costs the same as the first, so whatever ends the loop must be released when
    // a call returns.
    EXPECT_EQ(a.setCalls[1], 4);
    EXPECT_EQ(b.setCalls[1], 2);
}

// ---- Module caches --------------------------------------------------------------------------------

TEST_F(ParametersDefinitionValues, ForgottenModulesAreLookedUpAgain)
{
    load(R"([{"m":[{"t":"a","p":1},{"t":"mod","ml":0,"p":3}]},{"du":"a","dp":2}])");
    const int lookupsAfterResolve = registry.lookups;
    apply(0, 0.5f);
    // Resolving filled the caches, so applying needs no further lookup in the registry.
    EXPECT_EQ(registry.lookups, lookupsAfterResolve);
    EXPECT_EQ(a.setCalls[1], 1);

    // This module lives shorter than the fixture's definition and registry; the invalidation and
    // the clear below drop their pointers to it before it is destroyed.
    FakeModule replacement;
    registry.modules["a"] = &replacement;
    // Swapping the registry entry is not enough, because the definition still holds the old
    // pointer. Both the value target and the display target of parameter 1 have to find the
    // replacement afterwards.
    definition.forgetModule(&a);
    apply(0, 0.6f);
    EXPECT_EQ(display(1, 0.3f), "2:0.30");
    definition.beginParameterEdit(registry, 0);
    EXPECT_EQ(a.setCalls[1], 1);
    EXPECT_EQ(a.editBegins[1], 0);
    EXPECT_FLOAT_EQ(replacement.values[1], 0.6f);
    EXPECT_EQ(replacement.editBegins[1], 1);
    EXPECT_GT(registry.lookups, lookupsAfterResolve);
    EXPECT_FLOAT_EQ(mod.modulator.links[0].amount, 0.6f);

    // Invalidation drops every cache; nothing is reached until modules are found again.
    definition.invalidateTargets();
    registry.modules.clear();
    apply(0, 0.9f);
    EXPECT_FLOAT_EQ(replacement.values[1], 0.6f);
    EXPECT_FLOAT_EQ(mod.modulator.links[0].amount, 0.6f);
}

TEST_F(ParametersDefinitionValues, TheModuleIsChosenOnceByTheFirstValue)
{
    load(R"([{"m":[{"t":"gone","x1":0,"x2":0.5},{"t":"b","x1":0.5,"x2":1}]},{"m":[{"t":"gone"},{"t":"a"}]}])");
    const Definition::Parameter& first = *definition.getParameterRecord(0);
    const Definition::Parameter& second = *definition.getParameterRecord(1);
    // The target holding the value has no module: the first target's is taken, and
    // a miss is not remembered.
    EXPECT_EQ(definition.getTargetModule(first, registry, 0.0f), nullptr);
    // The first hit is remembered for the parameter as a whole, so 0.1 gets "b" as well, although
    // that value belongs to the other target.
    EXPECT_EQ(definition.getTargetModule(first, registry, 0.9f), &b);
    EXPECT_EQ(definition.getTargetModule(first, registry, 0.1f), &b);
    // The search stops at the target that holds the value: "a" is registered and second in the
    // list, but is not tried.
    EXPECT_EQ(definition.getTargetModule(second, registry, 0.0f), nullptr);

    registry.modules["gone"] = &a;
    EXPECT_EQ(definition.getTargetModule(first, registry, 0.1f), &b);
    // Until this call the newly registered "gone" is ignored in favour of the remembered "b".
    // Afterwards the choice starts over, and the first value asked, 0.1, settles it for 0.9 too.
    definition.invalidateTargets();
    EXPECT_EQ(definition.getTargetModule(first, registry, 0.1f), &a);
    EXPECT_EQ(definition.getTargetModule(first, registry, 0.9f), &a);
    EXPECT_EQ(definition.getTargetModule(second, registry, 0.0f), &a);
}

// ---- Allocation ---------------------------------------------------------------------------------

TEST_F(ParametersDefinitionValues, AudioPathsAllocateNothingOnceTargetsAreResolved)
{
    // The list combines several targets, link properties, a trigger, links, "pa" entries that lead
    // back to each other and relations with and without delay, so one application runs through all
    // of them.
    load(R"({"p":[
        {"id":"t","fl":1,"tr":true,"m":[{"t":"a","p":1},{"t":"b","p":2,"x1":0.2,"x2":0.8}]},
        {"id":"l","m":[{"t":"mod","ml":0,"p":3},{"t":"mod","ml":0,"p":4},{"t":"mod","ml":0,"p":0}],"pa":[2]},
        {"id":"f","M":["t","l"],"pa":[0]},
        {"id":"d"}],
        "pr":[{"src":"t","dst":"d","mode":1,"delay":1},{"src":"f","dst":"d","mode":258}]})");
    std::size_t acted = 0;
    std::size_t drained = 0;
    {
        // The definition is called directly inside this scope, because the fixture's drain and
        // walk helpers fill vectors whose allocations would be counted.
        Felu::Test::CountingAllocator::Scope scope;
        for (int round = 0; round < 4; ++round) {
            definition.applyParameterValue(registry, *values, 2, 0.75f);
            definition.applyParameterValue(registry, *values, 0, 0.25f);
            definition.collectTriggers();
            definition.walkPendingRelations([&](int, std::uint32_t) { ++acted; });
            // The relation with delay 1 needs the second walk to act.
            definition.walkPendingRelations([&](int, std::uint32_t) { ++acted; });
            definition.drainChangedParameters([&](int) { ++drained; });
            definition.drainResetParameters([&](int) { ++drained; });
        }
        EXPECT_EQ(scope.allocations(), 0u);
    }
    // An idle loop would also allocate nothing, so these two checks prove that relations acted and
    // sets were drained.
    EXPECT_GT(acted, 0u);
    EXPECT_GT(drained, 0u);
    EXPECT_FLOAT_EQ(a.values[1], 0.25f);
}

} // namespace
