/*
 * Drives the vocoder with synthetic signals, the left input as modulator and the right as carrier
 * unless a setting swaps them, and checks both its output and its inner state. preparedVocoder
 * applies settings and prepares an instance, and runVocoder then feeds it blocks from two
 * per-sample generators and collects the stereo output. State persists between runs on one
 * instance, so several tests charge the vocoder first, change a parameter, and run it again to see
 * what was kept or cleared.
 */
#include "dsp/effects/vocal/Vocoder.h"
#include "tests/support/SignalLevels.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace Ysk::Z5M;
using Felu::Test::StereoSignal;
using Felu::Test::rmsLinear;

namespace {
namespace VocoderTestHelpers {
constexpr int kBlock = 128;

// Returns a generator that captures both numbers by value, so it can outlive this call.
auto pulseTrain(float hz, float rate)
{
    return [hz, rate](int i) {
        // The period may be fractional, yet one sample in each falls within the first unit. At
        // 44100 Hz, 150 Hz gives pulses at 0, 294 and 588, while 110 Hz has a period of about
        // 400.9 and pulses at 0, 401 and 802.
        const float period = rate / hz;
        return std::fmod(static_cast<float>(i), period) < 1.0f ? 0.8f : 0.0f;
    };
}

// Pulses at `hz` through two resonators (a voice saying a vowel with formants f1 and f2).
std::vector<float> vowel(float hz, float f1, float f2, float rate, int frames)
{
    std::vector<float> x(static_cast<std::size_t>(frames));
    const auto pulses = pulseTrain(hz, rate);
    double a1 = 0.0, a2 = 0.0, b1 = 0.0, b2 = 0.0;
    const auto coefficients = [rate](double f, double& c1, double& c2) {
        // The pole radius sets how fast a resonator rings down, here for a bandwidth of about 80
        // Hz. At 44100 Hz it is about 0.994, and staying below 1 keeps the recursion stable.
        const double radius = std::exp(-3.141592653589793 * 80.0 / rate);
        c1 = 2.0 * radius * std::cos(2.0 * 3.141592653589793 * f / rate);
        c2 = -radius * radius;
    };
    double p1, q1, p2, q2;
    coefficients(f1, p1, q1);
    coefficients(f2, p2, q2);
    for (int i = 0; i < frames; ++i) {
        const double e = pulses(i);
        // The two resonators run in parallel on the same pulse, each with its own two past
        // outputs. The older output must be shifted along before the newer one is overwritten, or
        // both taps would hold the same sample.
        const double y1 = e + p1 * a1 + q1 * a2;
        a2 = a1;
        a1 = y1;
        const double y2 = e + p2 * b1 + q2 * b2;
        b2 = b1;
        b1 = y2;
        x[static_cast<std::size_t>(i)] = static_cast<float>(0.02 * (y1 + y2));
    }
    return x;
}
} // namespace VocoderTestHelpers

// The caller supplies the stream record and keeps it alive. The tests declare it ahead of the
// vocoder, so it is destroyed after it.
std::unique_ptr<Vocoder> preparedVocoder(vqStreamInfo& info, float rate, const std::vector<std::pair<int, float>>& settings = {})
{
    info.setSampleRate(rate);
    info.blockSize = VocoderTestHelpers::kBlock;
    auto vocoder = std::make_unique<Vocoder>(nullptr, nullptr);
    // Settings go in before prepare, so the first block already runs with them and no test sees a
    // change from the defaults in its output.
    for (const auto& [index, value] : settings)
        vocoder->setParameter(index, value);
    vocoder->prepare(&info);
    return vocoder;
}

// Runs `frames` through the vocoder with the left and right inputs generated per frame.
template <typename Left, typename Right>
StereoSignal runVocoder(Vocoder& vocoder, int frames, Left left, Right right, int start = 0)
{
    // The output comes in whole blocks, so a length that is not a multiple of 128 is rounded up:
    // 44100 frames run as 345 blocks, or 44160 samples. A nonzero start offsets the index given to
    // the generators, letting a later run carry on the phase of an earlier one.
    StereoSignal run;
    std::vector<float> l(VocoderTestHelpers::kBlock), r(VocoderTestHelpers::kBlock), outL(VocoderTestHelpers::kBlock), outR(VocoderTestHelpers::kBlock);
    for (int at = 0; at < frames; at += VocoderTestHelpers::kBlock) {
        for (int i = 0; i < VocoderTestHelpers::kBlock; ++i) {
            l[static_cast<std::size_t>(i)] = left(start + at + i);
            r[static_cast<std::size_t>(i)] = right(start + at + i);
        }
        float* in[2] = { l.data(), r.data() };
        float* out[2] = { outL.data(), outR.data() };
        vocoder.process(in, out, VocoderTestHelpers::kBlock, nullptr, 0);
        run.left.insert(run.left.end(), outL.begin(), outL.end());
        run.right.insert(run.right.end(), outR.begin(), outR.end());
    }
    return run;
}

} // namespace

