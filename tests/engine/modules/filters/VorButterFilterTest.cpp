/*
 * Checks the 12 dB and 24 dB Butterworth-style filter modules, mostly through the engine base they
 * share. The fixture makes one of each on a rated instrument; tests set parameters or settings on
 * the module, start a voice, and measure what it renders. Parameter values, settings and the
 * sample rate together decide the coefficients, so a test fixes them before it plays. Gains,
 * smoothing, clamping and the impulse response are compared with figures from the design, and a
 * last sweep feeds noise through the parameter ends.
 */
#include "engine/modules/filters/VorButterFilter.h"

#include "tests/engine/modules/filters/FilterRig.h"
#include "tests/support/JsonText.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

using namespace Felu::Test;
using Vor::VorButterFilter::ButterFilter12;
using Vor::VorButterFilter::ButterFilter24;
using Vor::VorButterFilter::Engine;

namespace {
namespace VorButterFilterTestHelpers {
constexpr float kRate = 48000.0f;
// The cutoff in hertz at value 0.5 under a new module's settings; a program loaded without
// settings maps the same value to 561 Hz.
constexpr double kFc = 640.75;
} // namespace VorButterFilterTestHelpers

class ButterFilterTest : public SingletonFixture {
protected:
    // The default argument keeps the fixture default-constructible, which TEST_F needs.
    explicit ButterFilterTest(float rate = VorButterFilterTestHelpers::kRate) : rig(rate) {}

    // A voice of `module` after the module's values were set.
    template <typename M>
    typename M::FilterVoice* play(M& module)
    {
        return startFilterVoice<typename M::FilterVoice>(module);
    }

    // Both modules are made from the rig, so it must stay declared before them.
    RatedInstrument rig;
    ModuleHandle<ButterFilter12> twelve = makeFilter<ButterFilter12>(rig, "trf0");
    ModuleHandle<ButterFilter24> twentyFour = makeFilter<ButterFilter24>(rig, "trf");
};

} // namespace

TEST_F(ButterFilterTest, HasCutoffRezAndHighPassAfterTheEffectParameters)
{
    for (Engine* m : { static_cast<Engine*>(twelve.get()), static_cast<Engine*>(twentyFour.get()) }) {
        EXPECT_EQ(m->getNumParameters(), 8);
        EXPECT_EQ(m->getParameterName(3), "Dry/Wet");
        EXPECT_EQ(m->getParameterName(5), "Cutoff");
        EXPECT_EQ(m->getParameterName(6), "Rez");
        EXPECT_EQ(m->getParameterName(7), "HP");
        EXPECT_EQ(m->getParameterDefault(5), 0.5f);
        EXPECT_EQ(m->getParameterDefault(6), 0.5f);
        EXPECT_EQ(m->getParameterDefault(7), 0.0f);
        const auto range = m->getParameterRange(5);
        EXPECT_NEAR(range.first, 16.35, 0.01);
        EXPECT_NEAR(range.second, 25087.7, 0.5);
        EXPECT_NEAR(m->normalizeParameterValue(5, 640.75f), 0.5f, 1e-4);
        // Rez is stored from 0 to 1, while its range is given in percent.
        EXPECT_EQ(m->getParameterRange(6), (std::pair<float, float>(0.0f, 100.0f)));
    }
}

// The switch turns on only above one half: 0.5 still reads OFF and 0.51 reads ON.
TEST_F(ButterFilterTest, ShowsCutoffAsAFrequencyRezAsPercentAndHighPassAsASwitch)
{
    struct Case {
        int index;
        float value;
        const char* text;
    };
    const Case cases[] = { { 5, 0.0f, "16 Hz" }, { 5, 0.5f, "641 Hz" }, { 5, 1.0f, "25.09 kHz" },
                           { 6, 0.5f, "50 %" },  { 7, 0.5f, "OFF" },    { 7, 0.51f, "ON" } };
    for (const auto& c : cases)
        EXPECT_EQ(twentyFour->getParameterDisplay(c.index, c.value), c.text) << c.index << " " << c.value;

    // Loading a program that has no settings drops the offset and the tuning that a new module
    // starts with, so the same value 0.5 now reads 561 Hz instead of 641 Hz. This comes after the
    // table because it changes the mapping for the rest of the test.
    picojson::value program;
    twentyFour->getProgramState(program, false);
    program.get<picojson::object>().erase("pluginSettings");
    ASSERT_TRUE(twentyFour->setProgramStateFromJson(program, false));
    EXPECT_EQ(twentyFour->getParameterDisplay(5, 0.5f), "561 Hz");
}

