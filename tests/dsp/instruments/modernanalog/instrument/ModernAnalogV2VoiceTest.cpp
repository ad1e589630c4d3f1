// The ModernAnalogV2 voice through a real patch: start values and glide, notes at their pitch
// through both filters, the amplitude envelope's shape, the filter cutoff heard at the output,
// poly and mono key handling, each voice's own envelope times, allocation-free steals and
// glides, and the display voice that older notes take over.
#include "tests/dsp/instruments/modernanalog/instrument/ModernAnalogV2TestPatch.h"

#include "dsp/effects/patch-parts/StepSequencerV2.h"

#include "tests/support/CountingAllocator.h"
#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;
namespace P = ModernAnalogV2Index;

namespace {

constexpr int kMa2VoiceTestBlock = 512;
constexpr float kMa2VoiceTestRate = 48000.0f;
constexpr double kMa2VoiceTestNote60 = 261.6255653;

struct Ma2VoicePatch : Ma2TestPatch {
    Ma2VoicePatch() : Ma2TestPatch(kMa2VoiceTestRate, kMa2VoiceTestBlock) {}
    static SynthStream::Settings settings() { return Ma2TestPatch::settings(kMa2VoiceTestRate, kMa2VoiceTestBlock); }
    int voices() const { return synth->getVoiceCount(); }
    ModernAnalogV2Voice* voice(int note) const
    {
        for (Z5Voice* v = synth->getVoices(); v != nullptr; v = v->nextOfOwner)
            if (ModernAnalogV2::VoiceState::of(v)->note == note)
                return ModernAnalogV2::VoiceState::of(v);
        return nullptr;
    }
};

double ma2VoiceRms(const std::vector<float>& v, double seconds0, double seconds1)
{
    return synthRmsDb(v, static_cast<std::size_t>(seconds0 * kMa2VoiceTestRate),
                      static_cast<std::size_t>(seconds1 * kMa2VoiceTestRate));
}

// A display value the instrument answers for `id`; -100 when it answers none.
float ma2Shown(ModernAnalogV2& synth, std::uint32_t id)
{
    std::int64_t size = 0;
    const auto* v = static_cast<const float*>(synth.getData(id, &size));
    return v != nullptr ? *v : -100.0f;
}

// Matrix row 1 from Velo onto destination step `destination` at depth −0.5 (levels and cutoffs
// stand at their tops at velocity 127).
void ma2VeloRow(SynthPatchDriver& driver, int destination)
{
    const int b = P::kMatrix1;
    driver.setParameter(0, b + 0, 1.0f);
    driver.setParameter(0, b + P::kMatrixOnFirst, 1.0f);
    driver.setParameter(0, b + P::kMatrixSource, 16.0f / 32.0f); // Velo
    driver.setParameter(0, b + P::kMatrixDestination, static_cast<float>(destination) / 68.0f);
    driver.setParameter(0, b + P::kMatrixDepth, 0.25f);
}

} // namespace

TEST(ModernAnalogV2Voice, StartValuesFollowVelocityUnisonAndPhase)
{
    EXPECT_NEAR(ModernAnalogV2Voice::velocityAmplitude(127, 0.0f), 1.0f, 1e-3f);
    EXPECT_NEAR(ModernAnalogV2Voice::velocityAmplitude(127, 1.0f), 1.0f, 1e-3f);
    EXPECT_NEAR(ModernAnalogV2Voice::velocityAmplitude(1, 1.0f), 0.0049f, 1e-4f);
    // Unison index 2 with the full delay starts half a second late.
    EXPECT_EQ(ModernAnalogV2Voice::unisonDelaySamples(2, 1.0f, 0.0f, 0.0f, kMa2VoiceTestRate), 24000);
    EXPECT_EQ(ModernAnalogV2Voice::unisonDelaySamples(0, 1.0f, 0.0f, 0.0f, kMa2VoiceTestRate), 0);
    // The random share blends the drawn factor in.
    EXPECT_EQ(ModernAnalogV2Voice::unisonDelaySamples(2, 1.0f, 1.0f, 0.5f, kMa2VoiceTestRate), 12000);

    // InitPhase .5 starts oscillator 1 at .5 / .99.
    Ma2VoicePatch p;
    p.driver.setParameter(0, P::kInitPhase1, 0.5f);
    p.driver.midi(0x90, 60, 127);
    p.driver.block(1);
    ModernAnalogV2Voice* v = p.voice(60);
    ASSERT_NE(v, nullptr);
    EXPECT_NEAR(p.synth->getSettings().initPhase[0], 0.50505f, 1e-4f);
    EXPECT_NEAR(v->velocityAmp, 1.0f, 1e-3f);
}

TEST(ModernAnalogV2Voice, GlideCurvesJumpsAndRates)
{
    struct Case {
        int shape;
        float x;
        float expected;
    };
    const Case cases[] = { { ModernAnalogV2Voice::kGlideLog, 0.5f, 1.0f - 0.0625f },
                           { ModernAnalogV2Voice::kGlideLogPlus, 0.5f, 1.0f - 0.015625f },
                           { ModernAnalogV2Voice::kGlideLin, 0.5f, 0.25f },
                           { ModernAnalogV2Voice::kGlideExp, 0.5f, 0.0625f },
                           { ModernAnalogV2Voice::kGlideS, 0.25f, 0.125f },
                           { ModernAnalogV2Voice::kGlideS, 0.75f, 0.875f },
                           { ModernAnalogV2Voice::kGlideSPlus, 0.25f, 8.0f / 256.0f },
                           { ModernAnalogV2Voice::kGlideSPlus, 0.75f, 1.0f - 0.5f / 16.0f },
                           { 99, 0.3f, 0.3f } };
    for (const Case& c : cases)
        EXPECT_NEAR(ModernAnalogV2Voice::glideValue(c.x, 1.0f, c.shape, false, 0.0f, 1.0f), c.expected, 1e-5f)
            << c.shape << " " << c.x;
    // Seq-Legato is linear; a time of 0 reaches the target at once; the curve stops at the end.
    EXPECT_NEAR(ModernAnalogV2Voice::glideValue(0.5f, 1.0f, ModernAnalogV2Voice::kGlideExp, true, 0.0f, 2.0f), 1.0f, 1e-6f);
    EXPECT_EQ(ModernAnalogV2Voice::glideValue(0.0f, 0.0f, 0, false, 0.0f, 3.0f), 3.0f);
    EXPECT_EQ(ModernAnalogV2Voice::glideValue(5.0f, 1.0f, 0, false, 0.0f, 3.0f), 3.0f);

    // GlideMax 12 with a 19-semitone legato jump: 7 at once, the last 12 glide.
    ModernAnalogV2Settings s;
    s.glideMaxSemitones = 12.0f;
    s.glideMode = 1;
    s.glideTime = 0.1f;
    ModernAnalogV2VoiceContext c;
    c.settings = &s;
    auto v = std::make_unique<ModernAnalogV2Voice>();
    v->note = 60;
    v->retarget(79, true, c);
    const float k = ModernAnalogV2Voice::kSemitone;
    EXPECT_NEAR(v->present[0], 7.0f * k, 1e-6f);
    EXPECT_NEAR(v->target[0], 19.0f * k, 1e-6f);
    EXPECT_EQ(v->note, 79);
    // Rate mode at 12 octaves per second: one octave in 1/12 s.
    s.glideByRate = 1;
    s.glideRate = 12.0f;
    s.glideMaxSemitones = 1089.0f;
    v->retarget(91, true, c);
    EXPECT_NEAR(v->glideTime, 1.0f / 12.0f, 1e-4f);
}

