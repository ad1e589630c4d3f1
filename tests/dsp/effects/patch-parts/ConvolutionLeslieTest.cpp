/*
 * Exercises the ConvolutionLeslie part, which convolves its input with one of several stored
 * impulse responses, picked by a turning rotor, and adds the result to its outputs. The audio
 * tests use either a synthetic impulse file whose responses differ in height, or the factory
 * content on disk. The content has to be in place before the patch inserts the part, because the
 * part already reports its responses before prepare is called. Speed is then set, prepare called
 * and audio run. The measurements look for movement in the output level and for the length of a
 * turn, and further tests feed the part absent or unfitting files.
 */
#include "tests/dsp/effects/patch-parts/PatchPartsRows.h"
#include "tests/support/SignalLevels.h"
#include "tests/support/SpectrumAnalysis.h"
#include "tests/support/TempDir.h"
#include "tests/support/Z5ContentFixtures.h"
#include "tests/support/Z5SampleFixtures.h"
#include "tools/LeslieImpulseGenerator.h"

#include "dsp/content/Content.h"
#include "dsp/host/Z5Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

// Frames in one synthetic response. Response k has its tap at frame k of its own stretch, so up to
// 64 responses can carry one.
constexpr int kLeslieResponse = 64;

// A content cache holding the rotor's impulse file as a listed float sample: `frames` frames,
// response k being an impulse of height k + 1 at tap k.
struct LeslieContent {
    // `loopLength` is what divides the file into responses: 256 frames with a loop of 64 make
    // four, while a loop of 0 leaves the whole file as a single response.
    LeslieContent(int frames, int loopLength)
    {
        SamplePtr made = makeZ5Sample(frames, 1, 44100.0f, 32, [](int frame, int) {
            // Frame 65 gives k = 1 and remainder 1, so it holds 2; frame 64 also has k = 1 but
            // remainder 0, so it stays 0. The tap's delay and its height therefore both tell which
            // response is playing.
            const int k = frame / kLeslieResponse;
            return frame % kLeslieResponse == k ? static_cast<double>(k + 1) : 0.0;
        });
        // The smart pointer gives the sample up here, so it is not deleted at the end of the
        // constructor while the cache still refers to it.
        Sample* sample = made.release();
        sample->loopLength = loopLength;
        // The part finds its impulses in the cache by this name; under another name it would
        // behave as if the file were missing.
        sample->setName(ConvolutionLeslie::kImpulseFile);
        cache.adopt(sample, true, false);
    }
    content cache;
};

// A patch over `cache` holding one ConvolutionLeslie made by the part factory.
struct LesliePatch {
    // The patch works on the caller's cache through a pointer, so the tests declare the cache
    // first and it is destroyed after the patch.
    explicit LesliePatch(content* cache) : host(44100.0f, 128, 2, nullptr, cache) {}
    // Inserts a new part on each call, so a test calls it once and keeps the pointer. The result
    // is null if the factory answers with another type, which is why callers assert on it first.
    ConvolutionLeslie* leslie()
    {
        return dynamic_cast<ConvolutionLeslie*>(host.insert("ConvolutionLeslie"));
    }
    PartPatch host;
};

// Runs one unit impulse (left only) through `module` and answers the left output.
std::vector<float> leslieImpulse(ConvolutionLeslie& module, PartRig& rig, std::size_t frames)
{
    // The right input stays at zero, so what comes out is the response to the left channel alone.
    PartSignal in = PartRig::silence(frames);
    in.left[0] = 1.0f;
    return rig.run(module, in).left;
}

const std::string kFactoryContent = FELU_FACTORY_CONTENT_DIR "/data.mvcz";
constexpr float kLeslieRate = 44100.0f;
// About 23 ms at 44100 Hz. A turn at Speed 0.5 lasts roughly 0.39 s, so some 16 windows fall
// within it, enough to catch both the loud and the quiet side.
constexpr std::size_t kLeslieWindow = 1024;

constexpr double kLeslieBass = 200.0;
constexpr double kLeslieTreble = 3000.0;

// A bass and a treble tone, equal on both inputs.
PartSignal leslieTones(std::size_t frames)
{
    // Two sines of 0.25 each keep the sum within 0.5. The tones lie far apart so that each one's
    // level can be measured on its own in the same window.
    PartSignal in = PartRig::silence(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kLeslieRate;
        in.left[i] = in.right[i] = static_cast<float>(0.25 * std::sin(2.0 * kTestPi * kLeslieBass * t) +
                                                      0.25 * std::sin(2.0 * kTestPi * kLeslieTreble * t));
    }
    return in;
}

