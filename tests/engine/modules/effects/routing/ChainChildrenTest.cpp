/*
 * Runs a parallel effect chain, and once a bus, with test effects and modulators as children, and
 * checks who owns them, which lists and voices they appear in, and what the chain passes on.
 * Modules sit in the chain's racks, while each chain voice keeps its own lists of child voices, so
 * many tests compare both sides. Levels decide the rest: per-voice children get a voice with each
 * note, global ones share a single voice. Modules are added and the chain is run before notes are
 * played.
 */
#include "engine/modules/effects/routing/EffectsBus.h"
#include "engine/modules/effects/routing/ParallelEffectChain.h"

#include "engine/host/PluginEvents.h"
#include "tests/engine/modules/effects/ChainRig.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace Felu::Test;

namespace {

class ChainChildrenTest : public SingletonFixture {
protected:
    // The test kinds must be registered before a test can add a child by its tag.
    ChainChildrenTest() { registerTestEffectKinds(); }

    ParallelEffectChain::Voice* playNote(int note = 60)
    {
        rig.chain->noteOn(0, note, 100);
        return rig.voice();
    }

    // Maps a voice's child voices back to their modules, keeping the order, so voice lists can be
    // compared with the chain's racks.
    static std::vector<VorPlugin*> modulesOf(const MacroVoiceBase::ChildList& list)
    {
        std::vector<VorPlugin*> modules;
        for (auto* child : list)
            modules.push_back(child->getModule());
        return modules;
    }

    // Flattens a rack of any module type into base pointers, so one comparison checks both the
    // members and their order.
    template <typename T>
    static std::vector<VorPlugin*> listed(const Vudarar::InternalPluginRack<T>& rack)
    {
        std::vector<VorPlugin*> modules;
        rack.forEachPlugin([&modules](T* module) { modules.push_back(module); });
        return modules;
    }

    ChainRig<ParallelEffectChain> rig;
};

} // namespace

TEST_F(ChainChildrenTest, AddsEffectsAndModulatorsByTagAsItsOwnChildren)
{
    // The chain is already running when the children arrive, so adding them has to bring the live
    // voice up to date as well.
    rig.run(VorPlugin::kGlobalLevel);
    VorEffect* effect = rig.chain->addEffect(kGainEffectInfo.key, "");
    VorModulator* modulator = rig.chain->addModulator(kConstantModulatorInfo.key, "lfo");
    ASSERT_NE(effect, nullptr);
    ASSERT_NE(modulator, nullptr);

    EXPECT_EQ(listed(rig.chain->getEffects()), std::vector<VorPlugin*>({ effect }));
    EXPECT_EQ(listed(rig.chain->getModulators()), std::vector<VorPlugin*>({ modulator }));
    EXPECT_FALSE(effect->getUid().empty()) << "an empty uid is generated";
    EXPECT_EQ(modulator->getUid(), "lfo");
    EXPECT_EQ(effect->getInstanceName(), kGainEffectInfo.displayName);
    for (VorPlugin* child : { static_cast<VorPlugin*>(effect), static_cast<VorPlugin*>(modulator) }) {
        EXPECT_EQ(child->getFeedbackOwner(), rig.chain.get()) << "the chain is the parent";
        EXPECT_EQ(child->getOwnerInstrument(), &rig.instrument);
        EXPECT_EQ(child->getProcessingLevel(), VorPlugin::kGlobalLevel);
    }

    // An unknown tag, or a kind the chain can't hold, gives null and leaves the racks as they
    // were, hence the count of 1 below.
    EXPECT_EQ(rig.chain->addEffect("@NoSuchEffect", ""), nullptr);
    EXPECT_EQ(rig.chain->addModulator("@NoSuchModulator", ""), nullptr);
    EXPECT_EQ(rig.chain->addOscillator(kGainEffectInfo.key, ""), nullptr) << "a chain holds no oscillators";
    EXPECT_EQ(rig.chain->getEffects().getNumPlugins(), 1u);

    // The voice is fetched after the additions, because adding children restarts the chain and an
    // earlier pointer could be out of date.
    ParallelEffectChain::Voice* voice = rig.voice();
    ASSERT_NE(voice, nullptr) << "the restart gives the global chain its voice again";
    EXPECT_EQ(modulesOf(voice->getChildren(MacroVoiceBase::kEffectList)), std::vector<VorPlugin*>({ effect }));
    EXPECT_EQ(modulesOf(voice->getChildren(MacroVoiceBase::kModulatorList)), std::vector<VorPlugin*>({ modulator }));
    EXPECT_TRUE(voice->getChildren(MacroVoiceBase::kOscillatorList).empty());
}

