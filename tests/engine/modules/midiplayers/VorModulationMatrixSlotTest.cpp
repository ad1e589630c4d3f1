/*
 * Tests a matrix slot that keeps at most one modulation link, chosen by its source and target
 * parameters from lists in a configuration file. A parameter value is turned into a choice number,
 * where 0 means none and n is the n-th entry of the list. Once both choices resolve to modules,
 * the link is created on the source modulator, and the slot's other parameters are written to it
 * through its index. That index has to follow changes in the modulator's list, survive saving and
 * loading, and be dropped when it no longer fits. Choices made off the UI thread wait for a drain,
 * except during a state load.
 */
#include "engine/modules/midiplayers/VorModulationMatrixSlot.h"

#include "engine/host/PluginEvents.h"
#include "engine/model/registry/PluginFactory.h"
#include "engine/modules/midiplayers/PlayerValues.h"
#include "tests/engine/modules/midiplayers/PlayerRig.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/InstrumentRig.h"
#include "tests/support/TempDir.h"
#include "framework/threading/Executionner.h"

#include <gtest/gtest.h>

#include <string>

using namespace Felu::Test;
using Slot = Vor::VorModulationMatrixSlot;

namespace {

class SlotModulatorVoice : public VorModulator::ModulatorVoice {
public:
    using VorModulator::ModulatorVoice::ModulatorVoice;
    // The output is constant, since these tests look at the links themselves and not at modulated
    // values.
    float getOutputValue(int) override { return 0.0f; }
};

// A modulator with one or two outputs named "Env" and "Inv".
class SlotModulator : public VorModulator {
public:
    SlotModulator(IVorInstrument* instrument, const std::string& uid, int outputs)
        : VorModulator(instrument, uid), outputs(outputs)
    {
        resizeParameters(getNumParameters());
    }
    // The count also shapes the display: a modulator with one output appears as "One", one with
    // two as "Two:Inv" or "Two:Env".
    int getNumModulationOutputs() override { return outputs; }
    std::string getDefaultOutputName(int output) override { return output == 0 ? "Env" : "Inv"; }
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override
    {
        return std::make_unique<Vudarar::VoiceManager<SlotModulatorVoice>>(this, 1, getVoicePoolSize());
    }
    const VorPluginInfo* getPluginInfo() override { return &kTestModulatorInfo; }

    const int outputs;
};

// Source choices 1, 2 and 3 are "one", output 1 of "two", and "two" without an output, which means
// output 0. Target choices 1 and 2 are parameters 3 and 4 of the same module.
constexpr const char* kConfig = R"({"sources": [{"uid": "one"}, {"uid": "two", "output": 1}, {"uid": "two"}],
                                    "targets": [{"uid": "target", "param": 3}, {"uid": "target", "param": 4}]})";

// Source and target values that pick entry 1, 2 or 3 of the configuration above.
constexpr float kSourceOne = 1.0f / 3.0f;
// A choice is the value times the number of entries, rounded: 2/3 * 3 is 2, which is output 1 of
// "two".
constexpr float kSourceTwo = 2.0f / 3.0f;
// 0.5 * 2 is 1, the first target entry.
constexpr float kTargetOne = 0.5f;

// The instrument, a content folder with `config`, two modulators, a target and a slot.
struct SlotWorld {
    explicit SlotWorld(const std::string& config = kConfig)
    {
        Vudarar::Executionner<Vor::PluginFactory>::getInstance(); // as the engine does at construction
        // The file is written and its folder added to the project before the slot exists, so the
        // slot can find its lists from the start.
        content.write(Slot::kConfigFile, config);
        rig.project->addExpansion(content.str(), "");
        one = makeRunningModule<SlotModulator>(VorPlugin::kGlobalLevel, rig.instrument.get(), "one", 1);
        two = makeRunningModule<SlotModulator>(VorPlugin::kGlobalLevel, rig.instrument.get(), "two", 2);
        target = makeRunningModule<TestModule>(VorPlugin::kGlobalLevel, rig.instrument.get(), "target");
        one->setInstanceName("One");
        two->setInstanceName("Two");
        target->setInstanceName("Target");
        // The slot is created by the instrument; the pointer kept here is never deleted by the
        // fixture.
        slot = static_cast<Slot*>(rig.instrument->addUtility(Slot::kTag, "slot"));
    }

    // As the control tick applies a parameter on the audio thread (UI-thread work runs at once here).
    void set(int index, float value) { setAndTick(*slot, index, value); }

    // Declared first and so destroyed last: the modules below are built on its instrument and have
    // to go before it.
    InstrumentRig rig;
    TempDir content;
    ModuleHandle<SlotModulator> one;
    ModuleHandle<SlotModulator> two;
    ModuleHandle<TestModule> target;
    Slot* slot = nullptr;
};