// The spread (largest minus smallest, dB) over consecutive windows of the treble tone's level
// and of the treble's level over the bass's.
struct LeslieSpread {
    double trebleDb = 0.0;
    double tiltDb = 0.0;
};

// Measures both tones window by window from `from` on and keeps the extremes; an incomplete window
// at the end is dropped. At least one full window must fit, as otherwise the start values remain
// and the spread is -2e9.
LeslieSpread leslieSpread(const std::vector<float>& out, std::size_t from)
{
    double trebleLow = 1e9, trebleHigh = -1e9, tiltLow = 1e9, tiltHigh = -1e9;
    for (std::size_t at = from; at + kLeslieWindow <= out.size(); at += kLeslieWindow) {
        const std::vector<float> window(out.begin() + static_cast<std::ptrdiff_t>(at),
                                        out.begin() + static_cast<std::ptrdiff_t>(at + kLeslieWindow));
        // The 1e-12 keeps the logarithm finite for a silent window, which then reads about -240
        // dB.
        const double treble = 20.0 * std::log10(windowedMagnitudeAt(window, kLeslieRate, kLeslieTreble) + 1e-12);
        // Subtracting decibels gives the ratio of treble to bass, so a change that affects both
        // tones alike cancels out and only a shift in their balance shows.
        const double tilt = treble - 20.0 * std::log10(windowedMagnitudeAt(window, kLeslieRate, kLeslieBass) + 1e-12);
        trebleLow = std::min(trebleLow, treble);
        trebleHigh = std::max(trebleHigh, treble);
        tiltLow = std::min(tiltLow, tilt);
        tiltHigh = std::max(tiltHigh, tilt);
    }
    return { trebleHigh - trebleLow, tiltHigh - tiltLow };
}

} // namespace

// Compares the stored impulse file with fresh generator output byte for byte, so a change to the
// generator makes this fail until the content is regenerated.
TEST(ConvolutionLeslie, TheFactoryResponsesAreWhatTheGeneratorMakes)
{
    const FeluTools::GeneratedFile file = FeluTools::generateLeslieImpulses();
    EXPECT_EQ(file.path, ConvolutionLeslie::kImpulseFile);
    EXPECT_EQ(readFileBytes(kFactoryContent + "/" + file.path), file.bytes)
        << "regenerate with felu-leslie " << FELU_FACTORY_CONTENT_DIR << "/data.mvcz";
}

TEST(ConvolutionLeslie, OnTheFactoryContentItSoundsAndItsResponseTurnsWithTheRotor)
{
    // The path handler has to stand before the patch is made, since the part's impulses are
    // checked right after its insertion.
    ScopedZ5PathHandler root(kFactoryContent);
    content cache;
    LesliePatch patch(&cache);
    ConvolutionLeslie* leslie = patch.leslie();
    ASSERT_NE(leslie, nullptr);
    ASSERT_TRUE(leslie->hasImpulses());
    const FeluTools::LeslieRecipe recipe;
    EXPECT_EQ(leslie->getResponseCount(), recipe.positions);
    EXPECT_EQ(leslie->getResponseLength(), recipe.length);

    const std::size_t frames = 2 * static_cast<std::size_t>(kLeslieRate);
    const PartSignal in = leslieTones(frames);
    // A convolution has its full history only after one response length; windows before that would
    // show the onset as a level change and widen the spread.
    const std::size_t settled = static_cast<std::size_t>(recipe.length);

    // Still rotor: one response, so every window has the same spectrum.
    PartRig rig(kLeslieRate, 128);
    // The part is the only one in its patch, so its index there is 0.
    patch.host.patch.setPartParameter(0, ConvolutionLeslie::kSpeed, 0.0f);
    leslie->prepare(&rig.info);
    const PartSignal still = rig.run(*leslie, in);
    EXPECT_GT(levelDbBetween(still.left, kLeslieRate, 0.1, 2.0, -200.0), -30.0) << "audible";
    const LeslieSpread held = leslieSpread(still.left, settled);
    EXPECT_LT(held.trebleDb, 1.0);
    EXPECT_LT(held.tiltDb, 1.0);

    // Turning at the default speed (about 2.6 revolutions a second): the horn's beam sweeps the
    // treble's level and the rotors, turning apart, move the balance of treble and bass.
    patch.host.patch.setPartParameter(0, ConvolutionLeslie::kSpeed, 0.5f);
    leslie->prepare(&rig.info);
    const PartSignal turning = rig.run(*leslie, in);
    EXPECT_GT(levelDbBetween(turning.left, kLeslieRate, 0.1, 2.0, -200.0), -30.0);
    const LeslieSpread turned = leslieSpread(turning.left, settled);
    EXPECT_GT(turned.trebleDb, 10.0);
    EXPECT_GT(turned.tiltDb, 10.0);
    // Both inputs carry the same tones and both outputs receive the same convolved signal, hence
    // exact equality.
    EXPECT_EQ(turning.left, turning.right);
    EXPECT_TRUE(allFiniteAndNormal(turning.left));
}

