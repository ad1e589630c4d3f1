/*
 * Checks oscillator voices that run under the voices of a test layer: glide, fade-in, key
 * tracking, pitch ratios, pan and the decision to skip rendering. The static arithmetic is tested
 * first without any module. The fixture then links a TestOsc to a TestOscLayer, and play starts a
 * layer voice and hands it to the oscillator voice as parent. Glides draw on state shared by
 * voices: the oscillator's last note, and the layer's held-note count, polyphony and remembered
 * offset, so tests set these before starting a voice. Calling set also runs a control tick, which
 * advances running glides by a step.
 */
#include "engine/model/kinds/VorOsc.h"

#include "framework/state/JsonParser.h"
#include "framework/voices/QuarterWave.h"
#include "framework/voices/TuningScale.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/TestInstrument.h"
#include "tests/support/TestModules.h"
#include "tests/support/TestOscillators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace Felu::Test;

namespace {

// 400 ms of portamento at 44100 Hz and a control period of 128 samples.
constexpr std::uint32_t kFullPortamentoPeriods = 137;

// Transposition and fine tuning are plain fields, so a test can change them between two notes;
// both start at 0 and leave pitch ratios alone.
class TransposingInstrument : public TestInstrument {
public:
    float getTransposeSemitones() const override { return transpose; }
    float getMasterFineTune() const override { return fineTune; }
    float transpose = 0.0f;
    float fineTune = 0.0f;
};

class OscVoiceTest : public SingletonFixture {
protected:
    void SetUp() override
    {
        layer = makeRunningModule<TestOscLayer>(VorPlugin::kPerVoiceLevel, &instrument, "layer");
        // Built step by step because the owner layer has to be set between construction and start,
        // and makeRunningModule has no argument for it. The layer comes first since the oscillator
        // is given a pointer to it.
        osc.reset(new TestOsc(&instrument, "osc"));
        osc->setOwnerLayer(layer.get());
        osc->start();
        osc->assignProcessingLevel(VorPlugin::kPerVoiceLevel);
        osc->restartVoices(false, false);
    }

    // The tick carries the change to voices that already sound. It is a full control tick, so a
    // running glide also moves one step; a test that wants the change left pending calls
    // setParameter itself.
    void set(int index, float value)
    {
        osc->setParameter(index, value);
        osc->processControlRate();
    }

    void settings(const std::string& json)
    {
        picojson::value value;
        std::string error;
        // A failed assertion here leaves just this helper, and the calling test goes on with its
        // old settings.
        ASSERT_TRUE(Vudarar::JsonParser::parse(json, value, error)) << error;
        osc->getOscSettings().setState(value);
    }

    // A layer voice, then an oscillator voice under it.
    TestOscVoice* play(std::uint8_t note)
    {
        Vudarar::IVoice* parent = layer->startVoice(note, 100, 0, nullptr);
        // An EXPECT, because the ASSERT macros need a function that returns void. Callers check
        // the oscillator voice themselves.
        EXPECT_NE(parent, nullptr);
        return static_cast<TestOscVoice*>(osc->startVoice(note, 100, 0, parent));
    }

    // Members are destroyed from last to first, so the oscillator goes before the layer it points
    // to, and both go before the instrument. Keep this order when adding a member.
    ScopedManualTime time;
    ScopedUiThread ui;
    TransposingInstrument instrument;
    ModuleHandle<TestOscLayer> layer;
    ModuleHandle<TestOsc> osc;
};

} // namespace

TEST(VorOscArithmetic, PortamentoTimeAndLength)
{
    struct Case {
        float value;
        bool fixedRate;
        float semitones;
        float timeMs;
    };
    // At a fixed time the distance does not matter, even when it is 0. At a fixed rate the full
    // time covers 12 semitones, so 24 take 800 ms in either direction and a distance of 0 takes
    // none.
    const Case cases[] = { { 0.0f, false, 12.0f, 0.0f },  { 1.0f, false, 12.0f, 400.0f }, { 1.0f, false, 0.0f, 400.0f },
                           { 1.0f, true, 12.0f, 400.0f }, { 1.0f, true, 24.0f, 800.0f },  { 1.0f, true, -24.0f, 800.0f },
                           { 1.0f, true, 0.0f, 0.0f },    { 0.0f, true, 24.0f, 0.0f } };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(VorOsc::portamentoTimeMs(c.value, 400.0f, c.fixedRate, c.semitones), c.timeMs)
            << c.value << " " << c.fixedRate << " " << c.semitones;

    // 400 ms at 48000 Hz are 19200 samples, and at 128 samples per period that makes 150 periods.
    EXPECT_EQ(VorOsc::portamentoPeriods(400.0f, 48000.0f, 1.0f / 128.0f), 150u);
    EXPECT_EQ(VorOsc::portamentoPeriods(800.0f, 48000.0f, 1.0f / 128.0f), 300u) << "twice the time, twice the periods";
    // Cut to 400 ms this is 17640 samples, or 137.8 periods, cut again to 137. Keeping the 0.9 ms
    // would give 138.
    EXPECT_EQ(VorOsc::portamentoPeriods(400.9f, 44100.0f, 1.0f / 128.0f), kFullPortamentoPeriods) << "whole ms first";
    EXPECT_EQ(VorOsc::portamentoPeriods(0.0f, 44100.0f, 1.0f / 128.0f), 0u);
    // A time that is not a number must end up as no glide at all, not as an arbitrary count.
    EXPECT_EQ(VorOsc::portamentoPeriods(std::nanf(""), 44100.0f, 1.0f / 128.0f), 0u);
}