// There are two sets of defaults. A settings object that lacks a key, or holds an unusable value,
// takes the new module's value (tuning on, offset 12); a program with no settings object at all
// takes tuning off and offset 0.
TEST_F(ButterFilterTest, SettingsKeepTheirTypesRoundTripAndResetWithoutStoredSettings)
{
    // This is a reference to the module's own settings, so the checks after each program load see
    // what the load changed.
    auto& s = twentyFour->getButterSettings();
    EXPECT_TRUE(s.midiTuning);
    EXPECT_EQ(s.cutoffOffset, 12.0f);
    EXPECT_TRUE(s.setState(parseJson(R"({"cutoffOffset": 5, "monoInput": true, "midiTuning": "yes"})")));
    EXPECT_TRUE(s.midiTuning) << "a value of the wrong type keeps the default";
    EXPECT_EQ(s.cutoffOffset, 5.0f);
    EXPECT_TRUE(s.monoInput);
    EXPECT_FALSE(s.approximateCutoff);

    picojson::value first;
    s.getState(first);
    EXPECT_TRUE(first.get("midiTuning").is<bool>());
    EXPECT_TRUE(first.get("cutoffOffset").is<double>());
    EXPECT_TRUE(first.get("approximateCutoff").is<bool>());
    EXPECT_TRUE(first.get("monoInput").is<bool>());
    // Writing, reading back and writing again must give the same text, which catches a value that
    // changes type or precision on the way.
    ASSERT_TRUE(s.setState(first));
    picojson::value second;
    s.getState(second);
    EXPECT_EQ(first.serialize(), second.serialize());
    // The offset was 5 before this call, so the 12 that follows shows a return to the default and
    // not a value left alone.
    EXPECT_TRUE(s.setState(parseJson(R"({"cutoffOffset": 1e300})")));
    EXPECT_EQ(s.cutoffOffset, 12.0f) << "a number beyond a float keeps the default";

    picojson::value program;
    twentyFour->getProgramState(program, false);
    program.get<picojson::object>().erase("pluginSettings");
    ASSERT_TRUE(twentyFour->setProgramStateFromJson(program, false));
    EXPECT_FALSE(s.midiTuning);
    EXPECT_EQ(s.cutoffOffset, 0.0f);
    EXPECT_FALSE(s.approximateCutoff);
    EXPECT_FALSE(s.monoInput);

    // Settings without these keys read as a new module's, not as a program without settings.
    ASSERT_TRUE(s.setState(parseJson("{}")));
    EXPECT_TRUE(s.midiTuning);
    EXPECT_EQ(s.cutoffOffset, 12.0f);
}

// The 24 dB filter runs two equal sections in series, so its figures are twice those of the 12 dB
// one: -3.01 becomes -6.02 at the cutoff and -12.33 becomes about -24.67 an octave above. At ten
// times the cutoff that would be near -82 dB, where only an upper bound is checked.
TEST_F(ButterFilterTest, GainAtProbeFrequenciesFollowsTheDesign)
{
    struct Case {
        const char* name;
        bool is24;
        float highPass;
        std::array<double, 5> expected; // fc/10, fc/2, fc, 2fc, 10fc; NaN: at most −60 dB
    };
    const double none = std::nan("");
    const Case cases[] = {
        { "12 dB low-pass", false, 0.0f, { 0.00, -0.26, -3.01, -12.33, -41.05 } },
        { "12 dB high-pass", false, 1.0f, { -40.01, -12.31, -3.01, -0.26, 0.00 } },
        { "24 dB low-pass", true, 0.0f, { 0.00, -0.53, -6.02, -24.67, none } },
    };
    const double ratios[] = { 0.1, 0.5, 1.0, 2.0, 10.0 };
    FilterGainMeter meter;
    meter.rate = VorButterFilterTestHelpers::kRate;
    for (const auto& c : cases) {
        Engine& m = c.is24 ? static_cast<Engine&>(*twentyFour) : static_cast<Engine&>(*twelve);
        for (int channel = 0; channel < 2; ++channel) {
            meter.channel = channel;
            for (int i = 0; i < 5; ++i) {
                // Rez defaults to 0.5, which lifts the gain at the cutoff, so it is set to 0 to
                // measure the plain response.
                m.setParameter(6, 0.0f);
                m.setParameter(7, c.highPass);
                // The two play calls return different voice types, so both are cast to the common
                // interface for the conditional to have one type.
                Vudarar::IVoice* voice = c.is24 ? static_cast<Vudarar::IVoice*>(play(*twentyFour))
                                                : static_cast<Vudarar::IVoice*>(play(*twelve));
                ASSERT_NE(voice, nullptr);
                const double got = meter.gainDb(renderOf(*voice), VorButterFilterTestHelpers::kFc * ratios[i]);
                m.stopAllVoices(true);
                const double want = c.expected[i];
                if (std::isnan(want))
                    EXPECT_LE(got, -60.0) << c.name << " at " << ratios[i] << " fc";
                else
                    EXPECT_NEAR(got, want, want < -40.0 ? 1.0 : 0.2) << c.name << " at " << ratios[i] << " fc";
            }
        }
    }
}