TEST(ModernAnalogV2Voice, NotesSoundAtTheirPitchThroughBothFilters)
{
    for (int note : { 48, 60, 72, 84 }) {
        Ma2VoicePatch p;
        ASSERT_NE(p.synth, nullptr);
        p.driver.midi(0x90, static_cast<std::uint8_t>(note), 100);
        p.driver.render(static_cast<std::size_t>(kMa2VoiceTestRate));
        const std::vector<float>& out = p.driver.out.left;
        EXPECT_TRUE(ma2AllFinite(out)) << note;
        EXPECT_GT(ma2VoiceRms(out, 0.25, 1.0), -40.0) << note;
        const double expected = kMa2VoiceTestNote60 * std::exp2((note - 60) / 12.0);
        EXPECT_TRUE(ma2SoundsAHarmonicOf(out, kMa2VoiceTestRate, out.size() / 4, expected, 0.02)) << note;
    }
}

TEST(ModernAnalogV2Voice, EveryShapeThroughEveryFilterOneModeSoundsAtThePitch)
{
    for (int shape = 0; shape < ModernAnalogV2Parameters::kShapes; ++shape) {
        for (int mode = 0; mode < ModernAnalogV2Filter1::kModeCount; ++mode) {
            Ma2VoicePatch p;
            p.chooseShape(shape);
            p.driver.setParameter(0, 67, static_cast<float>(mode) / 17.0f);
            // Low- and band-passes open above the note's harmonics, high- and band-passes below them.
            const bool highOrBand = (mode >= 4 && mode <= 7) || mode == ModernAnalogV2Filter1::kSallenHighpass;
            p.driver.setParameter(0, 68, highOrBand ? 0.35f : 0.8f); // Filter1Cutoff
            p.driver.midi(0x90, 60, 100);
            p.driver.render(static_cast<std::size_t>(kMa2VoiceTestRate / 2));
            const std::vector<float>& out = p.driver.out.left;
            EXPECT_TRUE(ma2AllFinite(out)) << shape << " " << mode;
            EXPECT_GT(ma2VoiceRms(out, 0.15, 0.5), -70.0) << shape << " " << mode;
            if (shape == 19)
                continue; // the Tuned Noise is unpitched noise at its defaults
            EXPECT_TRUE(ma2SoundsAHarmonicOf(out, kMa2VoiceTestRate, out.size() - 16384, kMa2VoiceTestNote60, 0.03))
                << shape << " " << mode;
        }
    }
}

TEST(ModernAnalogV2Voice, TheAmplitudeEnvelopeRisesHoldsFallsAndEndsTheVoice)
{
    Ma2VoicePatch p;
    p.driver.setParameter(0, P::kEnv1 + P::kEnvBlock + 1, 0.35f); // Env2 attack
    p.driver.setParameter(0, P::kEnv1 + P::kEnvBlock + 6, 0.3f);  // Env2 release
    p.driver.midi(0x90, 60, 127);
    p.driver.render(static_cast<std::size_t>(kMa2VoiceTestRate));
    EXPECT_EQ(p.voices(), 1);
    p.driver.midi(0x80, 60, 0);
    p.driver.render(static_cast<std::size_t>(3 * kMa2VoiceTestRate));
    const std::vector<float>& out = p.driver.out.left;
    const double early = ma2VoiceRms(out, 0.0, 0.01);
    const double held1 = ma2VoiceRms(out, 0.6, 0.8);
    const double held2 = ma2VoiceRms(out, 0.8, 1.0);
    const double after = ma2VoiceRms(out, 1.2, 1.4);
    EXPECT_LT(early, held1 - 10.0);        // rises
    EXPECT_NEAR(held1, held2, 1.0);        // holds at the sustain
    EXPECT_LT(after, held2 - 3.0);         // falls after the key
    EXPECT_EQ(p.voices(), 0);              // and the voice ends
    EXPECT_LT(synthPeak(out, out.size() - 4800, out.size()), 1e-6f);
}

TEST(ModernAnalogV2Voice, TheFilterCutoffIsHeard)
{
    // Filter 2's cutoff low and high around a bright saw: the low one takes most of the level.
    double level[2] = {};
    for (int k = 0; k < 2; ++k) {
        Ma2VoicePatch p;
        p.driver.setParameter(0, 82, k == 0 ? 0.15f : 1.0f); // Filter2Cutoff
        p.driver.setParameter(0, 68, 1.0f);
        p.driver.midi(0x90, 72, 100);
        p.driver.render(static_cast<std::size_t>(kMa2VoiceTestRate / 2));
        level[k] = ma2VoiceRms(p.driver.out.left, 0.2, 0.5);
    }
    EXPECT_LT(level[0], level[1] - 12.0);
}