// SlotWorld is separate from the gtest fixture so that the parameterised test can build one with
// its own configuration text.
class MatrixSlot : public ::testing::Test, public SlotWorld {};

} // namespace

TEST_F(MatrixSlot, ChoicesAndDisplays)
{
    ASSERT_NE(slot, nullptr);
    struct Case {
        float value;
        VorModulator* source;
        const char* display;
    };
    // With three sources the steps change at the halves: 0.16 * 3 is 0.48 and still none, 0.17 * 3
    // is 0.51 and the first entry, 0.5 * 3 is 1.5 and rounds up to the second.
    const Case sources[] = { { 0.0f, nullptr, "None" },   { 0.16f, nullptr, "None" },
                             { 0.17f, one.get(), "One" }, { 0.5f, two.get(), "Two:Inv" },
                             { 1.0f, two.get(), "Two:Env" } };
    for (const Case& c : sources) {
        EXPECT_EQ(slot->findSource(Vor::PlayerValues::choiceOf(c.value, slot->getNumSources())).first, c.source) << c.value;
        EXPECT_EQ(slot->getParameterDisplay(Slot::kSourceParameter, c.value), c.display) << c.value;
    }
    // With two targets, 0.25 * 2 is 0.5 and already rounds up to the first entry; 0.74 gives 1.48
    // and stays there, and 0.75 gives 1.5 and reaches the second.
    const std::pair<float, std::uint32_t> targets[] = { { 0.25f, 3 }, { 0.74f, 3 }, { 0.75f, 4 } };
    for (const auto& [value, parameter] : targets) {
        const auto found = slot->findTarget(Vor::PlayerValues::choiceOf(value, slot->getNumTargets()));
        EXPECT_EQ(found.first, target.get()) << value;
        EXPECT_EQ(found.second, parameter) << value;
    }
    EXPECT_EQ(slot->getParameterDisplay(Slot::kTargetParameter, 0.25f), "Target:" + target->getParameterName(3));
    EXPECT_EQ(slot->getParameterDisplay(Slot::kTargetParameter, 0.0f), "None");
    EXPECT_EQ(slot->getParameterDisplay(Slot::kModeParameter, 0.3f), "Center Scaled");
    EXPECT_EQ(slot->getParameterDisplay(Slot::kShaperParameter, 0.5f), "Sine");
    // 0.5 still counts as off.
    EXPECT_EQ(slot->getParameterDisplay(Slot::kEnabledParameter, 0.5f), "OFF");
    EXPECT_EQ(slot->getParameterName(13), "");
}

TEST_F(MatrixSlot, CreatesMovesAndFollowsItsOneLink)
{
    set(Slot::kAmountParameter, 0.7f);
    set(Slot::kSourceParameter, kSourceOne);
    // A source without a target creates no link; the amount set earlier is kept and goes onto the
    // link when it is made.
    EXPECT_EQ(one->getNumLinks(), 0);
    EXPECT_EQ(slot->getLinkIndex(), Slot::kNoLink);

    set(Slot::kTargetParameter, kTargetOne);
    ASSERT_EQ(one->getNumLinks(), 1);
    EXPECT_EQ(slot->getLinkIndex(), 0);
    EXPECT_FLOAT_EQ(one->getLinkAmount(0), 0.7f);
    EXPECT_EQ(one->getLinks().getLinkTarget(0), "target");

    set(Slot::kShaperParameter, 0.5f);
    set(Slot::kModeParameter, 0.3f);
    set(Slot::kEnabledParameter, 0.5f);
    // The three parameters reach the existing link at once: shaper 0.5 becomes number 7, mode 0.3
    // polarity 2, and enabled 0.5 turns it off.
    EXPECT_EQ(one->getLinkShaper(0), 7);
    EXPECT_EQ(one->getLinkPolarity(0), 2);
    EXPECT_FALSE(one->isLinkEnabled(0));

    // A link the slot does not own occupies index 0 of "two", so the slot's link has to land at 1.
    // Otherwise the index checks below could pass by accident.
    ASSERT_TRUE(two->addModulationLink(target.get(), 4, 0));
    set(Slot::kSourceParameter, kSourceTwo);
    // Changing the source moves the link: it disappears from "one" and is made anew on "two", from
    // output 1.
    EXPECT_EQ(one->getNumLinks(), 0);
    ASSERT_EQ(two->getNumLinks(), 2);
    EXPECT_EQ(slot->getLinkIndex(), 1);
    EXPECT_EQ(two->getLinks().getLinkSource(1), 1);

    // Removing the foreign link shifts the slot's own from 1 to 0. If the slot kept the old index,
    // its next amount would go past the end of the list.
    two->removeLinkAt(0);
    EXPECT_EQ(slot->getLinkIndex(), 0);
    set(Slot::kAmountParameter, 0.25f);
    EXPECT_FLOAT_EQ(two->getLinkAmount(0), 0.25f);

    // This time the slot's own link is removed from outside, and the slot lets go of its source
    // and target along with the index.
    two->removeLinkAt(0);
    EXPECT_EQ(slot->getLinkIndex(), Slot::kNoLink);
    EXPECT_EQ(slot->getSourceModulator(), nullptr);
    EXPECT_EQ(slot->getTargetModule(), nullptr);
}

