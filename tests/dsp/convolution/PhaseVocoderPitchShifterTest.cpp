/*
 * Checks the pitch shifter from its buffering up to the pitch that comes out. Input is gathered
 * into overlapping frames, each frame is analysed into magnitudes and frequencies per bin, the
 * bins are moved by the shift, and the result is resynthesised. The tests cover the silent start,
 * independence from how the calls are split, refused sizes and unusable shifts, the moving of
 * bins, and the frequency of a shifted sine. makeShifter sets the sample rate and then calls init,
 * which has to succeed before process can give sound.
 */
#include "dsp/convolution/PhaseVocoderPitchShifter.h"

#include "tests/support/ConvolutionReference.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using fftconvolver::PhaseVocoderPitchShifter;

namespace {
namespace PhaseVocoderPitchShifterTestHelpers {
constexpr unsigned kSeed = 1402;
constexpr float kSampleRate = 44100.0f;
} // namespace PhaseVocoderPitchShifterTestHelpers
constexpr double kPi = 3.14159265358979323846;

// The fixed seed gives each test the same signal for a given length, which the exact comparisons
// rely on.
std::vector<float> noise(std::size_t length)
{
    return Felu::Test::uniformNoise(length, PhaseVocoderPitchShifterTestHelpers::kSeed);
}

std::vector<float> sine(double frequency, std::size_t length)
{
    std::vector<float> out(length);
    // The phase is calculated from the index in double precision, so no rounding error builds up
    // over long signals.
    for (std::size_t i = 0; i < length; ++i)
        out[i] = static_cast<float>(0.5 * std::sin(2.0 * kPi * frequency * static_cast<double>(i) / PhaseVocoderPitchShifterTestHelpers::kSampleRate));
    return out;
}

std::unique_ptr<PhaseVocoderPitchShifter> makeShifter(std::int64_t size = 1024, std::int64_t overlap = 32)
{
    auto shifter = std::make_unique<PhaseVocoderPitchShifter>();
    shifter->setSampleRate(PhaseVocoderPitchShifterTestHelpers::kSampleRate);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(shifter->init(size, overlap));
    return shifter;
}

double shiftedPeakFrequency(const std::vector<float>& signal, std::size_t start, std::size_t size)
{
    // The bounds leave out the bins at zero frequency and at half the sample rate.
    return Felu::Test::refinedPeakFrequency(Felu::Test::powerSpectrum(signal, start, size),
                                            PhaseVocoderPitchShifterTestHelpers::kSampleRate, size, 1, size / 2 - 1);
}

} // namespace

// Only the samples before the first frame are silent whatever the input: resynthesis with
// accumulated phases spreads each frame over its whole length, so later early samples are not.
TEST(PhaseVocoderPitchShifter, TheOutputBeforeTheFirstFrameIsZeroWhateverTheInput)
{
    auto shifter = makeShifter();
    // The latency is the frame size less one step: 1024 - 1024 / 32 = 992.
    EXPECT_EQ(shifter->latency(), 992);
    std::vector<float> buffer = noise(3000);
    shifter->process(static_cast<std::int64_t>(buffer.size()), buffer.data(), buffer.data(), 1.5f);
    // This peak is only printed. The check below covers the first 32 samples, one step, which come
    // out before the first frame.
    double early = 0.0;
    for (std::size_t i = 0; i < 992; ++i)
        early = std::max(early, static_cast<double>(std::fabs(buffer[i])));
    std::printf("largest of the first 992 outputs: %g\n", early);
    for (std::size_t i = 0; i < 32; ++i)
        ASSERT_EQ(buffer[i], 0.0f) << i;
    // Keeps the test from passing on an output that is zero throughout.
    bool anyNonZero = false;
    for (std::size_t i = 32; i < buffer.size(); ++i)
        anyNonZero = anyNonZero || buffer[i] != 0.0f;
    EXPECT_TRUE(anyNonZero);
}

TEST(PhaseVocoderPitchShifter, AnySplitIntoCallsAndEmptyCallsGiveTheSameOutput)
{
    const std::vector<float> input = noise(5000);
    auto whole = makeShifter();
    std::vector<float> expected(input.size());
    whole->process(static_cast<std::int64_t>(input.size()), input.data(), expected.data(), 0.8f);

    std::mt19937 random(PhaseVocoderPitchShifterTestHelpers::kSeed);
    // The range includes 0, so empty calls also occur between the others. They add nothing to
    // done, and the loop goes on until the lengths drawn cover the input.
    std::uniform_int_distribution<std::int64_t> pick(0, 400);
    auto split = makeShifter();
    std::vector<float> out(input.size());
    split->process(0, input.data(), out.data(), 0.8f);
    for (std::int64_t done = 0; done < static_cast<std::int64_t>(input.size());) {
        const std::int64_t length = std::min<std::int64_t>(pick(random), static_cast<std::int64_t>(input.size()) - done);
        split->process(length, input.data() + done, out.data() + done, 0.8f);
        done += length;
    }
    // Compared for exact equality: the frames must fall on the same samples however the input is
    // cut up.
    EXPECT_EQ(out, expected) << "seed " << PhaseVocoderPitchShifterTestHelpers::kSeed;

    // After the reset the same shifter must repeat its first output exactly, so nothing of the
    // earlier input or of the accumulated phases may remain.
    split->reset();
    std::vector<float> again = input;
    split->process(static_cast<std::int64_t>(again.size()), again.data(), again.data(), 0.8f);
    EXPECT_EQ(again, expected) << "after reset, in place";
}

