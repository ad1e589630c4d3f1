#include "dsp/effects/filters/SaturationFilter.h"
#include "tests/dsp/effects/distortion/DriveTestKit.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

using namespace Felu::Test;
using Ysk::Z5M::SaturationFilter;

namespace {

constexpr float kSaturationRate = 48000.0f;

// A patch holding one SaturationFilter created by its type name.
struct SaturationPatch : Drive::PartPatch {
    explicit SaturationPatch(int channels = 2) : Drive::PartPatch("SaturationFilter", kSaturationRate, 128, channels) {}
    SaturationFilter* filter() { return part<SaturationFilter>(); }
    // One frame through the module; answers the fade after it.
    float frame(float x)
    {
        float l = x, r = x, outL = 0.0f, outR = 0.0f;
        float* ins[2] = { &l, &r };
        float* outs[2] = { &outL, &outR };
        std::uint64_t flags = 0;
        filter()->process(ins, outs, 1, &flags, 0);
        return filter()->getFade();
    }
};

float saturationStep(const Ysk::Z5M::vqParameterTypeString* type, int step)
{
    return type->fromStep(step);
}

} // namespace

TEST(SaturationFilter, AModeChangeFadesOutOverThirtyMillisecondsThenBackIn)
{
    for (const bool withIdle : { true, false }) {
        SaturationPatch host;
        ASSERT_NE(host.filter(), nullptr);
        host.prepare();
        // The first block after prepare fades in from silence.
        EXPECT_NEAR(host.frame(0.1f), 1.0f / (0.03f * kSaturationRate), 1e-6f);
        int frames = 1;
        while (host.filter()->getFadeState() != SaturationFilter::kRunning && frames < 10000) {
            host.frame(0.1f);
            ++frames;
        }
        EXPECT_NEAR(frames, 1440, 2);
        host.patch.setPartParameter(0, SaturationFilter::kFilterAlgorithm,
                                    saturationStep(SaturationFilter::typeModes(), 5));
        int out = 0;
        while (host.filter()->getFadeState() != SaturationFilter::kWaiting && out < 10000) {
            host.frame(0.1f);
            ++out;
        }
        EXPECT_NEAR(out, 1440, 2);
        EXPECT_EQ(host.filter()->getFade(), 0.0f);
        EXPECT_EQ(host.filter()->getAppliedMode(), 0);
        if (withIdle) {
            host.patch.idle();
            EXPECT_EQ(host.filter()->getFadeState(), SaturationFilter::kApplied);
        }
        // Without idle the next block applies the setting itself and fades in.
        EXPECT_GT(host.frame(0.1f), 0.0f) << withIdle;
        EXPECT_EQ(host.filter()->getAppliedMode(), 5);
        int in = 1;
        while (host.filter()->getFadeState() != SaturationFilter::kRunning && in < 10000) {
            host.frame(0.1f);
            ++in;
        }
        EXPECT_NEAR(in, 1440, 2);
    }
}

TEST(SaturationFilter, EveryModeAndSaturationStaysFiniteAndBoundedOnWhiteNoise)
{
    for (const float rate : { 44100.0f, 192000.0f }) {
        const std::size_t frames = static_cast<std::size_t>(rate * 0.05f);
        const DspChannels in = Drive::stereo(Drive::noise(0.9f, frames, 1), Drive::noise(0.9f, frames, 2));
        for (int core = 0; core < 2; ++core) {
            for (int mode = 0; mode < SaturationFilter::kNumModes; ++mode) {
                for (int type = 0; type < SaturationFilter::kNumSaturations; ++type) {
                    DspBlockRig rig(rate, 128);
                    SaturationFilter filter(nullptr, nullptr);
                    filter.setParameter(SaturationFilter::kFilterType, static_cast<float>(core));
                    filter.setParameter(SaturationFilter::kFilterAlgorithm,
                                        saturationStep(SaturationFilter::typeModes(), mode));
                    filter.setParameter(SaturationFilter::kDistortionMode,
                                        saturationStep(SaturationFilter::typeSaturations(), type));
                    filter.setParameter(SaturationFilter::kDistortionGain, 1.0f);
                    filter.setParameter(SaturationFilter::kCutoff, 0.6f);
                    filter.setParameter(SaturationFilter::kResonance, 1.0f);
                    filter.prepare(&rig.info);
                    const DspChannels out = rig.rendered(filter, in);
                    ASSERT_TRUE(Drive::finite(out)) << rate << ' ' << core << ' ' << mode << ' ' << type;
                    EXPECT_LT(Drive::peak(out[0]), 64.0f) << rate << ' ' << core << ' ' << mode << ' ' << type;
                }
            }
        }
    }
}

