/*
 * Follows a parameter value through a plugin: setParameter stores it, the next processControlRate
 * hands it to the active voices, and the getters report its name, default, range and text. Bypass
 * is the exception and takes effect within setParameter. Further tests cover what decides the
 * number and life of voices: processing level, pool size, transport, fades and rendering. A module
 * made with makeRunningModule has one standing voice at the global level, while a per-voice one
 * has none until noteOn. The last tests replace the hand-written answers with static parameter
 * tables and check which table answers first.
 */
#include "engine/model/VorPlugin.h"

#include "engine/content/VorProject.h"
#include "framework/voices/ModulationLink.h"
#include "framework/voices/ModulationLinkModel.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/TestInstrument.h"
#include "tests/support/TestModules.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <utility>

using namespace Felu::Test;

namespace {

// Apart from the tag, only the flag word differs between these three records, so the levels a
// module accepts can be traced to its flags.
inline const VorPluginInfo kOscillatorFlagsInfo { "@TestLevels0", "Levels", "Tests", 0xa, 0, 0.1f };
inline const VorPluginInfo kGlobalOnlyInfo { "@TestLevels12", "Levels", "Tests", 0x16, 0, 0.1f };
inline const VorPluginInfo kEveryLevelInfo { "@TestLevelsAll", "Levels", "Tests", 0x1e, 0, 0.1f };

class VorPluginParametersTest : public SingletonFixture {
protected:
    ScopedManualTime time;
    ScopedUiThread ui;
    TestInstrument instrument;
};

// A modulation source with one settable output.
class ConstantSource : public Vudarar::ModulationSource {
public:
    ConstantSource() : Vudarar::ModulationSource(nullptr) {}
    // The index is ignored: whichever output a link reads, it gets the same value.
    float getOutputValue(int) override { return value; }
    float value = 1.0f;
};

} // namespace

TEST_F(VorPluginParametersTest, BaseParametersHaveTheirNamesDefaultsStepsAndTypes)
{
    TestModule module(&instrument, "m");
    struct Row {
        int index;
        const char* name;
        float defaultValue;
        int steps;
        int type;
    };
    // Bypass starts at 1, which is the active state; 0 is the bypassed one. Index 3 is the first
    // parameter past the three that the module base defines.
    const Row rows[] = {
        { 0, "Bypass", 1.0f, 1, 2 },
        { 1, "Tempo sync", 0.0f, 1, 2 },
        { 2, "Contextual", 0.0f, 0, 0 },
        { 3, "P3", 0.0f, 0, 0 },
    };
    for (const Row& row : rows) {
        EXPECT_EQ(module.getParameterName(row.index), row.name) << row.index;
        EXPECT_FLOAT_EQ(module.getParameterDefault(row.index), row.defaultValue) << row.index;
        EXPECT_EQ(module.getParameterNumSteps(row.index), row.steps) << row.index;
        EXPECT_EQ(module.getParameterType(row.index), row.type) << row.index;
    }
    // Three base parameters plus the two own ones a TestModule has when no count is passed.
    EXPECT_EQ(module.getParameterCount(), 5u);
    EXPECT_FLOAT_EQ(module.getParameter(0), 1.0f);
}

TEST_F(VorPluginParametersTest, BypassIsQuantisedAndSwitchedAtOnceOnTheCallingThread)
{
    auto module = makeRunningModule(VorPlugin::kGlobalLevel, &instrument, "m");
    TestVoice* voice = module->activeVoice(0);
    ASSERT_NE(voice, nullptr);

    struct Case {
        float value;
        float stored;
        bool bypassed;
        const char* display;
    };
    // The stored value is either 0 or 1, and 0 means bypassed: 0.3 is stored as 0 and bypasses the
    // module, while 0.51 is stored as 1 and lets it run.
    const Case cases[] = {
        { 0.3f, 0.0f, true, "ON" },
        { 0.51f, 1.0f, false, "OFF" },
        { 0.5f, 0.0f, true, "OFF" },
        { 1.0f, 1.0f, false, "OFF" },
    };
    for (const Case& c : cases) {
        module->setParameter(VorPlugin::kBypassParameter, c.value);
        // No control tick ran: the switch happened inside setParameter.
        EXPECT_FLOAT_EQ(module->getParameter(0), c.stored) << c.value;
        EXPECT_EQ(module->isBypassed(), c.bypassed) << c.value;
        EXPECT_EQ(voice->lastBypass.load(), c.bypassed) << c.value;
        EXPECT_EQ(module->getParameterDisplay(0, c.value), c.display) << c.value;
        EXPECT_FLOAT_EQ(module->getModulatedParameter(0), c.bypassed ? 0.0f : 1.0f) << c.value;
    }
    // Each case flips the state left by the one before, starting from the active default, so four
    // sets give four voice calls.
    EXPECT_EQ(voice->bypassCalls.load(), 4);
}

