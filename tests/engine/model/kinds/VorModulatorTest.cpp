/*
 * Exercises a modulator's output, its saved state and above all its links to other modules. A link
 * lives in two places: in the modulator's list, which names the target by uid, and as a runtime
 * connection between a source voice and a target. The tests compare both after adding, removing,
 * renaming, restarting and loading. Requests travel as instrument events, and the instrument used
 * here answers them by calling back into the modulator. The last two tests change links on one
 * thread while another runs control ticks or walks the list under the processing mutex.
 */
#include "engine/model/kinds/VorModulator.h"

#include "engine/host/PluginEvents.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/TestInstrument.h"
#include "tests/support/TestModules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

using namespace Felu::Test;

namespace {

// An instrument with a link pool that answers link requests the way the primary instrument does.
class LinkingInstrument : public TestInstrument {
public:
    // More than the links any single test holds at one time, so the pool does not need to grow
    // during a test.
    static constexpr std::size_t kPoolSize = 64;

    LinkingInstrument()
    {
        pool.grow(kPoolSize);
        answerRequests();
    }

    Vudarar::ModulationLinkPool* getModulationLinkPool() override { return &pool; }
    void addModulationLinkRequests(std::uint64_t count) override { linkRequests += count; }

    // The callbacks run while the event is being fired, so createLink can report the new count as
    // soon as its request returns.
    void answerRequests()
    {
        holder.subscribe(events.addModulationLinkRequested, [](VorModulator* m, VorPlugin* target, int p, int o) {
            m->addModulationLink(target, p, o);
        });
        holder.subscribe(events.removeModulationLinkRequested,
                         [](VorModulator* m, unsigned long index) { m->removeLinkAt(index); });
    }
    // Drops both subscriptions. Requests to add or remove links are still fired afterwards, but
    // nothing carries them out.
    void stopAnswering() { holder.releaseCallbacks(); }

    Vudarar::ModulationLinkPool pool;
    // Sum of the counts announced through addModulationLinkRequests; links added directly do not
    // show up here.
    std::uint64_t linkRequests = 0;
    // Declared last and so destroyed first: the callbacks are gone before the pool and before the
    // events of the base class.
    picoevents::ScopedCallbacksHolder holder;
};

// A modulator whose voices output a settable value and count their output updates.
class TestModulator : public VorModulator {
public:
    // The output is a copy taken at each update, not a live read of the module. A voice whose
    // update is skipped therefore keeps its old output, which is what the freeze test looks for.
    class Voice : public ModulatorVoice {
    public:
        using ModulatorVoice::ModulatorVoice;
        void processControlRate() override
        {
            ++computed;
            // The cast holds because these voices are created by TestModulator's own voice
            // manager, which passes the module in.
            held = static_cast<TestModulator*>(module)->value;
        }
        float getOutputValue(int) override { return held; }

        int computed = 0;
        float held = 0.0f;
    };

    TestModulator(IVorInstrument* instrument, const std::string& uid) : VorModulator(instrument, uid)
    {
        resizeParameters(getNumParameters());
    }
    const VorPluginInfo* getPluginInfo() override { return &kTestModulatorInfo; }
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override
    {
        return std::make_unique<Vudarar::VoiceManager<Voice>>(this, getNumOutputs(), getVoicePoolSize());
    }
    bool hasCustomOutputNames() override { return true; }
    // Fallback for outputs without a custom name; the number is the plain index, so output 1 reads
    // "Out 1".
    std::string getDefaultOutputName(int output) override { return "Out " + std::to_string(output); }

    // Returns null when no lease is given or no voice is active. The lease ends on return, so the
    // caller gets a plain pointer and should fetch it again after the voices are restarted.
    Voice* globalVoice()
    {
        Vudarar::VoiceManagerLease lease(this);
        return lease ? static_cast<Voice*>(lease->getActiveVoice(0)) : nullptr;
    }

