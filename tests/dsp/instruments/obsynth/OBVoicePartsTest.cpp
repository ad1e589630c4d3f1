// The OB voice's pieces driven directly: segment envelope, LFO, oscillator bank and filter.
#include "dsp/instruments/obsynth/OBOscillatorBank.h"
#include "dsp/instruments/obsynth/OBVoiceFilter.h"
#include "dsp/instruments/obsynth/SegmentEnvelope.h"
#include "dsp/instruments/obsynth/VoiceLfo.h"

#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using namespace Ysk::Z5M;
using Vudarar::Dsp::Float4;

namespace {

constexpr float kPartsRate = 1000.0f; // one sample a millisecond keeps the stage lengths readable

// Stage times are in seconds, so at kPartsRate a value of 0.1 means 100 samples. The delay comes
// last so that tests without one can omit it.
SegmentEnvelope::Record partsRecord(std::uint32_t mode, float attack, float decay, float sustain, float release,
                                    float delay = 0.0f)
{
    SegmentEnvelope::Record r;
    r.mode = mode;
    r.delay = delay;
    r.attack = attack;
    r.decay = decay;
    r.sustain = sustain;
    r.release = release;
    return r;
}

// Rendering continues from wherever the envelope stands, so successive calls on one envelope yield
// consecutive stretches of a single curve.
std::vector<float> partsRender(SegmentEnvelope& env, std::int64_t n)
{
    std::vector<float> out(static_cast<std::size_t>(n));
    env.render(out.data(), n);
    return out;
}

// Gain in dB of the filter's impulse response at hz (rate 48 kHz, settings fixed).
double partsFilterGainDb(float fcHz, float resonance, float mode, float bandPass, float model, double hz)
{
    // A power of two for the in-place FFT, long enough that the bins lie 48000 / 16384, about 2.93
    // Hz, apart.
    constexpr std::size_t kSize = 16384;
    constexpr double kRate = 48000.0;
    // A new filter for each measurement, since leftover state would add to the impulse response.
    OBVoiceFilter f;
    std::vector<std::complex<double>> data(kSize);
    for (std::size_t i = 0; i < kSize; ++i)
        data[i] = f.process(i == 0 ? 1.0f : 0.0f, fcHz / static_cast<float>(kRate), resonance, mode, bandPass, model);
    Felu::Test::fftInPlace(data);
    // Nearest bin to the probe: 1000 Hz gives 341.33, so bin 341, which sits at about 999 Hz.
    const auto bin = static_cast<std::size_t>(std::lround(hz / kRate * kSize));
    // The tiny addend keeps the logarithm finite when a bin is exactly zero; the floor is then
    // -600 dB.
    return 20.0 * std::log10(std::abs(data[bin]) + 1e-30);
}

} // namespace

TEST(OBSegmentEnvelope, AttackCurvesPassTheirMidpointValues)
{
    struct Case {
        std::uint32_t model;
        float mid;
    };
    // Attack is 100 samples long and starts at index 0, so index 50 is its midpoint. A straight
    // line reads 0.5 there, while the curve that rises faster at first already reads 0.75.
    for (const Case& c : {Case{SegmentEnvelope::kObx, 0.5f}, Case{SegmentEnvelope::kOb8, 0.75f}}) {
        SegmentEnvelope env;
        env.model = c.model;
        env.trigger(partsRecord(SegmentEnvelope::kDadsr, 0.1f, 0.1f, 0.5f, 0.1f), kPartsRate);
        const std::vector<float> out = partsRender(env, 300);
        EXPECT_NEAR(out[50], c.mid, 1e-5f) << c.model;
        EXPECT_NEAR(out[100], 1.0f, 1e-5f);
        EXPECT_NEAR(out[201], 0.5f, 1e-5f); // attack and decay take one sample more than their length
        EXPECT_EQ(env.getStage(), SegmentEnvelope::kSustain);
        EXPECT_NEAR(out[299], 0.5f, 1e-6f);
    }
}