TEST(SaturationFilter, AFourChannelStreamGrowsTheCoresAndFewerNeverShrinkThem)
{
    SaturationPatch host(4);
    SaturationFilter& filter = *host.filter();
    EXPECT_EQ(SaturationFilter(nullptr, nullptr).getChannelCapacity(), 2);
    host.prepare();
    EXPECT_EQ(filter.getChannelCapacity(), 4);
    DspChannels quad(4, Drive::noise(0.5f, 2048, 9));
    DspChannels out(4, std::vector<float>(2048, 0.0f));
    host.rig.render(filter, quad, &out);
    EXPECT_TRUE(Drive::finite(out));
    EXPECT_GT(rmsLinear(out[3], 1024, 2048), 1e-3);
    host.rig.info.numInputs = host.rig.info.numOutputs = 2;
    host.prepare();
    EXPECT_EQ(filter.getChannelCapacity(), 4);
}

TEST(SaturationFilter, ProcessFrameRunsTheVcfCoreWithoutFade)
{
    DspBlockRig rig(kSaturationRate);
    SaturationFilter filter(nullptr, nullptr);
    filter.prepare(&rig.info);
    float peak = 0.0f;
    for (int i = 0; i < 4800; ++i) {
        float in[2] = { (i % 100) < 50 ? 0.5f : -0.5f, 0.0f };
        float out[2] = {};
        filter.processFrame(in, out);
        ASSERT_TRUE(std::isfinite(out[0]));
        peak = std::max(peak, std::fabs(out[0]));
    }
    EXPECT_GT(peak, 0.01f);
    EXPECT_EQ(filter.getFadeState(), SaturationFilter::kApplied);
}

namespace {

// The mix of a four-stage ladder that each mode names: weights of the stage input and of the
// outputs of the four one-pole stages, in the order of the mode list.
constexpr double kModeWeights[SaturationFilter::kNumModes][5] = {
    { 0, 0, 0, 0, 1 },   { 0, 0, 0, 1, 0 },    { 0, 0, 1, 0, 0 },     { 0, 1, 0, 0, 0 },   { 0, 1, -1, 0, 0 },
    { 0, 0, 2, -4, 2 },  { 0, 1, -2, 1, 0 },   { 0, 1, -3, 3, -1 },   { 1, -4, 6, -4, 1 }, { 1, -3, 3, -1, 0 },
    { 1, -2, 1, 0, 0 },  { 1, -1, 0, 0, 0 },   { 1, -2, 2, 0, 0 },    { 1, -3, 5, -4, 2 }, { 0, 1, -2, 2, 0 },
    { 0, 0, 1, -2, 2 },  { 1, -3, 4, -2, 0 },  { 0, 2, -6, 8, -4 },   { 0, 0, 1.5, -1.5, 0 }, { 0, 0, 0, 2, -2 },
    { 1, -3, 6, -4, 0 }, { 0, 1, -3, 6, -4 },  { 1, -4, 9, -10, 4 },
};

// The response in dB that a mode's mix of ideal one-pole lowpasses at `cutoff` has at hz.
double modeReferenceDb(int mode, double hz, double cutoff)
{
    const std::complex<double> stage = 1.0 / std::complex<double>(1.0, hz / cutoff);
    std::complex<double> sum = 0.0, power = 1.0;
    for (int i = 0; i < 5; ++i, power *= stage)
        sum += kModeWeights[mode][i] * power;
    return 20.0 * std::log10(std::abs(sum) + 1e-12);
}

// The gain in dB of a quiet sine of hz through the filter (core, mode, no resonance, no drive),
// measured once the fade-in and the filter have settled.
double saturationGainDb(int core, int mode, double hz)
{
    constexpr float kLevel = 0.1f;
    const std::size_t frames = static_cast<std::size_t>(0.3 * kSaturationRate);
    const std::size_t from = static_cast<std::size_t>(0.2 * kSaturationRate);
    DspBlockRig rig(kSaturationRate, 128);
    SaturationFilter filter(nullptr, nullptr);
    filter.setParameter(SaturationFilter::kFilterType, static_cast<float>(core));
    filter.setParameter(SaturationFilter::kFilterAlgorithm, saturationStep(SaturationFilter::typeModes(), mode));
    filter.setParameter(SaturationFilter::kDistortionGain, 0.0f);
    filter.setParameter(SaturationFilter::kCutoff, std::log(1000.0f / 55.0f) / std::log(20000.0f / 55.0f));
    filter.setParameter(SaturationFilter::kResonance, 0.0f);
    filter.prepare(&rig.info);
    const std::vector<float> x = Drive::sine(hz, kLevel, frames, kSaturationRate);
    const DspChannels out = rig.rendered(filter, Drive::stereo(x, x));
    return 20.0 * std::log10(rmsLinear(out[0], from, frames) / rmsLinear(x, from, frames) + 1e-12);
}

} // namespace

