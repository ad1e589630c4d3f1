/*
 * Pins down the one-zero filter from its parameter table to its sound: display texts, cutoff
 * glide, dry path, gain per mode, impulse response and behaviour in silence. The tests set
 * parameters or settings on the module, start a voice from it, render through that voice and
 * compare with fixed figures or with the filter's own static formulas. Several read the voice's
 * fields directly, so a renamed or differently timed field shows up here. Where one test needs
 * several voices, it stops the old one before it starts the next.
 */
#include "engine/modules/filters/OneZeroLowpassEffect.h"

#include "framework/platform/DenormalGuard.h"
#include "tests/engine/modules/filters/FilterRig.h"
#include "tests/support/JsonText.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cfenv>
#include <cmath>
#include <vector>

using namespace Felu::Test;
using Vor::OneZeroLowpassEffect;

namespace {

constexpr float kRate = 48000.0f;
// Cutoff frequency in Hz at the default Cutoff of 0.5, which the display test sees rounded as 561
// Hz. The gain probes are multiples of it, so it has to follow a change of the cutoff curve.
constexpr double kFc = 560.66;

// The rig is declared before the module made from it, so it is built first and destroyed last;
// swapping the two would hand makeFilter an unbuilt instrument.
class OneZeroTest : public SingletonFixture {
protected:
    OneZeroLowpassEffect::Voice* play() { return startFilterVoice<OneZeroLowpassEffect::Voice>(*rc); }

    RatedInstrument rig { kRate };
    ModuleHandle<OneZeroLowpassEffect> rc = makeFilter<OneZeroLowpassEffect>(rig, "rc");
};

// Stereo input and output of n zeroed samples. The pointer tables are refilled at each in() or
// out() call, and the pointers they return stay valid only as long as this object lives.
struct Buffers {
    explicit Buffers(std::size_t n) : inL(n), inR(n), outL(n), outR(n) {}
    float** in()
    {
        ins = { inL.data(), inR.data() };
        return ins.data();
    }
    float** out()
    {
        outs = { outL.data(), outR.data() };
        return outs.data();
    }
    std::vector<float> inL, inR, outL, outR;
    std::array<float*, 2> ins {}, outs {};
};

} // namespace

TEST_F(OneZeroTest, HasCutoffAndAnUnnamedModeNoneBipolar)
{
    EXPECT_EQ(rc->getNumParameters(), 7);
    EXPECT_EQ(rc->getParameterName(5), "Cutoff");
    EXPECT_EQ(rc->getParameterName(6), "");
    EXPECT_EQ(rc->getParameterDefault(5), 0.5f);
    EXPECT_EQ(rc->getParameterDefault(6), 0.0f);
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE(rc->isParameterBipolar(i)) << i;
}

TEST_F(OneZeroTest, ShowsTheCutoffAndTheModeNamesHeldToTheThreeModes)
{
    struct Case {
        int index;
        float value;
        const char* text;
    };
    // The mode edges fit twice the value rounded to the nearest whole number and held to 0 to 2:
    // 0.24 gives 0.48 and mode 0, 0.25 gives 0.5 and mode 1, 0.75 gives 1.5 and mode 2. 40 is held
    // at the top mode, while -0.3 and a NaN end at LowPass.
    const Case cases[] = { { 5, 0.5f, "561 Hz" },    { 5, 1.0f, "21.95 kHz" }, { 6, 0.24f, "LowPass" },
                           { 6, 0.25f, "HiPass" },   { 6, 0.75f, "Bandpass" }, { 6, 1.25f, "Bandpass" },
                           { 6, 40.0f, "Bandpass" }, { 6, -0.3f, "LowPass" },  { 6, std::nanf(""), "LowPass" } };
    for (const auto& c : cases)
        EXPECT_EQ(rc->getParameterDisplay(c.index, c.value), c.text) << c.index << " " << c.value;
}

