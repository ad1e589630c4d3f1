/*
 * Checks two modulators that follow the Lorenz and Rössler systems, which share one base module,
 * voice type and settings class. A voice holds three coordinates, moves them by Euler steps on
 * each control tick, and maps them to outputs through Range, Min and Max when an output is read.
 * The tests compare the trajectory with their own integration, then push rates and constants to
 * extremes to see that the outputs stay finite and in range. Changed constants reach a running
 * voice only after notifyVoicesSettingsChanged.
 */
#include "engine/modules/modulators/lfos/VorLorenzLFO.h"
#include "engine/modules/modulators/lfos/VorRosslerLFO.h"

#include "engine/model/VorTempoSync.h"
#include "tests/engine/modules/modulators/EnvelopeRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Felu::Test;
using Vor::VorAttractorLfo;
using Vor::VorLorenzLFO;
using Vor::VorRosslerLFO;

namespace {

// The default rate: 0.1 + 19.9 × 0.25⁴ Hz.
constexpr float kDefaultRate = 0.177734375f;
// Samples per control tick. A step is the rate times this period divided by the sample rate, so it
// is the number of cycles that pass in one tick.
constexpr float kControlPeriod = 128.0f;
namespace VorAttractorLfoTestHelpers {
constexpr float kRate = 44100.0f;
} // namespace VorAttractorLfoTestHelpers

class VorAttractorLfoTest : public ::testing::Test {
protected:
    RatedInstrument rig { VorAttractorLfoTestHelpers::kRate };

    template <typename T>
    ModuleHandle<T> global(const std::string& uid = "chaos")
    {
        // Modules are made at global level, so each one has a voice that can be fetched without
        // playing a note.
        return makeModulator<T>(rig, VorPlugin::kGlobalLevel, uid);
    }

    // Every output of `voice` over `ticks` ticks stays finite within [min, max]; answers false at the first that does not.
    template <typename Voice>
    static bool staysWithin(Voice& voice, int outputs, long ticks, float min, float max)
    {
        for (long tick = 0; tick < ticks; ++tick) {
            voice.processControlRate();
            for (int output = 0; output < outputs; ++output) {
                const float value = voice.getOutputValue(output);
                // The condition is written as a negated "inside" test because comparisons with NaN
                // are false. Asking for value < min or value > max instead would let NaN through.
                if (!(value >= min && value <= max)) {
                    ADD_FAILURE() << "tick " << tick << " output " << output << " gives " << value;
                    // Stopping at the first bad value keeps a run of a million ticks from
                    // reporting a failure for every tick after it.
                    return false;
                }
            }
        }
        return true;
    }
};

} // namespace

