// The FX group as a factory kind: creation by tag, displays, program state, settings,
// the panel-preset folder and the bad inputs of a load.

#include "engine/model/VorPanelPresets.h"
#include "engine/model/VorPluginScriptApi.h"
#include "engine/modules/effects/routing/EffectsBus.h"
#include "engine/modules/effects/builtin/levels/GainEffect.h"
#include "engine/modules/effects/routing/ParallelEffectChain.h"
#include "engine/modules/effects/routing/ParallelEffectChainScriptApi.h"
#include "framework/script/ScriptBinding.h"
#include "framework/state/JsonHelpers.h"
#include "tests/support/EffectRig.h"
#include "tests/support/ScopedUiThread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using Felu::Test::EffectRig;
using Felu::Test::ScopedUiThread;

namespace {
namespace ParallelEffectChainStateTestHelpers {
// Only the last of these frames is looked at, which leaves the start of the block free for
// smoothed parameters to settle.
constexpr int kFrames = 4096;
} // namespace ParallelEffectChainStateTestHelpers
// A power of two, so doubling or halving it is exact in a float.
constexpr float kInput = 0.25f;

// Answers null when the rig holds some other kind of effect. An EffectsBus is also a
// ParallelEffectChain, so this cast succeeds for a bus too and can't tell the two apart.
ParallelEffectChain* chainOf(EffectRig& rig) { return dynamic_cast<ParallelEffectChain*>(rig.effect.get()); }

// Keeps the order in which the chain walks its effects. The state test relies on it when it takes
// index 0 as the effect that was added first.
std::vector<VorEffect*> effectsOf(ParallelEffectChain* chain)
{
    std::vector<VorEffect*> found;
    chain->getEffects().forEachPlugin([&found](VorEffect* effect) { found.push_back(effect); });
    return found;
}

std::vector<VorModulator*> modulatorsOf(ParallelEffectChain* chain)
{
    std::vector<VorModulator*> found;
    chain->getModulators().forEachPlugin([&found](VorModulator* modulator) { found.push_back(modulator); });
    return found;
}

picojson::value programStateOfParallelEffectChainState(VorPlugin* module)
{
    // The state must already be an object, since getProgramState receives it by reference and
    // writes its members into it.
    picojson::value state(picojson::object {});
    module->getProgramState(state, false);
    return state;
}

float lastOf(EffectRig& rig)
{
    const std::vector<float> out = rig.process(std::vector<float>(ParallelEffectChainStateTestHelpers::kFrames, kInput));
    return out.back();
}

} // namespace

TEST(ParallelEffectChainKind, TheFactoryCreatesTheGroupAndTheBus)
{
    EffectRig group(ParallelEffectChain::kTag);
    EffectRig bus(EffectsBus::kTag);
    ASSERT_NE(chainOf(group), nullptr);
    // Needs its own cast to EffectsBus, because a plain group made for this tag would pass the
    // check used for the line above.
    ASSERT_NE(dynamic_cast<EffectsBus*>(bus.effect.get()), nullptr);
    EXPECT_EQ(group.effect->getNumParameters(), ParallelEffectChain::kNumChainParameters);
}

TEST(ParallelEffectChainKind, TwoUnityGainsInParallelDoubleTheSignalAtFullMix)
{
    struct Case {
        float dryWet;
        float factor;
    };
    // The factor is (1 − mix) × 1 + mix × 2: at mix 0.5 that is 0.5 + 1.0 = 1.5, and at mix 0 just
    // the dry signal is left.
    const Case cases[] = { { 1.0f, 2.0f }, { 0.5f, 1.5f }, { 0.0f, 1.0f } };
    for (const Case& c : cases) {
        EffectRig rig(ParallelEffectChain::kTag);
        ParallelEffectChain* chain = chainOf(rig);
        rig.start();
        // Both effects keep their default gain, which passes the signal unchanged, so the doubling
        // comes from the parallel sum.
        ASSERT_NE(chain->addEffect(Vor::GainEffect::kTag, ""), nullptr);
        ASSERT_NE(chain->addEffect(Vor::GainEffect::kTag, ""), nullptr);
        rig.set(ParallelEffectChain::kModeParameter, 0.0f);
        rig.set(VorEffect::kDryWetParameter, c.dryWet);
        EXPECT_NEAR(lastOf(rig), kInput * c.factor, 1e-4f) << c.dryWet;
    }
}

