#include "engine/modules/modulators/curves/VorFreedrawCurve.h"

#include "engine/instrument/VorLayer.h"
#include "engine/model/registry/PluginFactory.h"
#include "engine/model/VorPluginScriptApi.h"
#include "engine/model/VorTempoSync.h"
#include "engine/modules/modulators/curves/VorFreedrawCurveScriptApi.h"
#include "framework/script/DukErrorException.h"
#include "framework/script/ScriptBinding.h"
#include "framework/script/ScriptHeap.h"
#include "framework/threading/Executionner.h"
#include "framework/voices/SharedRandom.h"
#include "tests/engine/modules/modulators/EnvelopeRig.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Felu::Test;
using Vor::CurveSteps;
using Vor::VorFreedrawCurve;

namespace {

using Curve = VorFreedrawCurve;
using Voice = VorFreedrawCurve::FreeDrawVoice;
constexpr std::size_t kSteps = CurveSteps::kCount;
// "Speed x" at x1 and at x16.
constexpr float kSpeedX1 = 0.5f;
constexpr float kSpeedX16 = 1.0f;
// "Loop" values of the four modes.
constexpr float kLoopOff = 0.0f;
constexpr float kLoopPlaythrough = 1.0f / 3.0f;
constexpr float kLoopForward = 2.0f / 3.0f;
constexpr float kLoopPingPong = 1.0f;

class VorFreedrawCurveTest : public ::testing::Test {
protected:
    RatedInstrument rig { 44100.0f };

    ModuleHandle<Curve> curve(const std::string& uid = "fd", int level = VorPlugin::kGlobalLevel)
    {
        return makeModulator<Curve>(rig, level, uid);
    }
    static Voice* voiceOf(Curve& module) { return firstVoice<Voice>(module); }
    static void writeSettings(Curve& module, const std::string& text)
    {
        ScopedProcessingSuspension suspension(module.getOwnerInstrument());
        ASSERT_TRUE(module.getFreedrawSettings().setState(text));
        module.notifyVoicesSettingsChanged();
    }
    // Step i holds i / 511: a ramp from 0 to 1.
    static void ramp(Curve& module)
    {
        for (std::size_t i = 0; i < kSteps; ++i)
            module.getSteps().set(static_cast<std::ptrdiff_t>(i), static_cast<float>(i) / 511.0f);
    }
    static void tick(Curve& module, int ticks = 1)
    {
        for (int i = 0; i < ticks; ++i)
            module.processControlRate();
    }
    void advanceClock(double milliseconds)
    {
        rig.time.clock().advance(std::chrono::nanoseconds(static_cast<std::int64_t>(milliseconds * 1e6)));
    }
};

} // namespace

TEST_F(VorFreedrawCurveTest, NamesDefaultsOutputsAndDisplays)
{
    auto module = curve();
    EXPECT_EQ(module->getNumParameters(), 16);
    const char* names[] = { "Time", "Retrigger", "Record", "Input", "Loop", "Phase", "Speed x", "Unused", "Slave Mode" };
    const float defaults[] = { 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f };
    for (int index = Curve::kTime; index < Curve::kNumParameters; ++index) {
        EXPECT_EQ(module->getParameterName(index), names[index - Curve::kTime]);
        EXPECT_EQ(module->getParameterDefault(index), defaults[index - Curve::kTime]) << index;
    }
    EXPECT_EQ(module->getNumModulationOutputs(), 2);
    EXPECT_EQ(module->getOutputName(0), "Freedraw");
    EXPECT_EQ(module->getOutputName(1), "Playhead");

    struct Case {
        int index;
        float value;
        const char* text;
    };
    const Case cases[] = { { Curve::kTime, 0.5f, "2.54 s" },      { Curve::kTime, 0.0f, "50 ms" },
                           { Curve::kLoop, 0.0f, "OFF" },         { Curve::kLoop, kLoopPlaythrough, "Playthrough" },
                           { Curve::kLoop, kLoopForward, "Forward" }, { Curve::kLoop, 1.0f, "PingPong" } };
    for (const Case& c : cases)
        EXPECT_EQ(module->getParameterDisplay(c.index, c.value), c.text) << c.index << " " << c.value;
    writeSettings(*module, R"({"maxFreq": 100.0})");
    EXPECT_EQ(module->getParameterDisplay(Curve::kTime, 0.0f), "10.0 ms");
    EXPECT_EQ(module->getParameterDisplay(Curve::kSpeed, kSpeedX16), VorTempoSync::getRateMultiplierDisplay(kSpeedX16));
}

TEST_F(VorFreedrawCurveTest, TheDefaultsGiveACycleOfTwoAndAHalfSeconds)
{
    auto module = curve();
    EXPECT_FLOAT_EQ(module->timeFor(0.5f), 2.5375f);
    auto* voice = voiceOf(*module);
    ASSERT_NE(voice, nullptr);
    EXPECT_NEAR(voice->getRate(), 128.0 / (44100.0 * 2.5375), 1e-8);
    EXPECT_NEAR(voice->getRate(), 0.0011438, 1e-7);
    EXPECT_NEAR(voice->getIncrement(), 0.58565, 1e-4);
}