TEST_F(VorAttractorLfoTest, ParametersOutputsAndDisplaysOfTheShell)
{
    auto lorenz = global<VorLorenzLFO>();
    auto rossler = global<VorRosslerLFO>("rossler");
    // Both modules are viewed through their common base, so the same checks prove that the shell
    // does not differ between the two systems.
    for (VorAttractorLfo* module : { static_cast<VorAttractorLfo*>(lorenz.get()), static_cast<VorAttractorLfo*>(rossler.get()) }) {
        SCOPED_TRACE(module->getPluginInfo()->key);
        EXPECT_EQ(module->getNumParameters(), 13);
        const char* names[] = { "Unused", "Min", "Max", "Speed", "Speed x", "Range" };
        const float defaults[] = { 0.0f, 0.0f, 1.0f, 0.25f, 0.5f, 0.5f };
        for (int i = 0; i < 6; ++i) {
            // The first 7 of the 13 parameters belong to the shared plugin part, so the module's
            // own six start at index 7.
            EXPECT_EQ(module->getParameterName(7 + i), names[i]);
            EXPECT_EQ(module->getParameterDefault(7 + i), defaults[i]);
            EXPECT_EQ(module->getParameterNumSteps(7 + i), 0);
            EXPECT_FALSE(module->isParameterBipolar(7 + i));
        }
        EXPECT_EQ(module->getParameterDisplay(VorAttractorLfo::kSpeed, 0.25f), "0.18 Hz");
        EXPECT_EQ(module->getParameterDisplay(VorAttractorLfo::kSpeedMultiplier, 0.5f), "x1");
        // Speed x is centred: 0.5 leaves the rate alone, 0 divides it by 16 and 1 multiplies it by
        // 16.
        EXPECT_EQ(module->getParameterDisplay(VorAttractorLfo::kSpeedMultiplier, 0.0f), "/16");
        EXPECT_FLOAT_EQ(module->rateOf(0.25f), kDefaultRate);
        const auto range = module->getParameterRange(VorAttractorLfo::kSpeed);
        EXPECT_FLOAT_EQ(range.first, 0.1f);
        EXPECT_FLOAT_EQ(range.second, 20.0f);
        EXPECT_EQ(module->getParameterRange(VorAttractorLfo::kRange), (std::pair<float, float>(0.0f, 100.0f)));
    }
    EXPECT_EQ(lorenz->getNumModulationOutputs(), 2);
    EXPECT_EQ(lorenz->getOutputName(0), "V1");
    EXPECT_EQ(lorenz->getOutputName(1), "V2");
    // An index past the last output gives an empty name.
    EXPECT_EQ(lorenz->getDefaultOutputName(2), "");
    EXPECT_EQ(rossler->getNumModulationOutputs(), 3);
    EXPECT_EQ(rossler->getOutputName(0), "v1");
    EXPECT_EQ(rossler->getOutputName(1), "v2");
    EXPECT_EQ(rossler->getOutputName(2), "v3");
    rossler->setCustomOutputName(0, "mine");
    EXPECT_EQ(rossler->getOutputName(0), "v1") << "no custom output names";

    lorenz->setParameter(VorPlugin::kTempoSyncParameter, 1.0f);
    // The parameter alone is not enough for the following checks. The module takes a control tick
    // before isTempoSync is asked.
    lorenz->processControlRate();
    ASSERT_TRUE(lorenz->isTempoSync());
    EXPECT_EQ(lorenz->getParameterDisplay(VorAttractorLfo::kSpeed, 0.3f), VorTempoSync::getTempoSyncedDisplay(*lorenz, 0.3f));
    EXPECT_FALSE(lorenz->getParameterDisplay(VorAttractorLfo::kSpeed, 0.3f).empty());
    const auto synced = lorenz->getParameterRange(VorAttractorLfo::kSpeed);
    // With tempo sync on, the limits of Speed come from the synced rates at both ends of the
    // parameter and no longer from 0.1 and 20 Hz.
    EXPECT_EQ(synced.first, VorTempoSync::getTempoSyncedRate(*lorenz, 0.0f));
    EXPECT_EQ(synced.second, VorTempoSync::getTempoSyncedRate(*lorenz, 1.0f));
}

TEST_F(VorAttractorLfoTest, TheDefaultStepsAndTheOutputsRightAfterStart)
{
    auto lorenz = global<VorLorenzLFO>();
    auto* voice = firstVoice<VorLorenzLFO::Voice>(*lorenz);
    ASSERT_NE(voice, nullptr);
    // In numbers this is 0.17773 × 128 / 44100, about 0.000516 per tick, which the Lorenz voice
    // still divides into 32 substeps.
    EXPECT_FLOAT_EQ(voice->getStepSize(), kDefaultRate * kControlPeriod / VorAttractorLfoTestHelpers::kRate);
    EXPECT_EQ(voice->getSubsteps(), 32);
    // The start coordinate is 0.5, and at the default Range the output is 0.5 + 0.025 × 0.5 =
    // 0.5125.
    EXPECT_FLOAT_EQ(voice->getOutputValue(0), 0.5125f);
    EXPECT_FLOAT_EQ(voice->getOutputValue(1), 0.5125f);
    EXPECT_EQ(voice->getOutputValue(2), 0.0f);

    auto rossler = global<VorRosslerLFO>("rossler");
    auto* second = firstVoice<VorRosslerLFO::Voice>(*rossler);
    ASSERT_NE(second, nullptr);
    // The Rössler step is about 2.91 times the Lorenz step at the same rate, and it is small
    // enough here for a single substep.
    EXPECT_NEAR(second->getStepSize(), 0.0015012, 1e-7);
    EXPECT_EQ(second->getSubsteps(), 1);
    EXPECT_FLOAT_EQ(second->getOutputValue(0), 0.525f);
    EXPECT_FLOAT_EQ(second->getOutputValue(1), 0.525f);
    // The third coordinate is centred on 0.5 before scaling, so a start value of 1 gives 0.5 +
    // 0.025 × 0.5, while the first two give 0.5 + 0.025 × 1 = 0.525.
    EXPECT_FLOAT_EQ(second->getOutputValue(2), 0.5125f);
    EXPECT_EQ(second->getOutputValue(3), 0.0f);
}