// Parameters change 40 samples into a 100-sample attack. The level must carry on from where it
// was, still rising, while the remaining time grows by the 100 samples added to the stage.
TEST(OBSegmentEnvelope, ChangingTheAttackMidwayBendsItWithoutAJump)
{
    SegmentEnvelope env;
    env.trigger(partsRecord(SegmentEnvelope::kDadsr, 0.1f, 0.1f, 0.5f, 0.1f), kPartsRate);
    const std::vector<float> first = partsRender(env, 40);
    const std::int64_t before = env.getRemaining();
    env.setParameters(partsRecord(SegmentEnvelope::kDadsr, 0.2f, 0.1f, 0.5f, 0.1f), kPartsRate);
    EXPECT_EQ(env.getRemaining(), before + 100);
    const std::vector<float> second = partsRender(env, 10);
    EXPECT_LT(std::fabs(second[0] - first.back()), 0.03f);
    EXPECT_GT(second[0], first.back());
    // The attack now ends 100 samples later than it would have.
    const std::vector<float> rest = partsRender(env, 200);
    // Counted from the trigger this is sample 40 + 10 + 100 = 150: past the old end of the attack
    // at 100, but before the new one near 200. The 250 samples rendered in all then finish inside
    // the decay.
    EXPECT_LT(rest[100], 1.0f);
    EXPECT_EQ(env.getStage(), SegmentEnvelope::kDecay);
}

TEST(OBSegmentEnvelope, ReleaseStartsFromTheStoredLevelAndLoopRestartsOnlyWhileHeld)
{
    SegmentEnvelope env;
    env.trigger(partsRecord(SegmentEnvelope::kDadsr, 0.01f, 0.01f, 0.6f, 0.1f), kPartsRate);
    // Attack and decay take about 22 samples together, so 37 samples reach well into the sustain
    // before the key is released.
    partsRender(env, 37);
    const float stored = env.getLastLevel();
    env.release();
    const std::vector<float> out = partsRender(env, 200);
    EXPECT_NEAR(out[0], stored, 1e-6f);
    // The release spans 100 samples from out[0], so it touches zero at index 100; later samples
    // must be exactly zero, not merely small.
    EXPECT_NEAR(out[100], 0.0f, 1e-6f);
    EXPECT_TRUE(env.isFinished());
    EXPECT_EQ(out[150], 0.0f);

    SegmentEnvelope loop;
    loop.trigger(partsRecord(SegmentEnvelope::kLoop, 0.01f, 0.01f, 0.5f, 0.01f), kPartsRate);
    const std::vector<float> held = partsRender(loop, 200);
    // Tracks the largest change between neighbouring samples over several loop passes. A restart
    // that dropped straight from the 0.5 sustain level to zero would show as a step of 0.5 and
    // exceed the 0.25 limit.
    float biggestStep = 0.0f;
    for (std::size_t i = 1; i < held.size(); ++i)
        biggestStep = std::max(biggestStep, std::fabs(held[i] - held[i - 1]));
    EXPECT_LT(biggestStep, 0.25f);
    EXPECT_FALSE(loop.isFinished());
    loop.release();
    // Once released, the loop must not start over; 100 samples are ample for stages of 10 samples
    // each to run out.
    partsRender(loop, 100);
    EXPECT_TRUE(loop.isFinished());

    SegmentEnvelope oneShot;
    oneShot.trigger(partsRecord(SegmentEnvelope::kOneShot, 0.01f, 0.01f, 0.5f, 0.01f), kPartsRate);
    oneShot.release(); // ignored: the stages run once regardless of the key
    EXPECT_EQ(oneShot.getStage(), SegmentEnvelope::kAttack);
    partsRender(oneShot, 100);
    EXPECT_TRUE(oneShot.isFinished());
}

TEST(OBVoiceLfo, DelayThenPhaseMinusOneAndThePitchStepperSteps)
{
    VoiceLfo lfo;
    lfo.setShape(VoiceLfo::kRampUp);
    lfo.setDirection(VoiceLfo::kUp);
    lfo.increment = 0.01f;
    lfo.restart(25, 0);
    for (int i = 0; i < 25; ++i)
        ASSERT_EQ(lfo.next(), 0.0f) << i;
    EXPECT_FLOAT_EQ(lfo.next(), 0.0f); // phase -1: the ramp starts at its bottom
    // One increment later the phase is -0.99, and the ramp maps -1..1 onto 0..1: (-0.99 + 1) / 2 =
    // 0.005.
    EXPECT_NEAR(lfo.next(), 0.005f, 1e-6f);

    VoiceLfo stepper;
    stepper.setShape(VoiceLfo::kPitchStepper);
    stepper.stepCount = 2.0f;
    stepper.steps[0] = 0.25f;
    stepper.steps[1] = 0.75f;
    stepper.increment = 0.02f; // 100 samples a cycle
    stepper.restart(0, 0);
    std::vector<float> out(100);
    for (float& v : out)
        v = stepper.next();
    // Two steps share the 100-sample cycle, 50 samples each. Indices 49 and 51 probe both sides of
    // the change; index 50 is left out because rounding in the accumulated phase could put it in
    // either step.
    EXPECT_FLOAT_EQ(out[10], 0.25f);
    EXPECT_FLOAT_EQ(out[49], 0.25f);
    EXPECT_FLOAT_EQ(out[51], 0.75f);
    EXPECT_FLOAT_EQ(out[99], 0.75f);

    VoiceLfo square;
    square.setShape(VoiceLfo::kSquare);
    // The square is low for negative phases and high from zero on, so zero itself belongs to the
    // high half.
    EXPECT_EQ(square.shapeValue(-0.5f), 0.0f);
    EXPECT_EQ(square.shapeValue(0.0f), 1.0f);
    EXPECT_EQ(square.shapeValue(0.7f), 1.0f);
}

