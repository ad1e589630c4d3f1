/*
 * Exercises a VorInstrument through an InstrumentRig: its parameters, uid registry, configuration
 * keys, modulation link pool, start/stop cycle and the racks that hold its modules. A test builds
 * a fresh rig, often from a JSON description, acts on rig.instrument and reads back getters, the
 * configuration or the calls that test modules recorded in InstrumentCallLog. That log is reached
 * through a static get() and outlives a single step, so tests clear it after setup and before the
 * action they measure. Effects of work done on another thread show up once the test runs the rig's
 * UI queue or timer by hand.
 */
#include "engine/instrument/VorInstrument.h"
#include "tests/support/ScaleFixtures.h"

#include "tests/support/InstrumentRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

using Felu::Test::InstrumentCall;
using Felu::Test::InstrumentCallLog;
using Felu::Test::InstrumentRig;
using Felu::Test::InstrumentTestEffect;
using Felu::Test::InstrumentTestLayer;

using Felu::Test::kFiveStepScale;

// The count covers notifications raised while action runs. One that is queued for the UI thread is
// missed unless action also runs the queue.
int countInstrumentUpdates(InstrumentRig& rig, const std::function<void()>& action)
{
    int updates = 0;
    // The callback writes to a local by reference, so it must not fire after this function
    // returns. The registration is held in id while action runs.
    auto id = rig.events->instrumentUpdated.addCallback([&updates](VorInstrument*) { ++updates; });
    action();
    return updates;
}

// A MIDI player "player", an effect "fx", a layer "layer", a modulator "mod" and a utility
// "util", added in that order; answers the layer.
InstrumentTestLayer* addOneModuleToEachRack(InstrumentRig& rig)
{
    // Tests below depend on this order: clear() is expected to destroy in the reverse of it, from
    // "util" back to "player", while start, suspend and stop follow rack orders of their own.
    rig.instrument->addMidiPlayer(Felu::Test::kInstrumentTestPlayerInfo.key, "player");
    rig.instrument->addEffect(Felu::Test::kInstrumentTestEffectInfo.key, "fx");
    InstrumentTestLayer* layer = rig.addLayer("layer");
    rig.instrument->addModulator(Felu::Test::kInstrumentTestModulatorInfo.key, "mod");
    rig.instrument->addUtility(Felu::Test::kInstrumentTestUtilityInfo.key, "util");
    return layer;
}

// ---- Parameters ----------------------------------------------------------------------

TEST(InstrumentParameters, WetIsAParameterOfEffectPluginsOnly)
{
    struct Case {
        const char* description;
        const char* name;
        float wetTarget;
    };
    // Both cases write the same 0.3. With isSynth true the slot is named "Unused" and the wet
    // target stays at 1.0, so the write has no effect; with isSynth false the target becomes 0.3.
    const Case cases[] = { { R"({"isSynth":true})", "Unused", 1.0f }, { R"({"isSynth":false})", "Wet", 0.3f } };
    for (const auto& c : cases) {
        InstrumentRig rig(c.description);
        EXPECT_EQ(rig.instrument->getParameterName(VorInstrument::kWetParameter), c.name) << c.description;
        rig.instrument->applyParameter(VorInstrument::kWetParameter, 0.3f);
        EXPECT_FLOAT_EQ(rig.instrument->wet().target, c.wetTarget) << c.description;
    }
}

TEST(InstrumentParameters, ShowsLevelInDecibelsAndTransposeInWholeSemitones)
{
    // The output gain is pinned to 1.0 so that the decibel texts depend on the parameter value
    // alone. With a gain of 2.0 the same 0.5 reads "0.0 dB", as the next test shows.
    InstrumentRig rig(R"({"instrumentOutputGain":1.0})");
    struct Case {
        int index;
        float value;
        const char* text;
    };
    // Level reads as 20 * log10(value): 0.5 gives -6.02, shown as "-6.0 dB", while 0.0005 gives
    // about -66 and is already shown as "-oo". Transpose spreads 0..1 over -12..12, so 0.75 * 24 -
    // 12 = 6.
    const Case cases[] = { { VorInstrument::kLevelParameter, 0.5f, "-6.0 dB" },
                           { VorInstrument::kLevelParameter, 1.0f, "0.0 dB" },
                           { VorInstrument::kLevelParameter, 0.0005f, "-oo" },
                           { VorInstrument::kTransposeParameter, 0.75f, "6" },
                           { VorInstrument::kTransposeParameter, 0.5f, "0" },
                           { VorInstrument::kTransposeParameter, 0.02f, "-12" },
                           { VorInstrument::kTransposeParameter, 1.0f, "12" },
                           { VorInstrument::kPanParameter, 0.5f, "C" } };
    for (const auto& c : cases)
        EXPECT_EQ(rig.instrument->getParameterDisplay(c.index, c.value), c.text) << c.index << " " << c.value;
}