TEST(Vocoder, DecimationFollowsTheRateAndNeverFallsToZero)
{
    // The expected factors give band rates of 22050, 24000, 32000, 24000, 16000 and 24000 Hz. The
    // 16 kHz case holds the lower limit, a factor of one.
    const std::pair<float, int> cases[] = { { 44100.0f, 2 }, { 48000.0f, 2 }, { 32000.0f, 1 }, { 96000.0f, 4 },
                                            { 16000.0f, 1 }, { 192000.0f, 8 } };
    for (const auto& [rate, r] : cases) {
        vqStreamInfo info;
        auto vocoder = preparedVocoder(info, rate);
        EXPECT_EQ(vocoder->getDecimation(), r) << rate;
        const StereoSignal run = runVocoder(*vocoder, static_cast<int>(rate), VocoderTestHelpers::pulseTrain(150.0f, rate), VocoderTestHelpers::pulseTrain(110.0f, rate));
        bool finite = true;
        for (const float v : run.left)
            finite = finite && std::isfinite(v);
        EXPECT_TRUE(finite) << rate;
        // Finite output could still be silence, so the second half must also carry some level.
        EXPECT_GT(rmsLinear(run.left, run.left.size() / 2), 1e-4) << rate;
    }
}

TEST(Vocoder, BandCountsGrowByClearingAndShrinkByKeepingTheRest)
{
    using VocoderTestHelpers::kBlock;
    using VocoderTestHelpers::pulseTrain;
    // Band 20 stands for the bands that drop out when the count goes from 24 to 4, and band 2 for
    // those that stay. The first run charges both envelopes, so that keeping and clearing can be
    // told apart later.
    vqStreamInfo info;
    auto vocoder = preparedVocoder(info, 44100.0f, { { Vocoder::kBands, 1.0f } });
    const auto modulator = pulseTrain(150.0f, 44100.0f);
    const auto carrier = pulseTrain(110.0f, 44100.0f);
    const auto silence = [](int) { return 0.0f; };
    runVocoder(*vocoder, 8192, modulator, carrier);
    EXPECT_EQ(vocoder->getActiveBands(), 24);
    const float high = vocoder->getBand(20).envelope;
    EXPECT_GT(high, 1e-4f);
    // Lowering keeps the remaining bands running where they were: over a silent block their
    // envelopes only fall by their release.
    const float low = vocoder->getBand(2).envelope;
    vocoder->setParameter(Vocoder::kBands, 0.0f);
    runVocoder(*vocoder, kBlock, silence, carrier, 8192);
    EXPECT_EQ(vocoder->getActiveBands(), 4);
    EXPECT_GT(vocoder->getBand(2).envelope, 0.5f * low);
    runVocoder(*vocoder, 8192, silence, carrier, 8192);
    EXPECT_EQ(vocoder->getBand(20).envelope, high); // idle, untouched
    // Raising clears the bands that come back: with a silent modulator they stay at rest.
    vocoder->setParameter(Vocoder::kBands, 1.0f);
    // A single block leaves little time for a release to hide a missed clear: the old envelope was
    // above 1e-4 and would have to fall more than a hundredfold within 128 samples to pass.
    runVocoder(*vocoder, kBlock, silence, carrier);
    EXPECT_EQ(vocoder->getActiveBands(), 24);
    EXPECT_LT(vocoder->getBand(20).envelope, 1e-6f);
}

TEST(Vocoder, ReleaseAtTheTopHoldsTheEnvelopes)
{
    vqStreamInfo info;
    // The setting stops just short of 1, so the hold must already apply at 0.995. A release of
    // zero here means that the envelope does not fall at all, not that it falls at once.
    auto vocoder = preparedVocoder(info, 44100.0f, { { Vocoder::kRelease, 0.995f } });
    EXPECT_EQ(vocoder->getRelease(), 0.0f);
    runVocoder(*vocoder, 8192, VocoderTestHelpers::pulseTrain(150.0f, 44100.0f), VocoderTestHelpers::pulseTrain(110.0f, 44100.0f));
    std::vector<float> before;
    for (int i = 0; i < vocoder->getActiveBands(); ++i)
        before.push_back(vocoder->getBand(i).envelope);
    runVocoder(*vocoder, 8192, [](int) { return 0.0f; }, VocoderTestHelpers::pulseTrain(110.0f, 44100.0f));
    // An envelope may still rise during the silent run, but it may not end below its value at the
    // start.
    for (int i = 0; i < vocoder->getActiveBands(); ++i)
        EXPECT_GE(vocoder->getBand(i).envelope, before[static_cast<std::size_t>(i)]) << i;
}

