/*
 * Drives small modulators through their voices and checks the values these put out. Per-voice
 * modules get a voice from play, while global modules are read through the voice that globalVoice
 * finds already active. Parameters are set on the module and, for the differentiator and rescaled
 * velocities, reach the output at the next processControlRate; a pulse instead shows at once and
 * is cleared by render. The last tests suspend and resume a module to check that a voice keeps
 * nothing of the values it saw before.
 */
#include "engine/model/kinds/HeaderModulators.h"

#include "tests/support/SingletonFixture.h"
#include "tests/support/TestInstrument.h"
#include "tests/support/TestModules.h"

#include <gtest/gtest.h>

#include <string>

using namespace Felu::Test;
using namespace Vor;

namespace {

class HeaderModulatorsTest : public SingletonFixture {
protected:
    // The module refers to the fixture's instrument. The handles are locals of the test bodies, so
    // they are destroyed before the fixture and its instrument go.
    template <typename T>
    ModuleHandle<T> make(int level)
    {
        return makeRunningModule<T>(level, &instrument, "m");
    }

    // Starts a voice for a note the way a layer voice does and answers it.
    static VorModulator::ModulatorVoice* play(VorPlugin& module, int velocity)
    {
        // The null parent means the modulator runs without a layer voice above it. The cast gives
        // null both for a failed start and for a voice of another type, so callers assert on the
        // result before using it.
        return dynamic_cast<VorModulator::ModulatorVoice*>(
            module.startVoice(60, static_cast<std::uint8_t>(velocity), 0, nullptr));
    }

    // Finds the voice of a module at a global level, which needs no startVoice call from the test.
    // Returns null when the lease is not obtained or when voice 0 is not a modulator voice.
    static VorModulator::ModulatorVoice* globalVoice(VorPlugin& module)
    {
        Vudarar::VoiceManagerLease lease(&module);
        return lease ? dynamic_cast<VorModulator::ModulatorVoice*>(lease->getActiveVoice(0)) : nullptr;
    }

    TestInstrument instrument;
};

} // namespace

TEST_F(HeaderModulatorsTest, NoteVelocityScalesTheVelocityThroughWindowCurveAndRange)
{
    struct Case {
        float min, max, shape;
        int velocity;
        float expected;
    };
    // The window is left at its default and shape 0.5 is a straight line, so the expected value is
    // min + (max - min) * velocity / 127. For the last row that is 0.2 + 0.6 * 64 / 127 = 0.50236.
    const Case cases[] = {
        { 0.0f, 1.0f, 0.5f, 127, 1.0f },
        { 0.0f, 1.0f, 0.5f, 64, 64.0f / 127.0f },
        { 0.2f, 0.8f, 0.5f, 64, 0.5023622f },
    };
    for (const auto& c : cases) {
        // A new module for each case keeps one row's parameters and voices out of the next. The
        // parameters are set before play, so the voice scales its velocity with them at its start
        // and no control tick is needed.
        auto module = make<VorNoteVelocity>(VorPlugin::kPerVoiceLevel);
        module->setParameter(VorMidiModulator::kMinParameter, c.min);
        module->setParameter(VorMidiModulator::kMaxParameter, c.max);
        module->setParameter(VorMidiModulator::kShapeParameter, c.shape);
        VorModulator::ModulatorVoice* voice = play(*module, c.velocity);
        ASSERT_NE(voice, nullptr);
        EXPECT_NEAR(voice->getOutputValue(0), c.expected, 1e-6) << c.velocity << " " << c.min;
    }
}