    float value = 0.0f;
};

// Modules made through this fixture are held by handles local to each test, so they are released
// before the instrument they point to.
class VorModulatorTest : public SingletonFixture {
protected:
    template <typename T = TestModule, typename... Args>
    ModuleHandle<T> make(int level, const std::string& uid, Args&&... args)
    {
        return makeRunningModule<T>(level, &instrument, uid, std::forward<Args>(args)...);
    }

    LinkingInstrument instrument;
};

// Answers -1 for a missing target, so that a test can tell it from a target that exists but has no
// links.
int linkCountOf(Vudarar::ModulationTarget* target) { return target != nullptr ? static_cast<int>(target->getNumLinks()) : -1; }

} // namespace

// Freezing needs a value strictly above one half: 0.5 still reads OFF and 0.51 reads ON. A frozen
// voice stops updating its output but goes on applying modulation to its own parameters.
TEST_F(VorModulatorTest, FreezeAboveHalfHoldsOutputsWhileIncomingModulationStillMovesParameters)
{
    auto modulator = make<TestModulator>(VorPlugin::kGlobalLevel, "mod");
    EXPECT_EQ(modulator->getParameterDisplay(VorModulator::kFreezeParameter, 0.5f), "OFF");
    EXPECT_EQ(modulator->getParameterDisplay(VorModulator::kFreezeParameter, 0.51f), "ON");
    EXPECT_EQ(modulator->getParameterName(3), "Mod amount");
    EXPECT_EQ(modulator->getParameterDefault(3), 1.0f);

    TestModulator::Voice* voice = modulator->globalVoice();
    ASSERT_NE(voice, nullptr);
    modulator->value = 0.3f;
    modulator->setParameter(VorModulator::kFreezeParameter, 0.5f);
    modulator->processControlRate();
    EXPECT_FALSE(voice->isFrozen());
    EXPECT_EQ(voice->getOutputValue(0), 0.3f);

    modulator->setParameter(VorModulator::kFreezeParameter, 0.6f);
    modulator->processControlRate();
    ASSERT_TRUE(voice->isFrozen());
    // Taken after the tick that froze the voice, so one further update would show as a difference.
    const int computed = voice->computed;
    modulator->value = 0.9f;
    // Written straight to the voice, as a link would do. The next tick must bring the output
    // amount to 0.25 although the output stays at 0.3.
    voice->setModulationValue(VorModulator::kModAmountParameter, 0.25f);
    modulator->processControlRate();
    EXPECT_EQ(voice->computed, computed);
    EXPECT_EQ(voice->getOutputValue(0), 0.3f);
    EXPECT_EQ(voice->getOutputAmount(), 0.25f);
}

// The neutral depth depends on the polarity: 0 for unipolar, and 0.5, the middle of the range, for
// bipolar mode 1.
TEST_F(VorModulatorTest, ABypassedModulatorIsInactiveWithANeutralDepth)
{
    auto modulator = make<TestModulator>(VorPlugin::kGlobalLevel, "mod");
    TestModulator::Voice* voice = modulator->globalVoice();
    ASSERT_NE(voice, nullptr);
    EXPECT_TRUE(voice->isActive());
    EXPECT_EQ(voice->getOutputAmount(), 1.0f);

    modulator->setParameter(VorPlugin::kBypassParameter, 0.0f);
    // The flag is set on the voice directly because no control tick runs here to bring it over
    // from the module.
    voice->setBypassed(true);
    EXPECT_FALSE(voice->isActive());
    EXPECT_EQ(voice->getOutputAmount(), 0.0f);
    modulator->setBipolarMode(1);
    EXPECT_EQ(voice->getOutputAmount(), 0.5f);
    EXPECT_EQ(voice->getOutputAmountMode(), 1);
}

