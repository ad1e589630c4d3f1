/*
 * Checks a container voice that starts, drives and releases one child voice for each active module
 * in its oscillator, effect and modulator lists. `MacroEffect` owns the lists, and its
 * `TestMacroVoice` reads them through `macro()`, reserving room for the children when it is
 * constructed. Tests therefore fill the lists first, then call `makeMacro()` and play a note,
 * which starts the children and connects modulation links. Stopping the container undoes both, and
 * none of this may allocate once the voices exist.
 */
#include "engine/model/voices/MacroVoice.h"

#include "framework/voices/ModulationLink.h"
#include "framework/voices/ModulationLinksModel.h"
#include "tests/support/FixedChildModules.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/TestEffects.h"
#include "tests/support/TestInstrument.h"
#include "tests/support/TestModules.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Felu::Test;

namespace {

// A modulator voice: a module voice that is also a modulation source.
class SourceVoice : public VorPlugin::VorVoice, public Vudarar::ModulationSource {
public:
    // Defined further down, because it needs the complete `SourceModule` to reach its pool.
    explicit SourceVoice(Vudarar::VoiceOwner* owner);
    int getNumChannels() const override { return 2; }
    bool render(float**, float**, int, int) override { return true; }
    float getOutputValue(int) override { return 1.0f; }
};

class SourceModule : public VorEffect {
public:
    // The whole supply of links, so the link test can tell from the free count whether each one
    // came back.
    static constexpr std::size_t kLinks = 16;

    SourceModule(IVorInstrument* instrument, const std::string& uid) : VorEffect(instrument, uid) { pool.grow(kLinks); }
    // Its voices return their links to the pool: they go first.
    ~SourceModule() override { replaceVoiceManager(nullptr); }

    const VorPluginInfo* getPluginInfo() override { return &kGainEffectInfo; }
    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override
    {
        return std::make_unique<Vudarar::VoiceManager<SourceVoice>>(this, 2, getVoicePoolSize());
    }

    // Shared by the module's voices, each of which gets its address on construction; it has to
    // outlive them.
    Vudarar::ModulationLinkPool pool;
    Vudarar::ModulationLinksModel links;
};

// The cast is unchecked: the owner must be a `SourceModule`, which holds because only that class's
// `createVoiceManager` makes these voices.
SourceVoice::SourceVoice(Vudarar::VoiceOwner* owner)
    : VorPlugin::VorVoice(owner), Vudarar::ModulationSource(&static_cast<SourceModule*>(owner)->pool)
{
}

class MacroEffect;

class TestMacroVoice : public MacroVoice<VorPlugin::VorVoice> {
public:
    explicit TestMacroVoice(Vudarar::VoiceOwner* owner);

    bool render(float**, float**, int, int) override { return true; }
    ChildModules* getOscsStack() override;
    ChildModules* getEffectsStack() override;
    ChildModules* getModulatorsStack() override;
    // Returns links only for the module set as `linkedModulator`; other modulators get null and so
    // connect nothing.
    const Vudarar::ModulationLinksModel* getModulationLinksOf(VorPlugin* modulator) override;

    MacroEffect* macro() const;
};

// A container whose voices hold the voices of three fixed module lists.
class MacroEffect : public VorEffect {
public:
    MacroEffect(IVorInstrument* instrument, const std::string& uid) : VorEffect(instrument, uid) {}
    // The voices reach into the lists below through `macro()`, so they are removed before those
    // members are destroyed.
    ~MacroEffect() override { replaceVoiceManager(nullptr); }

    const VorPluginInfo* getPluginInfo() override { return &kGainEffectInfo; }
    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override
    {
        return std::make_unique<Vudarar::VoiceManager<TestMacroVoice>>(this, 2, getVoicePoolSize());
    }
    // Returns null when no voice manager can be leased. The cast relies on `createVoiceManager`
    // making nothing but `TestMacroVoice`.
    TestMacroVoice* activeVoice()
    {
        Vudarar::VoiceManagerLease lease(this);
        return lease ? static_cast<TestMacroVoice*>(lease->getActiveVoice(0)) : nullptr;
    }