TEST(PhaseVocoderPitchShifter, SilenceStaysSilentAndBadShiftsGiveSilentFrames)
{
    const float shifts[] = {1.0f, 2.0f, 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(), 1e30f};
    for (const float shift : shifts) {
        auto shifter = makeShifter(256, 4);
        std::vector<float> silence(2000, 0.0f);
        shifter->process(2000, silence.data(), silence.data(), shift);
        EXPECT_EQ(silence, std::vector<float>(2000, 0.0f)) << shift;
        // Written as a negated comparison so that NaN is caught along with 0 and -1; isfinite adds
        // infinity. 1e30 is a valid shift by this test and is tried with silence only.
        if (!(shift > 0.0f) || !std::isfinite(shift)) {
            std::vector<float> loud = noise(2000);
            shifter->process(2000, loud.data(), loud.data(), shift);
            EXPECT_EQ(loud, std::vector<float>(2000, 0.0f)) << shift;
        }
    }
}

TEST(PhaseVocoderPitchShifter, InitRefusesSizesTheArraysCannotHold)
{
    struct Case { std::int64_t size, overlap; bool accepted; };
    // The accepted sizes are powers of two up to 4096 whose overlap divides them. 8192 is too
    // large, 1000 is no power of two, 3 does not divide 1024, and an overlap of 32 on 16 samples
    // would make the step zero.
    const Case cases[] = {{1024, 32, true}, {2, 1, true}, {4096, 4096, true}, {8192, 4, false}, {1000, 4, false},
                          {0, 1, false},    {-16, 4, false}, {1024, 0, false}, {1024, 3, false}, {16, 32, false}};
    for (const auto& c : cases) {
        PhaseVocoderPitchShifter shifter;
        EXPECT_EQ(shifter.init(c.size, c.overlap), c.accepted) << c.size << "/" << c.overlap;
        std::vector<float> buffer = noise(1000);
        // Runs for accepted sizes too, but only a refused init is required to give zeros.
        shifter.process(static_cast<std::int64_t>(buffer.size()), buffer.data(), buffer.data(), 1.0f);
        if (!c.accepted) {
            EXPECT_EQ(buffer, std::vector<float>(1000, 0.0f)) << c.size << "/" << c.overlap;
        }
    }
}

TEST(PhaseVocoderPitchShifter, BinsAreRemappedByTheShift)
{
    constexpr std::int64_t n = 256;
    const std::vector<float> input = noise(static_cast<std::size_t>(n));
    for (const float shift : {2.0f, 0.5f}) {
        auto shifter = makeShifter(n, 4);
        std::vector<float> out(input.size());
        // The latency is 256 - 64 = 192, so 64 samples complete the first frame and no second one.
        // The arrays read below therefore describe that frame.
        shifter->process(n - shifter->latency(), input.data(), out.data(), shift); // exactly one frame
        const float* magnitude = shifter->analysisMagnitudes();
        const float* frequency = shifter->analysisFrequencies();
        const float* shiftedMagnitude = shifter->synthesisMagnitudes();
        const float* shiftedFrequency = shifter->synthesisFrequencies();
        for (std::int64_t k = 0; k <= n / 2; ++k) {
            SCOPED_TRACE(testing::Message() << "shift " << shift << " bin " << k);
            if (shift == 2.0f) {
                // At shift 2 a bin moves to twice its index, so odd bins receive nothing and bin
                // 10 takes the magnitude of bin 5 with its frequency doubled.
                if (k % 2 == 1 || k / 2 > n / 4) {
                    EXPECT_EQ(shiftedMagnitude[k], 0.0f);
                    continue;
                }
                EXPECT_EQ(shiftedMagnitude[k], magnitude[k / 2]);
                EXPECT_EQ(shiftedFrequency[k], frequency[k / 2] * 2.0f);
            } else if (k < n / 4) {
                // At shift 0.5 two bins fall on one: 6 and 7 both land on 3. Their magnitudes add
                // up, and the frequency comes from the later one. The check stops below n / 4,
                // because for k = 64 the bin 2 * k + 1 = 129 would lie past the last bin, 128.
                EXPECT_EQ(shiftedMagnitude[k], magnitude[2 * k] + magnitude[2 * k + 1]);
                EXPECT_EQ(shiftedFrequency[k], frequency[2 * k + 1] * 0.5f);
            }
        }
    }
}

TEST(PhaseVocoderPitchShifter, AThousandHertzSineComesOutAtTwoThousand)
{
    std::vector<float> buffer = sine(1000.0, 16384);
    auto shifter = makeShifter();
    shifter->process(static_cast<std::int64_t>(buffer.size()), buffer.data(), buffer.data(), 2.0f);
    // Only the second half is measured, well after the start-up. The tolerance is two bins, about
    // 10.8 Hz.
    EXPECT_NEAR(shiftedPeakFrequency(buffer, 8192, 8192), 2000.0, 2 * PhaseVocoderPitchShifterTestHelpers::kSampleRate / 8192);
}