TEST_F(VorFreedrawCurveTest, TheFastestCycleIsCappedAtHalfTheCurvePerTick)
{
    auto module = curve();
    module->setParameter(Curve::kTime, 0.0f);
    module->setParameter(Curve::kSpeed, kSpeedX16);
    tick(*module);
    EXPECT_FLOAT_EQ(module->timeFor(0.0f) / 16.0f, 0.003125f);
    auto* voice = voiceOf(*module);
    EXPECT_EQ(voice->getRate(), 0.5f);
    EXPECT_EQ(voice->getIncrement(), 256.0);
}

TEST_F(VorFreedrawCurveTest, OffStopsAtTheEndOnTheLastStepAndRetriggerRestartsOrReleases)
{
    auto module = curve();
    ramp(*module);
    module->getSteps().set(511, 0.75f);
    module->setParameter(Curve::kTime, 0.0f);
    module->setParameter(Curve::kSpeed, kSpeedX16);
    auto* voice = voiceOf(*module);
    tick(*module);  // 256 steps
    EXPECT_FALSE(voice->isStopped());
    tick(*module);  // 512: the end
    EXPECT_TRUE(voice->isStopped());
    EXPECT_EQ(voice->getOutputValue(0), 0.75f);
    EXPECT_EQ(voice->getOutputValue(1), 0.0f);
    tick(*module, 3);
    EXPECT_EQ(voice->getOutputValue(0), 0.75f) << "a stopped voice holds its value";

    module->setParameter(Curve::kRetrigger, 1.0f);
    tick(*module);
    EXPECT_FALSE(voice->isStopped()) << "above 0.5 restarts";
    EXPECT_NEAR(voice->getPosition(), 256.0, 1e-9) << "from step 0";
    module->setParameter(Curve::kRetrigger, 0.5f);
    tick(*module);
    EXPECT_TRUE(voice->isStopped()) << "0.5 releases";
}

TEST_F(VorFreedrawCurveTest, ALoopingCurveKeepsPlayingWhenItsValuesAreSentAgain)
{
    auto module = curve();
    module->setParameter(Curve::kLoop, kLoopForward);
    tick(*module, 5);
    auto* voice = voiceOf(*module);
    const double before = voice->getPosition();
    rig.plugin->setSampleRate(48000.0f);
    module->setSampleRate(48000.0f);
    tick(*module);
    EXPECT_FALSE(voice->isStopped()) << "a Retrigger of 0 sent again is no release";
    EXPECT_GT(voice->getPosition(), before);
    EXPECT_NEAR(voice->getIncrement(), 512.0 * 128.0 / (48000.0 * 2.5375), 1e-6) << "the rate follows the new sample rate";
    EXPECT_NEAR(voice->getPosition(), before + voice->getIncrement(), 1e-9) << "one tick at the new rate";
    module->setParameter(Curve::kRetrigger, 1.0f);
    tick(*module);
    module->setParameter(Curve::kRetrigger, 0.0f);
    tick(*module);
    EXPECT_TRUE(voice->isStopped()) << "a release after the gate was on stops it";
}

TEST_F(VorFreedrawCurveTest, PlaythroughIgnoresAReleaseAndRestartsAboveHalf)
{
    auto module = curve();
    module->setParameter(Curve::kLoop, kLoopPlaythrough);
    module->setParameter(Curve::kRetrigger, 1.0f);
    tick(*module, 10);
    auto* voice = voiceOf(*module);
    ASSERT_EQ(voice->getLoopMode(), Curve::kPlaythrough);
    const double before = voice->getPosition();
    ASSERT_GT(before, 0.0);
    module->setParameter(Curve::kRetrigger, 0.0f);
    tick(*module);
    EXPECT_FALSE(voice->isStopped());
    EXPECT_GT(voice->getPosition(), before);
    module->setParameter(Curve::kRetrigger, 1.0f);
    tick(*module);
    EXPECT_NEAR(voice->getPosition(), voice->getIncrement(), 1e-9) << "restarted from 0";
}

TEST_F(VorFreedrawCurveTest, PingPongTurnsAtBothEndsAndATimeChangeRunsItForwards)
{
    auto module = curve();
    module->setParameter(Curve::kLoop, kLoopPingPong);
    module->setParameter(Curve::kTime, 0.0f);
    module->setParameter(Curve::kSpeed, 0.875f);  // x8: 128 steps per tick at most
    tick(*module);
    auto* voice = voiceOf(*module);
    const double step = voice->getIncrement();
    ASSERT_GT(step, 0.0);
    int ticks = 1;
    while (voice->getRate() > 0.0f && ticks < 100) {
        tick(*module);
        ++ticks;
    }
    ASSERT_LT(voice->getRate(), 0.0f) << "turned at the end";
    EXPECT_EQ(voice->getPosition(), 511.0);
    tick(*module);
    EXPECT_NEAR(voice->getPosition(), 511.0 - step, 1e-9) << "running backwards";
    while (voice->getRate() < 0.0f && ticks < 200) {
        tick(*module);
        ++ticks;
    }
    EXPECT_EQ(voice->getPosition(), 0.0) << "turned at the start";

    while (voice->getRate() > 0.0f && ticks < 300) {
        tick(*module);
        ++ticks;
    }
    ASSERT_LT(voice->getRate(), 0.0f);
    tick(*module);
    ASSERT_LT(voice->getPosition(), 400.0) << "running backwards, away from the end";
    module->setParameter(Curve::kTime, 0.1f);
    tick(*module);
    EXPECT_GT(voice->getRate(), 0.0f) << "a new time gives a forward rate";
}

