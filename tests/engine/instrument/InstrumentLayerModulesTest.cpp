/*
 * Checks how the instrument removes, refiles, notifies and copies modules, above all those that
 * live inside a layer. ModuleLayer stands in for a real layer: it holds modules, starts their
 * voices on note-ons and keeps raw pointers to those voices and to an envelope. Requests are fired
 * through the rig's events; the instrument then calls back into the layer, whose counters and
 * lists record what arrived. Because the audio thread reads the module list without a lock, each
 * change to it is made with processing suspended. The copy tests need no audio thread and look at
 * the racks directly.
 */
#include "engine/host/PluginEvents.h"
#include "engine/instrument/VorInstrument.h"
#include "engine/model/registry/PluginFactories.h"

#include "tests/support/InstrumentRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using Felu::Test::InstrumentCall;
using Felu::Test::InstrumentCallLog;
using Felu::Test::InstrumentRig;
using Felu::Test::InstrumentTestLayer;
using Felu::Test::StereoBlock;

// A test layer that holds modules: per-voice modules start a voice for every note-on and the
// layer keeps those child voices, renders them and reads its main envelope on the audio thread.
// The module list changes on the UI thread only while the instrument's processing is suspended.
class ModuleLayer : public InstrumentTestLayer {
public:
    // Size of the ring of remembered voices, and also the number of modules the list has room for
    // before it must reallocate.
    static constexpr std::size_t kHeldVoices = 64;

    ModuleLayer(IVorInstrument* instrument, const std::string& uid) : InstrumentTestLayer(instrument, uid)
    {
        modules.reserve(kHeldVoices);
    }
    // Modules still held belong to this layer, so they are destroyed with it; after
    // removeAllModules the list is empty and this does nothing more.
    ~ModuleLayer() override { destroyModules(); }

    // UI thread: a started module of `Kind` under `tag` inside the layer at `level`.
    template <typename Kind>
    Kind* addModule(const std::string& tag, const std::string& uid, int level)
    {
        // The factory picks the module by its tag, so the result is checked against the wanted
        // kind; an unknown tag or another kind gives null, which callers assert on.
        auto* module = dynamic_cast<Kind*>(
            Vudarar::GlobalFactory<Kind>::getInstance().create(tag, getOwnerInstrument(), uid));
        if (module == nullptr)
            return nullptr;
        // Creation happens before this point and needs no suspension, as nothing can reach the
        // module yet. From here until return the blocks are held off, so the audio thread sees it
        // only once it has its owner, its level and its voices.
        ScopedProcessingSuspension suspension(getOwnerInstrument());
        module->start();
        module->setOwnerInstrument(getOwnerInstrument());
        module->setOwnerLayer(this);
        module->assignProcessingLevel(level);
        module->restartVoices(false, true);
        modules.push_back(module);
        return module;
    }

    // ---- Layer services.
    bool removeModule(VorPlugin* module) override
    {
        // Noted before the lookup, so a request for a module this layer does not hold is recorded
        // as well. Tests read it to see that the instrument had suspended processing before
        // calling.
        removedWhileSuspended.push_back(suspendedNow());
        const auto found = std::find(modules.begin(), modules.end(), module);
        if (found == modules.end())
            return false;
        modules.erase(found);
        // Each remembered voice of the module must be forgotten along with it: process() asks held
        // voices whether they are finished, and would read freed memory once the module is
        // destroyed.
        for (Held& held : heldVoices)
            if (held.module == module)
                held = Held {};
        if (envelope == module)
            envelope = nullptr;
        // The layer only lets go here and does not destroy; returning true tells the caller that
        // the module is now free to be destroyed.
        module->setOwnerLayer(nullptr);
        return true;
    }
    // Unlike removeModule, this destroys what it takes out.
    void removeAllModules(bool) override { destroyModules(); }
    void refileEffects() override { ++effectRefiles; }
    void refileModulators() override { ++modulatorRefiles; }
    void setMainEnvelope(VorModulator* modulator) override { envelope = modulator; }
    void pluginNotification(std::uint32_t code) override { notifications.push_back(code); }

