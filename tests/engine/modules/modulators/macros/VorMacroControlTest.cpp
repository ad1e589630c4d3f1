/*
 * Exercises a macro modulator with four controls, from a parameter or modulation write to the
 * voice's outputs, display texts, JSON settings and scripts. Tests build a module on a
 * RatedInstrument, write settings as JSON under a processing suspension, push values into a voice
 * and read outputs before or after update(), one control tick. Script texts arrive through the
 * host's evaluateScript event: at once on the test thread, which plays the UI thread, or at the
 * next queue drain when another thread raised them. Further fixtures reach the module through a
 * Duktape heap and create it by tag in a layer.
 */
#include "engine/modules/modulators/macros/VorMacroControl.h"

#include "engine/host/PluginEvents.h"
#include "engine/instrument/VorLayer.h"
#include "engine/model/registry/PluginFactory.h"
#include "engine/model/VorPluginScriptApi.h"
#include "engine/modules/modulators/macros/VorMacroControlScriptApi.h"
#include "framework/script/DukErrorException.h"
#include "framework/script/ScriptBinding.h"
#include "framework/script/ScriptHeap.h"
#include "tests/engine/modules/modulators/EnvelopeRig.h"
#include "framework/threading/Executionner.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace Felu::Test;
using Vor::VorMacroControl;
namespace Script = Vudarar::Script;

namespace {

// The four control parameters are contiguous. Settings keys and parameterOf() count controls from
// 1 and outputs count from 0, so control 2 is kV2, key suffix 2 and output 1.
constexpr int kV1 = VorMacroControl::kFirstControl;
constexpr int kV2 = kV1 + 1;
constexpr int kV3 = kV1 + 2;
constexpr int kV4 = kV1 + 3;

class VorMacroControlTest : public ::testing::Test {
protected:
    RatedInstrument rig { 44100.0f };

    // A global module has its voice without a note, so voiceOf() works straight away. A per-voice
    // module gets its voices from playNote().
    ModuleHandle<VorMacroControl> macro(const std::string& uid = "mac", int level = VorPlugin::kGlobalLevel)
    {
        return makeModulator<VorMacroControl>(rig, level, uid);
    }
    static VorMacroControl::Voice* voiceOf(VorMacroControl& module)
    {
        return firstVoice<VorMacroControl::Voice>(module);
    }
    // Settings as the "settings" property writes them: under the suspension, then every voice hears it.
    static void writeSettings(VorMacroControl& module, const std::string& text)
    {
        // The suspension lasts to the end of the function, so the new state and the voices'
        // reaction to it fall into one gap in processing. A failed ASSERT leaves only this helper:
        // the calling test runs on with its voices not notified.
        ScopedProcessingSuspension suspension(module.getOwnerInstrument());
        ASSERT_TRUE(module.getMacroSettings().setState(text));
        module.notifyVoicesSettingsChanged();
    }
    // Records the texts the run-script event carries.
    std::vector<std::string>& recordScripts()
    {
        // The callback appends to the fixture's own vector, so the returned reference keeps
        // growing as scripts run. Call this once per test, as a second subscription would record
        // each text twice.
        holder.subscribe(rig.hostEvents->evaluateScript, [this](std::string& text) { scripts.push_back(text); });
        return scripts;
    }

    picoevents::ScopedCallbacksHolder holder;
    std::vector<std::string> scripts;
};

} // namespace

TEST_F(VorMacroControlTest, NamesDefaultsOutputsAndCustomNames)
{
    auto module = macro();
    EXPECT_EQ(module->getNumParameters(), 11);
    EXPECT_EQ(module->getNumModulationOutputs(), 4);
    EXPECT_EQ(module->getParameterName(3), "Mod amount");
    for (int control = 1; control <= 4; ++control) {
        const std::string name = "V" + std::to_string(control);
        EXPECT_EQ(module->getParameterName(VorMacroControl::parameterOf(control)), name);
        EXPECT_EQ(module->getDefaultOutputName(control - 1), name);
        EXPECT_EQ(module->getParameterDefault(VorMacroControl::parameterOf(control)), 0.0f);
    }
    module->setCustomOutputName(1, "Cutoff");
    EXPECT_EQ(module->getParameterName(kV2), "Cutoff");
    EXPECT_EQ(module->getOutputName(1), "Cutoff");
    module->setCustomOutputName(1, "");
    EXPECT_EQ(module->getParameterName(kV2), "V2") << "an empty custom name gives the default";
}