TEST_F(VorFreedrawCurveTest, SlaveModeFollowsThePhase)
{
    auto module = curve();
    ramp(*module);
    module->setParameter(Curve::kPhase, 0.25f);
    module->setParameter(Curve::kSlave, 1.0f);
    tick(*module, 2);
    auto* voice = voiceOf(*module);
    EXPECT_TRUE(voice->isSlave());
    EXPECT_EQ(voice->getPosition(), 128.0);
    EXPECT_EQ(voice->getOutputValue(0), module->getSteps().get(128));
    EXPECT_EQ(voice->getRate(), 0.0f);
}

TEST_F(VorFreedrawCurveTest, WithoutTriggerAtStartupANoteLeavesTheVoiceStoppedAtTheReleaseValue)
{
    auto module = curve("fd", VorPlugin::kPerVoiceLevel);
    writeSettings(*module, R"({"triggerAtStartup": false, "releaseJumpMode": 2})");
    auto* voice = playNote<Voice>(*module);
    ASSERT_NE(voice, nullptr);
    EXPECT_TRUE(voice->isStopped());
    EXPECT_EQ(voice->getOutputValue(0), 1.0f);
    voice->processControlRate();
    EXPECT_EQ(voice->getPosition(), 0.0);
    voice->setModulationValue(Curve::kRetrigger, 1.0f);
    voice->processControlRate();
    EXPECT_FALSE(voice->isStopped());
    EXPECT_GT(voice->getPosition(), 0.0);
}

TEST_F(VorFreedrawCurveTest, JumpModesGiveTheirValues)
{
    auto module = curve();
    ramp(*module);
    module->setParameter(Curve::kPhase, 0.5f);
    const float current = 0.3f;
    const float expected[] = { current,
                               0.0f,
                               1.0f,
                               0.0f,
                               1.0f,
                               module->getSteps().interpolate(0.5f),
                               module->getSteps().interpolate(1.5f),
                               current };
    for (int mode = 0; mode <= 7; ++mode)
        EXPECT_FLOAT_EQ(module->applyJumpMode(mode, current), expected[mode]) << mode;
    EXPECT_NEAR(module->applyJumpMode(5, current), 0.5f / 511.0f, 1e-7) << "Phase read literally as steps";
}

TEST_F(VorFreedrawCurveTest, BypassJumpsThePlayheadByItsMode)
{
    struct Case {
        int mode;
        double expected;
    };
    for (const Case& c : { Case { 0, -1.0 }, Case { 1, 0.0 }, Case { 2, 512.0 } }) {
        auto module = curve();
        writeSettings(*module, "{\"bypassJumpMode\": " + std::to_string(c.mode) + "}");
        tick(*module, 100);
        auto* voice = voiceOf(*module);
        const double before = voice->getPosition();
        voice->setBypassed(true);
        EXPECT_NEAR(voice->getPosition(), c.expected < 0.0 ? before : c.expected, 1e-4) << c.mode;
    }
}

TEST_F(VorFreedrawCurveTest, PlayheadWritesMoveTheFirstActiveVoiceOnly)
{
    auto module = curve("fd", VorPlugin::kPerVoiceLevel);
    ramp(*module);
    module->setPlayhead(0.5f);
    EXPECT_EQ(module->getPlayhead(), 0.0f) << "no active voice: nothing";
    auto* first = playNote<Voice>(*module, 60);
    auto* second = playNote<Voice>(*module, 64);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    Vudarar::VoiceManagerLease lease(module.get());
    auto* moved = static_cast<Voice*>(lease->getActiveVoice(0));
    auto* other = moved == first ? second : first;
    module->setPlayhead(0.25f);
    EXPECT_EQ(moved->getPosition(), 128.0);
    EXPECT_FLOAT_EQ(moved->getOutputValue(0), 128.0f / 511.0f);
    EXPECT_EQ(other->getPosition(), 0.0);
    moved->processControlRate();
    EXPECT_EQ(moved->getPosition(), 128.0) << "the tick takes the seek and ends";
    module->setPlayhead(1.75f);
    moved->processControlRate();
    EXPECT_EQ(moved->getPosition(), 384.0) << "wrapped";
}

TEST_F(VorFreedrawCurveTest, ThePlayheadReadsOutputOne)
{
    auto module = curve();
    tick(*module, 10);
    EXPECT_FLOAT_EQ(module->getPlayhead(), static_cast<float>(voiceOf(*module)->getPosition() / 512.0));
}

// ---- Editing

namespace {

// The editing operations written out in plain floats.
struct ReferenceCurve {
    std::array<float, kSteps> s {};
    std::uint64_t state = Vudarar::SharedRandom::kSeed;