TEST_F(MatrixSlot, SaveAndReloadKeepTheLinkNumberAndEditTheRestoredLink)
{
    // This unrelated link takes index 0, so the saved number is 1 and cannot be confused with a
    // default.
    ASSERT_TRUE(one->addModulationLink(target.get(), 4, 0));
    set(Slot::kSourceParameter, kSourceOne);
    set(Slot::kTargetParameter, kTargetOne);
    ASSERT_EQ(slot->getLinkIndex(), 1);
    picojson::value state;
    slot->getState(state);
    EXPECT_EQ(state.get(Slot::kLinkNumberKey).get<std::int64_t>(), 1);

    auto* copy = static_cast<Slot*>(rig.instrument->addUtility(Slot::kTag, "copy"));
    // The saved state carries the uid of the first slot; the copy needs its own before loading.
    state.get<picojson::object>()[VorPlugin::kUidKey] = picojson::value("copy");
    ASSERT_TRUE(copy->setState(state));
    // The load runs in steps: values refreshed with false, then with true, then the voices
    // restarted. Together they must adopt the existing link; creating another would raise the
    // count on "one" to 3.
    copy->refreshParameterValues(false);
    copy->refreshParameterValues(true);
    copy->restartVoices(false, true);
    EXPECT_EQ(copy->getLinkIndex(), 1);
    EXPECT_EQ(one->getNumLinks(), 2);
    setAndTick(*copy, Slot::kAmountParameter, 0.4f);
    EXPECT_FLOAT_EQ(one->getLinkAmount(1), 0.4f);
    EXPECT_EQ(one->getNumLinks(), 2);
}

TEST_F(MatrixSlot, AStaleLinkNumberIsDroppedInsteadOfWrittenPastTheList)
{
    set(Slot::kSourceParameter, kSourceOne);
    picojson::value state;
    slot->getState(state);
    // The state claims link 5 and a chosen target while "one" has no links at all.
    state.get<picojson::object>()[Slot::kLinkNumberKey] = picojson::value(std::int64_t { 5 });
    state.get<picojson::object>()["parameters"].get<picojson::array>()[Slot::kTargetParameter] = picojson::value(0.5);
    ASSERT_TRUE(slot->setState(state));
    // setState takes the number over unchecked; it is compared with the modulator's list only in
    // the refresh that follows.
    EXPECT_EQ(slot->getLinkIndex(), 5);
    slot->refreshParameterValues(true);
    EXPECT_EQ(slot->getLinkIndex(), Slot::kNoLink);
    slot->handleParameterChange(Slot::kAmountParameter, 0.3f); // nothing to write, nothing touched
    EXPECT_EQ(one->getNumLinks(), 0);
}

TEST_F(MatrixSlot, ForgetsModulesThatAreRemoved)
{
    set(Slot::kSourceParameter, kSourceOne);
    set(Slot::kTargetParameter, kTargetOne);
    ASSERT_EQ(slot->getSourceModulator(), one.get());
    // Only the notice is fired; the target object still exists. Losing one end makes the slot
    // forget the source and the link as well.
    rig.events->pluginRemoved.fire("target");
    EXPECT_EQ(slot->getSourceModulator(), nullptr);
    EXPECT_EQ(slot->getTargetModule(), nullptr);
    EXPECT_EQ(slot->getLinkIndex(), Slot::kNoLink);
}

TEST_F(MatrixSlot, ChoicesFromTheAudioThreadTakeEffectAtTheNextUiDrainWithoutAllocating)
{
    std::size_t allocations = 0;
    onAudioThread([&] {
        CountingAllocator::Scope scope;
        set(Slot::kSourceParameter, kSourceOne);
        set(Slot::kTargetParameter, kTargetOne);
        allocations = scope.allocations();
    });
    EXPECT_EQ(allocations, 0u);
    // The link appears only at the drain, since creating it is UI-thread work; the audio thread
    // merely queues the choices.
    EXPECT_EQ(one->getNumLinks(), 0);
    rig.plugin->getUiCallbackQueue().drain();
    EXPECT_EQ(one->getNumLinks(), 1);

    onAudioThread([&] {
        CountingAllocator::Scope scope;
        // These parameters edit a link that already exists, so no drain is needed: the amount is
        // 0.6 as soon as the thread has joined.
        for (int index = Slot::kModeParameter; index < Slot::kNumParameters; ++index)
            set(index, 0.6f);
        allocations = scope.allocations();
    });
    EXPECT_EQ(allocations, 0u);
    EXPECT_FLOAT_EQ(one->getLinkAmount(0), 0.6f);
}