// Each row loads one member and leaves the others out, so it also shows the values for absent
// members: 0, 0 and no names. A boolean "bp" becomes 0 or 1, and entries of "customOutputs" that
// are not strings are skipped.
TEST_F(VorModulatorTest, ReadsAndWritesItsStateMembers)
{
    struct Case {
        const char* extra;
        std::uint32_t bipolar;
        std::int32_t o;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        { R"("bp": true)", 1, 0, {} },
        { R"("bp": false)", 0, 0, {} },
        { R"("bp": 2)", 2, 0, {} },
        { R"("o": 4294967297)", 0, 1, {} },
        { R"("o": -5)", 0, -5, {} },
        { R"("customOutputs": ["a", 3, "b"])", 0, 0, { "a", "b" } },
    };
    for (const auto& c : cases) {
        auto modulator = make<TestModulator>(VorPlugin::kGlobalLevel, "mod");
        // A value that no row expects, so rows without "bp" prove that loading resets the mode
        // instead of keeping it.
        modulator->setBipolarMode(7);
        const std::string text = std::string(R"({"uid": "mod", "path": "@TestMod", )") + c.extra + "}";
        ASSERT_TRUE(modulator->setState(text)) << c.extra;
        EXPECT_EQ(modulator->getBipolarMode(), c.bipolar) << c.extra;
        EXPECT_EQ(modulator->getOValue(), c.o) << c.extra;
        EXPECT_EQ(modulator->getCustomOutputNames(), c.names) << c.extra;

        picojson::value state;
        modulator->getState(state);
        const auto& members = state.get<picojson::object>();
        // The links array is written even when it is empty, whereas the custom names are left out
        // when there are none.
        ASSERT_TRUE(members.at("links").is<picojson::array>());
        EXPECT_TRUE(members.at("links").get<picojson::array>().empty());
        // Saved as a number even when it was loaded as a boolean.
        EXPECT_EQ(members.at("bp").get<std::int64_t>(), c.bipolar);
        EXPECT_EQ(members.at("o").get<std::int64_t>(), c.o);
        EXPECT_EQ(members.count("customOutputs"), c.names.empty() ? 0u : 1u) << c.extra;
    }
}

// The return value is the number of links after the request, not an index. A request that adds
// nothing therefore returns the old count, and only an unknown uid gives -1.
TEST_F(VorModulatorTest, CreateLinkAnswersMinusOneForUnknownUidsAndTheCountOtherwise)
{
    auto modulator = make<TestModulator>(VorPlugin::kGlobalLevel, "mod");
    auto bipolarTarget = make<TestModulator>(VorPlugin::kGlobalLevel, "bip");
    bipolarTarget->setBipolarMode(1);
    auto target = make(VorPlugin::kGlobalLevel, "fx");

    EXPECT_EQ(modulator->createLink(0, "nobody", 3), -1);
    EXPECT_EQ(modulator->createLink(0, "fx", 3), 1);
    EXPECT_EQ(modulator->createLink(0, "bip", VorModulator::kModAmountParameter), 2);
    EXPECT_EQ(modulator->getLinks().getLinkTarget(1), "bip");
    EXPECT_EQ(modulator->getLinkPolarity(0), 0);
    // The link takes its polarity from the target, which was set to bipolar mode 1; the modulator
    // itself is still at 0.
    EXPECT_EQ(modulator->getLinkPolarity(1), 1);

    // Parameters a link cannot reach add nothing.
    for (int parameter : { -1, target->getNumParameters() })
        EXPECT_EQ(modulator->createLink(0, "fx", parameter), 2) << parameter;
    EXPECT_FALSE(modulator->addModulationLink(target.get(), target->getNumParameters(), 0));

    // With the event disabled the request does not reach the instrument, so the count stays at 2.
    instrument.events.addModulationLinkRequested.setEnabled(false);
    EXPECT_EQ(modulator->createLink(0, "fx", 3), 2);
    instrument.events.addModulationLinkRequested.setEnabled(true);

    instrument.stopAnswering();
    EXPECT_EQ(modulator->createLink(0, "fx", 3), 2);
    // Removing goes through the instrument as well. With nobody answering, both links stay.
    modulator->removeAllLinks();
    EXPECT_EQ(modulator->getNumLinks(), 2);
}