// Types 1 and 2 turn a value into 0 or 1 by a strict comparison: 0.5 gives 0 and 0.51 gives 1.
// Types 0, 3, 4 and 5 pass it through, and of these 3 and 5 are bipolar.
TEST_F(VorMacroControlTest, TwoStateTypesQuantiseAndBipolarTypesReportIt)
{
    auto module = macro();
    struct Case {
        std::int64_t type;
        float in;
        float out;
        bool bipolar;
    };
    // The type in the last row is 4294967297, whose low 32 bits are 1, so 0.7 becomes 1 just as it
    // does for type 1.
    const Case cases[] = { { 0, 0.5f, 0.5f, false },   { 1, 0.5f, 0.0f, false },  { 1, 0.51f, 1.0f, false },
                           { 2, 0.5f, 0.0f, false },   { 2, 0.51f, 1.0f, false }, { 3, 0.3f, 0.3f, true },
                           { 4, 0.3f, 0.3f, false },   { 5, 0.3f, 0.3f, true },
                           // Only the low 32 bits count.
                           { (std::int64_t { 1 } << 32) | 1, 0.7f, 1.0f, false } };
    for (const Case& c : cases) {
        module->getMacroSettings().setType(2, c.type);
        float value = c.in;
        module->filterParameterValue(kV2, value);
        EXPECT_EQ(value, c.out) << c.type << " " << c.in;
        EXPECT_EQ(module->isParameterBipolar(kV2), c.bipolar) << c.type;
        module->setParameter(kV2, c.in);
        EXPECT_EQ(module->getParameter(kV2), c.out) << c.type << " " << c.in;
    }
    EXPECT_FALSE(module->isParameterBipolar(kV1)) << "other controls keep their own type";
}

// With the default time of 0 the notification itself writes the output. A reader sees the value
// before the next tick, and update() must leave it as it is.
TEST_F(VorMacroControlTest, WithoutSmoothingTheOutputFollowsTheNextNotification)
{
    auto module = macro();
    auto* voice = voiceOf(*module);
    ASSERT_NE(voice, nullptr);
    for (float value : { 0.3f, 0.9f, 0.0f }) {
        voice->setModulationValue(kV4, value);
        EXPECT_EQ(voice->getOutputValue(3), value) << "before any tick";
        voice->update();
        EXPECT_EQ(voice->getOutputValue(3), value);
    }
    EXPECT_EQ(voice->getOutputValue(4), 0.0f) << "no fifth output";
}

// A tick computes target + (value - target) * coefficient. At 44100 / 128 = 344.53125 ticks per
// second, 100 ms are about 34.5 ticks. With a coefficient near 0.8333, about 0.00203 of the jump
// is left after 34 ticks and 0.00169 after 35, so the 35th falls below 0.002 and settles the
// glide.
TEST_F(VorMacroControlTest, SmoothingGlidesByTheCoefficientAndSettlesBelowTheShareOfTheJump)
{
    auto module = macro();
    writeSettings(*module, R"({"t1": 100.0})");
    auto* voice = voiceOf(*module);
    const double ticksPerSecond = double(module->getSampleRate()) * double(module->getControlPeriodInverse());
    ASSERT_DOUBLE_EQ(ticksPerSecond, 344.53125);
    const float coefficient = voice->smoother(1).getCoefficient();
    EXPECT_NEAR(coefficient, 0.8333, 5e-4);

    voice->setModulationValue(kV1, 1.0f);
    EXPECT_EQ(voice->getOutputValue(0), 0.0f) << "a glide starts at the next tick";
    double reference = 0.0;
    int tick = 0;
    // The bound of 500 turns a smoother that never settles into a failed assertion instead of an
    // endless loop.
    while (!voice->smoother(1).isSettled() && tick < 500) {
        voice->update();
        reference = 1.0 + (reference - 1.0) * coefficient;
        ASSERT_NEAR(voice->getOutputValue(0), reference, 1e-5) << tick;
        ++tick;
    }
    ASSERT_TRUE(voice->smoother(1).isSettled());
    EXPECT_LT(1.0 - reference, 0.002);
    // Dividing by the coefficient undoes the last step and gives the distance one tick earlier, so
    // the two checks together pin down the settling tick. The 1e-6 absorbs rounding.
    EXPECT_GE((1.0 - reference) / coefficient, 0.002 - 1e-6) << "the tick before still had more than 0.2 % left";
    // The settling tick still wrote a glide value. The tick after it writes the target itself,
    // hence the exact comparison.
    voice->update();
    EXPECT_EQ(voice->getOutputValue(0), 1.0f);
}