    std::uint32_t draw()
    {
        state = Vudarar::SharedRandom::advance(state);
        return static_cast<std::uint32_t>(state);
    }
    void normalize()
    {
        float lo = 1e11f, hi = 0.0f;
        for (float v : s) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        const float range = hi - lo;
        if (range == 0.0f)
            return;
        for (float& v : s)
            v = (v - lo) * (1.0f / range);
    }
    void smooth()
    {
        for (int pass = 0; pass < 16; ++pass) {
            const auto c = s;
            for (std::size_t i = 0; i < kSteps; ++i)
                s[i] = (c[i] + c[i] + c[(i - 1) & 511] + c[(i + 1) & 511]) * 0.25f;
        }
    }
    void fractalize(float a)
    {
        const auto c = s;
        for (std::size_t j = 0; j < kSteps; ++j)
            s[j] = s[j] + (c[(2 * j) % kSteps] + 1.0f) * a * 0.5f;
        normalize();
    }
    void compose()
    {
        const auto c = s;
        for (std::size_t i = 0; i < kSteps; ++i) {
            const float x = s[i] * 511.0f;
            const auto k = static_cast<std::size_t>(x);
            const float f = x - static_cast<float>(k);
            s[i] = c[k & 511] + (c[(k + 1) & 511] - c[k & 511]) * f;
        }
    }
    void randomize()
    {
        for (float& v : s)
            v = static_cast<float>(draw() >> 16) / 65536.0f;
        normalize();
    }
    void surpriseMe()
    {
        const std::uint32_t k = (draw() >> 29) + 1;
        const auto w = static_cast<float>(k * 2.0 * M_PI);
        for (std::size_t i = 0; i < kSteps; ++i)
            s[i] = (std::sin(static_cast<float>(i) / 511.0f * w) + 1.0f) * 0.5f;
        const std::uint32_t n = draw() >> 28;
        for (std::uint32_t pass = 0; pass <= n; ++pass) {
            switch (draw() >> 30) {
            case 0: smooth(); break;
            case 1: fractalize(0.25f); break;
            case 2: fractalize(-0.25f); break;
            default: compose(); break;
            }
        }
        normalize();
    }
};

void expectCurve(const CurveSteps& steps, const std::array<float, kSteps>& expected, const char* what)
{
    for (std::size_t i = 0; i < kSteps; ++i)
        ASSERT_NEAR(steps.get(static_cast<std::ptrdiff_t>(i)), expected[i], 2e-5) << what << " step " << i;
}

} // namespace

TEST_F(VorFreedrawCurveTest, RandomizeAndSurpriseMeFollowTheSharedGenerator)
{
    std::printf("shared random state reset to %llu\n", static_cast<unsigned long long>(Vudarar::SharedRandom::kSeed));
    auto module = curve();
    ReferenceCurve reference;
    Vudarar::sharedRandomState.setState(Vudarar::SharedRandom::kSeed);
    module->randomize();
    reference.randomize();
    expectCurve(module->getSteps(), reference.s, "randomize");
    for (int round = 0; round < 6; ++round) {
        module->surpriseMe();
        reference.surpriseMe();
        expectCurve(module->getSteps(), reference.s, "surpriseMe");
    }
}

TEST_F(VorFreedrawCurveTest, ComposeWithItselfReadsTheCurveAtItsOwnValues)
{
    auto module = curve();
    ReferenceCurve reference;
    for (std::size_t i = 0; i < kSteps; ++i) {
        reference.s[i] = 0.5f + 0.5f * std::sin(static_cast<float>(i) * 0.05f);
        module->getSteps().set(static_cast<std::ptrdiff_t>(i), reference.s[i]);
    }
    module->composeWithItself();
    reference.compose();
    expectCurve(module->getSteps(), reference.s, "compose");
}

TEST_F(VorFreedrawCurveTest, FractalizeByZeroOnlyNormalizes)
{
    auto module = curve();
    auto other = curve("other");
    for (std::size_t i = 0; i < kSteps; ++i) {
        const float v = 0.2f + 0.3f * std::cos(static_cast<float>(i) * 0.1f);
        module->getSteps().set(static_cast<std::ptrdiff_t>(i), v);
        other->getSteps().set(static_cast<std::ptrdiff_t>(i), v);
    }
    module->fractalize(0.0f);
    other->normalize();
    for (std::size_t i = 0; i < kSteps; ++i)
        ASSERT_EQ(module->getSteps().get(static_cast<std::ptrdiff_t>(i)),
                  other->getSteps().get(static_cast<std::ptrdiff_t>(i)))
            << i;
}

// ---- Recording

TEST_F(VorFreedrawCurveTest, RecordingFillsLinesAtPlaybackSpeedAndTurnsItselfOff)
{
    auto module = curve();
    const double stepMs = 2537.5 / 511.0;
    const std::uint32_t version = module->getWaveformVersion();
    module->setParameter(Curve::kRecord, 1.0f);
    module->setParameter(Curve::kInput, 0.2f);
    EXPECT_EQ(module->getSteps().get(0), 0.2f);
    EXPECT_EQ(module->getWaveformVersion(), version) << "the first value after arming";

    advanceClock(10.5 * stepMs);
    module->setParameter(Curve::kInput, 0.7f);
    EXPECT_EQ(module->getWaveformVersion(), version + 1);
    for (int k = 0; k <= 10; ++k)
        EXPECT_NEAR(module->getSteps().get(k), 0.2f + 0.05f * static_cast<float>(k), 1e-6) << k;
    EXPECT_EQ(module->getRecordedSteps(), 10u);

    advanceClock(0.2 * stepMs);
    module->setParameter(Curve::kInput, 0.9f);
    EXPECT_EQ(module->getSteps().get(10), 0.9f) << "within the same step: replaced";
    EXPECT_EQ(module->getSteps().get(11), 0.0f);

    advanceClock(600.0 * stepMs);
    module->setParameter(Curve::kInput, 0.4f);
    EXPECT_EQ(module->getParameter(Curve::kRecord), 0.0f) << "one pass, then Record turns off";
    EXPECT_EQ(module->getSteps().get(511), 0.4f);
    EXPECT_EQ(module->getWaveformVersion(), version + 3);
    advanceClock(10.0 * stepMs);
    module->setParameter(Curve::kInput, 0.1f);
    EXPECT_EQ(module->getSteps().get(511), 0.4f) << "no longer recording";
}