TEST(ModernAnalogV2Voice, PolyMonoAndTheVoiceLimit)
{
    {
        // Poly: three keys, three voices; a re-press releases the first voice of the key.
        Ma2VoicePatch p;
        for (int key : { 60, 64, 67 })
            p.driver.midi(0x90, static_cast<std::uint8_t>(key), 100);
        p.driver.block(64);
        EXPECT_EQ(p.voices(), 3);
        ModernAnalogV2Voice* first = p.voice(60);
        ASSERT_NE(first, nullptr);
        p.driver.midi(0x90, 60, 100);
        p.driver.block(64);
        EXPECT_EQ(p.voices(), 4);
        EXPECT_EQ(first->released, 1);
    }
    {
        // Mono legato: the second key moves the one voice; the note counter still counts.
        Ma2VoicePatch p;
        p.driver.setParameter(0, kMa2TestPolyMode, 0.0f);
        p.driver.block(16);
        p.driver.midi(0x90, 60, 100);
        p.driver.block(64);
        const int counter = p.synth->getNoteCounter();
        p.driver.midi(0x90, 67, 100);
        p.driver.block(64);
        EXPECT_EQ(p.voices(), 1);
        EXPECT_EQ(p.synth->getNoteCounter(), counter + 1);
        ASSERT_NE(p.voice(67), nullptr);
        // Releasing the newer key goes back to the held one.
        p.driver.midi(0x80, 67, 0);
        p.driver.block(64);
        ASSERT_NE(p.voice(60), nullptr);
        EXPECT_EQ(p.voice(60)->released, 0);
    }
    {
        // The polyphony limit steals the oldest voice.
        Ma2VoicePatch p;
        p.driver.setParameter(0, kMa2TestPolyphony, 3.0f / 10.0f);
        p.driver.block(16);
        for (int key = 48; key < 56; ++key)
            p.driver.midi(0x90, static_cast<std::uint8_t>(key), 100);
        p.driver.block(64);
        EXPECT_EQ(p.voices(), p.synth->getMaxVoices());
        EXPECT_LT(p.voices(), 8);
    }
}

TEST(ModernAnalogV2Voice, EachVoiceKeepsItsOwnEnvelopeTimes)
{
    // A velocity-modulated attack: a soft and a loud voice together, each as it would be alone.
    auto play = [](bool both, int sampleNote) {
        Ma2VoicePatch p;
        const int env2 = P::kEnv1 + P::kEnvBlock;
        p.driver.setParameter(0, env2 + 1, 0.4f); // Env2 attack
        p.driver.setParameter(0, env2 + 8, 1.0f); // Env2 Vel 2 Att
        p.driver.block(16);
        if (both || sampleNote == 60)
            p.driver.midi(0x90, 60, 127);
        if (both || sampleNote == 72)
            p.driver.midi(0x90, 72, 10);
        p.driver.render(static_cast<std::size_t>(kMa2VoiceTestRate / 10));
        // The shared record holds no attack time of any voice.
        EXPECT_EQ(p.synth->getEnvelope(1).segments[EnvelopeParams::kAttack].time, 0.0f);
        return p.voice(sampleNote)->envelopeOutput[ModernAnalogV2Voice::kAmpEnvelope];
    };
    const float loudAlone = play(false, 60), softAlone = play(false, 72);
    const float loudBoth = play(true, 60), softBoth = play(true, 72);
    EXPECT_NE(loudAlone, softAlone);
    EXPECT_FLOAT_EQ(loudBoth, loudAlone);
    EXPECT_FLOAT_EQ(softBoth, softAlone);
}

TEST(ModernAnalogV2Voice, StealsGlidesAndEndsAllocateNothing)
{
    Ma2VoicePatch p;
    p.driver.setParameter(0, kMa2TestPolyphony, 3.0f / 10.0f);
    p.driver.setParameter(0, P::kGlideMode, 1.0f); // On
    p.driver.render(kMa2VoiceTestBlock);
    std::vector<float> l(kMa2VoiceTestBlock, 0.0f), r(kMa2VoiceTestBlock, 0.0f);
    float* out[2] = { l.data(), r.data() };
    CountingAllocator::Scope scope;
    for (int b = 0; b < 40; ++b) {
        SynthMidi::send(*p.synth, SynthMidi::noteOn(40 + b % 24, 100));
        if (b % 3 == 0)
            SynthMidi::send(*p.synth, SynthMidi::noteOff(40 + (b + 7) % 24));
        std::uint64_t flags = 0;
        p.synth->process(nullptr, out, kMa2VoiceTestBlock, &flags, 0);
    }
    EXPECT_EQ(scope.allocations(), 0u);
}

TEST(ModernAnalogV2Voice, AMatrixRowSwingsThePitchWithLfoOne)
{
    // Row 1 of matrix 1: LFO1 → Pitch at a depth of about two semitones; LFO 1 slow.
    auto spread = [](bool row) {
        Ma2VoicePatch p;
        const int b = P::kMatrix1;
        p.driver.setParameter(0, P::kLfo1 + LfoModulator::kRate, 0.3f);
        if (row) {
            p.driver.setParameter(0, b + 0, 1.0f);                                     // MMOn1to5
            p.driver.setParameter(0, b + P::kMatrixOnFirst, 1.0f);                     // MMOn1
            p.driver.setParameter(0, b + P::kMatrixSource, 10.0f / 32.0f);             // LFO1
            p.driver.setParameter(0, b + P::kMatrixDestination, 3.0f / 68.0f);        // Pitch
            p.driver.setParameter(0, b + P::kMatrixDepth, 0.64f);
        }
        p.driver.block(16);
        p.driver.midi(0x90, 84, 100);
        p.driver.render(static_cast<std::size_t>(2 * kMa2VoiceTestRate));
        const std::vector<float>& out = p.driver.out.left;
        double low = 1e9, high = 0.0;
        for (std::size_t from = 4800; from + 4096 < out.size(); from += 2400) {
            const double f = synthPitch(out, kMa2VoiceTestRate, from, 4096);
            low = std::min(low, f);
            high = std::max(high, f);
        }
        return high / low;
    };
    const double without = spread(false);
    const double with = spread(true);
    EXPECT_LT(without, 1.02);
    EXPECT_GT(with, std::exp2(2.0 / 12.0));
    EXPECT_LT(with, std::exp2(6.0 / 12.0));
}

