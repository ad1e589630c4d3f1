/*
 * Checks the decibel curve that is drawn for biquad filters: where its points lie, what level they
 * show and when they are computed again. Most tests take the curve from a three-band equaliser
 * through getWaveformProvider and read it at once; others build a provider directly over a filter
 * section and call refresh before reading. Each point stands for a span of frequencies rather than
 * a single one, so a peak or an edge between two points still counts. Two static functions,
 * response for one angular frequency and peakResponse for an interval, are also tested on bare
 * coefficients.
 */
#include "engine/modules/effects/builtin/levels/BiquadVisualizerSampleProvider.h"

#include "dsp/filters/C3BandEQ.h"
#include "engine/modules/effects/builtin/levels/ThreeBandsEqEffect.h"
#include "tests/support/EffectRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

using namespace Felu::Test;
using Vor::ThreeBandsEqEffect;

namespace {

class BiquadVisualizerSampleProviderTest : public SingletonFixture {
protected:
    // Each call makes a new provider, which matters for whatever is fixed at creation, such as the
    // accuracy. Parameters and settings therefore have to be set before the call.
    std::unique_ptr<Vudarar::SampleProvider> curve(std::size_t points = 100)
    {
        auto* eq = static_cast<ThreeBandsEqEffect*>(rig.effect.get());
        return eq->getWaveformProvider(0, points, 0.0f);
    }

    static std::vector<float> valuesOf(const Vudarar::SampleProvider& provider)
    {
        std::vector<float> values;
        for (std::size_t i = 0; i < provider.getNumSamples(); ++i)
            values.push_back(provider.getSample(i));
        return values;
    }

    EffectRig rig { ThreeBandsEqEffect::kTag };
};

// A section whose own rate differs from its biquad rate, drawn through a temporary section.
struct RetunedLowPass : Vudarar::Dsp::BiquadFilter<float, float> {
    RetunedLowPass() : Vudarar::Dsp::BiquadFilter<float, float>(44100.0f) {}
    // The provider reads this field: its request carries 48000, not the 44100 given to the base.
    float rate = 48000.0f;
};

} // namespace

TEST_F(BiquadVisualizerSampleProviderTest, PointsSpreadLogarithmicallyFrom25Hz)
{
    Vudarar::Dsp::C3BandEQ<float> flat;
    flat.updateCoefficients(false);
    Vor::BiquadVisualizerSampleProvider<Vudarar::Dsp::C3BandEQ<float>, float> provider(&flat, 100, 0);
    const std::vector<float>& f = provider.getFrequencies();
    ASSERT_EQ(f.size(), 100u);
    EXPECT_EQ(f[0], 25.0f);
    // Point i of n lies at 25 * 800^(i/n) Hz, so point 50 of 100 is 25 * 28.28 = 707.1. The
    // exponent stops at 0.99, which puts the last point near 18.7 kHz and leaves 20 kHz itself
    // out.
    EXPECT_NEAR(f[50], 707.1f, 0.1f);
    EXPECT_LT(f[99], 20000.0f);
    EXPECT_NEAR(f[99], 25.0 * std::pow(800.0, 0.99), 0.05);
    provider.refresh();
    EXPECT_EQ(provider.getRequest().rate, 44100.0f);
    EXPECT_EQ(provider.getRequest().count, 100u);
    // The request points into the provider's own frequency table and holds no copy of it.
    EXPECT_EQ(provider.getRequest().frequencies, f.data());
    for (std::size_t i = 0; i < 100; ++i)
        EXPECT_NEAR(provider.getSample(i), 0.0f, 1e-4f) << i;
}

TEST_F(BiquadVisualizerSampleProviderTest, TheLowBandCutShowsOnTheCurve)
{
    rig.effect->setParameter(ThreeBandsEqEffect::kLowGain, 0.0f);
    auto provider = curve();
    const std::vector<float> values = valuesOf(*provider);
    EXPECT_NEAR(values.front(), -40.9f, 0.1f);
    // The point nearest 194 Hz.
    const std::size_t nearest =
        static_cast<std::size_t>(std::lround(100.0 * std::log(193.6 / 25.0) / std::log(800.0)));
    EXPECT_NEAR(values[nearest], -24.0f, 1.0f);
    EXPECT_NEAR(values.back(), 0.0f, 0.05f);
    EXPECT_NEAR(values[values.size() - 2], 0.0f, 0.05f);
}

TEST_F(BiquadVisualizerSampleProviderTest, TheCurveRefreshesWithTheModulesVersionOnly)
{
    auto provider = curve();
    EXPECT_EQ(provider->dataVersion, static_cast<std::int32_t>(static_cast<ThreeBandsEqEffect*>(rig.effect.get())
                                                                    ->getWaveformVersion()));
    // Taken before any parameter moves, as plain values, so the later refresh cannot change them.
    const std::vector<float> flat = valuesOf(*provider);
    const auto version = [this] {
        return static_cast<std::int32_t>(static_cast<ThreeBandsEqEffect*>(rig.effect.get())->getWaveformVersion());
    };
    rig.effect->setParameter(VorEffect::kDryWetParameter, 0.2f);
    // Dry/Wet does not alter the shape of the filter, so the version stands still and the provider
    // reports that nothing was refreshed. The high gain does alter it, and full travel lifts the
    // top to about 6 dB.
    EXPECT_FALSE(provider->setDataVersion(version()));
    rig.effect->setParameter(ThreeBandsEqEffect::kHighGain, 1.0f);
    EXPECT_TRUE(provider->setDataVersion(version()));
    EXPECT_NEAR(provider->getSample(99), 6.0f, 0.3f);
    EXPECT_NEAR(flat[99], 0.0f, 1e-4f);
}