TEST(VorOscArithmetic, FadeInLength)
{
    struct Case {
        float value;
        float rate;
        std::uint32_t samples;
    };
    // Full value is a tenth of a second, and the curve is cubic: 0.5 gives 4410 * 0.125 = 551.25,
    // cut to 551. A negative value gives no fade.
    const Case cases[] = { { 0.0f, 44100.0f, 0 }, { 1.0f, 44100.0f, 4410 }, { 0.5f, 44100.0f, 551 },
                           { 1.0f, 48000.0f, 4800 }, { -1.0f, 44100.0f, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ(VorOsc::fadeInSamples(c.value, c.rate), c.samples) << c.value;
}

TEST_F(OscVoiceTest, ASecondNoteGlidesOnlyWhileTheFirstIsHeldInALegatoMonoLayer)
{
    layer->polyphony = 1;
    layer->portamentoIsLegato = true;
    set(VorOsc::kPortamentoParameter, 1.0f);

    // The count includes the note being started, so 1 means that no earlier key is held and a
    // legato layer does not glide.
    layer->heldNotes = 1;
    TestOscVoice* first = play(60);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->glideRemaining, 0u);
    EXPECT_EQ(first->glideOffset, 0.0f);
    EXPECT_EQ(osc->getLastNote(), 60);

    layer->heldNotes = 2;
    TestOscVoice* second = play(64);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->glideLength, kFullPortamentoPeriods);
    EXPECT_EQ(second->glideRemaining, kFullPortamentoPeriods);
    // The offset is the previous note minus the new one, 60 - 64 = -4, and shrinks to 0 as the
    // glide runs.
    EXPECT_FLOAT_EQ(second->glideOffset, -4.0f) << "starts at the previous note";

    // The last note is still 64, so it is the held count alone that prevents this glide.
    layer->heldNotes = 1;
    TestOscVoice* third = play(67);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->glideRemaining, 0u) << "played after every key was released";
    EXPECT_EQ(third->glideOffset, 0.0f);
}

TEST_F(OscVoiceTest, TheGlideFallsLinearlyToTheNoteAndIsRememberedByAMonoLayer)
{
    layer->polyphony = 1;
    set(VorOsc::kPortamentoParameter, 1.0f);
    osc->setLastNote(72);
    TestOscVoice* voice = play(60);
    ASSERT_NE(voice, nullptr);
    ASSERT_FLOAT_EQ(voice->glideOffset, 12.0f);
    for (std::uint32_t k = 1; k <= kFullPortamentoPeriods; ++k) {
        // Cleared before each update to prove that every glide step asks for a new pitch by
        // itself.
        voice->pitchDirty = false;
        voice->update();
        // The offset falls by the same amount each period: after one step it is 12 * 136 / 137,
        // about 11.91, and after 137 steps it is exactly 0.
        const float expected = 12.0f * static_cast<float>(kFullPortamentoPeriods - k) / kFullPortamentoPeriods;
        ASSERT_NEAR(voice->glideOffset, expected, 1e-4f) << k;
        ASSERT_TRUE(voice->pitchDirty);
        ASSERT_FLOAT_EQ(layer->glideOffset, voice->glideOffset);
    }
    EXPECT_EQ(voice->glideOffset, 0.0f);
    // One write for each step, so a note that interrupts the glide finds the layer's offset up to
    // date.
    EXPECT_EQ(layer->glideOffsetWrites, static_cast<int>(kFullPortamentoPeriods));
    voice->pitchDirty = false;
    voice->update();
    EXPECT_FALSE(voice->pitchDirty) << "a finished glide stays put";
}