// A settings write ends a running glide even if it changes an unrelated key such as k3. The times
// are repeated in the second text because absent keys return to their defaults: without t1 the
// time would be 0, and the jump could come from that instead.
TEST_F(VorMacroControlTest, ASettingsChangeSnapsEveryOutputToItsTarget)
{
    auto module = macro();
    writeSettings(*module, R"({"t1": 500.0, "t2": 500.0})");
    auto* voice = voiceOf(*module);
    voice->setModulationValue(kV1, 0.8f);
    voice->setModulationValue(kV2, 0.4f);
    voice->update();
    ASSERT_LT(voice->getOutputValue(0), 0.8f);
    writeSettings(*module, R"({"t1": 500.0, "t2": 500.0, "k3": 4})");
    EXPECT_EQ(voice->getOutputValue(0), 0.8f);
    EXPECT_EQ(voice->getOutputValue(1), 0.4f);
    EXPECT_TRUE(voice->smoother(1).isSettled());
}

// Freeze stops the glide but not the notifications. Control 1 takes its target of 1 while its
// output stays at 0 for 20 ticks, and control 2, which has no smoothing, needs no tick at all.
TEST_F(VorMacroControlTest, FreezeHoldsSmoothedOutputsWhileUnsmoothedControlsFollow)
{
    auto module = macro();
    writeSettings(*module, R"({"t1": 200.0})");
    auto* voice = voiceOf(*module);
    voice->setModulationValue(VorModulator::kFreezeParameter, 1.0f);
    voice->setModulationValue(kV1, 1.0f);
    voice->setModulationValue(kV2, 0.6f);
    for (int tick = 0; tick < 20; ++tick)
        voice->update();
    EXPECT_EQ(voice->getOutputValue(0), 0.0f) << "frozen glide";
    EXPECT_EQ(voice->getOutputValue(1), 0.6f) << "time 0: the notification writes the output";
    voice->setModulationValue(VorModulator::kFreezeParameter, 0.0f);
    voice->update();
    EXPECT_GT(voice->getOutputValue(0), 0.0f);
    // One step from 0 towards 1 gives 1 - coefficient. Had the frozen ticks counted, the output
    // would be much closer to 1.
    EXPECT_NEAR(voice->getOutputValue(0), 1.0f - voice->smoother(1).getCoefficient(), 1e-6f)
        << "the held glide goes on by one step from where it stood";
}

// Control 1 is the switch: while it is on, a move of control 2 also writes the third output. The
// disconnect flag, true by default, decides whether control 3's own moves count; with it off,
// whichever control moved last wins.
TEST_F(VorMacroControlTest, LinkedModeCouplesTheThirdControlToTheSecond)
{
    auto module = macro();
    auto* voice = voiceOf(*module);
    writeSettings(*module, R"({"linkedMode": true})");
    voice->setModulationValue(kV1, 1.0f);

    voice->setModulationValue(kV2, 0.7f);
    EXPECT_EQ(voice->getOutputValue(1), 0.7f);
    EXPECT_EQ(voice->getOutputValue(2), 0.7f) << "V3 follows control 2";
    voice->setModulationValue(kV3, 0.2f);
    EXPECT_EQ(voice->getOutputValue(2), 0.7f) << "disconnected by default: control 3 is ignored";

    writeSettings(*module, R"({"linkedMode": true, "disconnectKnob2InLinkedMode": false})");
    voice->setModulationValue(kV3, 0.25f);
    EXPECT_EQ(voice->getOutputValue(2), 0.25f) << "control 3 moves by itself";
    voice->setModulationValue(kV2, 0.4f);
    EXPECT_EQ(voice->getOutputValue(2), 0.4f) << "the next move of control 2 takes it back";

    voice->setModulationValue(kV1, 0.0f);
    voice->setModulationValue(kV2, 0.9f);
    EXPECT_EQ(voice->getOutputValue(2), 0.4f) << "control 1 off: no coupling";
    // Control 2 does not move here. Switching control 1 on copies its output, 0.9, to the third
    // output.
    voice->setModulationValue(kV1, 1.0f);
    EXPECT_EQ(voice->getOutputValue(2), 0.9f) << "switching control 1 on takes control 2's current output";

    writeSettings(*module, R"({})");
    voice->setModulationValue(kV2, 0.1f);
    EXPECT_EQ(voice->getOutputValue(2), 0.9f) << "linked mode off";
}