TEST(InstrumentParameters, LevelFollowsTheOutputGainSetting)
{
    // The setting scales the parameter: 0.5 * 2.0 = 1.0, which is 0 dB. The gain and the displayed
    // text are both checked because they must agree.
    InstrumentRig rig(R"({"instrumentOutputGain":2.0})");
    rig.instrument->applyParameter(VorInstrument::kLevelParameter, 0.5f);
    EXPECT_FLOAT_EQ(rig.instrument->getLevelGain(), 1.0f);
    EXPECT_EQ(rig.instrument->getParameterDisplay(VorInstrument::kLevelParameter, 0.5f), "0.0 dB");
}

TEST(InstrumentParameters, PanCentreIsUnityAndAHardSideCarriesTheWholePower)
{
    InstrumentRig rig;
    // The centre is compared exactly, not within a tolerance: both gains must be 1.0, so a centred
    // pan leaves the level untouched.
    rig.instrument->applyParameter(VorInstrument::kPanParameter, 0.5f);
    EXPECT_EQ(rig.instrument->getPanLeftGain(), 1.0f);
    EXPECT_EQ(rig.instrument->getPanRightGain(), 1.0f);
    rig.instrument->applyParameter(VorInstrument::kPanParameter, 0.0f);
    // The expected gain lies just under sqrt(2) = 1.4142, and the 1e-4 tolerance is tight enough
    // to tell the two apart, so a pan law that yields the exact square root would fail here. The
    // opposite side must be exactly zero.
    EXPECT_NEAR(rig.instrument->getPanLeftGain(), 1.4136f, 1e-4f);
    EXPECT_EQ(rig.instrument->getPanRightGain(), 0.0f);
}

TEST(InstrumentParameters, TransposeTruncatesToWholeSemitones)
{
    InstrumentRig rig;
    // 0.02 is the telling case: 0.02 * 24 = 0.48, cut to 0 and lowered by 12, gives -12. Cutting
    // 0.48 - 12 = -11.52 toward zero would give -11 instead, so truncation has to come before the
    // offset.
    const std::pair<float, float> cases[] = { { 0.75f, 6.0f }, { 0.5f, 0.0f }, { 0.0f, -12.0f }, { 0.02f, -12.0f },
                                              { 1.0f, 12.0f } };
    for (const auto& [value, semitones] : cases) {
        rig.instrument->applyParameter(VorInstrument::kTransposeParameter, value);
        EXPECT_EQ(rig.instrument->getTransposeSemitones(), semitones) << value;
    }
}

TEST(InstrumentParameters, AnAppliedParameterRefreshesTheViewFromTheUiTimer)
{
    InstrumentRig rig;
    // The write comes from a second thread, which is joined before the checks. What is tested is
    // therefore which thread made the change, not a race between the two.
    std::thread audio([&] { rig.instrument->applyParameter(VorInstrument::kLevelParameter, 0.2f); });
    audio.join();
    // Off the UI thread the write must leave the refresh flag alone. The flag goes up when the
    // timer ticks, here after the rig's clock moves on by one millisecond.
    EXPECT_FALSE(rig.instrument->isRefreshPending());
    rig.time.advanceAndTick(std::chrono::milliseconds(1));
    EXPECT_TRUE(rig.instrument->isRefreshPending());
}