TEST_F(ChainChildrenTest, FilesModulatorsByTheLevelTheyRunAt)
{
    rig.run(VorPlugin::kPerVoiceLevel);
    // No note has been played, so the per-voice modulator has no voice yet, whereas the global one
    // is already running.
    ConstantModulator* perVoice = rig.addModulator(VorPlugin::kPerVoiceLevel);
    ConstantModulator* global = rig.addModulator(VorPlugin::kGlobalLevel);
    EXPECT_EQ(listed(rig.chain->getPerVoiceModulators()), std::vector<VorPlugin*>({ perVoice }));
    EXPECT_EQ(listed(rig.chain->getGlobalModulators()), std::vector<VorPlugin*>({ global }));
    EXPECT_EQ(global->activeVoiceCount(), 1u) << "a global modulator runs its one voice";
    EXPECT_EQ(perVoice->activeVoiceCount(), 0u);

    // Changing the level moves the modulator from one list to the end of the other, so it now
    // follows the global one although it was added first.
    perVoice->setProcessingLevel(VorPlugin::kGlobalLevel);
    EXPECT_TRUE(listed(rig.chain->getPerVoiceModulators()).empty()) << "its restart moves it";
    EXPECT_EQ(listed(rig.chain->getGlobalModulators()), std::vector<VorPlugin*>({ global, perVoice }));

    rig.chain->assignProcessingLevel(VorPlugin::kGlobalLevel);
    // The request for per-voice running does not last: assigning the chain's global level again
    // pulls the modulator back to global.
    global->assignProcessingLevel(VorPlugin::kPerVoiceLevel);
    rig.chain->assignProcessingLevel(VorPlugin::kGlobalLevel);
    EXPECT_EQ(global->getProcessingLevel(), VorPlugin::kGlobalLevel) << "a global chain runs its modulators globally";
    EXPECT_TRUE(listed(rig.chain->getPerVoiceModulators()).empty());
    // The store and the level lists differ in order here: the store goes by when a module was
    // added, the level lists by when it was filed there.
    EXPECT_EQ(listed(rig.chain->getModulators()), std::vector<VorPlugin*>({ perVoice, global }))
        << "the store keeps the order they were added in";
}

TEST_F(ChainChildrenTest, EachVoiceHoldsItsModulatorVoicesAndTheSharedOnes)
{
    GainEffect* effect = rig.add(1.0f);
    rig.run(VorPlugin::kPerVoiceLevel);
    ConstantModulator* perVoice = rig.addModulator(VorPlugin::kPerVoiceLevel);
    ConstantModulator* global = rig.addModulator(VorPlugin::kGlobalLevel);

    ParallelEffectChain::Voice* first = playNote(60);
    ASSERT_NE(first, nullptr);
    // The capacity of 2 is one per-voice plus one global modulator, which is what the list must
    // hold.
    EXPECT_EQ(first->getChildCapacity(MacroVoiceBase::kModulatorList), 2u);
    EXPECT_EQ(modulesOf(first->getChildren(MacroVoiceBase::kModulatorList)),
              std::vector<VorPlugin*>({ perVoice, global }))
        << "per-voice modulators first, then the global ones";
    // The second note doubles the per-voice modulator and effect voices to 2 and leaves the global
    // modulator at 1.
    rig.chain->noteOn(0, 64, 100);
    EXPECT_EQ(perVoice->activeVoiceCount(), 2u) << "one per-voice modulator voice per chain voice";
    EXPECT_EQ(global->activeVoiceCount(), 1u) << "the global voice is shared";
    EXPECT_EQ(effect->activeVoiceCount(), 2u);

    rig.chain->noteOff(0, 60, 0);
    // Index 0 is the voice of note 60, the first one played. Its gate closes but it still exists
    // until the chain is stopped.
    EXPECT_EQ(perVoice->activeVoice(0)->isGateOn(), false) << "modulators get the note-off";
    rig.chain->stopAllVoices(true);
    EXPECT_EQ(perVoice->activeVoiceCount(), 0u);
    EXPECT_EQ(effect->activeVoiceCount(), 0u);
    EXPECT_EQ(global->activeVoiceCount(), 0u) << "stopping the chain stops its children too";
}