TEST(ParallelEffectChainKind, ShowsTheRoutingByNameAndTheFeedbackAsSignedPercent)
{
    EffectRig rig(ParallelEffectChain::kTag);
    struct Case {
        int index;
        float value;
        const char* text;
    };
    // The feedback values are shown as 2 × value − 1, so 0 is -100 %, 0.5 is 0 % and 1 is 100 %.
    // Silent Out is also shown as a percentage but isn't signed.
    const Case cases[] = {
        { ParallelEffectChain::kModeParameter, 0.0f, "Parallel" },
        { ParallelEffectChain::kModeParameter, 0.33f, "Feedback (//)" },
        { ParallelEffectChain::kModeParameter, 0.67f, "Feedback (==)" },
        { ParallelEffectChain::kModeParameter, 1.0f, "Serial" },
        { ParallelEffectChain::kFeedback1Parameter, 0.0f, "-100 %" },
        { ParallelEffectChain::kFeedback1Parameter, 1.0f, "100 %" },
        { ParallelEffectChain::kFeedback2MixParameter, 0.5f, "0 %" },
        { ParallelEffectChain::kSilentOutParameter, 1.0f, "100 %" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(rig.effect->getParameterDisplay(c.index, c.value), c.text) << c.index << " " << c.value;
}

TEST(ParallelEffectChainKind, ProgramStateBringsBackTheSameChildrenParametersAndSettings)
{
    EffectRig source(ParallelEffectChain::kTag);
    ParallelEffectChain* from = chainOf(source);
    source.start();
    VorEffect* first = from->addEffect(Vor::GainEffect::kTag, "");
    VorEffect* second = from->addEffect(Vor::GainEffect::kTag, "");
    ASSERT_NE(from->addModulator("@ADSR", ""), nullptr);
    // The changes from here to the mode are all made before the state is taken, and each moves
    // something away from its default. A load that skipped one of them would leave the default and
    // fail.
    second->setParameter(Vor::GainEffect::kGain, 0.3f);
    first->setInstanceName("Front");
    from->getChainSettings().silentMutesOutput = true;
    from->getChainSettings().presetsFolder = "Tone";
    from->setParameter(ParallelEffectChain::kModeParameter, 1.0f);
    const picojson::value state = programStateOfParallelEffectChainState(from);
    // Both child lists are stored as arrays under their own keys, which is the form that the load
    // further down reads.
    ASSERT_TRUE(Vudarar::jsonMember(state, ParallelEffectChain::kEffectsKey)->is<picojson::array>());
    ASSERT_TRUE(Vudarar::jsonMember(state, ParallelEffectChain::kModulatorsKey)->is<picojson::array>());

    EffectRig target(ParallelEffectChain::kTag);
    ParallelEffectChain* into = chainOf(target);
    target.start();
    // With true as the second argument the children keep the uids from the state; the copy test
    // below passes false and gets new ones.
    EXPECT_TRUE(into->setProgramStateFromJson(state, true));
    const std::vector<VorEffect*> effects = effectsOf(into);
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_EQ(effects[0]->getInstanceName(), "Front");
    // The source group is still alive at this point, so for now two effects in different groups
    // share one uid.
    EXPECT_EQ(effects[0]->getUid(), first->getUid());
    EXPECT_FLOAT_EQ(effects[1]->getParameter(Vor::GainEffect::kGain), 0.3f);
    // The owner has to be the group that was loaded into. A restored child that still named the
    // source group would refer to the wrong object.
    EXPECT_EQ(effects[1]->getFeedbackOwner(), into);
    const std::vector<VorModulator*> modulators = modulatorsOf(into);
    ASSERT_EQ(modulators.size(), 1u);
    EXPECT_EQ(modulators[0]->getFeedbackOwner(), into);
    // The modulator must be in one of the two lists and not in both, so the sizes add up to 1
    // whichever list it belongs to.
    EXPECT_EQ(into->getPerVoiceModulators().getNumPlugins() + into->getGlobalModulators().getNumPlugins(), 1u);
    EXPECT_TRUE(into->getChainSettings().silentMutesOutput);
    EXPECT_EQ(into->getChainSettings().presetsFolder, "Tone");
    EXPECT_FLOAT_EQ(into->getParameter(ParallelEffectChain::kModeParameter), 1.0f);
    // Saving again has to give the same text. This covers the stored fields that have no check of
    // their own above, including the order of the children.
    EXPECT_EQ(programStateOfParallelEffectChainState(into).serialize(), state.serialize());
}

TEST(ParallelEffectChainKind, LoadingAsACopyGivesEveryChildAUidUnderTheGroups)
{
    EffectRig source(ParallelEffectChain::kTag);
    source.start();
    chainOf(source)->addEffect(Vor::GainEffect::kTag, "");
    chainOf(source)->addModulator("@ADSR", "");
    const picojson::value state = programStateOfParallelEffectChainState(chainOf(source));

    EffectRig target(ParallelEffectChain::kTag);
    ParallelEffectChain* into = chainOf(target);
    target.start();
    // False loads the state as a copy: the children get new uids, so the source and the copy can
    // exist side by side without a clash.
    ASSERT_TRUE(into->setProgramStateFromJson(state, false));
    // A child's new uid begins with the uid of its group and an underscore. Searching backwards
    // from position 0 can only match at the start, so a result of 0 means that the text begins
    // with this prefix.
    const std::string prefix = into->getUid() + "_";
    for (VorEffect* effect : effectsOf(into))
        EXPECT_EQ(effect->getUid().rfind(prefix, 0), 0u) << effect->getUid();
    for (VorModulator* modulator : modulatorsOf(into))
        EXPECT_EQ(modulator->getUid().rfind(prefix, 0), 0u) << modulator->getUid();
    // The loops above would pass on empty lists, so the counts make sure that there were children
    // to look at.
    EXPECT_EQ(effectsOf(into).size(), 1u);
    EXPECT_EQ(modulatorsOf(into).size(), 1u);
}

TEST(ParallelEffectChainKind, KeepsDryWetThroughALoadWhenItsSettingsSaySo)
{
    for (bool preserve : { true, false }) {
        EffectRig source(ParallelEffectChain::kTag);
        source.start();
        source.effect->setParameter(VorEffect::kDryWetParameter, 0.2f);
        const picojson::value state = programStateOfParallelEffectChainState(source.effect.get());

        EffectRig target(ParallelEffectChain::kTag);
        target.start();
        // Set on the target and not on the source, since it is the receiving group that decides
        // whether to keep its own value.
        chainOf(target)->getChainSettings().preserveDryWetStatus = preserve;
        target.effect->setParameter(VorEffect::kDryWetParameter, 0.7f);
        chainOf(target)->setProgramStateFromJson(state, false);
        // The source stored 0.2 and the target held 0.7 before the load: 0.7 stays when the
        // setting is on, and 0.2 replaces it when it is off.
        EXPECT_FLOAT_EQ(target.effect->getParameter(VorEffect::kDryWetParameter), preserve ? 0.7f : 0.2f) << preserve;
        // The source was saved with this setting at its default of false, so in the first round a
        // true here shows that the load didn't replace it.
        EXPECT_EQ(chainOf(target)->getChainSettings().preserveDryWetStatus, preserve);
    }
}

TEST(ParallelEffectChainKind, ALoadEndsARunningBypassFadeAtOnce)
{
    EffectRig rig(ParallelEffectChain::kTag);
    rig.start();
    ParallelEffectChain* chain = chainOf(rig);
    chain->addEffect(Vor::GainEffect::kTag, "");
    // Taken before the fade begins, so the state describes a group at rest.
    const picojson::value state = programStateOfParallelEffectChainState(chain);
    // This change starts the fade, and nothing is rendered afterwards. Only the load can therefore
    // have ended it.
    rig.set(VorEffect::kBypassParameter, 0.0f);
    ASSERT_TRUE(chain->getBypassFade().isRunning());
    chain->setProgramStateFromJson(state, false);
    EXPECT_FALSE(chain->getBypassFade().isRunning());
}

TEST(ParallelEffectChainKind, ThePresetsFolderNamesThePanelPresetFolder)
{
    EffectRig rig(ParallelEffectChain::kTag);
    ParallelEffectChain* chain = chainOf(rig);
    EXPECT_EQ(chain->getPanelPresetsSubfolder(), "");
    ASSERT_TRUE(rig.setSettings(R"({"presetsFolder": "Wide"})"));
    EXPECT_EQ(chain->getPanelPresetsSubfolder(), "Wide");
    // The path is made of the kind's key and then the folder, so groups with different folders
    // don't mix their presets. A match at position 0 means that the path starts with this text.
    EXPECT_EQ(VorPanelPresets::presetFilePath(*chain, chain->getPanelPresetsSubfolder(), "One.json").rfind(
                  "panelPresets/@ParallelChain/Wide/", 0),
              0u);
    // Applying another folder writes it into the settings, so the choice is saved along with the
    // group.
    chain->panelPresetsSubfolderApplied("Other");
    EXPECT_EQ(Vudarar::jsonMember(rig.settingsState(), "presetsFolder")->get<std::string>(), "Other");
    // An empty object is valid, and a setting that is absent from it returns to its default
    // instead of keeping the old value.
    ASSERT_TRUE(rig.setSettings("{}"));
    EXPECT_EQ(chain->getPanelPresetsSubfolder(), "");
}

TEST(ParallelEffectChainKind, ALoadWithBadChildListsKeepsWhatItCanAndStillSucceeds)
{
    struct Case {
        const char* name;
        const char* fxs;
        std::size_t effects;
    };
    const Case cases[] = {
        { "fxs not an array", R"("gain")", 1 },
        { "unknown tag", R"([{"path": "@NoSuchEffect", "uid": "x"}, {"path": "@Gain", "uid": "y"}])", 1 },
    };
    for (const Case& c : cases) {
        EffectRig rig(ParallelEffectChain::kTag);
        rig.start();
        ParallelEffectChain* chain = chainOf(rig);
        chain->addEffect(Vor::GainEffect::kTag, "");
        picojson::value state = programStateOfParallelEffectChainState(chain);
        picojson::value fxs;
        // The parser answers an error text, so an empty one means success.
        ASSERT_TRUE(picojson::parse(fxs, c.fxs).empty()) << c.name;
        // Everything else in the state stays as the group itself saved it, so the effect list is
        // the one bad part of the load.
        state.get<picojson::object>()[ParallelEffectChain::kEffectsKey] = fxs;
        // What was left out is reported to the instrument; the group itself loads, so that the
        // rack holding it keeps it.
        EXPECT_TRUE(chain->setProgramStateFromJson(state, true)) << c.name;
        EXPECT_EQ(effectsOf(chain).size(), c.effects) << c.name;
        // The remaining effect has unity gain, and as the single active effect in parallel mode it
        // gives back the input. The group therefore still renders after the bad load.
        EXPECT_NEAR(lastOf(rig), kInput, 1e-4f) << c.name;
    }
    EffectRig rig(ParallelEffectChain::kTag);
    EXPECT_EQ(chainOf(rig)->addEffect("@NoSuchEffect", ""), nullptr);
    EXPECT_EQ(chainOf(rig)->addModulator("@NoSuchModulator", ""), nullptr);
    // A failed creation must not leave an empty entry in the list.
    EXPECT_TRUE(effectsOf(chainOf(rig)).empty());
}

TEST(ParallelEffectChainKind, FindsAnEffectByNameBeforeAModulatorOfTheSameName)
{
    EffectRig rig(ParallelEffectChain::kTag);
    rig.start();
    ParallelEffectChain* chain = chainOf(rig);
    // The modulator is created first on purpose: if the search went by age it would win, so the
    // result shows that effects are searched first.
    VorModulator* modulator = chain->addModulator("@ADSR", "");
    VorEffect* effect = chain->addEffect(Vor::GainEffect::kTag, "");
    modulator->setInstanceName("Same");
    effect->setInstanceName("Same");
    EXPECT_EQ(chain->findModuleByName("Same"), effect);
    // Once the effect has another name, the modulator is found by the very name it had been hidden
    // under.
    effect->setInstanceName("Other");
    EXPECT_EQ(chain->findModuleByName("Same"), modulator);
    EXPECT_EQ(chain->findModuleByName("Nobody"), nullptr);
}

TEST(ParallelEffectChainKind, AScriptFindsAnEffectByNameBeforeAModulatorElseNull)
{
    ScopedUiThread ui;
    EffectRig rig(ParallelEffectChain::kTag);
    rig.start();
    ParallelEffectChain* chain = chainOf(rig);
    VorModulator* modulator = chain->addModulator("@ADSR", "");
    VorEffect* effect = chain->addEffect(Vor::GainEffect::kTag, "");
    modulator->setInstanceName("Same");
    effect->setInstanceName("Same");

    auto heap = Vudarar::Script::Heap::create();
    ASSERT_NE(heap, nullptr);
    duk_context* ctx = heap->context();
    // The classes are registered before the object is pushed, so that the objects a script gets
    // back have members such as uid and pluginKey.
    VorPluginScriptApi::registerScriptApi(ctx);
    VorPluginScriptApi::registerModulatorLinkApi(ctx);
    VorPluginScriptApi::registerKindScriptClasses(ctx);
    // The stack ends as it began: the global object is pushed, the group is pushed on top, storing
    // it as g takes it off again, and the pop removes the global object.
    duk_push_global_object(ctx);
    ASSERT_TRUE(Vor::ParallelEffectChainScriptApi::pushScriptObject(ctx, chain));
    duk_put_prop_string(ctx, -2, "g");
    duk_pop(ctx);
    // Results come back as text, so the boolean of the last check is compared with the word true.
    const auto eval = [ctx](const std::string& code) { return Vudarar::Script::evaluate(ctx, code); };

    EXPECT_EQ(eval("g.getModuleByName('Same').uid"), effect->getUid());
    EXPECT_EQ(eval("g.getModuleByName('Same').pluginKey"), Vor::GainEffect::kTag);
    effect->setInstanceName("Other");
    EXPECT_EQ(eval("g.getModuleByName('Same').uid"), modulator->getUid());
    EXPECT_EQ(eval("g.getModuleByName('Other').uid"), effect->getUid());
    // Compared with three equals signs, because a script has to get null for an unknown name and
    // undefined would pass a looser test.
    EXPECT_EQ(eval("g.getModuleByName('Nobody') === null"), "true");
}

TEST(ParallelEffectChainKind, ALegacyBusEntryBringsItsEffects)
{
    EffectRig source(ParallelEffectChain::kTag);
    source.start();
    chainOf(source)->addEffect(Vor::GainEffect::kTag, "");
    chainOf(source)->addEffect(Vor::GainEffect::kTag, "");
    // The list is copied out within this one statement. The state it points into is a temporary
    // that is gone at the end of the line, so keeping just the pointer would leave it dangling.
    const picojson::value fxs = *Vudarar::jsonMember(programStateOfParallelEffectChainState(chainOf(source)), ParallelEffectChain::kEffectsKey);

    EffectRig rig(EffectsBus::kTag);
    rig.start();
    auto* bus = dynamic_cast<EffectsBus*>(rig.effect.get());
    ASSERT_NE(bus, nullptr);
    // A legacy entry is just the list of effects and a name, with no surrounding program state, so
    // the name is passed on its own and becomes the instance name.
    EXPECT_TRUE(bus->setStateFromLegacyList(fxs, "Bus 1"));
    EXPECT_EQ(effectsOf(bus).size(), 2u);
    EXPECT_EQ(bus->getInstanceName(), "Bus 1");
}