TEST_F(BiquadVisualizerSampleProviderTest, TheCurveIsTheSameAtEveryEngineRate)
{
    rig.effect->setParameter(ThreeBandsEqEffect::kLowGain, 0.3f);
    rig.effect->setParameter(ThreeBandsEqEffect::kHighGain, 0.95f);
    const std::vector<float> at44 = valuesOf(*curve());
    for (float rate : { 48000.0f, 96000.0f }) {
        // The plugin and the effect are both moved to the new rate. The curves are then compared
        // for exact equality, so no part of the drawing may depend on the engine rate.
        rig.instrument.plugin->setSampleRate(rate);
        rig.effect->setSampleRate(rate);
        ASSERT_EQ(rig.effect->getSampleRate(), rate);
        EXPECT_EQ(valuesOf(*curve()), at44) << rate;
    }
}

TEST_F(BiquadVisualizerSampleProviderTest, AccuracyIsTakenFromTheSettingsWhenTheCurveIsMade)
{
    rig.effect->setParameter(ThreeBandsEqEffect::kLowGain, 0.0f);
    const std::vector<float> exact = valuesOf(*curve());
    ASSERT_TRUE(rig.setSettings(R"({"accuracy": 1})"));
    auto fastCurve = curve();
    ASSERT_TRUE(rig.setSettings(R"({"accuracy": 0})"));
    // The settings already say 0 again when this refresh runs. The curve still differs from the
    // exact one, which shows that the provider keeps the accuracy it was made with instead of
    // reading the settings anew.
    fastCurve->refresh();
    const std::vector<float> fast = valuesOf(*fastCurve);
    EXPECT_NE(fast, exact);
    EXPECT_NEAR(fast[20], exact[20], 2.0f);
}

TEST_F(BiquadVisualizerSampleProviderTest, AnotherRateIsDrawnThroughATemporarySection)
{
    RetunedLowPass lowPass;
    lowPass.type = RetunedLowPass::LowPass;
    lowPass.frequency = 1000.0f;
    lowPass.computeCoefficients();
    for (std::int32_t accuracy : { 0, 1 }) {
        Vor::BiquadVisualizerSampleProvider<RetunedLowPass, float> provider(&lowPass, 400, accuracy);
        provider.refresh();
        EXPECT_EQ(provider.getRequest().rate, 48000.0f);
        // A low-pass deviates most at the upper end of each span: point i reads the
        // response of the section designed at 48 kHz at point i + 1.
        Vudarar::Dsp::BiquadFilter<float, float> reference(48000.0f);
        reference.type = RetunedLowPass::LowPass;
        reference.frequency = 1000.0f;
        // The reference must use the same design routine as the provider, since the fast and the
        // exact coefficients differ.
        if (accuracy != 0)
            reference.computeCoefficientsFast();
        else
            reference.computeCoefficients();
        using Provider = Vor::BiquadVisualizerSampleProvider<RetunedLowPass, float>;
        const Provider::Coefficients c { reference.b0, reference.b1, reference.b2, reference.a1, reference.a2 };
        const std::vector<float>& f = provider.getFrequencies();
        // The angular frequency is 2 * pi * f / 48000 in radians per sample. The three points
        // sample the pass band near 30 Hz, the approach to the cutoff near 720 Hz, and the slope
        // near 3.8 kHz.
        for (std::size_t i : { std::size_t { 10 }, std::size_t { 200 }, std::size_t { 300 } })
            EXPECT_NEAR(provider.getSample(i), Provider::response(c, 6.2831855f * f[i + 1] / 48000.0f), 1e-4f)
                << accuracy << " point " << i;
    }
}

TEST_F(BiquadVisualizerSampleProviderTest, ThePeakSearchFindsANarrowBumpBetweenPoints)
{
    using Provider = Vor::BiquadVisualizerSampleProvider<Vudarar::Dsp::C3BandEQ<float>, double>;
    Vudarar::Dsp::BiquadFilter<double, double> peak(44100.0);
    peak.type = Vudarar::Dsp::BiquadFilter<float, float>::Peak;
    peak.frequency = 1000.0f;
    peak.q = 20.0f;
    peak.gainDb = 12.0f;
    peak.computeCoefficients();
    const Provider::Coefficients c { peak.b0, peak.b1, peak.b2, peak.a1, peak.a2 };
    // The interval runs from 900 to 1150 Hz around a narrow 12 dB bump at 1 kHz. Both ends stay
    // below 3 dB, so looking at the ends alone would miss it; the search inside has to find it.
    const double lo = 6.2831855 * 900.0 / 44100.0;
    const double hi = 6.2831855 * 1150.0 / 44100.0;
    EXPECT_LT(Provider::response(c, lo), 3.0);
    EXPECT_LT(Provider::response(c, hi), 3.0);
    EXPECT_NEAR(Provider::peakResponse(c, lo, hi), 12.0, 0.1);
    const Provider::Coefficients silent { 0.0, 0.0, 0.0, 0.0, 0.0 };
    // With all coefficients zero the response would be minus infinity in decibels; it is held at
    // -150.
    EXPECT_EQ(Provider::response(silent, 0.5), -150.0);
}

TEST_F(BiquadVisualizerSampleProviderTest, ACurveOfNoPointsIsEmpty)
{
    auto provider = curve(0);
    EXPECT_EQ(provider->getNumSamples(), 0u);
    // Refreshing an empty curve must do nothing harmful, while reading from it throws instead of
    // returning a made-up level.
    provider->refresh();
    EXPECT_THROW(provider->getSample(0), std::out_of_range);
}
