/*
 * Checks the modules that move, fold or test surround channels, by comparing output samples with
 * values worked out from constant inputs. The router tests follow both the audio and the layout
 * bits through process, including silent input and buffers shared by input and output. A wider
 * sweep runs five modules on channel arrays of exactly the size the record announces, with blocks
 * far longer than its block size. The remaining tests cover the downmix gains, the glide after a
 * level change, and the tester's walk from channel to channel.
 */
#include "tests/dsp/effects/utility/UtilityRows.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr float kRoutingRate = 44100.0f;
constexpr int kRoutingFrames = 512;
constexpr std::uint64_t kSurround = ProcessFlags::kLayout4;
constexpr std::uint64_t kCentre = ProcessFlags::kLayout5;
constexpr std::uint64_t kLfe = ProcessFlags::kLayout6;

// Channel c holds the constant c + 1, so every output names its source.
ExactChannels labelledChannels(int channels, int frames)
{
    ExactChannels in(channels, frames);
    for (int c = 0; c < channels; ++c)
        std::fill(in[c], in[c] + frames, static_cast<float>(c + 1));
    return in;
}

// Seven choices, 0 to 6, are spread evenly over the parameter range 0 to 1, so choice 3 is 0.5 and
// choice 6 is 1.
float selectionValue(int selection)
{
    return static_cast<float>(selection) / 6.0f;
}

} // namespace

TEST(ChannelRouterSanitized, ATableOfRoutingsGivesItsOutputsAndGroupBits)
{
    struct Case {
        const char* what;
        int selections[6]; // 0 Off, 1..6 input channels 0..5
        std::uint64_t inputBits;
        std::uint64_t outputBits;
    };
    // In these rows an output group gets its bit when one of its outputs takes a channel that is
    // present. The front pair has no bit and counts as present: sending channel 0 to the LFE
    // output raises kLfe from empty input bits. A missing source raises nothing, as in the stereo
    // row, although the samples are still copied.
    const Case cases[] = {
        { "default, all present", { 1, 2, 3, 4, 5, 6 }, kSurround | kCentre | kLfe, kSurround | kCentre | kLfe },
        { "default, stereo only", { 1, 2, 3, 4, 5, 6 }, 0, 0 },
        { "default, centre only", { 1, 2, 3, 4, 5, 6 }, kCentre, kCentre },
        { "left to the LFE", { 1, 2, 0, 0, 0, 1 }, 0, kLfe },
        { "fronts to the rears", { 1, 2, 1, 2, 0, 0 }, 0, kSurround },
        { "all off", { 0, 0, 0, 0, 0, 0 }, kSurround | kCentre | kLfe, 0 },
        { "swapped fronts", { 2, 1, 3, 4, 5, 6 }, kLfe, kLfe },
        { "centre from the LFE", { 1, 2, 0, 0, 6, 0 }, kLfe, kCentre },
    };
    vqStreamInfo info;
    setUpUtilityRecord(info, kRoutingRate, 6);
    for (const Case& c : cases) {
        // A fresh router for each row keeps the selections and state of one case out of the next.
        auto router = preparedUtility<ChannelRouter>(info);
        for (int k = 0; k < 6; ++k)
            router->setParameter(k, selectionValue(c.selections[k]));
        ExactChannels in = labelledChannels(6, kRoutingFrames);
        ExactChannels out(6, kRoutingFrames);
        // The filler shows that an output set to Off is actively cleared: it must read 0, not 99.
        out.fill(99.0f);
        // One more layout bit, outside the router's groups, goes in with the case's bits. The
        // comparison below masks the result with kGroupBits, so this bit does not take part.
        std::uint64_t flags = c.inputBits | ProcessFlags::kLayout8;
        router->process(in.data(), out.data(), kRoutingFrames, &flags, 0);
        EXPECT_EQ(flags & ChannelRouter::kGroupBits, c.outputBits) << c.what;
        for (int k = 0; k < 6; ++k) {
            const float expected = static_cast<float>(c.selections[k]); // input s − 1 holds s
            // The first sample already has to be exact, so a selection made after prepare takes
            // effect without a fade. The last sample shows that the block is filled to its end.
            EXPECT_EQ(out[k][0], expected) << c.what << " output " << k;
            EXPECT_EQ(out[k][kRoutingFrames - 1], expected) << c.what << " output " << k;
        }
    }
}