TEST_F(ChainChildrenTest, ModulatorLinksReachTheEffectVoicesOfTheSameNoteAndTheirTriggerFollows)
{
    GainEffect* effect = rig.add(1.0f);
    rig.run(VorPlugin::kPerVoiceLevel);
    ConstantModulator* modulator = rig.addModulator(VorPlugin::kPerVoiceLevel);
    modulator->linkTo(effect, VorEffect::kDryWetParameter);
    modulator->linkTo(rig.chain.get(), ParallelEffectChain::kFxMixParameter);
    // The baseline is taken after the links are declared but before the note, since pool entries
    // are used when voices start: two links, so two fewer free entries.
    const std::size_t freeLinks = rig.instrument.pool.getNumFree();

    ParallelEffectChain::Voice* voice = playNote();
    ASSERT_NE(voice, nullptr);
    ConstantModulator::Voice* modulatorVoice = modulator->activeVoice();
    ASSERT_NE(modulatorVoice, nullptr);
    EXPECT_EQ(effect->activeVoice()->getNumLinks(), 1u);
    EXPECT_EQ(voice->getNumLinks(), 1u) << "a link to the chain reaches the chain's own voice";
    EXPECT_EQ(rig.instrument.pool.getNumFree(), freeLinks - 2);
    EXPECT_EQ(modulatorVoice->triggers, 1) << "children are triggered once their links are in place";
    EXPECT_EQ(effect->activeVoice()->triggers, 1);
    // The effect voice saw its link when it was triggered. If the trigger came first, the voice
    // would start without its modulation.
    EXPECT_EQ(effect->activeVoice()->linksAtTrigger, 1);

    rig.chain->stopAllVoices(true);
    EXPECT_EQ(rig.instrument.pool.getNumFree(), freeLinks) << "every link went back to the pool";
}

TEST_F(ChainChildrenTest, CopiesAChildWithItsStateUnderANewUid)
{
    rig.run(VorPlugin::kGlobalLevel);
    VorEffect* effect = rig.chain->addEffect(kGainEffectInfo.key, "source");
    ASSERT_NE(effect, nullptr);
    // The value is set before copying, so finding 0.25 in the copy shows that the state was
    // carried over and not just the kind.
    effect->setParameter(VorEffect::kDryWetParameter, 0.25f);
    VorModulator* modulator = rig.chain->addModulator(kConstantModulatorInfo.key, "lfo");
    ASSERT_NE(modulator, nullptr);

    // The copy is asked of the effect itself, but it ends up in the same chain, placed after the
    // original and with a uid of its own.
    VorPlugin* copy = effect->duplicate();
    ASSERT_NE(copy, nullptr) << "a child's copy is asked of its parent";
    EXPECT_NE(copy->getUid(), "source");
    EXPECT_FLOAT_EQ(copy->getParameter(VorEffect::kDryWetParameter), 0.25f);
    EXPECT_EQ(listed(rig.chain->getEffects()), std::vector<VorPlugin*>({ effect, copy }));
    EXPECT_EQ(copy->getFeedbackOwner(), rig.chain.get());

    // A copied modulator must appear in two places, the store and the list for its level; missing
    // the second would leave it out when voices are built.
    VorPlugin* modulatorCopy = rig.chain->duplicateChild(modulator);
    ASSERT_NE(modulatorCopy, nullptr);
    EXPECT_NE(dynamic_cast<ConstantModulator*>(modulatorCopy), nullptr);
    EXPECT_EQ(listed(rig.chain->getModulators()), std::vector<VorPlugin*>({ modulator, modulatorCopy }));
    EXPECT_EQ(listed(rig.chain->getGlobalModulators()), std::vector<VorPlugin*>({ modulator, modulatorCopy }));

    // This effect shares the instrument but has no parent chain, so the copy is refused and the
    // rack keeps the source and its one copy.
    GainEffect outsider(&rig.instrument, "outsider");
    EXPECT_EQ(rig.chain->duplicateChild(&outsider), nullptr) << "only its own children";
    EXPECT_EQ(rig.chain->getEffects().getNumPlugins(), 2u);
    outsider.stop();
}

