/*
 * Checks a low-frequency oscillator with selectable shapes, a fade-in, a one-shot mode, several
 * retrigger rules and a drawn preview. The voice's phase spans 2 per cycle, from -1 to 1, and Ramp
 * Up starts at exactly -1, so many tests select that shape and read a phase of -1 as "just
 * retriggered". They let the voice run first so that the phase has left -1 before the event under
 * test. Random values come from one generator shared by the process, which the fixture puts back
 * to its seed around each test.
 */
#include "engine/modules/modulators/lfos/VorLFOExt.h"

#include "engine/content/TempoSyncDivisions.h"
#include "engine/model/VorTempoSync.h"
#include "framework/voices/SharedRandom.h"
#include "tests/engine/modules/modulators/EnvelopeRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdio>
#include <thread>

using namespace Felu::Test;
using Vor::VorLFOExt;
using Lfo = VorLFOExt::Lfo;

namespace {
namespace VorLFOExtTestHelpers {
// At 128 samples per control tick this rate gives about 344.5 ticks per second, the basis of the
// tick counts in the tests below.
constexpr float kRate = 44100.0f;
const unsigned char kNoteOn[3] = { 0x90, 60, 100 };
const unsigned char kNoteOff[3] = { 0x80, 60, 0 };
} // namespace VorLFOExtTestHelpers
// The rate at the default Speed of 0.25, from 0.1 + 19.9 × 0.25⁴ Hz.
constexpr float kDefaultHz = 0.177734375f;

class VorLFOExtTest : public ::testing::Test {
protected:
    VorLFOExtTest()
    {
        std::printf("shared generator reset to %llu\n", static_cast<unsigned long long>(Vudarar::SharedRandom::kSeed));
        // The generator is shared state, so without this the random values of a test would depend
        // on which tests ran before it.
        Vudarar::sharedRandomState.setState(Vudarar::SharedRandom::kSeed);
    }
    // The seed is restored at the end too, so that draws made here do not carry over into tests
    // outside this fixture.
    ~VorLFOExtTest() override { Vudarar::sharedRandomState.setState(Vudarar::SharedRandom::kSeed); }

    RatedInstrument rig { VorLFOExtTestHelpers::kRate };

    ModuleHandle<VorLFOExt> lfo(int level = VorPlugin::kGlobalLevel, const std::string& uid = "lfo")
    {
        // Tests that hold two modules at once pass a different uid for the second.
        return makeModulator<VorLFOExt>(rig, level, uid);
    }

    // The "Shape" value that selects entry `entry` of the default seven-entry list.
    static float shapeValue(int entry) { return static_cast<float>(entry) / 6.0f; }

    // Ticks until the voice's value stops changing (counted up to `limit`).
    static int ticksWhileMoving(VorLFOExt::Voice& voice, int limit)
    {
        int ticks = 0;
        float last = voice.getValue();
        for (int i = 0; i < limit; ++i) {
            voice.processControlRate();
            // An unchanged value on the very first tick is not taken as a stop, because the first
            // tick after a retrigger may still give the start value. A result equal to the limit
            // means that the voice never came to rest.
            if (voice.getValue() == last && i > 0)
                return ticks;
            last = voice.getValue();
            ++ticks;
        }
        return ticks;
    }
};

} // namespace

TEST_F(VorLFOExtTest, ParametersStepsAndPolarity)
{
    auto module = lfo();
    EXPECT_EQ(module->getNumParameters(), 19);
    const char* names[] = { "Shape",         "Min",     "Max",    "Speed",
                            "Speed x",       "Random Phase", "Retrigger", "Shape Control",
                            "OneShot",       "FadeIn",  "TrueLegato Retrig", "NoteOn Retrig" };
    const float defaults[] = { 0, 0, 1, 0.25f, 0.5f, 0, 0, 0.5f, 0, 0, 0, 0 };
    // Zero stands for a continuous parameter. Shape has one step per list entry, and Speed x has
    // nine, from /16 to x16 in factors of two.
    const int steps[] = { 7, 0, 0, 0, 9, 2, 2, 0, 2, 0, 2, 2 };
    // The mode is set explicitly because it decides whether the modulation amount counts as
    // bipolar. Of the module's own parameters only Shape Control is bipolar, in either mode.
    module->setBipolarMode(0);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(module->getParameterName(7 + i), names[i]);
        EXPECT_EQ(module->getParameterDefault(7 + i), defaults[i]) << names[i];
        EXPECT_EQ(module->getParameterNumSteps(7 + i), steps[i]) << names[i];
        EXPECT_EQ(module->isParameterBipolar(7 + i), 7 + i == VorLFOExt::kShapeControl) << names[i];
    }
    EXPECT_FALSE(module->isParameterBipolar(VorLFOExt::kModAmountParameter));
    module->setBipolarMode(1);
    EXPECT_TRUE(module->isParameterBipolar(VorLFOExt::kModAmountParameter));
    EXPECT_FALSE(module->isParameterBipolar(VorLFOExt::kMax));

    module->setParameter(VorPlugin::kTempoSyncParameter, 1.0f);
    // The module takes a control tick after the sync parameter is set, and only then is
    // isTempoSync checked.
    module->processControlRate();
    ASSERT_TRUE(module->isTempoSync());
    const TempoSyncDivisionsManager* table = VorTempoSync::getTimeDivManager(*module);
    ASSERT_NE(table, nullptr);
    // In sync Speed selects an entry of the division table, so its step count has to follow the
    // size of that table instead of being 0.
    EXPECT_EQ(module->getParameterNumSteps(VorLFOExt::kSpeed), static_cast<int>(table->size()));
    EXPECT_GT(table->size(), 1u);
    module->getLfoSettings().setShapes("[2, 3]");
    // The step count of Shape follows the list in the settings at once, without a new module.
    EXPECT_EQ(module->getParameterNumSteps(VorLFOExt::kShape), 2);
}