TEST_F(VorFreedrawCurveTest, ARecordValueBelowOneRecordsNothing)
{
    auto module = curve();
    module->setParameter(Curve::kRecord, 0.99f);
    module->setParameter(Curve::kInput, 0.6f);
    advanceClock(100.0);
    module->setParameter(Curve::kInput, 0.8f);
    for (std::size_t i = 0; i < kSteps; ++i)
        ASSERT_EQ(module->getSteps().get(static_cast<std::ptrdiff_t>(i)), 0.0f) << i;
}

TEST_F(VorFreedrawCurveTest, AHugePauseInRecordingFillsTheRestOfTheCurveOnly)
{
    auto module = curve();
    module->setParameter(Curve::kRecord, 1.0f);
    module->setParameter(Curve::kInput, 0.0f);
    advanceClock(1e12);  // about 30 years
    module->setParameter(Curve::kInput, 1.0f);
    EXPECT_EQ(module->getSteps().get(511), 1.0f);
    EXPECT_EQ(module->getParameter(Curve::kRecord), 0.0f);
}

// ---- Deformers and preview

TEST_F(VorFreedrawCurveTest, DeformerNamesAndSelection)
{
    auto module = curve();
    EXPECT_EQ(module->getNumDeformers(), 3);
    EXPECT_EQ(module->getDeformerName(0), "Pwm");
    EXPECT_EQ(module->getDeformerName(1), "Sync");
    EXPECT_EQ(module->getDeformerName(2), "Clip");
    EXPECT_EQ(module->getDeformerName(7), "Pwm");
    EXPECT_EQ(module->setCurrentDeformer(1), 3);
    EXPECT_EQ(module->setCurrentDeformer(3), 3);
    EXPECT_EQ(module->getCurrentDeformer(), 1) << "3 changes nothing";
    EXPECT_EQ(module->setCurrentDeformer(-1), 3);
    EXPECT_EQ(module->getCurrentDeformer(), 1) << "a negative index changes nothing";
    EXPECT_EQ(module->getDeformedValue([](float) { return 0.7f; }, 0.5f), 0.0f) << "no deformer";
    EXPECT_FALSE(module->deformMove(0.5f, 0.5f));
    EXPECT_FALSE(module->deformEnd());
}

TEST_F(VorFreedrawCurveTest, ASyncDragRestartsTheCurveAtTheSplit)
{
    auto module = curve();
    ramp(*module);
    module->setCurrentDeformer(Curve::kSyncDeformer);
    const std::uint32_t version = module->getWaveformVersion();
    ASSERT_TRUE(module->deformStart(0.2f, 0.5f));
    EXPECT_TRUE(module->isDeforming());
    ASSERT_TRUE(module->deformMove(0.5f, 0.5f));
    ASSERT_TRUE(module->deformEnd());
    EXPECT_FALSE(module->isDeforming());
    EXPECT_EQ(module->getWaveformVersion(), version + 1);
    const CurveSteps& steps = module->getSteps();
    EXPECT_NEAR(steps.get(255), 0.5f, 0.01f) << "the left half rises to about 0.5";
    EXPECT_NEAR(steps.get(257), 0.0f, 0.01f) << "then the curve starts again";
    EXPECT_NEAR(steps.get(511), 1.0f, 0.01f) << "and rises fully";
    EXPECT_LT(steps.get(100), steps.get(200));
}

TEST_F(VorFreedrawCurveTest, AClipDragCapsTheCurve)
{
    auto module = curve();
    ramp(*module);
    module->setCurrentDeformer(Curve::kClipDeformer);
    ASSERT_TRUE(module->deformStart(0.0f, 0.0f));
    ASSERT_TRUE(module->deformMove(0.5f, 0.3f));
    EXPECT_NEAR(module->getDeformedValue([](float x) { return x; }, 0.9f), 0.3f, 1e-6);
    ASSERT_TRUE(module->deformEnd());
    float highest = 0.0f;
    for (std::size_t i = 0; i < kSteps; ++i)
        highest = std::max(highest, module->getSteps().get(static_cast<std::ptrdiff_t>(i)));
    EXPECT_FLOAT_EQ(highest, 0.3f);
    EXPECT_NEAR(module->getSteps().get(50), 50.0f / 511.0f, 0.01f) << "below the cap the curve stays";
}