    // ---- Audio thread.
    void processMidiEvent(const unsigned char* bytes) override
    {
        InstrumentTestLayer::processMidiEvent(bytes);
        // A note-on with velocity 0 counts as a note-off in MIDI, so it starts no voice.
        if ((bytes[0] & 0xF0) != 0x90 || bytes[2] == 0)
            return;
        for (VorPlugin* module : modules) {
            if (module->getProcessingLevel() != VorPlugin::kPerVoiceLevel)
                continue;
            Vudarar::IVoice* voice = module->startVoice(bytes[1], bytes[2], 0, nullptr);
            // The ring keeps the latest 64 voices: the 65th, at index 64, lands in slot 0 again.
            // Overwriting a slot only forgets the pointer and does not stop the voice.
            heldVoices[nextHeld % kHeldVoices] = Held { module, voice };
            ++nextHeld;
        }
    }
    bool process(float** inputs, float** outputs, int start, int length) override
    {
        // The base layer's answer is returned unchanged; modules rendered below have no say in
        // whether the layer still sounds.
        const bool sounding = InstrumentTestLayer::process(inputs, outputs, start, length);
        for (VorPlugin* module : modules)
            module->renderVoices(inputs, outputs, start, length, false);
        // These reads are the point, not the sum. Each one touches a module's voice or the
        // envelope, so a pointer kept too long becomes visible to AddressSanitizer.
        for (const Held& held : heldVoices)
            if (held.voice != nullptr)
                touched += held.voice->isFinished() ? 0 : 1;
        if (envelope != nullptr)
            touched += envelope->getProcessingLevel();
        return sounding;
    }

    bool suspendedNow() const
    {
        // The owner is known here only through its interface, and the suspend count is read from
        // the concrete class; any other owner counts as not suspended.
        auto* instrument = dynamic_cast<VorInstrument*>(getOwnerInstrument());
        return instrument != nullptr && instrument->getSuspendCount() > 0;
    }
    bool holds(const VorPlugin* module) const { return std::find(modules.begin(), modules.end(), module) != modules.end(); }
    VorModulator* getEnvelope() const { return envelope; }

    std::vector<bool> removedWhileSuspended;
    std::vector<std::uint32_t> notifications;
    int effectRefiles = 0;
    int modulatorRefiles = 0;

private:
    // Ties a voice to its module, so a removal can find the slots to empty. A default value is an
    // empty slot, which process() skips.
    struct Held {
        VorPlugin* module = nullptr;
        Vudarar::IVoice* voice = nullptr;
    };

    void destroyModules()
    {
        std::vector<VorPlugin*> leaving;
        {
            // Only the swap and the resets run under suspension. Destruction follows after it
            // ends, which keeps the pause short and is possible because the audio thread can no
            // longer reach the modules.
            ScopedProcessingSuspension suspension(getOwnerInstrument());
            leaving.swap(modules);
            heldVoices.fill(Held {});
            envelope = nullptr;
        }
        for (VorPlugin* module : leaving)
            module->destroy();
    }

    std::vector<VorPlugin*> modules;
    std::array<Held, kHeldVoices> heldVoices {};
    // Only ever grows; the remainder by kHeldVoices gives the slot.
    std::size_t nextHeld = 0;
    VorModulator* envelope = nullptr;
    std::atomic<int> touched { 0 };
};

VorLayerBase* createModuleLayer(VorInstrument* instrument, const std::string& uid)
{
    // A uid passed in wins; otherwise the one left in nextTestLayerUid is taken. It is copied
    // before the clear, so that one pending name serves one layer only.
    std::string chosen = uid.empty() ? Felu::Test::nextTestLayerUid() : uid;
    Felu::Test::nextTestLayerUid().clear();
    return new ModuleLayer(instrument, chosen);
}

