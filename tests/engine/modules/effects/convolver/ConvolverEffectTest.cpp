/*
 * Checks what the convolver makes of its settings, parameters, saved states and impulse slots, by
 * driving a module and comparing counters, display texts and rendered samples. A test calls
 * makeModule() first; those that need running voices then call startWith() with a settings text
 * and, where it matters, a level. Impulses reach a slot through setImpulsePath(), a parameter or a
 * restored state, and the preparation count shows how much work that caused. Work that was put off
 * runs when the test calls tick(). Pulses serve as input, since their place and height in the
 * output show latency, routing and gain.
 */
#include "engine/modules/effects/convolver/ConvolverEffect.h"

#include "tests/engine/modules/effects/convolver/ConvolverRig.h"
#include "tests/support/RecordingAlertSink.h"
#include "tools/ImpulseGenerator.h"

#include "engine/content/VorProject.h"
#include "engine/modules/effects/convolver/ConvolverEffectVoice.h"
#include "framework/voices/VoiceManager.h"
#include "engine/modules/sampler/files/SampleMetaData.h"
#include "tests/support/ContentFixtures.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/EffectRig.h"
#include "tests/support/ManualClock.h"
#include "tests/support/MemoryImpulseSource.h"
#include "tests/support/SampleFixtures.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestInstrument.h"

#include <gtest/gtest.h>
#include <picojson.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Felu::Test;
using Vor::ConvolverEffect;

namespace {

using ConvolverEffectTest = ConvolverRig;

// A silent signal with one raised sample. The index is not checked, so `at` must stay below `n`; n
// = 0 is not allowed either, because the default `at` of 0 would already lie outside.
std::vector<float> pulse(std::size_t n, std::size_t at = 0, float value = 1.0f)
{
    std::vector<float> x(n, 0.0f);
    x[at] = value;
    return x;
}

// Values up to 1e-6 count as silence, so rounding noise from an FFT does not pass for the start of
// a response. A signal that is silent throughout gives its own size, which makes a comparison with
// an expected latency fail instead of pointing at a sample.
std::size_t firstNonZero(const std::vector<float>& x)
{
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) > 1e-6f)
            return i;
    return x.size();
}

} // namespace

TEST_F(ConvolverEffectTest, NewModuleHasItsParametersAndDisplays)
{
    makeModule();
    EXPECT_EQ(conv().getNumParameters(), 23);
    struct Case {
        int index;
        const char* expected;
    };
    // The default value of each parameter is run through the display rule, so a changed default
    // and a changed rule both show up here. The 0.0 dB of the gain agrees with
    // GainScalesTheWetSignal, where a factor of 1 belongs to the value 0.5.
    const Case cases[] = { { ConvolverEffect::kStretch, "100 %" },       { ConvolverEffect::kSustain, "100 %" },
                           { ConvolverEffect::kSustainTime, "10.00 s" }, { ConvolverEffect::kReleaseTime, "10.00 s" },
                           { ConvolverEffect::kGain, "0.0 dB" },         { ConvolverEffect::kFormat, "Single" } };
    for (const Case& c : cases)
        EXPECT_EQ(display(c.index, conv().getParameterDefault(c.index)), c.expected) << c.index;
    EXPECT_EQ(conv().getParameterName(ConvolverEffect::kReloadImpulse), "Reload Impulse");
    EXPECT_EQ(conv().getParameterName(ConvolverEffect::kImpulse2), "Impulse2");
    EXPECT_TRUE(conv().isParameterBipolar(ConvolverEffect::kStretch));
    EXPECT_FALSE(conv().isParameterBipolar(ConvolverEffect::kGain));
    // Just above the middle the format turns to Dual. The value 0.5 itself still belongs to
    // Single, as FormatSingleEmptiesTheSecondSlot shows.
    EXPECT_EQ(display(ConvolverEffect::kFormat, 0.51f), "Dual");
}

TEST_F(ConvolverEffectTest, TimesStretchAndImpulseNamesDisplayByTheirRules)
{
    makeModule({ { "impulses/a.mvcs", "{}" }, { "impulses/b.mvcs", "{}" }, { "impulses/c.mvcs", "{}" } });
    struct Case {
        int index;
        float value;
        const char* settings;
        const char* expected;
    };
    // A time is the value multiplied by its maximum: 0.05 of 10 s is 500 ms, and 0.05 of 5 s is
    // 250 ms. The text changes to seconds at 1 s. The lower end of the stretch is 100 * 100 /
    // maximum, so 400 gives 25 % and 200 gives 50 %, while the linear form starts at 100 %. Three
    // impulse names sit at value * 2: 0.26 gives 0.52 and so b. The ties fit rounding to the even
    // index, 0.5 to a and 1.5 to c.
    const Case cases[] = {
        { ConvolverEffect::kHoldTime, 0.001f, "{}", "10.0 ms" },
        { ConvolverEffect::kHoldTime, 0.05f, "{}", "500 ms" },
        { ConvolverEffect::kHoldTime, 0.1f, "{}", "1.00 s" },
        { ConvolverEffect::kHoldTime, 0.001f, "{\"holdMaxTime\":5}", "5.0 ms" },
        { ConvolverEffect::kHoldTime, 0.05f, "{\"holdMaxTime\":5}", "250 ms" },
        { ConvolverEffect::kHoldTime, 0.1f, "{\"holdMaxTime\":5}", "500 ms" },
        { ConvolverEffect::kStretch, 0.0f, "{}", "25 %" },
        { ConvolverEffect::kStretch, 1.0f, "{}", "400 %" },
        { ConvolverEffect::kStretch, 0.0f, "{\"linearStretch\":true}", "100 %" },
        { ConvolverEffect::kStretch, 1.0f, "{\"linearStretch\":true}", "400 %" },
        { ConvolverEffect::kStretch, 0.0f, "{\"maxStretch\":200}", "50 %" },
        { ConvolverEffect::kStretch, 1.0f, "{\"maxStretch\":200}", "200 %" },
        { ConvolverEffect::kImpulse1, 0.25f, "{}", "a" },
        { ConvolverEffect::kImpulse1, 0.26f, "{}", "b" },
        { ConvolverEffect::kImpulse1, 0.75f, "{}", "c" },
        { ConvolverEffect::kImpulse1, 1.0f, "{}", "c" },
    };
    for (const Case& c : cases) {
        // A settings text replaces the whole state, and keys it leaves out go back to their
        // defaults. The rows rely on this: if linearStretch survived into the maxStretch rows, the
        // value 0 would show 100 % and not 50 %.
        rig.setSettings(c.settings);
        EXPECT_EQ(display(c.index, c.value), c.expected) << c.index << " " << c.value << " " << c.settings;
    }
}

