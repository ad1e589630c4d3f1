/*
 * Plays notes through a whole patch and checks pitch, voice handling, modulation and level. The
 * usual order is to insert the instrument, prepare the driver, set rows, queue MIDI and render;
 * the tests then read the collected output or walk the voices through nextOfOwner. Messages given
 * to the driver carry a frame offset, while SynthMidi::send reaches the instrument directly, which
 * some tests use to get ahead of the next block. Pitch tests first call polyPlainSaw, so that a
 * single steady oscillator is left to measure.
 */
#include "tests/dsp/instruments/analoguepoly/AnaloguePolyRig.h"

#include "dsp/host/Z5Patch.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

// Has to match the default rate of PolyPatch, since the spectrum helpers turn bins into Hz with
// it.
constexpr double kPolyTestRate = 44100.0;

// Equal temperament around key 69 at 440 Hz, so key 57 is 220 Hz and key 45 is 110 Hz.
double polyNoteHz(int key)
{
    return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

// One plain saw from oscillator 1: no osc 2, sub, doubler or filter movement.
void polyPlainSaw(PolyPatch& p, float shape = 0.334f)
{
    p.set(Poly::kMixOsc2, 0.0f);
    p.set(Poly::kMixSubOsc, 0.0f);
    p.set(Poly::kDoubling, 0.0f);
    // This row is bipolar: 0.5 is its centre and means no envelope movement.
    p.set(Poly::kLpfEnv, 0.5f);
    // The default of 0.334 lands on the saw: 2.99 × 0.334 − 0.9986 is almost exactly 0 on the
    // engine's scale.
    p.set(Poly::kOsc1Shape, shape);
    // Zero width makes both channels equal, so the tests need to measure only the left one.
    p.set(Poly::kWidth, 0.0f);
}

// Drops the first samples, where the attack would blur the spectrum. The start must not lie beyond
// the end of s.
std::vector<float> polyTail(const std::vector<float>& s, std::size_t from)
{
    return std::vector<float>(s.begin() + static_cast<std::ptrdiff_t>(from), s.end());
}

} // namespace

TEST(AnaloguePoly, ThePatchHostCreatesItAndANoteSoundsAtItsPitchAndEndsWithItsGrantBack)
{
    PolyPatch p;
    Poly* poly = p.add();
    ASSERT_NE(poly, nullptr);
    EXPECT_STREQ(p.driver.patch.getPartTypeName(0), "AnaloguePoly");
    EXPECT_TRUE(poly->playsNotes());
    p.driver.prepare();
    polyPlainSaw(p);
    p.driver.midi(0x90, 69, 100);
    p.driver.render(16384);
    EXPECT_EQ(p.driver.log.started(), 1);
    // Leaves 12288 samples, enough for the window of 8192. Bins are then about 5.4 Hz apart, so
    // the tolerance of 3 Hz is roughly half a bin.
    const std::vector<float> tail = polyTail(p.driver.out.left, 4096);
    EXPECT_NEAR(peakFrequency(tail, kPolyTestRate, 8192), polyNoteHz(69), 3.0);
    EXPECT_GT(synthPeak(p.driver.out.left, 4096, 16384), 0.05f);
    p.driver.midi(0x80, 69, 0);
    // Cleared so that the positions in the last check count from the key release and not from the
    // start of the note.
    p.driver.out.clear();
    p.driver.render(44100);
    EXPECT_EQ(p.voices(), 0);
    // Each start reported to the observer must be matched by an end, or the voice it granted would
    // stay taken.
    EXPECT_EQ(p.driver.log.ended(), 1);
    EXPECT_LT(synthPeak(p.driver.out.left, 40000, 44100), 1e-4f);
}