ModuleLayer* addModuleLayer(InstrumentRig& rig, const std::string& uid)
{
    // The creator must be installed before the layer is added, since the cast below relies on the
    // layer having been built by createModuleLayer.
    VorInstrument::installLayerCreator(&createModuleLayer);
    return static_cast<ModuleLayer*>(rig.addLayer(uid));
}

// ---- Removal inside a layer --------------------------------------------------------------

TEST(InstrumentLayerModules, ARemovalRequestTakesTheModuleOutOfItsLayerAnnouncesItThenDestroysIt)
{
    InstrumentRig rig;
    ModuleLayer* layer = addModuleLayer(rig, "Layer");
    ASSERT_NE(layer, nullptr);
    VorEffect* effect = layer->addModule<VorEffect>("@ITestFx", "LayerFx", VorPlugin::kPerVoiceLevel);
    ASSERT_NE(effect, nullptr);
    std::vector<std::string> seen;
    auto id = rig.events->pluginRemoved.addCallback([&](const std::string& uid) {
        // Records the state at the moment of the announcement: whether the layer still holds the
        // module and whether it has been destroyed. Here holds() only compares pointers, so the
        // module itself is not read.
        const bool destroyed = InstrumentCallLog::get().countOf(uid, InstrumentCall::Destroyed) > 0;
        seen.push_back(uid + (layer->holds(effect) ? " held" : " out") + (destroyed ? " destroyed" : " alive"));
    });
    // Drops the calls logged while setting up, so the count below covers the removal only.
    InstrumentCallLog::get().clear();

    rig.events->removePluginRequested.fire("LayerFx");
    // The order is fixed by this one string: already out of the layer, not yet destroyed.
    // Listeners can therefore still reach the module while they handle the event.
    EXPECT_EQ(seen, (std::vector<std::string> { "LayerFx out alive" }));
    EXPECT_EQ(layer->removedWhileSuspended, (std::vector<bool> { true }));
    EXPECT_EQ(InstrumentCallLog::get().countOf("LayerFx", InstrumentCall::Destroyed), 1);
    EXPECT_EQ(rig.instrument->findModule("LayerFx"), nullptr);
    EXPECT_EQ(rig.instrument->getSuspendCount(), 0u);

    rig.events->removePluginRequested.fire("LayerFx");
    // The layer is not asked again, yet the announcement is made a second time. Listeners must
    // cope with a uid that no longer exists.
    EXPECT_EQ(layer->removedWhileSuspended.size(), 1u) << "a second request finds nothing";
    EXPECT_EQ(seen.size(), 2u);
}

TEST(InstrumentLayerModules, RemovingTheMainEnvelopeEndsItsRole)
{
    InstrumentRig rig;
    ModuleLayer* layer = addModuleLayer(rig, "Layer");
    auto* envelope = layer->addModule<VorModulator>("@ITestMod", "Env", VorPlugin::kPerVoiceLevel);
    ASSERT_NE(envelope, nullptr);
    // No audio thread runs in this test, so the envelope can be set without a suspension.
    layer->setMainEnvelope(envelope);
    rig.events->removePluginRequested.fire("Env");
    EXPECT_EQ(layer->getEnvelope(), nullptr);
    EXPECT_EQ(rig.instrument->findModule("Env"), nullptr);
}