TEST_F(OneZeroTest, TheCoefficientCurveAndGlideFactorMatchTheirFormulas)
{
    EXPECT_NEAR(OneZeroLowpassEffect::coefficientOf(0.25f), 0.52925f, 1e-5);
    // Written before the voice starts, so the voice begins with this time; a voice that is already
    // playing is told through settingsChanged().
    rc->getOneZeroSettings().cutoffSmoothingTimeMs = 10.0f;
    auto* voice = play();
    // The figure agrees with exp(-2π / (time × rate)): 0.010 s × 48000 is 480 samples, and
    // exp(-0.01309) is about 0.98700.
    EXPECT_NEAR(voice->cutoff.coefficient, 0.98700f, 1e-5);
}

TEST_F(OneZeroTest, SettingsOfTheWrongTypeOrBeyondAFloatKeepTheDefaults)
{
    auto& s = rc->getOneZeroSettings();
    ASSERT_TRUE(s.setState(parseJson(R"({"monoInput": true, "cutoffSmoothingTimeMs": 7.5})")));
    EXPECT_TRUE(s.monoInput);
    EXPECT_EQ(s.cutoffSmoothingTimeMs, 7.5f);
    // The valid state loaded above left true and 7.5, so the first round shows that unusable
    // entries give the defaults and do not keep the previous values. setState still reports
    // success.
    for (const char* json : { R"({"monoInput": "yes", "cutoffSmoothingTimeMs": 1e300})",
                              R"({"monoInput": 1, "cutoffSmoothingTimeMs": -1e300})" }) {
        ASSERT_TRUE(s.setState(parseJson(json)));
        EXPECT_FALSE(s.monoInput) << json;
        EXPECT_EQ(s.cutoffSmoothingTimeMs, 0.0f) << json;
    }
}

TEST_F(OneZeroTest, ANegativeOrNonFiniteSmoothingTimeJumps)
{
    for (float time : { -5.0f, std::nanf(""), INFINITY, 0.0f }) {
        rc->getOneZeroSettings().cutoffSmoothingTimeMs = time;
        auto* voice = play();
        // A coefficient of 0 means no glide: the cutoff reaches its target at once. The rendering
        // below confirms that current equals target and that no NaN from the time got into the
        // filter coefficient.
        EXPECT_EQ(voice->cutoff.coefficient, 0.0f) << time;
        voice->setModulationValue(5, 0.9f);
        Buffers b(64);
        voice->render(b.in(), b.out(), 0, 64);
        EXPECT_EQ(voice->cutoff.current, voice->cutoff.target) << time;
        EXPECT_TRUE(std::isfinite(voice->coefficient)) << time;
        rc->stopAllVoices(true);
    }
}

TEST_F(OneZeroTest, WithoutSmoothingACutoffChangeActsOnTheNextSampleAndTheSnapKeepsTheGlidedCoefficient)
{
    auto* voice = play();
    voice->setModulationValue(5, 0.3f);
    const float target = voice->cutoff.target;
    // Before any sample is rendered the coefficient already belongs to the new target, although
    // current arrives there only with the next sample.
    EXPECT_FLOAT_EQ(voice->coefficient, OneZeroLowpassEffect::coefficientOf(target));
    Buffers b(1);
    voice->render(b.in(), b.out(), 0, 1);
    EXPECT_EQ(voice->cutoff.current, target);
    EXPECT_TRUE(voice->cutoff.settled);

    rc->getOneZeroSettings().cutoffSmoothingTimeMs = 10.0f;
    voice->settingsChanged();
    voice->setModulationValue(5, 0.6f);
    Buffers long_(48000);
    float last = 0.0f;
    // At most 90 × 512 = 46080 samples, a little under a second, which is ample for a 10 ms glide.
    // The limit keeps a glide that never settles from looping forever, and the assertion after the
    // loop reports it.
    for (int block = 0; block < 90 && !voice->cutoff.settled; ++block) {
        voice->render(long_.in(), long_.out(), 0, 512);
        last = voice->coefficient;
    }
    ASSERT_TRUE(voice->cutoff.settled);
    EXPECT_EQ(voice->cutoff.current, voice->cutoff.target);
    EXPECT_EQ(voice->coefficient, last);
    // The coefficient still comes from the last glided cutoff, slightly off the target, so it must
    // differ from the one computed for the exact target.
    EXPECT_NE(voice->coefficient, OneZeroLowpassEffect::coefficientOf(voice->cutoff.target))
        << "no recomputation at the snap";
}