// The label index is value * (labels - 1), rounded to the nearest integer with ties to even. With
// three labels 0.25 gives 0.5 and so index 0, 0.75 gives 1.5 and so index 2, and 1.5 gives 3,
// which is past the end.
TEST_F(VorMacroControlTest, LabelsShowTheNearestStepTiesToEven)
{
    auto module = macro();
    writeSettings(*module, R"({"d1": "[\"Low\",\"Mid\",\"High\"]", "d2": "[1,2,4,8]", "d3": "{\"a\":1}"})");
    struct Case {
        int index;
        float value;
        const char* text;
    };
    const Case cases[] = { { kV1, 0.2f, "Low" },         { kV1, 0.25f, "Low" }, { kV1, 0.5f, "Mid" },
                           { kV1, 0.75f, "High" },       { kV2, 2.0f / 3.0f, "4" } };
    for (const Case& c : cases)
        EXPECT_EQ(module->getParameterDisplay(c.index, c.value), c.text) << c.index << " " << c.value;
    EXPECT_EQ(module->getParameterDisplay(kV3, 0.5f), module->VorModulator::getParameterDisplay(kV3, 0.5f))
        << "a label text that is not an array gives the base display";
    EXPECT_EQ(module->getParameterDisplay(kV1, 1.5f), module->VorModulator::getParameterDisplay(kV1, 1.5f))
        << "an index outside the labels gives the base display";
    // Steps are labels minus one, so three labels give 2 and four give 3. Controls without a label
    // array report 100.
    EXPECT_EQ(module->getControlSteps(), (std::vector<int> { 2, 3, 100, 100 }));
}

// The rules run in order: the link if dt is set, otherwise the module named by dtu, then the
// labels. A set dt rules the named module out even when there is no link, which is why control 1
// shows "b" although dtu1 and dtp1 would resolve.
TEST_F(VorMacroControlTest, DisplayRulesTryTheNamedModuleThenTheLabels)
{
    auto module = macro();
    auto named = macro("named");
    writeSettings(*named, R"({"d1": "[\"Zero\",\"One\"]"})");
    // dtp is a raw parameter index in the named module. Here 7 is its first control, so the value
    // 1 reads "One" from that module's d1. Control 4 has no dtp4, and the default of -1 disables
    // the rule.
    writeSettings(*module, R"({"dt1": true, "d1": "[\"a\",\"b\"]", "dtu1": "named", "dtp1": 7,)"
                           R"( "dtu2": "named", "dtp2": 7, "dtu3": "nobody", "dtp3": 7, "d3": "[\"x\",\"y\"]",)"
                           R"( "dtu4": "named", "d4": "[\"p\",\"q\"]"})");
    EXPECT_EQ(module->getParameterDisplay(kV1, 1.0f), "b") << "no link: on to the labels, skipping the uid";
    EXPECT_EQ(module->getParameterDisplay(kV2, 1.0f), "One") << "the named module's display";
    EXPECT_EQ(module->getParameterDisplay(kV3, 0.0f), "x") << "an unknown uid falls through";
    EXPECT_EQ(module->getParameterDisplay(kV4, 1.0f), "q") << "no parameter index: the uid rule is off";
}

// An empty text counts as an answer. A single label gives index 1.0 * 0 = 0, the empty string, and
// the module must not take it for a missing display and go on to its own labels.
TEST_F(VorMacroControlTest, ANamedModuleShowsItsTextEvenWhenEmpty)
{
    auto module = macro();
    auto named = macro("named");
    writeSettings(*named, R"({"d1": "[\"\"]"})");
    ASSERT_EQ(named->getParameterDisplay(kV1, 1.0f), "");
    writeSettings(*module, R"({"dtu1": "named", "dtp1": 7, "d1": "[\"a\",\"b\"]"})");
    EXPECT_EQ(module->getParameterDisplay(kV1, 1.0f), "") << "the named module's empty text, not the labels";
}