TEST(InstrumentLayerModules, AModuleItsLayerDoesNotLetGoIsAnnouncedButNotDestroyed)
{
    InstrumentRig rig;
    InstrumentTestLayer* layer = rig.addLayer("Plain");
    ASSERT_NE(layer, nullptr);
    // Made by the factory and only given the layer as owner, so the module is known to the
    // instrument but the plain layer has no part in keeping it.
    VorPlugin* module =
        Vudarar::GlobalFactory<VorEffect>::getInstance().create("@ITestFx", rig.instrument.get(), "Kept");
    ASSERT_NE(module, nullptr);
    module->setOwnerLayer(layer);
    std::vector<std::string> removed;
    auto id = rig.events->pluginRemoved.addCallback([&](const std::string& uid) { removed.push_back(uid); });
    InstrumentCallLog::get().clear();

    rig.events->removePluginRequested.fire("Kept");
    EXPECT_EQ(removed, (std::vector<std::string> { "Kept" }));
    // The instrument must not destroy what a layer has not released, as the layer could still be
    // using it. The module stays with the test, which unlinks and destroys it below.
    EXPECT_EQ(InstrumentCallLog::get().countOf("Kept", InstrumentCall::Destroyed), 0);
    module->setOwnerLayer(nullptr);
    module->destroy();
}

// The audio thread plays notes through a layer whose per-voice effect and main envelope the
// UI thread adds and removes by request; AddressSanitizer sees no access to a removed module.
TEST(InstrumentLayerModulesSanitized, RemovingVoiceLevelModulesAndTheEnvelopeWhileNotesSoundIsClean)
{
    InstrumentRig rig;
    ModuleLayer* layer = addModuleLayer(rig, "Layer");
    ASSERT_NE(layer, nullptr);
    layer->activeAfterRender = true;
    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };
    std::thread audio([&] {
        StereoBlock block(64);
        Felu::Test::BlockMidi midi;
        int note = 0;
        while (!done.load(std::memory_order_acquire)) {
            midi.clear();
            // Each block starts a new note without releasing any, so both per-voice modules keep
            // getting voices for the ring.
            midi.add(0, 0x90, static_cast<unsigned char>(40 + note % 40), 100);
            ++note;
            block.clearOutputs();
            rig.instrument->process(midi.events(), block.inputs(), block.outputs(), block.frames);
            blocks.fetch_add(1, std::memory_order_release);
        }
    });

    constexpr int kRounds = 60;
    for (int round = 0; round < kRounds; ++round) {
        // A fresh uid per round makes each removal request name exactly one module, even if an
        // earlier one had been left behind.
        const std::string fxUid = "Fx" + std::to_string(round);
        const std::string envUid = "Env" + std::to_string(round);
        ASSERT_NE(layer->addModule<VorEffect>("@ITestFx", fxUid, VorPlugin::kPerVoiceLevel), nullptr);
        auto* envelope = layer->addModule<VorModulator>("@ITestMod", envUid, VorPlugin::kPerVoiceLevel);
        ASSERT_NE(envelope, nullptr);
        {
            // addModule suspends by itself, but setMainEnvelope is a bare pointer write that
            // process() reads, so the caller has to suspend.
            ScopedProcessingSuspension suspension(rig.instrument.get());
            layer->setMainEnvelope(envelope);
        }
        // Three more blocks, each with a note-on, give both modules voices that the ring
        // remembers, so the removals below hit modules in use.
        const int target = blocks.load(std::memory_order_acquire) + 3;
        while (blocks.load(std::memory_order_acquire) < target)
            std::this_thread::yield();
        rig.events->removePluginRequested.fire(fxUid);
        rig.events->removePluginRequested.fire(envUid);
    }
    // Renders on after the last removal, so that a pointer left in the ring or the envelope would
    // be followed before the thread stops.
    const int target = blocks.load() + 3;
    while (blocks.load(std::memory_order_acquire) < target)
        std::this_thread::yield();
    done.store(true, std::memory_order_release);
    audio.join();
    EXPECT_EQ(layer->getEnvelope(), nullptr);
    // Two removals in each of 60 rounds give 120 entries, and each must have come in with
    // processing suspended.
    EXPECT_EQ(layer->removedWhileSuspended, std::vector<bool>(2 * kRounds, true));
    EXPECT_EQ(rig.instrument->getSuspendCount(), 0u);
}