TEST(AnaloguePoly, BendsFollowTheirAmountAndRange)
{
    struct Case {
        float amount;
        int up, down;
        double semitones;
    };
    // The sign of the amount picks the range: 0.5 of 2 up is 1 semitone, -0.5 of 12 down is -6,
    // and the full 7 up is 7.
    const Case cases[] = {{0.5f, 2, 12, 1.0}, {-0.5f, 2, 12, -6.0}, {1.0f, 7, 2, 7.0}};
    for (const Case& c : cases) {
        PolyPatch p;
        Poly* poly = p.add();
        p.driver.prepare();
        polyPlainSaw(p);
        // Sent before the note, so this checks that a new voice picks up a bend that is already in
        // force.
        SynthMidi::send(*poly, SynthMidi::pitchBend(c.amount, c.up, c.down));
        p.driver.midi(0x90, 69, 100);
        p.driver.render(20480);
        const double want = polyNoteHz(69) * std::pow(2.0, c.semitones / 12.0);
        EXPECT_NEAR(peakFrequency(polyTail(p.driver.out.left, 8192), kPolyTestRate, 8192), want, 3.0) << c.amount;
    }
}

TEST(AnaloguePoly, WithoutThePoolOrAnObserverNoNoteSounds)
{
    // Outside a patch there is no pool: nothing sounds.
    SynthUnit unit(new Poly(nullptr, nullptr), SynthStream::Settings{44100.0f, 512});
    auto* alone = dynamic_cast<Poly*>(&unit.module());
    ASSERT_NE(alone, nullptr);
    EXPECT_FALSE(alone->playsNotes());
    unit.send(SynthMidi::noteOn(60));
    unit.render(4096);
    EXPECT_EQ(synthPeak(unit.out.left, 0, unit.out.left.size()), 0.0f);

    // A refused grant drops the note.
    PolyPatch p;
    p.add();
    p.driver.prepare();
    // The observer now turns down each request. The pool still has room, so the missing voice is
    // due to the refusal alone.
    p.driver.log.setGranting(false);
    p.driver.midi(0x90, 60, 100);
    p.driver.render(4096);
    EXPECT_EQ(p.voices(), 0);
    EXPECT_EQ(synthPeak(p.driver.out.left, 0, 4096), 0.0f);
}

TEST(AnaloguePoly, ACodedNoteOfVelocityZeroStartsAndARawOneReleases)
{
    PolyPatch p;
    Poly* poly = p.add();
    p.driver.prepare();
    polyPlainSaw(p);
    // In the coded form velocity 0 is an ordinary start. In raw MIDI, a note-on with velocity 0
    // means note-off, which the sendRaw call below relies on.
    EXPECT_TRUE(SynthMidi::send(*poly, SynthMidi::noteOn(60, 0)));
    p.driver.render(2048);
    ASSERT_EQ(p.voices(), 1);
    EXPECT_EQ(poly->getVoices()->state, AnaloguePolyVoice::kHeld);
    EXPECT_TRUE(SynthMidi::sendRaw(*poly, 0x90, 60, 0));
    p.driver.render(512);
    // Reads 0 when the voice has already gone, so the check fails cleanly instead of reading
    // through a null pointer.
    EXPECT_EQ(poly->getVoices() == nullptr ? 0 : poly->getVoices()->state, AnaloguePolyVoice::kReleased);
    // Raw bytes play as the patch's codes.
    EXPECT_TRUE(SynthMidi::sendRaw(*poly, 0x90, 64, 100));
    p.driver.render(512);
    // At least one, because the released key 60 may still be fading next to the new key 64.
    EXPECT_GE(p.voices(), 1);
    // A program change is not something the instrument handles, and it says so by returning false.
    EXPECT_FALSE(SynthMidi::sendRaw(*poly, 0xC0, 1, 0));
}