TEST_F(ConvolverEffectTest, AnEmptyImpulseListShowsDashes)
{
    // An empty list has no index that a value could select, so the display needs a text of its own
    // for this case.
    makeModule({});
    EXPECT_TRUE(conv().getSystemImpulses().empty());
    EXPECT_EQ(display(ConvolverEffect::kImpulse1, 0.5f), "---");
}

TEST_F(ConvolverEffectTest, SettingsStoreEveryKeyWithDefaultsAndReadTheLegacyKey)
{
    makeModule();
    auto& s = conv().getConvolverSettings();
    picojson::value state;
    // An empty object comes first, so that what getState() writes next is the defaults and not
    // something an earlier state left behind.
    s.setState(picojson::value(picojson::object {}));
    s.getState(state);
    // A reference into `state`, which therefore has to stay alive and unchanged while the members
    // are read.
    const auto& members = state.get<picojson::object>();
    const char* const keys[] = { "forceMonoProcessing", "useEnvelope",         "autofitEnvelope",
                                 "displayDbWaveform",   "useTwoStagesConvolver", "useBackgroundThread",
                                 "useDirectConvolver",  "shortFFtSize",        "longFFtSize",
                                 "pitchPreservingStretch", "alsoDelayDrySignal", "maxStretch",
                                 "linearStretch",       "preserveStereo",      "normalizeMode",
                                 "rmsNormalization",    "holdMaxTime",         "attackMaxTime",
                                 "decayMaxTime",        "sustainMaxTime",      "releaseMaxTime",
                                 "trimValueDB",         "clearOnTransportStop", "clearOnTransportStart" };
    // The size together with the loop below pins the exact set: 24 distinct names are looked up,
    // so a total of 24 leaves no room for an extra key.
    EXPECT_EQ(members.size(), 24u);
    for (const char* key : keys)
        EXPECT_EQ(members.count(key), 1u) << key;
    // Read as a 64-bit integer, so the block sizes have to be stored as whole numbers and not as
    // floating-point ones.
    EXPECT_EQ(members.at("shortFFtSize").get<std::int64_t>(), 128);
    EXPECT_EQ(members.at("longFFtSize").get<std::int64_t>(), 8192);
    EXPECT_TRUE(members.at("autofitEnvelope").get<bool>());
    EXPECT_DOUBLE_EQ(members.at("releaseMaxTime").get<double>(), 10.0);

    struct Case {
        const char* json;
        std::int64_t normalizeMode;
    };
    // The old key wins over normalizeMode when both are present: true gives 2 and false gives 1.
    // The first two rows store the opposite mode on purpose, since a matching one could not show
    // which key decided. Without the old key the stored mode counts, including 0, and the default
    // is 1.
    const Case legacy[] = { { "{\"gainBeforeEnvelope\":true,\"normalizeMode\":1}", 2 },
                            { "{\"gainBeforeEnvelope\":false,\"normalizeMode\":2}", 1 },
                            { "{}", 1 },
                            { "{\"normalizeMode\":0}", 0 } };
    for (const Case& c : legacy) {
        rig.setSettings(c.json);
        EXPECT_EQ(s.normalizeMode.load(), c.normalizeMode) << c.json;
    }
}

TEST_F(ConvolverEffectTest, BlockSizesAndStretchMaximumAreKeptUsable)
{
    makeModule();
    auto& s = conv().getConvolverSettings();
    struct Case {
        const char* json;
        std::int64_t shortSize;
        std::int64_t longSize;
    };
    // Sizes are clamped, while values that are not whole numbers fall back to the default. The
    // long block is never left below the short one: a short size clamped to 16384 pulls the
    // default 8192 up to 16384, and 512 with 256 ends as 512 with 512. The huge value is 2 to the
    // power of 40, whose low 32 bits are all zero, so narrowing it to 32 bits before the clamp
    // would give 0 and end at the lower limit instead of the upper one.
    const Case cases[] = {
        { "{\"shortFFtSize\":0}", 1, 8192 },
        { "{\"shortFFtSize\":-1}", 1, 8192 },
        { "{\"shortFFtSize\":1099511627776}", 16384, 16384 },
        { "{\"shortFFtSize\":1.5}", 128, 8192 },
        { "{\"shortFFtSize\":\"x\"}", 128, 8192 },
        { "{\"longFFtSize\":0}", 128, 128 },
        { "{\"longFFtSize\":1099511627776}", 128, 262144 },
        { "{\"longFFtSize\":1.5}", 128, 8192 },
        { "{\"shortFFtSize\":512,\"longFFtSize\":256}", 512, 512 },
    };
    for (const Case& c : cases) {
        rig.setSettings(c.json);
        EXPECT_EQ(s.shortFFtSize.load(), c.shortSize) << c.json;
        EXPECT_EQ(s.longFFtSize.load(), c.longSize) << c.json;
    }
    // A maximum of zero or less is not clamped to a small positive number, it falls back to the
    // default of 400. The display is checked too, because it has to use the corrected maximum and
    // not the one in the text.
    for (const char* json : { "{\"maxStretch\":0}", "{\"maxStretch\":-3}" }) {
        rig.setSettings(json);
        EXPECT_EQ(s.maxStretch.load(), 400) << json;
        EXPECT_EQ(display(ConvolverEffect::kStretch, 1.0f), "400 %") << json;
    }
}

TEST_F(ConvolverEffectTest, SettingsChooseTheEngineAndLevelZeroRunsNoWorkers)
{
    makeModule();
    struct Case {
        const char* json;
        int level;
        const char* engine;
    };
    // Two switches shape the engine: one picks two stages or a single one, the other picks the FFT
    // or the direct convolver inside it. The threaded variant additionally needs the background
    // switch and the global level. The last two rows leave that switch at its default, as the
    // first two do, and differ in the level alone, so they show that the per-voice level drops the
    // worker.
    const Case cases[] = {
        { "{}", VorPlugin::kGlobalLevel, "MultiThreadedTwoStageConvolver<FFTConvolver>" },
        { "{\"useDirectConvolver\":true}", VorPlugin::kGlobalLevel, "MultiThreadedTwoStageConvolver<DirectConvolver>" },
        { "{\"useBackgroundThread\":false}", VorPlugin::kGlobalLevel, "TwoStageConvolver<FFTConvolver>" },
        { "{\"useBackgroundThread\":false,\"useDirectConvolver\":true}", VorPlugin::kGlobalLevel,
          "TwoStageConvolver<DirectConvolver>" },
        { "{\"useTwoStagesConvolver\":false}", VorPlugin::kGlobalLevel, "FFTConvolver" },
        { "{\"useTwoStagesConvolver\":false,\"useDirectConvolver\":true}", VorPlugin::kGlobalLevel, "DirectConvolver" },
        { "{}", VorPlugin::kPerVoiceLevel, "TwoStageConvolver<FFTConvolver>" },
        { "{\"useDirectConvolver\":true}", VorPlugin::kPerVoiceLevel, "TwoStageConvolver<DirectConvolver>" },
    };
    for (const Case& c : cases) {
        startWith(c.json, c.level);
        EXPECT_EQ(engineName(), c.engine) << c.json << " level " << c.level;
    }
}