    // These lists hold plain pointers; the modules belong to the test.
    FixedChildModules oscillators;
    FixedChildModules effects;
    FixedChildModules modulators;
    SourceModule* linkedModulator = nullptr;
};

TestMacroVoice::TestMacroVoice(Vudarar::VoiceOwner* owner) : MacroVoice<VorPlugin::VorVoice>(owner)
{
    // The room is fixed by the module counts at this moment. A module added to a list later finds
    // no slot, since starting a note must not allocate.
    reserveChildLists(macro()->oscillators.countModules(), macro()->effects.countModules(),
                      macro()->modulators.countModules());
}
MacroEffect* TestMacroVoice::macro() const { return static_cast<MacroEffect*>(getModule()); }
ChildModules* TestMacroVoice::getOscsStack() { return &macro()->oscillators; }
ChildModules* TestMacroVoice::getEffectsStack() { return &macro()->effects; }
ChildModules* TestMacroVoice::getModulatorsStack() { return &macro()->modulators; }
const Vudarar::ModulationLinksModel* TestMacroVoice::getModulationLinksOf(VorPlugin* modulator)
{
    SourceModule* source = macro()->linkedModulator;
    return modulator == source ? &source->links : nullptr;
}

class MacroVoiceTest : public SingletonFixture {
protected:
    // The list gets a plain pointer while `owned` keeps the module alive. The returned pointer
    // stays valid when `owned` grows, because only the handles move.
    GainEffect* addGain(FixedChildModules& list, int level, const VorPluginInfo* record = &kGainEffectInfo)
    {
        auto module = makeRunningModule<GainEffect>(level, &instrument, "child", record);
        list.modules.push_back(module.get());
        owned.push_back(std::move(module));
        return static_cast<GainEffect*>(owned.back().get());
    }

    // The container, started at level 0 after its child lists are known.
    MacroEffect& makeMacro()
    {
        // Call this after the `addGain` calls whose modules need a slot: restarting the voices
        // fixes the room for children.
        macro->start();
        macro->assignProcessingLevel(VorPlugin::kPerVoiceLevel);
        macro->restartVoices(false, false);
        return *macro;
    }

    // May return null, so callers assert on the result before using it.
    TestMacroVoice* playNote()
    {
        macro->noteOn(0, 60, 100);
        return macro->activeVoice();
    }

    // Keeps order and duplicates, so comparing the result also checks the order of the children.
    static std::vector<VorPlugin*> modulesOf(const MacroVoiceBase::ChildList& list)
    {
        std::vector<VorPlugin*> modules;
        for (auto* child : list)
            modules.push_back(child->getModule());
        return modules;
    }

    // Members are destroyed in reverse order: the container and its voices go first, then the
    // child modules, then the instrument they were created with. Keep `macro` last.
    ScopedManualTime time;
    ScopedUiThread ui;
    TestInstrument instrument;
    std::vector<ModuleHandle<VorPlugin>> owned;
    ModuleHandle<MacroEffect> macro { new MacroEffect(&instrument, "macro") };
};

} // namespace