TEST(ChannelRouterSanitized, SilentInputAnswersAtOnceAndASwapInPlaceIsExact)
{
    vqStreamInfo info;
    setUpUtilityRecord(info, kRoutingRate, 2);
    auto router = preparedUtility<ChannelRouter>(info);
    ExactChannels out(2, kRoutingFrames);
    out.fill(5.0f);
    ExactChannels in(2, kRoutingFrames);
    // With the input marked silent the router reports silent output and leaves the buffers alone,
    // so the 5 written beforehand survives. Callers have to go by the flag and not by the samples.
    std::uint64_t flags = ProcessFlags::kInputSilent;
    router->process(in.data(), out.data(), kRoutingFrames, &flags, 0);
    EXPECT_NE(flags & ProcessFlags::kOutputSilent, 0u);
    EXPECT_EQ(out[0][0], 5.0f);
    EXPECT_EQ(out[1][kRoutingFrames - 1], 5.0f);

    router->setParameter(ChannelRouter::kOutL, selectionValue(2));
    router->setParameter(ChannelRouter::kOutR, selectionValue(1));
    ExactChannels both(2, kRoutingFrames);
    for (int i = 0; i < kRoutingFrames; ++i) {
        both[0][i] = static_cast<float>(i);
        both[1][i] = -static_cast<float>(i);
    }
    flags = 0;
    // Input and output are the same arrays. Copying one channel after the other would overwrite a
    // source before it is read: frame 3 holds 3 and -3, and a plain copy would leave -3 in both
    // instead of -3 and 3.
    router->process(both.data(), both.data(), kRoutingFrames, &flags, 0);
    EXPECT_EQ(flags & ProcessFlags::kOutputSilent, 0u);
    for (int i = 0; i < kRoutingFrames; ++i) {
        ASSERT_EQ(both[0][i], -static_cast<float>(i)) << i;
        ASSERT_EQ(both[1][i], static_cast<float>(i)) << i;
    }
}

// Every surround utility on pointer arrays of exactly the record's counts, stereo and six
// channels, with every routing that reaches a missing channel, and one block of 8192 frames
// against a block size of 128.
TEST(SurroundUtilitiesSanitized, ChannelArraysOfTheRecordsCountsAreNeverPassed)
{
    using Creator = vqDSP* (*)(vqDSP_Parent*, vqStreamInfo*);
    const std::pair<const char*, Creator> modules[] = {
        { "ChannelRouter", createZ5Module<ChannelRouter> },
        { "SurroundPan", createZ5Module<SurroundPan> },
        { "StereoSurroundPan", createZ5Module<StereoSurroundPan> },
        { "SurroundDownmix", createZ5Module<SurroundDownmix> },
        { "SurroundTester", createZ5Module<SurroundTester> },
    };
    for (const int channels : { 1, 2, 6 }) {
        // 8192 frames are 64 times the block size given to the record, so a module with scratch
        // space for 128 frames has to split the call.
        for (const int frames : { 128, 8192 }) {
            for (const auto& [name, create] : modules) {
                vqStreamInfo info;
                setUpUtilityRecord(info, kRoutingRate, channels, 128);
                Conformance::ModulePtr module(create(nullptr, nullptr));
                module->prepare(&info);
                // Setting every parameter to 1 also makes the router ask for input channel 5,
                // which does not exist with one or two channels.
                for (int index = 0; index < static_cast<int>(module->getNumParameters(1)); ++index)
                    module->setParameter(index, 1.0f); // the last routing: the LFE input
                ExactChannels in = labelledChannels(channels, frames);
                ExactChannels out(channels, frames);
                // A second past the tester's channel changes, so it reaches channels 2..7.
                for (int round = 0; round < 9; ++round) {
                    // The added block makes a round at least one second long: 44100 / 128 gives
                    // 344, and 345 blocks are 44160 frames. For 8192 frames it is 6 blocks, or
                    // 49152 frames.
                    for (int block = 0; block < static_cast<int>(kRoutingRate) / frames + 1; ++block) {
                        // The layout bits claim all surround groups even for one or two channels,
                        // so a module that trusted the flags over the channel count would reach
                        // too far. They are set anew for each call because process may change
                        // them.
                        std::uint64_t flags = ProcessFlags::kLayout4 | ProcessFlags::kLayout5 | ProcessFlags::kLayout6;
                        module->process(in.data(), out.data(), frames, &flags, 0);
                    }
                }
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < frames; ++i)
                        ASSERT_TRUE(std::isfinite(out[c][i])) << name << " " << channels << " " << frames;
            }
        }
    }
}