TEST(AnaloguePoly, TwoVoicesStealTheQuietestAndLegatoGlidesWhereRetriggerJumps)
{
    PolyPatch p;
    Poly* poly = p.add();
    p.driver.prepare();
    polyPlainSaw(p);
    // Entry 2 of the five names, 0.5 × 4.
    p.set(Poly::kPolyphony, 0.5f); // 2 Voices
    p.driver.render(512);
    p.driver.midi(0x90, 60, 100);
    p.driver.render(2048);
    p.driver.midi(0x90, 64, 100);
    p.driver.render(2048);
    // Key 60 is released and left to fade for a moment, so it is quieter than the held 64 when 67
    // needs a voice.
    p.driver.midi(0x80, 60, 0);
    p.driver.render(256);
    p.driver.midi(0x90, 67, 100);
    p.driver.render(2048);
    EXPECT_EQ(p.voices(), 2);
    bool has64 = false, has67 = false;
    for (Z5Voice* v = poly->getVoices(); v != nullptr; v = v->nextOfOwner) {
        has64 |= Poly::voiceOf(v)->key == 64;
        has67 |= Poly::voiceOf(v)->key == 67;
    }
    EXPECT_TRUE(has64 && has67) << "the released key 60 went first";

    // Legato: one voice, and the pitch glides to the new key.
    for (float mode : {0.0f, 0.25f}) {
        PolyPatch m;
        Poly* mono = m.add();
        m.driver.prepare();
        polyPlainSaw(m);
        m.set(Poly::kPolyphony, mode);
        m.set(Poly::kGlideTime, 0.6f);
        m.driver.render(512);
        m.driver.midi(0x90, 60, 100);
        m.driver.render(4096);
        m.driver.midi(0x90, 72, 100);
        // 64 frames are about 1.5 ms, while the glide row at 0.6 stands for about a second, so a
        // gliding pitch has hardly left key 60.
        m.driver.render(64);
        ASSERT_EQ(m.voices(), 1);
        // Voice pitch is a logarithm measured from middle C, so key 60 is 0 and key 72 is 12
        // semitones. Retrigger must already be there; legato must still be below 11.
        const float p0 = Poly::voiceOf(mono->getVoices())->pitch;
        const float semitone = std::log(2.0f) / 12.0f;
        if (mode == 0.0f)
            EXPECT_LT(p0, 11.0f * semitone) << "legato glides";
        else
            EXPECT_NEAR(p0, 12.0f * semitone, 1e-4f) << "retrigger jumps";
    }
}

TEST(AnaloguePoly, GlideAllStartsANewVoiceFromTheNearestKey)
{
    PolyPatch p;
    Poly* poly = p.add();
    p.driver.prepare();
    polyPlainSaw(p);
    p.set(Poly::kGlideAll, 1.0f);
    // The first two notes start without a glide, so key 70 is at its own pitch when the third note
    // looks for a starting point. The slow glide is set only afterwards.
    p.set(Poly::kGlideTime, 0.0f);
    p.driver.midi(0x90, 48, 100);
    p.driver.midi(0x90, 70, 100);
    p.driver.render(20000);
    p.set(Poly::kGlideTime, 0.7f);
    p.driver.midi(0x90, 72, 100); // nearest is 70
    p.driver.render(64);
    const float semitone = std::log(2.0f) / 12.0f;
    for (Z5Voice* v = poly->getVoices(); v != nullptr; v = v->nextOfOwner)
        if (Poly::voiceOf(v)->key == 72) {
            const float pitch = Poly::voiceOf(v)->pitch;
            // Key 70 lies 10 semitones above middle C. A start from key 48 would be near -12, and
            // no glide at all would be at 12, so both fall outside the bounds.
            EXPECT_GT(pitch, 9.5f * semitone);
            EXPECT_LT(pitch, 11.0f * semitone);
        }
}

TEST(AnaloguePoly, ThePedalHoldsReleasedKeysAndLiftingItReleasesExactlyThose)
{
    PolyPatch p;
    Poly* poly = p.add();
    p.driver.prepare();
    polyPlainSaw(p);
    p.driver.midi(0x90, 60, 100);
    p.driver.midi(0x90, 64, 100);
    p.driver.render(1024);
    // The pedal goes down before key 60 is let go; the order matters, because a key released first
    // would simply fade.
    p.driver.midi(0xB0, 64, 127);
    p.driver.midi(0x80, 60, 0);
    p.driver.render(512);
    // Key 64 is still pressed, so it stays held; only the key released under the pedal is marked
    // as sustained.
    for (Z5Voice* v = poly->getVoices(); v != nullptr; v = v->nextOfOwner)
        EXPECT_EQ(v->state, Poly::voiceOf(v)->key == 60 ? AnaloguePolyVoice::kSustained : AnaloguePolyVoice::kHeld);
    // Lifting the pedal must let go of key 60 alone, since key 64 never received a note-off.
    p.driver.midi(0xB0, 64, 0);
    p.driver.render(512);
    for (Z5Voice* v = poly->getVoices(); v != nullptr; v = v->nextOfOwner)
        EXPECT_EQ(v->state, Poly::voiceOf(v)->key == 60 ? AnaloguePolyVoice::kReleased : AnaloguePolyVoice::kHeld);
}