// With four positions at 44100 Hz, Speed 0.5 gives 4 x 44100 / (5 x 10 x 0.25) = 14112 samples a
// turn, and Speed 1 gives 3528. Doubling the speed thus makes a turn four times shorter.
TEST(ConvolutionLeslie, TheRotorTurnsAtTenTimesTheSquareOfItsSpeed)
{
    // K positions a turn, (K + 1) x 10 v^2 / rate positions a sample: a turn lasts
    // K rate / ((K + 1) 10 v^2) samples. With response k a tap of height k + 1, a steady input
    // comes out as a staircase that drops from its top step to its bottom one once a turn.
    constexpr int kPositions = 4;
    LeslieContent files(kPositions * kLeslieResponse, kLeslieResponse);
    LesliePatch patch(&files.cache);
    ConvolutionLeslie* leslie = patch.leslie();
    ASSERT_NE(leslie, nullptr);
    PartRig rig;
    const double rate = rig.info.sampleRate;
    for (const float speed : { 0.0f, 0.5f, 0.75f, 1.0f }) {
        leslie->setParameter(ConvolutionLeslie::kSpeed, speed);
        leslie->prepare(&rig.info);
        // Four seconds hold about twelve turns at Speed 0.5, the slowest moving case, well above
        // the three drops asked for below.
        PartSignal hum = PartRig::silence(4 * static_cast<std::size_t>(rate));
        std::fill(hum.left.begin(), hum.left.end(), 1.0f);
        const std::vector<float> out = rig.run(*leslie, hum).left;
        std::vector<std::size_t> drops;
        // The search starts after the first response length, once the history is full. The steps
        // are 0.1, 0.2, 0.3 and 0.4, so the wrap from 0.4 to 0.1 falls by 0.3 and passes the 0.2
        // threshold, while the climbs of 0.1 do not count.
        for (std::size_t i = kLeslieResponse + 1; i < out.size(); ++i)
            if (out[i] < out[i - 1] - 0.2f)
                drops.push_back(i);
        if (speed == 0.0f) {
            EXPECT_TRUE(drops.empty()) << "a still rotor holds its response";
            // The rotor rests on response 0, whose height of 1 comes out at 0.1.
            EXPECT_NEAR(out.back(), 0.1f, 1e-4f);
            continue;
        }
        ASSERT_GE(drops.size(), 3u) << speed;
        // Averaging from the first drop to the last spreads the rounding to whole samples over
        // several turns, which makes the tolerance of one sample reachable.
        const double turn = static_cast<double>(drops.back() - drops.front()) / static_cast<double>(drops.size() - 1);
        const double expected = kPositions * rate / ((kPositions + 1) * 10.0 * speed * speed);
        EXPECT_NEAR(turn, expected, 1.0) << "samples a turn at Speed " << speed;
    }
}