// Each of the 23 modes gives the response of its mix of the four ladder stages, on both cores:
// the level of probe sines from three octaves under the cutoff to three above follows the ideal
// mix of one-pole lowpasses at that cutoff within a few dB where the mix passes, and stays deep
// where the mix cuts (the notch of the band-rejects, the far sides of the band-passes).
TEST(SaturationFilter, EachModeShapesTheResponseItsStageMixGives)
{
    constexpr double kCutoffHz = 1000.0;
    constexpr double kProbes[] = { 125.0, 500.0, 1000.0, 2000.0, 8000.0 };
    // The cores' own cutoff sits a few percent from the nominal one, which moves the steep flanks
    // and the narrow notches: the passing levels are compared, the deep cuts held under -15 dB.
    constexpr double kPassingDb = -12.0, kPassTolerance = 3.0;
    constexpr double kCutDb = -30.0, kCutHeld = -15.0;
    for (int core = 0; core < 2; ++core) {
        for (int mode = 0; mode < SaturationFilter::kNumModes; ++mode) {
            for (const double hz : kProbes) {
                const double reference = modeReferenceDb(mode, hz, kCutoffHz);
                const double measured = saturationGainDb(core, mode, hz);
                if (reference > kPassingDb) {
                    EXPECT_NEAR(measured, reference, kPassTolerance) << "core " << core << ", mode " << mode << ", " << hz << " Hz";
                } else if (reference < kCutDb) {
                    EXPECT_LT(measured, kCutHeld) << "core " << core << ", mode " << mode << ", " << hz << " Hz";
                }
            }
        }
    }
}

