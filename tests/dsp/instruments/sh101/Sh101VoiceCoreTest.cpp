/*
 * Checks a whole synthesiser voice, from pitch table and glide to the moment it ends. A test fills
 * a set of controls, calls start() with a note and the number of held keys, then renders blocks
 * until the state it wants is reached. The controls are passed by reference and carry the last
 * frequency from one note to the next, which is where a glide starts. The result of render() tells
 * whether the voice is still alive, so the release tests count blocks until it turns false.
 */
#include "dsp/instruments/sh101/Sh101PitchTable.h"
#include "dsp/instruments/sh101/Sh101VoiceCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Ysk::Z5M::SH101;

namespace {

// Saw only, open filter, envelope straight to full level.
Sh101VoiceControls sawControls(float rate)
{
    Sh101VoiceControls c;
    c.sampleRate = rate;
    // Derived from the rate, so both must change together or the pitch would be off.
    c.pitchFactor = 1.0f / rate;
    c.mix.sawLevel = 1.0f;
    c.cutoffControl = 1.0f;
    c.sustainLevel = 1.0f;
    return c;
}

// Holds the buffers a voice needs for one block size. The outputs are cleared before each block,
// while the LFO and noise buffers are zeroed only once, at construction.
struct VoiceCoreRun {
    explicit VoiceCoreRun(int n) : left(n, 0.0f), right(n, 0.0f), envelope(n), lfo(n, 0.0f), noise(n, 0.0f) {}
    bool render(Sh101VoiceCore& v, Sh101VoiceControls& c)
    {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        return v.render(left.data(), right.data(), static_cast<int>(left.size()), envelope.data(), lfo.data(),
                        noise.data(), c);
    }
    std::vector<float> left, right, envelope, lfo, noise;
};

// Averages over all cycles found, placing each crossing between samples by a straight line: from
// -0.1 to 0.3 it lies 0.25 of the way. Fewer than two crossings give 0, which no expected period
// matches.
double sawPeriod(const std::vector<float>& x)
{
    // The ramp rises through 0 once a cycle.
    std::vector<double> at;
    for (std::size_t i = 1; i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            at.push_back(static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]));
    return at.size() < 2 ? 0.0 : (at.back() - at.front()) / static_cast<double>(at.size() - 1);
}

} // namespace

// lookup(x) is 2^(3x), so 0.5 gives about 2.83. The tolerance scales with the result, because the
// values span a factor of 64.
TEST(Sh101PitchTable, SpansThreeOctavesEachWay)
{
    const float* t = Sh101PitchTable::get();
    EXPECT_FLOAT_EQ(t[Sh101PitchTable::kCentre], 1.0f);
    EXPECT_FLOAT_EQ(t[0], 0.125f);
    EXPECT_FLOAT_EQ(t[Sh101PitchTable::kSpan], 8.0f);
    for (float x : {-1.0f, -0.37f, 0.0f, 0.5f, 1.0f})
        EXPECT_NEAR(Sh101PitchTable::lookup(x), std::exp2(3.0f * x), std::exp2(3.0f * x) * 1e-4f) << x;
}

TEST(Sh101VoiceCore, RangeSetsTheSawtoothPitch)
{
    struct Case {
        float range;
        double hz;
    };
    for (const Case c : {Case{1.0f, 440.0}, Case{0.5f, 220.0}, Case{2.0f, 880.0}}) {
        Sh101VoiceControls controls = sawControls(44100.0f);
        controls.rangeMultiplier = c.range;
        Sh101VoiceCore voice;
        voice.start(69, 0, 1, 0.0f, controls);
        VoiceCoreRun run(44100);
        ASSERT_TRUE(run.render(voice, controls));
        // One part in a thousand of the period: at 440 Hz that is about 0.1 of 100.2 samples.
        EXPECT_NEAR(sawPeriod(run.left), 44100.0 / c.hz, 44100.0 / c.hz * 0.001) << c.range;
        EXPECT_EQ(run.left, run.right);
    }
}