TEST_F(VorMacroControlTest, SettingsRoundTripTheirThirtyKeysAndAbsentKeysKeepDefaults)
{
    auto module = macro();
    auto& settings = module->getMacroSettings();
    picojson::value defaults;
    settings.getState(defaults);
    // Seven keys per control (k, d, s, t, dt, dtu, dtp) make 28, and the two linked mode flags
    // make 30.
    ASSERT_EQ(defaults.get<picojson::object>().size(), 30u);
    EXPECT_EQ(defaults.get("dtp3").get<std::int64_t>(), -1);
    EXPECT_TRUE(defaults.get("disconnectKnob2InLinkedMode").get<bool>());
    EXPECT_FALSE(defaults.get("linkedMode").get<bool>());

    const std::string text =
        R"({"k1":1,"k2":2,"k3":3,"k4":5,"d1":"[1,2]","d2":"","d3":"[\"a\"]","d4":"x","s1":"a;","s2":"","s3":"b;",)"
        R"("s4":"","t1":10.5,"t2":0,"t3":250,"t4":1,"dt1":true,"dt2":false,"dt3":false,"dt4":true,)"
        R"("dtu1":"","dtu2":"m","dtu3":"","dtu4":"n","dtp1":-1,"dtp2":3,"dtp3":-1,"dtp4":0,)"
        R"("linkedMode":true,"disconnectKnob2InLinkedMode":false})";
    ASSERT_TRUE(settings.setState(text));
    picojson::value written;
    settings.getState(written);
    picojson::value expected;
    ASSERT_TRUE(picojson::parse(expected, text).empty());
    EXPECT_EQ(written, expected);

    // This runs on top of the state written above, so a default seen here proves a reset: t1 was
    // 10.5 and reads 0, dtp4 was 0 and reads -1. A value of the wrong type, such as the number 1
    // for dt1, counts as absent.
    ASSERT_TRUE(settings.setState(std::string(R"({"k2": 4, "t1": "slow", "s1": 5, "dt1": 1})")));
    EXPECT_EQ(settings.getType(2), 4);
    EXPECT_EQ(settings.getType(1), 0);
    EXPECT_EQ(settings.getTime(1), 0.0f) << "a time of another type keeps the default";
    EXPECT_EQ(settings.getScript(1), "");
    EXPECT_FALSE(settings.display(1).throughLink);
    EXPECT_EQ(settings.display(4).moduleParameter, -1);
    EXPECT_TRUE(settings.isDisconnectingKnob2());
}

// In target + (value - target) * coefficient, a factor above 1 would push the value further from
// its target on each tick. Reading a negative time as 0 makes the coefficient 0, so the first tick
// already stands on the target.
TEST_F(VorMacroControlTest, NegativeSmoothingTimesReadAsZeroSoNothingDiverges)
{
    auto module = macro();
    writeSettings(*module, R"({"t1": -100.0, "t2": -1e30})");
    EXPECT_EQ(module->getMacroSettings().getTime(1), 0.0f);
    EXPECT_EQ(module->getMacroSettings().getTime(2), 0.0f);
    auto* voice = voiceOf(*module);
    EXPECT_EQ(voice->smoother(1).getCoefficient(), 0.0f);
    voice->setModulationValue(kV1, 1.0f);
    for (int tick = 0; tick < 100; ++tick) {
        voice->update();
        ASSERT_EQ(voice->getOutputValue(0), 1.0f) << tick;
    }
}

// On the test thread the script runs inside setModulationValue, so the list can be read straight
// afterwards. The trigger is any new value strictly above 0.5, not a step from off to on: 0.6 to
// 0.9 runs the text again.
TEST_F(VorMacroControlTest, ScriptsRunOnTheUiThreadAtOnceWhenAControlSwitchesOn)
{
    auto module = macro();
    auto& seen = recordScripts();
    writeSettings(*module, R"({"s1": "one;", "s2": "two;"})");
    auto* voice = voiceOf(*module);
    voice->setModulationValue(kV1, 0.5f);
    EXPECT_TRUE(seen.empty()) << "0.5 is not on";
    voice->setModulationValue(kV1, 0.6f);
    voice->setModulationValue(kV3, 1.0f);
    EXPECT_EQ(seen, (std::vector<std::string> { "one;" })) << "control 3 has no script";
    voice->setModulationValue(kV1, 0.9f);
    EXPECT_EQ(seen.size(), 2u) << "every value above 0.5 runs the text again";

    writeSettings(*module, R"({"s2": "two;", "s3": "three;", "linkedMode": true})");
    // Cleared after the settings write, so that only the next two moves are compared. Control 1
    // has no script now and just enables the link; control 2 then carries control 3 along.
    seen.clear();
    voice->setModulationValue(kV1, 1.0f);
    voice->setModulationValue(kV2, 0.8f);
    EXPECT_EQ(seen, (std::vector<std::string> { "three;", "two;" })) << "linked: control 3's first";
}