// The design is warped to the cutoff: a held cutoff passes a partial far above it (near three
// octaves up, where the 24 dB low-pass at Rez 0.5 has taken it down by some 66 dB) at the same
// level at every rate, as it does one an octave below.
TEST_F(ButterFilterTest, AHeldCutoffFiltersAPartialFarAboveItAlikeAtEveryRate)
{
    constexpr float kCutoff = 0.3f;
    constexpr float kRez = 0.5f;
    constexpr double kToleranceDb = 0.1;
    // The second ratio is log2(7.07) = 2.8 octaves above the cutoff.
    const double ratios[] = { 0.5, 7.07 };
    const auto gainsAt = [&](float rate) {
        RatedInstrument rated(rate);
        ModuleHandle<ButterFilter24> m = makeFilter<ButterFilter24>(rated, "rated");
        m->setParameter(5, kCutoff);
        m->setParameter(6, kRez);
        FilterGainMeter meter;
        meter.rate = rate;
        std::vector<double> gains;
        for (const double ratio : ratios) {
            auto* voice = play(*m);
            // ASSERT cannot be used in a function that returns a value, so a missing voice is
            // recorded here and the short vector returned next stops the test at the callers' size
            // checks.
            EXPECT_NE(voice, nullptr);
            if (voice == nullptr)
                return gains;
            // The probe is a multiple of the mapped cutoff in hertz, so each rate is measured at
            // the same absolute frequency.
            gains.push_back(meter.gainDb(renderOf(*voice), m->mappedCutoff(kCutoff) * ratio));
            m->stopAllVoices(true);
        }
        return gains;
    };
    const std::vector<double> reference = gainsAt(VorButterFilterTestHelpers::kRate);
    ASSERT_EQ(reference.size(), std::size(ratios));
    EXPECT_LT(reference[1], -60.0) << "three octaves above the cutoff";
    for (const float rate : { 44100.0f, 96000.0f, 192000.0f }) {
        const std::vector<double> gains = gainsAt(rate);
        ASSERT_EQ(gains.size(), std::size(ratios)) << rate;
        for (std::size_t i = 0; i < gains.size(); ++i)
            EXPECT_NEAR(gains[i], reference[i], kToleranceDb) << ratios[i] << " fc at " << rate << " Hz";
    }
}

// For the 12 dB filter the gain at the cutoff climbs from -3.01 dB at Rez 0 to 4.54 dB at 0.5 and
// 27.60 dB at 1; the 24 dB filter goes from -6.02 dB to 29.54 dB.
TEST_F(ButterFilterTest, ResonanceRaisesTheGainAtTheCutoffThroughInputAndSaturatorGain)
{
    struct Case {
        bool is24;
        float rez;
        double expected;
    };
    const Case cases[] = { { false, 0.5f, 4.54 }, { false, 1.0f, 27.60 }, { true, 1.0f, 29.54 } };
    FilterGainMeter meter;
    meter.rate = VorButterFilterTestHelpers::kRate;
    for (const auto& c : cases) {
        Engine& m = c.is24 ? static_cast<Engine&>(*twentyFour) : static_cast<Engine&>(*twelve);
        m.setParameter(6, c.rez);
        Vudarar::IVoice* voice = c.is24 ? static_cast<Vudarar::IVoice*>(play(*twentyFour))
                                        : static_cast<Vudarar::IVoice*>(play(*twelve));
        EXPECT_NEAR(meter.gainDb(renderOf(*voice), VorButterFilterTestHelpers::kFc), c.expected, 0.2) << c.is24 << " " << c.rez;
        m.stopAllVoices(true);
    }
}