TEST(InstrumentParameters, DefaultsAndBipolarParameters)
{
    InstrumentRig rig;
    // Indexed by parameter number and compared with both the default and the current value, so a
    // new instrument has to start at its defaults. Parameters 1 and 2 are bipolar, with 0.5 as
    // their middle; parameter 0 also defaults to 0.5 but is not bipolar.
    const float defaults[] = { 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 1.0f };
    // A fatal check, because the table above and the loop below both assume seven parameters.
    // Adding one to the instrument means extending both.
    ASSERT_EQ(rig.instrument->getNumParameters(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(rig.instrument->getParameterDefault(i), defaults[i]) << i;
        EXPECT_EQ(rig.instrument->getParameter(i), defaults[i]) << i;
        EXPECT_EQ(rig.instrument->isParameterBipolar(i), i == 1 || i == 2) << i;
    }
    EXPECT_EQ(rig.instrument->getPath(), "@VorInstrument");
    EXPECT_EQ(rig.instrument->getPluginName(false), ".VorInstrument");
}

// ---- Uid registry --------------------------------------------------------------------

TEST(InstrumentRegistry, TakenUidsGainOneUnderscorePerAttempt)
{
    struct Case {
        const char* uid;
        std::vector<std::string> keys;
    };
    // The modules of a case ask for the same uid, and the keys list what they get in order of
    // creation. The third "Env" finds "Env" and "Env_" taken and ends up as "Env__".
    const Case cases[] = { { "osc", { "osc", "osc_" } }, { "Env", { "Env", "Env_", "Env__" } } };
    for (const auto& c : cases) {
        InstrumentRig rig;
        // Declared after the rig, so the modules are destroyed before the instrument they were
        // given.
        std::vector<std::unique_ptr<InstrumentTestEffect>> modules;
        for (std::size_t i = 0; i < c.keys.size(); ++i)
            modules.push_back(std::make_unique<InstrumentTestEffect>(rig.instrument.get(), c.uid,
                                                                     &Felu::Test::kInstrumentTestEffectInfo));
        // Checked in a second loop, once the modules of the case exist, so that a later arrival
        // which renamed or displaced an earlier one would be noticed.
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            EXPECT_EQ(modules[i]->getUid(), c.keys[i]) << c.uid;
            const auto found = rig.instrument->registry.find(c.keys[i]);
            ASSERT_TRUE(found.has_value()) << c.keys[i];
            EXPECT_EQ(*found, modules[i].get()) << c.keys[i];
        }
    }
}

TEST(InstrumentRegistry, WithoutARenamerTheFirstEntryStays)
{
    // A registry apart from the instrument's own, in which a clash of names is refused instead of
    // being resolved by a longer uid.
    PluginsRegistryHolder holder;
    InstrumentRig rig;
    std::string name = "x";
    EXPECT_TRUE(holder.registry.add(name, rig.instrument.get()));
    std::string again = "x";
    // A refused add must leave the passed string, the stored pointer and the size as they were.
    // The null pointer offered here differs from the first entry, so an overwrite would show up in
    // find().
    EXPECT_FALSE(holder.registry.add(again, nullptr));
    EXPECT_EQ(again, "x");
    EXPECT_EQ(*holder.registry.find("x"), rig.instrument.get());
    EXPECT_FALSE(holder.registry.remove("absent"));
    EXPECT_EQ(holder.registry.size(), 1u);
    std::string empty;
    EXPECT_TRUE(holder.registry.add(empty, nullptr));
    EXPECT_TRUE(holder.registry.contains(""));
}

TEST(InstrumentRegistry, TheInstrumentIsRegisteredUnderItsOwnUid)
{
    InstrumentRig rig;
    // The instrument occupies a slot in its own registry. Code that walks the registry to reach
    // modules therefore has to leave it out, which the sample rate test below checks.
    EXPECT_EQ(*rig.instrument->registry.find("instrument"), rig.instrument.get());
    EXPECT_NE(rig.instrument->findModule("instrument"), nullptr);
    EXPECT_EQ(rig.instrument->findModule("nothing"), nullptr);
}