TEST_F(VorAttractorLfoTest, AtTheDefaultsEachTickIsTheForwardEulerStepsOfTheSystem)
{
    auto lorenz = global<VorLorenzLFO>();
    auto* voice = firstVoice<VorLorenzLFO::Voice>(*lorenz);
    auto rossler = global<VorRosslerLFO>("rossler");
    auto* second = firstVoice<VorRosslerLFO::Voice>(*rossler);

    float x = 0.5f, y = 0.5f, z = 0.5f;
    // 0.03125 is 1/32, the share of the tick's step that each of the 32 substeps takes.
    const float dt = voice->getStepSize() * 0.03125f;
    float u = 1.0f, v = 1.0f, w = 1.0f;
    const float h = second->getStepSize();
    for (int tick = 0; tick < 2000; ++tick) {
        for (int sub = 0; sub < 32; ++sub) {
            // The three new values are all computed from the old x, y and z and assigned together
            // afterwards. Updating x in place would feed the new x into the other two equations,
            // which is no longer the forward Euler method.
            const float nx = x + dt * 10.0f * (y - x);
            const float ny = y + dt * ((x * 28.0f - y) - z * x);
            const float nz = z + dt * (x * y - (8.0f / 3.0f) * z);
            x = nx, y = ny, z = nz;
        }
        // The Rössler system is advanced once per tick with its defaults 0.15, 0.2 and 10, again
        // from the old coordinates only.
        const float nu = u + h * ((-w) - v);
        const float nv = v + h * (0.15f * v + u);
        const float nw = w + h * ((u - 10.0f) * w + 0.2f);
        u = nu, v = nv, w = nw;
        voice->processControlRate();
        second->processControlRate();
        const auto state = voice->getState();
        // The Lorenz tolerance grows with the coordinate, because 64000 float substeps add up
        // rounding and the system amplifies small differences. The Rössler state takes 2000 steps
        // and is held to a fixed 1e-5.
        ASSERT_NEAR(state[0], x, 1e-4f * (1.0f + std::fabs(x))) << tick;
        ASSERT_NEAR(state[1], y, 1e-4f * (1.0f + std::fabs(y))) << tick;
        ASSERT_NEAR(state[2], z, 1e-4f * (1.0f + std::fabs(z))) << tick;
        const auto rosslerState = second->getState();
        ASSERT_NEAR(rosslerState[0], u, 1e-5f) << tick;
        ASSERT_NEAR(rosslerState[1], v, 1e-5f) << tick;
        ASSERT_NEAR(rosslerState[2], w, 1e-5f) << tick;
    }
    // The last local coordinates are mapped by hand, which ties the output formula to the
    // integrated state and not only to the start point.
    EXPECT_NEAR(voice->getOutputValue(0), 0.5f + 0.025f * x, 1e-4f);
    EXPECT_NEAR(second->getOutputValue(2), 0.5f + 0.025f * (w - 0.5f), 1e-4f);
}