TEST(ModernAnalogV2Voice, FirstNoteLfosStartTheirOwnAloneAndFollowTheHeldVoiceOtherwise)
{
    Ma2VoicePatch p;
    p.driver.setParameter(0, P::kLfo1 + LfoModulator::kRate, 0.5f);
    p.driver.setParameter(0, P::kLfo1 + LfoModulator::kMode, 2.0f / 3.0f); // First Note
    p.driver.render(static_cast<std::size_t>(kMa2VoiceTestRate / 3));      // the free LFO runs on
    // A single key: nothing to follow, the voice starts its own state at the start of its cycle.
    SynthMidi::send(*p.synth, SynthMidi::noteOn(60, 100));
    ModernAnalogV2Voice* first = p.voice(60);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->lfo[0].settings, nullptr);
    EXPECT_NEAR(first->lfo[0].phase, 0.0f, 1e-6f);
    p.driver.block(kMa2VoiceTestBlock);
    // A second key while the first is held follows the first voice's state.
    SynthMidi::send(*p.synth, SynthMidi::noteOn(64, 100));
    ModernAnalogV2Voice* second = p.voice(64);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->lfo[0].phase, 0.0f);
    EXPECT_EQ(second->lfo[0].phase, first->lfo[0].phase);
}

TEST(ModernAnalogV2Voice, FreeLfosFollowTheInstrumentsRunningState)
{
    Ma2VoicePatch p;
    p.driver.setParameter(0, P::kLfo1 + LfoModulator::kRate, 0.5f);
    p.driver.setParameter(0, P::kLfo1 + LfoModulator::kMode, 0.0f); // Free
    p.driver.render(static_cast<std::size_t>(kMa2VoiceTestRate / 3));
    SynthMidi::send(*p.synth, SynthMidi::noteOn(60, 100));
    ASSERT_NE(p.voice(60), nullptr);
    EXPECT_GT(std::fabs(p.voice(60)->lfo[0].phase), 1e-3f);
}

TEST(ModernAnalogV2Voice, ADelayedUnisonVoiceIsSilentUntilItsCountAndStillEndsWhenReleased)
{
    // Unison of two with the full delay: index 2 waits half a second.
    Ma2VoicePatch p;
    p.driver.setParameter(0, kMa2TestUnison, 1.0f);
    p.driver.setParameter(0, kMa2TestUnisonVoices, 0.0f); // 2 voices
    p.driver.setParameter(0, 535, 1.0f); // Unison Delay
    p.driver.setParameter(0, 534, 0.0f); // no spread
    p.driver.block(16);
    SynthMidi::send(*p.synth, SynthMidi::noteOn(60, 100));
    ModernAnalogV2Voice* late = nullptr;
    for (Z5Voice* v = p.synth->getVoices(); v != nullptr; v = v->nextOfOwner)
        if (ModernAnalogV2::VoiceState::of(v)->unisonIndex == 2)
            late = ModernAnalogV2::VoiceState::of(v);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->unisonDelayCount, static_cast<int>(kMa2VoiceTestRate / 2));
    std::vector<float> l(kMa2VoiceTestBlock), r(kMa2VoiceTestBlock);
    float* out[2] = { l.data(), r.data() };
    for (int b = 0; b < 10; ++b) {
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        late->lastLeft = 1.0f;
        const int before = late->unisonDelayCount;
        // Render the delayed voice alone into the buffers: exact zeros.
        ModernAnalogV2VoiceContext c;
        c.settings = &p.synth->getSettings();
        c.rate = kMa2VoiceTestRate;
        const bool sounding = late->render(out[0], out[1], kMa2VoiceTestBlock, c);
        EXPECT_TRUE(sounding);
        EXPECT_EQ(late->unisonDelayCount, before - kMa2VoiceTestBlock);
        EXPECT_EQ(late->lastLeft, 0.0f);
        for (float x : l)
            ASSERT_EQ(x, 0.0f);
    }
    // Released during its delay, the note still ends.
    SynthMidi::send(*p.synth, SynthMidi::noteOff(60));
    p.driver.render(static_cast<std::size_t>(3 * kMa2VoiceTestRate));
    EXPECT_EQ(p.synth->getVoiceCount(), 0);
}

TEST(ModernAnalogV2Voice, ACentredVoiceGivesHalfItsAmplitudeToEachSide)
{
    Ma2VoicePatch p;
    p.driver.midi(0x90, 60, 100);
    p.driver.block(kMa2VoiceTestBlock);
    ModernAnalogV2Voice* v = p.voice(60);
    ASSERT_NE(v, nullptr);
    EXPECT_FLOAT_EQ(v->pan, 0.5f);
    EXPECT_NEAR(v->gainLeft, v->amplitude / 2.0f, 1e-6f + v->amplitude * 0.05f);
    EXPECT_NEAR(v->gainRight, v->amplitude / 2.0f, 1e-6f + v->amplitude * 0.05f);
    EXPECT_FLOAT_EQ(v->gainLeft, v->gainRight);
}

TEST(ModernAnalogV2Voice, TheDisplayVoicePublishesItsTracesAndModulation)
{
    Ma2VoicePatch p;
    // Row 1: Velo → Env2 attack, shown as the attack offset of Env2.
    const int b = P::kMatrix1;
    p.driver.setParameter(0, b + 0, 1.0f);
    p.driver.setParameter(0, b + P::kMatrixOnFirst, 1.0f);
    p.driver.setParameter(0, b + P::kMatrixSource, 16.0f / 32.0f);      // Velo
    p.driver.setParameter(0, b + P::kMatrixDestination, 61.0f / 68.0f); // Env 2 Att
    p.driver.setParameter(0, b + P::kMatrixDepth, 1.0f);
    p.driver.block(16);
    std::int64_t size = 0;
    EXPECT_EQ(p.synth->getData(ModernAnalogV2::kTrace1Id, &size), nullptr);
    p.driver.midi(0x90, 60, 127);
    p.driver.render(static_cast<std::size_t>(kMa2VoiceTestRate / 4));
    for (std::uint32_t id : { ModernAnalogV2::kTrace1Id, ModernAnalogV2::kTrace2Id }) {
        const auto* t = static_cast<const float*>(p.synth->getData(id, &size));
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(size, static_cast<std::int64_t>(ModernAnalogV2::kTraceValues * sizeof(float)));
        float low = 1.0f, high = -1.0f;
        for (int k = 0; k < ModernAnalogV2::kTraceValues; ++k) {
            low = std::min(low, t[k]);
            high = std::max(high, t[k]);
        }
        EXPECT_GE(low, -1.0f);
        EXPECT_LE(high, 1.0f);
        if (id == ModernAnalogV2::kTrace1Id) {
            EXPECT_GT(high - low, 0.05f); // one period of oscillator 1's wave
        }
    }
    const float* attack = static_cast<const float*>(p.synth->getData(1162, &size));
    ASSERT_NE(attack, nullptr);
    EXPECT_NEAR(*attack, 1.0f, 1e-4f); // full velocity, full depth
}