TEST(InstrumentRegistry, AttachedModulesAreParameterTargetsUntilTheyLeave)
{
    InstrumentRig rig;
    VorEffect* effect = rig.instrument->addEffect(Felu::Test::kInstrumentTestEffectInfo.key, "fx");
    ParameterTargetModule* target = rig.instrument->findModule("fx");
    ASSERT_NE(target, nullptr);
    // The value works the other way round from the name: writing 0.0 to the bypass parameter turns
    // the bypass on.
    target->setParameter(VorPlugin::kBypassParameter, 0.0f);
    EXPECT_TRUE(effect->isBypassed());
    EXPECT_EQ(target->getParameterName(VorPlugin::kBypassParameter), "Bypass");
    // detachPlugin() hands the module back and destroy() ends it, so neither effect nor target may
    // be used from here on. The check looks the uid up again instead of using the old pointer.
    rig.instrument->getEffects().detachPlugin("fx")->destroy();
    EXPECT_EQ(rig.instrument->findModule("fx"), nullptr);
}

// ---- Configuration -------------------------------------------------------------------

struct ConfiguredInstrument {
    // The rig comes up with its default description first. The text then becomes the plugin's
    // configuration, and loadSettings() reads it; in the reverse order the instrument would read
    // its settings before the text was in place.
    explicit ConfiguredInstrument(const std::string& configurationText)
    {
        rig.plugin->getConfiguration()->setFromText(configurationText);
        rig.instrument->loadSettings();
    }
    InstrumentRig rig;
};

TEST(InstrumentConfiguration, ReadsItsSettingsWithDefaults)
{
    struct Case {
        const char* text;
        int bendUp;
        int bendDown;
        int steps;
        float inverse;
        float fineTune;
        bool bendLocked;
        bool tuningLocked;
    };
    // A missing key falls back to its default, such as 3 for both bends and 64 for the steps. The
    // inverse is 1 / steps, so 8 gives 0.125, but zero steps must give 0.0 instead of a division
    // by zero.
    const Case cases[] = {
        { "{}", 3, 3, 64, 1.0f / 64.0f, 0.0f, false, false },
        { R"({"bendSteps":0})", 3, 3, 0, 0.0f, 0.0f, false, false },
        { R"({"bendUp":12,"bendDown":2,"bendSteps":8,"masterFineTune":0.25,"bendLocked":true,"tuningLocked":true})",
          12, 2, 8, 0.125f, 0.25f, true, true },
    };
    for (const auto& c : cases) {
        ConfiguredInstrument configured(c.text);
        VorInstrument& instrument = *configured.rig.instrument;
        EXPECT_EQ(instrument.getBendUp(), c.bendUp) << c.text;
        EXPECT_EQ(instrument.getBendDown(), c.bendDown) << c.text;
        EXPECT_EQ(instrument.getBendSteps(), c.steps) << c.text;
        EXPECT_FLOAT_EQ(instrument.getBendStepsInverse(), c.inverse) << c.text;
        EXPECT_FLOAT_EQ(instrument.getMasterFineTune(), c.fineTune) << c.text;
        EXPECT_EQ(instrument.isBendLocked(), c.bendLocked) << c.text;
        EXPECT_EQ(instrument.isTuningLocked(), c.tuningLocked) << c.text;
    }
}

TEST(InstrumentConfiguration, SettersWriteTheirKeysBack)
{
    ConfiguredInstrument configured("{}");
    VorInstrument& instrument = *configured.rig.instrument;
    Vudarar::Configuration& configuration = *configured.rig.plugin->getConfiguration();
    // The values written differ from the fallbacks passed to the reads below, so a setter that
    // fails to store its key shows up as 0 or false.
    instrument.setBendUp(5);
    instrument.setBendDown(7);
    instrument.setBendSteps(16);
    instrument.setMasterFineTune(-0.5f);
    instrument.setBendLocked(true);
    instrument.setTuningLocked(true);
    EXPECT_EQ(configuration.getInt("bendUp", 0), 5);
    EXPECT_EQ(configuration.getInt("bendDown", 0), 7);
    EXPECT_EQ(configuration.getInt("bendSteps", 0), 16);
    EXPECT_FLOAT_EQ(configuration.getFloat("masterFineTune", 0.0f), -0.5f);
    EXPECT_TRUE(configuration.getBool("bendLocked", false));
    EXPECT_TRUE(configuration.getBool("tuningLocked", false));
    // The inverse has to follow the setter without another loadSettings(): 16 steps give 0.0625.
    EXPECT_FLOAT_EQ(instrument.getBendStepsInverse(), 1.0f / 16.0f);
}