TEST_F(VorAttractorLfoTest, RangeMinAndMaxMapTheCoordinates)
{
    auto lorenz = global<VorLorenzLFO>();
    auto* voice = firstVoice<VorLorenzLFO::Voice>(*lorenz);
    voice->setModulationValue(VorAttractorLfo::kMin, 0.2f);
    voice->setModulationValue(VorAttractorLfo::kMax, 0.6f);
    voice->setModulationValue(VorAttractorLfo::kRange, 0.0f);
    for (int tick = 0; tick < 500; ++tick)
        voice->processControlRate();
    // Range scales the distance from the middle, so at 0 nothing of the trajectory is left and the
    // output is (0.2 + 0.6) / 2 = 0.4, however far the state has moved.
    EXPECT_FLOAT_EQ(voice->getOutputValue(0), 0.4f) << "Range 0 sits at the middle";
    EXPECT_FLOAT_EQ(voice->getOutputValue(1), 0.4f);

    voice->setModulationValue(VorAttractorLfo::kRange, 1.0f);
    // No tick runs between here and the end of the test. The output is worked out from the current
    // state and the current parameters, so values read before and after a parameter change can be
    // compared directly.
    const float upright = voice->getOutputValue(0);
    const auto state = voice->getState();
    voice->setModulationValue(VorAttractorLfo::kUnused, 1.0f);
    EXPECT_EQ(voice->getOutputValue(0), upright) << "Unused has no effect";
    EXPECT_EQ(voice->getState(), state);
    voice->setModulationValue(VorAttractorLfo::kMin, 0.6f);
    voice->setModulationValue(VorAttractorLfo::kMax, 0.2f);
    // Swapping Min and Max keeps the middle at 0.4 and flips the sign of the distance from it: an
    // upright 0.5 would become 0.3.
    EXPECT_NEAR(voice->getOutputValue(0) - 0.4f, -(upright - 0.4f), 1e-6f) << "Min above Max inverts";

}

TEST_F(VorAttractorLfoTest, SettingsReachRunningVoicesOnlyThroughTheSettingsChangedNotification)
{
    auto lorenz = global<VorLorenzLFO>();
    auto* voice = firstVoice<VorLorenzLFO::Voice>(*lorenz);
    ASSERT_TRUE(lorenz->getAttractorSettings().setState(std::string(R"({"sigma": 12.0, "r": 30.0, "b": 2.0})")));
    // The settings already hold the new numbers here, but the voice keeps its own copy of the
    // constants until it is notified.
    EXPECT_EQ(voice->getConstants(), (VorAttractorLfo::Constants { 10.0f, 28.0f, 8.0f / 3.0f }));
    lorenz->notifyVoicesSettingsChanged();
    EXPECT_EQ(voice->getConstants(), (VorAttractorLfo::Constants { 12.0f, 30.0f, 2.0f }));

    lorenz->restartVoices(false, true);
    // The voice is fetched again after the restart, and the earlier pointer is not used any more.
    auto* later = firstVoice<VorLorenzLFO::Voice>(*lorenz);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->getConstants(), (VorAttractorLfo::Constants { 10.0f, 28.0f, 2.6666667f }))
        << "a new voice holds the defaults until the next notification";

    auto rossler = global<VorRosslerLFO>("rossler");
    auto* second = firstVoice<VorRosslerLFO::Voice>(*rossler);
    ASSERT_TRUE(rossler->getAttractorSettings().setState(std::string(R"({"a": 0.1, "b": 0.3, "c": 8.5})")));
    rossler->notifyVoicesSettingsChanged();
    // For this system the three constants are stored in the order a, b, c, matching the keys of
    // its settings.
    EXPECT_EQ(second->getConstants(), (VorAttractorLfo::Constants { 0.1f, 0.3f, 8.5f }));
}