TEST(ModernAnalogV2Voice, ALegatoGlideMovesThePitchOverItsTime)
{
    // Poly with glide On: the second note starts from the first one's pitch and glides an octave.
    Ma2VoicePatch p;
    p.driver.setParameter(0, P::kGlideMode, 1.0f);     // On
    p.driver.setParameter(0, P::kGlideShape, 0.4f);    // Lin (x²)
    p.driver.setParameter(0, P::kGlideTime, 0.5f);
    p.driver.block(16);
    const float seconds = p.synth->getSettings().glideTime;
    ASSERT_GT(seconds, 0.2f);
    p.driver.midi(0x90, 60, 100);
    p.driver.render(kMa2VoiceTestBlock);
    p.driver.midi(0x80, 60, 0);
    p.driver.out.clear();
    p.driver.midi(0x90, 72, 100);
    ModernAnalogV2Voice* v = p.voice(72);
    ASSERT_NE(v, nullptr);
    EXPECT_NEAR(v->present[0], 0.0f, 1e-6f);                       // from note 60's pitch
    EXPECT_NEAR(v->target[0], 12.0f * ModernAnalogV2Voice::kSemitone, 1e-6f);
    p.driver.render(static_cast<std::size_t>((seconds + 0.5f) * kMa2VoiceTestRate));
    const std::vector<float>& out = p.driver.out.left;
    const double early = synthPitch(out, kMa2VoiceTestRate, 0, 4096);
    const std::size_t end = out.size() - 16384;
    const double late = synthPitch(out, kMa2VoiceTestRate, end, 16384);
    const double harmonicLate = std::round(late / (2.0 * kMa2VoiceTestNote60));
    EXPECT_NEAR(late / harmonicLate, 2.0 * kMa2VoiceTestNote60, 2.0 * kMa2VoiceTestNote60 * 0.02);
    EXPECT_LT(early / std::round(early / kMa2VoiceTestNote60), 1.3 * kMa2VoiceTestNote60);
}

TEST(ModernAnalogV2Voice, UnisonSiblingsShareTheirRandomValueAndFirstNoteStepsStartAlone)
{
    Ma2VoicePatch p;
    p.driver.setParameter(0, kMa2TestUnison, 1.0f);                                // Unison
    p.driver.setParameter(0, kMa2TestUnisonVoices, 2.0f / 9.0f);                   // 4 voices
    p.driver.setParameter(0, P::kMod1 + StepModulator::kTriggerMode, 2.0f / 3.0f); // First Note
    p.driver.block(16);
    SynthMidi::send(*p.synth, SynthMidi::noteOn(60, 100));
    p.driver.block(kMa2VoiceTestBlock);
    const ModernAnalogV2Voice* firstOfNote = nullptr;
    int voices = 0;
    for (Z5Voice* z = p.synth->getVoices(); z != nullptr; z = z->nextOfOwner) {
        const ModernAnalogV2Voice& v = *ModernAnalogV2::VoiceState::of(z);
        ++voices;
        ASSERT_NE(v.random[0].settings, nullptr);
        ASSERT_NE(v.step[0].settings, nullptr); // a single key: each starts its own step state
        if (firstOfNote == nullptr)
            firstOfNote = &v;
        EXPECT_EQ(v.random[0].value, firstOfNote->random[0].value);
        EXPECT_EQ(v.noteSerial, firstOfNote->noteSerial);
    }
    EXPECT_EQ(voices, 4);
}

TEST(ModernAnalogV2Voice, TheSpikeFallsOverItsTimeAndTheSlopeFollowsItsStages)
{
    Ma2VoicePatch p;
    p.driver.setParameter(0, P::kSpikeEnvMode, 0.0f); // Time
    p.driver.setParameter(0, P::kSpikeEnvTime, 1.0f);
    p.driver.setParameter(0, 136, 0.2f);               // SlopeAtt: an attack of 200 ms
    p.driver.block(16);
    const float spikeMs = p.synth->getSettings().spikeTime;
    const float attackMs = p.synth->getSettings().slopeAttackMs;
    ASSERT_GT(spikeMs, 5.0f);
    p.driver.midi(0x90, 60, 100);
    p.driver.render(static_cast<std::size_t>(spikeMs / 2000.0f * kMa2VoiceTestRate));
    ModernAnalogV2Voice* v = p.voice(60);
    ASSERT_NE(v, nullptr);
    const float elapsedMs = 1000.0f * static_cast<float>(p.driver.out.left.size()) / kMa2VoiceTestRate;
    const float tickMs = 1000.0f * 32.0f / kMa2VoiceTestRate;
    EXPECT_NEAR(v->spikeOutput, std::max(0.0f, 1.0f - elapsedMs / spikeMs), 2.0f * tickMs / spikeMs);
    EXPECT_EQ(v->slopeStage, elapsedMs < attackMs ? 0 : 1);
    p.driver.render(static_cast<std::size_t>(attackMs / 1000.0f * kMa2VoiceTestRate));
    EXPECT_EQ(v->slopeStage, 1);
    p.driver.midi(0x80, 60, 0);
    p.driver.block(64);
    EXPECT_EQ(v->slopeStage, 2);
}

