// End-to-end runs of the test host against the product plug-in with a temporary copy of the
// factory content whose initial preset plays the Perinth oscillator.

#include "tests/support/FactoryContentCopy.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#ifdef FELU_PRODUCT_PLUGIN_BINARY

namespace Felu::Test {
namespace {

constexpr double kRate = 48000.0;
constexpr const char* kPreset = "Perinth.mvcp";
constexpr const char* kNote = "69";
// The oscillators run at half the note's frequency: A4 sounds at 220 Hz.
constexpr double kFundamentalHz = 220.0;
constexpr double kPitchTolerance = 0.005;
constexpr double kNoteSeconds = 1.0;
constexpr double kRenderSeconds = 1.5;
constexpr double kSteadyFromSeconds = 0.1;
constexpr std::size_t kSpectrumSize = 32768;
// The output is silent this long after the note-off.
constexpr double kSilentAfterSeconds = 0.01;
constexpr double kSilenceDb = -100.0;
constexpr double kAudibleDb = -40.0;

class PerinthEndToEnd : public FactoryContentCopy {};

} // namespace

TEST_F(PerinthEndToEnd, TheFactoryPresetSoundsAnOctaveBelowTheNoteAndFallsSilentAfterIt)
{
    const WavAudio audio = renderFrom(
        kPreset, noteArgs(kNote, std::to_string(kNoteSeconds), "48000", std::to_string(kRenderSeconds)), "note.wav");
    ASSERT_EQ(audio.channels.size(), 2u);
    for (std::size_t c = 0; c < 2; ++c) {
        const std::vector<float>& x = audio.channels[c];
        ASSERT_GE(x.size(), static_cast<std::size_t>(kRenderSeconds * kRate)) << "channel " << c;
        for (float sample : x)
            ASSERT_TRUE(std::isfinite(sample)) << "channel " << c;
        EXPECT_GT(levelDbBetween(x, kRate, kSteadyFromSeconds, kNoteSeconds, -400.0), kAudibleDb) << "channel " << c;
        const auto from = static_cast<std::ptrdiff_t>(kSteadyFromSeconds * kRate);
        const std::vector<float> steady(x.begin() + from,
                                        x.begin() + from + static_cast<std::ptrdiff_t>(kSpectrumSize));
        EXPECT_NEAR(peakFrequency(steady, kRate, kSpectrumSize), kFundamentalHz, kFundamentalHz * kPitchTolerance)
            << "channel " << c;
        float tail = 0.0f;
        for (auto i = static_cast<std::size_t>((kNoteSeconds + kSilentAfterSeconds) * kRate); i < x.size(); ++i)
            tail = std::max(tail, std::fabs(x[i]));
        EXPECT_LT(20.0 * std::log10(tail + 1e-30f), kSilenceDb) << "channel " << c;
    }
}

} // namespace Felu::Test

#endif