TEST_F(OscVoiceTest, AMonoGlideStartsFromTheRememberedOffsetUnlessItsParentFades)
{
    layer->polyphony = 1;
    layer->glideOffset = 2.5f;
    set(VorOsc::kPortamentoParameter, 1.0f);
    osc->setLastNote(62);
    TestOscVoice* voice = play(60);
    ASSERT_NE(voice, nullptr);
    // The previous note is 2 semitones above the new one and the interrupted glide was 2.5 above
    // that note, so the new glide starts at 4.5 and the pitch does not jump.
    EXPECT_FLOAT_EQ(voice->glideOffset, 4.5f);

    // The listener of an oscillator voice is its parent layer voice. Once that voice fades out,
    // its glide must no longer overwrite the offset kept for the next note.
    static_cast<Vudarar::IVoiceWithFadeout*>(voice->getListener())->setFadeRate(0.01f);
    const int writes = layer->glideOffsetWrites;
    voice->update();
    EXPECT_EQ(layer->glideOffsetWrites, writes);

    layer->polyphony = 4;
    osc->setLastNote(62);
    TestOscVoice* poly = play(60);
    ASSERT_NE(poly, nullptr);
    EXPECT_FLOAT_EQ(poly->glideOffset, 2.0f) << "a polyphonic voice starts from its own offset";
}

TEST_F(OscVoiceTest, FixedRatePortamentoTakesTimePerOctave)
{
    settings(R"({"fixedRatePortamento": true})");
    set(VorOsc::kPortamentoParameter, 1.0f);
    struct Case {
        std::uint8_t from;
        std::uint32_t periods;
    };
    // 400 ms per 12 semitones.
    const Case cases[] = { { 72, 137 }, { 84, 275 }, { 60, 0 }, { 48, 137 } };
    for (const auto& c : cases) {
        osc->setLastNote(c.from);
        TestOscVoice* voice = play(60);
        ASSERT_NE(voice, nullptr);
        EXPECT_EQ(voice->glideLength, c.periods) << int(c.from);
        if (c.periods == 0) {
            EXPECT_EQ(voice->glideOffset, 0.0f);
        }
    }
}

TEST_F(OscVoiceTest, APortamentoChangeReplansOnlyAGlideThatHasNotMovedYet)
{
    set(VorOsc::kPortamentoParameter, 1.0f);
    // The voice has not been updated since its start, so its glide is still whole and the
    // parameter change can plan it anew.
    osc->setLastNote(72);
    TestOscVoice* voice = play(60);
    ASSERT_NE(voice, nullptr);
    set(VorOsc::kPortamentoParameter, 0.0f);
    EXPECT_EQ(voice->glideRemaining, 0u);
    EXPECT_EQ(voice->glideOffset, 0.0f) << "no portamento: at the note at once";

    set(VorOsc::kPortamentoParameter, 1.0f);
    osc->setLastNote(72);
    TestOscVoice* moving = play(60);
    ASSERT_NE(moving, nullptr);
    moving->update();
    set(VorOsc::kPortamentoParameter, 0.0f); // the tick also takes the next glide step
    // One step came from the update above and one from the tick inside set, which leaves 135 of
    // 137 periods and an offset of about 11.82.
    EXPECT_EQ(moving->glideRemaining, kFullPortamentoPeriods - 2);
    EXPECT_NEAR(moving->glideOffset, 12.0f * (kFullPortamentoPeriods - 2) / kFullPortamentoPeriods, 1e-4f)
        << "the glide keeps going at its planned rate";
}

TEST_F(OscVoiceTest, NoteChangesAndRestoredVoicesGlideByTheLayersRules)
{
    layer->polyphony = 1;
    layer->portamentoIsLegato = true;
    layer->heldNotes = 1;
    set(VorOsc::kPortamentoParameter, 1.0f);
    TestOscVoice* voice = play(60);
    ASSERT_NE(voice, nullptr);

    voice->setNoteAndVelocity(64, 100, true);
    EXPECT_EQ(voice->glideRemaining, 0u) << "a legato change without portamentoRestoredVoices does not force";
    // Cleared so that a remembered offset is not added to the 4 semitones expected from the next
    // note change.
    layer->glideOffset = 0.0f;
    // Glides although only one key is held: a change that is not legato passes over the layer's
    // held-note rule.
    voice->setNoteAndVelocity(60, 100, false);
    EXPECT_FLOAT_EQ(voice->glideOffset, 4.0f) << "a plain change always glides";
    EXPECT_EQ(voice->getNote(), 60);

    layer->glideOffset = 0.0f;
    layer->portamentoRestoredVoices = true;
    // Replaces the voice's own note 60 as the starting point, so the restored voice begins at 65 -
    // 60 = 5.
    osc->setLastNote(65);
    voice->resetFadeout();
    EXPECT_FLOAT_EQ(voice->glideOffset, 5.0f) << "a restored voice glides from the last note";
}