TEST_F(ChainChildrenTest, ARemovedChildLeavesTheChainAndItsVoices)
{
    GainEffect* kept = rig.add(1.0f);
    GainEffect* removed = rig.add(0.5f);
    rig.run(VorPlugin::kGlobalLevel);
    ConstantModulator* modulator = rig.addModulator(VorPlugin::kGlobalLevel);

    // The chain is not called directly: it reacts to the instrument's event by letting go of the
    // child, ending its voices and dropping it from the live chain voice.
    rig.instrument.events.pluginRemoved.fire(removed->getUid());
    EXPECT_EQ(listed(rig.chain->getEffects()), std::vector<VorPlugin*>({ kept }));
    EXPECT_EQ(removed->getFeedbackOwner(), nullptr);
    EXPECT_EQ(removed->activeVoiceCount(), 0u);
    ASSERT_NE(rig.voice(), nullptr);
    EXPECT_EQ(modulesOf(rig.voice()->getChildren(MacroVoiceBase::kEffectList)), std::vector<VorPlugin*>({ kept }));
    removed->destroy(); // the one who asked for the removal ends the module

    // Detaching hands the module to the caller, who must then destroy it. An unknown uid gives
    // null and there is nothing to end.
    VorPlugin* detached = rig.chain->detachChild(modulator->getUid());
    EXPECT_EQ(detached, modulator);
    EXPECT_TRUE(listed(rig.chain->getModulators()).empty());
    EXPECT_TRUE(listed(rig.chain->getGlobalModulators()).empty());
    EXPECT_TRUE(rig.voice()->getChildren(MacroVoiceBase::kModulatorList).empty());
    detached->destroy();
    EXPECT_EQ(rig.chain->detachChild("unknown"), nullptr);
}

TEST_F(ChainChildrenTest, ItsOwnRemovalAnnouncesItsChildrenAndKeepsThem)
{
    GainEffect* effect = rig.add(1.0f);
    rig.run(VorPlugin::kGlobalLevel);
    ConstantModulator* modulator = rig.addModulator(VorPlugin::kGlobalLevel);
    // Firing the chain's own uid makes it announce each child in turn, so this listener should
    // collect three uids from one event.
    std::vector<std::string> announced;
    picoevents::ScopedCallbacksHolder listener;
    listener.subscribe(rig.instrument.events.pluginRemoved,
                       [&announced](const std::string& uid) { announced.push_back(uid); });

    rig.instrument.events.pluginRemoved.fire(rig.chain->getUid());
    // Both lists are sorted because the order of the announcements is not part of what is checked.
    std::sort(announced.begin(), announced.end());
    std::vector<std::string> expected { "chain", effect->getUid(), modulator->getUid() };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(announced, expected);
    EXPECT_EQ(rig.chain->getEffects().getNumPlugins(), 1u) << "the children go with the chain itself";
    EXPECT_EQ(rig.chain->getModulators().getNumPlugins(), 1u);
}

TEST_F(ChainChildrenTest, PassesTicksStopsSealAndTransportQueriesToItsChildren)
{
    GainEffect* effect = rig.add(1.0f);
    rig.run(VorPlugin::kGlobalLevel);
    ConstantModulator* modulator = rig.addModulator(VorPlugin::kGlobalLevel);

    // The chain and its effect use the same parameter index with different values, 0.5 and 0.75,
    // so reading 0.75 shows that the effect's own value arrived.
    rig.set(VorEffect::kDryWetParameter, 0.5f);
    effect->setParameter(VorEffect::kDryWetParameter, 0.75f);
    rig.chain->processControlRate();
    EXPECT_FLOAT_EQ(effect->activeVoice()->getModulationValue(VorEffect::kDryWetParameter), 0.75f)
        << "the chain's tick runs its effects' ticks";

    rig.chain->setSealed(true);
    EXPECT_TRUE(effect->isSealed());
    EXPECT_TRUE(modulator->isSealed());

    EXPECT_FALSE(rig.chain->shouldClearOnTransportStart());
    // One child that wants clearing is enough to turn the chain's answer to both transport queries
    // from false to true.
    effect->clearsOnTransport = true;
    EXPECT_TRUE(rig.chain->shouldClearOnTransportStart());
    EXPECT_TRUE(rig.chain->shouldClearOnTransportStop());

    rig.chain->stopAllVoices(true);
    EXPECT_EQ(effect->activeVoiceCount(), 0u);
    EXPECT_EQ(modulator->activeVoiceCount(), 0u);
}