namespace {

struct BadConfigCase {
    // Becomes part of the generated test's name, so it has to be unique and made of letters,
    // digits or underscores.
    const char* name;
    const char* text;
};

class MatrixSlotConfiguration : public ::testing::TestWithParam<BadConfigCase> {};

// Each configuration leaves choice 1 of both lists unusable.
const BadConfigCase kBadConfigs[] = {
    { "empty", "" },
    { "unparsable", "{\"sources\": [" },
    { "topLevelArray", R"([{"uid": "one"}])" },
    { "sourcesNotArray", R"({"sources": {"uid": "one"}, "targets": 3})" },
    { "entryNotObject", R"({"sources": ["one"], "targets": ["target"]})" },
    { "noUid", R"({"sources": [{"output": 0}], "targets": [{"param": 3}]})" },
    { "fractionalIndex", R"({"sources": [{"uid": "one", "output": 0.5}], "targets": [{"uid": "target", "param": 1.5}]})" },
    { "sourceNotModulator", R"({"sources": [{"uid": "target"}], "targets": [{"uid": "nobody"}]})" },
};

} // namespace

TEST_P(MatrixSlotConfiguration, AnUnusableChoiceResolvesToNone)
{
    // Built inside the test because the configuration text is known only through GetParam.
    SlotWorld fixture(GetParam().text);
    Slot& slot = *fixture.slot;
    EXPECT_EQ(slot.findSource(1).first, nullptr);
    EXPECT_EQ(slot.findTarget(1).first, nullptr);
    EXPECT_EQ(slot.getParameterDisplay(Slot::kSourceParameter, 1.0f), "None");
    // Both parameters go to their top value, the last choice of whatever list was read, and still
    // no modulator may gain a link.
    fixture.set(Slot::kSourceParameter, 1.0f);
    fixture.set(Slot::kTargetParameter, 1.0f);
    EXPECT_EQ(fixture.one->getNumLinks(), 0);
    EXPECT_EQ(fixture.two->getNumLinks(), 0);
}

// The cases are named after their name field; by default they would appear as bare indexes.
INSTANTIATE_TEST_SUITE_P(Configurations, MatrixSlotConfiguration, ::testing::ValuesIn(kBadConfigs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MatrixSlot, AValueAboveOneChoosesNothing)
{
    // 1.0 is the last entry, but a larger value is not clamped down to it: it resolves to none,
    // and no link is made.
    EXPECT_EQ(slot->findSource(Vor::PlayerValues::choiceOf(1.5f, slot->getNumSources())).first, nullptr);
    set(Slot::kSourceParameter, 2.0f);
    set(Slot::kTargetParameter, 2.0f);
    EXPECT_EQ(one->getNumLinks() + two->getNumLinks(), 0);
}

TEST(MatrixSlotLoading, ChoicesDuringAStateLoadTakeEffectAtOnceAndAMissingHandlerLeavesNoLink)
{
    // A bare instrument whose loading flag the test controls; it is raised only after the modules
    // have been made.
    struct LoadingInstrument : RatedInstrument {
        bool isLoadingState() const override { return loading; }
        bool loading = false;
    } instrument;
    TempDir content;
    content.write(Slot::kConfigFile, kConfig);
    instrument.getProject()->addExpansion(content.str(), "");
    auto one = makeRunningModule<SlotModulator>(VorPlugin::kGlobalLevel, &instrument, "one", 1);
    auto target = makeRunningModule<TestModule>(VorPlugin::kGlobalLevel, &instrument, "target");
    auto slot = makeRunningModule<Slot>(VorPlugin::kGlobalLevel, &instrument, "slot");
    instrument.loading = true;
    // The choices come from another thread and no drain follows, so the modules found below show
    // that a load in progress bypasses the queue.
    onAudioThread([&] {
        setAndTick(*slot, Slot::kSourceParameter, kSourceOne);
        setAndTick(*slot, Slot::kTargetParameter, kTargetOne);
    });
    EXPECT_EQ(slot->getSourceModulator(), one.get());
    EXPECT_EQ(slot->getTargetModule(), target.get());
    // Nobody handles the create-link request here: the slot keeps no link.
    EXPECT_EQ(one->getNumLinks(), 0);
    EXPECT_EQ(slot->getLinkIndex(), Slot::kNoLink);
}
