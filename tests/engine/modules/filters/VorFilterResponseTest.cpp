/*
 * Checks how a filter module turns its impulse response into a decibel curve and when that curve
 * is computed again. A stub filter answers with one scaled impulse, whose spectrum is flat, so the
 * expected curve is a single constant. The tests change the stub's level directly and then have
 * the curve recompute, by refresh() or by handing it a newer version number. One test leaves the
 * module out and feeds a two-sample echo straight to computeResponseCurve.
 */
#include "engine/modules/filters/VorFilter.h"

#include "framework/voices/TuningScale.h"
#include "framework/voices/VoiceManager.h"
#include "tests/support/RatedInstrument.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/TestEffects.h"
#include "tests/support/TestModules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <vector>

using namespace Felu::Test;

namespace {

inline const VorPluginInfo kResponseFilterInfo { "@TestResponse", "Test Response", "Tests", 0x1e, 0, 0.1f };

// A filter whose impulse response is a unit impulse scaled by `level`; parameter 5 shapes
// the response, parameter 6 does not.
class ImpulseFilter : public VorFilter {
public:
    using VorFilter::VorFilter;

    const VorPluginInfo* getPluginInfo() override { return &kResponseFilterInfo; }
    int getNumParameters() override { return 7; }
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override
    {
        return std::make_unique<Vudarar::VoiceManager<GainEffectVoice>>(this, 2, getVoicePoolSize());
    }
    // Counts its calls, so a test can see that creating the curve already runs it once.
    void computeImpulseResponse(float* samples) override
    {
        ++computed;
        for (std::size_t i = 0; i < kImpulseResponseLength; ++i)
            samples[i] = 0.0f;
        samples[0] = level;
    }
    bool changesResponse(int index) override { return index == 5; }

    // Written directly by the tests, not through setParameter, so a new level does not move the
    // waveform version by itself.
    float level = 1.0f;
    int computed = 0;
};

class VorFilterResponseTest : public SingletonFixture {
protected:
    VorFilterResponseTest() { filter->resizeParameters(7); }

    // Declared before the filter, which keeps its address, so it is destroyed after it.
    RatedInstrument instrument { 44100.0f };
    ModuleHandle<ImpulseFilter> filter { new ImpulseFilter(&instrument, "f") };
};

} // namespace

TEST_F(VorFilterResponseTest, AUnitImpulseReadsZeroDecibelsAndSilenceTheFloor)
{
    auto curve = filter->getWaveformProvider(0, 512, 0.0f);
    ASSERT_EQ(curve->getNumSamples(), VorFilter::kResponsePoints);
    EXPECT_EQ(filter->computed, 1) << "computed on creation";
    for (std::size_t i = 0; i < curve->getNumSamples(); ++i)
        EXPECT_NEAR(curve->getSample(i), 0.0f, 1e-4f) << i;
    EXPECT_THROW(curve->getSample(VorFilter::kResponsePoints), std::out_of_range);
    EXPECT_EQ(filter->getNumWaveforms(), 1);
    EXPECT_EQ(filter->getName(0), "Test Response");

    // A zero level gives zero magnitude, which has no finite logarithm; the curve shows its floor
    // of -150 dB instead.
    filter->level = 0.0f;
    curve->refresh();
    for (std::size_t i = 0; i < curve->getNumSamples(); ++i)
        EXPECT_EQ(curve->getSample(i), -150.0f) << i;
}

TEST_F(VorFilterResponseTest, TheLastPointReadsNearBin1234At44100)
{
    // A two-sample echo has notches at odd multiples of rate / 4: the points read them where
    // the default scale puts notes 0 … 128.
    std::vector<float> impulse(VorFilter::kResponseFftSize, 0.0f);
    // Impulses at 0 and 2 give the magnitude 2·|cos(2πf / rate)|: 2, or 6.02 dB, near 0 Hz and
    // nothing at 11025 Hz.
    impulse[0] = 1.0f;
    impulse[2] = 1.0f;
    std::vector<float> points(VorFilter::kResponsePoints);
    std::vector<float> positions;
    const Vudarar::TuningScale& scale = Vudarar::TuningScale::getDefault();
    VorFilter::computeResponseCurve(
        impulse.data(), points.data(), points.size(),
        [&](float note) {
            // The position is the frequency in units of 44100 / 4096, about 10.77 Hz, so 1234 is
            // about 13286 Hz. There the echo's magnitude is about 0.63, near -4 dB.
            positions.push_back(scale.getNoteFrequency(note) * 4096.0f / 44100.0f);
            return scale.getNoteFrequency(note);
        },
        44100.0f);
    ASSERT_EQ(positions.size(), VorFilter::kResponsePoints);
    EXPECT_NEAR(positions.back(), 1234.0f, 1.0f);
    EXPECT_NEAR(points[0], 20.0f * std::log10(2.0f), 0.05f) << "the low end reads the doubled level";
    EXPECT_LT(points.back(), points[0]) << "beyond the notch at 11025 Hz the level stays below the low end";
}

TEST_F(VorFilterResponseTest, OnlyResponseParametersMoveTheVersionAndAnOldProviderRecomputes)
{
    auto curve = filter->getWaveformProvider(0, 256, 0.0f);
    const std::uint32_t start = filter->getWaveformVersion();
    filter->setParameter(6, 0.7f);
    EXPECT_EQ(filter->getWaveformVersion(), start);
    filter->setParameter(5, 0.7f);
    EXPECT_EQ(filter->getWaveformVersion(), start + 1);
    filter->level = 0.5f;
    // The version has moved on since the provider was created, so this call recomputes the curve
    // and returns true; level 0.5 then reads as -6.02 dB.
    EXPECT_TRUE(curve->setDataVersion(static_cast<std::int32_t>(filter->getWaveformVersion())));
    EXPECT_NEAR(curve->getSample(100), 20.0f * std::log10(0.5f), 1e-3f);
}