TEST(InstrumentConfiguration, ATuningScaleFileLoadsIsStoredAndAnnouncedOnce)
{
    ConfiguredInstrument configured("{}");
    InstrumentRig& rig = configured.rig;
    // Five steps differ from the twelve of the default scale, so the step count alone tells which
    // scale is in use.
    const std::string path = rig.dataFolder.write("five.scl", kFiveStepScale).string();
    int announcements = 0;
    auto id = rig.events->tuningChanged.addCallback([&](VorInstrument*) { ++announcements; });

    EXPECT_TRUE(rig.instrument->setTuningScale(path));
    EXPECT_EQ(announcements, 1);
    EXPECT_EQ(rig.plugin->getConfiguration()->getString("tuningScale", ""), path);
    EXPECT_EQ(rig.instrument->getTuning().getStepsPerPeriod(), 5);

    // A failed load must change nothing: it answers false, announces nothing, and both the stored
    // path and the five-step scale stay.
    EXPECT_FALSE(rig.instrument->setTuningScale((rig.dataFolder / "missing.scl").string()));
    EXPECT_EQ(announcements, 1);
    EXPECT_EQ(rig.plugin->getConfiguration()->getString("tuningScale", ""), path);
    EXPECT_EQ(rig.instrument->getTuning().getStepsPerPeriod(), 5);

    EXPECT_TRUE(rig.instrument->setTuningScale(""));
    EXPECT_EQ(rig.instrument->getTuning().getName(), Vudarar::TuningScale::kDefaultName);
    EXPECT_EQ(rig.instrument->getTuning().getStepsPerPeriod(), 12);
}

TEST(InstrumentConfiguration, LoadingSettingsIgnoresAnUnreadableScaleAndKeepsTheReference)
{
    // The scale path cannot be read, but the two reference keys are valid and must still be
    // applied to the twelve-step scale that remains. Loading settings stays silent about it, hence
    // the alert count of zero.
    ConfiguredInstrument configured(R"({"tuningScale":"/nowhere/none.scl","tuningBaseNote":60,"tuningBaseFrequency":256.0})");
    const Vudarar::TuningScale& tuning = configured.rig.instrument->getTuning();
    EXPECT_EQ(tuning.getStepsPerPeriod(), 12);
    EXPECT_EQ(tuning.getBaseNote(), 60);
    EXPECT_FLOAT_EQ(tuning.getBaseFrequency(), 256.0f);
    EXPECT_EQ(configured.rig.alerts->count(), 0u);
}

TEST(InstrumentConfiguration, ReferenceChangesAreStoredAndAnnounced)
{
    ConfiguredInstrument configured("{}");
    InstrumentRig& rig = configured.rig;
    int announcements = 0;
    auto id = rig.events->tuningChanged.addCallback([&](VorInstrument*) { ++announcements; });
    // Each of the two setters announces its own change, which makes two in total. Note and
    // frequency are stored under separate keys.
    rig.instrument->setTuningBaseNote(57);
    rig.instrument->setTuningBaseFrequency(432.0f);
    EXPECT_EQ(announcements, 2);
    EXPECT_EQ(rig.instrument->getTuning().getBaseNote(), 57);
    EXPECT_EQ(rig.plugin->getConfiguration()->getInt("tuningBaseNote", 0), 57);
    EXPECT_FLOAT_EQ(rig.plugin->getConfiguration()->getFloat("tuningBaseFrequency", 0.0f), 432.0f);
}

// ---- Link pool -----------------------------------------------------------------------

TEST(InstrumentLinkPool, IsSizedFromTheDescription)
{
    struct Case {
        const char* description;
        std::size_t created;
    };
    // Without the key the pool holds 512 links. A negative size has to become 0 before it turns
    // into an unsigned count, where -4 would be a huge number.
    const Case cases[] = { { "{}", 512 },
                           { R"({"modulationLinksPoolSize":0})", 0 },
                           { R"({"modulationLinksPoolSize":-4})", 0 },
                           { R"({"modulationLinksPoolSize":40})", 40 } };
    for (const auto& c : cases) {
        InstrumentRig rig(c.description);
        EXPECT_EQ(rig.instrument->getLinkPool().getNumCreated(), c.created) << c.description;
        EXPECT_EQ(rig.instrument->getLinkPool().getNumFree(), c.created) << c.description;
    }
}

