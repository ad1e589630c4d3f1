// End-to-end runs of the test host against the product plug-in that render the same notes in
// two ways which must not change the sound: in the instance's very first block or a control
// period later, and on an instance set up by hand or on one restored from its saved state.

#include "tests/support/FactoryContentCopy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <sstream>
#include <string>

#ifdef FELU_PRODUCT_PLUGIN_BINARY

namespace Felu::Test {
namespace {

constexpr int kRenderRepeatabilityRate = 48000;
// The factory content's control period: the engine hands settings to its modules at control
// ticks this many samples apart, the first one a period after the instance starts.
constexpr int kControlPeriod = 128;
constexpr double kRenderRepeatabilityNoteSeconds = 0.3;
constexpr double kRenderSeconds = 0.6;
// Two renders of the same notes differ by no more than this in any sample.
constexpr double kSameSample = 1.0e-6;
// A render that carries the note peaks above this.
constexpr double kRenderRepeatabilityAudiblePeak = 1.0e-3;

// Seconds as the host's command line takes them, exact enough to land on the intended sample.
std::string secondsText(double seconds)
{
    std::ostringstream text;
    text.precision(17);
    text << seconds;
    return text.str();
}

// The largest difference between `early` and `late` once `late` is moved `shift` frames earlier,
// over both channels; infinite when the renders do not have the same shape.
double largestDifference(const WavAudio& early, const WavAudio& late, std::size_t shift)
{
    if (early.channels.size() != late.channels.size() || early.channels.empty() || early.frames() != late.frames()
        || early.frames() <= shift)
        return INFINITY;
    double largest = 0.0;
    for (std::size_t c = 0; c < early.channels.size(); ++c)
        for (std::size_t i = 0; i + shift < early.frames(); ++i)
            largest = std::max(largest, std::fabs(static_cast<double>(early.channels[c][i]) - late.channels[c][i + shift]));
    return largest;
}

double peakOf(const WavAudio& audio)
{
    double peak = 0.0;
    for (const auto& channel : audio.channels)
        for (float sample : channel)
            peak = std::max(peak, static_cast<double>(std::fabs(sample)));
    return peak;
}

using RenderRepeatabilityEndToEnd = FactoryContentCopy;

} // namespace

// A preset loaded when the instance starts reaches its modules before the first block's notes:
// a note at the first sample plays with the preset's envelope, filter and oscillator settings,
// as the same note does once the instance has ticked.
TEST_F(RenderRepeatabilityEndToEnd, ANoteInTheFirstBlockSoundsLikeTheSameNoteAControlPeriodLater)
{
    const char* presets[] = { "Init.mvcp", "Perinth.mvcp", "Wavetable.mvcp", "Pressure Swell.mvcp",
                              "Sampler Demo.mvcp" };
    const std::string length = secondsText(kRenderSeconds);
    const std::string noteAtStart = "60:0:" + secondsText(kRenderRepeatabilityNoteSeconds);
    const std::string noteAfterTick =
        "60:" + secondsText(static_cast<double>(kControlPeriod) / kRenderRepeatabilityRate) + ":" + secondsText(kRenderRepeatabilityNoteSeconds);
    for (const char* preset : presets) {
        const WavAudio first = renderFrom(preset, { "--phrase", noteAtStart, "--rate", std::to_string(kRenderRepeatabilityRate),
                                                    "--length", length }, "first.wav");
        const WavAudio later = render({ "--phrase", noteAfterTick, "--rate", std::to_string(kRenderRepeatabilityRate), "--length", length },
                                      "later.wav");
        EXPECT_GT(peakOf(first), kRenderRepeatabilityAudiblePeak) << preset;
        EXPECT_LE(largestDifference(first, later, kControlPeriod), kSameSample) << preset;
    }
}

// Restoring a state right before the notes, with no block in between, gives the sound of the
// instance that saved it (which had run a block since its settings were made).
TEST_F(RenderRepeatabilityEndToEnd, AStateRestoredRightBeforeTheNotesRendersLikeTheInstanceThatSavedIt)
{
    const std::string state = (data / "saved.state").string();
    const std::string length = secondsText(2.0);
    const WavAudio saved = render({ "--set", "Level=0.25", "--save-state", state, "--demo-phrase", length, "--rate",
                                    std::to_string(kRenderRepeatabilityRate), "--length", length },
                                  "saved.wav");
    const WavAudio restored = render({ "--load-state", state, "--demo-phrase", length, "--rate",
                                       std::to_string(kRenderRepeatabilityRate), "--length", length },
                                     "restored.wav");
    EXPECT_GT(peakOf(saved), kRenderRepeatabilityAudiblePeak);
    EXPECT_LE(largestDifference(saved, restored, 0), kSameSample);
}

} // namespace Felu::Test

#endif