TEST_F(VorLFOExtTest, DisplaysOfTheOwnParameters)
{
    auto module = lfo();
    struct Case {
        int index;
        float value;
        const char* text;
    };
    // The fade-in times agree with the squared value times 10 s: 0.5 gives 0.25 × 10 = 2.5 s and
    // 0.2 gives 0.04 × 10 = 400 ms. Switches read ON only above one half, so 0.5 still shows OFF.
    const Case cases[] = {
        { VorLFOExt::kShape, 0.0f, "Ramp Down" },         { VorLFOExt::kShape, 1.0f, "RND2" },
        { VorLFOExt::kShape, shapeValue(3), "Sine" },     { VorLFOExt::kSpeed, 0.25f, "0.18 Hz" },
        { VorLFOExt::kSpeedMultiplier, 0.5f, "x1" },      { VorLFOExt::kSpeedMultiplier, 0.0f, "/16" },
        { VorLFOExt::kFadeIn, 0.0f, "0.0 ms" },           { VorLFOExt::kFadeIn, 0.5f, "2.50 s" },
        { VorLFOExt::kFadeIn, 0.2f, "400 ms" },           { VorLFOExt::kLegatoRetrigger, 0.0f, "OFF" },
        { VorLFOExt::kLegatoRetrigger, 0.5f, "Note On" }, { VorLFOExt::kLegatoRetrigger, 1.0f, "Note On/Restore" },
        { VorLFOExt::kRetrigger, 0.6f, "ON" },            { VorLFOExt::kOneShot, 0.5f, "OFF" },
        { VorLFOExt::kRandomPhase, 1.0f, "ON" },          { VorLFOExt::kNoteOnRetrigger, 0.0f, "OFF" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(module->getParameterDisplay(c.index, c.value), c.text) << c.index << " at " << c.value;
    EXPECT_FLOAT_EQ(Lfo::freeRate(0.1f, 20.0f, 0.25f), kDefaultHz);

    module->setParameter(VorPlugin::kTempoSyncParameter, 1.0f);
    module->processControlRate();
    // In sync the text comes from the division table, so the test compares it with that source and
    // not with a fixed string.
    EXPECT_EQ(module->getParameterDisplay(VorLFOExt::kSpeed, 0.4f), VorTempoSync::getTempoSyncedDisplay(*module, 0.4f));
}

TEST_F(VorLFOExtTest, ShapeListsThatAreEmptyOrHoldUnknownIdsAndValuesOutsideTheRangeStayInTheList)
{
    auto module = lfo();
    auto& settings = module->getLfoSettings();
    // The list holds ids and not positions. With three entries the value is scaled by 2 and
    // rounded: 0.24 gives 0.48 and entry 0, while 0.26 gives 0.52 and entry 1, which is id 4.
    settings.setShapes("[1, 4, 6]");
    struct Case {
        float value;
        std::uint32_t id;
    };
    // Values outside 0 to 1 go to the nearest end, and NaN goes to the first entry, so no value
    // can index past the list.
    const Case cases[] = { { 0.0f, 1 }, { 0.24f, 1 }, { 0.26f, 4 }, { 1.0f, 6 }, { 7.5f, 6 }, { -3.0f, 1 },
                           { std::nanf(""), 1 }, { INFINITY, 6 } };
    for (const auto& c : cases)
        EXPECT_EQ(settings.shapeFor(c.value), c.id) << c.value;

    settings.setShapes("[]");
    EXPECT_EQ(settings.shapeFor(0.5f), Lfo::kRampDown) << "an empty list selects Ramp Down";
    EXPECT_EQ(module->getParameterDisplay(VorLFOExt::kShape, 0.5f), "Ramp Down");
    settings.setShapes("[9, -2]");
    EXPECT_EQ(module->getParameterDisplay(VorLFOExt::kShape, 0.0f), "") << "an unknown id shows no name";
    EXPECT_EQ(module->getParameterDisplay(VorLFOExt::kShape, 1.0f), "");

    auto* voice = firstVoice<VorLFOExt::Voice>(*module);
    // With two entries 0.3 rounds to entry 0, which is the unknown id 9. The voice has to accept
    // it and stay silent instead of falling back to another shape.
    voice->setModulationValue(VorLFOExt::kShape, 0.3f);
    voice->retrigger(true);
    for (int t = 0; t < 100; ++t) {
        voice->processControlRate();
        EXPECT_EQ(voice->getValue(), 0.0f) << "an unknown id gives 0";
    }
}

TEST_F(VorLFOExtTest, StartValuesAndStartPhases)
{
    auto module = lfo();
    auto* voice = firstVoice<VorLFOExt::Voice>(*module);
    ASSERT_NE(voice, nullptr);
    // Only Ramp Down starts at the top. The other four shapes begin at 0, so a retrigger at full
    // depth starts them from their lowest value.
    const float expected[] = { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    for (int entry = 0; entry < 5; ++entry) {
        // The new shape is selected before the retrigger, because the start phase depends on the
        // shape.
        voice->setModulationValue(VorLFOExt::kShape, shapeValue(entry));
        voice->retrigger(true);
        EXPECT_EQ(voice->getLfo().shape, static_cast<std::uint32_t>(entry));
        EXPECT_FLOAT_EQ(voice->getValue(), expected[entry]) << Lfo::shapeName(static_cast<std::uint32_t>(entry));
        EXPECT_FLOAT_EQ(voice->getOutputValue(0), expected[entry]);
    }

    auto& settings = module->getLfoSettings();
    ASSERT_TRUE(settings.setState(std::string(R"({"startPhases": [0.25, 0.5, 0.75]})")));
    // A list of three belongs to the last three ids, 4 to 6. Ids 0 to 3 keep the phases they had.
    const float threeEntries[] = { -1, -1, 0, -0.5f, 0.25f, 0.5f, 0.75f };
    for (std::uint32_t id = 0; id < 7; ++id)
        EXPECT_EQ(settings.getStartPhase(id), threeEntries[id]) << id;

    // Eight or more entries: the first seven are taken, nothing is written outside the table.
    ASSERT_TRUE(settings.setState(std::string(R"({"startPhases": [0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9]})")));
    for (std::uint32_t id = 0; id < 7; ++id)
        EXPECT_FLOAT_EQ(settings.getStartPhase(id), 0.1f * static_cast<float>(id + 1)) << id;
    // An id outside the table answers with -1, the beginning of the cycle.
    EXPECT_EQ(settings.getStartPhase(7), -1.0f);
    picojson::value saved;
    settings.getState(saved);
    // Seven phases are written back although nine were loaded, so the surplus entries are gone
    // after a save.
    EXPECT_EQ(saved.get("startPhases").get<picojson::array>().size(), 7u);
}

TEST_F(VorLFOExtTest, TheRateGivesTheIncrementUpToHalfACyclePerTick)
{
    auto module = lfo();
    auto* voice = firstVoice<VorLFOExt::Voice>(*module);
    // The factor 2 comes from the phase range: a full cycle covers 2, so the default rate moves
    // the phase by 2 × 0.17773 × 128 / 44100, about 0.00103 per tick.
    EXPECT_FLOAT_EQ(voice->getLfo().increment, 2.0f * kDefaultHz * 128.0f / VorLFOExtTestHelpers::kRate);
    voice->setModulationValue(VorLFOExt::kSpeed, 1.0f);
    voice->setModulationValue(VorLFOExt::kSpeedMultiplier, 1.0f);
    // 20 Hz × 16 = 320 Hz would give an increment of about 1.86. It is held at 1, half a cycle,
    // since a larger step could no longer show both halves of a cycle.
    EXPECT_EQ(voice->getLfo().increment, 1.0f);

    module->setParameter(VorPlugin::kTempoSyncParameter, 1.0f);
    module->processControlRate();
    voice->setModulationValue(VorLFOExt::kSpeed, 0.5f);
    // The multiplier goes back to its neutral 0.5, so the increment can be compared with the
    // synced rate alone.
    voice->setModulationValue(VorLFOExt::kSpeedMultiplier, 0.5f);
    EXPECT_FLOAT_EQ(voice->getLfo().increment, 2.0f * VorTempoSync::getTempoSyncedRate(*module, 0.5f) * 128.0f / VorLFOExtTestHelpers::kRate);
}

TEST_F(VorLFOExtTest, TheFadeInScalesTheDepthUntilItHasRun)
{
    auto module = lfo();
    auto* voice = firstVoice<VorLFOExt::Voice>(*module);
    EXPECT_EQ(voice->getFadeLevel(), 1.0f) << "FadeIn 0: full depth at once";
    voice->setModulationValue(VorLFOExt::kFadeIn, 0.5f);
    // The fade-in starts on a retrigger. The new time by itself is set on a voice that is already
    // at full depth.
    voice->retrigger(true);
    EXPECT_EQ(voice->getFadeLevel(), 0.0f);
    int ticks = 0;
    // The limit ends the loop if the fade never completes, and the tick count check then fails
    // instead of the test hanging.
    while (voice->getFadeLevel() < 1.0f && ticks < 5000) {
        voice->processControlRate();
        ++ticks;
        if (ticks == 431) {
            // About halfway through the fade, the amount sent out equals the fade level.
            EXPECT_NEAR(voice->getOutputAmount(), voice->getFadeLevel(), 1e-7f);
        }
    }
    // 2.5 × 44100 / 128 is about 861.3, so the 862nd tick is the first one to reach full depth.
    EXPECT_NEAR(ticks, 862, 1) << "2.5 s of 128-sample ticks at 44.1 kHz";

    // The argument tells whether the fade-in restarts as well. The cycle is retriggered in both
    // cases.
    voice->retrigger(false);
    EXPECT_EQ(voice->getFadeLevel(), 1.0f) << "a retrigger without the fade keeps the level";
    voice->retrigger(true);
    for (int t = 0; t < 200; ++t)
        voice->processControlRate();
    const float fade = voice->getFadeLevel();
    voice->setModulationValue(VorLFOExt::kModAmountParameter, 0.6f);
    // The amount and the fade multiply. After 200 of about 861 ticks the fade is near 0.232, so an
    // amount of 0.6 gives about 0.139.
    EXPECT_FLOAT_EQ(voice->getOutputAmount(), 0.6f * fade);

    // Bypass is stored inverted: a parameter value of 0 means bypassed.
    module->setParameter(VorPlugin::kBypassParameter, 0.0f);
    ASSERT_TRUE(module->isBypassed());
    module->setBipolarMode(0);
    EXPECT_EQ(voice->getOutputAmount(), 0.0f);
    module->setBipolarMode(1);
    // A bypassed voice gives a neutral amount. That is 0 in unipolar mode, but in bipolar mode the
    // neutral point is 0.5, and the fade still scales it.
    EXPECT_FLOAT_EQ(voice->getOutputAmount(), 0.5f * fade);
}

TEST_F(VorLFOExtTest, AOneShotRunsOnePeriodOnlyWithNoteOnRetriggerAndAnExactZeroKeepsRunning)
{
    auto module = lfo();
    auto* voice = firstVoice<VorLFOExt::Voice>(*module);
    voice->setModulationValue(VorLFOExt::kShape, shapeValue(1));
    voice->setModulationValue(VorLFOExt::kOneShot, 1.0f);
    voice->retrigger(true);
    EXPECT_FALSE(voice->isOneShotActive()) << "NoteOn Retrig off: no one-shot";
    // One cycle takes about 1939 ticks at the default rate, so still moving after 2500 shows that
    // the voice went past its first period.
    EXPECT_EQ(ticksWhileMoving(*voice, 2500), 2500);

    voice->setModulationValue(VorLFOExt::kNoteOnRetrigger, 1.0f);
    voice->retrigger(true);
    ASSERT_TRUE(voice->isOneShotActive());
    const float increment = voice->getLfo().increment;
    // The remaining length starts at 2, one whole cycle, and loses one increment per tick. 2 /
    // 0.0010317 is about 1938.5, so it falls below zero on tick 1939.
    const int period = static_cast<int>(std::ceil(2.0f / increment));
    const int moving = ticksWhileMoving(*voice, 5000);
    EXPECT_NEAR(moving, period, 1) << "one period of the rate";
    const float frozen = voice->getValue();
    for (int t = 0; t < 300; ++t)
        voice->processControlRate();
    EXPECT_EQ(voice->getValue(), frozen);
    // A finished one-shot is marked by a remainder below zero, and the value stays frozen from
    // then on.
    EXPECT_LT(voice->getOneShotRemaining(), 0.0f);

    // Half a cycle per tick: 2 − 1 − 1 leaves exactly 0, which is not below 0.
    voice->setModulationValue(VorLFOExt::kSpeed, 1.0f);
    voice->setModulationValue(VorLFOExt::kSpeedMultiplier, 1.0f);
    voice->retrigger(true);
    // At this speed the ramp jumps by half a cycle per tick, so the value differs on every tick as
    // long as the one-shot has not stopped.
    EXPECT_EQ(ticksWhileMoving(*voice, 50), 50);
    EXPECT_EQ(voice->getOneShotRemaining(), 0.0f);
}

TEST_F(VorLFOExtTest, SwitchingTheOneShotOffFollowsTheSettingsMode)
{
    struct Case {
        std::int64_t mode;
        bool finished;
        bool retriggerHeld;
        bool retriggers;
        bool activeAfter;
    };
    // Mode 0 just ends the one-shot. Mode 1 retriggers. Mode 2 retriggers unless Retrigger is
    // held. Mode 3 lets a running one-shot play on and retriggers a finished one. An unknown mode
    // such as 7 acts like mode 0.
    const Case cases[] = {
        { 0, false, false, false, false }, { 1, false, false, true, false }, { 2, false, false, true, false },
        { 2, false, true, false, false },  { 3, false, false, false, true }, { 3, true, false, true, false },
        { 7, false, false, false, false },
    };
    auto module = lfo();
    auto* voice = firstVoice<VorLFOExt::Voice>(*module);
    voice->setModulationValue(VorLFOExt::kShape, shapeValue(1));
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << (c.finished ? " finished" : "")
                                          << (c.retriggerHeld ? " Retrigger held" : ""));
        module->getLfoSettings().setOneShotOffMode(c.mode);
        // One voice serves all cases, so the switches are brought back to a known position before
        // each of them.
        voice->setModulationValue(VorLFOExt::kRetrigger, 0.0f);
        // NoteOn Retrig has to be on, because otherwise the retrigger below would not start a
        // one-shot.
        voice->setModulationValue(VorLFOExt::kNoteOnRetrigger, 1.0f);
        voice->setModulationValue(VorLFOExt::kOneShot, 1.0f);
        if (c.retriggerHeld)
            voice->setModulationValue(VorLFOExt::kRetrigger, 1.0f);
        voice->retrigger(true);
        ASSERT_TRUE(voice->isOneShotActive());
        // 3000 ticks are well beyond the 1939 of one cycle and finish the one-shot, while 100
        // ticks leave it running.
        for (int t = 0; t < (c.finished ? 3000 : 100); ++t)
            voice->processControlRate();
        // The phase must have left -1 here, or the check after the switch could not tell a
        // retrigger from a voice that never moved.
        ASSERT_NE(voice->getLfo().phase, -1.0f);
        voice->setModulationValue(VorLFOExt::kOneShot, 0.0f);
        EXPECT_EQ(voice->getLfo().phase == -1.0f, c.retriggers);
        EXPECT_EQ(voice->isOneShotActive(), c.activeAfter);
    }
}

TEST_F(VorLFOExtTest, LegatoChangesRetriggerByTheirMode)
{
    auto module = lfo(VorPlugin::kPerVoiceLevel);
    struct Case {
        float mode;
        bool onNewNote;
        bool onReturn;
    };
    // The middle option reacts to a new legato note only. The last one also reacts when a released
    // note hands back to the one held before it.
    const Case cases[] = { { 0.0f, false, false }, { 0.5f, true, false }, { 1.0f, true, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        module->setParameter(VorLFOExt::kLegatoRetrigger, c.mode);
        module->setParameter(VorLFOExt::kShape, shapeValue(1));
        // A fade-in of 0.3 lasts 0.9 s, about 310 ticks. After 20 ticks the level is above zero
        // but not full, so a fade level of exactly 0 can only mean that it was restarted.
        module->setParameter(VorLFOExt::kFadeIn, 0.3f);
        auto* voice = playNote<VorLFOExt::Voice>(*module, 60);
        ASSERT_NE(voice, nullptr);
        for (int t = 0; t < 20; ++t)
            voice->processControlRate();
        // The last argument separates the two kinds of legato change: false for a new note, true
        // for the return to an earlier one.
        voice->setNoteAndVelocity(64, 90, false);
        EXPECT_EQ(voice->getNote(), 64);
        EXPECT_EQ(voice->getLfo().phase == -1.0f, c.onNewNote);
        EXPECT_EQ(voice->getFadeLevel() == 0.0f, c.onNewNote) << "legato retriggers restart the fade";
        for (int t = 0; t < 20; ++t)
            voice->processControlRate();
        voice->setNoteAndVelocity(60, 90, true);
        EXPECT_EQ(voice->getLfo().phase == -1.0f, c.onReturn);
        voice->noteOff(0, 60, 0);
        // All voices are stopped so that the next case plays note 60 on a fresh voice with its own
        // mode.
        module->stopAllVoices(true);
    }
}

TEST_F(VorLFOExtTest, GlobalNoteOnsRetriggerWithNoteOnRetrigOnlyAndNoteOffsAreIgnored)
{
    auto module = lfo();
    auto* voice = firstVoice<VorLFOExt::Voice>(*module);
    module->setParameter(VorLFOExt::kShape, shapeValue(1));
    // This control tick runs before the phase is read, so the shape is in place when the voice is
    // advanced.
    module->processControlRate();
    const auto advance = [&] {
        for (int t = 0; t < 30; ++t)
            voice->processControlRate();
        // A failing ASSERT leaves only this lambda, not the test around it, and it needs the
        // lambda to return void.
        ASSERT_NE(voice->getLfo().phase, -1.0f);
    };
    advance();
    const float running = voice->getLfo().phase;
    module->processMidiEvent(VorLFOExtTestHelpers::kNoteOn);
    EXPECT_NE(voice->getLfo().phase, -1.0f) << "NoteOn Retrig off";
    // Comparing with the exact phase is stricter than looking for -1: it also catches a note-on
    // that moves the phase to some other place.
    EXPECT_EQ(voice->getLfo().phase, running) << "NoteOn Retrig off leaves the phase where it was";
    module->setParameter(VorLFOExt::kNoteOnRetrigger, 1.0f);
    module->processMidiEvent(VorLFOExtTestHelpers::kNoteOn);
    EXPECT_EQ(voice->getLfo().phase, -1.0f);
    advance();
    const float beforeNoteOffs = voice->getLfo().phase;
    module->processMidiEvent(VorLFOExtTestHelpers::kNoteOff);
    // A note-on with velocity 0 counts as a note-off in MIDI, so it must not retrigger either.
    const unsigned char silentNoteOn[3] = { 0x90, 60, 0 };
    module->processMidiEvent(silentNoteOn);
    EXPECT_NE(voice->getLfo().phase, -1.0f) << "note-offs are ignored";
    EXPECT_EQ(voice->getLfo().phase, beforeNoteOffs) << "note-offs leave the phase where it was";
    // Note-ons arrive by two routes, as raw MIDI events and through this hook, and a global module
    // has to react to both.
    module->noteOn(0, 62, 90);
    EXPECT_EQ(voice->getLfo().phase, -1.0f) << "the note-on hook retriggers too";

    auto perVoice = lfo(VorPlugin::kPerVoiceLevel, "pv");
    perVoice->setParameter(VorLFOExt::kNoteOnRetrigger, 1.0f);
    perVoice->setParameter(VorLFOExt::kShape, shapeValue(1));
    auto* note = playNote<VorLFOExt::Voice>(*perVoice, 60);
    for (int t = 0; t < 30; ++t)
        note->processControlRate();
    const float phase = note->getLfo().phase;
    // In per-voice mode each voice is retriggered by its own start, so events sent to the module
    // must not disturb voices that are already sounding.
    perVoice->processMidiEvent(VorLFOExtTestHelpers::kNoteOn);
    perVoice->noteOn(0, 64, 100);
    EXPECT_EQ(note->getLfo().phase, phase) << "per voice the module's note-ons do nothing";
    Vudarar::VoiceManagerLease lease(perVoice.get());
    // A count of one shows that the two note-ons did not start a voice of their own either.
    EXPECT_EQ(lease->getNumActiveVoices(), 1u);
}

TEST_F(VorLFOExtTest, APerVoiceTriggerStartsTheCycleAgainWithTheVoicesValuesAndAGlobalOneDoesNot)
{
    auto perVoice = lfo(VorPlugin::kPerVoiceLevel);
    perVoice->setParameter(VorLFOExt::kShape, shapeValue(1));
    auto* voice = static_cast<VorLFOExt::Voice*>(perVoice->startVoice(60, 100, 0, nullptr));
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->getLfo().phase, -1.0f) << "the start retriggers";
    EXPECT_EQ(voice->getFadeLevel(), 1.0f);
    for (int t = 0; t < 10; ++t)
        voice->processControlRate();
    // The value is stored in the voice first, so that the next line shows that trigger works with
    // what the voice holds at that moment.
    voice->storeValue(VorLFOExt::kFadeIn, 0.4f);
    // For a per-voice module trigger restarts both the cycle and the fade-in. The level drops from
    // 1 to 0 because the fade-in time is no longer zero.
    voice->trigger();
    EXPECT_EQ(voice->getLfo().phase, -1.0f);
    EXPECT_EQ(voice->getFadeLevel(), 0.0f) << "the fade-in of the value the voice holds at the trigger";

    auto global = lfo(VorPlugin::kGlobalLevel, "global");
    auto* globalVoice = firstVoice<VorLFOExt::Voice>(*global);
    for (int t = 0; t < 10; ++t)
        globalVoice->processControlRate();
    const float phase = globalVoice->getLfo().phase;
    globalVoice->trigger();
    // A global voice runs free of notes, so trigger has to leave its phase exactly where it was.
    EXPECT_EQ(globalVoice->getLfo().phase, phase);
}

TEST_F(VorLFOExtTest, ARandomStartPhaseIsABipolarDrawOfTheSharedGenerator)
{
    auto module = lfo();
    auto* voice = firstVoice<VorLFOExt::Voice>(*module);
    module->setParameter(VorLFOExt::kRandomPhase, 1.0f);
    // The seed is set again right before the retrigger, since the draw compared below has to be
    // the first one after the seed.
    Vudarar::sharedRandomState.setState(Vudarar::SharedRandom::kSeed);
    voice->retrigger(false);
    const std::uint64_t next = Vudarar::SharedRandom::advance(Vudarar::SharedRandom::kSeed);
    // Bits 16 to 31 of the new state give a number from 0 to 65535. Taking away 32768 and dividing
    // by 32768 maps it to -1 up to just below 1: 0 becomes -1 and 32768 becomes 0.
    const float expected = static_cast<float>(static_cast<std::int32_t>((next >> 16) & 0xffff) - 32768) / 32768.0f;
    EXPECT_EQ(voice->getLfo().phase, expected);
}

TEST_F(VorLFOExtTest, ThePreviewDrawsTheSelectedShapeWithItsOwnRandomSequence)
{
    auto module = lfo();
    const std::uint32_t version = module->getWaveformVersion();
    module->setParameter(VorLFOExt::kSpeed, 0.9f);
    // Speed is not part of the drawing, so changing it must not cause a redraw.
    EXPECT_EQ(module->getWaveformVersion(), version);
    // Each parameter is written with the value it already has. Each write still raises the version
    // by one, which makes four in total.
    for (int index : { VorLFOExt::kShape, VorLFOExt::kMin, VorLFOExt::kMax, VorLFOExt::kShapeControl })
        module->setParameter(index, module->getParameter(index));
    EXPECT_EQ(module->getWaveformVersion(), version + 4);
    EXPECT_EQ(module->getNumWaveforms(), 7);
    EXPECT_EQ(module->getName(5), "RND1");
    EXPECT_EQ(module->getName(9), "");

    // Ramp Up between Min 0.25 and Max 0.75: samples 2 (Min + (Max − Min) v) − 1 from phase 0.
    module->setParameter(VorLFOExt::kShape, shapeValue(1));
    module->setParameter(VorLFOExt::kMin, 0.25f);
    module->setParameter(VorLFOExt::kMax, 0.75f);
    auto provider = module->getWaveformProvider(0, 64, 3.0f);
    // The cast is unchecked, and the pointer is valid only as long as the provider that owns the
    // preview.
    auto* preview = static_cast<VorLFOExt::Preview*>(provider.get());
    EXPECT_EQ(preview->getNumSamples(), 64u);
    // Shapes that are not random show one cycle over the whole width, so the step is 1 / 64
    // whatever the third argument of the request is.
    EXPECT_FLOAT_EQ(preview->getStep(), 1.0f / 64.0f);
    Lfo reference;
    reference.setShape(Lfo::kRampUp);
    reference.setCyclesPerTick(1.0f / 64.0f);
    for (std::size_t i = 0; i < 64; ++i) {
        // Ramp Up needs no random numbers, so the source handed to the reference can return a
        // constant.
        const float v = reference.tick([] { return 0.0f; });
        // The drawing uses -1 to 1 while the values run from 0 to 1. With Min 0.25 and Max 0.75, v
        // = 0 is drawn at -0.5 and v = 1 at 0.5.
        EXPECT_FLOAT_EQ(preview->getSample(i), 2.0f * (0.25f + 0.5f * v) - 1.0f) << i;
    }

    // RND2: randomCycles / numSamples per sample; a rewind restarts the sequence at the first draw.
    module->setParameter(VorLFOExt::kShape, 1.0f);
    module->setParameter(VorLFOExt::kMin, 0.0f);
    module->setParameter(VorLFOExt::kMax, 1.0f);
    auto randomProvider = module->getWaveformProvider(0, 64, 1.0f);
    auto* random = static_cast<VorLFOExt::Preview*>(randomProvider.get());
    // A random shape shows 16 cycles so that several draws are visible. Each cycle then covers 64
    // / 16 = 4 samples.
    EXPECT_FLOAT_EQ(random->getStep(), 16.0f / 64.0f);
    random->rewind();
    // The first draw is 42542 / 65536. It comes from the preview's own sequence, so drawing
    // neither uses up nor depends on the shared generator.
    EXPECT_EQ(random->getLfo().randomCurrent, 0.649139404296875f);
    const auto draw = [random] {
        // beginDisplay comes before the samples are read in order, because each sample continues
        // from the one before it.
        random->beginDisplay();
        std::vector<float> samples;
        for (std::size_t i = 0; i < 64; ++i)
            samples.push_back(random->getSample(i));
        return samples;
    };
    // The first glide starts from the value before the rewind; every redraw after that is the same.
    const std::vector<float> first = draw();
    const std::vector<float> second = draw();
    EXPECT_EQ(draw(), second) << "a redraw shows the same values";
    // The first cycle is 4 samples long and may differ, since it glides from whatever value was
    // there before.
    EXPECT_TRUE(std::equal(first.begin() + 4, first.end(), second.begin() + 4)) << "past the first cycle";
    for (float sample : first) {
        EXPECT_GE(sample, -1.0f);
        EXPECT_LE(sample, 1.0f);
    }

    ASSERT_TRUE(module->getLfoSettings().setState(std::string(R"({"randomCycles": 8})")));
    // The preview takes over new settings when it is given a data version it has not seen. Adding
    // 100 makes sure that the number differs from the one it holds.
    random->setDataVersion(static_cast<std::int32_t>(module->getWaveformVersion()) + 100);
    EXPECT_FLOAT_EQ(random->getStep(), 8.0f / 64.0f);
    module->setParameter(VorLFOExt::kShape, 0.5f);
    // The real version is different from the raised one above, so the preview reads the shape
    // again and returns to a single cycle.
    random->setDataVersion(static_cast<std::int32_t>(module->getWaveformVersion()));
    EXPECT_FLOAT_EQ(random->getStep(), 1.0f / 64.0f) << "Sine";
}

TEST_F(VorLFOExtTest, SettingsStoreTheShapeListRewrittenAndReadEachKey)
{
    auto module = lfo();
    auto& settings = module->getLfoSettings();
    picojson::value saved;
    settings.getState(saved);
    // The list is stored as text inside the state, not as a nested array, and is written without
    // spaces.
    EXPECT_EQ(saved.get("shapes").get<std::string>(), "[0,1,2,3,4,5,6]");
    for (const char* key : { "minFreq", "maxFreq", "maxFadeinTime" })
        EXPECT_TRUE(saved.get(key).is<double>()) << key;
    // Whole numbers are saved as integers and times and rates as doubles, so the types in the
    // saved state are part of the format.
    EXPECT_TRUE(saved.get("randomCycles").is<std::int64_t>());
    EXPECT_TRUE(saved.get("retriggerWhenDisablingOneShot").is<std::int64_t>());
    EXPECT_TRUE(saved.get("restartFadeinOnRetrigger").get<bool>());
    EXPECT_EQ(saved.get<picojson::object>().size(), 8u);

    struct Case {
        const char* text;
        const char* stored;
        std::vector<std::int64_t> list;
    };
    // Entries that are not integers are dropped one by one, while text that is cut off or is not
    // an array gives an empty list. What is stored is rebuilt from the parsed list, not copied
    // from the input.
    const Case cases[] = {
        { R"([3,"s",1.5,2])", "[3,2]", { 3, 2 } },
        { "[0, 1", "[]", {} },
        { R"({"a": 1})", "[]", {} },
        { "[6]", "[6]", { 6 } },
    };
    for (const auto& c : cases) {
        settings.setShapes(c.text);
        EXPECT_EQ(settings.getShapes(), c.stored) << c.text;
        EXPECT_EQ(settings.getShapeList(), c.list) << c.text;
    }

    ASSERT_TRUE(settings.setState(std::string(
        R"({"minFreq": 0.5, "maxFreq": 4, "shapes": "[4, 2]", "randomCycles": 4, "maxFadeinTime": -3.0,)"
        R"("restartFadeinOnRetrigger": false, "retriggerWhenDisablingOneShot": 3})")));
    EXPECT_EQ(settings.getMinFreq(), 0.5f);
    EXPECT_EQ(settings.getMaxFreq(), 4.0f);
    // The text is normalised on loading as well, so the space in the input does not come back.
    EXPECT_EQ(settings.getShapes(), "[4,2]");
    EXPECT_EQ(settings.getRandomCycles(), 4);
    EXPECT_EQ(settings.getMaxFadeinTime(), 0.0f) << "held to zero or more";
    EXPECT_FALSE(settings.restartsFadeinOnRetrigger());
    EXPECT_EQ(settings.getOneShotOffMode(), 3);
    picojson::value again;
    settings.getState(again);
    ASSERT_TRUE(settings.setState(again));
    picojson::value third;
    settings.getState(third);
    // The text was already rewritten by the first load, so a second round must not change it any
    // further.
    EXPECT_EQ(third.serialize(), again.serialize());

    ASSERT_TRUE(settings.setState(std::string("{}")));
    // A missing list is different from an empty one: "[]" stays empty and selects Ramp Down, while
    // leaving out the key brings back all seven shapes.
    EXPECT_EQ(settings.getShapes(), "[0,1,2,3,4,5,6]") << "a missing text restores the default";
    settings.setShapes("[]");
    settings.resetToDefaults();
    EXPECT_EQ(settings.getShapeList(), (std::vector<std::int64_t> { 0, 1, 2, 3, 4, 5, 6 }));
}

TEST_F(VorLFOExtTest, ConcurrencyVoicesSelectFromWholeShapeListsWhileTheListIsRewritten)
{
    constexpr int kRewrites = 400;
    auto module = lfo();
    auto* voice = firstVoice<VorLFOExt::Voice>(*module);
    auto& settings = module->getLfoSettings();
    // The default list contains id 1, so it is replaced before the thread starts. From then on id
    // 1 can only come from a mix of lists.
    settings.setShapes("[2, 3]");
    std::atomic<bool> done { false };
    std::atomic<int> reads { 0 };
    std::atomic<int> unknown { 0 };
    // The thread holds references to locals of the test, so it has to be joined before the test
    // returns. That is why no ASSERT stands between its start and the join.
    std::thread renderer([&] {
        float value = 0.0f;
        while (!done.load(std::memory_order_acquire)) {
            // 0.125 is exact in binary, so the sweep reaches 1.0 exactly and starts over, asking
            // for the first, the last and the positions in between.
            value = value >= 1.0f ? 0.0f : value + 0.125f;
            voice->setModulationValue(VorLFOExt::kShape, value);
            voice->processControlRate();
            // Every list below holds ids 2 … 6 only (or nothing: Ramp Down).
            const std::uint32_t id = voice->getLfo().shape;
            // Id 0 is allowed because the empty list selects Ramp Down. Ids 1 and above 6 occur in
            // none of the lists.
            if (id == 1 || id > 6)
                unknown.fetch_add(1, std::memory_order_relaxed);
            reads.fetch_add(1, std::memory_order_relaxed);
        }
    });
    // The lengths 2, 8, 0 and 1 differ on purpose of the check: an index worked out from one list
    // would often lie outside the next one.
    const char* lists[] = { R"({"shapes": "[2, 3]"})", R"({"shapes": "[6, 5, 4, 3, 2, 6, 5, 4]"})",
                            R"({"shapes": "[]"})", R"({"shapes": "[4]"})" };
    // Waiting for the first read makes sure that the thread is running when the rewrites begin.
    // Otherwise they could all be over before it starts.
    while (reads.load(std::memory_order_relaxed) == 0)
        std::this_thread::yield();
    for (int round = 0; round < kRewrites; ++round)
        settings.setState(std::string(lists[round % 4]));
    // This release store pairs with the acquire load in the thread's loop. The counters can be
    // relaxed because the join orders their last writes before the reads below.
    done.store(true, std::memory_order_release);
    renderer.join();
    EXPECT_EQ(unknown.load(), 0);
    EXPECT_GT(reads.load(), 0);
}

TEST_F(VorLFOExtTest, PreparedAgainAGlobalCycleAndItsFadeInStartAsAtTheVoicesStart)
{
    auto module = lfo();
    auto* voice = firstVoice<VorLFOExt::Voice>(*module);
    ASSERT_NE(voice, nullptr);
    module->setParameter(VorLFOExt::kFadeIn, 0.5f);
    // Retriggering with the fade restarts it at 0, so the state recorded next is that of a start
    // with a 2.5 s fade-in.
    voice->retrigger(true);
    const float startPhase = voice->getLfo().phase;
    const float startValue = voice->getValue();
    for (int tick = 0; tick < 100; ++tick)
        voice->processControlRate();
    ASSERT_NE(voice->getLfo().phase, startPhase) << "the cycle moved";
    // After 100 of about 861 ticks the fade is near 0.116. It has to be above zero here, or the
    // final check for 0 would prove nothing.
    ASSERT_GT(voice->getFadeLevel(), 0.0f);
    module->suspend();
    module->resume();
    // Suspend and resume reset the existing global voice, so the phase, the value and the fade can
    // be read through the same pointer.
    EXPECT_EQ(voice->getLfo().phase, startPhase);
    EXPECT_EQ(voice->getValue(), startValue);
    EXPECT_EQ(voice->getFadeLevel(), 0.0f) << "the fade-in runs again";
}