TEST(InstrumentLinkPool, GrowsOnTheUiSide)
{
    // Starting from an empty pool means the 16 links counted below can come from growLinkPool()
    // alone.
    InstrumentRig rig(R"({"modulationLinksPoolSize":0})");
    rig.instrument->growLinkPool(16);
    EXPECT_EQ(rig.instrument->getLinkPool().getNumCreated(), 16u);
    // A suspension taken while growing has to be given back, or processing would stay suspended
    // afterwards.
    EXPECT_EQ(rig.instrument->getSuspendCount(), 0u);
}

// ---- Lifecycle -----------------------------------------------------------------------

TEST(InstrumentLifecycle, ANewSampleRateReachesEveryRegisteredModuleButTheInstrument)
{
    InstrumentRig rig;
    rig.instrument->addEffect(Felu::Test::kInstrumentTestEffectInfo.key, "fx");
    rig.instrument->addModulator(Felu::Test::kInstrumentTestModulatorInfo.key, "mod");
    rig.instrument->addUtility(Felu::Test::kInstrumentTestUtilityInfo.key, "util");
    rig.addLayer("layer");
    // Registered without joining a rack: reached all the same.
    InstrumentTestEffect loose(rig.instrument.get(), "loose", &Felu::Test::kInstrumentTestEffectInfo);
    // Building the rig and adding modules may already have logged calls; clearing here limits the
    // log to what the setters below cause.
    InstrumentCallLog::get().clear();

    // 48000 is expected to bring no calls, so it counts as the rate already in force. 96000 below
    // is a real change and has to be passed on.
    rig.instrument->setSampleRate(48000.0f);
    EXPECT_TRUE(InstrumentCallLog::get().namesOf(InstrumentCall::SampleRate).empty());

    rig.instrument->setSampleRate(96000.0f);
    auto names = InstrumentCallLog::get().namesOf(InstrumentCall::SampleRate);
    // Sorting takes the visiting order out of the comparison, since the point is who is reached.
    // "instrument" must be absent although it is in the registry too.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "fx", "layer", "loose", "mod", "util" }));

    InstrumentCallLog::get().clear();
    rig.instrument->setBlockSize(256);
    // Five is the number of modules registered above, again without the instrument.
    EXPECT_EQ(InstrumentCallLog::get().entriesOf(InstrumentCall::BlockSize).size(), 5u);
}

TEST(InstrumentLifecycle, ClearEmptiesEveryRackInOrderAndAnnouncesOnce)
{
    InstrumentRig rig;
    InstrumentTestLayer* layer = addOneModuleToEachRack(rig);
    // Soloing the layer first gives clear() a solo state to reset. Without that reset the
    // instrument would go on pointing at a destroyed layer.
    layer->setSolo(true);
    ASSERT_EQ(rig.instrument->getSoloLayer(), layer);
    InstrumentCallLog::get().clear();

    // Five modules leave, yet listeners must hear of one update and not of five.
    const int updates = countInstrumentUpdates(rig, [&] { rig.instrument->clear(true); });

    EXPECT_EQ(InstrumentCallLog::get().namesOf(InstrumentCall::Destroyed),
              (std::vector<std::string> { "util", "mod", "layer", "fx", "player" }));
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(rig.instrument->getSoloLayer(), nullptr);
    EXPECT_EQ(rig.instrument->getSoloCount(), 0u);
    EXPECT_EQ(rig.instrument->getSuspendCount(), 0u);
    EXPECT_EQ(rig.instrument->getLayers().getNumPlugins(), 0u);
    EXPECT_FALSE(rig.instrument->registry.contains("fx"));
}