TEST_F(ConvolverEffectTest, FormatSingleEmptiesTheSecondSlot)
{
    makeModule();
    for (const float value : { 0.5f, 0.51f }) {
        // Filled anew in each round, because the round with 0.5 empties the slot and the round
        // with 0.51 needs something to keep.
        conv().setImpulsePath(1, kBig);
        rig.set(ConvolverEffect::kFormat, value);
        EXPECT_EQ(conv().getImpulse(1) == nullptr, value <= 0.5f) << value;
    }
}

TEST_F(ConvolverEffectTest, ReloadRebuildsOnlyOccupiedSlotsAndOnlyAtOne)
{
    makeModule();
    // Both slots are still empty, so a reload has nothing to prepare and the counter stays at
    // zero.
    rig.set(ConvolverEffect::kReloadImpulse, 1.0f);
    EXPECT_EQ(conv().getPreparationCount(), 0u);
    conv().setImpulsePath(1, kBig);
    const auto before = conv().getPreparationCount();
    // A value close to the top is not a reload; the reaction needs exactly 1.
    rig.set(ConvolverEffect::kReloadImpulse, 0.999f);
    EXPECT_EQ(conv().getPreparationCount(), before);
    rig.set(ConvolverEffect::kReloadImpulse, 1.0f);
    EXPECT_EQ(conv().getPreparationCount(), before + 1);
    EXPECT_EQ(conv().getImpulse(0), nullptr);
    ASSERT_NE(conv().getImpulse(1), nullptr);
    EXPECT_EQ(conv().getImpulse(1)->getPath(), kBig);
    conv().setImpulsePath(0, kRoom);
    rig.set(ConvolverEffect::kReloadImpulse, 1.0f);
    // The four are the reload of slot 1 alone, the loading of slot 0, and a reload of both slots.
    // The last reload also shows that setting 1 again triggers it without a lower value in
    // between.
    EXPECT_EQ(conv().getPreparationCount(), before + 4);
}

TEST_F(ConvolverEffectTest, ShapingEditsRebuildOnceWhenTheEditEnds)
{
    makeModule();
    rig.set(ConvolverEffect::kAttackTime, 0.2f);
    EXPECT_FALSE(conv().isShapingDirty()); // slot 0 empty: nothing marked
    conv().setImpulsePath(1, kBig);
    rig.set(ConvolverEffect::kAttackTime, 0.3f);
    EXPECT_FALSE(conv().isShapingDirty()); // slot 1 alone does not count

    conv().setImpulsePath(0, kRoom);
    const auto before = conv().getPreparationCount();
    rig.set(ConvolverEffect::kAttackTime, 0.4f); // outside an edit: marked, not rebuilt
    EXPECT_TRUE(conv().isShapingDirty());
    EXPECT_EQ(conv().getPreparationCount(), before);

    // Starting an edit clears the mark left by the change before it, and does so without a
    // rebuild: the counter is still at its old value after the three changes below. What endEdit()
    // rebuilds is therefore decided by the changes made since beginEdit().
    conv().beginEdit(ConvolverEffect::kAttackTime);
    EXPECT_FALSE(conv().isShapingDirty());
    for (float v : { 0.1f, 0.2f, 0.3f })
        rig.set(ConvolverEffect::kAttackTime, v);
    EXPECT_EQ(conv().getPreparationCount(), before);
    conv().endEdit(ConvolverEffect::kAttackTime);
    EXPECT_EQ(conv().getPreparationCount(), before + 2); // both occupied slots, once
    // The first end already used up the mark, so a second end with no change in between must not
    // prepare anything.
    conv().endEdit(ConvolverEffect::kAttackTime);
    EXPECT_EQ(conv().getPreparationCount(), before + 2);
}

TEST_F(ConvolverEffectTest, SystemImpulsesAreSortedMvcsFilesAndValuesMapBack)
{
    makeModule();
    EXPECT_EQ(conv().getSystemImpulses(), (std::vector<std::string> { "Halls/Big.mvcs", "Room.mvcs" }));
    // An entry's value is its index divided by the number of entries minus one. With two entries
    // that gives 0 / 1 = 0 for the first and 1 / 1 = 1 for the second. A name that is not in the
    // list gives -1, which no entry can have.
    EXPECT_FLOAT_EQ(conv().systemImpulseValue("Room.mvcs"), 1.0f);
    EXPECT_FLOAT_EQ(conv().systemImpulseValue("Halls/Big.mvcs"), 0.0f);
    EXPECT_FLOAT_EQ(conv().systemImpulseValue("None.mvcs"), -1.0f);
    EXPECT_EQ(display(ConvolverEffect::kImpulse1, 1.0f), "Room");
}

TEST_F(ConvolverEffectTest, AOneEntryListRestoresTheParameterToZero)
{
    // With a single entry, index / (entries - 1) would be 0 / 0, so this list length needs its own
    // answer, which is 0.
    makeModule({ { "impulses/Room.mvcs", "{}" } });
    // Moved away from 0 first, so that the 0 expected at the end has to come from the restore and
    // cannot be a value that was never touched.
    rig.set(ConvolverEffect::kImpulse1, 0.7f);
    picojson::value state;
    conv().getProgramState(state, false);
    state.get<picojson::object>()["impulse1"] = picojson::value(std::string(kRoom));
    conv().setProgramStateFromJson(state, false);
    EXPECT_FLOAT_EQ(conv().getParameter(ConvolverEffect::kImpulse1), 0.0f);
    ASSERT_NE(conv().getImpulse(0), nullptr);
    EXPECT_EQ(conv().getImpulse(0)->getPath(), kRoom);
}