// Before a note there is no voice, so the parameter write runs nothing. A starting voice treats
// the stored 1.0 as switched on, and two notes therefore give two runs.
TEST_F(VorMacroControlTest, AControlOnAtStartRunsItsScriptOncePerStartingVoice)
{
    auto& seen = recordScripts();
    auto module = makeModulator<VorMacroControl>(rig, VorPlugin::kPerVoiceLevel, "mac");
    writeSettings(*module, R"({"s2": "hello;"})");
    module->setParameter(kV2, 1.0f);
    ASSERT_TRUE(seen.empty());
    playNote<VorMacroControl::Voice>(*module, 60);
    playNote<VorMacroControl::Voice>(*module, 64);
    EXPECT_EQ(seen, (std::vector<std::string> { "hello;", "hello;" }));
}

// Off the UI thread a script is only requested, and the request refers to the control instead of
// carrying its text. This keeps the calling thread free of allocations and makes the drain use the
// text the settings hold by then.
TEST_F(VorMacroControlTest, ScriptsRaisedOffTheUiThreadRunAtTheNextDrainOrNotAtAllOnceTheModuleIsGone)
{
    auto& seen = recordScripts();
    auto module = macro();
    writeSettings(*module, R"({"s4": "later;"})");
    auto* voice = voiceOf(*module);
    // Starts at 1 so that the check for 0 passes only if the thread has stored its count.
    std::size_t allocations = 1;
    std::thread audio([&] {
        CountingAllocator::Scope scope;
        voice->setModulationValue(kV4, 1.0f);
        allocations = scope.allocations();
    });
    audio.join();
    EXPECT_EQ(allocations, 0u) << "the request copies no text";
    EXPECT_TRUE(seen.empty());
    writeSettings(*module, R"({"s4": "changed;"})");
    rig.plugin->getUiCallbackQueue().drain();
    EXPECT_EQ(seen, (std::vector<std::string> { "changed;" })) << "the control's current text runs";

    std::thread again([&] { voice->setModulationValue(kV4, 0.9f); });
    again.join();
    // The module goes away with a request still queued, and the drain must notice this instead of
    // reaching for it.
    module.reset();
    rig.plugin->getUiCallbackQueue().drain();
    EXPECT_EQ(seen.size(), 1u) << "a request for a module that went away does nothing";
}

TEST_F(VorMacroControlTest, AFullRingRefusesScriptRequestsAndCountsThem)
{
    auto module = macro();
    writeSettings(*module, R"({"s1": "x;"})");
    auto* voice = voiceOf(*module);
    const std::uint32_t capacity = rig.plugin->getUiCallbackQueue().getMaxEntries();
    std::thread audio([&] {
        // Runs capacity + 1 times with no drain in between, so at least one request finds the ring
        // full. Both values are above 0.5, and alternating them makes each call a change.
        for (std::uint32_t i = 0; i <= capacity; ++i)
            voice->setModulationValue(kV1, (i % 2) != 0 ? 0.9f : 1.0f);
    });
    audio.join();
    EXPECT_GE(module->getRefusedScriptRequests(), 1u);
    rig.plugin->getUiCallbackQueue().drain();
}

// The handler throws while setModulationValue is running. The exception must not reach the caller,
// and the output must still take its new value.
TEST_F(VorMacroControlTest, ScriptErrorsAreIgnored)
{
    auto module = macro();
    holder.subscribe(rig.hostEvents->evaluateScript, [](std::string&) { throw std::runtime_error("bad script"); });
    writeSettings(*module, R"({"s1": "throw 1"})");
    auto* voice = voiceOf(*module);
    EXPECT_NO_THROW(voice->setModulationValue(kV1, 1.0f));
    EXPECT_EQ(voice->getOutputValue(0), 1.0f);
}