TEST_F(VorFreedrawCurveTest, ABakedDragEqualsTheDeformerReadPointByPoint)
{
    using Vudarar::ICurveDisplayer;
    struct Case {
        const char* name;
        std::int32_t kind;
        float startX, startY, moveX, moveY;
        std::unique_ptr<ICurveDisplayer::Deformer> same;
    };
    Case cases[] = {
        { "clip above the curve", Curve::kClipDeformer, 0.0f, 0.0f, 0.5f, 1.0f,
          std::make_unique<ICurveDisplayer::ClipDeformer>() },
        { "clip at half", Curve::kClipDeformer, 0.0f, 0.0f, 0.5f, 0.5f,
          std::make_unique<ICurveDisplayer::ClipDeformer>() },
        { "pulse width", Curve::kPwmDeformer, 0.25f, 0.2f, 0.6f, 0.7f,
          std::make_unique<ICurveDisplayer::PwmDeformer>() },
        { "sync", Curve::kSyncDeformer, 0.0f, 0.0f, 0.3f, 0.0f, std::make_unique<ICurveDisplayer::SyncDeformer>() },
    };
    for (Case& c : cases) {
        auto module = curve();
        ramp(*module);
        std::array<float, kSteps> before {};
        for (std::size_t i = 0; i < kSteps; ++i)
            before[i] = module->getSteps().get(static_cast<std::ptrdiff_t>(i));
        module->setCurrentDeformer(c.kind);
        ASSERT_TRUE(module->deformStart(c.startX, c.startY));
        ASSERT_TRUE(module->deformMove(c.moveX, c.moveY));
        ASSERT_TRUE(module->deformEnd());
        c.same->start(c.startX, c.startY);
        c.same->move(c.moveX, c.moveY);
        // The table read at a position: step i at i / 512, the first step again at 1.
        const ICurveDisplayer::Curve table = [&before](float x) {
            const auto index = static_cast<std::size_t>(std::min(std::max(x, 0.0f) * 512.0f, 512.0f));
            return before[index % kSteps];
        };
        for (std::size_t i = 0; i < kSteps; ++i) {
            const float expected = std::clamp(c.same->apply(table, static_cast<float>(i) / 512.0f), 0.0f, 1.0f);
            ASSERT_FLOAT_EQ(module->getSteps().get(static_cast<std::ptrdiff_t>(i)), expected) << c.name << " " << i;
        }
    }
}

TEST_F(VorFreedrawCurveTest, ThePreviewReadsTheLiveCurveRotatedByPhase)
{
    auto module = curve();
    ramp(*module);
    module->setParameter(Curve::kPhase, 0.1f);
    auto provider = module->getWaveformProvider(0, 100, 2.0f);
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->getNumSamples(), 100u);
    EXPECT_EQ(provider->getNumChannels(), 0);
    EXPECT_EQ(module->getNumWaveforms(), 1);
    EXPECT_EQ(module->getName(0), "Freedraw");
    for (std::size_t k : { 0u, 7u, 60u, 99u })
        EXPECT_FLOAT_EQ(provider->getSample(k),
                        module->getSteps().interpolate(0.1f * 511.0f + static_cast<float>(k) * 2.0f * 512.0f / 100.0f))
            << k;
    module->getSteps().set(51, 0.0f);
    EXPECT_FLOAT_EQ(provider->getSample(0), module->getSteps().interpolate(0.1f * 511.0f)) << "read live";
}

// ---- State and settings

TEST_F(VorFreedrawCurveTest, StepsTravelWithTheProgramStateAndTheParametersWithTheFullState)
{
    auto module = curve();
    ramp(*module);
    module->setParameter(Curve::kTime, 0.25f);
    picojson::value program;
    module->getProgramState(program, false);
    ASSERT_TRUE(program.get("steps").is<picojson::array>());
    EXPECT_EQ(program.get("steps").get<picojson::array>().size(), kSteps);
    EXPECT_FALSE(program.contains("parameters")) << "parameters stay out of the program state";
    picojson::value full;
    module->getState(full);
    EXPECT_TRUE(full.contains("parameters"));

    auto copy = curve("copy");
    ASSERT_TRUE(copy->setProgramStateFromJson(program, false));
    EXPECT_FLOAT_EQ(copy->getSteps().get(300), 300.0f / 511.0f);
}

TEST_F(VorFreedrawCurveTest, LoadingStepsTakesAtMost512AndTurnsRecordOff)
{
    struct Case {
        std::size_t entries;
        const char* what;
    };
    for (const Case& c : { Case { 600, "600 entries" }, Case { 100, "100 entries" } }) {
        auto module = curve();
        module->getSteps().set(400, 0.9f);
        module->setParameter(Curve::kRecord, 1.0f);
        const std::uint32_t version = module->getWaveformVersion();
        picojson::array entries;
        for (std::size_t i = 0; i < c.entries; ++i)
            entries.emplace_back(static_cast<double>(i % 7) / 10.0);
        entries[3] = picojson::value(std::string("x"));
        picojson::object state;
        state["steps"] = picojson::value(entries);
        ASSERT_TRUE(module->setProgramStateFromJson(picojson::value(state), false));
        EXPECT_FLOAT_EQ(module->getSteps().get(5), 0.5f) << c.what;
        EXPECT_EQ(module->getSteps().get(3), 0.0f) << "a non-number reads as 0";
        EXPECT_FLOAT_EQ(module->getSteps().get(400), c.entries > 400 ? 0.1f : 0.0f) << c.what;
        EXPECT_FLOAT_EQ(module->getSteps().get(511), c.entries > 511 ? 0.0f : 0.0f) << c.what;
        EXPECT_EQ(module->getParameter(Curve::kRecord), 0.0f);
        EXPECT_EQ(module->getWaveformVersion(), version + 1);
    }
}