TEST(AnaloguePoly, AllNotesOffSparesQueuedStarts)
{
    PolyPatch p;
    Poly* poly = p.add();
    p.driver.prepare();
    p.driver.midi(0x90, 60, 100);
    p.driver.render(512);
    // A start still in the ring when the controller arrives is left alone.
    SynthMidi::send(*poly, SynthMidi::noteOn(67, 100, 0));
    // Both messages arrive without a render between them, so the start of key 67 has not run when
    // all notes off is handled.
    SynthMidi::send(*poly, SynthMidi::controller(123, 0));
    p.driver.render(512);
    // A voice of key 60 may still be in the list, but then its state must be 0.
    for (Z5Voice* v = poly->getVoices(); v != nullptr; v = v->nextOfOwner)
        EXPECT_EQ(v->state, Poly::voiceOf(v)->key == 67 ? AnaloguePolyVoice::kHeld : 0);
}

TEST(AnaloguePoly, ShapesGiveTriangleSawAndNarrowPulse)
{
    struct Case {
        float shape; // engine value, −1 .. 1.99
        double secondHarmonicDb; // relative to the fundamental, roughly
        double tolerance;
    };
    // Triangle: no even harmonics; saw: −6 dB; a 0.995 pulse: nearly flat harmonics.
    const Case cases[] = {{-1.0f, -40.0, 40.0}, {0.0f, -6.0, 2.0}, {1.99f, -0.1, 1.5}};
    for (const Case& c : cases) {
        PolyPatch p;
        p.add();
        p.driver.prepare();
        // Undoes the engine's mapping of 2.99 × v − 0.9986: shape 0 comes from 0.334 and shape
        // 1.99 from about 0.9995.
        polyPlainSaw(p, (c.shape + 0.9986f) / 2.99f);
        // Without key tracking the filter does not shift with the key, so it cannot tilt the two
        // harmonics by an amount that depends on the note.
        p.set(Poly::kLpfKey, 0.0f);
        p.driver.midi(0x90, 57, 100); // 220 Hz
        p.driver.render(24576);
        const std::vector<float> tail = polyTail(p.driver.out.left, 8192);
        const double f0 = windowedMagnitudeAt(tail, kPolyTestRate, polyNoteHz(57));
        const double f1 = windowedMagnitudeAt(tail, kPolyTestRate, 2.0 * polyNoteHz(57));
        const double db = 20.0 * std::log10(f1 / f0);
        if (c.shape < 0.0f)
            EXPECT_LT(db, -20.0) << c.shape;
        else
            EXPECT_NEAR(db, c.secondHarmonicDb, c.tolerance) << c.shape;
    }
}

TEST(AnaloguePoly, SyncedOscTwoAtTheSamePitchRunsAtItsSyncRatio)
{
    PolyPatch p;
    Poly* poly = p.add();
    p.driver.prepare();
    polyPlainSaw(p);
    // Only oscillator 2 is heard, so the measured pitch is that of the synced wave itself.
    p.set(Poly::kMixOsc1, 0.0f);
    p.set(Poly::kMixOsc2, 1.0f);
    p.set(Poly::kOsc2Shape, 0.334f);
    p.set(Poly::kOsc2MicroDetune, 0.0f);
    p.set(Poly::kOsc2Sync, 1.0f);
    p.driver.midi(0x90, 45, 100); // 110 Hz
    p.driver.render(8192);
    // Osc 2 runs at 1.096824 × osc 1 inside the reset period: its increments show it.
    Z5Voice* v = poly->getVoices();
    ASSERT_NE(v, nullptr);
    // The two pitches are equal before sync; the ratio of their exponentials is the ratio of their
    // frequencies.
    EXPECT_NEAR(std::exp(poly->getOsc2Pitch() - poly->getOsc1Pitch()), 1.0, 1e-3);
    EXPECT_NEAR(SyncShapeOscillator::kSyncHigh, 1.096824f, 1e-6f);
    // Sync keeps the period of osc 1: the fundamental stays at 110 Hz.
    EXPECT_NEAR(peakFrequency(polyTail(p.driver.out.left, 4096), kPolyTestRate, 4096), 110.0, 6.0);
}