TEST_F(OneZeroTest, DryWetZeroPassesStereoExactlyAndMonoWithItsOffset)
{
    rc->setParameter(3, 0.0f);
    auto* voice = play();
    Buffers b(256);
    for (std::size_t i = 0; i < 256; ++i) {
        b.inL[i] = static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
        // The right channel is a scaled, inverted copy of the left, so swapped or mixed channels
        // cannot pass the comparison.
        b.inR[i] = -0.5f * b.inL[i];
    }
    voice->render(b.in(), b.out(), 0, 256);
    EXPECT_EQ(b.outL, b.inL);
    EXPECT_EQ(b.outR, b.inR);
    rc->getOneZeroSettings().monoInput = true;
    voice->render(b.in(), b.out(), 0, 256);
    for (std::size_t i = 0; i < 256; ++i) {
        // In mono both outputs carry the left input plus 1e-24. That is lost in rounding beside an
        // ordinary sample, so the offset is visible only at i = 0, where the sine is 0 and the
        // output must be 1e-24 exactly.
        EXPECT_EQ(b.outL[i], b.inL[i] + 1e-24f) << i;
        EXPECT_EQ(b.outR[i], b.inL[i] + 1e-24f) << i;
    }
}

TEST_F(OneZeroTest, GainAtProbeFrequenciesFollowsEachMode)
{
    struct Case {
        const char* name;
        float mode;
        std::array<double, 5> expected;
    };
    // Gains in dB at the five ratios below. Bandpass is the other two in series, so its figures
    // are their sums: at the cutoff, -7.54 and -0.99 give -8.53. The low pass is already 3.36 dB
    // down at half the cutoff, so the cutoff is not its -3 dB point.
    const Case cases[] = {
        { "LowPass", 0.0f, { -0.20, -3.36, -7.54, -12.94, -26.51 } },
        { "HiPass", 0.5f, { -13.65, -2.83, -0.99, -0.37, -0.16 } },
        { "Bandpass", 1.0f, { -13.84, -6.19, -8.53, -13.31, -26.67 } },
    };
    const double ratios[] = { 0.1, 0.5, 1.0, 2.0, 10.0 };
    FilterGainMeter meter;
    meter.rate = kRate;
    picojson::value program;
    rc->getProgramState(program, false);
    // The state is loaded back without its settings entry, which must succeed, and the gains are
    // then measured on the module restored that way.
    program.get<picojson::object>().erase("pluginSettings");
    ASSERT_TRUE(rc->setProgramStateFromJson(program, false));
    for (const auto& c : cases) {
        rc->setParameter(6, c.mode);
        for (int i = 0; i < 5; ++i) {
            auto* voice = play();
            const double got = meter.gainDb(renderOf(*voice), kFc * ratios[i]);
            rc->stopAllVoices(true);
            EXPECT_NEAR(got, c.expected[i], 0.2) << c.name << " at " << ratios[i] << " fc";
        }
    }
}

