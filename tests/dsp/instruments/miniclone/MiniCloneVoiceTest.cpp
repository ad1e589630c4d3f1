// What a MiniClone voice does to the sound, measured on its output: the two filter models'
// responses at probe frequencies against their difference equations, key tracking, resonance,
// the noise colours' slopes, the mixer levels, the feedback loop and the modulation bus.

#include "dsp/instruments/miniclone/MiniClone.h"

#include "tests/dsp/instruments/miniclone/MiniCloneRig.h"
#include "tests/support/SignalLevels.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;
namespace P = Ysk::Z5M::MiniCloneParameters;

namespace {

constexpr double kRate = MiniCloneRig::kRate;
constexpr double kPi = 3.14159265358979323846;
constexpr float kTriangle = 0.0f;         // first of the eight shapes
constexpr double kSettleSeconds = 0.3;    // attack, first control ticks and smoothing are over
constexpr std::size_t kWindow = 24000;    // 0.5 s: whole cycles of 220 Hz and 440 Hz
constexpr float kQuietVolume = 0.02f;     // keeps the saturating stages close to linear
constexpr std::size_t kPitchWindow = 16384; // a power of two for the FFT
constexpr double kMinCutoffHz = 40.0, kMaxCutoffHz = 20000.0;

double keyHz(int key) { return 440.0 * std::exp2((key - 69) / 12.0); }
// The normalised "LPF Cutoff" of a frequency (exponential from 40 Hz to 20 kHz).
float cutoffValue(double hz) { return static_cast<float>(std::log(hz / kMinCutoffHz) / std::log(kMaxCutoffHz / kMinCutoffHz)); }
double db(double ratio) { return 20.0 * std::log10(ratio); }
float list(int step, int count) { return MiniCloneRig::step(step, count); }

// A rig with a plain triangle on oscillator 1 alone, the filter open and its contour off.
struct Voice {
    explicit Voice(float oscVolume = kQuietVolume)
    {
        rig.set(P::kOsc1Shape, kTriangle);
        rig.set(P::kOsc1Volume, oscVolume);
        rig.set(P::kLpfContourAmount, 0.0f);
        rig.set(P::kEnv1Attack, 0.0f);
    }
    // The steady part of a held note.
    std::vector<float> play(int key, int velocity = 100)
    {
        rig.on(key, velocity);
        rig.seconds(kSettleSeconds + static_cast<double>(kWindow) / kRate);
        const auto& left = rig.patch.out.left;
        const std::size_t from = static_cast<std::size_t>(kSettleSeconds * kRate);
        return std::vector<float>(left.begin() + static_cast<std::ptrdiff_t>(from),
                                  left.begin() + static_cast<std::ptrdiff_t>(from + kWindow));
    }
    MiniCloneRig rig;
};

double fundamental(const std::vector<float>& x, int key) { return windowedMagnitudeAt(x, kRate, keyHz(key)); }

// The filter models' difference equations with their saturation left out (the signals here stay
// small enough for it not to count): the response they must have.
std::vector<double> modernImpulse(double hz, double resonance, std::size_t n)
{
    const double f = hz / kRate;
    const double g = (((-1.8571973 * f + 4.310785) * f - 4.7885914) * f + 3.1329901) * f;
    const double k = 2.1 * resonance;
    double s[4] = {}, previous = 0.0, previousMid = 0.0;
    std::vector<double> h(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double u = i == 0 ? 1.0 : 0.0;
        const double a = u - (previous + s[3]) * k;
        s[0] += (a - s[0]) * g;
        s[1] += (s[0] - s[1]) * g;
        s[2] += (s[1] - s[2]) * g;
        const double m3 = s[3] + (s[2] - s[3]) * g;
        const double b = u - (previousMid + m3) * k;
        s[0] += (b - s[0]) * g;
        s[1] += (s[0] - s[1]) * g;
        s[2] += (s[1] - s[2]) * g;
        previous = s[3];
        previousMid = m3;
        s[3] = m3 + (s[2] - m3) * g;
        h[i] = (0.75 * k + 1.0) * s[3];
    }
    return h;
}

std::vector<double> classicImpulse(double hz, double resonance, std::size_t n)
{
    const double w = kPi / 2.0 * hz / kRate;
    const double g = w * (w * w - 15.0) / ((w + 6.0) * w * w - 15.0 * (w + 1.0));
    const double k = 1.0 + 4.1 * resonance;
    double s[4] = {};
    std::vector<double> h(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double u = i == 0 ? 1.0 : 0.0;
        const double sum = ((s[0] * g + s[1]) * g + s[2]) * g + s[3];
        const double v = ((k + 1.0) * u - k * (1.0 - g) * sum) / (1.0 + k * g * g * g * g);
        double y = 0.0;
        for (int pass = 0; pass < 2; ++pass) {
            double in = v;
            for (double& state : s) {
                const double d = (in - state) * g;
                y = state + d;
                state = y + d;
                in = y;
            }
        }
        h[i] = y;
    }
    return h;
}

enum class Model { kModern, kClassic };

double modelGain(Model model, double cutoffHz, double resonance, double atHz)
{
    constexpr std::size_t kImpulseLength = 48000;
    const std::vector<double> h = model == Model::kModern ? modernImpulse(cutoffHz, resonance, kImpulseLength)
                                                          : classicImpulse(cutoffHz, resonance, kImpulseLength);
    return std::abs(transformAt(h, kRate, atHz));
}

// The fundamental of key 57 (220 Hz) through the filter at `cutoffHz`, against the filter open.
double measuredGainDb(Model model, double cutoffHz, float resonance, int key = 57, float keyTrack1 = 0.0f,
                      float keyTrack2 = 0.0f)
{
    auto through = [&](float cutoff) {
        Voice v;
        v.rig.set(P::kFilterModel, model == Model::kModern ? 0.0f : 1.0f);
        v.rig.set(P::kLpfCutoff, cutoff);
        v.rig.set(P::kLpfReso, resonance);
        v.rig.set(P::kLpfKeyboardControl1, keyTrack1);
        v.rig.set(P::kLpfKeyboardControl2, keyTrack2);
        return fundamental(v.play(key), key);
    };
    const double open = [&] {
        Voice v;
        v.rig.set(P::kFilterModel, model == Model::kModern ? 0.0f : 1.0f);
        v.rig.set(P::kLpfReso, resonance);
        return fundamental(v.play(key), key);
    }();
    return db(through(cutoffValue(cutoffHz)) / open);
}

} // namespace