TEST_F(MacroVoiceTest, StartsOneChildVoicePerModuleWithItselfAsParent)
{
    GainEffect* oscillator = addGain(macro->oscillators, VorPlugin::kPerVoiceLevel);
    GainEffect* perVoice = addGain(macro->effects, VorPlugin::kPerVoiceLevel);
    GainEffect* global = addGain(macro->effects, VorPlugin::kGlobalLevel);
    GainEffect* bypassed = addGain(macro->effects, VorPlugin::kPerVoiceLevel);
    // Set before the note starts, as that is when the container picks the modules that give a
    // child voice.
    bypassed->setBypassed(true);
    GainEffect* modulator = addGain(macro->modulators, VorPlugin::kGlobalLevel);
    makeMacro();

    TestMacroVoice* voice = playNote();
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(modulesOf(voice->getChildren(MacroVoiceBase::kOscillatorList)), std::vector<VorPlugin*>({ oscillator }));
    EXPECT_EQ(modulesOf(voice->getChildren(MacroVoiceBase::kEffectList)), std::vector<VorPlugin*>({ perVoice, global }))
        << "a bypassed module gives no child voice";
    EXPECT_EQ(modulesOf(voice->getChildren(MacroVoiceBase::kModulatorList)), std::vector<VorPlugin*>({ modulator }));

    EXPECT_EQ(global->activeVoiceCount(), 1u) << "a global module contributes its one voice";
    EXPECT_EQ(voice->getChildren(MacroVoiceBase::kEffectList)[1], global->activeVoice());
    // The listener is a child's link back to its container voice.
    voice->forEachChild([voice](VorPlugin::VorVoice* child) { EXPECT_EQ(child->getListener(), voice); });
    EXPECT_EQ(perVoice->activeVoice()->getNote(), 60);
    EXPECT_EQ(voice->getOwnerUid(), "macro");
    // Both lookups go by a module's instance number: the first matches the voice's own module, the
    // second searches its children.
    EXPECT_EQ(voice->selfIfOwnedBy(macro->getInstanceNumber()), voice);
    EXPECT_EQ(voice->findVoiceOf(perVoice->getInstanceNumber()), perVoice->activeVoice());
}

TEST_F(MacroVoiceTest, ReleasingPoolsPerVoiceChildrenAndKeepsSharedOnes)
{
    GainEffect* perVoice = addGain(macro->effects, VorPlugin::kPerVoiceLevel);
    GainEffect* global = addGain(macro->effects, VorPlugin::kGlobalLevel);
    makeMacro();
    TestMacroVoice* voice = playNote();
    ASSERT_NE(voice, nullptr);
    ASSERT_EQ(perVoice->activeVoiceCount(), 1u);

    macro->stopAllVoices(true);
    EXPECT_EQ(perVoice->activeVoiceCount(), 0u);
    EXPECT_EQ(global->activeVoiceCount(), 1u) << "the module's one voice outlives the parent";
    // The shared voice lives on, so its link has to be cleared; otherwise it would still point to
    // a container voice that has gone back to its pool.
    EXPECT_EQ(global->activeVoice()->getListener(), nullptr);
    // The container voice is pooled rather than deleted, so its lists can still be read here.
    EXPECT_TRUE(voice->getChildren(MacroVoiceBase::kEffectList).empty());
}

TEST_F(MacroVoiceTest, AStoppedChildLeavesEveryListWithTheOthersOrderKept)
{
    GainEffect* first = addGain(macro->effects, VorPlugin::kPerVoiceLevel);
    GainEffect* second = addGain(macro->effects, VorPlugin::kPerVoiceLevel);
    GainEffect* third = addGain(macro->effects, VorPlugin::kPerVoiceLevel);
    GainEffect* fourth = addGain(macro->effects, VorPlugin::kPerVoiceLevel);
    makeMacro();
    TestMacroVoice* voice = playNote();
    ASSERT_NE(voice, nullptr);

    // Stops the child from its own side, without the container being asked. Filling the gap with
    // the last child would give first, fourth, third, which the comparison rejects.
    second->stopAllVoices(true);
    EXPECT_EQ(modulesOf(voice->getChildren(MacroVoiceBase::kEffectList)),
              std::vector<VorPlugin*>({ first, third, fourth }));
    // Restarting replaces the module's voices, so the container must drop its pointer to the old
    // one. The new voice does not join a note that is already playing.
    fourth->restartVoices(false, false);
    EXPECT_EQ(modulesOf(voice->getChildren(MacroVoiceBase::kEffectList)), std::vector<VorPlugin*>({ first, third }))
        << "a deleted child goes too";
}