TEST(InstrumentLifecycle, StartStopSuspendAndResumeReachEveryRackInTheirOrder)
{
    InstrumentRig rig;
    addOneModuleToEachRack(rig);
    // The lists check order as well as names. Suspend and resume keep this order without the
    // layer, while stop also puts "mod" ahead of "fx".
    const std::vector<std::string> layersFirst { "layer", "fx", "mod", "player", "util" };

    InstrumentCallLog::get().clear();
    rig.instrument->start();
    EXPECT_EQ(InstrumentCallLog::get().namesOf(InstrumentCall::Start), layersFirst);
    // The log is not cleared between start, suspend and resume. namesOf() picks out one kind of
    // call, so the earlier entries do not disturb the later checks.
    rig.instrument->suspend();
    EXPECT_EQ(InstrumentCallLog::get().namesOf(InstrumentCall::Suspend),
              (std::vector<std::string> { "fx", "mod", "player", "util" }));
    rig.instrument->resume();
    EXPECT_EQ(InstrumentCallLog::get().namesOf(InstrumentCall::Resume),
              (std::vector<std::string> { "fx", "mod", "player", "util" }));
    InstrumentCallLog::get().clear();
    rig.instrument->stop();
    EXPECT_EQ(InstrumentCallLog::get().namesOf(InstrumentCall::Stop),
              (std::vector<std::string> { "mod", "fx", "player", "util" }));
    EXPECT_FALSE(rig.instrument->isStarted());
    InstrumentCallLog::get().clear();
    // Stopping an instrument that is already stopped must not reach the modules a second time.
    rig.instrument->stop();
    EXPECT_TRUE(InstrumentCallLog::get().namesOf(InstrumentCall::Stop).empty());
}

// ---- Module management ---------------------------------------------------------------

TEST(InstrumentModules, AddedModulesRunOneGlobalVoiceAtInstrumentLevel)
{
    InstrumentRig rig;
    using Adder = std::function<VorPlugin*(VorInstrument&)>;
    // The four adders share one rig and their modules stay in it, so each uses a uid of its own; a
    // repeated one would come back with an underscore.
    const std::pair<const char*, Adder> cases[] = {
        { "effect", [](VorInstrument& i) { return i.addEffect(Felu::Test::kInstrumentTestEffectInfo.key, "a"); } },
        { "modulator", [](VorInstrument& i) { return i.addModulator(Felu::Test::kInstrumentTestModulatorInfo.key, "b"); } },
        { "player", [](VorInstrument& i) { return i.addMidiPlayer(Felu::Test::kInstrumentTestPlayerInfo.key, "c"); } },
        { "utility", [](VorInstrument& i) { return i.addUtility(Felu::Test::kInstrumentTestUtilityInfo.key, "d"); } },
    };
    for (const auto& [kind, add] : cases) {
        VorPlugin* module = nullptr;
        const int updates = countInstrumentUpdates(rig, [&] { module = add(*rig.instrument); });
        ASSERT_NE(module, nullptr) << kind;
        EXPECT_EQ(updates, 1) << kind;
        EXPECT_EQ(module->getProcessingLevel(), VorPlugin::kGlobalLevel) << kind;
        EXPECT_EQ(module->getOwnerLayer(), nullptr) << kind;
        EXPECT_EQ(module->getOwnerInstrument(), rig.instrument.get()) << kind;
        // The voice manager is reached through a lease that lasts to the end of the iteration, and
        // it has to be valid before it is dereferenced. One voice must be active although no note
        // was played.
        Vudarar::VoiceManagerLease lease(module);
        ASSERT_TRUE(lease) << kind;
        EXPECT_EQ(lease->getNumActiveVoices(), 1u) << kind;
    }
    EXPECT_EQ(rig.instrument->addOscillator("@ITestFx", "osc"), nullptr);
    // A key that matches no effect makes the add answer null, so callers have to check the result
    // before using it.
    EXPECT_EQ(rig.instrument->addEffect("@NoSuchEffect", "none"), nullptr);
}

TEST(InstrumentModules, AnAdditionOffTheUiThreadIsAnnouncedOnTheUiThread)
{
    InstrumentRig rig;
    int updates = 0;
    auto id = rig.events->instrumentUpdated.addCallback([&](VorInstrument*) { ++updates; });
    std::thread other([&] { rig.instrument->addUtility(Felu::Test::kInstrumentTestUtilityInfo.key, "util"); });
    // After the join the addition is complete, yet the count is still 0: the announcement waits in
    // the UI queue until runUiQueue() delivers it.
    other.join();
    EXPECT_EQ(updates, 0);
    rig.runUiQueue();
    EXPECT_EQ(updates, 1);
}