// Measures the turn on the real responses, where no clear step marks the wrap. The level of a
// steady tone is followed instead, and its repeat length is compared with the same formula as for
// the synthetic file.
TEST(ConvolutionLeslie, OnTheFactoryContentTheTreblesLevelRepeatsOnceATurn)
{
    ScopedZ5PathHandler root(kFactoryContent);
    content cache;
    LesliePatch patch(&cache);
    ConvolutionLeslie* leslie = patch.leslie();
    ASSERT_NE(leslie, nullptr);
    ASSERT_TRUE(leslie->hasImpulses());
    const int positions = leslie->getResponseCount();
    PartRig rig(kLeslieRate, 128);
    constexpr std::size_t kWindow = 64;
    // 44100 / 16 is 2756.25 Hz, so a window of 64 samples holds exactly four cycles. A window
    // cutting through a cycle would add a ripple that has nothing to do with the rotor.
    const double tone = kLeslieRate / 16.0; // whole cycles in each window
    for (const float speed : { 0.5f, 1.0f }) {
        const double expected = positions * kLeslieRate / ((positions + 1) * 10.0 * speed * speed);
        patch.host.patch.setPartParameter(0, ConvolutionLeslie::kSpeed, speed);
        leslie->prepare(&rig.info);
        // Eight expected turns, plus 4096 samples to cover the part that is skipped while the
        // history fills.
        PartSignal in = PartRig::silence(static_cast<std::size_t>(8.0 * expected) + 4096);
        for (std::size_t i = 0; i < in.left.size(); ++i)
            in.left[i] = in.right[i] = static_cast<float>(0.25 * std::sin(2.0 * kTestPi * tone * static_cast<double>(i) / kLeslieRate));
        const std::vector<float> out = rig.run(*leslie, in).left;
        const LevelPeriod period = levelPeriod(out, static_cast<std::size_t>(leslie->getResponseLength()), kWindow, expected);
        EXPECT_NEAR(period.samples, expected, expected * 0.01) << "Speed " << speed;
        EXPECT_GT(period.correlation, 0.8) << "Speed " << speed;
        EXPECT_LT(period.halfShare, 0.5) << "Speed " << speed << ": once a turn, not twice";
    }
}

// Checks the division of a file into responses without any audio. A loop of 0 means one response
// as long as the file; otherwise the count is frames / loop, rounded down.
TEST(ConvolutionLeslie, ResponseLayoutsAcceptOnlyOneToTheHistoryLengthAndAtLeastOneResponse)
{
    struct Case {
        std::int64_t frames;
        std::int64_t loop;
        bool usable;
        int count;
        int length;
    };
    // 300 frames at a loop of 64 give four responses, and the 44 left over are ignored. A response
    // of 1024 is accepted but one of 2000 or 2048 is refused, as is a loop of 200 in 100 frames,
    // which holds no whole response.
    const Case cases[] = {
        { 256, 64, true, 4, 64 }, { 64, 0, true, 1, 64 }, { 1024, 0, true, 1, 1024 }, { 300, 64, true, 4, 64 },
        { 0, 0, false, 0, 0 },    { 4096, 2048, false, 0, 0 }, { 100, 200, false, 0, 0 }, { 2000, 0, false, 0, 0 },
    };
    for (const Case& c : cases) {
        int count = 0;
        int length = 0;
        EXPECT_EQ(ConvolutionLeslie::responseLayout(c.frames, c.loop, &count, &length), c.usable) << c.frames << "/" << c.loop;
        // Count and length are compared for usable layouts only, so the zeros in the refused rows
        // are placeholders and not a promise about the outputs.
        if (c.usable) {
            EXPECT_EQ(count, c.count);
            EXPECT_EQ(length, c.length);
        }
    }
}

// Covers both rotor states on the same part: first at rest, where an impulse shows the exact taps,
// then turning, where a constant input shows which responses were reached.
TEST(ConvolutionLeslie, FourLoopedResponsesTurnAndAStillRotorHoldsOne)
{
    LeslieContent files(4 * kLeslieResponse, kLeslieResponse);
    LesliePatch patch(&files.cache);
    ConvolutionLeslie* leslie = patch.leslie();
    ASSERT_NE(leslie, nullptr);
    EXPECT_EQ(leslie->getResponseCount(), 4);
    EXPECT_EQ(leslie->getResponseLength(), kLeslieResponse);

    PartRig rig;
    leslie->setParameter(ConvolutionLeslie::kSpeed, 0.0f);
    leslie->prepare(&rig.info);
    // Rotor at 0: response 0 is one tap of 1 at delay 0, times 0.1.
    const std::vector<float> still = leslieImpulse(*leslie, rig, 512);
    EXPECT_NEAR(still[0], 0.1f, 1e-5f);
    for (std::size_t i = 1; i < still.size(); ++i)
        ASSERT_NEAR(still[i], 0.0f, 1e-5f) << i;

    // Turning: every response shows up as the rotor passes it.
    leslie->setParameter(ConvolutionLeslie::kSpeed, 1.0f);
    leslie->prepare(&rig.info);
    // With a constant input the delay of a tap no longer matters, and the output is the current
    // response's height times 0.1. One second at Speed 1 is about twelve turns.
    PartSignal hum = PartRig::silence(44100);
    for (std::size_t i = 0; i < hum.left.size(); ++i)
        hum.left[i] = 1.0f;
    const PartSignal turned = rig.run(*leslie, hum);
    float highest = 0.0f;
    for (const float v : turned.left)
        highest = std::max(highest, v);
    EXPECT_NEAR(highest, 0.4f, 1e-3f); // response 3: height 4 × 0.1
    EXPECT_EQ(turned.left, turned.right);
}