TEST_F(MacroVoiceTest, VoiceEventsReachTheirChildLists)
{
    GainEffect* oscillator = addGain(macro->oscillators, VorPlugin::kPerVoiceLevel);
    GainEffect* effect = addGain(macro->effects, VorPlugin::kPerVoiceLevel);
    // Differs from `effect` only in its info record, which is what selects it for processing while
    // bypassed.
    GainEffect* meter = addGain(macro->effects, VorPlugin::kPerVoiceLevel, &kBypassedProcessingEffectInfo);
    GainEffect* modulator = addGain(macro->modulators, VorPlugin::kPerVoiceLevel);
    makeMacro();
    TestMacroVoice* voice = playNote();
    ASSERT_NE(voice, nullptr);
    GainEffectVoice* o = oscillator->activeVoice();
    GainEffectVoice* e = effect->activeVoice();
    GainEffectVoice* m = meter->activeVoice();
    GainEffectVoice* d = modulator->activeVoice();
    // The pointers are fetched once and used to the end of the test, so no step below may release
    // these voices.
    ASSERT_TRUE(o && e && m && d);

    voice->pitchBend(0, 0.75f);
    EXPECT_EQ(o->pitchBends, 1) << "pitch bend reaches the first list only";
    EXPECT_EQ(e->pitchBends + m->pitchBends + d->pitchBends, 0);
    voice->onPitchBendChanged(1.5f);
    EXPECT_EQ(o->bendSemitones, 1.5f) << "the bend in semitones reaches the first list only";
    EXPECT_EQ(e->bendSemitones + m->bendSemitones + d->bendSemitones, 0.0f);

    float left[4] = {};
    float right[4] = {};
    float* inputs[] = { left, right };
    voice->processWhileBypassed(inputs, 0, 4);
    EXPECT_EQ(m->bypassedSamples, 4) << "only effects processed while bypassed (0x400)";
    EXPECT_EQ(o->bypassedSamples + e->bypassedSamples + d->bypassedSamples, 0);

    // Goes through the container module, unlike the direct calls on the voice around it.
    macro->noteOff(0, 60, 0);
    EXPECT_EQ(o->noteOffs, 1);
    EXPECT_EQ(d->noteOffs, 1);
    EXPECT_EQ(e->noteOffs + m->noteOffs, 0) << "effects get no note-off";

    // These five calls are meant to reach all four children once each; the loop further down
    // checks their counters together.
    voice->setNoteAndVelocity(62, 90);
    voice->noteOffWhileSustained(64);
    voice->resetFadeout();
    voice->reset();
    voice->applyGlobalModulations();
    for (GainEffectVoice* child : { o, e, m, d })
        ASSERT_EQ(child->triggers, 1) << "the note-on triggered every child once";
    // The number of refreshes caused by the note-on is left open, so the check is relative. One
    // child's count serves for all four, which also requires them to have been equal before.
    const int refreshesBefore = o->refreshes;
    voice->trigger();
    voice->refreshDerivedValues();
    for (GainEffectVoice* child : { o, e, m, d }) {
        EXPECT_EQ(child->triggers, 2);
        EXPECT_EQ(child->refreshes, refreshesBefore + 1);
        EXPECT_EQ(child->noteChanges, 1);
        EXPECT_EQ(child->sustainedNoteOffs, 1);
        EXPECT_EQ(child->fadeResets, 1);
        EXPECT_EQ(child->resets, 1);
        EXPECT_EQ(child->globalModulations, 1);
    }
    // The new note is kept by the container voice itself as well as passed on.
    EXPECT_EQ(voice->getNote(), 62);
}