// A link can be listed without being connected. The bypass parameter belongs to the whole module
// and connects at once even on a per-voice target, while parameter 3 has to wait for a voice.
TEST_F(VorModulatorTest, ConnectsModuleWideTargetsAtOnceAndPerVoiceTargetsLater)
{
    auto modulator = make<TestModulator>(VorPlugin::kGlobalLevel, "mod");
    auto perVoice = make(VorPlugin::kPerVoiceLevel, "pv");
    auto global = make(VorPlugin::kGlobalLevel, "gl");

    ASSERT_TRUE(modulator->addModulationLink(perVoice.get(), VorPlugin::kBypassParameter, 0));
    EXPECT_EQ(linkCountOf(perVoice->getVoiceTarget(VorPlugin::kBypassParameter)), 1);
    ASSERT_TRUE(modulator->addModulationLink(perVoice.get(), 3, 0));
    // Two links are listed by now, but only the bypass link is connected at the source.
    EXPECT_EQ(modulator->globalVoice()->Vudarar::ModulationSource::getNumLinks(), 1u);
    ASSERT_TRUE(modulator->addModulationLink(global.get(), 3, 0));
    EXPECT_EQ(linkCountOf(global->activeVoice(0)), 1);
    // Changing runtime connections has to suspend processing, which the instrument counts.
    EXPECT_GT(instrument.suspendCalls, 0);

    // Removal disconnects the runtime link and leaves the others.
    modulator->removeLinkAt(2);
    // Index 2 was the link to the global module, the third one added.
    EXPECT_EQ(linkCountOf(global->activeVoice(0)), 0);
    EXPECT_EQ(linkCountOf(perVoice->getVoiceTarget(VorPlugin::kBypassParameter)), 1);
    EXPECT_EQ(modulator->getNumLinks(), 2);
}

// A per-voice modulator reaches only per-voice targets in its own layer, so a restart removes its
// links to a global module, to another layer's module and to the layer itself. A global modulator
// has no such limit. Links whose target cannot be found are kept in both cases.
TEST_F(VorModulatorTest, PerVoiceRestartDropsUnreachableTargetsWhileAGlobalModulatorKeepsAll)
{
    auto layer = make<TestLayer>(VorPlugin::kGlobalLevel, "layer");
    auto otherLayer = make<TestLayer>(VorPlugin::kGlobalLevel, "other");
    auto own = make(VorPlugin::kPerVoiceLevel, "own");
    auto own2 = make(VorPlugin::kPerVoiceLevel, "own2");
    auto ownGlobal = make(VorPlugin::kGlobalLevel, "ownGlobal");
    auto foreign = make(VorPlugin::kPerVoiceLevel, "foreign");
    own->setOwnerLayer(layer.get());
    own2->setOwnerLayer(layer.get());
    ownGlobal->setOwnerLayer(layer.get());
    foreign->setOwnerLayer(otherLayer.get());

    struct Case {
        int level;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        // One bad link (here the Bypass one) drops every link to its module.
        { VorPlugin::kPerVoiceLevel, { "own2", "gone" } },
        { VorPlugin::kGlobalLevel, { "own", "own", "own2", "ownGlobal", "foreign", "layer", "gone" } },
    };
    for (const auto& c : cases) {
        auto modulator = make<TestModulator>(c.level, "mod" + std::to_string(c.level));
        modulator->setOwnerLayer(layer.get());
        modulator->addModulationLink(own.get(), 3, 0);
        // The bypass parameter is module-wide and out of reach for a per-voice modulator; this one
        // link also costs the valid link to parameter 3 of the same module.
        modulator->addModulationLink(own.get(), VorPlugin::kBypassParameter, 0);
        modulator->addModulationLink(own2.get(), 3, 0);
        modulator->addModulationLink(ownGlobal.get(), 3, 0);
        modulator->addModulationLink(foreign.get(), 3, 0);
        modulator->addModulationLink(layer.get(), 3, 0);
        auto doomed = make(VorPlugin::kPerVoiceLevel, "gone");
        modulator->addModulationLink(doomed.get(), 3, 0);
        // The link follows the module to its new uid, and the next line renames the link alone
        // back to "gone". The result is a link naming a uid that no module has.
        doomed->setUid("gone-soon");
        modulator->renameLinkTarget("gone-soon", "gone");
        modulator->setLinkAmount(0, 0.4f);

        modulator->restartVoices(true, true);
        std::vector<std::string> kept;
        for (int i = 0; i < modulator->getNumLinks(); ++i)
            kept.push_back(modulator->getLinks().getLinkTarget(i));
        EXPECT_EQ(kept, c.kept) << c.level;
        // For the global modulator, link 0 is still the one set to 0.4. For the per-voice one, the
        // links to "own" are gone and index 0 is now "own2" with its amount of 1.
        EXPECT_EQ(modulator->getLinkAmount(0), c.level == VorPlugin::kGlobalLevel ? 0.4f : 1.0f);
    }
}