TEST_F(VorAttractorLfoTest, SettingsWriteTheirKeysAndReadOnlyFiniteNumbers)
{
    auto lorenz = global<VorLorenzLFO>();
    auto rossler = global<VorRosslerLFO>("rossler");
    struct Case {
        VorAttractorLfo* module;
        const char* keys[5];
    };
    // The first two keys are the same for both modules. The other three name the constants of the
    // system, and "b" occurs in both with its own meaning.
    const Case cases[] = { { lorenz.get(), { "minFreq", "maxFreq", "sigma", "r", "b" } },
                           { rossler.get(), { "minFreq", "maxFreq", "a", "b", "c" } } };
    for (const auto& c : cases) {
        auto& settings = c.module->getAttractorSettings();
        picojson::value saved;
        settings.getState(saved);
        ASSERT_TRUE(saved.is<picojson::object>());
        EXPECT_EQ(saved.get<picojson::object>().size(), 5u);
        for (const char* key : c.keys)
            EXPECT_TRUE(saved.get(key).is<double>()) << key;
        ASSERT_TRUE(settings.setState(saved));
        picojson::value again;
        settings.getState(again);
        // Comparing the serialized text shows that loading a saved state changes none of the
        // values that are written back.
        EXPECT_EQ(again.serialize(), saved.serialize());
    }
    auto& settings = lorenz->getAttractorSettings();
    // A bad entry does not make the load fail. Each key is judged on its own, so the text for
    // sigma is passed over while minFreq from the same object is taken.
    ASSERT_TRUE(settings.setState(std::string(R"({"minFreq": 2, "maxFreq": -4.0, "sigma": "fast", "r": 1e60})")));
    EXPECT_EQ(settings.getMinFreq(), 2.0f) << "an integer reads as a number";
    EXPECT_EQ(settings.getMaxFreq(), 0.0f) << "rates are held to zero or more";
    EXPECT_EQ(settings.getConstant(VorLorenzLFO::kSigma), 10.0f);
    EXPECT_EQ(settings.getConstant(VorLorenzLFO::kRho), 28.0f) << "a number beyond float keeps the default";
    settings.resetToDefaults();
    EXPECT_EQ(settings.getMinFreq(), 0.1f);
    EXPECT_EQ(settings.getMaxFreq(), 20.0f);
}

TEST_F(VorAttractorLfoTest, TempoChangesRecomputeTheStep)
{
    auto lorenz = global<VorLorenzLFO>();
    auto* voice = firstVoice<VorLorenzLFO::Voice>(*lorenz);
    const float free = voice->getStepSize();
    lorenz->setParameter(VorPlugin::kTempoSyncParameter, 1.0f);
    lorenz->processControlRate();
    // The expected step uses the same formula as the free rate, with the synced rate in place of
    // the one in hertz.
    const float synced = VorTempoSync::getTempoSyncedRate(*lorenz, 0.25f) * kControlPeriod / VorAttractorLfoTestHelpers::kRate;
    EXPECT_FLOAT_EQ(voice->getStepSize(), synced);
    EXPECT_NE(voice->getStepSize(), free);
    voice->setTempo(140.0f);
    // The rate is asked for again after the tempo change, not reused from above, so the voice has
    // to agree with the rate that holds now.
    EXPECT_FLOAT_EQ(voice->getStepSize(), VorTempoSync::getTempoSyncedRate(*lorenz, 0.25f) * kControlPeriod / VorAttractorLfoTestHelpers::kRate);
}

TEST_F(VorAttractorLfoTest, FastRatesStayFiniteAndInsideTheRangeForAMillionTicks)
{
    auto lorenz = global<VorLorenzLFO>();
    auto* voice = firstVoice<VorLorenzLFO::Voice>(*lorenz);
    // 20 Hz × 16: one tick spans more system time than a stable Euler step.
    voice->setModulationValue(VorAttractorLfo::kSpeed, 1.0f);
    voice->setModulationValue(VorAttractorLfo::kSpeedMultiplier, 1.0f);
    voice->setModulationValue(VorAttractorLfo::kMin, 0.1f);
    voice->setModulationValue(VorAttractorLfo::kMax, 0.8f);
    // 320 × 128 / 44100 is about 0.929 per tick, so at least 38 substeps are needed to keep each
    // one at or below 0.025.
    EXPECT_LE(voice->getStepSize() / static_cast<float>(voice->getSubsteps()), 0.025f);
    EXPECT_TRUE(staysWithin(*voice, 2, 1000000, 0.1f, 0.8f));

    auto rossler = global<VorRosslerLFO>("rossler");
    auto* second = firstVoice<VorRosslerLFO::Voice>(*rossler);
    // The lower rate gives a step of 10.7 × 128 / 44100 × 2.91, about 0.0904, just above the limit
    // of 0.09 for one substep. The higher one gives about 2.7 per tick.
    const float rates[] = { 10.7f, 320.0f };
    for (float hertz : rates) {
        SCOPED_TRACE(hertz);
        // Speed 1 with maxFreq = hertz / 16 and Speed x 1.
        ASSERT_TRUE(rossler->getAttractorSettings().setState(
            picojson::value(picojson::object { { "maxFreq", picojson::value(hertz / 16.0) } })));
        // On the second pass both parameters already hold 1. Moving the multiplier away and back
        // is a real change, after which the voice's step follows the maxFreq that was just loaded.
        second->setModulationValue(VorAttractorLfo::kSpeedMultiplier, 0.0f);
        second->setModulationValue(VorAttractorLfo::kSpeedMultiplier, 1.0f);
        second->setModulationValue(VorAttractorLfo::kSpeed, 1.0f);
        EXPECT_LE(second->getStepSize() / static_cast<float>(second->getSubsteps()), 0.09f);
        EXPECT_TRUE(staysWithin(*second, 3, 1000000, 0.0f, 1.0f));
    }
}