// A step in a pan, a sub or ring low-pass, an SVF control or the drive reaches a held voice as a
// glide of the 10 Hz control-tick coefficient: the first tick moves it that share of the way, it
// is still on its way after 64 ticks and within 0.1 % of the step after 0.25 s.
TEST(ModernAnalogV2Voice, ParameterStepsGlideInEachVoice)
{
    struct Case {
        const char* name;
        int parameter;
        float from, to;
        float (*value)(const ModernAnalogV2Voice&);
        float (*target)(const ModernAnalogV2Settings&);
    };
    const Case cases[] = {
        { "Osc1 pan", 40, 0.0f, 1.0f, [](const ModernAnalogV2Voice& v) { return v.smoothPan[0]; },
          [](const ModernAnalogV2Settings& s) { return s.pan[0]; } },
        { "Filt Fdbk pan", 62, 1.0f, 0.2f, [](const ModernAnalogV2Voice& v) { return v.smoothPan[6]; },
          [](const ModernAnalogV2Settings& s) { return s.pan[6]; } },
        { "Filt1 pan", 96, 0.0f, 1.0f, [](const ModernAnalogV2Voice& v) { return v.smoothFilterPan[0]; },
          [](const ModernAnalogV2Settings& s) { return s.filterPan[0]; } },
        { "SubLP1", 44, 0.1f, 0.9f, [](const ModernAnalogV2Voice& v) { return v.subLowpassHz[0]; },
          [](const ModernAnalogV2Settings& s) { return s.subLowpassHz[0]; } },
        { "SubLP2", 59, 0.9f, 0.1f, [](const ModernAnalogV2Voice& v) { return v.subLowpassHz[1]; },
          [](const ModernAnalogV2Settings& s) { return s.subLowpassHz[1]; } },
        { "RingModLP", 48, 0.1f, 0.9f, [](const ModernAnalogV2Voice& v) { return v.ringLowpassHz; },
          [](const ModernAnalogV2Settings& s) { return s.ringLowpassHz; } },
        { "SVF Mode", 70, 0.0f, 1.0f, [](const ModernAnalogV2Voice& v) { return v.smoothSvf[0]; },
          [](const ModernAnalogV2Settings& s) { return s.filter1SvfMode; } },
        { "Drive gain", 103, 0.0f, 1.0f, [](const ModernAnalogV2Voice& v) { return v.drive.gain; },
          [](const ModernAnalogV2Settings& s) { return s.driveGain; } },
        { "Drive mix", 103, 0.0f, 1.0f, [](const ModernAnalogV2Voice& v) { return v.drive.mix; },
          [](const ModernAnalogV2Settings& s) { return s.driveMix; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ma2VoicePatch p;
        p.driver.setParameter(0, c.parameter, c.from);
        const float start = c.target(p.synth->getSettings());
        p.driver.midi(0x90, 60, 100);
        p.driver.block(kMa2VoiceTestBlock);
        const ModernAnalogV2Voice* v = p.voice(60);
        ASSERT_NE(v, nullptr);
        EXPECT_FLOAT_EQ(c.value(*v), start);
        p.driver.setParameter(0, c.parameter, c.to);
        const float end = c.target(p.synth->getSettings());
        ASSERT_GT(std::fabs(end - start), 0.0f);
        p.driver.block(ModernAnalogV2Voice::kControlPeriod);
        EXPECT_NEAR((c.value(*v) - start) / (end - start), v->smoothCoefficient, 1e-3f);
        for (int k = 0; k < 63; ++k)
            p.driver.block(ModernAnalogV2Voice::kControlPeriod);
        const float share = (c.value(*v) - start) / (end - start);
        EXPECT_GT(share, 0.8f);
        EXPECT_LT(share, 0.99f);
        p.driver.render(static_cast<std::size_t>(0.25f * kMa2VoiceTestRate));
        EXPECT_NEAR(c.value(*v), end, 1e-3f * std::fabs(end - start));
    }
    // The 10 Hz coefficient itself: about 2π × 10 × 32 / 48000.
    Ma2VoicePatch p;
    p.driver.midi(0x90, 60, 100);
    p.driver.block(kMa2VoiceTestBlock);
    EXPECT_NEAR(p.voice(60)->smoothCoefficient, 0.0411f, 5e-4f);
}

// Panning oscillator 1 from hard left to hard right while it sounds: the left side fades from 90 %
// to 10 % of its level (RMS over one period) over more than 10 ms instead of within one period,
// and the oscillator's left pan gain changes by at most 9 % of its range from one tick to the next.
TEST(ModernAnalogV2Voice, APanStepFadesWithoutAClick)
{
    Ma2VoicePatch p;
    p.driver.setParameter(0, 40, 0.0f);
    p.driver.midi(0x90, 60, 100);
    p.driver.render(static_cast<std::size_t>(0.3f * kMa2VoiceTestRate));
    const ModernAnalogV2Voice* v = p.voice(60);
    ASSERT_NE(v, nullptr);
    EXPECT_FLOAT_EQ(v->panLeft[ModernAnalogV2Voice::kOsc1], 1.0f);
    const std::size_t step = p.driver.out.left.size();
    p.driver.setParameter(0, 40, 1.0f);
    float gain = v->panLeft[ModernAnalogV2Voice::kOsc1];
    float largestStep = 0.0f;
    for (int k = 0; k < 300; ++k) {
        p.driver.block(ModernAnalogV2Voice::kControlPeriod);
        largestStep = std::max(largestStep, std::fabs(v->panLeft[ModernAnalogV2Voice::kOsc1] - gain));
        gain = v->panLeft[ModernAnalogV2Voice::kOsc1];
    }
    EXPECT_LT(largestStep, 0.09f);
    EXPECT_LT(gain, 1e-3f);
    const std::vector<float>& out = p.driver.out.left;
    const std::size_t period = static_cast<std::size_t>(kMa2VoiceTestRate / kMa2VoiceTestNote60 + 0.5);
    auto level = [&](std::size_t from) {
        double sum = 0.0;
        for (std::size_t i = from; i < from + period; ++i)
            sum += static_cast<double>(out[i]) * out[i];
        return std::sqrt(sum / static_cast<double>(period));
    };
    const double before = level(step - period);
    ASSERT_GT(before, 1e-3);
    std::size_t below90 = 0, below10 = 0;
    for (std::size_t w = step - period; w + period < out.size(); w += 8) {
        const double l = level(w);
        if (below90 == 0 && l < 0.9 * before)
            below90 = w;
        if (below10 == 0 && l < 0.1 * before)
            below10 = w;
    }
    ASSERT_GT(below10, below90);
    EXPECT_GT(below10 - below90, static_cast<std::size_t>(0.01f * kMa2VoiceTestRate));
    EXPECT_LT(below10 - step, static_cast<std::size_t>(0.06f * kMa2VoiceTestRate));
}

// The sequencer's controls glide in the voice with the coefficient of their smoothing frequency,
// one move per control tick; without a frequency they pass unsmoothed.
TEST(ModernAnalogV2Voice, SequencerControlsGlideWithTheirOwnCoefficient)
{
    Ma2VoicePatch p;
    const float hz = 5.0f;
    p.synth->setData(ModernAnalogV2::kSeqSmooth1Id, &hz, sizeof hz);
    const float coefficient = p.synth->getSequencerSmoothing(0);
    ASSERT_GT(coefficient, 0.0f);
    p.driver.midi(0x90, 60, 100);
    p.driver.block(kMa2VoiceTestBlock);
    const ModernAnalogV2Voice* v = p.voice(60);
    ASSERT_NE(v, nullptr);
    const float one = 1.0f;
    p.synth->setData(ModernAnalogV2::kSeqControl1Id, &one, sizeof one);
    p.synth->setData(ModernAnalogV2::kSeqControl2Id, &one, sizeof one);
    float remaining = 1.0f;
    for (int k = 0; k < 8; ++k) {
        p.driver.block(ModernAnalogV2Voice::kControlPeriod);
        remaining *= 1.0f - coefficient;
        EXPECT_NEAR(v->seqControl[0], 1.0f - remaining, 1e-5f) << k;
        EXPECT_EQ(v->seqControl[1], 1.0f) << k;
    }
}

// The voices' modulators tick at the song position of their own sample, not the block's: after
// a block starting at beat 10 the last control tick (sample 480 of 512) stood 480 samples on.
TEST(ModernAnalogV2Voice, ModulatorsTickAtTheirSamplesSongPosition)
{
    Ma2VoicePatch p;
    p.driver.midi(0x90, 60, 100);
    p.driver.block(kMa2VoiceTestBlock);
    const ModernAnalogV2Voice* v = p.voice(60);
    ASSERT_NE(v, nullptr);
    const double beatsPerSample = p.driver.info.beatsPerSample;
    ASSERT_GT(beatsPerSample, 0.0);
    for (double start : { 10.0, 10.5, 64.25 }) {
        p.driver.info.songPosition = start;
        p.driver.block(kMa2VoiceTestBlock);
        EXPECT_EQ(p.synth->getModulatorPosition(), start);
        EXPECT_GE(v->tickSample, kMa2VoiceTestBlock - ModernAnalogV2Voice::kControlPeriod);
        EXPECT_NEAR(v->tickPosition, start + static_cast<double>(v->tickSample) * beatsPerSample, 1e-9);
        EXPECT_GT(v->tickPosition - start, 0.9 * (kMa2VoiceTestBlock - ModernAnalogV2Voice::kControlPeriod) * beatsPerSample);
    }
}

// The display values of cutoffs, levels, rates, master and pitch: 0 for the levels, rates and
// pitches of an unmodulated voice; a Velo row of depth −0.5 onto a destination moves the value
// shown for it.
TEST(ModernAnalogV2Voice, TheDisplayShowsModulatedCutoffsLevelsRatesMasterAndPitch)
{
    struct Case {
        int destination;
        std::uint32_t id;
    };
    const Case cases[] = { { 38, 1124 }, { 17, 1155 }, { 22, 1160 }, { 3, 1173 }, { 3, 1174 },
                           { 23, 1173 }, { 1, 1172 }, { 8, 1110 }, { 9, 1111 } };
    const std::uint32_t zeroIds[] = { 1124, 1155, 1156, 1157, 1158, 1159, 1160, 1173, 1174 };
    float baseline[1175 - 1106] = {};
    {
        Ma2VoicePatch p;
        p.driver.midi(0x90, 60, 127);
        p.driver.render(static_cast<std::size_t>(kMa2VoiceTestRate / 4));
        EXPECT_EQ(p.voice(60)->slowPeriod, static_cast<int>(kMa2VoiceTestRate) / 960);
        for (std::uint32_t id : zeroIds)
            EXPECT_NEAR(ma2Shown(*p.synth, id), 0.0f, 1e-4f) << id;
        for (std::uint32_t id = 1106; id <= 1174; ++id)
            baseline[id - 1106] = ma2Shown(*p.synth, id);
        EXPECT_GT(baseline[1110 - 1106], -1.0f); // published: a cutoff inside its range
    }
    for (const Case& c : cases) {
        Ma2VoicePatch p;
        ma2VeloRow(p.driver, c.destination);
        p.driver.block(16);
        p.driver.midi(0x90, 60, 127);
        p.driver.render(static_cast<std::size_t>(kMa2VoiceTestRate / 4));
        const float value = ma2Shown(*p.synth, c.id);
        EXPECT_TRUE(std::isfinite(value));
        EXPECT_GT(std::fabs(value - baseline[c.id - 1106]), 0.005f) << "destination " << c.destination << " id " << c.id;
    }
}

// The feedback, post and filter-post level displays show 0 while their switch is off; switched
// on (at half level) they show the level the voice's multiplier makes of the panel's, 0 without
// modulation, and a Velo row of depth
// −0.5 onto the level's mix destination moves what they show.
TEST(ModernAnalogV2Voice, SwitchedLevelDisplaysShowTheirModulationOnlyWhenOn)
{
    struct Case {
        int switchParameter;
        int levelParameter;
        int destination;
        std::uint32_t id;
    };
    const Case cases[] = { { 38, 61, 44, 1130 }, { 94, 100, 57, 1131 }, { 92, 95, 53, 1149 }, { 93, 97, 54, 1150 } };
    auto run = [&](const Case& c, bool on, bool row) {
        Ma2VoicePatch p;
        p.driver.setParameter(0, c.switchParameter, on ? 1.0f : 0.0f);
        p.driver.setParameter(0, c.levelParameter, 0.5f);
        if (row)
            ma2VeloRow(p.driver, c.destination);
        p.driver.block(16);
        p.driver.midi(0x90, 60, 127);
        p.driver.render(static_cast<std::size_t>(kMa2VoiceTestRate / 4));
        return ma2Shown(*p.synth, c.id);
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c, false, true), 0.0f) << c.id;
        const float plain = run(c, true, false);
        const float modulated = run(c, true, true);
        EXPECT_TRUE(std::isfinite(plain) && std::isfinite(modulated)) << c.id;
        EXPECT_NEAR(plain, 0.0f, 0.02f) << c.id;
        EXPECT_GT(std::fabs(modulated - plain), 0.005f) << c.id;
    }
}