TEST(OBVoiceLfo, OneShotHoldsItsLastValueAndTheRampFadesIn)
{
    VoiceLfo lfo;
    lfo.setShape(VoiceLfo::kTriangle);
    lfo.oneShot = 1;
    lfo.increment = 0.1f;
    lfo.restart(0, 10);
    float last = 0.0f;
    for (int i = 0; i < 10; ++i)
        last = lfo.next();
    // Tenth sample: phase -0.1 gives 0.9, the ramp is at 0.9 of its way.
    EXPECT_NEAR(last, 0.9f * 0.9f, 1e-5f);
    // At 0.1 a sample the phase crosses -1..1 in 20 samples, so 10 + 30 calls are well past the
    // end of the single cycle.
    for (int i = 0; i < 30; ++i)
        lfo.next();
    const float held = lfo.next();
    EXPECT_EQ(lfo.oneShotFinished, 1);
    EXPECT_EQ(lfo.next(), held);
}

TEST(OBOscillatorBank, StepLimitPulseWidthShapesAndSync)
{
    // A step above 0.5 advances the phase by 0.5 only.
    OBOscillatorBank fast;
    // Arguments are phase steps, a second vector left at zero, shapes, pulse widths and the sync
    // switch, one lane per oscillator.
    fast.next(Float4{0.8f, 0.9f, 0.7f, 0.0f}, Float4{}, Float4{0.5f, 0.5f, 0.5f, 0.0f}, Float4{0.5f, 0.5f, 0.5f, 0.5f}, false);
    EXPECT_FLOAT_EQ(fast.phase[0], 0.5f);
    EXPECT_FLOAT_EQ(fast.phase[1], 0.5f);

    // Pulse width 0 leaves nothing of the pulse: shape 1 is silent.
    OBOscillatorBank silent;
    // The pulse is the difference of two saws set apart by the pulse width. At width 0 they
    // coincide and cancel exactly, hence the comparison with 0.0 without a tolerance.
    for (int i = 0; i < 500; ++i) {
        const Float4 y = silent.next(Float4{0.013f, 0.013f, 0.013f, 0.0f}, Float4{}, Float4{1.0f, 1.0f, 1.0f, 0.0f},
                                     Float4{}, false);
        ASSERT_EQ(y[0], 0.0f) << i;
    }

    // Shape 0.5 is exactly the band-limited saw; 1 is 0.8 of the pulse; 0 the inverted triangle.
    OBOscillatorBank saw, pulse, triangle;
    float integrator = 0.0f;
    for (int i = 0; i < 400; ++i) {
        // The phase must be read before next() advances it, because the output is computed from
        // the phase at entry. All three banks take the same steps, so the phase of this one serves
        // as reference for the others.
        const float biased = saw.phase[0] + OBOscillatorBank::kPhaseBias;
        const float t = biased - std::trunc(biased);
        const float dt = 0.011f;
        const Float4 inc{dt, dt, dt, 0.0f};
        const Float4 pw{0.3f, 0.3f, 0.3f, 0.3f};
        const float ys = saw.next(inc, Float4{}, Float4{0.5f, 0.5f, 0.5f, 0.0f}, pw, false)[0];
        const float yp = pulse.next(inc, Float4{}, Float4{1.0f, 1.0f, 1.0f, 0.0f}, pw, false)[0];
        const float yt = triangle.next(inc, Float4{}, Float4{}, pw, false)[0];
        const float s = OBOscillatorBank::saw(t, dt);
        // The second saw runs ahead by the pulse width and wraps into 0..1: t = 0.8 gives 1.1,
        // which becomes 0.1.
        float t2 = t + 0.3f;
        if (t2 >= 1.0f)
            t2 -= 1.0f;
        const float p = OBOscillatorBank::saw(t2, dt) - s;
        // The triangle is a leaky integral of the pulse, keeping 0.989 of its value each sample.
        // It has memory, so this reference must start at zero and be updated on every pass to stay
        // in step with the bank.
        integrator = (1.0f - dt) * integrator + dt * p;
        ASSERT_NEAR(ys, s, 1e-5f) << i;
        ASSERT_NEAR(yp, 0.8f * p, 1e-5f) << i;
        ASSERT_NEAR(yt, -4.0f * integrator, 1e-5f) << i;
    }

    // With sync, oscillator 1 restarts when oscillator 2 wraps: after that sample both have run
    // the same fraction of a sample since the wrap.
    OBOscillatorBank synced;
    const float inc1 = 0.0171f, inc2 = 0.0063f;
    int wraps = 0;
    for (int i = 0; i < 2000; ++i) {
        // Saved beforehand, since a wrap cannot be told from the phase after the call.
        const float before = synced.phase[1];
        synced.next(Float4{inc1, inc2, 0.5f * inc1, 0.0f}, Float4{}, Float4{0.5f, 0.5f, 0.5f, 0.0f},
                    Float4{0.5f, 0.5f, 0.5f, 0.5f}, true);
        if (before + inc2 >= 1.0f) {
            ++wraps;
            // The time since the wrap is phase / increment for both oscillators; cross-multiplying
            // avoids the divisions. If oscillator 2 lands on 0.0021, a third of its step,
            // oscillator 1 must be at 0.0057, a third of 0.0171.
            EXPECT_NEAR(synced.phase[0] * inc2, synced.phase[1] * inc1, 1e-6f) << i;
        }
    }
    // 2000 samples at 0.0063 give 12 wraps; the lower bound makes sure that the check inside the
    // loop really ran.
    EXPECT_GE(wraps, 10);
}