TEST_F(VorAttractorLfoTest, AStateThatBlowsUpStartsAgainAndANonFiniteOutputSitsAtTheMiddle)
{
    auto lorenz = global<VorLorenzLFO>();
    auto* voice = firstVoice<VorLorenzLFO::Voice>(*lorenz);
    // Both numbers are below the largest float, about 3.4e38, so they are accepted as finite
    // constants and the overflow has to be handled in the voice.
    ASSERT_TRUE(lorenz->getAttractorSettings().setState(std::string(R"({"sigma": 3.0e38, "r": 3.0e38})")));
    lorenz->notifyVoicesSettingsChanged();
    voice->setModulationValue(VorAttractorLfo::kMin, 0.2f);
    voice->setModulationValue(VorAttractorLfo::kMax, 0.4f);
    for (int tick = 0; tick < 100; ++tick) {
        voice->processControlRate();
        const auto state = voice->getState();
        for (float coordinate : state)
            ASSERT_TRUE(std::isfinite(coordinate) && std::fabs(coordinate) <= 1e6f) << tick;
        for (int output = 0; output < 2; ++output) {
            const float value = voice->getOutputValue(output);
            ASSERT_GE(value, 0.2f) << tick;
            ASSERT_LE(value, 0.4f) << tick;
        }
    }
    // Huge constants: the reset lands on the start point every tick.
    EXPECT_EQ(voice->getState(), (std::array<float, 3> { 0.5f, 0.5f, 0.5f }));

    voice->setModulationValue(VorAttractorLfo::kRange, std::nanf(""));
    // Range is NaN now, so the mapped value is not a number and the output falls back to the
    // middle of Min and Max, (0.2 + 0.4) / 2.
    EXPECT_FLOAT_EQ(voice->getOutputValue(0), 0.3f);
}

TEST_F(VorAttractorLfoTest, PreparedAgainTheTrajectoryStartsFromItsStartPointAsANewVoiceDoes)
{
    auto lorenz = global<VorLorenzLFO>();
    auto rossler = global<VorRosslerLFO>("rossler");
    for (VorAttractorLfo* module : { static_cast<VorAttractorLfo*>(lorenz.get()), static_cast<VorAttractorLfo*>(rossler.get()) }) {
        SCOPED_TRACE(module->getPluginInfo()->key);
        // The voice is fetched as the common base type, which is all the state comparison needs.
        auto* voice = firstVoice<VorAttractorLfo::AttractorVoice>(*module);
        ASSERT_NE(voice, nullptr);
        const auto started = voice->getState();
        for (int tick = 0; tick < 100; ++tick)
            voice->processControlRate();
        // Without this check the comparison after resume would also pass for a voice that never
        // moved.
        ASSERT_NE(voice->getState(), started) << "the trajectory moved";
        module->suspend();
        module->resume();
        // The same voice pointer is used after suspend and resume: the voice is reset in place and
        // not replaced.
        EXPECT_EQ(voice->getState(), started);
    }
}