TEST(MiniCloneVoice, EachFilterModelAnswersProbeFrequenciesAsItsEquationsSay)
{
    // Probes at a quarter, one, two and four times the cutoff, the tone held at 220 Hz.
    const double probes[] = { 0.25, 1.0, 2.0, 4.0 };
    for (const Model model : { Model::kModern, Model::kClassic }) {
        for (const double ratio : probes) {
            const double cutoff = keyHz(57) / ratio;
            const double expected = db(modelGain(model, cutoff, 0.0, keyHz(57)) /
                                       modelGain(model, kMaxCutoffHz, 0.0, keyHz(57)));
            const double measured = measuredGainDb(model, cutoff, 0.0f);
            EXPECT_NEAR(measured, expected, 0.5)
                << (model == Model::kModern ? "Modern" : "Classic") << " at " << ratio << " x the cutoff";
        }
    }
    // Both are four-pole low-passes: two octaves above the cutoff lies more than 40 dB down.
    EXPECT_LT(measuredGainDb(Model::kModern, keyHz(57) / 4.0, 0.0f), -40.0);
    EXPECT_LT(measuredGainDb(Model::kClassic, keyHz(57) / 4.0, 0.0f), -40.0);
}

TEST(MiniCloneVoice, ResonanceLiftsTheResponseAtTheCutoff)
{
    struct Case { Model model; float resonance; };
    const Case cases[] = { { Model::kModern, 0.5f }, { Model::kModern, 0.8f }, { Model::kClassic, 0.3f },
                           { Model::kClassic, 0.5f } };
    for (const Case& c : cases) {
        const double cutoff = keyHz(57);
        const double expected = db(modelGain(c.model, cutoff, c.resonance, cutoff) /
                                   modelGain(c.model, kMaxCutoffHz, c.resonance, cutoff));
        const double measured = measuredGainDb(c.model, cutoff, c.resonance);
        EXPECT_NEAR(measured, expected, 0.75) << (c.model == Model::kModern ? "Modern" : "Classic") << " at "
                                              << c.resonance;
        EXPECT_GT(measured, measuredGainDb(c.model, cutoff, 0.0f) + 3.0) << "a resonant peak, not a dip";
    }
    // The Classic model's feedback of 1 + 4.1 R: at R 0.5 the analogue ladder's (K + 1) / |K − 4|.
    EXPECT_NEAR(measuredGainDb(Model::kClassic, keyHz(57), 0.5f), db(4.05 / 0.95), 1.0);
}