TEST(OBVoiceFilter, ModesAtProbeFrequenciesAndResonanceBounds)
{
    // Each case brackets the gain in dB: -1..1 counts as passed, an upper bound of -20 or -15 as
    // cut.
    struct Case {
        float mode;
        double probe;
        double low, high;
    };
    // Cutoff 1 kHz: low-pass passes 100 Hz and cuts 10 kHz, high-pass the reverse, the notch keeps
    // both and digs a hole at the cutoff.
    const Case cases[] = {
        {0.0f, 100.0, -1.0, 1.0}, {0.0f, 10000.0, -200.0, -20.0},
        {1.0f, 100.0, -200.0, -20.0}, {1.0f, 10000.0, -1.0, 1.0},
        {0.5f, 100.0, -1.0, 1.0}, {0.5f, 10000.0, -1.0, 1.0}, {0.5f, 1000.0, -200.0, -15.0},
    };
    for (const Case& c : cases) {
        const double db = partsFilterGainDb(1000.0f, 0.0f, c.mode, 0.0f, 0.0f, c.probe);
        EXPECT_GT(db, c.low) << c.mode << " at " << c.probe;
        EXPECT_LT(db, c.high) << c.mode << " at " << c.probe;
    }
    // Four poles cut harder than two an octave and more above the cutoff.
    EXPECT_LT(partsFilterGainDb(1000.0f, 0.0f, 0.0f, 0.0f, 1.0f, 8000.0),
              partsFilterGainDb(1000.0f, 0.0f, 0.0f, 0.0f, 0.0f, 8000.0) - 20.0);

    // Full resonance with the last argument at 0 removes the damping entirely, whereas 1 leaves
    // 0.2.
    EXPECT_EQ(OBVoiceFilter::damping(1.0f, 0.0f), 0.0f);
    EXPECT_NEAR(OBVoiceFilter::damping(1.0f, 1.0f), 2.0f - 2.0f * 0.9f, 1e-6f);
    OBVoiceFilter ringing;
    float peak = 0.0f;
    for (int i = 0; i < 48000; ++i) {
        // One impulse into a filter at full resonance, cutoff 0.05 of the sample rate, for 48000
        // samples: the ringing may persist but must stay finite and bounded.
        const float y = ringing.process(i == 0 ? 1.0f : 0.0f, 0.05f, 1.0f, 0.0f, 0.0f, 0.0f);
        ASSERT_TRUE(std::isfinite(y));
        peak = std::max(peak, std::fabs(y));
    }
    EXPECT_LT(peak, 20.0f);
}