TEST(Sh101VoiceCore, PortamentoGlidesTheRatioOverItsTime)
{
    Sh101VoiceControls c = sawControls(48000.0f);
    c.portamentoMode = Sh101VoiceControls::kPortamentoAll;
    c.portamentoSeconds = 1.0f;
    Sh101VoiceCore voice;
    voice.start(60, 0, 1, 0.0f, c); // nothing to glide from yet
    EXPECT_EQ(voice.glideSamples, 0);
    VoiceCoreRun run(1000);
    run.render(voice, c);
    voice.changePitch(72, 0, c);
    // The glide runs on the frequency ratio, from old over new: note 60 is half the frequency of
    // 72, hence 0.5 and -12 semitones.
    EXPECT_NEAR(voice.glideRatio, 0.5f, 1e-4f);
    EXPECT_NEAR(voice.glideOffset, -12.0f, 1e-4f);
    // 24 blocks of 1000 are half of the 48000-sample glide. The ratio moves linearly, so it is
    // halfway between 0.5 and 1, at 0.75.
    for (int block = 0; block < 24; ++block)
        run.render(voice, c);
    EXPECT_NEAR(voice.glideRatio, 0.75f, 1e-3f);
    // 49 blocks in all pass the end by 1000 samples, and the ratio must stop at exactly 1 and not
    // run on.
    for (int block = 0; block < 25; ++block)
        run.render(voice, c);
    EXPECT_FLOAT_EQ(voice.glideRatio, 1.0f);
    EXPECT_NEAR(voice.glideOffset, 0.0f, 1e-4f);
    EXPECT_NEAR(c.lastFrequency, Sh101VoiceCore::frequencyOf(72.0f), 0.01f);
}

TEST(Sh101VoiceCore, LegatoModeGlidesOnlyWithTwoKeysHeldOnAFullStart)
{
    for (int held : {1, 2}) {
        Sh101VoiceControls c = sawControls(48000.0f);
        c.portamentoMode = Sh101VoiceControls::kPortamentoLegato;
        c.portamentoSeconds = 0.5f;
        // Sets up a previous note 48 by hand, so there is something to glide from and only the
        // number of held keys decides. With two keys, 0.5 s × 48000 gives 24000 samples.
        c.lastFrequency = Sh101VoiceCore::frequencyOf(48.0f);
        c.lastNote = 48.0f;
        Sh101VoiceCore voice;
        voice.start(60, 0, held, 0.0f, c);
        EXPECT_EQ(voice.glideSamples, held == 2 ? 24000 : 0) << held;
    }
    Sh101VoiceControls c = sawControls(48000.0f);
    c.portamentoMode = Sh101VoiceControls::kPortamentoAll;
    c.portamentoSeconds = 0.0f; // no length: no glide, and no division by zero
    c.lastFrequency = 100.0f;
    Sh101VoiceCore voice;
    voice.start(60, 0, 2, 0.0f, c);
    EXPECT_FLOAT_EQ(voice.glideRatio, 1.0f);
}

TEST(Sh101VoiceCore, ReleasedVoiceEndsByItsVcaMode)
{
    struct Case {
        const char* name;
        float envelopeWeight, gateWeight;
        bool lfoTrigger;
        int endsAfter; // samples after the release; 0 never within the run
    };
    // The weights choose what keeps the voice alive. The gate fades out in 3070 samples although
    // the envelope's 4410-sample release is still running; the envelope case ends one sample after
    // those 4410.
    const Case cases[] = {
        {"gate", 0.0f, 1.0f, false, 3070},
        {"envelope", 1.0f, 0.0f, false, 4411},
    };
    for (const Case& k : cases) {
        Sh101VoiceControls c = sawControls(44100.0f);
        c.envelopeWeight = k.envelopeWeight;
        c.gateWeight = k.gateWeight;
        c.releaseSeconds = 0.1f;
        c.lfoTrigger = k.lfoTrigger;
        Sh101VoiceCore voice;
        voice.start(57, 0, 1, 0.25f, c);
        VoiceCoreRun run(10);
        for (int i = 0; i < 100; ++i)
            ASSERT_TRUE(run.render(voice, c));
        voice.release(c);
        int samples = 0;
        // Counts only blocks that left the voice alive. Blocks of 10 keep the error small enough
        // for the tolerance of 20, and the cap stops the loop if the voice never ends.
        while (run.render(voice, c) && samples < 100000)
            samples += 10;
        EXPECT_NEAR(samples, k.endsAfter, 20) << k.name;
    }
}

TEST(Sh101VoiceCore, LfoTriggerKeepsTheVoiceWhileTheKeyIsDown)
{
    Sh101VoiceControls c = sawControls(44100.0f);
    c.lfoTrigger = true;
    Sh101VoiceCore voice;
    voice.start(57, 0, 1, 0.0f, c);
    VoiceCoreRun run(64);
    // Releases the envelope alone, behind the voice's back: it runs out while the key still counts
    // as held, and the voice must stay for the next LFO trigger.
    voice.envelope.release(false);
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(run.render(voice, c));
    ASSERT_TRUE(voice.envelope.isFinished());
    voice.release(c);
    // With the envelope already finished, letting go of the key ends the voice in the very next
    // block.
    EXPECT_FALSE(run.render(voice, c));
}