TEST_F(ButterFilterTest, TheResonanceGlidesFromItsStartValueWithAHundredHertzPole)
{
    twelve->setParameter(6, 0.25f);
    auto* voice = play(*twelve);
    ASSERT_NE(voice, nullptr);
    // exp(-2 * pi * 100 / 48000) = exp(-0.01309) = 0.98700.
    EXPECT_NEAR(voice->smoothingCoefficient, 0.98700f, 1e-5);
    EXPECT_EQ(voice->smoothedResonance, 0.25f);
    voice->setModulationValue(6, 0.75f);
    std::vector<float> zeros(1, 0.0f), out(1);
    float* in[2] = { zeros.data(), zeros.data() };
    float* o[2] = { out.data(), out.data() };
    voice->render(in, o, 0, 1);
    // One sample moves the value by 1.3 percent of the distance: -0.5 * 0.987 + 0.75 = 0.2565.
    EXPECT_NEAR(voice->smoothedResonance, (0.25f - 0.75f) * voice->smoothingCoefficient + 0.75f, 1e-7);

    // This module is set up by hand so that Rez is already 0.8 when the voices are restarted. The
    // pooled voice is read without being played, which shows that it does not begin at the default
    // 0.5 and glide from there.
    ModuleHandle<ButterFilter12> fresh(new ButterFilter12(&rig, "fresh"));
    fresh->setParameter(6, 0.8f);
    fresh->start();
    fresh->assignProcessingLevel(VorPlugin::kPerVoiceLevel);
    fresh->restartVoices(false, false);
    // The lease stays in scope until the end of the test, so the pooled voice is read while it is
    // held.
    Vudarar::VoiceManagerLease lease(fresh.get());
    auto* pooled = static_cast<ButterFilter12::FilterVoice*>(lease->getPooledVoice(0));
    EXPECT_EQ(pooled->smoothedResonance, 0.8f) << "a constructed voice starts at the module's Rez";
}

// A low-pass at Rez 0 passes a constant at unit gain, so after one second inputs of 2 and -2 would
// settle at those levels; the clamp leaves 1 and -1.
TEST_F(ButterFilterTest, OutputIsClampedAndMonoInputFeedsBothOutputsFromTheFirstInput)
{
    twentyFour->setParameter(6, 0.0f);
    auto* voice = play(*twentyFour);
    std::vector<float> inL(48000, 2.0f), inR(48000, -2.0f), outL(48000), outR(48000);
    float* in[2] = { inL.data(), inR.data() };
    float* out[2] = { outL.data(), outR.data() };
    voice->render(in, out, 0, 48000);
    EXPECT_FLOAT_EQ(outL.back(), 1.0f);
    EXPECT_FLOAT_EQ(outR.back(), -1.0f);
    twentyFour->stopAllVoices(true);

    // The setting is changed with no voice running, and the next voice is started after it.
    twentyFour->getButterSettings().monoInput = true;
    voice = play(*twentyFour);
    // The right input now differs from the left, so equal outputs can only come from one shared
    // source, and the final 1 shows that it is the constant first input.
    for (std::size_t i = 0; i < inR.size(); ++i)
        inR[i] = static_cast<float>(std::sin(0.37 * static_cast<double>(i)));
    voice->render(in, out, 0, 4800);
    for (std::size_t i = 0; i < 4800; ++i)
        ASSERT_EQ(outL[i], outR[i]) << i;
    EXPECT_FLOAT_EQ(outL[4799], 1.0f);
}

// A constant input tells the two types apart: the low-pass settles at 0.5, while a high-pass would
// settle at 0. Both channels may share one output buffer here because they receive the same input.
TEST_F(ButterFilterTest, HighPassFollowsTheModulesStoredValueNotTheVoices)
{
    twelve->setParameter(6, 0.0f);
    auto* voice = play(*twelve);
    voice->setModulationValue(7, 1.0f);
    std::vector<float> inL(24000, 0.5f), outL(24000);
    float* in[2] = { inL.data(), inL.data() };
    float* out[2] = { outL.data(), outL.data() };
    voice->render(in, out, 0, 24000);
    EXPECT_FALSE(voice->filter.highPass);
    EXPECT_NEAR(outL.back(), 0.5f, 1e-4) << "still the low-pass";
}

TEST_F(ButterFilterTest, DryWetZeroPassesTheInputUnchanged)
{
    twelve->setParameter(3, 0.0f);
    auto* voice = play(*twelve);
    std::vector<float> inL(512), inR(512), outL(512), outR(512);
    for (std::size_t i = 0; i < 512; ++i) {
        inL[i] = static_cast<float>(std::sin(0.1 * static_cast<double>(i)));
        // The channels get different levels so that swapped or mixed channels would fail the exact
        // comparison.
        inR[i] = 0.3f * inL[i];
    }
    float* in[2] = { inL.data(), inR.data() };
    float* out[2] = { outL.data(), outR.data() };
    voice->render(in, out, 0, 512);
    EXPECT_EQ(outL, inL);
    EXPECT_EQ(outR, inR);
}