// Each saturation type, driven halfway, adds to a clean tone what it names (held steps, coarse
// steps, a rectified copy, clipping, distortion) where the undriven filter passes it clean: the
// power off the tone rises against the same type at no drive. Rectify doubles the tone's
// frequency. (At full drive Resample holds each sample for seconds and Bit Crush steps by more
// than a quiet tone spans, so both fall silent there.)
TEST(SaturationFilter, EachSaturationTypeAddsToAToneWhenDriven)
{
    constexpr double kTone = 220.0;
    const std::size_t frames = static_cast<std::size_t>(0.5 * kSaturationRate);
    const std::size_t window = 16384;
    const std::vector<float> x = Drive::sine(kTone, 0.5f, frames, kSaturationRate);
    const auto spectrumOf = [&](int core, int type, float drive) {
        DspBlockRig rig(kSaturationRate, 128);
        SaturationFilter filter(nullptr, nullptr);
        filter.setParameter(SaturationFilter::kFilterType, static_cast<float>(core));
        filter.setParameter(SaturationFilter::kFilterAlgorithm, saturationStep(SaturationFilter::typeModes(), 2)); // LP2
        filter.setParameter(SaturationFilter::kDistortionMode, saturationStep(SaturationFilter::typeSaturations(), type));
        filter.setParameter(SaturationFilter::kDistortionGain, drive);
        filter.setParameter(SaturationFilter::kCutoff, 1.0f);
        filter.setParameter(SaturationFilter::kResonance, 0.0f);
        filter.prepare(&rig.info);
        const DspChannels out = rig.rendered(filter, Drive::stereo(x, x));
        return powerSpectrum(out[0], frames - window, window);
    };
    const auto offToneDb = [&](const std::vector<double>& spectrum) {
        const double bin = kSaturationRate / static_cast<double>(window);
        double tone = 0.0, rest = 0.0;
        for (std::size_t k = 1; k < spectrum.size(); ++k)
            (std::fabs(static_cast<double>(k) * bin - kTone) < 10.0 ? tone : rest) += spectrum[k];
        return 10.0 * std::log10(rest / tone + 1e-30);
    };
    for (int core = 0; core < 2; ++core) {
        for (int type = 0; type < SaturationFilter::kNumSaturations; ++type) {
            const double clean = offToneDb(spectrumOf(core, type, 0.0f));
            const std::vector<double> driven = spectrumOf(core, type, 0.5f);
            EXPECT_GT(offToneDb(driven) - clean, 10.0) << "core " << core << ", type " << type;
            if (type == 2) {
                EXPECT_GT(bandLevelDb(driven, kSaturationRate, 2 * kTone - 5.0, 2 * kTone + 5.0),
                          bandLevelDb(driven, kSaturationRate, 3 * kTone - 5.0, 3 * kTone + 5.0))
                    << "the rectified tone's second harmonic, core " << core;
            }
        }
    }
}

// A cutoff restored before the first prepare keeps its frequency at the rate prepare gives:
// the filter sounds as one whose cutoff was set after it.
TEST(SaturationFilter, ACutoffSetBeforeThePrepareKeepsItsFrequency)
{
    constexpr float kRate = 96000.0f;
    constexpr float kCutoffValue = 0.4f;
    constexpr int kFrames = 2048;
    constexpr double kToneHz = 2000.0;
    Ysk::Z5M::vqStreamInfo info;
    info.setSampleRate(kRate);
    info.blockSize = kFrames;
    info.numInputs = info.numOutputs = 2;
    SaturationFilter early(nullptr, nullptr);
    early.setParameter(SaturationFilter::kCutoff, kCutoffValue);
    early.prepare(&info);
    SaturationFilter late(nullptr, nullptr);
    late.prepare(&info);
    late.setParameter(SaturationFilter::kCutoff, kCutoffValue);
    std::vector<float> tone(kFrames);
    for (int i = 0; i < kFrames; ++i)
        tone[static_cast<std::size_t>(i)] = 0.25f * static_cast<float>(std::sin(2.0 * M_PI * kToneHz * i / kRate));
    std::vector<float> outs[2][2];
    SaturationFilter* filters[2] = { &early, &late };
    for (int f = 0; f < 2; ++f) {
        std::vector<float> l = tone, r = tone;
        outs[f][0].assign(kFrames, 0.0f);
        outs[f][1].assign(kFrames, 0.0f);
        float* ins[2] = { l.data(), r.data() };
        float* out[2] = { outs[f][0].data(), outs[f][1].data() };
        std::uint64_t flags = 0;
        filters[f]->process(ins, out, kFrames, &flags, 0);
    }
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kFrames; ++i)
            worst = std::max(worst, std::fabs(outs[0][c][static_cast<std::size_t>(i)] - outs[1][c][static_cast<std::size_t>(i)]));
    EXPECT_LE(worst, 1e-6f);
}