TEST_F(ConvolverEffectTest, ABurstOfChoicesLoadsOnlyTheLastAfterTheDelay)
{
    makeModule();
    const auto before = conv().getPreparationCount();
    // Choices alternate between the two entries, 90 apart on the test clock. Each new choice
    // starts the delay again, so 900 pass in total without a load. The last one is i = 9, which is
    // odd and therefore sets the value 0.
    for (int i = 0; i < 10; ++i) {
        rig.set(ConvolverEffect::kImpulse2, i % 2 == 0 ? 1.0f : 0.0f);
        tick(90);
    }
    EXPECT_EQ(conv().getPreparationCount(), before);
    EXPECT_EQ(conv().getImpulse(1), nullptr);
    // Now 110 have passed since the last choice, against 90 at the check before. The delay has to
    // end between those two points.
    tick(20);
    EXPECT_EQ(conv().getPreparationCount(), before + 1);
    ASSERT_NE(conv().getImpulse(1), nullptr);
    EXPECT_EQ(conv().getImpulse(1)->getPath(), kBig); // the last choice: value 0
    // A long further wait shows that the earlier choices were dropped and are not queued behind
    // the last one.
    tick(200);
    EXPECT_EQ(conv().getPreparationCount(), before + 1);
}

TEST_F(ConvolverEffectTest, RestoreLoadsSlotsByFormatAndPointsTheParametersAtThem)
{
    makeModule();
    picojson::value state;
    conv().getProgramState(state, false);
    auto& members = state.get<picojson::object>();
    members["impulse1"] = picojson::value(std::string(kRoom));
    // The state was taken from a new module, whose format is Single. The second name is therefore
    // given although the slot must stay empty after the restore.
    members["impulse2"] = picojson::value(std::string(kBig));
    const auto versionBefore = conv().getWaveformVersion();
    const auto preparationsBefore = conv().getPreparationCount();
    conv().setProgramStateFromJson(state, false);
    EXPECT_GE(conv().getWaveformVersion(), versionBefore + 3);
    ASSERT_NE(conv().getImpulse(0), nullptr);
    EXPECT_EQ(conv().getImpulse(0)->getPath(), kRoom);
    EXPECT_EQ(conv().getImpulse(1), nullptr);
    // Room is the second of two entries, so the parameter has to follow the restored name to 1 /
    // (2 - 1) = 1.
    EXPECT_FLOAT_EQ(conv().getParameter(ConvolverEffect::kImpulse1), 1.0f);
    // Printed for information; no expectation depends on the number.
    std::printf("preparations of one module restore: %llu\n",
                static_cast<unsigned long long>(conv().getPreparationCount() - preparationsBefore));

    // Saving writes what the slots hold, not what the last restore asked for: the name given for
    // the second slot is gone, and its key is still present with an empty text.
    picojson::value saved;
    conv().getProgramState(saved, false);
    EXPECT_EQ(saved.get<picojson::object>().at("impulse1").get<std::string>(), kRoom);
    EXPECT_EQ(saved.get<picojson::object>().at("impulse2").get<std::string>(), "");

    // A state without the key empties the slot; it does not leave the earlier impulse in place.
    // `members` still refers into `state`, so the erase changes what is restored next.
    members.erase("impulse1");
    conv().setProgramStateFromJson(state, false);
    EXPECT_EQ(conv().getImpulse(0), nullptr);
}

TEST_F(ConvolverEffectTest, AWholeProgramRestoreKeepsAStoredImpulseOutsideTheSystemList)
{
    constexpr const char* kUserImpulse = "impulses/User/Plate.mvcs";
    constexpr const char* kMissingImpulse = "impulses/Gone.mvcs";
    struct Case {
        const char* stored;
        bool opens;
    };
    const Case cases[] = { { kUserImpulse, true }, { kMissingImpulse, false } };
    makeModule();
    MemoryImpulse plate;
    plate.left = { 0.5f, 0.25f };
    // Added to the source but not to the system list, so this path can be opened while no value of
    // the impulse parameter stands for it.
    source->add(kUserImpulse, plate);
    ScopedAlertSink alerts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        alerts->clear();
        picojson::value state;
        conv().getProgramState(state, false);
        state.get<picojson::object>()["impulse1"] = picojson::value(std::string(c.stored));

        conv().setProgramStateFromJson(state, false);
        // The step after a whole program has been restored. The slot must not be reloaded from its
        // parameter here: no parameter value can name these two paths, so following it would put a
        // system impulse in place of the stored one.
        conv().refreshVoicesAfterLoad();

        ASSERT_NE(conv().getImpulse(0), nullptr);
        EXPECT_EQ(conv().getImpulse(0)->getPath(), c.stored);
        // Both cases leave an impulse object in the slot. The one that cannot be opened has length
        // 0 but keeps its path, which is why the next save still writes the name.
        EXPECT_EQ(conv().getImpulse(0)->getLength() > 0, c.opens) << "a missing file leaves the slot silent";
        picojson::value saved;
        conv().getProgramState(saved, false);
        EXPECT_EQ(saved.get<picojson::object>().at("impulse1").get<std::string>(), c.stored);
        // Counted after both the restore and the refresh, so the two steps together may raise one
        // alert at most.
        ASSERT_EQ(alerts->count(), c.opens ? 0u : 1u);
        if (!c.opens) {
            EXPECT_EQ(alerts->requests()[0].title, ConvolverEffect::kMissingImpulseTitle);
            EXPECT_NE(alerts->requests()[0].message.find(std::string("\"") + kMissingImpulse + "\""), std::string::npos)
                << alerts->requests()[0].message;
        }
    }
}

TEST_F(ConvolverEffectTest, AMissingImpulseIsAlertedOnceForEachNameAndModule)
{
    constexpr const char* kGone = "impulses/Gone.mvcs";
    constexpr const char* kLost = "impulses/Lost.mvcs";
    struct Case {
        const char* stored;
        std::size_t alerts;
    };
    // Restoring the same state again (an undo, a host reload) stays quiet; a new name speaks once.
    const Case cases[] = { { kGone, 1u }, { kGone, 0u }, { kLost, 1u }, { kGone, 0u }, { kLost, 0u } };
    // Built once for the whole table, because the rows build on each other. The fourth row is the
    // telling one: Gone comes back after Lost and stays quiet, so the module remembers all names
    // it has reported. Remembering just the latest would raise a third alert.
    makeModule();
    ScopedAlertSink alerts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Emptied in each round, so the count below covers this restore alone and the quiet rows
        // can expect zero.
        alerts->clear();
        picojson::value state;
        conv().getProgramState(state, false);
        state.get<picojson::object>()["impulse1"] = picojson::value(std::string(c.stored));
        conv().setProgramStateFromJson(state, false);
        ASSERT_NE(conv().getImpulse(0), nullptr);
        EXPECT_EQ(conv().getImpulse(0)->getPath(), c.stored) << "the slot keeps the name either way";
        ASSERT_EQ(alerts->count(), c.alerts);
        if (c.alerts > 0) {
            EXPECT_NE(alerts->requests()[0].message.find(c.stored), std::string::npos) << alerts->requests()[0].message;
        }
    }
}