TEST_F(VorFreedrawCurveTest, FrequencySettingsSetTheTimeRangeAndBadValuesKeepTheDefaults)
{
    auto module = curve();
    auto& s = module->getFreedrawSettings();
    ASSERT_TRUE(s.setState(std::string(R"({"minFreq": 0.5, "maxFreq": 50, "startJumpMode": 3, "bypassJumpMode": 2})")));
    EXPECT_FLOAT_EQ(s.getMaxTime(), 2.0f);
    EXPECT_FLOAT_EQ(s.getMinTime(), 0.02f);
    EXPECT_EQ(s.getStartJumpMode(), 3);
    EXPECT_EQ(s.getBypassJumpMode(), 2);
    picojson::value written;
    s.getState(written);
    EXPECT_EQ(written.get("minFreq").get<double>(), 0.5);
    EXPECT_TRUE(written.get("triggerAtStartup").get<bool>());

    for (const char* text : { R"({"minFreq": 0, "maxFreq": -3})", R"({"minFreq": 1e300, "maxFreq": 1e-300})",
                              R"({"minFreq": "fast", "maxFreq": null})" }) {
        ASSERT_TRUE(s.setState(std::string(text)));
        EXPECT_FLOAT_EQ(s.getMinFreq(), 0.1f) << text;
        EXPECT_FLOAT_EQ(s.getMaxFreq(), 20.0f) << text;
        EXPECT_TRUE(std::isfinite(s.getMinTime()) && std::isfinite(s.getMaxTime())) << text;
    }
    EXPECT_TRUE(std::isfinite(module->timeFor(0.5f)));

    writeSettings(*module, R"({"minFreq": 1, "maxFreq": 1})");
    tick(*module);
    EXPECT_NEAR(voiceOf(*module)->getRate(), 128.0 / 44100.0, 1e-8) << "the voice takes the new time range";
}

// ---- Audio thread

TEST_F(VorFreedrawCurveTest, TicksNotificationsAndRecordingAllocateNothing)
{
    auto perVoice = curve("p", VorPlugin::kPerVoiceLevel);
    auto global = curve("g");
    ramp(*global);
    std::size_t allocations = 1;
    std::thread audio([&] {
        CountingAllocator::Scope scope;
        global->setParameter(Curve::kRecord, 1.0f);
        for (int round = 0; round < 8; ++round) {
            auto* voice = playNote<Voice>(*perVoice, static_cast<std::uint8_t>(60 + round));
            voice->setModulationValue(Curve::kLoop, static_cast<float>(round % 4) / 3.0f);
            voice->setModulationValue(Curve::kTime, 0.1f * static_cast<float>(round));
            voice->setModulationValue(Curve::kSlave, round % 2 != 0 ? 1.0f : 0.0f);
            for (int t = 0; t < 30; ++t)
                voice->update();
            global->setParameter(Curve::kInput, 0.1f * static_cast<float>(round));
            global->setParameter(Curve::kRetrigger, round % 2 != 0 ? 1.0f : 0.0f);
            global->processControlRate();
        }
        allocations = scope.allocations();
    });
    audio.join();
    EXPECT_EQ(allocations, 0u);
}

// A render thread plays the curve while the UI thread smooths, randomizes, draws and moves
// the playhead (bounded by rounds).
TEST_F(VorFreedrawCurveTest, ConcurrencyEditingWhileTheCurvePlays)
{
    constexpr int kRounds = 60;
    auto module = curve();
    module->setParameter(Curve::kLoop, kLoopForward);
    module->setParameter(Curve::kTime, 0.0f);
    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };
    std::atomic<int> outside { 0 };
    std::thread audio([&] {
        while (!done.load(std::memory_order_acquire)) {
            {
                std::lock_guard<std::mutex> block(rig.processingMutex);
                module->processControlRate();
                if (auto* voice = voiceOf(*module)) {
                    const float value = voice->getOutputValue(0);
                    const float head = voice->getOutputValue(1);
                    if (!std::isfinite(value) || !(head >= 0.0f && head <= 1.0f))
                        outside.fetch_add(1, std::memory_order_relaxed);
                }
            }
            blocks.fetch_add(1, std::memory_order_relaxed);
            std::this_thread::yield();
        }
    });
    while (blocks.load(std::memory_order_relaxed) == 0)
        std::this_thread::yield();
    for (int round = 0; round < kRounds; ++round) {
        module->smooth();
        module->randomize();
        module->drawStart(0.1f, 0.9f);
        module->drawMove(0.6f, 0.2f);
        module->drawEnd();
        module->setPlayhead(static_cast<float>(round % 10) / 10.0f);
        (void)module->getPlayhead();
    }
    done.store(true, std::memory_order_release);
    audio.join();
    EXPECT_EQ(outside.load(), 0);
}

// ---- Script class

namespace {

class FreedrawScript : public VorFreedrawCurveTest {
protected:
    void SetUp() override
    {
        heap = Vudarar::Script::Heap::create();
        ASSERT_NE(heap, nullptr);
        ctx = heap->context();
        VorPluginScriptApi::registerScriptApi(ctx);
        VorPluginScriptApi::registerModulatorLinkApi(ctx);
        Vor::VorFreedrawCurveScriptApi::registerScriptClass(ctx);
        module = curve();
        duk_push_global_object(ctx);
        ASSERT_TRUE(Vor::VorFreedrawCurveScriptApi::pushScriptObject(ctx, module.get()));
        duk_put_prop_string(ctx, -2, "fd");
        duk_pop(ctx);
    }
    void TearDown() override
    {
        module.reset();
        heap.reset();
    }