TEST(MiniCloneVoice, KeyTrackingMovesTheCutoffWithTheKey)
{
    // Cutoff at 110 Hz plus the key's offset: full tracking follows the key one to one (with the
    // cutoff at 40 Hz it would sit an octave below the note), so every key keeps its place
    // against the cutoff; a third or two thirds of the way track the key by that share of its
    // distance from 40 Hz's key (27.48682) + 12.
    constexpr double kTrackedBaseHz = 110.0;
    struct Case { float control1, control2; int key; double share; };
    const Case cases[] = { { 1.0f, 1.0f, 57, 1.0 }, { 1.0f, 1.0f, 69, 1.0 }, { 0.0f, 1.0f, 69, 2.0 / 3.0 },
                           { 1.0f, 0.0f, 69, 1.0 / 3.0 } };
    for (const Case& c : cases) {
        const double cutoff = kTrackedBaseHz * std::exp2((c.key - 27.48682 - 12.0) * c.share / 12.0);
        const double expected = db(modelGain(Model::kModern, cutoff, 0.0, keyHz(c.key)) /
                                   modelGain(Model::kModern, kMaxCutoffHz, 0.0, keyHz(c.key)));
        EXPECT_NEAR(measuredGainDb(Model::kModern, kTrackedBaseHz, 0.0f, c.key, c.control1, c.control2), expected, 0.5)
            << "key " << c.key << ", share " << c.share;
    }
    EXPECT_NEAR(measuredGainDb(Model::kModern, kTrackedBaseHz, 0.0f, 57, 1.0f, 1.0f),
                measuredGainDb(Model::kModern, kTrackedBaseHz, 0.0f, 69, 1.0f, 1.0f), 0.3)
        << "full tracking keeps the tone's place against the cutoff";
}

TEST(MiniCloneVoice, EachNoiseColourHasItsSlope)
{
    // Power per hertz in the octave around 354 Hz against the one around 2828 Hz (three octaves up):
    // white is flat, pink falls 3 dB an octave, brown (a random walk) as 1 / (2 sin(pi f / rate))^2.
    const double brown = db(std::sin(kPi * 2828.0 / kRate) / std::sin(kPi * 354.0 / kRate));
    struct Case { int colour; const char* name; double drop; double tolerance; };
    const Case cases[] = { { 0, "White", 0.0, 1.0 }, { 1, "Brown", brown, 1.0 }, { 2, "Pink", 9.0, 1.5 } };
    for (const Case& c : cases) {
        MiniCloneRig rig;
        rig.set(P::kOsc1Volume, 0.0f);
        rig.set(P::kNoiseVolume, kQuietVolume);
        rig.set(P::kNoiseColor, list(c.colour, 3));
        rig.set(P::kLpfContourAmount, 0.0f);
        rig.on(57);
        rig.seconds(4.0);
        const auto& left = rig.patch.out.left;
        const std::vector<float> steady(left.begin() + static_cast<std::ptrdiff_t>(kSettleSeconds * kRate), left.end());
        const std::vector<double> spectrum = welchSpectrum(steady, 4096);
        const double low = bandLevelDb(spectrum, kRate, 250.0, 500.0);
        const double high = bandLevelDb(spectrum, kRate, 2000.0, 4000.0);
        EXPECT_NEAR(low - high, c.drop, c.tolerance) << c.name;
        EXPECT_TRUE(allFiniteAndNormal(left)) << c.name;
    }
}