TEST_F(ConvolverEffectTest, AWholeProgramRestoreOfASystemImpulseStillFollowsItsParameter)
{
    makeModule();
    picojson::value state;
    conv().getProgramState(state, false);
    state.get<picojson::object>()["impulse1"] = picojson::value(std::string(kBig));
    // The counterpart to the stored impulse outside the list: this path has a parameter value, 0
    // for the first of two entries. Slot and parameter must therefore still agree after the
    // refresh.
    conv().setProgramStateFromJson(state, false);
    conv().refreshVoicesAfterLoad();
    ASSERT_NE(conv().getImpulse(0), nullptr);
    EXPECT_EQ(conv().getImpulse(0)->getPath(), kBig);
    EXPECT_FLOAT_EQ(conv().getParameter(ConvolverEffect::kImpulse1), 0.0f);
}

TEST_F(ConvolverEffectTest, EachReplacementBumpsTheWaveformVersionOnce)
{
    makeModule();
    auto version = conv().getWaveformVersion();
    // The empty path is part of the list because emptying a slot is a replacement too, and a
    // display that watches the version has to notice it.
    for (const char* path : { kRoom, kBig, "" }) {
        conv().setImpulsePath(0, path);
        EXPECT_EQ(conv().getWaveformVersion(), version + 1) << path;
        version = conv().getWaveformVersion();
    }
}

TEST_F(ConvolverEffectTest, PathsThatLeaveTheContentGiveAnEmptyImpulseAndAreKept)
{
    makeModule();
    // Four ways out of the content: a parent folder at the start, an absolute path, a backslash as
    // separator, and a path that begins inside and then climbs two levels from one folder.
    for (const char* path : { "../secret.mvcs", "/etc/passwd", "impulses\\Room.mvcs", "impulses/../../x.mvcs" }) {
        // The counter is compared around the call, so the test shows that the path is turned down
        // before the source is asked to open it, and not merely that opening failed.
        const int opens = source->opens;
        conv().setImpulsePath(0, path);
        // A refused path still gives an impulse object, of length 0, that carries the name into
        // the saved state. An empty path is different and leaves no object at all.
        ASSERT_NE(conv().getImpulse(0), nullptr) << path;
        EXPECT_EQ(conv().getImpulse(0)->getLength(), 0u) << path;
        EXPECT_EQ(source->opens, opens) << path;
        picojson::value saved;
        conv().getProgramState(saved, false);
        EXPECT_EQ(saved.get<picojson::object>().at("impulse1").get<std::string>(), path);
    }
}

TEST_F(ConvolverEffectTest, ReactionsSetOffTheUiThreadWaitForTheNextTick)
{
    makeModule();
    startWith("{\"rmsNormalization\":false,\"useBackgroundThread\":false}");
    conv().setImpulsePath(0, kRoom);
    const auto before = conv().getPreparationCount();
    // Starts at 1, so the expectation of zero can hold only if the thread really ran and stored
    // its count.
    std::size_t allocations = 1;
    std::thread audio([&] {
        // Opened inside the thread function, so that what it takes to start the thread is not part
        // of the measurement.
        CountingAllocator::Scope scope;
        conv().setParameter(ConvolverEffect::kReloadImpulse, 1.0f);
        allocations = scope.allocations();
    });
    // Joining orders the thread's write to `allocations` before the read below, which is why a
    // plain variable is enough.
    audio.join();
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(conv().getPreparationCount(), before);
    tick(1);
    EXPECT_EQ(conv().getPreparationCount(), before + 1);
}

TEST_F(ConvolverEffectTest, WetSignalLagsByTheHeadBlock)
{
    makeModule();
    // The delay equals the head block. A size that is no power of two goes down to the next one:
    // 500 gives 256, not 512.
    for (const auto& [size, latency] : { std::pair<int, std::size_t> { 512, 512 }, { 500, 256 } }) {
        startWith("{\"rmsNormalization\":false,\"useBackgroundThread\":false,\"shortFFtSize\":" +
                  std::to_string(size) + "}");
        conv().setImpulsePath(0, kRoom);
        const StereoSignal out = render(pulse(2048), pulse(2048));
        // Also shows that no dry signal comes through by default, since that would already sound
        // at sample 0.
        EXPECT_EQ(firstNonZero(out.left), latency) << size;
        EXPECT_NEAR(out.left[latency], 1.0f, 1e-5f) << size;
    }
}

TEST_F(ConvolverEffectTest, RoutingFollowsStereoModes)
{
    makeModule();
    struct Case {
        const char* settings;
        float leftIntoLeft, leftIntoRight, rightIntoLeft, rightIntoRight;
    };
    // Mono unit impulse in slot 0 only; input: left pulse 1 at 0, right pulse 1 at 1000.
    const Case cases[] = {
        { "", 1.0f, 1.0f, 0.0f, 0.0f },
        { ",\"preserveStereo\":true", 1.0f, 0.0f, 0.0f, 1.0f },
        { ",\"forceMonoProcessing\":true", 0.5f, 0.5f, 0.5f, 0.5f },
    };
    for (const Case& c : cases) {
        startWith(std::string("{\"rmsNormalization\":false,\"useBackgroundThread\":false") + c.settings + "}");
        conv().setImpulsePath(0, kRoom);
        const StereoSignal out = render(pulse(4096), pulse(4096, 1000));
        // The default head block, by which the responses lag. The pulses are 1000 samples apart,
        // so the two responses do not overlap and each input can be read off separately at 128 and
        // at 1128.
        constexpr std::size_t b = 128;
        EXPECT_NEAR(out.left[b], c.leftIntoLeft, 1e-5f) << c.settings;
        EXPECT_NEAR(out.right[b], c.leftIntoRight, 1e-5f) << c.settings;
        EXPECT_NEAR(out.left[1000 + b], c.rightIntoLeft, 1e-5f) << c.settings;
        EXPECT_NEAR(out.right[1000 + b], c.rightIntoRight, 1e-5f) << c.settings;
    }
}