TEST_F(VorPluginParametersTest, TempoSyncSwitchesAboveOneHalfAndReachesVoicesOnlyOnAFlip)
{
    auto module = makeRunningModule(VorPlugin::kGlobalLevel, &instrument, "m");
    TestVoice* voice = module->activeVoice(0);
    ASSERT_NE(voice, nullptr);

    // The switch is on strictly above 0.5. The step from 0.51 to 0.9 changes the stored value but
    // not the state, so the call count stays at 1 until the return to 0.5 raises it to 2.
    const float values[] = { 0.5f, 0.51f, 0.9f, 0.5f };
    const bool expectedOn[] = { false, true, true, false };
    const int expectedCalls[] = { 0, 1, 1, 2 };
    for (int i = 0; i < 4; ++i) {
        module->setParameter(VorPlugin::kTempoSyncParameter, values[i]);
        // Unlike bypass, tempo sync waits for the control tick, so the state is read only after
        // this call.
        module->processControlRate();
        EXPECT_EQ(module->isTempoSync(), expectedOn[i]) << values[i];
        EXPECT_EQ(voice->tempoSyncCalls, expectedCalls[i]) << values[i];
        EXPECT_EQ(module->tempoSyncChanges, expectedCalls[i]) << values[i];
    }
    EXPECT_EQ(module->getParameterDisplay(1, 0.5f), "OFF");
    EXPECT_EQ(module->getParameterDisplay(1, 0.51f), "ON");
}

TEST_F(VorPluginParametersTest, TempoSyncChangeRunsItsHookWithoutVoices)
{
    // Never started, so it has no voices; the module's own hook must not depend on there being one
    // to notify.
    TestModule module(&instrument, "m");
    module.setParameter(VorPlugin::kTempoSyncParameter, 1.0f);
    module.processControlRate();
    EXPECT_TRUE(module.isTempoSync());
    EXPECT_EQ(module.tempoSyncChanges, 1);
}

TEST_F(VorPluginParametersTest, AParameterSetTwiceBeforeATickIsAppliedOnceWithTheLatestValue)
{
    auto module = makeRunningModule(VorPlugin::kGlobalLevel, &instrument, "m");
    TestVoice* voice = module->activeVoice(0);
    ASSERT_NE(voice, nullptr);
    // Starting a voice may already have set its parameters, so the checks count from here and not
    // from zero.
    const int setsAtStart = voice->setCounts[3];

    module->setParameter(3, 0.2f);
    // Overwrites the value that is still waiting. The tick sees one pending parameter, not two,
    // and reads its latest value.
    module->setParameter(3, 0.7f);
    EXPECT_EQ(module->appliedCount.load(), 0);
    module->processControlRate();

    ASSERT_EQ(module->appliedCount.load(), 1);
    EXPECT_EQ(module->applied[0].first, 3);
    EXPECT_FLOAT_EQ(module->applied[0].second, 0.7f);
    EXPECT_EQ(voice->setCounts[3], setsAtStart + 1);
    EXPECT_FLOAT_EQ(voice->lastSet[3], 0.7f);
    EXPECT_FLOAT_EQ(module->getModulatedParameter(3), 0.7f);

    // The first tick cleared the pending mark, so a second one finds nothing to apply.
    module->processControlRate();
    EXPECT_EQ(module->appliedCount.load(), 1);
}