TEST_F(HeaderModulatorsTest, ShapeBendsTheCurveAndTheWindowClampsIt)
{
    auto module = make<VorNoteVelocity>(VorPlugin::kPerVoiceLevel);
    struct ShapeCase {
        float shape, t, expected;
    };
    // The two extremes bend like a ninth power: 0.9249153 is 1 - 0.75^9 and 0.0019531 is 0.5^9.
    // Shapes 0.75 and 0.25 mirror each other, so their results at t = 0.5 add up to 1, and shape
    // 0.5 returns t unchanged.
    const ShapeCase shapes[] = {
        { 1.0f, 0.25f, 0.9249153f }, { 0.0f, 0.5f, 0.0019531f }, { 0.75f, 0.5f, 0.71875f },
        { 0.25f, 0.5f, 0.28125f },   { 0.5f, 0.3f, 0.3f },
    };
    // The shape parameter runs from 0 to 1 but shapeValue takes a curvature from -1 to 1, hence 2
    // * shape - 1: 0.75 becomes 0.5, and 0.5 becomes 0, the straight line.
    for (const auto& c : shapes)
        EXPECT_NEAR(module->shapeValue(c.t, 2.0f * c.shape - 1.0f), c.expected, 1e-6) << c.shape;

    ASSERT_TRUE(module->getMidiSettings().setState(std::string(R"({"min": 32, "max": 96})")));
    struct WindowCase {
        int velocity;
        float t;
    };
    // With curvature 0 only the window acts: velocity 64 gives (64 - 32) / (96 - 32) = 0.5, while
    // 16 lies below the window and clamps to 0 and 100 lies above it and clamps to 1.
    for (const auto& c : { WindowCase { 16, 0.0f }, WindowCase { 64, 0.5f }, WindowCase { 100, 1.0f } })
        EXPECT_NEAR(module->shapeValue(static_cast<float>(c.velocity) / 127.0f, 0.0f), c.t, 1e-6) << c.velocity;

    picojson::value saved;
    module->getMidiSettings().getState(saved);
    // The typed read succeeds only if the settings were saved as JSON integers, which is also the
    // form that setState accepts below.
    EXPECT_EQ(saved.get("min").get<std::int64_t>(), 32);
    EXPECT_EQ(saved.get("max").get<std::int64_t>(), 96);
    module->getMidiSettings().resetToDefaults();
    EXPECT_EQ(module->getMidiSettings().getWindowHigh(), 1.0f);

    // A state read over another: a key that is missing or not a JSON integer reads as its default.
    ASSERT_TRUE(module->getMidiSettings().setState(std::string(R"({"min": 32, "max": 96})")));
    // This covers both cases at once: min is present but fractional, and max is absent. Neither 32
    // nor 96 may survive from the state read just before.
    ASSERT_TRUE(module->getMidiSettings().setState(std::string(R"({"min": 40.5})")));
    EXPECT_EQ(module->getMidiSettings().getMinValue(), VorMidiModulator::MidiModulatorSettings::kDefaultMinValue);
    EXPECT_EQ(module->getMidiSettings().getMaxValue(), VorMidiModulator::MidiModulatorSettings::kDefaultMaxValue);
    EXPECT_EQ(module->getMidiSettings().getWindowHigh(), 1.0f);
}

TEST_F(HeaderModulatorsTest, ReleaseVelocityReadsTheScaledZeroUntilTheNoteOff)
{
    auto module = make<VorNoteOffVelocity>(VorPlugin::kPerVoiceLevel);
    // Raising the minimum tells a scaled zero from a plain one: before the note-off the output is
    // 0.25, not 0. The note-on velocity of 100 must not show up either.
    module->setParameter(VorMidiModulator::kMinParameter, 0.25f);
    VorModulator::ModulatorVoice* voice = play(*module, 100);
    ASSERT_NE(voice, nullptr);
    EXPECT_FLOAT_EQ(voice->getOutputValue(0), 0.25f);
    // The release velocity 127 is the top of the range, so the output moves from the minimum to
    // the maximum.
    voice->noteOff(0, 60, 127);
    EXPECT_FLOAT_EQ(voice->getOutputValue(0), 1.0f);
}

TEST_F(HeaderModulatorsTest, ChangingTheCurveRescalesHeldVoicesAndCountsTheChange)
{
    auto module = make<VorNoteVelocity>(VorPlugin::kPerVoiceLevel);
    VorModulator::ModulatorVoice* voice = play(*module, 127);
    ASSERT_NE(voice, nullptr);
    const std::uint32_t version = module->getCurveVersion();
    EXPECT_GE(version, 1u);
    // With minimum and maximum both at 0.5 the range has no width, so the held voice must land on
    // 0.5 whatever its velocity. Each of the two changes adds one to the curve version.
    for (int index : { VorMidiModulator::kMinParameter, VorMidiModulator::kMaxParameter })
        module->setParameter(index, 0.5f);
    module->processControlRate();
    EXPECT_FLOAT_EQ(voice->getOutputValue(0), 0.5f);
    // Freeze is not part of the curve, so the count stays at the two changes made above.
    module->setParameter(VorModulator::kFreezeParameter, 1.0f);
    EXPECT_EQ(module->getCurveVersion(), version + 2);
}

TEST_F(HeaderModulatorsTest, ValuePulseShowsAChangeUntilTheNextRender)
{
    auto module = make<VorValuePulse>(VorPlugin::kGlobalLevel);
    VorModulator::ModulatorVoice* voice = globalVoice(*module);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(module->getParameterName(VorValuePulse::kValueParameter), "Value");
    // Clears whatever the voice start left on the output, so that the 0.7 read next can come only
    // from the parameter change.
    voice->render(nullptr, nullptr, 0, 16);
    voice->setParameter(VorValuePulse::kValueParameter, 0.7f);
    EXPECT_FLOAT_EQ(voice->getOutputValue(0), 0.7f);
    EXPECT_TRUE(voice->render(nullptr, nullptr, 0, 16));
    EXPECT_EQ(voice->getOutputValue(0), 0.0f);
    // The value is already 0.7 from the first change, and a pulse needs a different value, so
    // neither repeat raises one.
    voice->setParameter(VorValuePulse::kValueParameter, 0.7f);
    voice->setParameter(VorValuePulse::kValueParameter, 0.7f);
    EXPECT_EQ(voice->getOutputValue(0), 0.0f);
}