TEST(SurroundDownmix, FoldsTheBedIntoTheFrontPairAtItsDefaults)
{
    vqStreamInfo info;
    setUpUtilityRecord(info, kRoutingRate, 6);
    // One row of the downmix table: the gains from each input to the left output. The right output
    // uses the same numbers with L and R, and Ls and Rs, exchanged.
    struct Case {
        const char* what;
        std::vector<std::pair<int, float>> settings;
        // left output from L, R, Ls, Rs, C, LFE; right output mirrored; other outputs 0
        float fromL, fromR, fromLs, fromRs, fromC, fromLfe;
        bool rearsPass = false;
    };
    using D = SurroundDownmix;
    // Centre and LFE pass two gains in a row, so 0.708² = 0.501264 and 0.316² = 0.099856. A front
    // width w gives (1 + w) / 2 from the own side and (1 − w) / 2 from the other: width 2 makes
    // 1.5 and -0.5. Output +20 dB multiplies everything by 10.
    const Case cases[] = {
        { "defaults", {}, 1, 0, 1, 0, 0.708f * 0.708f, 0.316f * 0.316f },
        { "front width 0", { { D::kWidthLR, 0.0f } }, 0.5f, 0.5f, 1, 0, 0.501264f, 0.099856f },
        { "front width 200", { { D::kWidthLR, 1.0f } }, 1.5f, -0.5f, 1, 0, 0.501264f, 0.099856f },
        { "output +20 dB", { { D::kOutput, 1.0f } }, 10, 0, 10, 0, 5.01264f, 0.99856f },
        { "rears apart", { { D::kDownmixLsRs, 0.0f } }, 1, 0, 0, 0, 0.501264f, 0.099856f, true },
    };
    for (const Case& c : cases) {
        auto downmix = std::make_unique<SurroundDownmix>(nullptr, nullptr);
        for (const auto& [index, value] : c.settings)
            downmix->setParameter(index, value);
        downmix->prepare(&info);
        const float probes[6] = { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f };
        ExactChannels in(6, 64);
        for (int ch = 0; ch < 6; ++ch)
            std::fill(in[ch], in[ch] + 64, probes[ch]);
        ExactChannels out(6, 64);
        runUtility(*downmix, in, out, 64);
        // For the defaults this is 0.1 + 0.3 + 0.501264 × 0.5 + 0.099856 × 0.6, about 0.7105.
        const float left = c.fromL * probes[0] + c.fromR * probes[1] + c.fromLs * probes[2] + c.fromRs * probes[3] +
                           c.fromC * probes[4] + c.fromLfe * probes[5];
        const float right = c.fromL * probes[1] + c.fromR * probes[0] + c.fromLs * probes[3] + c.fromRs * probes[2] +
                            c.fromC * probes[4] + c.fromLfe * probes[5];
        // The tolerance grows with the expected level, so the +20 dB row, near 7.1, is held to the
        // same relative precision. It never falls below 1e-3.
        const float tolerance = 1e-3f * std::max(1.0f, std::fabs(left));
        EXPECT_NEAR(out[0][63], left, tolerance) << c.what;
        EXPECT_NEAR(out[1][63], right, tolerance) << c.what;
        EXPECT_EQ(out[4][63], 0.0f) << c.what;
        EXPECT_EQ(out[5][63], 0.0f) << c.what;
        EXPECT_NEAR(out[2][63], c.rearsPass ? probes[2] : 0.0f, 1e-6f) << c.what;
        EXPECT_NEAR(out[3][63], c.rearsPass ? probes[3] : 0.0f, 1e-6f) << c.what;
    }
}

