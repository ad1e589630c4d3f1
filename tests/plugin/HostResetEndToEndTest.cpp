// End-to-end runs of the test host against the product plug-in in which the host stops and
// restarts processing between two blocks: the VST3 processor's setProcessing(false), then (true),
// on the thread that renders, which JUCE's VST3 client turns into the processor's reset. From
// there on the instance plays as one that played nothing before.

#include "tests/support/FactoryContentCopy.h"
#include "tests/support/SignalLevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#ifdef FELU_PRODUCT_PLUGIN_BINARY

namespace Felu::Test {
namespace {

constexpr int kHostResetRate = 48000;
constexpr int kHostResetBlock = 512;
// A chord whose last note is released at 0.55 s, the pair at the start of the block at 0.576 s
// while the releases and the preset's effects still ring, then one note at 0.7 s.
constexpr const char* kHostResetChord =
    "48:0:0.5:0.787402,60:0.1:0.4:0.787402,64:0.2:0.3:0.787402,67:0.25:0.3:0.787402";
constexpr const char* kHostResetNote = "60:0.7:0.3:0.787402";
constexpr std::size_t kHostResetBlocksBeforePair = 54;
constexpr std::size_t kHostResetFrame = kHostResetBlocksBeforePair * kHostResetBlock;
constexpr const char* kHostResetLength = "1.6";
// -40 dBFS: the block before the pair and the note after it peak above this, and without the
// pair the two renders differ by more.
constexpr double kHostResetAudible = 1.0e-2;

// Presets with and without effects, and whether their releases or effects still ring at the
// pair. "XPander Sweep" ends its notes at once but plays noise: the reset puts its random stream
// back where a fresh instance's starts, so that the note after it draws what a fresh one draws.
struct HostResetCase {
    const char* preset;
    bool ringsAtPair;
};
const HostResetCase kHostResetCases[] = {
    {"Init", true}, {"Wavetable", true}, {"Convolver Hall", true}, {"Echo Space", true}, {"XPander Sweep", false}};

// Seconds as the host's command line takes them, exact enough to land on the intended sample.
std::string hostResetSeconds(double seconds)
{
    std::ostringstream text;
    text.precision(17);
    text << seconds;
    return text.str();
}

// The peak over every channel of frames [from, to).
double hostResetPeak(const WavAudio& audio, std::size_t from, std::size_t to)
{
    double peak = 0.0;
    for (const auto& channel : audio.channels)
        peak = std::max(peak, static_cast<double>(peakAbs(channel, from, to)));
    return peak;
}

using HostResetEndToEnd = FactoryContentCopy;

} // namespace

// The chord and the note with the pair between them, the note alone on a fresh instance with
// the same pair, and the chord and the note without it, in one host process: from the pair on
// the first render is the fresh instance's sample for sample, the third is not.
TEST_F(HostResetEndToEnd, AfterTheHostStopsAndRestartsProcessingItPlaysLikeAnInstanceThatPlayedNothing)
{
    const std::vector<std::string> render = {"--rate", std::to_string(kHostResetRate), "--block",
                                             std::to_string(kHostResetBlock), "--length", kHostResetLength};
    const std::vector<std::string> pair = {
        "--set-processing", hostResetSeconds(static_cast<double>(kHostResetFrame) / kHostResetRate)};
    const std::string chordThenNote = std::string(kHostResetChord) + "," + kHostResetNote;
    auto run = [&](const std::string& phrase, bool withPair) {
        std::vector<std::string> args = render;
        args.insert(args.end(), {"--phrase", phrase});
        if (withPair)
            args.insert(args.end(), pair.begin(), pair.end());
        return args;
    };
    for (const HostResetCase& c : kHostResetCases) {
        makeInitial(std::string(c.preset) + ".mvcp");
        const std::vector<WavAudio> rendered = renderEach(
            {run(chordThenNote, true), run(kHostResetNote, true), run(chordThenNote, false)}, "host-reset.wav");
        ASSERT_EQ(rendered.size(), 3u) << c.preset;
        const WavAudio& reset = rendered[0];
        const WavAudio& fresh = rendered[1];
        const WavAudio& notReset = rendered[2];
        ASSERT_GT(reset.frames(), kHostResetFrame) << c.preset;
        if (c.ringsAtPair) {
            EXPECT_GT(hostResetPeak(reset, kHostResetFrame - kHostResetBlock, kHostResetFrame), kHostResetAudible)
                << c.preset << ": nothing rings when the host stops processing";
        }
        EXPECT_GT(hostResetPeak(fresh, kHostResetFrame, fresh.frames()), kHostResetAudible)
            << c.preset << ": the note is not heard";
        EXPECT_EQ(largestDifferenceFrom(reset, fresh, kHostResetFrame), 0.0) << c.preset;
        EXPECT_GT(largestDifferenceFrom(notReset, fresh, kHostResetFrame), kHostResetAudible)
            << c.preset << ": without the pair it also plays like a fresh instance, so the case shows nothing";
    }
}

} // namespace Felu::Test

#endif