TEST_F(ChainChildrenTest, VoicesStartAndReleaseChildrenAndLinksWithoutAllocating)
{
    GainEffect* effect = rig.add(1.0f);
    rig.add(0.5f);
    rig.run(VorPlugin::kPerVoiceLevel);
    ConstantModulator* modulator = rig.addModulator(VorPlugin::kPerVoiceLevel);
    // With a link in place, the count below also covers taking link entries from the pool and
    // giving them back.
    modulator->linkTo(effect, VorEffect::kDryWetParameter);
    rig.addModulator(VorPlugin::kGlobalLevel);
    // A full note and stop runs before counting, so memory set up on first use is not charged to
    // the measured part.
    rig.chain->noteOn(0, 50, 100);
    rig.chain->stopAllVoices(true);
    StereoBuffer buffer(128, 0.5f, -0.5f);

    CountingAllocator::Scope scope;
    // Four notes overlap before the tick and the render, so several voices with their children and
    // links are live at once.
    for (int note = 60; note < 64; ++note)
        rig.chain->noteOn(0, note, 100);
    rig.chain->processControlRate();
    rig.render(buffer);
    for (int note = 60; note < 64; ++note)
        rig.chain->noteOff(0, note, 0);
    rig.chain->stopAllVoices(true);
    EXPECT_EQ(scope.allocations(), 0u);
}

TEST_F(ChainChildrenTest, ABusKeepsItsChildrenAtAGlobalLevel)
{
    ChainRig<EffectsBus> bus;
    // Per-voice running is requested for the bus and again for its modulator, yet the bus, its
    // modulator and its effect must all report the global level.
    bus.run(VorPlugin::kPerVoiceLevel);
    ConstantModulator* modulator = bus.addModulator(VorPlugin::kPerVoiceLevel);
    GainEffect* effect = bus.add(1.0f);
    EXPECT_EQ(bus.chain->getProcessingLevel(), VorPlugin::kGlobalLevel);
    EXPECT_EQ(modulator->getProcessingLevel(), VorPlugin::kGlobalLevel);
    EXPECT_EQ(effect->getProcessingLevel(), VorPlugin::kGlobalLevel);
    EXPECT_EQ(listed(bus.chain->getGlobalModulators()), std::vector<VorPlugin*>({ modulator }));
}

TEST_F(ChainChildrenTest, MidiReachesItsModulatorsAndTheEffectsThatTakeIt)
{
    // Takes MIDI and follows the transport.
    static const VorPluginInfo midiEffectInfo { "@TestMidiGain", "Test Midi Gain", "Tests", 0x105e, 0, 0.1f };
    GainEffect* deaf = rig.add(1.0f);
    // The two effects have the same gain and differ in their info record, which decides who
    // receives the event below.
    GainEffect* listening = rig.add(1.0f, &midiEffectInfo);
    rig.run(VorPlugin::kGlobalLevel);
    ConstantModulator* modulator = rig.addModulator(VorPlugin::kGlobalLevel);
    EXPECT_FALSE(rig.chain->isTransportAware());
    // Adding the effect and running the chain do not update the flag; it changes with this
    // refresh, so the check before it still expects false.
    rig.chain->refreshParameterValues(true);
    EXPECT_TRUE(rig.chain->isTransportAware()) << "it follows the transport once an effect does";

    // A control change on the first MIDI channel: controller 1, the modulation wheel, at value 64.
    const unsigned char modWheel[3] = { 0xB0, 1, 64 };
    rig.chain->processMidiEvent(modWheel);
    EXPECT_EQ(listening->midiEvents, 1);
    EXPECT_EQ(deaf->midiEvents, 0);
    EXPECT_EQ(modulator->midiEvents, 1);
}