TEST_F(HeaderModulatorsTest, DifferentiatorReportsTrendAndDeltaOfEachChange)
{
    auto module = make<VorValueDifferentiator>(VorPlugin::kGlobalLevel);
    VorModulator::ModulatorVoice* voice = globalVoice(*module);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(module->getOutputName(0), "Trend");
    EXPECT_EQ(module->getOutputName(1), "Delta");

    struct Step {
        float boost, value, delta, trend;
    };
    // Delta is centred on 0.5, which means no change: without boost it is (change + 1) / 2, so 0.2
    // to 0.3 gives 0.55 and 0.3 to 0.2 gives 0.45. Trend is 1 after a rise and 0 after a fall, and
    // keeps its last state while the value stands still. In the last row full boost lifts a rise
    // of just 0.01 to the top of the range.
    const Step steps[] = {
        { 0.0f, 0.2f, 0.0f, 0.0f },  // settles from the default 1.0
        { 0.0f, 0.3f, 0.55f, 1.0f }, { 0.0f, 0.2f, 0.45f, 0.0f }, { 0.0f, 0.2f, 0.5f, 0.0f },
        { 0.0f, 0.3f, 0.55f, 1.0f }, { 0.0f, 0.3f, 0.5f, 1.0f },  { 1.0f, 0.31f, 1.0f, 1.0f },
    };
    bool first = true;
    for (const auto& s : steps) {
        module->setParameter(VorValueDifferentiator::kBoostParameter, s.boost);
        module->setParameter(VorValueDifferentiator::kValueParameter, s.value);
        module->processControlRate();
        // The first step measures the drop from the default value, not a step of the table, so its
        // outputs are not compared.
        if (!first) {
            EXPECT_NEAR(voice->getOutputValue(VorValueDifferentiator::kDeltaOutput), s.delta, 1e-5) << s.value;
            EXPECT_EQ(voice->getOutputValue(VorValueDifferentiator::kTrendOutput), s.trend) << s.value;
        }
        first = false;
    }

    // While frozen both outputs hold the 1.0 of the last step, although the fall to 0.1 would
    // otherwise turn the trend to 0.
    module->setParameter(VorModulator::kFreezeParameter, 1.0f);
    module->setParameter(VorValueDifferentiator::kValueParameter, 0.1f);
    module->processControlRate();
    EXPECT_EQ(voice->getOutputValue(VorValueDifferentiator::kDeltaOutput), 1.0f);
    EXPECT_EQ(voice->getOutputValue(VorValueDifferentiator::kTrendOutput), 1.0f);
}

TEST_F(HeaderModulatorsTest, DifferentiatorAndPulseKeepTheirOutputNamesOverStoredCustomNames)
{
    auto differentiator = make<VorValueDifferentiator>(VorPlugin::kGlobalLevel);
    // Storing a custom name is allowed but has no effect on what getOutputName returns; the pulse
    // answers with an empty name in the same way.
    differentiator->setCustomOutputName(0, "Up");
    differentiator->setCustomOutputName(1, "Size");
    EXPECT_EQ(differentiator->getOutputName(0), "Trend");
    EXPECT_EQ(differentiator->getOutputName(1), "Delta");

    auto pulse = make<VorValuePulse>(VorPlugin::kGlobalLevel);
    pulse->setCustomOutputName(0, "Hit");
    EXPECT_EQ(pulse->getOutputName(0), "");
}

TEST_F(HeaderModulatorsTest, APulseVoiceStartRaisesAPulseOfTheCurrentValue)
{
    auto module = make<VorValuePulse>(VorPlugin::kPerVoiceLevel);
    // Set before the voice exists, so the pulse read below comes from the start itself and not
    // from a parameter change.
    module->setParameter(VorValuePulse::kValueParameter, 0.6f);
    VorModulator::ModulatorVoice* voice = play(*module, 100);
    ASSERT_NE(voice, nullptr);
    EXPECT_FLOAT_EQ(voice->getOutputValue(0), 0.6f);
    voice->render(nullptr, nullptr, 0, 16);
    EXPECT_EQ(voice->getOutputValue(0), 0.0f);
}