TEST_F(VorPluginParametersTest, ApplyingSkipsVoicesHoldingTheValueOrModulatingTheParameter)
{
    auto module = makeRunningModule(VorPlugin::kPerVoiceLevel, &instrument, "m");
    module->noteOn(0, 60, 100);
    module->noteOn(0, 62, 100);
    module->noteOn(0, 64, 100);
    ASSERT_EQ(module->activeVoiceCount(), 3u);
    TestVoice* plain = module->activeVoice(0);
    TestVoice* holding = module->activeVoice(1);
    TestVoice* modulated = module->activeVoice(2);

    // Gives this voice the very value that is applied below, so that setting it again would be
    // redundant.
    holding->storeValue(4, 0.6f);
    ConstantSource source;
    auto model = std::make_shared<Vudarar::ModulationLinkModel>();
    model->setTargetParameter(4);
    Vudarar::ModulationLink link;
    ASSERT_TRUE(link.connect(&source, modulated, model));
    // Modulation has to be in effect before the apply; the assertion below makes sure that the
    // voice is skipped for that reason.
    modulated->applyModulations();
    ASSERT_TRUE(modulated->isParameterModulated(4));

    // Taken after the whole setup, so that sets caused by storing or modulating are not counted.
    const int plainBefore = plain->setCounts[4];
    const int holdingBefore = holding->setCounts[4];
    const int modulatedBefore = modulated->setCounts[4];
    module->applyParameter(4, 0.6f);

    EXPECT_EQ(plain->setCounts[4], plainBefore + 1);
    EXPECT_FLOAT_EQ(plain->getModulationValue(4), 0.6f);
    EXPECT_EQ(holding->setCounts[4], holdingBefore);
    EXPECT_EQ(modulated->setCounts[4], modulatedBefore);
    // Disconnected while the source, the model and the voice all still exist.
    link.disconnect();
}

TEST_F(VorPluginParametersTest, AParameterPastTheMaskWordsReachesTheVoicesWithoutAMaskBit)
{
    constexpr int kOwnParameters = 140;
    auto module = makeRunningModule(VorPlugin::kGlobalLevel, &instrument, "wide", &kTestEffectInfo, kOwnParameters);
    TestVoice* voice = module->activeVoice(0);
    ASSERT_NE(voice, nullptr);
    // Clears what the start left pending. Resetting the counter afterwards makes the next applied
    // entry land in slot 0, where the checks look for it.
    module->processControlRate();
    module->appliedCount.store(0);

    module->setParameter(130, 0.4f);
    // Index 130 has no bit in the mask words, so they all stay zero, and the tick has to learn of
    // the change in another way.
    for (int word = 0; word < Vudarar::InternalPlugin::kNumMaskWords; ++word) {
        EXPECT_EQ(module->peekDirtyForApply(word), 0u) << word;
        EXPECT_EQ(module->peekDirtyForRefresh(word), 0u) << word;
    }
    const int before = voice->setCounts[130];
    module->processControlRate();

    EXPECT_EQ(voice->setCounts[130], before + 1);
    EXPECT_FLOAT_EQ(voice->lastSet[130], 0.4f);
    ASSERT_EQ(module->appliedCount.load(), 1);
    EXPECT_EQ(module->applied[0].first, 130);

    // A growth keeps a bit that is waiting for the tick.
    module->setParameter(141, 0.9f);
    // Growing rebuilds the voice manager while parameter 141 still waits. The tick below must
    // deliver it to the module as the second applied entry, although no voice is left to receive
    // it.
    module->resizeParameters(200);
    TestVoice* rebuilt = module->activeVoice(0);
    module->processControlRate();
    EXPECT_EQ(module->appliedCount.load(), 2);
    EXPECT_EQ(module->applied[1].first, 141);
    EXPECT_EQ(rebuilt, nullptr); // the rebuilt manager has no voice until a restart
}

TEST_F(VorPluginParametersTest, ProcessingLevelsFollowTheRegistrationFlags)
{
    struct Row {
        const VorPluginInfo* record;
        bool level0;
        bool level1;
        bool level2;
        int defaultLevel;
    };
    // The default level is 1 wherever the flags allow it and falls back to 0 where they do not.
    // Levels outside 0 to 2 are refused whatever the flags say.
    const Row rows[] = {
        { &kOscillatorFlagsInfo, true, false, false, 0 },
        { &kGlobalOnlyInfo, false, true, true, 1 },
        { &kEveryLevelInfo, true, true, true, 1 },
    };
    for (const Row& row : rows) {
        TestModule module(&instrument, "m", row.record);
        EXPECT_EQ(module.canSetProcessingLevel(0), row.level0) << row.record->flags;
        EXPECT_EQ(module.canSetProcessingLevel(1), row.level1) << row.record->flags;
        EXPECT_EQ(module.canSetProcessingLevel(2), row.level2) << row.record->flags;
        EXPECT_FALSE(module.canSetProcessingLevel(3)) << row.record->flags;
        EXPECT_FALSE(module.canSetProcessingLevel(-1)) << row.record->flags;
        EXPECT_EQ(module.getDefaultProcessingLevel(), row.defaultLevel) << row.record->flags;
    }
}