TEST_F(VorMacroControlTest, NotificationsTicksAndScriptRequestsAllocateNothing)
{
    auto perVoice = makeModulator<VorMacroControl>(rig, VorPlugin::kPerVoiceLevel, "p");
    auto global = macro("g");
    writeSettings(*perVoice, R"({"t1": 50, "t2": 80, "t3": 120, "t4": 300, "s1": "a;", "linkedMode": true})");
    writeSettings(*global, R"({"t1": 50, "s2": "b;"})");
    std::size_t allocations = 1;
    std::thread audio([&] {
        CountingAllocator::Scope scope;
        for (int round = 0; round < 4; ++round) {
            auto* voice = playNote<VorMacroControl::Voice>(*perVoice, static_cast<std::uint8_t>(60 + round));
            // The rounds send 0, 0.3, 0.6 and about 0.9, so the last two switch control 1 on and
            // bring in its script request and the linked copy.
            for (int control = 1; control <= 4; ++control)
                voice->setModulationValue(VorMacroControl::parameterOf(control), 0.3f * static_cast<float>(round));
            for (int tick = 0; tick < 40; ++tick)
                voice->update();
            global->setParameter(kV2, round % 2 != 0 ? 1.0f : 0.2f);
            global->processControlRate();
        }
        allocations = scope.allocations();
    });
    audio.join();
    EXPECT_EQ(allocations, 0u);
    rig.plugin->getUiCallbackQueue().drain();
}

// A render thread ticks a gliding macro under the block lock while the UI thread rewrites its
// settings as the "settings" property does (bounded by rounds).
TEST_F(VorMacroControlTest, ConcurrencySettingsWritesDuringSmoothingReachVoicesSafely)
{
    constexpr int kRewrites = 200;
    auto module = macro();
    writeSettings(*module, R"({"t1": 300, "t2": 300, "t3": 300, "t4": 300})");
    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };
    std::atomic<int> outside { 0 };
    std::thread audio([&] {
        int round = 0;
        while (!done.load(std::memory_order_acquire)) {
            {
                std::lock_guard<std::mutex> block(rig.processingMutex);
                // The targets are 0, 0.5 and 1, and a glide between two of them stays within 0 to
                // 1. A reading outside that range would mean that a settings write had upset a
                // voice in mid-glide.
                module->setParameter(kV1 + (round % 4), (round % 3) * 0.5f);
                module->processControlRate();
                if (auto* voice = voiceOf(*module)) {
                    for (int output = 0; output < 4; ++output) {
                        const float value = voice->getOutputValue(output);
                        // Written as a negated range test so that NaN, which fails both
                        // comparisons, is counted too.
                        if (!(value >= 0.0f && value <= 1.0f))
                            outside.fetch_add(1, std::memory_order_relaxed);
                    }
                }
            }
            ++round;
            blocks.fetch_add(1, std::memory_order_relaxed);
            std::this_thread::yield();
        }
    });
    // Waits for a first block, so that the rewrites overlap with a render thread that is already
    // running.
    while (blocks.load(std::memory_order_relaxed) == 0)
        std::this_thread::yield();
    const char* texts[] = { R"({"t1": 300, "t2": 10, "linkedMode": true})", R"({"t3": 80, "k1": 1})",
                            R"({"t1": 0, "t4": 1000, "disconnectKnob2InLinkedMode": false})" };
    for (int round = 0; round < kRewrites; ++round)
        writeSettings(*module, texts[round % 3]);
    done.store(true, std::memory_order_release);
    audio.join();
    EXPECT_EQ(outside.load(), 0);
}

// ---- Script class

namespace {

class MacroScript : public VorMacroControlTest {
protected:
    void SetUp() override
    {
        heap = Script::Heap::create();
        ASSERT_NE(heap, nullptr);
        ctx = heap->context();
        VorPluginScriptApi::registerScriptApi(ctx);
        VorPluginScriptApi::registerModulatorLinkApi(ctx);
        Vor::VorMacroControlScriptApi::registerScriptClass(ctx);
        module = macro();
        // The stack holds the global object with the macro's object above it. duk_put_prop_string
        // takes the value off, and duk_pop then removes the global, so the stack ends as it began.
        duk_push_global_object(ctx);
        ASSERT_TRUE(Vor::VorMacroControlScriptApi::pushScriptObject(ctx, module.get()));
        duk_put_prop_string(ctx, -2, "mac");
        duk_pop(ctx);
    }
    void TearDown() override
    {
        // The module goes before the heap, so it does not outlive the script context that holds
        // its object.
        module.reset();
        heap.reset();
    }