// ---- Voice restarts ----------------------------------------------------------------------

TEST(InstrumentLayerModules, RestartedVoicesOfALayersModuleRefileThatLayer)
{
    InstrumentRig rig;
    ModuleLayer* layer = addModuleLayer(rig, "Layer");
    VorEffect* inside = layer->addModule<VorEffect>("@ITestFx", "Inside", VorPlugin::kPerVoiceLevel);
    auto* modulator = layer->addModule<VorModulator>("@ITestMod", "Mod", VorPlugin::kPerVoiceLevel);
    VorEffect* outside = rig.instrument->addEffect("@ITestFx", "Outside");
    VorModulator* globalModulator = rig.instrument->addModulator("@ITestMod", "Global");
    ASSERT_NE(inside, nullptr);
    ASSERT_NE(modulator, nullptr);
    ASSERT_NE(outside, nullptr);
    ASSERT_NE(globalModulator, nullptr);
    // Adding a module restarts its voices too, so the counts start from zero only after the setup.
    layer->effectRefiles = layer->modulatorRefiles = 0;

    inside->restartVoices(true, true);
    EXPECT_EQ(layer->effectRefiles, 1);
    modulator->restartVoices(true, true);
    EXPECT_EQ(layer->modulatorRefiles, 1);
    // Modules directly in the instrument have no layer to refile, and an event that carries no
    // module must be tolerated; neither may move the counts.
    outside->restartVoices(true, true);
    globalModulator->restartVoices(true, true);
    rig.events->effectVoicesRestarted.fire(nullptr);
    rig.events->modulatorVoicesRestarted.fire(nullptr);
    EXPECT_EQ(layer->effectRefiles, 1);
    EXPECT_EQ(layer->modulatorRefiles, 1);

    // Only the primary instrument answers.
    rig.instrument->makePrimary(false);
    // The voices restart as before, but the count stays at 1 because this instrument no longer
    // answers the event.
    inside->restartVoices(true, true);
    EXPECT_EQ(layer->effectRefiles, 1);
}

// ---- Quick slot --------------------------------------------------------------------------

TEST(InstrumentLayerModules, EveryLayerIsNotifiedBeforeAQuickSlotIsStored)
{
    InstrumentRig rig;
    ASSERT_TRUE(rig.instrument->setState(
        picojson::value(picojson::object { { "path", picojson::value("@VorInstrument") },
                                           { "uid", picojson::value("instrument") } })));
    ModuleLayer* first = addModuleLayer(rig, "First");
    ModuleLayer* second = addModuleLayer(rig, "Second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    rig.events->saveQuickSlotPresetRequested.fire("A");
    EXPECT_EQ(first->notifications, (std::vector<std::uint32_t> { VorInstrument::kPresetSaveNotification }));
    // The literal pins the value of the constant compared above: renumbering the notification
    // breaks this line even if both layers still agree.
    EXPECT_EQ(second->notifications, (std::vector<std::uint32_t> { 2u }));
    // The slot's name is the prefix of its configuration key, so slot A is stored under A.state.
    EXPECT_FALSE(rig.plugin->getConfiguration()->getString("A.state", std::string()).empty());
}

// ---- Copies ------------------------------------------------------------------------------

TEST(InstrumentDuplicate, ASealedEffectGivesAnUnsealedCopyWithAFreshUidAndTheSameSettings)
{
    InstrumentRig rig;
    VorEffect* source = rig.instrument->addEffect("@ITestFx", "Source");
    ASSERT_NE(source, nullptr);
    source->setParameter(3, 0.375f);
    // Sealed after the parameter is set, so the copy has to carry the value over but not the seal.
    source->setSealed(true);
    int updates = 0;
    auto id = rig.events->instrumentUpdated.addCallback([&updates](VorInstrument*) { ++updates; });

    VorPlugin* copy = source->duplicate();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, source);
    EXPECT_NE(copy->getUid(), "Source");
    EXPECT_FALSE(copy->getUid().empty());
    EXPECT_NE(dynamic_cast<VorEffect*>(copy), nullptr);
    EXPECT_FLOAT_EQ(copy->getParameter(3), 0.375f);
    EXPECT_FALSE(copy->isSealed());
    EXPECT_TRUE(source->isSealed());
    EXPECT_EQ(rig.instrument->getEffects().getNumPlugins(), 2u);
    // The copy is appended: the source keeps index 0 and the copy takes index 1.
    EXPECT_EQ(rig.instrument->getEffects().getPlugin(1), copy);
    // The update is posted, not sent during duplicate(), so the queue must run before the count
    // means anything. More than one update is accepted.
    rig.runUiQueue();
    EXPECT_GE(updates, 1) << "the copy is announced through the UI queue";
}