TEST_F(ConvolverEffectTest, GainScalesTheWetSignal)
{
    makeModule();
    startWith("{\"rmsNormalization\":false,\"useBackgroundThread\":false}");
    conv().setImpulsePath(0, kRoom);
    // The three points fit a factor of 2 to the power of (2 * value - 1), which is about 6 dB down
    // at 0, no change in the middle and about 6 dB up at 1.
    for (const auto& [value, g] : { std::pair<float, float> { 0.0f, 0.5f }, { 0.5f, 1.0f }, { 1.0f, 2.0f } }) {
        rig.set(ConvolverEffect::kGain, value);
        rig.effect->restartVoices(false, true);
        const StereoSignal out = render(pulse(1024), pulse(1024));
        EXPECT_NEAR(out.left[128], g, 1e-5f) << value;
    }
}

TEST_F(ConvolverEffectTest, SilentSlotsLeaveTheScaledDrySignalAndCompensationDelaysIt)
{
    makeModule();
    startWith("{\"rmsNormalization\":false,\"useBackgroundThread\":false}");
    rig.set(VorEffect::kDryWetParameter, 0.25f);
    // No impulse is loaded, so what remains is the dry part, 1 - 0.25 = 0.75. It sits at sample 3,
    // where the input pulse was, because compensation is off.
    StereoSignal out = render(pulse(1024, 3), pulse(1024, 3));
    EXPECT_NEAR(out.left[3], 0.75f, 1e-6f);
    EXPECT_EQ(firstNonZero(out.left), 3u);

    startWith("{\"rmsNormalization\":false,\"useBackgroundThread\":false,\"alsoDelayDrySignal\":true}");
    rig.set(VorEffect::kDryWetParameter, 0.25f);
    conv().setImpulsePath(0, kRoom);
    out = render(pulse(1024, 3), pulse(1024, 3));
    // Pulse position plus head block, 3 + 128 = 131. An undelayed dry part would be found at 3
    // instead.
    EXPECT_EQ(firstNonZero(out.left), 131u);
    EXPECT_NEAR(out.left[131], 1.0f, 1e-5f); // dry 0.75 and wet 0.25, aligned
}

TEST_F(ConvolverEffectTest, DisplaysOfEmptyAndFilledSlots)
{
    makeModule();
    // Index 0 is the envelope, 1 and 2 are the file curves of the two slots, 3 and 4 the same
    // slots with the envelope applied. Empty slots differ by kind: a file curve is a null pointer,
    // a processed curve is an object with no samples. Callers have to handle both.
    EXPECT_EQ(conv().getNumWaveforms(), 5);
    EXPECT_EQ(conv().getName(0), "Envelope");
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(conv().getName(i), "") << i;
    EXPECT_EQ(conv().getWaveformProvider(1, 100, 1.0f), nullptr);
    EXPECT_EQ(conv().getWaveformProvider(2, 100, 1.0f), nullptr);
    EXPECT_EQ(conv().getWaveformProvider(3, 100, 1.0f)->getNumSamples(), 0u);
    EXPECT_EQ(conv().getWaveformProvider(4, 100, 1.0f)->getNumSamples(), 0u);
    EXPECT_EQ(conv().getWaveformProvider(5, 100, 1.0f), nullptr);

    conv().setImpulsePath(0, kRoom);
    EXPECT_EQ(conv().getName(1), kRoom);
    EXPECT_EQ(conv().getName(3), std::string(kRoom) + " (+env)");

    MemoryImpulse mono;
    mono.left.assign(1000, 0.25f);
    MemoryImpulse stereo = mono;
    stereo.right.assign(1000, -0.25f);
    source->add("impulses/Mono.mvcs", mono);
    source->add("impulses/Stereo.mvcs", stereo);
    conv().setImpulsePath(0, "impulses/Mono.mvcs");
    conv().setImpulsePath(1, "impulses/Stereo.mvcs");
    // getNumSamples() counts across channels, so 1000 stereo frames are 2000 samples. They are
    // interleaved, left first, which samples 0 and 1 show by their signs.
    const auto monoCurve = conv().getWaveformProvider(3, 100, 1.0f);
    const auto stereoCurve = conv().getWaveformProvider(4, 100, 1.0f);
    EXPECT_EQ(monoCurve->getNumChannels(), 1);
    EXPECT_EQ(monoCurve->getNumSamples(), 1000u);
    EXPECT_EQ(stereoCurve->getNumChannels(), 2);
    EXPECT_EQ(stereoCurve->getNumSamples(), 2000u);
    EXPECT_FLOAT_EQ(stereoCurve->getSample(0), 0.25f);
    EXPECT_FLOAT_EQ(stereoCurve->getSample(1), -0.25f);

    // The curve keeps its snapshot while the slot is replaced; a refresh follows the slot.
    conv().setImpulsePath(1, "");
    EXPECT_EQ(stereoCurve->getNumSamples(), 2000u);
    stereoCurve->refresh();
    EXPECT_EQ(stereoCurve->getNumSamples(), 0u);
}

TEST_F(ConvolverEffectTest, EnvelopeCurveFollowsTheTimesAndSustain)
{
    makeModule();
    // Times 1 / 0 / 1 / 2 / 1 s of 10 s maximums.
    rig.set(ConvolverEffect::kAttackTime, 0.1f);
    // Set explicitly, because the flat case further down relies on it: the loop that zeroes the
    // times does not include the hold.
    rig.set(ConvolverEffect::kHoldTime, 0.0f);
    rig.set(ConvolverEffect::kDecayTime, 0.1f);
    rig.set(ConvolverEffect::kSustainTime, 0.2f);
    rig.set(ConvolverEffect::kReleaseTime, 0.1f);
    rig.set(ConvolverEffect::kSustain, 0.5f);
    // The stages add up to 5 s, so 11 points lie 0.5 s apart. Point 1 is halfway up the attack,
    // point 6 is at 3 s and inside the sustain that runs from 2 s to 4 s, and point 10 is the end
    // of the release.
    const auto curve = conv().getWaveformProvider(0, 11, 1.0f);
    ASSERT_NE(curve, nullptr);
    EXPECT_NEAR(curve->getSample(6), 0.5f, 1e-5f);
    EXPECT_NEAR(curve->getSample(10), 0.0f, 1e-5f);
    // Curve1 0: a straight attack (ends at x = 0.2, points 0..2).
    EXPECT_NEAR(curve->getSample(1), 0.5f, 1e-5f);

    // One point and all times 0: no division by zero.
    for (int index : { ConvolverEffect::kAttackTime, ConvolverEffect::kDecayTime, ConvolverEffect::kSustainTime,
                       ConvolverEffect::kReleaseTime })
        rig.set(index, 0.0f);
    // Two divisors are zero at once here: the total time, and the number of points minus one.
    const auto flat = conv().getWaveformProvider(0, 1, 1.0f);
    EXPECT_TRUE(std::isfinite(flat->getSample(0)));
    const auto flatWide = conv().getWaveformProvider(0, 5, 1.0f);
    // With stages of no length there is no rise or fall to draw, so the curve is the sustain level
    // of 0.5 from end to end.
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(flatWide->getSample(i), 0.5f, 1e-6f) << i;
}