    std::string eval(const std::string& code) { return Script::evaluate(ctx, code); }
    // Only a script error becomes text; another exception type passes through to the test. The
    // fallback text lacks the wording the tests search for, so code that raises no error fails the
    // search as well.
    std::string errorOf(const std::string& code)
    {
        try {
            Script::evaluate(ctx, code);
        } catch (const Vudarar::DukErrorException& error) {
            return error.message();
        }
        return "(no error)";
    }

    std::unique_ptr<Script::Heap> heap;
    duk_context* ctx = nullptr;
    ModuleHandle<VorMacroControl> module;
};

} // namespace

TEST_F(MacroScript, ControlTypesReadAndWriteInControlOrder)
{
    EXPECT_EQ(eval("JSON.stringify(mac.controlTypes)"), "[0,0,0,0]");
    eval("mac.controlTypes = [2]");
    EXPECT_EQ(eval("JSON.stringify(mac.controlTypes)"), "[2,0,0,0]") << "only control 1 changes";
    // Elements map to controls 1 to 4 by position, so the fifth, 9, has no control to go to.
    eval("mac.controlTypes = [1, 3, 4, 5, 9]");
    EXPECT_EQ(eval("JSON.stringify(mac.controlTypes)"), "[1,3,4,5]") << "extra elements are ignored";
    EXPECT_TRUE(module->isParameterBipolar(kV2));
    EXPECT_EQ(eval("mac.getParameterName(3)"), "Mod amount") << "the module and modulator members apply";
    EXPECT_EQ(eval("mac.getOutputName(0)"), "V1");
}

TEST_F(MacroScript, WritingNoTypesStillSnapsTheOutputs)
{
    writeSettings(*module, R"({"t1": 500})");
    auto* voice = voiceOf(*module);
    voice->setModulationValue(kV1, 1.0f);
    voice->update();
    ASSERT_LT(voice->getOutputValue(0), 1.0f);
    eval("mac.controlTypes = []");
    EXPECT_EQ(eval("JSON.stringify(mac.controlTypes)"), "[0,0,0,0]");
    EXPECT_EQ(voice->getOutputValue(0), 1.0f);
}

// The whole array is checked before anything is written: [1, {}] starts with a valid element, yet
// control 1 still reads 0 at the end.
TEST_F(MacroScript, ControlTypesRefuseWhatIsNotAnArrayOfIntegers)
{
    for (const char* code : { "mac.controlTypes = 3", "mac.controlTypes = ['a']", "mac.controlTypes = [1, {}]" }) {
        const std::string error = errorOf(code);
        EXPECT_NE(error.find("Argument 0: expected"), std::string::npos) << code << ": " << error;
    }
    EXPECT_EQ(eval("JSON.stringify(mac.controlTypes)"), "[0,0,0,0]");
}

TEST_F(MacroScript, ControlStepsCountTheLabels)
{
    writeSettings(*module, R"({"d1": "[1,2,4,8]", "d3": "[\"a\",\"b\"]"})");
    EXPECT_EQ(eval("JSON.stringify(mac.controlSteps)"), "[3,100,1,100]");
}

// ---- Registration

namespace {

class MacroInALayer : public SingletonFixture {
protected:
    RatedInstrument rig { 44100.0f };
    ModuleHandle<VorLayer> layer;
};

} // namespace

TEST_F(MacroInALayer, TheFactoryCreatesTheMacroByTagStartingWithOneVoice)
{
    Vudarar::Executionner<Vor::PluginFactory>::getInstance();
    layer.reset(new VorLayer(&rig, "layer1"));
    layer->start();
    VorModulator* created = layer->addModulator(VorMacroControl::kTag, "mac");
    // The cast gives null both for a failed creation and for a module of another class, so one
    // assertion covers the two.
    auto* module = dynamic_cast<VorMacroControl*>(created);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(std::string(module->getPluginInfo()->key), "lMAC");
    EXPECT_EQ(std::string(module->getPluginInfo()->displayName), "Macro");
    EXPECT_EQ(module->getProcessingLevel(), VorPlugin::kGlobalLevel);
    EXPECT_TRUE(module->canSetProcessingLevel(VorPlugin::kPerVoiceLevel));
}