TEST_F(VorPluginParametersTest, SettingAnAllowedNewLevelRestartsTheVoicesAndAnnouncesTheLayout)
{
    auto module = makeRunningModule(VorPlugin::kGlobalLevel, &instrument, "m", &kGlobalOnlyInfo);
    const int managers = module->managersCreated;

    // Neither a refused nor an unchanged level may rebuild the voices, since that would interrupt
    // the sound for nothing.
    module->setProcessingLevel(0); // refused by the flags
    module->setProcessingLevel(1); // unchanged
    EXPECT_EQ(module->managersCreated, managers);
    EXPECT_EQ(instrument.layoutNotifications, 0);

    // A real change builds one new manager and starts the standing voice again, which level 2 has
    // just as level 1 does. The instrument hears of the new layout once.
    module->setProcessingLevel(2);
    EXPECT_EQ(module->getProcessingLevel(), 2);
    EXPECT_EQ(module->managersCreated, managers + 1);
    EXPECT_EQ(module->restartNotifications, 1);
    EXPECT_EQ(module->activeVoiceCount(), 1u);
    EXPECT_EQ(instrument.layoutNotifications, 1);
}

TEST_F(VorPluginParametersTest, TheGlobalVoicePlaysNote255AtVelocity127OnChannel0Once)
{
    auto global = makeRunningModule(VorPlugin::kGlobalLevel, &instrument, "g");
    ASSERT_EQ(global->activeVoiceCount(), 1u);
    TestVoice* voice = global->activeVoice(0);
    // MIDI notes end at 127, so 255 cannot be mistaken for a key that somebody plays.
    EXPECT_EQ(voice->getNote(), 255);
    EXPECT_EQ(voice->getVelocity(), 127);
    EXPECT_EQ(voice->getChannel(), 0);

    // Calling it again must not stack a second voice on the one already playing.
    global->startGlobalVoice();
    EXPECT_EQ(global->activeVoiceCount(), 1u);

    auto perVoice = makeRunningModule(VorPlugin::kPerVoiceLevel, &instrument, "p");
    // At the per-voice level notes create the voices, so the call has no effect.
    perVoice->startGlobalVoice();
    EXPECT_EQ(perVoice->activeVoiceCount(), 0u);
}

TEST_F(VorPluginParametersTest, PoolSizeIsTheProjectsVoiceCountAtLevelZeroAndOneOtherwise)
{
    auto perVoice = makeRunningModule(VorPlugin::kPerVoiceLevel, &instrument, "p");
    EXPECT_EQ(perVoice->getMaxVoices(), 256);
    EXPECT_EQ(perVoice->getVoicePoolSize(), 256u);
    EXPECT_EQ(perVoice->getMaxPolyphony(), 64);
    EXPECT_EQ(perVoice->getMaxLinuxPolyphony(), 16);
    auto global = makeRunningModule(VorPlugin::kGlobalLevel, &instrument, "g");
    EXPECT_EQ(global->getVoicePoolSize(), 1u);

    // The limit is worked out from the project at each call: 8 * 2 = 16, with no restart of the
    // module in between.
    instrument.project->maxPolyphony = 8;
    instrument.project->voiceManagerPolyphonyScaling = 2;
    EXPECT_EQ(perVoice->getMaxVoices(), 16);
}

TEST_F(VorPluginParametersTest, ControlPeriodComesFromTheProjectAnd128WithoutOne)
{
    TestModule withProject(&instrument, "m");
    // The period and its inverse are separate fields of the project and have to be changed
    // together to stay consistent.
    instrument.project->controlRate = 64;
    instrument.project->controlRateInverse = 1.0f / 64.0f;
    EXPECT_EQ(withProject.getControlPeriod(), 64u);
    EXPECT_FLOAT_EQ(withProject.getControlPeriodInverse(), 1.0f / 64.0f);

    // With no instrument there is no project to ask, so the fallback applies: 128 samples, and 1 /
    // 128 = 0.0078125.
    TestModule alone(nullptr, "alone");
    EXPECT_EQ(alone.getControlPeriod(), 128u);
    EXPECT_FLOAT_EQ(alone.getControlPeriodInverse(), 0.0078125f);
}