TEST_F(HeaderModulatorsTest, TheFirstDifferentiatorUpdateAfterFreezeMeasuresTheWholeFrozenChange)
{
    auto module = make<VorValueDifferentiator>(VorPlugin::kGlobalLevel);
    VorModulator::ModulatorVoice* voice = globalVoice(*module);
    ASSERT_NE(voice, nullptr);
    module->setParameter(VorValueDifferentiator::kValueParameter, 0.2f);
    // The first tick measures the move from the default to 0.2 and the second finds no change,
    // which leaves 0.2 as the reference before the freeze.
    module->processControlRate();
    module->processControlRate();
    module->setParameter(VorModulator::kFreezeParameter, 1.0f);
    // Ticks while frozen must not move the reference. If they did, the reference would be 0.5 by
    // the end and the tick after the freeze would report no change.
    for (float value : { 0.3f, 0.4f, 0.5f }) {
        module->setParameter(VorValueDifferentiator::kValueParameter, value);
        module->processControlRate();
    }
    module->setParameter(VorModulator::kFreezeParameter, 0.0f);
    module->processControlRate();
    // (0.5 − 0.2 + 1) / 2: the change made while frozen, measured at once.
    EXPECT_NEAR(voice->getOutputValue(VorValueDifferentiator::kDeltaOutput), 0.65f, 1e-5);
    EXPECT_EQ(voice->getOutputValue(VorValueDifferentiator::kTrendOutput), 1.0f);
    // The previous tick took 0.5 as the new reference, so this one reports the steady 0.5.
    module->processControlRate();
    EXPECT_NEAR(voice->getOutputValue(VorValueDifferentiator::kDeltaOutput), 0.5f, 1e-6);
}

// Prepared again, a differentiator measures from the module's own value with no change reported,
// as a new voice does: what it saw before the prepare leaves no trend or delta behind.
TEST_F(HeaderModulatorsTest, PreparedAgainADifferentiatorMeasuresFromItsOwnValueAsANewVoiceDoes)
{
    auto module = make<VorValueDifferentiator>(VorPlugin::kGlobalLevel);
    VorModulator::ModulatorVoice* voice = globalVoice(*module);
    ASSERT_NE(voice, nullptr);
    constexpr float kOwn = 0.3f;
    constexpr float kLinked = 0.9f;
    module->setParameter(VorValueDifferentiator::kValueParameter, kOwn);
    module->processControlRate();
    // The value goes to the voice, as one from a link would, and leaves the module's own 0.3
    // alone. The rise to 0.9 turns the trend to 1, which the prepare then has to clear.
    voice->setModulationValue(VorValueDifferentiator::kValueParameter, kLinked);
    module->processControlRate();
    ASSERT_EQ(voice->getOutputValue(VorValueDifferentiator::kTrendOutput), 1.0f);

    module->suspend();
    module->resume();
    // Right after the prepare both outputs are plain zeros; delta reaches its steady value at the
    // next tick. Had the voice kept 0.9 as its reference, that tick would give (0.3 - 0.9 + 1) / 2
    // = 0.2.
    EXPECT_EQ(voice->getOutputValue(VorValueDifferentiator::kTrendOutput), 0.0f);
    EXPECT_EQ(voice->getOutputValue(VorValueDifferentiator::kDeltaOutput), 0.0f);
    module->processControlRate();
    EXPECT_FLOAT_EQ(voice->getOutputValue(VorValueDifferentiator::kDeltaOutput), VorValueDifferentiator::kSteady)
        << "the module's own value, unchanged since the prepare";
}

// Prepared again, a modulator voice's values are the module's own again, so that the value a link
// brings next acts as on a new voice: a pulse rises for the value it already held before.
TEST_F(HeaderModulatorsTest, PreparedAgainAPulseRisesForTheNextValueAsANewVoiceDoes)
{
    auto module = make<VorValuePulse>(VorPlugin::kGlobalLevel);
    VorModulator::ModulatorVoice* voice = globalVoice(*module);
    ASSERT_NE(voice, nullptr);
    constexpr float kLinked = 0.4f;
    voice->setModulationValue(VorValuePulse::kValueParameter, kLinked);
    voice->render(nullptr, nullptr, 0, 16);
    voice->setModulationValue(VorValuePulse::kValueParameter, kLinked);
    ASSERT_EQ(voice->getOutputValue(0), 0.0f) << "the same value again raises no pulse";

    module->suspend();
    module->resume();
    EXPECT_EQ(voice->getModulationValue(VorValuePulse::kValueParameter), VorValuePulse::kDefaultValue);
    // Clears any pulse that the prepare raised, so the one read below comes from the linked value
    // alone.
    voice->render(nullptr, nullptr, 0, 16);
    voice->setModulationValue(VorValuePulse::kValueParameter, kLinked);
    EXPECT_FLOAT_EQ(voice->getOutputValue(0), kLinked);
}