TEST_F(ConvolverEffectTest, ContentImpulsesLoadAndTheirFileCurveFollowsTheSlot)
{
    const FeluTools::GeneratedImpulse hall = FeluTools::generateImpulse();
    FeluTools::ImpulseRecipe shortRecipe;
    shortRecipe.name = "Short";
    // Half a second gives the 22050 frames expected below, so the rate is 44100; the 66150 frames
    // of the default recipe are then 1.5 s.
    shortRecipe.seconds = 0.5;
    const FeluTools::GeneratedImpulse shortOne = FeluTools::generateImpulse(shortRecipe);
    makeModule({ { hall.recordPath, hall.record },
                 { hall.dataPath, hall.data },
                 { shortOne.recordPath, shortOne.record },
                 { shortOne.dataPath, shortOne.data } });
    // Takes the in-memory source away, so that preparation reads the generated content as well.
    // The length and the stereo flag below come from those files.
    conv().setImpulseSource(nullptr);
    EXPECT_EQ(conv().getSystemImpulses(), (std::vector<std::string> { "Hall.mvcs", "Short.mvcs" }));
    conv().setImpulsePath(0, hall.recordPath);
    ASSERT_NE(conv().getImpulse(0), nullptr);
    EXPECT_EQ(conv().getImpulse(0)->getLength(), 66150u);
    EXPECT_TRUE(conv().getImpulse(0)->isStereo());

    const auto file = conv().getWaveformProvider(1, 100, 1.0f);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->getNumChannels(), 2);
    EXPECT_EQ(file->getNumSamples(), 2u * 66150u);
    // Another file in the slot: the curve reloads it in place.
    conv().setImpulsePath(0, shortOne.recordPath);
    file->refresh();
    EXPECT_EQ(file->getNumSamples(), 2u * 22050u);
    // Back to the longer file before the slot is emptied, so that the count kept afterwards is
    // known to come from this refresh.
    conv().setImpulsePath(0, hall.recordPath);
    file->refresh();
    // The slot empties: a refresh keeps what the curve had.
    conv().setImpulsePath(0, "");
    file->refresh();
    EXPECT_EQ(file->getNumSamples(), 2u * 66150u);
    // A curve that already exists keeps its samples, but asking anew for an empty slot gives none.
    EXPECT_EQ(conv().getWaveformProvider(1, 100, 1.0f), nullptr);
}

TEST_F(ConvolverEffectTest, FileCurvesShowWavAndFlacDataAndSwitchKindOnRefresh)
{
    std::vector<std::int16_t> wavPcm(2 * 1000);
    // Left counts up from 1 and right mirrors it below zero, so no sample is 0 and swapped
    // channels would show by their sign. Frame 0 is (1, -1) and frame 999 is (1000, -1000).
    for (std::size_t f = 0; f < 1000; ++f) {
        wavPcm[2 * f] = static_cast<std::int16_t>(f + 1);
        wavPcm[2 * f + 1] = static_cast<std::int16_t>(-static_cast<int>(f) - 1);
    }
    const std::vector<std::int32_t> flacPcm = testPcm(300, 2, 16);
    const FeluTools::GeneratedImpulse hall = FeluTools::generateImpulse();
    const std::string flacFormat = std::to_string(Vor::SampleMetaData::kFormatFlac);
    makeModule({ { "impulses/W.mvcs", "{\"P\":\"impulses/W.wav\",\"c\":2,\"d\":16,\"e\":1000,\"r\":44100}" },
                 { "impulses/W.wav", Riff::wave({ Riff::fmt(1, 2, 44100, 16), Riff::chunk("data", Riff::pcm16(wavPcm)) }) },
                 { "impulses/F.mvcs",
                   "{\"P\":\"impulses/F.flac\",\"c\":2,\"d\":16,\"e\":300,\"f\":" + flacFormat + ",\"r\":44100}" },
                 { "impulses/F.flac", encodeFlac(flacPcm, 2, 16, 44100) },
                 { "impulses/Gone.mvcs", "{\"P\":\"impulses/Gone.flac\",\"c\":2,\"d\":16,\"e\":300,\"r\":44100}" },
                 { hall.recordPath, hall.record },
                 { hall.dataPath, hall.data } });
    // Preparation reads from memory here; the curves read the content files.
    MemoryImpulse stereo;
    // Two frames for each path, far fewer than any of the content files hold. The sample counts
    // below can therefore not come from this source.
    stereo.left = { 1.0f, 0.5f };
    stereo.right = { 0.5f, 1.0f };
    for (const std::string& path : { std::string("impulses/W.mvcs"), std::string("impulses/F.mvcs"),
                                     std::string("impulses/Gone.mvcs"), hall.recordPath })
        source->add(path, stereo);

    conv().setImpulsePath(0, "impulses/W.mvcs");
    ASSERT_NE(conv().getImpulse(0), nullptr);
    const auto file = conv().getWaveformProvider(1, 100, 1.0f);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->getNumChannels(), 2);
    ASSERT_EQ(file->getNumSamples(), 2000u);
    // Index 1 is the right sample of frame 0, and 1998 = 2 * 999 is the left sample of the last
    // frame. WAV data is divided by 32767, while the FLAC check below divides by 32768.
    EXPECT_FLOAT_EQ(file->getSample(1), -1.0f / 32767.0f);
    EXPECT_FLOAT_EQ(file->getSample(1998), 1000.0f / 32767.0f);

    struct Step {
        const char* path;
        std::size_t samples;
    };
    // A FLAC file, the raw file, a record whose data is missing (kept), then the WAV again.
    const Step steps[] = { { "impulses/F.mvcs", 600u }, { hall.recordPath.c_str(), 2u * 66150u },
                           { "impulses/Gone.mvcs", 2u * 66150u }, { "impulses/W.mvcs", 2000u } };
    for (const Step& step : steps) {
        conv().setImpulsePath(0, step.path);
        file->refresh();
        EXPECT_EQ(file->getNumSamples(), step.samples) << step.path;
        EXPECT_EQ(file->getNumChannels(), 2) << step.path;
        if (std::string(step.path) == "impulses/F.mvcs") {
            EXPECT_NEAR(file->getSample(7), static_cast<float>(flacPcm[7]) / 32768.0f, 1e-6f);
        }
    }
    // The curve above kept its old samples for this record, but a new request has nothing to fall
    // back on and gives none.
    conv().setImpulsePath(0, "impulses/Gone.mvcs");
    EXPECT_EQ(conv().getWaveformProvider(1, 100, 1.0f), nullptr);
    conv().setImpulsePath(1, "impulses/F.mvcs");
    const auto second = conv().getWaveformProvider(2, 100, 1.0f);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getNumSamples(), 600u);
}