TEST_F(VorPluginParametersTest, TransportChangesClearTheVoicesOnlyWhenTheModuleAsks)
{
    struct Case {
        bool clearOnStart;
        bool clearOnStop;
        int clearsAfterStart;
        int clearsAfterStop;
    };
    // The last two numbers are running totals since the baseline: with both flags set, the start
    // makes it 1 and the stop makes it 2.
    const Case cases[] = { { false, false, 0, 0 }, { true, false, 1, 1 }, { false, true, 0, 1 }, { true, true, 1, 2 } };
    for (const Case& c : cases) {
        auto module = makeRunningModule(VorPlugin::kGlobalLevel, &instrument, "t");
        module->clearOnStart = c.clearOnStart;
        module->clearOnStop = c.clearOnStop;
        TestVoice* voice = module->activeVoice(0);
        // The voice may have been cleared while starting, so only the difference from here counts.
        const int before = voice->clears;
        module->playbackStarted();
        EXPECT_EQ(voice->clears - before, c.clearsAfterStart) << c.clearOnStart << c.clearOnStop;
        module->playbackStopped();
        EXPECT_EQ(voice->clears - before, c.clearsAfterStop) << c.clearOnStart << c.clearOnStop;
    }
}

TEST_F(VorPluginParametersTest, FadeOutOfLengthZeroStopsEveryVoiceAndOtherLengthsFadeTheSteadyOnes)
{
    auto module = makeRunningModule(VorPlugin::kPerVoiceLevel, &instrument, "m");
    module->noteOn(0, 60, 100);
    module->noteOn(0, 61, 100);
    // This voice is already fading, at a step of 0.5 per sample block position, before the
    // module-wide fade begins.
    module->activeVoice(1)->setFadeRate(0.5f);

    // A length of 4 gives the steady voice a step of 1 / 4 = 0.25. The voice already on its way
    // out keeps its own step, so a fade is not slowed down by a later one.
    module->fadeOutAllVoices(4);
    EXPECT_FLOAT_EQ(module->activeVoice(0)->getFadeStep(), 0.25f);
    EXPECT_FLOAT_EQ(module->activeVoice(1)->getFadeStep(), 0.5f);

    // No step can be derived from a length of zero, so every voice is asked to stop, including
    // those already fading.
    module->fadeOutAllVoices(0);
    EXPECT_TRUE(module->activeVoice(0)->isStopRequested());
    EXPECT_TRUE(module->activeVoice(1)->isStopRequested());
}

TEST_F(VorPluginParametersTest, RenderingAddsTheVoicesAndLeavesOutputsAloneWithoutAManager)
{
    float left[8] = {};
    float right[8] = {};
    float* outputs[] = { left, right };

    // Not started, so it has no voice manager; rendering must then return quietly and report that
    // nothing was rendered.
    TestModule idle(&instrument, "idle");
    idle.renderSubBlock(nullptr, outputs, 0, 8);
    EXPECT_FALSE(idle.renderVoices(nullptr, outputs, 0, 8, true));
    EXPECT_FLOAT_EQ(left[0], 0.0f);

    auto module = makeRunningModule(VorPlugin::kGlobalLevel, &instrument, "m");
    // Offset 2 and length 4 cover samples 2 to 5: sample 1 stays silent and sample 5 is the last
    // one written.
    module->renderSubBlock(nullptr, outputs, 2, 4);
    EXPECT_FLOAT_EQ(left[1], 0.0f);
    EXPECT_FLOAT_EQ(left[2], TestVoice::kLevel);
    EXPECT_FLOAT_EQ(right[5], TestVoice::kLevel);
    // Sample 2 already holds one level from the call before. Adding would double it, so a single
    // level shows that the old content was replaced.
    module->renderSubBlockReplacing(nullptr, outputs, 0, 8);
    EXPECT_FLOAT_EQ(left[2], TestVoice::kLevel);
    EXPECT_FLOAT_EQ(left[7], TestVoice::kLevel);
}