TEST_F(OscVoiceTest, FadeInRampsOverTheFadeinTime)
{
    set(VorOsc::kFadeinParameter, 0.5f);
    TestOscVoice* voice = play(60);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->fadeIn.samples, 551u);
    EXPECT_EQ(voice->fadeIn.current, 0.0f);
    EXPECT_EQ(voice->fadeIn.target, 1.0f);
    float gain = 0.0f;
    // Each of the 551 steps must raise the gain. The last one has to land on exactly 1, and
    // further calls stay there.
    for (int i = 0; i < 551; ++i) {
        const float next = voice->fadeIn.next();
        ASSERT_GT(next, gain) << i;
        gain = next;
    }
    EXPECT_EQ(gain, 1.0f);
    EXPECT_EQ(voice->fadeIn.next(), 1.0f);
    EXPECT_EQ(voice->auxRamp.length, 64u);
    EXPECT_FLOAT_EQ(voice->auxRamp.reciprocal, 1.0f / 64.0f);

    set(VorOsc::kFadeinParameter, 0.0f);
    TestOscVoice* immediate = play(61);
    ASSERT_NE(immediate, nullptr);
    // With no fade time the gain starts at its target and the step is 0, so the first sample
    // already has full level.
    EXPECT_EQ(immediate->fadeIn.current, 1.0f);
    EXPECT_EQ(immediate->fadeIn.step, 0.0f);
}

TEST_F(OscVoiceTest, KeyTrackingMapsTheKeyboardOntoTheRange)
{
    settings("{}");
    set(VorOsc::kKeytrackLowParameter, 0.2f);
    set(VorOsc::kKeytrackHighParameter, 0.8f);
    TestOscVoice* voice = play(60);
    ASSERT_NE(voice, nullptr);
    // The value is 127 * low + note * (high - low). Key 0 gives 25.4, key 127 gives 101.6 and key
    // 64 gives 25.4 + 38.4 = 63.8.
    EXPECT_FLOAT_EQ(voice->getKeytrackValue(0), 127.0f * 0.2f);
    EXPECT_FLOAT_EQ(voice->getKeytrackValue(127), 127.0f * 0.8f);
    EXPECT_FLOAT_EQ(voice->getKeytrackValue(64), 127.0f * 0.2f + 64.0f * 0.6f);
}

TEST_F(OscVoiceTest, SkipsRenderingWhenBypassedOrSilentAndAskedTo)
{
    TestOscVoice* voice = play(60);
    ASSERT_NE(voice, nullptr);
    struct Case {
        bool bypassed;
        float level;
        bool skipSetting;
        bool skips;
    };
    // Bypass skips at any level and without the setting, while a level of 0 skips only when the
    // setting asks for it.
    const Case cases[] = { { true, 0.5f, false, true },
                           { false, 0.5f, true, false },
                           { false, 0.0f, false, false },
                           { false, 0.0f, true, true } };
    for (const auto& c : cases) {
        osc->setBypassed(c.bypassed);
        voice->setParameterValue(VorOsc::kLevelParameter, c.level);
        osc->getOscSettings().skipRenderingIfZeroLevel = c.skipSetting;
        EXPECT_EQ(voice->shouldSkipRendering(), c.skips) << c.bypassed << " " << c.level << " " << c.skipSetting;
    }
}