// While the step sequencer above the instrument runs, the voices' modulators follow its own
// position (the song's moves on apart from it here, from 10 beats): the sequencer runs the
// instrument piece by piece between its steps, and every control tick of a voice reads the
// sequencer's position at that tick's frame. Once it stops they follow the song again.
TEST(ModernAnalogV2Voice, ARunningSequencerGivesTheModulatorsItsPosition)
{
    SynthPatchDriver driver(Ma2VoicePatch::settings(), {}, ModernAnalogV2::VoiceState::kBlockBytes);
    auto* sequencer = dynamic_cast<StepSequencerV2*>(driver.insert("StepSequencerV2"));
    ASSERT_NE(sequencer, nullptr);
    auto* synth = dynamic_cast<ModernAnalogV2*>(driver.insert("ModernAnalogV2"));
    ASSERT_NE(synth, nullptr);
    driver.prepare();
    driver.info.songPosition = 10.0;
    driver.render(2048);
    driver.patch.idle();
    driver.render(2048);
    ASSERT_EQ(synth->getSequencer(), sequencer);
    driver.setParameter(0, StepSequencerV2::kOn, 1.0f);
    driver.setParameter(0, StepSequencerV2::kPlay, 1.0f);
    const double beatsPerSample = driver.info.beatsPerSample;
    const double tick = ModernAnalogV2Voice::kControlPeriod * beatsPerSample;
    int checkedBlocks = 0;
    for (int b = 0; b < 200; ++b) {
        driver.block(kMa2VoiceTestBlock);
        if (!sequencer->isRunning())
            continue;
        // The sequencer's own position at the block's start and end.
        const double from = sequencer->getPositionAt(0);
        const double to = sequencer->getPositionAt(kMa2VoiceTestBlock);
        EXPECT_NEAR(to - from, kMa2VoiceTestBlock * beatsPerSample, 1e-9);
        EXPECT_GE(synth->getModulatorPosition(), from - 1e-9);
        EXPECT_LT(synth->getModulatorPosition(), to);
        for (Z5Voice* v = synth->getVoices(); v != nullptr; v = v->nextOfOwner) {
            const ModernAnalogV2Voice& voice = *ModernAnalogV2::VoiceState::of(v);
            if (voice.unisonDelayCount > 0)
                continue;
            // A voice ticks every 32 samples: its last tick lies in the block's last 32 frames.
            EXPECT_LE(voice.tickPosition, to + 1e-9) << "block " << b;
            EXPECT_GT(voice.tickPosition, to - tick - 1e-9) << "block " << b;
            ++checkedBlocks;
        }
    }
    EXPECT_GT(checkedBlocks, 100);
    ASSERT_TRUE(sequencer->isRunning());
    EXPECT_LT(sequencer->getPositionAt(0), driver.info.songPosition - 5.0);

    driver.setParameter(0, StepSequencerV2::kOn, 0.0f);
    driver.render(4 * kMa2VoiceTestBlock);
    ASSERT_FALSE(sequencer->isRunning());
    for (int b = 0; b < 4; ++b) {
        const double start = driver.info.songPosition;
        driver.block(kMa2VoiceTestBlock);
        EXPECT_DOUBLE_EQ(synth->getModulatorPosition(), start);
    }
}