namespace {

// What a module answers for one parameter: its name, default and steps, and its text of `shown`.
struct ParameterCase {
    int index;
    const char* name;
    float defaultValue;
    int steps;
    float shown;
    const char* text;
};

// Taking the array by reference keeps its length, so the loop covers every row without a separate
// count.
template <std::size_t N>
void expectAnswers(VorPlugin& module, const ParameterCase (&cases)[N])
{
    for (const ParameterCase& c : cases) {
        EXPECT_EQ(module.getParameterName(c.index), c.name) << c.index;
        EXPECT_FLOAT_EQ(module.getParameterDefault(c.index), c.defaultValue) << c.index;
        EXPECT_EQ(module.getParameterNumSteps(c.index), c.steps) << c.index;
        EXPECT_EQ(module.getParameterDisplay(c.index, c.shown), c.text) << c.index;
    }
}

const char* const kTableChoiceNames[] = { "Low", "High" };

// Strictly above one half picks the second name, so exactly 0.5 still gives "Low".
int tableChoiceOf(float value) { return value > 0.5f ? 1 : 0; }
// The cast cuts off the fraction: 0.5 becomes "v5", and 0.59 would as well.
std::string tableValueText(float value) { return "v" + std::to_string(static_cast<int>(value * 10.0f)); }

// A module whose two own parameters come from a table, each row with its own rules.
class TableModule : public TestModule {
public:
    static constexpr int kNumRows = 5;

    // As kinds do: the own parameters are made once the table answers.
    TableModule(IVorInstrument* instrument, const std::string& uid) : TestModule(instrument, uid, &kTestEffectInfo, 0)
    {
        // Inside this constructor body the virtual call reaches TableModule's own count, 3 + 5 =
        // 8. The TestModule constructor could not reach it, which is why it is given zero own
        // parameters and the growth happens here.
        resizeParameters(getNumParameters());
    }

    int getNumParameters() override { return kNumBaseParameters + kNumRows; }
    // Goes past TestModule to VorPlugin, whose version takes the name from the table; otherwise
    // names such as "P3" could hide those of the rows.
    std::string getParameterName(int index) override { return VorPlugin::getParameterName(index); }
    const VorParameterTable& getParameterTable() override
    {
        using Table = VorParameterTable;
        // Rows and table are static because the function returns a reference that must stay valid
        // after it ends. A row states only what departs from the defaults: value 0, no steps,
        // percent text.
        static constexpr VorParameterRow kRows[] = {
            row("Plain").byDefault(0.25f),
            row("Switch").onOff().steps(2),
            row("Choice").choices(kTableChoiceNames, &tableChoiceOf),
            row("Text").shownAs(&tableValueText).range(-1.0f, 1.0f),
            row("Scaled")
                .shownBy(&Table::member<TableModule, &TableModule::scaledText>)
                .rangedBy(&Table::memberRange<TableModule, &TableModule::scaledRange>)
                .normalizedBy(&Table::memberNormalize<TableModule, &TableModule::scaledValue>),
        };
        // Parameters are sized from kNumRows, so a row added without raising it would have no
        // parameter behind it; this stops the build instead.
        static_assert(std::size(kRows) == kNumRows, "a row per own parameter");
        // The first argument is the parameter index of row 0, so row 4, "Scaled", answers for
        // parameter 7.
        static constexpr Table kTable(kNumBaseParameters, kRows);
        return kTable;
    }

    float scale = 2.0f;

private:
    // Cuts off the fraction: 0.75 * 2 = 1.5 reads "1", while a scale of 4 gives 3 and reads "3".
    std::string scaledText(int, float value) { return std::to_string(static_cast<int>(value * scale)); }
    std::pair<float, float> scaledRange(int) { return { 0.0f, scale }; }
    // Undoes the multiplication by scale, so scale must not be zero.
    float scaledValue(int, float plain) { return plain / scale; }
};

} // namespace