// The same link is set up on both modulators, then the target changes level. The per-voice
// modulator can no longer reach it and loses the link; the global one must keep it with each
// setting intact.
TEST_F(VorModulatorTest, ATargetTurningGlobalKeepsOnlyAGlobalModulatorsLinksWithEverySetting)
{
    auto target = make<TestModulator>(VorPlugin::kPerVoiceLevel, "target");
    auto perVoice = make<TestModulator>(VorPlugin::kPerVoiceLevel, "pv");
    auto global = make<TestModulator>(VorPlugin::kGlobalLevel, "gl");
    for (VorModulator* m : { static_cast<VorModulator*>(perVoice.get()), static_cast<VorModulator*>(global.get()) }) {
        m->addModulationLink(target.get(), 5, 0);
        m->setLinkAmount(0, 0.3f);
        m->setLinkPolarity(0, 4);
        m->enableLink(0, false);
        m->getLinks().setLinkApplyOnce(0, true);
        m->setLinkMin(0, 0.1f);
        m->setLinkMax(0, 0.7f);
        m->getLinks().setLinkXFlag(0, false);
        m->setLinkShaper(0, 6);
        m->setLinkShaperAmount(0, 0.2f);
    }

    target->setProcessingLevel(VorPlugin::kGlobalLevel);
    EXPECT_EQ(perVoice->getNumLinks(), 0);
    ASSERT_EQ(global->getNumLinks(), 1);
    EXPECT_EQ(global->getLinkAmount(0), 0.3f);
    EXPECT_EQ(global->getLinkPolarity(0), 4);
    EXPECT_FALSE(global->isLinkEnabled(0));
    EXPECT_TRUE(global->getLinks().getLinkApplyOnce(0));
    EXPECT_EQ(global->getLinkMin(0), 0.1f);
    EXPECT_EQ(global->getLinkMax(0), 0.7f);
    EXPECT_FALSE(global->getLinks().getLinkXFlag(0));
    EXPECT_EQ(global->getLinkShaper(0), 6);
    EXPECT_EQ(global->getLinkShaperAmount(0), 0.2f);
    // The voice is looked up after the level change, since the connection must lead to the
    // target's new global voice.
    EXPECT_EQ(linkCountOf(target->globalVoice()), 1);
}

// Links refer to targets by uid, so a rename has to update the list and a removal has to drop the
// entries.
TEST_F(VorModulatorTest, FollowsRenamedTargetsAndDropsLinksToRemovedOnes)
{
    ScopedUiThread uiThread;
    auto modulator = make<TestModulator>(VorPlugin::kGlobalLevel, "mod");
    auto a = make(VorPlugin::kGlobalLevel, "a");
    auto b = make(VorPlugin::kGlobalLevel, "b");
    modulator->addModulationLink(a.get(), 3, 0);
    modulator->addModulationLink(b.get(), 3, 0);
    std::vector<int> counts;
    picoevents::ScopedCallbacksHolder watcher;
    // Subscribed after both links were added, so the list records only what follows.
    watcher.subscribe(modulator->getLinks().listChangedEvent, [&counts](int n) { counts.push_back(n); });

    ASSERT_TRUE(a->setUid("a2"));
    EXPECT_EQ(modulator->getLinks().getLinkTarget(0), "a2");
    // Fires the event alone; module b still exists, which shows that the event is enough to drop
    // its link.
    instrument.events.pluginRemoved.fire("b");
    ASSERT_EQ(modulator->getNumLinks(), 1);
    EXPECT_EQ(modulator->getLinks().getLinkTarget(0), "a2");
    instrument.events.pluginRemoved.fire("nobody");
    // A single entry with the new count of 1: neither the rename nor the removal of an unknown uid
    // reports a changed list.
    EXPECT_EQ(counts, std::vector<int> { 1 });
}