TEST_F(ConvolverEffectTest, PerVoicePoolSharesOnePreparedImpulseAndEveryVoiceSoundsTheSame)
{
    using SharedVoice = ConvolverEffect::Voice<fftconvolver::TwoStageConvolver<fftconvolver::FFTConvolver>>;
    // The voice type named above has to match the engine that the per-voice level chooses for
    // these settings. With another engine the casts below give null, and expectShared() reports
    // it.
    makeModule();
    // Long enough for both tail stages at these block sizes; a fixed pattern, no randomness.
    MemoryImpulse longOne;
    for (std::size_t i = 0; i < 1500; ++i) {
        // The two channels use different frequencies and decays, so a mix-up between them would
        // change the output.
        longOne.left.push_back(std::cos(0.37f * static_cast<float>(i)) * std::exp(-0.003f * static_cast<float>(i)));
        longOne.right.push_back(std::sin(0.21f * static_cast<float>(i)) * std::exp(-0.004f * static_cast<float>(i)));
    }
    source->add("impulses/Long.mvcs", longOne);
    const char* settings = "{\"rmsNormalization\":false,\"shortFFtSize\":32,\"longFFtSize\":256}";
    conv().setImpulsePath(0, "impulses/Long.mvcs");
    startWith(settings, VorPlugin::kPerVoiceLevel);

    // Lists the pool as raw pointers. The lease ends when the lambda returns, so the pointers hold
    // only as long as the pool is not rebuilt; callers fetch the list again after a change.
    // Without a lease the list is empty, which the size check in expectShared() catches.
    const auto voices = [&]() {
        std::vector<SharedVoice*> all;
        Vudarar::VoiceManagerLease lease(rig.effect.get());
        for (std::size_t i = 0; lease && i < lease->getPoolSize(); ++i)
            all.push_back(dynamic_cast<SharedVoice*>(lease->getPooledVoice(i)));
        return all;
    };
    // Compares the address of the prepared data and not its content: equal addresses mean one copy
    // for the whole pool. An assertion that fails in here leaves this lambda, not the test.
    const auto expectShared = [&](const char* when) {
        const std::vector<SharedVoice*> all = voices();
        ASSERT_GT(all.size(), 1u) << when;
        ASSERT_NE(all.front(), nullptr) << when;
        const void* data = all.front()->getImpulseData(0);
        EXPECT_NE(data, nullptr) << when;
        for (SharedVoice* voice : all) {
            ASSERT_NE(voice, nullptr) << when;
            EXPECT_EQ(voice->getImpulseData(0), data) << when;
            EXPECT_EQ(voice->getImpulseData(1), nullptr) << when;
        }
    };
    expectShared("pool built");
    // A new impulse handed to the running pool is shared as well.
    conv().setImpulsePath(0, kBig);
    // Going through another impulse first makes this a real change, and the long one has to be
    // back in the slot for the output comparison below.
    conv().setImpulsePath(0, "impulses/Long.mvcs");
    expectShared("impulse changed");

    // Every voice (the preparing one and the sharing ones) gives the same output.
    constexpr std::size_t kFrames = 2048;
    std::vector<float> inL(kFrames), inR(kFrames);
    for (std::size_t i = 0; i < kFrames; ++i) {
        inL[i] = std::sin(0.05f * static_cast<float>(i));
        // Pulses every 97 samples do not line up with the blocks of 32 and 256, so they fall at
        // changing places within a block.
        inR[i] = i % 97 == 0 ? 1.0f : 0.0f;
    }
    std::vector<std::vector<float>> outputs;
    for (SharedVoice* voice : voices()) {
        // Removes whatever the voice still holds from earlier input, so that all voices start from
        // the same state.
        voice->clear();
        // Fresh copies of the input for each voice, because processBlock() gets writable pointers
        // and one voice must not be able to change what the next one hears.
        std::vector<float> l = inL, r = inR, oL(kFrames), oR(kFrames);
        float* in[2] = { l.data(), r.data() };
        float* out[2] = { oL.data(), oR.data() };
        voice->processBlock(in, out, kFrames);
        // Right is appended to left, so that one comparison covers both channels.
        oL.insert(oL.end(), oR.begin(), oR.end());
        outputs.push_back(oL);
    }
    float energy = 0.0f;
    for (const float x : outputs.front())
        energy += x * x;
    // Without this, voices that all stay silent would pass the comparison below.
    EXPECT_GT(energy, 1.0f);
    // Compared without a tolerance: with the same shared data, the same input and a cleared state,
    // the results have to be identical.
    for (std::size_t v = 1; v < outputs.size(); ++v)
        EXPECT_EQ(outputs[v], outputs.front()) << "voice " << v;
}

TEST_F(ConvolverEffectTest, OfflineRendersWaitForLateTailsAndRealTimeRendersDoNot)
{
    makeModule();
    startWith("{\"rmsNormalization\":false}");
    conv().setImpulsePath(0, kRoom);
    // Offline comes twice, so the change is tested in both directions. The voices are not started
    // again in between, so a running engine has to take up the flag with the next render.
    for (const bool offline : { true, false, true }) {
        rig.instrument.renderingOffline = offline;
        const StereoSignal out = render(pulse(2048), pulse(2048));
        EXPECT_FALSE(out.left.empty());
        EXPECT_EQ(conv().getWaitWhenLate(), offline) << (offline ? "offline" : "real time");
    }
}