TEST_F(VorPluginParametersTest, AKindsTableAnswersForItsRowsAndTheBaseForTheRest)
{
    TableModule module(&instrument, "m");
    const ParameterCase cases[] = {
        { VorPlugin::kBypassParameter, "Bypass", 1.0f, 1, 1.0f, "OFF" },
        { 3, "Plain", 0.25f, 0, 0.5f, "50 %" },
        { 4, "Switch", 0.0f, 2, 0.75f, "ON" },
        { 5, "Choice", 0.0f, 0, 0.75f, "High" },
        { 6, "Text", 0.0f, 0, 0.5f, "v5" },
        { 7, "Scaled", 0.0f, 0, 0.75f, "1" },
        { 8, "", 0.0f, 0, 0.5f, "50 %" }, // past the table
    };
    expectAnswers(module, cases);
    EXPECT_FLOAT_EQ(module.getParameter(3), 0.25f) << "the table's default is the value a new module holds";
    EXPECT_EQ(module.getParameterType(4), 1);
    // A row without a range of its own reports 0 to 100, in line with its percent text.
    EXPECT_EQ(module.getParameterRange(3), std::make_pair(0.0f, 100.0f));
    EXPECT_EQ(module.getParameterRange(6), std::make_pair(-1.0f, 1.0f));
    // Zero lies halfway between -1 and 1: (0 + 1) / 2 = 0.5.
    EXPECT_FLOAT_EQ(module.normalizeParameterValue(6, 0.0f), 0.5f);
    // A row's functions read the module as it is now.
    module.scale = 4.0f;
    EXPECT_EQ(module.getParameterRange(7), std::make_pair(0.0f, 4.0f));
    EXPECT_FLOAT_EQ(module.normalizeParameterValue(7, 1.0f), 0.25f);
    EXPECT_EQ(module.getParameterDisplay(7, 0.75f), "3");
}

namespace {

// A base whose own rows start inside the module base's (its row 2 takes Contextual's place), and a
// kind of it whose own row 3 takes the base's place there.
class ChainedBaseModule : public TestModule {
public:
    // Covers indices 0 to 4: two rows of the module base, then index 2 from this class's base
    // table and indices 3 and 4 from its own.
    static constexpr int kNumParameters = 5;

    ChainedBaseModule(IVorInstrument* instrument, const std::string& uid)
        : TestModule(instrument, uid, &kTestEffectInfo, 0)
    {
        resizeParameters(getNumParameters());
    }

    int getNumParameters() override { return kNumParameters; }
    std::string getParameterName(int index) override { return VorPlugin::getParameterName(index); }
    const VorParameterTable& getBaseParameterTable() override
    {
        static constexpr VorParameterRow kOwnBaseRows[] = {
            row("Base 2").byDefault(0.5f).steps(3),
            row("Base 3").onOff(),
        };
        // Keeps the module base's rows before index 2 and puts the two new ones behind them, so a
        // row's position still equals its parameter index. Contextual is dropped, as its place is
        // taken.
        static constexpr auto kRows = joinFirstRows<kContextualParameter>(kBaseRows, kOwnBaseRows);
        static_assert(std::size(kRows.rows) == 4, "Bypass, Tempo sync and the base's two");
        static constexpr VorParameterTable kTable(kBypassParameter, kRows.rows);
        return kTable;
    }
    const VorParameterTable& getParameterTable() override
    {
        static constexpr VorParameterRow kRows[] = { row("Own 3").byDefault(0.25f), row("Own 4") };
        // Starts at 3 and so overlaps the last row of the base table. This table is asked first,
        // so "Own 3" hides "Base 3", and indices below 3 fall through to the base table.
        static constexpr VorParameterTable kTable(3, kRows);
        return kTable;
    }
};

} // namespace

TEST_F(VorPluginParametersTest, AKindsRowsComeFirstThenItsBasesJoinedAfterTheModuleBase)
{
    ChainedBaseModule module(&instrument, "m");
    // Index 3 is the telling one: 0.75 has to read "75 %", whereas the hidden base row would show
    // it as a switch. Index 5 is in neither table and gets an empty name, a zero default and
    // percent text.
    const ParameterCase cases[] = {
        { VorPlugin::kBypassParameter, "Bypass", 1.0f, 1, 0.5f, "OFF" },
        { VorPlugin::kTempoSyncParameter, "Tempo sync", 0.0f, 1, 0.5f, "OFF" },
        { 2, "Base 2", 0.5f, 3, 0.25f, "25 %" },
        { 3, "Own 3", 0.25f, 0, 0.75f, "75 %" }, // not the base's ON/OFF row
        { 4, "Own 4", 0.0f, 0, 0.5f, "50 %" },
        { 5, "", 0.0f, 0, 0.5f, "50 %" }, // past both tables
    };
    expectAnswers(module, cases);
    EXPECT_FLOAT_EQ(module.getParameter(3), 0.25f) << "the kind's default is the value a new module holds";
}