TEST(Vocoder, TheModulatorSideSwapsTheRolesAndBothOutputsCarryTheSameSignal)
{
    using VocoderTestHelpers::pulseTrain;
    // Mode 0 is the digital engine and mode 1 the analog one. The second instance gets both the
    // swapped inputs and the swapped role, so the two swaps cancel and the samples must match
    // exactly, without a tolerance.
    for (const float mode : { 0.0f, 1.0f }) {
        vqStreamInfo a;
        vqStreamInfo b;
        auto left = preparedVocoder(a, 44100.0f, { { Vocoder::kMode, mode }, { Vocoder::kCarMix, 0.3f } });
        auto right = preparedVocoder(b, 44100.0f, { { Vocoder::kMode, mode }, { Vocoder::kCarMix, 0.3f }, { Vocoder::kModulator, 1.0f } });
        const StereoSignal one = runVocoder(*left, 8192, pulseTrain(150.0f, 44100.0f), pulseTrain(110.0f, 44100.0f));
        const StereoSignal other = runVocoder(*right, 8192, pulseTrain(110.0f, 44100.0f), pulseTrain(150.0f, 44100.0f));
        EXPECT_EQ(one.left, other.left) << mode;
        EXPECT_EQ(one.left, one.right) << mode;
        EXPECT_EQ(other.left, other.right) << mode;
    }
}

TEST(Vocoder, TheDigitalEngineImposesTheModulatorsFormantsAndSkipsResamplingWithoutAShift)
{
    constexpr float kRate = 44100.0f;
    constexpr int kFrames = 3 * 44100;
    const std::vector<float> voice = VocoderTestHelpers::vowel(150.0f, 700.0f, 1200.0f, kRate, kFrames);
    vqStreamInfo info;
    auto vocoder = preparedVocoder(info, kRate, { { Vocoder::kMode, 0.0f }, { Vocoder::kVocHigh, 0.0f } });
    const StereoSignal run = runVocoder(*vocoder, kFrames, [&](int i) { return voice[static_cast<std::size_t>(i)]; },
                                      VocoderTestHelpers::pulseTrain(110.0f, kRate));
    EXPECT_EQ(vocoder->getResampledFrames(), 0);
    // The first second is dropped so that the spectrum shows the settled sound and not the onset.
    const std::vector<float> steady(run.left.begin() + kFrames / 3, run.left.end());
    const std::vector<double> spectrum = welchSpectrum(steady, 8192);
    const double binHz = kRate / 8192.0;
    // The carrier's harmonics sample the envelope every 110 Hz; its peaks lie near the formants.
    std::vector<double> harmonic;
    for (int k = 1; k * 110.0 < 2000.0; ++k) {
        // A harmonic rarely lands on a bin centre, so the strongest of three neighbouring bins is
        // taken. Bins are about 5.38 Hz wide, which puts 110 Hz at 20.4, and bins 19 to 21 are
        // searched.
        const auto bin = static_cast<std::size_t>(std::lround(k * 110.0 / binHz));
        harmonic.push_back(std::max({ spectrum[bin - 1], spectrum[bin], spectrum[bin + 1] }));
    }
    // Entry k holds harmonic k + 1, hence the offset when a peak is turned back into hertz. The
    // two end entries have only one neighbour and cannot count as peaks.
    std::vector<double> peaks;
    for (std::size_t k = 1; k + 1 < harmonic.size(); ++k)
        if (harmonic[k] > harmonic[k - 1] && harmonic[k] >= harmonic[k + 1])
            peaks.push_back(static_cast<double>(k + 1) * 110.0);
    // The 15 % margin allows for the coarse 110 Hz sampling: for 700 Hz it accepts 595 to 805 Hz,
    // where the harmonics at 660 and 770 Hz lie.
    const auto near = [&](double formant) {
        for (const double p : peaks)
            if (std::fabs(p - formant) <= 0.15 * formant)
                return true;
        return false;
    };
    EXPECT_TRUE(near(700.0)) << peaks.size();
    EXPECT_TRUE(near(1200.0)) << peaks.size();

    // A second instance with a formant shift shows that the zero count above comes from the
    // missing shift and not from a counter that never moves.
    vqStreamInfo shiftedInfo;
    auto shifted = preparedVocoder(shiftedInfo, kRate, { { Vocoder::kMode, 0.0f }, { Vocoder::kFormant, 0.75f } });
    runVocoder(*shifted, 8192, [&](int i) { return voice[static_cast<std::size_t>(i)]; }, VocoderTestHelpers::pulseTrain(110.0f, kRate));
    EXPECT_GT(shifted->getResampledFrames(), 0);
}