// An impulse passes the input gain and then each section's first coefficient within one sample.
// The gain is 1 - 0.2 * rez^4, which is 0.9875 at Rez 0.5 and 0.8 at 1. The 24 dB filter
// multiplies by b0 twice, once for each of its two equal sections.
TEST_F(ButterFilterTest, TheResponseStartsAtTheScaledFirstCoefficientAndMovesItsVersion)
{
    for (float rez : { 0.0f, 0.5f, 1.0f }) {
        for (Engine* m : { static_cast<Engine*>(twelve.get()), static_cast<Engine*>(twentyFour.get()) }) {
            const std::uint32_t before = m->getWaveformVersion();
            m->setParameter(6, rez);
            // Each Rez in the loop differs from the one before it, starting from the default 0.5,
            // so every set is a real change and must move the version by exactly one.
            EXPECT_EQ(m->getWaveformVersion(), before + 1);
            // The mix stays at 0.5 while the response is computed, and the expected value below
            // has no mix in it.
            m->setParameter(3, 0.5f);
            EXPECT_EQ(m->getWaveformVersion(), before + 1) << "Dry/Wet leaves the response";
            std::vector<float> response(VorFilter::kImpulseResponseLength);
            m->computeImpulseResponse(response.data());
            Vudarar::Dsp::ButterFilter<float, float, 1> section12;
            Vudarar::Dsp::ButterFilter<float, float, 2> section24;
            // The design takes the cutoff as a fraction of the sample rate, and the coefficients
            // must be updated before b0 is read.
            section12.setCutoffAndResonance(m->mappedCutoff(0.5f) / VorButterFilterTestHelpers::kRate, rez);
            section24.setCutoffAndResonance(m->mappedCutoff(0.5f) / VorButterFilterTestHelpers::kRate, rez);
            section12.updateCoefficients(true);
            section24.updateCoefficients(true);
            const float input = 1.0f - 0.2f * rez * rez * rez * rez;
            const float b0 = m == twelve.get() ? section12.sections[0].b0 : section24.sections[0].b0;
            const float expected = m == twelve.get() ? input * b0 : input * b0 * b0;
            EXPECT_FLOAT_EQ(response[0], expected) << rez;
        }
    }
}

// Two rates, two modules, two filter types, three cutoffs and three Rez values make 72 runs, each
// with its own voice.
TEST_F(ButterFilterTest, TenSecondsOfNoiseStayFiniteAndBoundedAndDecayInSilence)
{
    FilterNoiseRunner runner;
    for (float rate : { 44100.0f, 48000.0f }) {
        RatedInstrument rated(rate);
        ModuleHandle<ButterFilter12> m12 = makeFilter<ButterFilter12>(rated, "a");
        ModuleHandle<ButterFilter24> m24 = makeFilter<ButterFilter24>(rated, "b");
        runner.rate = rate;
        for (Engine* m : { static_cast<Engine*>(m12.get()), static_cast<Engine*>(m24.get()) }) {
            for (float hp : { 0.0f, 1.0f })
                for (float cutoff : { 0.0f, 0.5f, 1.0f })
                    for (float rez : { 0.0f, 0.95f, 1.0f }) {
                        m->setParameter(5, cutoff);
                        m->setParameter(6, rez);
                        m->setParameter(7, hp);
                        // startVoice gives the general voice interface, while trigger is called
                        // through VorVoice; the cast also fails the test if the voice is of
                        // another kind.
                        auto* voice = dynamic_cast<VorPlugin::VorVoice*>(m->startVoice(60, 100, 0, nullptr));
                        ASSERT_NE(voice, nullptr);
                        voice->trigger();
                        const FilterNoiseRun run = runner.run(renderOf(*voice));
                        m->stopAllVoices(true);
                        const std::string what = std::to_string(rate) + " hp " + std::to_string(hp) + " cutoff "
                                                 + std::to_string(cutoff) + " rez " + std::to_string(rez);
                        EXPECT_TRUE(run.allFinite) << what;
                        EXPECT_LE(run.peak, 1.0f) << what;
                        // The decay bound is checked only at the middle cutoff without resonance,
                        // for both the low-pass and the high-pass; the other settings need only
                        // stay finite and within the clamp.
                        if (cutoff == 0.5f && rez == 0.0f) {
                            EXPECT_LT(run.silencePeaks.at(1), 1e-6f) << what;
                        }
                    }
        }
    }
}