    std::string eval(const std::string& code) { return Vudarar::Script::evaluate(ctx, code); }
    std::string errorOf(const std::string& code)
    {
        try {
            Vudarar::Script::evaluate(ctx, code);
        } catch (const Vudarar::DukErrorException& error) {
            return error.message();
        }
        return "(no error)";
    }

    std::unique_ptr<Vudarar::Script::Heap> heap;
    duk_context* ctx = nullptr;
    ModuleHandle<Curve> module;
};

} // namespace

TEST_F(FreedrawScript, MethodsEditTheStepsAndOutOfRangeIndexesAreHarmless)
{
    eval("fd.setStepValue(10, 0.5)");
    EXPECT_EQ(module->getSteps().get(10), 0.5f);
    EXPECT_EQ(eval("fd.getStepValue(10)"), "0.5");
    eval("fd.setStepValue(512, 0.5); fd.setStepValue(-1, 0.5)");
    EXPECT_EQ(eval("fd.getStepValue(512) + fd.getStepValue(-1)"), "0");
    eval("fd.drawStart(0.5, 1); fd.drawMove(0.6, 0)");
    EXPECT_EQ(module->getSteps().get(256), 1.0f);
    EXPECT_NEAR(module->getSteps().get(257), 50.0f / 51.0f, 1e-6);
    EXPECT_NEAR(module->getSteps().get(307), 0.0f, 1e-6);
    const std::uint32_t version = module->getWaveformVersion();
    eval("fd.drawEnd(0, 0)");
    EXPECT_EQ(module->getWaveformVersion(), version + 1);
    eval("fd.drawStart(1e30, 0.3); fd.drawMove(NaN, 0.1)");
    EXPECT_EQ(module->getSteps().get(511), 0.3f) << "x held to the curve; NaN ignored";
    eval("fd.normalize(); fd.fractalize(0.5); fd.smooth(); fd.randomize(); fd.surpriseMe(); fd.clear()");
    EXPECT_EQ(eval("fd.getStepValue(256)"), "0");
    EXPECT_EQ(eval("fd.getOutputName(1)"), "Playhead") << "the modulator members apply";
}

TEST_F(FreedrawScript, ThePlayheadPropertyReadsAndMovesTheVoice)
{
    eval("fd.playhead = 0.5");
    EXPECT_EQ(voiceOf(*module)->getPosition(), 256.0);
    EXPECT_EQ(eval("fd.playhead"), "0.5");
}

TEST_F(FreedrawScript, WrongArgumentTypesRaiseTheBindingError)
{
    const char* cases[] = { "fd.fractalize('a')", "fd.getStepValue('x')", "fd.setStepValue(1, {})",
                            "fd.drawStart('a', 1)", "fd.drawMove(1, [])" };
    for (const char* code : cases) {
        const std::string error = errorOf(code);
        EXPECT_NE(error.find("Argument"), std::string::npos) << code << ": " << error;
        EXPECT_NE(error.find("expected"), std::string::npos) << code << ": " << error;
    }
}

// ---- Registration

namespace {

class FreedrawInALayer : public SingletonFixture {
protected:
    RatedInstrument rig { 44100.0f };
    ModuleHandle<VorLayer> layer;
};

} // namespace

TEST_F(FreedrawInALayer, TheFactoryCreatesTheCurveByTagStartingWithOneVoice)
{
    Vudarar::Executionner<Vor::PluginFactory>::getInstance();
    layer.reset(new VorLayer(&rig, "layer1"));
    layer->start();
    auto* module = dynamic_cast<Curve*>(layer->addModulator(Curve::kTag, "fd"));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(std::string(module->getPluginInfo()->displayName), "Freedraw");
    EXPECT_EQ(module->getProcessingLevel(), VorPlugin::kGlobalLevel);
    EXPECT_TRUE(module->canSetProcessingLevel(VorPlugin::kPerVoiceLevel));
}

// Prepared again, a global curve plays as a new one does: a curve that ran to its end plays
// again and one part-way through starts from step 0 with its start value.
TEST_F(VorFreedrawCurveTest, PreparedAgainTheCurvePlaysFromStepZeroAsANewOneDoes)
{
    struct Case {
        const char* what;
        int ticksBefore;
    };
    const Case cases[] = { { "part-way", 1 }, { "ended", 3 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto module = curve(c.what);
        ramp(*module);
        module->setParameter(Curve::kTime, 0.0f);
        module->setParameter(Curve::kSpeed, kSpeedX16);
        auto* voice = voiceOf(*module);
        const float startValue = voice->getOutputValue(0);
        tick(*module, c.ticksBefore);
        ASSERT_TRUE(voice->getPosition() != 0.0 || voice->isStopped()) << "the curve moved";
        module->suspend();
        module->resume();
        EXPECT_FALSE(voice->isStopped());
        EXPECT_EQ(voice->getPosition(), 0.0);
        EXPECT_EQ(voice->getOutputValue(0), startValue);
        tick(*module);
        EXPECT_NEAR(voice->getPosition(), 256.0, 1e-9) << "one tick from step 0";
    }
}