TEST(InstrumentModules, EffectBusesAreKeptFromAttachmentToDeparture)
{
    InstrumentRig rig;
    rig.instrument->addEffect(Felu::Test::kInstrumentTestEffectInfo.key, "plain");
    VorEffect* bus = rig.instrument->addEffect(Felu::Test::kInstrumentTestBusInfo.key, "bus");
    // "plain" must not appear: being an effect is not enough to enter the list. Buses are kept in
    // the order they were added.
    EXPECT_EQ(rig.instrument->getEffectBuses(), (VorInstrument::EffectBusList { bus }));

    // While a state is applied (processing suspended) the list changes in place.
    rig.instrument->suspendProcessing();
    // The loading state is set inside the suspension and lifted before processing resumes, so the
    // list is changed while no audio runs.
    rig.instrument->setLoadingState(true);
    VorEffect* second = rig.instrument->addEffect(Felu::Test::kInstrumentTestBusInfo.key, "bus2");
    rig.instrument->setLoadingState(false);
    rig.instrument->resumeProcessing();
    EXPECT_EQ(rig.instrument->getEffectBuses(), (VorInstrument::EffectBusList { bus, second }));

    rig.instrument->getEffects().detachPlugin("bus")->destroy();
    EXPECT_EQ(rig.instrument->getEffectBuses(), (VorInstrument::EffectBusList { second }));
}

TEST(InstrumentModules, BusesClearTheirInputBeforeTheLayersOfEverySpan)
{
    InstrumentRig rig;
    rig.instrument->addEffect(Felu::Test::kInstrumentTestBusInfo.key, "bus");
    InstrumentTestLayer* layer = rig.addLayer("layer");
    layer->active = true;
    layer->activeAfterRender = true;
    // The block is rendered as one span of 128 and a remainder of 72, so the bus and the layer
    // each take two turns.
    Felu::Test::StereoBlock block(200);
    InstrumentCallLog::get().clear();
    rig.process(block);
    // sequence() keeps the two kinds of call in the order they happened. A bus that cleared its
    // input after a layer had rendered could lose what the layer put there.
    const auto order = InstrumentCallLog::get().sequence({ InstrumentCall::ClearInput, InstrumentCall::Render });
    EXPECT_EQ(order, (std::vector<std::string> { "bus", "layer", "bus", "layer" }));
    const auto clears = InstrumentCallLog::get().entriesOf(InstrumentCall::ClearInput);
    ASSERT_EQ(clears.size(), 2u);
    EXPECT_EQ(clears[0].value, 128);
    EXPECT_EQ(clears[1].value, 72);
}

TEST(InstrumentModules, StopAllVoicesReachesEveryRackAndReleasesEveryKey)
{
    InstrumentRig rig;
    addOneModuleToEachRack(rig);
    rig.instrument->noteOn(0, 60, 100);
    Vudarar::MidiKeyboardState& keys = rig.instrument->getMidiKeyboardState();
    // Takes away the change mark left by noteOn(), so that hasChanged() at the end can be true
    // because of stopAllVoices() alone.
    keys.takeChanged();
    InstrumentCallLog::get().clear();

    rig.instrument->stopAllVoices();

    EXPECT_EQ(InstrumentCallLog::get().namesOf(InstrumentCall::StopAllVoices),
              (std::vector<std::string> { "mod", "layer", "fx", "player", "util" }));
    EXPECT_FALSE(keys.isKeyDown(60));
    EXPECT_EQ(keys.getVelocity(60), 0);
    EXPECT_TRUE(keys.hasChanged());
}

TEST(InstrumentModules, AddedLayersAreStartedAttachedAndAppended)
{
    InstrumentRig rig;
    InstrumentTestLayer* first = rig.addLayer("first");
    InstrumentTestLayer* second = rig.addLayer("second");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(second->isStarted());
    EXPECT_EQ(second->getOwnerInstrument(), rig.instrument.get());
    EXPECT_EQ(rig.instrument->getLayers().getPlugin(0), first);
    EXPECT_EQ(rig.instrument->getLayers().getPlugin(1), second);
    // The creator belongs to the class and not to this rig, so the change reaches beyond this
    // instrument. It comes last because addLayer() answers null from here on.
    VorInstrument::installLayerCreator(nullptr);
    EXPECT_EQ(rig.instrument->addLayer(), nullptr);
}

} // namespace