TEST_F(MacroVoiceTest, LinksTheModulatorsToTheirTargetsAmongTheChildren)
{
    GainEffect* target = addGain(macro->effects, VorPlugin::kPerVoiceLevel);
    GainEffect* outside = addGain(macro->effects, VorPlugin::kPerVoiceLevel);
    outside->setBypassed(true);
    auto source = makeRunningModule<SourceModule>(VorPlugin::kPerVoiceLevel, &instrument, "src");
    // Added by hand because `addGain` makes only gain effects. Setting `linkedModulator` is what
    // makes `getModulationLinksOf` return this module's links.
    macro->modulators.modules.push_back(source.get());
    macro->linkedModulator = source.get();
    // One link each to a child with a voice, to a bypassed child without one and to the container
    // itself. They must be in place before the note, which is when links are connected.
    for (const std::uint64_t instance : { target->getInstanceNumber(), outside->getInstanceNumber(),
                                          macro->getInstanceNumber() }) {
        const int link = source->links.addLink();
        source->links.setLinkTargetInstance(link, instance);
        source->links.setLinkTargetParameter(link, VorEffect::kDryWetParameter);
    }
    makeMacro();

    TestMacroVoice* voice = playNote();
    ASSERT_NE(voice, nullptr);
    ASSERT_EQ(voice->getChildren(MacroVoiceBase::kModulatorList).size(), 1u);
    // The child list holds plain module voices, so the modulation side is reached by a cast.
    auto* sourceVoice = dynamic_cast<SourceVoice*>(voice->getChildren(MacroVoiceBase::kModulatorList)[0]);
    ASSERT_NE(sourceVoice, nullptr);
    EXPECT_EQ(target->activeVoice()->getNumLinks(), 1u);
    EXPECT_EQ(voice->getNumLinks(), 1u) << "a link to the container reaches its own voice";
    // The qualified name picks the count of outgoing links. Of the three links two connect: one to
    // `target` and one to the container.
    EXPECT_EQ(sourceVoice->ModulationSource::getNumLinks(), 2u) << "the bypassed module's link is skipped";

    macro->stopAllVoices(true);
    // Links must go when the note ends, or a pooled voice would still be modulated.
    EXPECT_EQ(voice->getNumLinks(), 0u);
    EXPECT_EQ(source->pool.getNumFree(), SourceModule::kLinks) << "every link went back to the pool";
}

TEST_F(MacroVoiceTest, StartingAndReleasingChildrenAllocatesNothing)
{
    addGain(macro->oscillators, VorPlugin::kPerVoiceLevel);
    addGain(macro->effects, VorPlugin::kPerVoiceLevel);
    addGain(macro->effects, VorPlugin::kGlobalLevel);
    addGain(macro->modulators, VorPlugin::kPerVoiceLevel);
    makeMacro();
    // A complete note before counting starts, so that anything allocated only on first use stays
    // out of the result.
    macro->noteOn(0, 50, 100);
    macro->stopAllVoices(true);

    CountingAllocator::Scope scope;
    // Four notes overlap here, so several container voices are involved and the global effect's
    // one voice is wanted by more than one of them.
    for (int note = 60; note < 64; ++note)
        macro->noteOn(0, note, 100);
    macro->pitchBend(0, 0.2f);
    for (int note = 60; note < 64; ++note)
        macro->noteOff(0, note, 0);
    macro->stopAllVoices(true);
    EXPECT_EQ(scope.allocations(), 0u);
}

TEST_F(MacroVoiceTest, ChildrenBeyondTheReservedRoomAreDroppedWithoutGrowing)
{
    addGain(macro->effects, VorPlugin::kPerVoiceLevel);
    makeMacro();
    // Comes after `makeMacro()`, when the effect list already has room for exactly one child.
    GainEffect* late = addGain(macro->effects, VorPlugin::kPerVoiceLevel);
    TestMacroVoice* voice = playNote();
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->getChildren(MacroVoiceBase::kEffectList).size(), 1u);
    EXPECT_EQ(voice->getChildCapacity(MacroVoiceBase::kEffectList), 1u);
    // Two modules compete for one slot: the first in the list gets it, and the other is counted as
    // dropped instead of making the list grow.
    EXPECT_EQ(voice->getDroppedChildren(), 1u);
    EXPECT_EQ(late->activeVoiceCount(), 0u) << "a child without room goes back to its module";
}