// One event is fired and each started modulator appends its matching links to the same list, so
// the answers come in the order the modulators were started. The link to "other" must not appear
// in an answer.
TEST_F(VorModulatorTest, EveryStartedModulatorAnswersWhichOfItsLinksReachATarget)
{
    auto first = make<TestModulator>(VorPlugin::kGlobalLevel, "first");
    auto second = make<TestModulator>(VorPlugin::kGlobalLevel, "second");
    auto fx = make(VorPlugin::kGlobalLevel, "fx");
    auto other = make(VorPlugin::kGlobalLevel, "other");
    ASSERT_TRUE(first->addModulationLink(fx.get(), 3, 0));
    ASSERT_TRUE(first->addModulationLink(other.get(), 3, 0));
    ASSERT_TRUE(first->addModulationLink(fx.get(), 4, 0));
    ASSERT_TRUE(second->addModulationLink(fx.get(), 3, 0));
    Vudarar::ModulationLinksModel& links = first->getLinks();
    links.setLinkAmount(0, 0.25f);
    links.setLinkMin(0, 0.125f);
    links.setLinkMax(0, 0.75f);
    links.setLinkPolarity(0, 1);
    links.enableLink(0, false);
    links.setLinkApplyOnce(0, true);
    links.setLinkShaper(0, 2);
    links.setLinkXFlag(0, true);

    struct Case {
        int parameter;
        std::vector<std::string> sources;
        std::vector<int> parameters;
    };
    const Case cases[] = {
        { 3, { "first", "second" }, { 3, 3 } },
        { VorModulator::kAnyParameter, { "first", "first", "second" }, { 3, 4, 3 } },
        { 5, {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameter);
        std::vector<std::shared_ptr<Vudarar::ModulationLinkModel>> answer;
        instrument.events.linksOfTargetRequested.fire("fx", c.parameter, &answer);
        std::vector<std::string> sources;
        std::vector<int> parameters;
        for (const auto& model : answer) {
            sources.push_back(model->getSourceUid());
            parameters.push_back(static_cast<int>(model->getTargetParameter()));
            EXPECT_EQ(model->getTargetUid(), "fx");
        }
        EXPECT_EQ(sources, c.sources);
        EXPECT_EQ(parameters, c.parameters);
    }

    std::vector<std::shared_ptr<Vudarar::ModulationLinkModel>> answer;
    instrument.events.linksOfTargetRequested.fire("fx", 3, &answer);
    ASSERT_EQ(answer.size(), 2u);
    // The entry at 0 is the first link of "first", the one whose settings were changed above.
    const Vudarar::ModulationLinkModel& copy = *answer[0];
    EXPECT_FLOAT_EQ(copy.getAmount(), 0.25f);
    EXPECT_FLOAT_EQ(copy.getMin(), 0.125f);
    EXPECT_FLOAT_EQ(copy.getMax(), 0.75f);
    EXPECT_EQ(copy.getPolarity(), 1u);
    EXPECT_FALSE(copy.isEnabled());
    EXPECT_TRUE(copy.isApplyOnce());
    // Shaper and user flag keep their defaults in the copies.
    EXPECT_EQ(copy.getShaper(), Vudarar::ModulationLinkModel().getShaper());
    EXPECT_EQ(copy.getXFlag(), Vudarar::ModulationLinkModel().getXFlag());
    // A request without a list is ignored.
    instrument.events.linksOfTargetRequested.fire("fx", 3, nullptr);
}

// Loading a state stores its links aside and announces their number; the list stays empty until
// refreshParameterValues is called with true.
TEST_F(VorModulatorTest, AStateLoadKeepsItsLinksPendingUntilParametersAreRefreshed)
{
    auto source = make<TestModulator>(VorPlugin::kGlobalLevel, "src");
    auto target = make(VorPlugin::kGlobalLevel, "fx");
    source->addModulationLink(target.get(), 3, 0);
    source->addModulationLink(target.get(), 4, 0);
    source->setLinkAmount(1, 0.6f);
    picojson::value state;
    source->getState(state);

    auto loaded = make<TestModulator>(VorPlugin::kGlobalLevel, "loaded");
    ASSERT_TRUE(loaded->setState(state));
    EXPECT_EQ(loaded->getNumLinks(), 0);
    EXPECT_TRUE(loaded->hasPendingLinks());
    // One request for each of the two links in the state. The direct adds on the source did not
    // count.
    EXPECT_EQ(instrument.linkRequests, 2u);

    // A second load before the refresh replaces the pending list.
    auto& links = state.get<picojson::object>()["links"].get<picojson::array>();
    // This edits the saved state through a reference and leaves only the link to parameter 3, so a
    // leftover from the first load would show up as an extra link.
    links.pop_back();
    ASSERT_TRUE(loaded->setState(state));
    // A refresh with false does not consume the pending list.
    loaded->refreshParameterValues(false);
    EXPECT_EQ(loaded->getNumLinks(), 0);
    loaded->refreshParameterValues(true);
    EXPECT_FALSE(loaded->hasPendingLinks());
    ASSERT_EQ(loaded->getNumLinks(), 1);
    EXPECT_EQ(loaded->getLinks().getLinkTargetParameter(0), 3);
}

// Three smaller rules share this test: which links may be removed on request, how output names
// fall back, and how the load estimate is formed.
TEST_F(VorModulatorTest, RemovesOnlyUserLinksNamesOutputsAndChargesOncePerControlPeriod)
{
    auto modulator = make<TestModulator>(VorPlugin::kGlobalLevel, "mod");
    auto target = make(VorPlugin::kGlobalLevel, "fx");
    modulator->addModulationLink(target.get(), 3, 0);
    modulator->addModulationLink(target.get(), 4, 0);
    // With this flag off, a removal request is refused and returns false. The second link keeps
    // the flag it was created with and can be removed.
    modulator->getLinks().setLinkXFlag(0, false);
    EXPECT_FALSE(modulator->requestLinkRemoval(0));
    EXPECT_TRUE(modulator->requestLinkRemoval(1));
    EXPECT_EQ(modulator->getNumLinks(), 1);

    // Naming output 2 leaves the lower ones without a name of their own, so output 1 falls back to
    // its default, as does output 5 beyond the end of the names.
    modulator->setCustomOutputName(2, "Named");
    EXPECT_EQ(modulator->getOutputName(2), "Named");
    EXPECT_EQ(modulator->getOutputName(1), "Out 1");
    EXPECT_EQ(modulator->getOutputName(5), "Out 5");

    TestInstrument bare;
    TestModulator alone(&bare, "alone");
    // The estimate is the load weight from the plug-in info divided by 128; it needs neither a
    // start nor a voice.
    EXPECT_FLOAT_EQ(alone.getLoadEstimate(), kTestModulatorInfo.loadWeight / 128.0f);
}

// Control ticks belong to audio processing, where an allocation could stall a block. The counter
// covers 16 ticks of source and target with one live link.
TEST_F(VorModulatorTest, ControlTicksWithLinksNeverAllocate)
{
    auto modulator = make<TestModulator>(VorPlugin::kGlobalLevel, "mod");
    auto target = make(VorPlugin::kGlobalLevel, "fx");
    modulator->addModulationLink(target.get(), 3, 0);
    const std::size_t created = instrument.pool.getNumCreated();
    // One tick of each module runs before counting starts, so any work done on the first tick is
    // left out.
    modulator->processControlRate();
    target->processControlRate();

    CountingAllocator::Scope scope;
    for (int i = 0; i < 16; ++i) {
        // A new value on each tick, from 0 up to 0.9375, makes the link carry a real change every
        // time.
        modulator->value = static_cast<float>(i) / 16.0f;
        modulator->processControlRate();
        target->processControlRate();
    }
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_EQ(instrument.pool.getNumCreated(), created);
}

namespace {
// Has no instrument of its own; each test creates one, along with the mutex its blocks lock.
class VorModulatorConcurrency : public SingletonFixture {};
} // namespace

// Links change on the test thread while another thread runs control ticks. The test thread takes
// no lock itself, so the modulator has to suspend processing around each change.
TEST_F(VorModulatorConcurrency, LinksAddedAndRemovedWhileBlocksRenderAreSuspendedAround)
{
    {
        LinkingInstrument instrument;
        auto modulator = makeRunningModule<TestModulator>(VorPlugin::kGlobalLevel, &instrument, "mod");
        auto target = makeRunningModule<TestModule>(VorPlugin::kGlobalLevel, &instrument, "fx");
        std::atomic<bool> running { true };
        std::thread audio([&] {
            while (running.load()) {
                // Held for a whole block, so a link cannot be half connected while the two modules
                // tick.
                std::lock_guard<std::mutex> block(instrument.processingMutex);
                modulator->processControlRate();
                target->processControlRate();
            }
        });
        for (int i = 0; i < 200; ++i) {
            // The target parameter alternates between 3 and 4.
            modulator->addModulationLink(target.get(), 3 + i % 2, 0);
            if (modulator->getNumLinks() > 3)
                modulator->removeLinkAt(0);
        }
        running.store(false);
        // The thread uses the modules and the flag by reference, so it must have ended before the
        // counts are read and before these locals are destroyed.
        audio.join();
        // The count climbs to 3 and from then on each add to 4 is followed by one removal. The
        // target's voice must agree with the list.
        EXPECT_EQ(modulator->getNumLinks(), 3);
        EXPECT_EQ(linkCountOf(target->activeVoice(0)), 3);
    }
}

// Here the reader walks the list itself, not only the runtime connections. An index checked
// against the count must stay valid for the rest of the block, even though the other thread
// shrinks or clears the list.
TEST_F(VorModulatorConcurrency, BlocksReadTheLinkListWhileLinksAreAddedAndRemoved)
{
    LinkingInstrument instrument;
    auto modulator = makeRunningModule<TestModulator>(VorPlugin::kGlobalLevel, &instrument, "mod");
    auto target = makeRunningModule<TestModule>(VorPlugin::kGlobalLevel, &instrument, "fx");
    std::atomic<bool> running { true };
    // What a block does with the list: a starting voice connects its links by index,
    // host automation of a link property writes through the index.
    std::thread audio([&] {
        while (running.load()) {
            // The lock covers the entire walk, so the count and the entries read below belong to
            // the same list.
            std::lock_guard<std::mutex> block(instrument.processingMutex);
            const Vudarar::ModulationLinksModel& links = modulator->getLinks();
            for (int i = 0; i < links.getNumLinks(); ++i) {
                // An entry may be null, so it is tested before use.
                const auto& model = links.modelAt(static_cast<std::size_t>(i));
                if (model != nullptr)
                    (void)model->getTargetInstance();
                modulator->setLinkAmount(i, 0.5f);
            }
        }
    });
    for (int i = 0; i < 200; ++i) {
        modulator->addModulationLink(target.get(), 3 + i % 2, 0);
        if (i % 3 == 2)
            modulator->removeAllLinks();
        else if (modulator->getNumLinks() > 2)
            modulator->removeLinkAt(0);
    }
    running.store(false);
    audio.join();
    // The last full clear happens at i = 197; the adds at 198 and 199 leave two links.
    EXPECT_EQ(modulator->getNumLinks(), 2);
}