TEST(MiniCloneVoice, MixerLevelsScaleEachSourceAndItsSwitchMutesIt)
{
    const double full = fundamental(Voice(kQuietVolume).play(57), 57);
    struct Case { int volume, toOutput; float level; bool on; double expectedDb; };
    const Case cases[] = {
        { P::kOsc1Volume, P::kOsc1ToOutput, kQuietVolume / 2.0f, true, db(0.5) },
        { P::kOsc1Volume, P::kOsc1ToOutput, kQuietVolume / 4.0f, true, db(0.25) },
        { P::kOsc1Volume, P::kOsc1ToOutput, kQuietVolume, false, -200.0 },
        { P::kOsc2Volume, P::kOsc2ToOutput, kQuietVolume, true, 0.0 },
        { P::kOsc3Volume, P::kOsc3ToOutput, kQuietVolume, true, 0.0 },
    };
    for (const Case& c : cases) {
        Voice v(0.0f);
        v.rig.set(P::kOsc2Shape, kTriangle);
        v.rig.set(P::kOsc3Shape, kTriangle);
        v.rig.set(c.volume, c.level);
        v.rig.set(c.toOutput, c.on ? 1.0f : 0.0f);
        const std::vector<float> out = v.play(57);
        if (c.on)
            EXPECT_NEAR(db(fundamental(out, 57) / full), c.expectedDb, 0.2) << "row " << c.volume;
        else
            EXPECT_LT(peakAbs(out), 1e-6f) << "a source with its switch off adds nothing";
    }
}

TEST(MiniCloneVoice, FeedbackAddsTheVoicesOwnOutputBackIntoTheMixer)
{
    // With the loop on, 4 f^2 of the output returns one sample later: a low tone gains
    // 1 / (1 - 4 f^2) (or 1 / (1 + 4 f^2) inverted); with the loop off only the saturation
    // blend f^2 changes, which a small signal does not hear.
    const double plain = fundamental(Voice().play(57), 57);
    struct Case { float feedback; bool loopOn; bool invert; double expectedDb; };
    const Case cases[] = { { 0.25f, true, false, db(1.0 / 0.75) }, { 0.25f, true, true, db(1.0 / 1.25) },
                           { 0.4f, true, false, db(1.0 / 0.36) }, { 0.4f, false, false, 0.0 } };
    for (const Case& c : cases) {
        Voice v;
        v.rig.set(P::kExternalInputVolume, c.feedback);
        v.rig.set(P::kExternalInputEnabled, c.loopOn ? 1.0f : 0.0f);
        v.rig.set(P::kExternalInputInvert, c.invert ? 1.0f : 0.0f);
        EXPECT_NEAR(db(fundamental(v.play(57), 57) / plain), c.expectedDb, 0.3)
            << "feedback " << c.feedback << (c.loopOn ? " on" : " off") << (c.invert ? " inverted" : "");
    }
}

TEST(MiniCloneVoice, TheModulationBusBendsTheOscillatorBySeventeenSemitonesAtFullScale)
{
    // Mod Source 1 = VELOCITY, Mod Mix 0: M = v (1 + v) x wheel with v = velocity x 0.0048664,
    // and oscillator 1 runs at 2^(17 M / 12) of its pitch.
    struct Case { int velocity; float wheel; };
    const Case cases[] = { { 127, 0.0f }, { 127, 0.5f }, { 127, 1.0f }, { 64, 1.0f } };
    for (const Case& c : cases) {
        Voice v;
        v.rig.set(P::kModSourceLeft, list(P::kVelocity, P::kModSourceCount));
        v.rig.set(P::kModMix, 0.0f);
        v.rig.set(P::kOscillator1Modulation, 1.0f);
        v.rig.set(P::kModWheelParameter, c.wheel);
        const std::vector<float> out = v.play(57, c.velocity);
        const double velocity = c.velocity * 0.0048664;
        const double m = velocity * (1.0 + velocity) * c.wheel;
        const double expected = keyHz(57) * std::exp2(17.0 * m / 12.0);
        EXPECT_NEAR(synthPitch(out, kRate, 0, kPitchWindow), expected, expected * 0.005)
            << "velocity " << c.velocity << ", wheel " << c.wheel;
    }
}