TEST(Vocoder, AnEngineSwitchClearsTheOtherEnginesStateStepByStep)
{
    using VocoderTestHelpers::kBlock;
    using VocoderTestHelpers::pulseTrain;
    vqStreamInfo info;
    // Without settings the vocoder starts in the analog engine, so the switch below leaves 24 used
    // bands to clear.
    auto vocoder = preparedVocoder(info, 44100.0f);
    EXPECT_EQ(vocoder->getPendingBandClears(), 0);
    runVocoder(*vocoder, 4096, pulseTrain(150.0f, 44100.0f), pulseTrain(110.0f, 44100.0f));
    vocoder->setParameter(Vocoder::kMode, 0.0f); // to "Digital": the bands clear one a block
    // The count is read before any block runs: setParameter only queues the clearing, and process
    // works it off.
    EXPECT_EQ(vocoder->getPendingBandClears(), 24);
    for (int block = 1; block <= 24; ++block) {
        const StereoSignal run = runVocoder(*vocoder, kBlock, pulseTrain(150.0f, 44100.0f), pulseTrain(110.0f, 44100.0f));
        EXPECT_EQ(vocoder->getPendingBandClears(), 24 - block);
        for (const float v : run.left)
            ASSERT_TRUE(std::isfinite(v));
    }
    vocoder->setParameter(Vocoder::kMode, 1.0f); // back to "Analog": the frames clear one entry a step
    EXPECT_EQ(vocoder->getPendingFrameClears(), 720);
    runVocoder(*vocoder, 2 * kBlock, pulseTrain(150.0f, 44100.0f), pulseTrain(110.0f, 44100.0f));
    // 256 samples make 128 steps, leaving 592 of the 720 entries. The next 4096 samples make 2048
    // steps, more than enough to finish.
    EXPECT_EQ(vocoder->getPendingFrameClears(), 720 - kBlock); // one step every 2 samples
    const StereoSignal run = runVocoder(*vocoder, 4096, pulseTrain(150.0f, 44100.0f), pulseTrain(110.0f, 44100.0f));
    EXPECT_EQ(vocoder->getPendingFrameClears(), 0);
    for (const float v : run.left)
        ASSERT_TRUE(std::isfinite(v));
}

// The band bank runs at the same decimated rate at 48, 96 and 192 kHz and the splits sit at fixed
// frequencies, so the same audible input (a saw's partials up to 20 kHz, carrier and modulator
// alike) plays at the same level at every rate, the high band at full gain included: what a
// higher rate adds to it comes from partials of the input above the audible band.
TEST(Vocoder, ASawOfAudiblePartialsPlaysAtTheSameLevelAtEveryRate)
{
    constexpr double kHertz = 1046.5;
    // This top lies below half of 44100 Hz, the lowest rate tested, so no partial aliases. The saw
    // has 19 partials at every rate, the last at 19883.5 Hz.
    constexpr double kTopHertz = 20000.0;
    constexpr double kAmplitude = 0.3;
    constexpr float kReferenceRate = 48000.0f;
    constexpr double kToleranceDb = 0.5;
    static constexpr float kAnalog = 1.0f; // "Mode" "Analog"
    struct Case {
        const char* what;
        float vocoderHigh;
    };
    const Case cases[] = {
        { "high band at its default", 0.5f },
        { "no high band", 0.0f },
    };
    const auto levelDb = [&](const Case& c, float rate) {
        // About a second, in whole blocks.
        const int frames = static_cast<int>(rate) / VocoderTestHelpers::kBlock * VocoderTestHelpers::kBlock;
        // The frame count was cut down to whole blocks, 44032 at 44100 Hz, so runVocoder asks for
        // no index past the end of the saw.
        std::vector<float> saw(static_cast<std::size_t>(frames));
        for (int i = 0; i < frames; ++i) {
            double sum = 0.0;
            for (int k = 1; k * kHertz < kTopHertz; ++k)
                sum += std::sin(2.0 * Felu::Test::kTestPi * k * kHertz * i / rate) / k;
            saw[static_cast<std::size_t>(i)] = static_cast<float>(kAmplitude * sum);
        }
        vqStreamInfo info;
        auto vocoder = preparedVocoder(info, rate, { { Vocoder::kMode, kAnalog }, { Vocoder::kVocHigh, c.vocoderHigh } });
        const auto input = [&](int i) { return saw[static_cast<std::size_t>(i)]; };
        const StereoSignal run = runVocoder(*vocoder, frames, input, input);
        // The second half: the envelopes have settled.
        return 20.0 * std::log10(rmsLinear(run.left, run.left.size() / 2));
    };
    for (const auto& c : cases) {
        const double reference = levelDb(c, kReferenceRate);
        // Two silent renders would also agree with each other, so the reference must first be
        // clearly audible.
        EXPECT_GT(reference, -40.0) << c.what;
        for (const float rate : { 44100.0f, 96000.0f, 192000.0f })
            EXPECT_NEAR(levelDb(c, rate), reference, kToleranceDb) << c.what << " at " << rate << " Hz";
    }
}