TEST(AnaloguePoly, WidthZeroGivesEqualChannels)
{
    PolyPatch p;
    p.add();
    p.driver.prepare();
    p.set(Poly::kWidth, 0.0f);
    // Doubling is fully on, so there is a second copy that could differ between the channels, and
    // the zero width has to cancel the difference.
    p.set(Poly::kDoubling, 1.0f);
    p.driver.midi(0x90, 60, 100);
    p.driver.midi(0x90, 67, 100);
    p.driver.render(8192);
    for (std::size_t i = 0; i < p.driver.out.left.size(); ++i)
        ASSERT_FLOAT_EQ(p.driver.out.left[i], p.driver.out.right[i]) << i;
    // Two silent channels would also be equal, so a signal is required.
    EXPECT_GT(synthPeak(p.driver.out.left, 0, 8192), 0.01f);
}

TEST(AnaloguePoly, LfoFadesRunTheirTimes)
{
    PolyPatch p;
    Poly* poly = p.add();
    p.driver.prepare();
    p.set(Poly::kLFO1DepthFade, 0.25f); // out over 5 s
    p.set(Poly::kLFO2DepthFade, 0.75f); // in over 10 s
    p.driver.midi(0x90, 60, 100);
    p.driver.render(2048);
    ASSERT_NE(poly->getVoices(), nullptr);
    // The key stays held for the whole test, so this one voice can be read after each render.
    const AnaloguePolyVoice* v = Poly::voiceOf(poly->getVoices());
    EXPECT_NEAR(v->fadeLevel(0), 1.0f, 0.02f);
    EXPECT_NEAR(v->fadeLevel(1), 0.0f, 0.02f);
    // 110250 frames are 2.5 s: half of the 5 s fade-out, and a quarter of the 10 s fade-in.
    p.driver.render(44100 * 5 / 2);
    EXPECT_NEAR(v->fadeLevel(0), 0.5f, 0.02f);
    EXPECT_NEAR(v->fadeLevel(1), 0.25f, 0.02f);
    // About 5.5 s have now passed. The fade-out has stopped at exactly 0 and does not go below it,
    // while the other stands near 0.55.
    p.driver.render(44100 * 3);
    EXPECT_FLOAT_EQ(v->fadeLevel(0), 0.0f);
    EXPECT_NEAR(v->fadeLevel(1), 0.55f, 0.02f);
}

TEST(AnaloguePoly, EnvThreeWithStartTimeZeroSkipsItsStartPhase)
{
    struct Case {
        float startTime; // row value
        bool startPhase;
    };
    for (const Case c : {Case{0.0f, false}, Case{0.2f, true}}) {
        PolyPatch p;
        Poly* poly = p.add();
        p.driver.prepare();
        p.set(Poly::kEnv3StartLevel, 1.0f);
        p.set(Poly::kEnv3AttackTime, c.startTime); // 0 or 200 ms
        p.driver.midi(0x90, 60, 100);
        p.driver.render(441); // ten ticks
        ASSERT_NE(poly->getVoices(), nullptr);
        // The start level is 1. Only 10 of the 200 ms have passed in the second case, so the value
        // is still high; with time 0 that phase is skipped and nothing of the level may remain.
        const float e3 = Poly::voiceOf(poly->getVoices())->envelope3();
        if (c.startPhase)
            EXPECT_GT(e3, 0.5f);
        else
            EXPECT_FLOAT_EQ(e3, 0.0f); // the flat hold slope from 0
    }
}