TEST(ConvolutionLeslie, AFileWithoutALoopIsOnePlainConvolutionAddedToTheOutputs)
{
    LeslieContent files(kLeslieResponse, 0);
    LesliePatch patch(&files.cache);
    ConvolutionLeslie* leslie = patch.leslie();
    ASSERT_NE(leslie, nullptr);
    EXPECT_EQ(leslie->getResponseCount(), 1);
    PartRig rig;
    leslie->prepare(&rig.info);
    // The outputs start at 1 and 2 instead of zero, so the test can tell adding from overwriting.
    std::vector<float> left(64, 1.0f);
    std::vector<float> right(64, 2.0f);
    std::vector<float> inL(64, 0.0f);
    std::vector<float> inR(64, 0.0f);
    inL[0] = 1.0f;
    float* ins[2] = { inL.data(), inR.data() };
    float* outs[2] = { left.data(), right.data() };
    std::uint64_t flags = 0;
    // Called directly rather than through the rig, because the earlier contents of the output
    // buffers matter here.
    leslie->process(ins, outs, 64, &flags, 0);
    EXPECT_NEAR(left[0], 1.1f, 1e-5f);
    // The right output gains 0.1 although only the left input carried the impulse: both outputs
    // get the same wet signal.
    EXPECT_NEAR(right[0], 2.1f, 1e-5f);
    // The single tap sits at delay 0, so later samples keep the value they had.
    EXPECT_NEAR(left[5], 1.0f, 1e-5f);
}

// Silent without a patch or without its file; a missing file says so in one visible log line
// that names it.
TEST(ConvolutionLeslie, NoPatchOrNoFileIsSilent)
{
    PartRig rig;
    ConvolutionLeslie alone(nullptr, &rig.info);
    alone.prepare(&rig.info);
    EXPECT_FALSE(alone.hasImpulses());
    const PartSignal out = rig.run(alone, rig.sine(440.0, 0.5f, 4096));
    EXPECT_EQ(out.left, std::vector<float>(4096, 0.0f));

    // Capturing starts after the part without a patch has run, so the count below concerns the
    // part inserted next.
    ScopedZ5LogCapture log(0);
    content empty;
    LesliePatch patch(&empty);
    ConvolutionLeslie* leslie = patch.leslie();
    ASSERT_NE(leslie, nullptr);
    EXPECT_FALSE(leslie->hasImpulses());
    // Asserted rather than expected, since the next statement reads the first line. The line is
    // there before prepare has been called on this part.
    ASSERT_EQ(ScopedZ5LogCapture::lines().size(), 1u);
    EXPECT_EQ(ScopedZ5LogCapture::lines()[0],
              std::string("ConvolutionLeslie: content \"") + ConvolutionLeslie::kImpulseFile +
                  "\" did not load; the part stays silent");
    leslie->prepare(&rig.info);
    const PartSignal silent = rig.run(*leslie, rig.sine(440.0, 0.5f, 4096));
    EXPECT_EQ(silent.left, std::vector<float>(4096, 0.0f));
}

// A file that is present but has an unusable layout ends like a missing one: no impulses, one log
// line and silence.
TEST(ConvolutionLeslieSanitized, FilesThatDoNotFitAreRefusedWithOneLogLine)
{
    struct Case {
        int frames;
        int loop;
    };
    // The first and last have responses of 2048 frames, which is too long; the middle one has a
    // loop longer than the file.
    const Case cases[] = { { 4096, 2048 }, { 100, 200 }, { 2048, 0 } };
    for (const Case& c : cases) {
        // A new capture for each case keeps the count at one line per refused file instead of
        // adding up over the loop.
        ScopedZ5LogCapture log(0);
        LeslieContent files(c.frames, c.loop);
        LesliePatch patch(&files.cache);
        ConvolutionLeslie* leslie = patch.leslie();
        ASSERT_NE(leslie, nullptr);
        EXPECT_FALSE(leslie->hasImpulses()) << c.frames << "/" << c.loop;
        EXPECT_EQ(ScopedZ5LogCapture::lines().size(), 1u);
        PartRig rig;
        leslie->prepare(&rig.info);
        const PartSignal out = rig.run(*leslie, rig.sine(440.0, 0.5f, 8192));
        EXPECT_EQ(out.left, std::vector<float>(8192, 0.0f));
    }
}