TEST_F(OneZeroTest, TheResponseFollowsEachModesRecursionAndAnUnknownModeLeavesTheBuffer)
{
    // coefficientOf takes the cutoff as a fraction of the sample rate, hence the division.
    const float a = OneZeroLowpassEffect::coefficientOf(OneZeroLowpassEffect::cutoffFrequency(0.5f) / kRate);
    std::vector<float> r(VorFilter::kImpulseResponseLength);
    rc->setParameter(6, 0.0f);
    rc->computeImpulseResponse(r.data());
    // The low pass moves by a times the distance to the input: a unit impulse gives a, then each
    // sample keeps 1 - a of the one before.
    EXPECT_FLOAT_EQ(r[0], a);
    EXPECT_FLOAT_EQ(r[1], a * (1.0f - a));
    EXPECT_FLOAT_EQ(r[2], a * (1.0f - a) * (1.0f - a));

    rc->setParameter(6, 0.5f);
    rc->computeImpulseResponse(r.data());
    // The high pass is the input minus that low pass, so it starts at 1 - a and continues with the
    // low-pass samples negated.
    EXPECT_FLOAT_EQ(r[0], 1.0f - a);
    EXPECT_FLOAT_EQ(r[1], -a * (1.0f - a));
    EXPECT_FLOAT_EQ(r[2], -a * (1.0f - a) * (1.0f - a));

    // Copied because the next response overwrites r. The bandpass must equal the same low-pass
    // recursion run over this high-pass response.
    std::vector<float> high = r;
    rc->setParameter(6, 1.0f);
    rc->computeImpulseResponse(r.data());
    float low = 0.0f;
    for (std::size_t i = 0; i < 8; ++i) {
        low = (high[i] - low) * a + low;
        EXPECT_FLOAT_EQ(r[i], low) << i;
    }

    // At 1.25 the response writes nothing, although the display shows Bandpass for the same value.
    // The marker 7 makes an untouched sample recognisable, so a caller has to fill the buffer
    // beforehand.
    std::vector<float> marked(VorFilter::kImpulseResponseLength, 7.0f);
    rc->setParameter(6, 1.25f);
    rc->computeImpulseResponse(marked.data());
    for (float v : marked)
        ASSERT_EQ(v, 7.0f);
}

TEST_F(OneZeroTest, NoiseStaysFiniteAndWithoutFlushToZeroNoSubnormalAppearsInTheSilence)
{
    FilterNoiseRunner runner;
    for (float rate : { 44100.0f, 48000.0f }) {
        RatedInstrument rated(rate);
        ModuleHandle<OneZeroLowpassEffect> m = makeFilter<OneZeroLowpassEffect>(rated, "rc");
        runner.rate = rate;
        for (bool mono : { false, true })
            for (float mode : { 0.0f, 0.5f, 1.0f })
                for (float cutoff : { 0.0f, 0.5f, 1.0f }) {
                    m->getOneZeroSettings().monoInput = mono;
                    m->setParameter(5, cutoff);
                    m->setParameter(6, mode);
                    auto* voice = startFilterVoice<OneZeroLowpassEffect::Voice>(*m);
                    ASSERT_NE(voice, nullptr);
                    const FilterNoiseRun run = runner.run(renderOf(*voice));
                    const std::string what = std::to_string(rate) + " mode " + std::to_string(mode) + " cutoff "
                                             + std::to_string(cutoff) + (mono ? " mono" : " stereo");
                    EXPECT_TRUE(run.allFinite) << what;
                    EXPECT_EQ(run.subnormals, 0u) << what;
                    // The states are checked apart from the output, since a subnormal can linger
                    // in a state without reaching a rendered sample.
                    for (int c = 0; c < 2; ++c)
                        for (float v : { voice->lowState[c], voice->highState[c], voice->previousInput[c] })
                            EXPECT_NE(std::fpclassify(v), FP_SUBNORMAL) << what;
                    // Comparing floats with == holds here because both values come from the loop's
                    // own literals.
                    if (cutoff == 0.5f && mode == 0.0f) {
                        EXPECT_LT(run.silencePeaks.at(1), 1e-6f) << what;
                    }
                    m->stopAllVoices(true);
                }
    }
}