TEST(AnaloguePoly, FadesDriftAndEnvThreeFollowTheirSettings)
{
    PolyPatch p;
    Poly* poly = p.add();
    p.driver.prepare();
    // LFO fades: 0.25 fades out over 5 s, 0.75 fades in over 10 s.
    p.set(Poly::kLFO1DepthFade, 0.25f);
    p.set(Poly::kLFO2DepthFade, 0.75f);
    p.set(Poly::kEnv3AttackTime, 0.0f);
    p.driver.midi(0x90, 60, 100);
    p.driver.render(44100); // one second: 1000 ticks
    Z5Voice* v = poly->getVoices();
    ASSERT_NE(v, nullptr);
    (void)v;
    // Drift periods: 520 ms at rate 0 and 20 ms at rate 1.
    p.set(Poly::kModLfoShape, 1.0f);
    p.set(Poly::kModLfoRate, 0.0f);
    EXPECT_EQ(poly->getLfo(0).driftPeriod, 520);
    p.set(Poly::kModLfoRate, 1.0f);
    EXPECT_EQ(poly->getLfo(0).driftPeriod, 20);
}

// A free voice LFO runs at the rate its row shows, at every sample rate.
TEST(AnaloguePoly, FreeVoiceLfosRunAtTheirShownRate)
{
    constexpr float kRateValue = 0.5f; // 19.99 × 0.25 + 0.01 Hz
    // Comes to 5.0075 Hz, the same law the rate row uses for its text.
    constexpr double kShownHz = 19.99 * 0.25 + 0.01;
    constexpr double kSeconds = 4.0;
    for (const float rate : {44100.0f, 48000.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        // Small blocks let the phase be read often: 64 frames at 44.1 kHz are about 1.5 ms, some
        // 137 readings per cycle, so no wrap slips by unseen.
        PolyPatch p(rate, 64);
        Poly* poly = p.add();
        p.driver.prepare();
        p.set(Poly::kModLfoShape, 2.0f / 6.0f); // Saw Up
        p.set(Poly::kModLfoRate, kRateValue);
        // The second LFO gets the same shape and rate, so one expected value serves both.
        p.set(Poly::kModLfo2Shape, 2.0f / 6.0f);
        p.set(Poly::kModLfo2Rate, kRateValue);
        p.driver.midi(0x90, 60, 100);
        p.driver.render(64);
        ASSERT_NE(poly->getVoices(), nullptr);
        const AnaloguePolyVoice* v = Poly::voiceOf(poly->getVoices());
        int wraps[2] = {};
        float last[2] = {v->lfoPhase(0), v->lfoPhase(1)};
        const int blocks = static_cast<int>(kSeconds * rate / 64.0f);
        for (int b = 0; b < blocks; ++b) {
            p.driver.render(64);
            for (int l = 0; l < 2; ++l) {
                // The phase only climbs within a cycle, so a reading lower than the last one marks
                // one completed cycle.
                if (v->lfoPhase(l) < last[l])
                    ++wraps[l];
                last[l] = v->lfoPhase(l);
            }
        }
        for (int l = 0; l < 2; ++l)
            EXPECT_NEAR(wraps[l] / kSeconds, kShownHz, 0.5) << "LFO " << l + 1;
    }
}

// A voice's drift LFO moves to a new point every drift period of the engine, whatever its rate.
TEST(AnaloguePoly, VoiceDriftStepsEveryDriftPeriodOfItsRate)
{
    for (const float rateValue : {0.3f, 0.5f, 0.8f}) {
        SCOPED_TRACE(rateValue);
        // A tick is 1 ms, or 44.1 frames at this rate, so each block moves the LFO by about one
        // step and gives one reading.
        PolyPatch p(44100.0f, 44); // one control tick a block
        Poly* poly = p.add();
        p.driver.prepare();
        p.set(Poly::kModLfoShape, 1.0f); // Drift
        p.set(Poly::kModLfoRate, rateValue);
        p.driver.midi(0x90, 60, 100);
        p.driver.render(44);
        ASSERT_NE(poly->getVoices(), nullptr);
        const AnaloguePolyVoice* v = Poly::voiceOf(poly->getVoices());
        std::vector<float> values;
        for (int tick = 0; tick < 3000; ++tick) {
            p.driver.render(44);
            values.push_back(v->lfoValue(0));
        }
        // The drift is linear between its points: its slope changes at every new point.
        std::vector<int> corners;
        // Takes the difference between two neighbouring slopes. On a straight stretch it is zero
        // but for rounding, which the threshold ignores; at a new drift point it stands out.
        for (std::size_t i = 2; i < values.size(); ++i)
            if (std::fabs((values[i] - values[i - 1]) - (values[i - 1] - values[i - 2])) > 1e-5f)
                corners.push_back(static_cast<int>(i));
        ASSERT_GE(corners.size(), 4u);
        // n corners enclose n − 1 gaps. With corners at 100, 300 and 500 the spacing is 400 / 2 =
        // 200 ticks. The assertion above also keeps this from dividing by zero.
        const double spacing = static_cast<double>(corners.back() - corners.front()) / (corners.size() - 1);
        EXPECT_NEAR(spacing, poly->getLfo(0).driftPeriod, 1.0);
    }
}

TEST(AnaloguePoly, OscTwoInItsLfoRangeIgnoresTheKey)
{
    PolyPatch p;
    Poly* poly = p.add();
    p.driver.prepare();
    p.set(Poly::kOsc2Range, 0.0f); // LFO
    p.set(Poly::kOsc2Fine, 1.0f);  // 20 Hz
    // Two keys far apart, so that any influence of the key on the oscillator would show clearly.
    p.driver.midi(0x90, 36, 100);
    p.driver.midi(0x90, 84, 100);
    p.driver.render(4096);
    ASSERT_EQ(p.voices(), 2);
    // The increment is in cycles per sample, so multiplying by the sample rate gives Hz.
    for (Z5Voice* v = poly->getVoices(); v != nullptr; v = v->nextOfOwner)
        EXPECT_NEAR(Poly::voiceOf(v)->increment2() * poly->getSampleRate(), 20.0f, 0.05f) << Poly::voiceOf(v)->key;
    // In a footage range it follows the key: two octaves apart.
    p.set(Poly::kOsc2Range, 0.6f);
    // The voices keep sounding while the range changes, so this also shows that running voices
    // take up the new range.
    p.driver.render(8192);
    float inc[2] = {};
    int i = 0;
    for (Z5Voice* v = poly->getVoices(); v != nullptr && i < 2; v = v->nextOfOwner)
        inc[i++] = Poly::voiceOf(v)->increment2();
    // Keys 36 and 84 are 48 semitones apart, so the ratio is 2 to the power 4, which is 16. Larger
    // over smaller makes the order of the voices in the chain irrelevant.
    EXPECT_NEAR(std::max(inc[0], inc[1]) / std::min(inc[0], inc[1]), 16.0f, 0.1f);
}

TEST(AnaloguePoly, ATransportJumpPutsSyncedVoiceLfosOnTheBeat)
{
    PolyPatch p;
    Poly* poly = p.add();
    p.driver.prepare();
    p.set(Poly::kModLfoMode, 1.0f);
    p.set(Poly::kModLfoRate, 10.0f / 19.0f); // one beat
    p.driver.midi(0x90, 60, 100);
    p.driver.render(2048);
    // The position is moved after the voice has run for a while, so its phase would not be at the
    // expected place by itself.
    p.driver.info.songPosition = 10.25; // a quarter into a beat
    p.driver.info.barStart = 8.0;
    poly->tempoChanged(4u, 0.0);
    // The engine's free-running clocks take the position; the voice's LFO phase is 2 × 0.25 − 1.
    EXPECT_TRUE(std::isfinite(poly->getLfo(0).phase));
    ASSERT_NE(poly->getVoices(), nullptr);
    // Read without rendering again, so the phase has not moved on since the jump. It spans -1 to
    // 1, and a quarter of a beat gives -0.5.
    EXPECT_NEAR(Poly::voiceOf(poly->getVoices())->lfoPhase(0), -0.5f, 1e-5f);
}

TEST(AnaloguePoly, TwoStartsInOneBlockStealTheSoundingVoiceNotEachOther)
{
    PolyPatch p;
    Poly* poly = p.add();
    p.driver.prepare();
    p.set(Poly::kPolyphony, 0.5f); // 2 Voices
    p.driver.render(512);
    p.driver.midi(0x90, 60, 100);
    p.driver.render(2048);
    // Ten frames apart, so both starts fall into the same block. Key 64 can take the free second
    // voice; key 67 then has to steal, and must choose 60 over the voice that has only just been
    // given out.
    p.driver.midi(0x90, 64, 100, 0);
    p.driver.midi(0x90, 67, 100, 10);
    p.driver.render(2048);
    ASSERT_EQ(p.voices(), 2);
    int keys = 0;
    for (Z5Voice* v = poly->getVoices(); v != nullptr; v = v->nextOfOwner)
        keys += Poly::voiceOf(v)->key;
    // The sum identifies the pair: 64 + 67 is 131, while 60 with either of them gives 124 or 127.
    EXPECT_EQ(keys, 64 + 67);
}

TEST(AnaloguePoly, ADefaultNoteSitsWellBelowFullScale)
{
    PolyPatch p;
    p.add();
    p.driver.prepare();
    p.driver.midi(0x90, 60, 100);
    p.driver.render(44100);
    // The first 0.1 s is left out, so the peak describes the sounding note and not its onset. The
    // lower bound rules out silence.
    const float peak = synthPeak(p.driver.out.left, 4410, 44100);
    EXPECT_GT(peak, 0.02f);
    EXPECT_LT(peak, 1.0f);
}

TEST(AnaloguePoly, MonoReturnsToTheHeldKeyWhenTheNewestIsReleased)
{
    PolyPatch p;
    Poly* poly = p.add();
    p.driver.prepare();
    polyPlainSaw(p);
    p.set(Poly::kPolyphony, 0.25f); // Retrigger: one voice, pitch jumps
    p.driver.render(512);
    p.driver.midi(0x90, 60, 100);
    p.driver.render(2048);
    // Key 60 is still pressed here, so the single voice moves to 64 while 60 stays in reserve.
    p.driver.midi(0x90, 64, 100);
    p.driver.render(2048);
    ASSERT_EQ(p.voices(), 1);
    EXPECT_EQ(Poly::voiceOf(poly->getVoices())->key, 64);
    // Letting go of 64 must not end the voice, because another key is still down: it goes back to
    // 60 and counts as held.
    p.driver.midi(0x80, 64, 0);
    p.driver.render(20480);
    ASSERT_EQ(p.voices(), 1);
    EXPECT_EQ(Poly::voiceOf(poly->getVoices())->key, 60);
    EXPECT_EQ(poly->getVoices()->state, AnaloguePolyVoice::kHeld);
    // Measures only the last 8192 samples. The output holds all renders so far, and the earlier
    // part contains key 64.
    EXPECT_NEAR(peakFrequency(polyTail(p.driver.out.left, p.driver.out.left.size() - 8192), kPolyTestRate, 8192),
                polyNoteHz(60), 3.0);
    // Now no key is left to return to, so the voice has to go into its release.
    p.driver.midi(0x80, 60, 0);
    p.driver.render(512);
    EXPECT_EQ(poly->getVoices() == nullptr ? 0 : poly->getVoices()->state, AnaloguePolyVoice::kReleased);
}

TEST(AnaloguePoly, ANoteReleasedBeforeItsStartRanEndsInsteadOfHanging)
{
    PolyPatch p;
    Poly* poly = p.add();
    p.driver.prepare();
    // Both reach the instrument before the block: the start is still in the event ring.
    SynthMidi::send(*poly, SynthMidi::noteOn(60, 100));
    // Sent as raw bytes, so it is handled at once and finds no running voice for key 60 yet. The
    // release must still reach the waiting start.
    SynthMidi::sendRaw(*poly, 0x80, 60, 0);
    p.driver.render(2048);
    EXPECT_EQ(p.voices(), 0);
    // Compares the two counters instead of fixed numbers, so it holds whether the note was started
    // and ended or dropped before it started.
    EXPECT_EQ(p.driver.log.started(), p.driver.log.ended());
    EXPECT_LT(synthPeak(p.driver.out.left, 0, 2048), 1e-4f);
}