// A block longer than the resampling buffers at 96 kHz is rendered in runs, each ticking its
// modulators from its own place in the song.
TEST(ModernAnalogV2Voice, LongResampledBlocksTickEachRunFromItsOwnPosition)
{
    SynthStream::Settings settings;
    settings.rate = 96000.0f;
    settings.block = 20000;
    SynthPatchDriver driver(settings, {}, ModernAnalogV2::VoiceState::kBlockBytes);
    auto* synth = dynamic_cast<ModernAnalogV2*>(driver.insert("ModernAnalogV2"));
    ASSERT_NE(synth, nullptr);
    driver.prepare();
    ASSERT_LT(synth->getInternalRate(), settings.rate);
    driver.midi(0x90, 60, 100);
    driver.block(64);
    Z5Voice* v = synth->getVoices();
    ASSERT_NE(v, nullptr);
    const ModernAnalogV2Voice& voice = *ModernAnalogV2::VoiceState::of(v);
    const double beatsPerSample = driver.info.beatsPerSample;
    for (double start : { 4.0, 33.5 }) {
        driver.info.songPosition = start;
        driver.block(settings.block);
        const double end = start + settings.block * beatsPerSample;
        const double tick = ModernAnalogV2Voice::kControlPeriod * beatsPerSample * settings.rate / synth->getInternalRate();
        EXPECT_LE(voice.tickPosition, end + 1e-6) << start;
        EXPECT_GT(voice.tickPosition, end - 2.0 * tick) << start;
        EXPECT_DOUBLE_EQ(synth->getModulatorPosition(), start);
    }
}

// The display follows the latest note while it is held or sounds; when it has ended, the older
// note still held is shown again: its display values (the master level shown follows each
// voice's velocity) and fresh oscillator traces.
TEST(ModernAnalogV2Voice, WhenTheNewestNoteEndsTheDisplayTurnsToAnOlderVoice)
{
    Ma2VoicePatch p;
    p.driver.setParameter(0, 101, 1.0f); // VeloToAmp
    p.driver.block(16);
    const std::size_t quarter = static_cast<std::size_t>(kMa2VoiceTestRate / 4);
    p.driver.midi(0x90, 48, 127);
    p.driver.render(quarter);
    const float older = ma2Shown(*p.synth, 1172);
    p.driver.midi(0x90, 60, 30);
    p.driver.render(quarter);
    EXPECT_EQ(p.synth->getDisplayVoice(), p.voice(60));
    const float newer = ma2Shown(*p.synth, 1172);
    ASSERT_GT(std::fabs(newer - older), 0.05f) << older << " " << newer;

    p.driver.midi(0x80, 60, 64);
    for (int b = 0; b < 2000 && p.voices() > 1; ++b)
        p.driver.block(kMa2VoiceTestBlock);
    ASSERT_EQ(p.voices(), 1);
    ASSERT_NE(p.voice(48), nullptr);
    // A trace copy marked with values no trace holds, so that a new copy shows.
    std::int64_t size = 0;
    auto* trace = static_cast<float*>(p.synth->getData(ModernAnalogV2::kTrace1Id, &size));
    ASSERT_NE(trace, nullptr);
    std::fill(trace, trace + ModernAnalogV2::kTraceValues, 5.0f);
    p.driver.render(quarter);
    EXPECT_EQ(p.synth->getDisplayVoice(), p.voice(48));
    EXPECT_NEAR(ma2Shown(*p.synth, 1172), older, 1e-3f);
    trace = static_cast<float*>(p.synth->getData(ModernAnalogV2::kTrace1Id, &size));
    ASSERT_NE(trace, nullptr);
    float peak = 0.0f;
    for (int i = 0; i < ModernAnalogV2::kTraceValues; ++i)
        peak = std::max(peak, std::fabs(trace[i]));
    EXPECT_LE(peak, 1.0f);
    EXPECT_GT(peak, 0.1f);
}