TEST_F(OscVoiceTest, PitchRatiosCombineTheOscillatorTheInstrumentAndTheLayerVoice)
{
    TestOscVoice* plain = play(60);
    ASSERT_NE(plain, nullptr);
    EXPECT_FLOAT_EQ(plain->noteRatio, 1.0f);
    EXPECT_FLOAT_EQ(plain->pitchShiftRatio, 1.0f);
    EXPECT_FLOAT_EQ(plain->frequencyRatio, 1.0f);
    EXPECT_TRUE(plain->pitchDirty);

    const Vudarar::TuningScale& scale = Vudarar::TuningScale::getDefault();
    set(VorOsc::kPitchParameter, 1.0f); // +12
    set(VorOsc::kTuneParameter, 0.6f); // +0.1 semitone
    set(VorOsc::kPitchShiftParameter, 0.75f); // +24
    // Pitch and tune add up in semitones before the conversion to a ratio. The pitch shift keeps a
    // ratio of its own, 2^(24/12) = 4, and frequencyRatio is the product of the two.
    EXPECT_NEAR(plain->noteRatio, scale.getIntervalRatio(12.1f), 1e-5f);
    EXPECT_NEAR(plain->pitchShiftRatio, 4.0f, 1e-4f);
    EXPECT_NEAR(plain->frequencyRatio, plain->noteRatio * plain->pitchShiftRatio, 1e-5f);

    instrument.transpose = -12.0f;
    instrument.fineTune = 0.5f;
    layer->offsets = { 1.0f, 0.25f, -24.0f };
    TestOscVoice* layered = play(62);
    ASSERT_NE(layered, nullptr);
    // The sum is 1.85 semitones. Note 62 does not appear in it, so noteRatio holds the tuning
    // around the note and not the note's own pitch.
    EXPECT_NEAR(layered->noteRatio, scale.getIntervalRatio(12.0f - 12.0f + 0.5f + 1.0f + 0.1f + 0.25f), 1e-5f);
    // The layer's -24 cancels the oscillator's own shift of +24, which brings the ratio back to 1.
    EXPECT_NEAR(layered->pitchShiftRatio, 1.0f, 1e-5f);
    EXPECT_EQ(layer->lastOffsetVoice, layered->getListener());

    Vudarar::IVoice* parentless = osc->startVoice(64, 100, 0, nullptr);
    ASSERT_NE(parentless, nullptr);
    EXPECT_NEAR(static_cast<TestOscVoice*>(parentless)->pitchShiftRatio, 4.0f, 1e-4f)
        << "no layer voice, no layer offsets";
}

TEST_F(OscVoiceTest, PanGainsFollowPanLevelAndGainBoost)
{
    TestOscVoice* voice = play(60);
    ASSERT_NE(voice, nullptr);
    float left = 0.0f;
    float right = 0.0f;
    voice->getPanGains(left, right);
    // At the centre both sides get the same gain, taken halfway along the quarter wave.
    const float centre = Vudarar::fastSinQuarterWave(0.5f) * 0.5f;
    EXPECT_FLOAT_EQ(left, centre);
    EXPECT_FLOAT_EQ(right, centre);

    settings(R"({"gainBoost": 6})");
    voice->setParameterValue(VorOsc::kPanParameter, 0.0f);
    voice->setParameterValue(VorOsc::kLevelParameter, 1.0f);
    voice->getPanGains(left, right);
    // The boost is in decibels: 6 dB is a factor of 10^(6/20), about 1.995. Fully left, the right
    // side must be exactly 0.
    EXPECT_NEAR(left, std::pow(10.0f, 0.3f), 1e-4f);
    EXPECT_EQ(right, 0.0f);
}

TEST_F(OscVoiceTest, ReadsThePitchBendOfItsChannel)
{
    // The bend is set on channel 3 alone, so reading 2.0 shows that the voice uses the channel it
    // was started on.
    layer->bends[3] = 2.0f;
    Vudarar::IVoice* parent = layer->startVoice(60, 100, 3, nullptr);
    auto* voice = static_cast<TestOscVoice*>(osc->startVoice(60, 100, 3, parent));
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->getPitchBend(), 2.0f);
    voice->pitchDirty = false;
    voice->onPitchBendChanged();
    EXPECT_TRUE(voice->pitchDirty);
    voice->pitchDirty = false;
    // The base type selects the overload that carries a bend value, a second way in that must mark
    // the pitch as well.
    static_cast<VorPlugin::VorVoice*>(voice)->onPitchBendChanged(2.0f);
    EXPECT_TRUE(voice->pitchDirty) << "a parent's bend notice marks the pitch for recomputation";
}

TEST_F(OscVoiceTest, StartingTickingAndReadingVoicesAllocatesNothing)
{
    layer->polyphony = 1;
    set(VorOsc::kPortamentoParameter, 1.0f);
    set(VorOsc::kFadeinParameter, 0.3f);
    // Played before counting starts, so that first-use allocations are not counted, and the next
    // note has a previous one to glide from.
    play(48);

    // Left pending without a tick, so that the counted tick at the end has a pitch change to pass
    // on to the voices.
    osc->setParameter(VorOsc::kPitchParameter, 0.75f);
    CountingAllocator::Scope scope;
    for (std::uint8_t note = 60; note < 68; ++note) {
        TestOscVoice* voice = play(note);
        ASSERT_NE(voice, nullptr);
        float left = 0.0f;
        float right = 0.0f;
        voice->getPanGains(left, right);
        voice->getKeytrackValue(note);
        voice->shouldSkipRendering();
    }
    osc->processControlRate();
    EXPECT_EQ(scope.allocations(), 0u);
}
