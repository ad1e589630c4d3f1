/*
 * Tests single voices of the granular synth: glide timing, the way oscillator, grains and noise
 * combine, and the filter's mixing and damping formulas. Glide tests step the unit in blocks of 64
 * frames, one control tick each, and read the voice directly. Sound tests go through one helper
 * that renders a second of a seeded note, so two settings can be compared sample by sample. The
 * filter formulas are static and are checked without a voice.
 */
#include "tests/dsp/instruments/granular/GranularTestKit.h"

#include "dsp/base/math/RandomGenerators.h"

#include <gtest/gtest.h>

using namespace Felu::Test;
using namespace GranularTest;

namespace {

constexpr std::uint32_t kVoiceSeed = 777;
constexpr int kTwoSecondsAt48 = 96000;

// Renders one second of key 60 and answers the left channel.
std::vector<float> granularNote(bool withSample, const std::vector<std::pair<int, float>>& rows)
{
    // Seeding before the unit is built gives each render the same random sequence. The exact
    // comparison of two notes below depends on it.
    RandomTesting::seedThisThread(kVoiceSeed);
    auto unit = granularUnit(48000.0f, 512, withSample ? kTwoSecondsAt48 : 0);
    for (const auto& r : rows)
        unit->module().setParameter(r.first, r.second);
    // This block lets the parameter values take effect before the note starts; its output is then
    // cleared, so the result begins with the note.
    unit->block(512);
    unit->out.clear();
    unit->send(SynthMidi::noteOn(60));
    unit->render(48000);
    return unit->out.left;
}

} // namespace

TEST(GranularVoice, AGlideFromAnOctaveBelowLasts34ControlTicksAt44k)
{
    auto unit = granularUnit(44100.0f, 64);
    GranularSynth& s = granularOf(*unit);
    s.setParameter(kGlideMode, 1.0f); // "All"
    unit->block(64);
    unit->send(SynthMidi::noteOn(48));
    unit->block(64);
    unit->send(SynthMidi::noteOff(48));
    unit->send(SynthMidi::noteOn(60));
    unit->block(64);
    GranularVoice* v = voiceOf(s, 60);
    ASSERT_NE(v, nullptr);
    // Factor and offset describe the same distance: an octave below is half the frequency and -12
    // semitones.
    EXPECT_NEAR(v->getGlideFactor(), 0.5f, 1e-3f);
    EXPECT_NEAR(v->getGlideOffset(), -12.0f, 1e-3f);
    // The block that started the note left the glide at its starting point. These 33 ticks bring
    // it one short of the end, and the 34th lands on exactly 1. At 44.1 kHz, 34 * 64 frames are
    // about 49 ms.
    for (int tick = 1; tick < 34; ++tick)
        unit->block(64);
    EXPECT_GT(std::fabs(v->getGlideFactor() - 1.0f), 1e-4f) << "one tick left";
    unit->block(64);
    EXPECT_FLOAT_EQ(v->getGlideFactor(), 1.0f);
    EXPECT_FLOAT_EQ(v->getGlideOffset(), 0.0f);
}

TEST(GranularVoice, LegatoGlidesOnlyWhileAnotherKeyIsHeldAndAllAlways)
{
    struct Case {
        float mode;
        bool holdFirst;
        bool glides;
    };
    // Mode 0.5 is legato, 1.0 glides on each new note and 0.0 is off. Legato is tried with the
    // first key held and released, since that alone decides its result.
    const Case cases[] = {{0.5f, true, true}, {0.5f, false, false}, {1.0f, false, true}, {0.0f, true, false}};
    for (const Case& c : cases) {
        auto unit = granularUnit(44100.0f, 64);
        GranularSynth& s = granularOf(*unit);
        s.setParameter(kGlideMode, c.mode);
        unit->block(64);
        unit->send(SynthMidi::noteOn(48));
        unit->block(64);
        if (!c.holdFirst)
            unit->send(SynthMidi::noteOff(48));
        unit->send(SynthMidi::noteOn(60));
        unit->block(64);
        EXPECT_EQ(voiceOf(s, 60)->getGlideFactor() != 1.0f, c.glides) << c.mode << " " << c.holdFirst;
    }
}

TEST(GranularVoice, TheVaModesAndAMissingSampleShapeWhatSounds)
{
    // With Mul, the oscillator level scales the whole product, so even full noise and a loaded
    // sample must give exact silence, not just a low level.
    const std::vector<float> mulSilent = granularNote(true, {{kVaOperation, 1.0f}, {kVaLevel, 0.0f}, {kNoiseLevel, 1.0f}});
    EXPECT_EQ(synthPeak(mulSilent, 0, mulSilent.size()), 0.0f) << "Mul with VA level 0";
    const std::vector<float> noGrains = granularNote(true, {{kGrainLevel, 0.0f}});
    const std::vector<float> noSample = granularNote(false, {});
    EXPECT_EQ(noGrains, noSample) << "Add with grain level 0 is the oscillator alone";
    // The first 4800 frames, a tenth of a second, are skipped so that the attack does not pull the
    // measured level down.
    EXPECT_GT(synthRmsDb(noSample, 4800, 48000), -40.0);
    const std::vector<float> noiseOnly = granularNote(false, {{kVaLevel, 0.0f}, {kNoiseLevel, 1.0f}});
    EXPECT_GT(synthRmsDb(noiseOnly, 4800, 48000), -40.0) << "a voice without a sample plays its noise";
    for (const float colour : {0.0f, 0.5f, 1.0f}) {
        const std::vector<float> n = granularNote(false, {{kVaLevel, 0.0f}, {kNoiseLevel, 1.0f}, {kNoiseColor, colour}});
        for (const float x : n)
            ASSERT_TRUE(std::isfinite(x) && std::fabs(x) < 4.0f) << colour;
        EXPECT_GT(synthRmsDb(n, 4800, 48000), -60.0) << colour;
    }
    const std::vector<float> grains = granularNote(true, {{kVaLevel, 0.0f}});
    EXPECT_GT(synthRmsDb(grains, 4800, 48000), -40.0) << "the grains sound alone";
}

TEST(GranularVoice, FilterModeHalfIsAPureBandPassAndFullResonanceDampsAtOneHundredth)
{
    float low = 0.0f, band = 0.0f, high = 0.0f;
    // Mode sweeps from low-pass at 0 through band-pass at 0.5 to high-pass at 1. At the midpoint
    // the outer two must be exactly zero, or they would leak into the band.
    GranularVoice::filterMix(0.5f, low, band, high);
    EXPECT_EQ(low, 0.0f);
    EXPECT_EQ(band, 1.0f);
    EXPECT_EQ(high, 0.0f);
    GranularVoice::filterMix(0.0f, low, band, high);
    EXPECT_EQ(low, 1.0f);
    GranularVoice::filterMix(1.0f, low, band, high);
    EXPECT_EQ(high, 1.0f);
    float k[4] = {};
    GranularVoice::filterCoefficients(1000.0f, 1.0f, 48000.0f, k);
    // The last coefficient is the damping, which falls as resonance rises: 1.4 with none and 0.01
    // at full. It stays above zero even at the top.
    EXPECT_NEAR(k[3], 0.01f, 1e-6f);
    GranularVoice::filterCoefficients(1000.0f, 0.0f, 48000.0f, k);
    EXPECT_NEAR(k[3], 1.4f, 1e-6f);
}