TEST(SurroundDownmix, ALevelChangeGlidesWithoutAJump)
{
    vqStreamInfo info;
    setUpUtilityRecord(info, kRoutingRate, 6);
    auto downmix = preparedUtility<SurroundDownmix>(info);
    constexpr int kGlide = 16384;
    ExactChannels in(6, kGlide);
    std::fill(in[0], in[0] + kGlide, 1.0f);
    ExactChannels out(6, kGlide);
    // The level changes after prepare, so the module has to glide from its old gain to the new one
    // instead of starting there.
    downmix->setParameter(SurroundDownmix::kLevelL, 0.0f);
    runUtility(*downmix, in, out, 128);
    float worst = 0.0f;
    for (int i = 1; i < kGlide; ++i)
        worst = std::max(worst, std::fabs(out[0][i] - out[0][i - 1]));
    // With a constant input of 1 the output is the gain itself. A step limit of 0.01 means that
    // the fall from 1 to 0 takes at least about 100 samples; the next two checks make sure that it
    // starts at the old level and really arrives.
    EXPECT_LT(worst, 0.01f);
    EXPECT_GT(out[0][0], 0.99f);
    EXPECT_LT(out[0][kGlide - 1], 1e-4f);
}

TEST(SurroundTester, WalksTheChannelsOneASecondAddingItsToneToTheBuffers)
{
    constexpr float kTesterRate = 48000.0f;
    constexpr int kTesterBlock = 512;
    vqStreamInfo info;
    setUpUtilityRecord(info, kTesterRate, 6, kTesterBlock);
    auto tester = preparedUtility<SurroundTester>(info);
    ExactChannels in(6, kTesterBlock);
    ExactChannels out(6, kTesterBlock);
    std::vector<std::vector<float>> recorded(6);
    // 9 × 48000 / 512 is 843.75 and is cut to 843 blocks, or 431616 samples. The latest window
    // read below ends at sample 412800.
    const auto total = static_cast<int>(9.0f * kTesterRate / kTesterBlock);
    for (int block = 0; block < total; ++block) {
        out.fill(0.25f); // what the buffers held
        std::uint64_t flags = ProcessFlags::kInputSilent | ProcessFlags::kOutputSilent;
        tester->process(in.data(), out.data(), kTesterBlock, &flags, 0);
        // Both silence bits go in and must be gone afterwards, with exactly the layout bits left.
        // This holds in every block, also while the tester adds nothing.
        EXPECT_EQ(flags, SurroundTester::kLayoutBits) << block;
        for (int c = 0; c < 6; ++c)
            recorded[static_cast<std::size_t>(c)].insert(recorded[static_cast<std::size_t>(c)].end(), out[c],
                                                         out[c] + kTesterBlock);
    }
    // Cuts 4800 samples, a tenth of a second, out of a channel's recording; 1.5 s starts at sample
    // 72000.
    const auto window = [&](int channel, double seconds) {
        const auto from = static_cast<std::size_t>(seconds * kTesterRate);
        const std::vector<float>& r = recorded[static_cast<std::size_t>(channel)];
        return std::vector<float>(r.begin() + static_cast<std::ptrdiff_t>(from),
                                  r.begin() + static_cast<std::ptrdiff_t>(from + 4800));
    };
    // At 1.5 s channel 1 carries 1000 Hz peaking at about 0.1255 over what the buffer held.
    const std::vector<float> tone = window(1, 1.5);
    float peak = 0.0f;
    int rises = 0;
    for (std::size_t i = 1; i < tone.size(); ++i) {
        peak = std::max(peak, tone[i] - 0.25f);
        // Counts upward crossings of the 0.25 the buffer held, one for each period of the tone. A
        // window edge may gain or lose a crossing, hence the margin of 2.
        rises += tone[i - 1] < 0.25f && tone[i] >= 0.25f ? 1 : 0;
    }
    EXPECT_NEAR(peak, 0.1255f, 0.002f);
    EXPECT_NEAR(rises, 100, 2); // 1000 Hz over 0.1 s
    // The exact comparison shows that the tester adds to one channel at a time and leaves the
    // others' samples untouched.
    for (const int other : { 0, 2, 3, 4, 5 })
        for (const float v : window(other, 1.5))
            ASSERT_EQ(v, 0.25f) << other;
    // At 8.5 s the silent step adds nothing anywhere.
    for (int c = 0; c < 6; ++c)
        for (const float v : window(c, 8.5))
            ASSERT_EQ(v, 0.25f) << c;
}