TEST(InstrumentDuplicate, ALayerGivesANewLastLayerWithTheSourcesSettings)
{
    InstrumentRig rig;
    InstrumentTestLayer* source = rig.addLayer("Source");
    // A layer between the source and the end tells the two placements apart: a copy put right
    // after its source would be at index 1, and the last place is index 2.
    ASSERT_NE(rig.addLayer("Middle"), nullptr);
    ASSERT_NE(source, nullptr);
    source->setParameter(2, 0.625f);
    VorPlugin* copy = rig.instrument->duplicatePlugin(source);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(rig.instrument->getLayers().getNumPlugins(), 3u);
    EXPECT_EQ(rig.instrument->getLayers().getPlugin(2), copy);
    EXPECT_NE(copy->getUid(), "Source");
    EXPECT_FLOAT_EQ(copy->getParameter(2), 0.625f);
}

TEST(InstrumentDuplicate, EachInstrumentLevelKindIsCopiedIntoItsOwnRack)
{
    InstrumentRig rig;
    VorPlugin* sources[] = { rig.instrument->addModulator("@ITestMod", "Mod"),
                             rig.instrument->addMidiPlayer("@ITestPlayer", "Player"),
                             rig.instrument->addUtility("@ITestUtil", "Util") };
    // The source's uid is added to failure messages, as one loop body serves three kinds.
    for (VorPlugin* source : sources) {
        ASSERT_NE(source, nullptr);
        SCOPED_TRACE(source->getUid());
        VorPlugin* copy = rig.instrument->duplicatePlugin(source);
        ASSERT_NE(copy, nullptr);
        // Compared as text, so equal keys match even if they are stored at different addresses.
        EXPECT_EQ(std::string(copy->getPluginInfo()->key), source->getPluginInfo()->key);
    }
    // Two in each rack, the source and its copy, shows that no copy was filed under another kind.
    EXPECT_EQ(rig.instrument->getModulators().getNumPlugins(), 2u);
    EXPECT_EQ(rig.instrument->getMidiPlayers().getNumPlugins(), 2u);
    EXPECT_EQ(rig.instrument->getUtilities().getNumPlugins(), 2u);
}

TEST(InstrumentDuplicate, NullAndOtherKindsGiveNoCopy)
{
    InstrumentRig rig;
    EXPECT_EQ(rig.instrument->duplicatePlugin(nullptr), nullptr);
    // A module of none of the instrument's kinds, though its record names an effect tag.
    auto* bare = new Felu::Test::InstrumentTestModule<VorPlugin>(rig.instrument.get(), "Bare",
                                                                 &Felu::Test::kInstrumentTestEffectInfo);
    // The choice of rack follows the module's C++ type, so the effect record alone does not make
    // it an effect.
    EXPECT_EQ(rig.instrument->duplicatePlugin(bare), nullptr);
    EXPECT_EQ(rig.instrument->getEffects().getNumPlugins(), 0u);
    // It was never put into a rack, so the test has to destroy it.
    bare->destroy();
}

} // namespace
