/*
 * Checks a vocal doubler from outside, both through its getters and through the sound it renders.
 * A small rig owns the stream info and the doubler, applies settings, prepares, then feeds a mono
 * signal to both inputs in fixed blocks and gathers the output for later measurement. Its frame
 * counter carries the signal from one run to the next, so a test can change a parameter between
 * runs and look at the fade that follows. Where two renders are compared, both start from the same
 * random seed, and the order of seeding, preparing and running matters.
 */
#include "dsp/base/math/RandomGenerators.h"
#include "dsp/effects/vocal/VocalDoubler.h"
#include "tests/support/SpectrumAnalysis.h"
#include "tests/support/Z5EffectConformance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr float kDoublerRate = 44100.0f;
constexpr int kDoublerBlock = 128;

struct DoublerRig {
    explicit DoublerRig(float rate = kDoublerRate, const std::vector<std::pair<int, float>>& settings = {})
    {
        info.setSampleRate(rate);
        info.blockSize = kDoublerBlock;
        doubler = std::make_unique<VocalDoubler>(nullptr, nullptr);
        // Settings go in before the prepare, so the chosen voice count is in force as soon as the
        // rig is built and no fade from the default count disturbs a test.
        for (const auto& [index, value] : settings)
            doubler->setParameter(index, value);
        doubler->prepare(&info);
    }
    // Runs `frames` of `signal` (mono on both inputs, generated per frame) and keeps the output.
    template <typename Signal>
    void run(int frames, Signal signal)
    {
        // Whole blocks are rendered, so the output length is rounded up: 1278 frames give 10
        // blocks, or 1280 samples. Use a multiple of 128 where a later run must carry the signal
        // on without a jump.
        std::vector<float> inL(kDoublerBlock), inR(kDoublerBlock), outL(kDoublerBlock), outR(kDoublerBlock);
        for (int at = 0; at < frames; at += kDoublerBlock) {
            // The signal is called once per frame and in order, then copied to both inputs;
            // signals that keep state, such as the pulse train below, depend on that.
            for (int i = 0; i < kDoublerBlock; ++i)
                inL[static_cast<std::size_t>(i)] = inR[static_cast<std::size_t>(i)] = signal(at + i + done);
            float* in[2] = { inL.data(), inR.data() };
            float* out[2] = { outL.data(), outR.data() };
            std::uint64_t flags = 0;
            doubler->process(in, out, kDoublerBlock, &flags, 0);
            left.insert(left.end(), outL.begin(), outL.end());
            right.insert(right.end(), outR.begin(), outR.end());
        }
        done += frames;
    }
    // Needs at least `frames` samples already gathered, since it counts back from the end without
    // a check.
    std::vector<float> tail(const std::vector<float>& channel, int frames) const
    {
        return std::vector<float>(channel.end() - frames, channel.end());
    }
    // Counts copies that have reached full level. One still fading, at 0.5 say, is active but not
    // counted, which lets the tests tell a finished fade from a running one.
    int audibleVoices() const
    {
        int count = 0;
        for (int v = 0; v < doubler->getActiveCount(); ++v)
            count += doubler->getVoice(v).level > 0.999f ? 1 : 0;
        return count;
    }

    // Declared before the doubler and so destroyed after it, because the doubler is prepared with
    // this object's address.
    vqStreamInfo info;
    std::unique_ptr<VocalDoubler> doubler;
    std::vector<float> left;
    std::vector<float> right;
    int done = 0;
};

// Maps the five choices onto the 0 to 1 parameter range. As the tests below show, choices 0, 1, 2,
// 3 and 4 stand for 1, 2, 4, 6 and 8 copies.
float voicesValue(int choice)
{
    return static_cast<float>(choice) / 4.0f;
}

// The rate is captured here, apart from the rig's own, so a test at another rate must pass it to
// both or the note comes out at the wrong pitch.
auto doublerSine(double hz, float rate = kDoublerRate)
{
    return [hz, rate](int i) { return 0.5f * static_cast<float>(std::sin(6.283185307179586 * hz * i / rate)); };
}

} // namespace

TEST(VocalDoubler, VolumesFollowTheTwoVSquaredLaw)
{
    // With gain = 2v², 0.7071 gives 0.99998, which is unity within the tolerance, and full scale
    // gives 2.
    const std::pair<float, float> cases[] = { { 0.7071f, 1.0f }, { 1.0f, 2.0f }, { 0.0f, 0.0f } };
    for (const auto& [v, gain] : cases) {
        DoublerRig rig(kDoublerRate, { { VocalDoubler::kLeadVol, v }, { VocalDoubler::kDoubVol, v } });
        EXPECT_NEAR(rig.doubler->getLeadGainTarget(), gain, 1e-4f) << v;
        EXPECT_NEAR(rig.doubler->getDoublerGainTarget(), gain, 1e-4f) << v;
    }
    // Lead only, at unity: the input comes back unchanged (after the lead pans settle).
    DoublerRig rig(kDoublerRate, { { VocalDoubler::kDoubVol, 0.0f } });
    // The lead volume stays at its default, so this also pins that default to unity gain.
    // Comparing output i with input i further requires that the lead has no latency.
    rig.run(4096, doublerSine(300.0));
    for (int i = 1024; i < 4096; ++i)
        ASSERT_NEAR(rig.left[static_cast<std::size_t>(i)], doublerSine(300.0)(i), 1e-4f) << i;
}

TEST(VocalDoubler, WithoutPitchVariationEveryCopyKeepsTheInputPitch)
{
    // These choices give 1, 2 and 8 copies. The lead is muted below so that the measured peak can
    // come from the copies alone.
    for (const int choice : { 0, 1, 4 }) {
        DoublerRig rig(kDoublerRate, { { VocalDoubler::kVoiceNum, voicesValue(choice) },
                                       { VocalDoubler::kPitch, 0.0f },
                                       { VocalDoubler::kLeadVol, 0.0f } });
        Conformance::seedModuleRandom(7);
        rig.run(3 * 44100, doublerSine(220.0));
        // One bin of the transform is 44100 / 16384, about 2.7 Hz, the finest difference the pitch
        // check can claim.
        const double bin = kDoublerRate / 16384.0;
        EXPECT_NEAR(peakFrequency(rig.tail(rig.left, 32768), kDoublerRate, 16384), 220.0, bin) << choice;
        EXPECT_NEAR(peakFrequency(rig.tail(rig.right, 32768), kDoublerRate, 16384), 220.0, bin) << choice;
        // A peak found in a nearly silent channel would prove nothing, so the level is checked as
        // well: an RMS above 0.05.
        double energy = 0.0;
        for (const float v : rig.tail(rig.right, 32768))
            energy += static_cast<double>(v) * v;
        EXPECT_GT(std::sqrt(energy / 32768.0), 0.05) << choice;
    }
}

TEST(VocalDoubler, OneVoiceLeansTheCopyRightAndTheLeadLeftTwoAddADownVoice)
{
    DoublerRig one(kDoublerRate, { { VocalDoubler::kVoiceNum, voicesValue(0) } });
    EXPECT_EQ(one.doubler->getActiveCount(), 1);
    EXPECT_TRUE(one.doubler->getVoice(0).up);
    const float spread = 1.0f - 0.3f * 0.3f; // Stereo Spread 70 %
    // Spread is 0.91 and g is 1.455, so the single copy gets about 0.065 on the left and 0.73 on
    // the right. The lead leans the other way, with 1 on the left and 0.09 on the right.
    const float g = 1.0f + spread / 2.0f;
    EXPECT_NEAR(one.doubler->getVoice(0).panLeft, (1.0f - spread) * g / 2.0f, 1e-5f);
    EXPECT_NEAR(one.doubler->getVoice(0).panRight, g / 2.0f, 1e-5f);
    EXPECT_NEAR(one.doubler->getLeadPanLeft(), 1.0f, 1e-6f);
    EXPECT_NEAR(one.doubler->getLeadPanRight(), 1.0f - spread, 1e-5f);
    // With a second copy to balance the first, the lead returns to the centre and its right gain
    // is back at 1.
    DoublerRig two(kDoublerRate, { { VocalDoubler::kVoiceNum, voicesValue(1) } });
    EXPECT_EQ(two.doubler->getActiveCount(), 2);
    EXPECT_FALSE(two.doubler->getVoice(1).up);
    EXPECT_NEAR(two.doubler->getLeadPanRight(), 1.0f, 1e-6f);
}

TEST(VocalDoubler, VoiceCountChangesFadeOverTheirCrossfadeAndNeverLoseCopies)
{
    // 0.058 × 44100 truncates to 2557 samples, just under 20 blocks.
    const int crossfade = static_cast<int>(0.058f * kDoublerRate);
    // A plain decrease: the removed copies fade over 58 ms, then the count drops.
    {
        DoublerRig rig(kDoublerRate, { { VocalDoubler::kVoiceNum, voicesValue(4) } });
        rig.run(8192, doublerSine(200.0));
        rig.doubler->setParameter(VocalDoubler::kVoiceNum, voicesValue(2));
        // Stays at -1 if the count never drops within the 100 blocks, and the lower bound below
        // then fails.
        int dropped = -1;
        for (int block = 0; block < 100 && dropped < 0; ++block) {
            rig.run(kDoublerBlock, doublerSine(200.0));
            if (rig.doubler->getActiveCount() == 4)
                dropped = (block + 1) * kDoublerBlock;
            else
                EXPECT_EQ(rig.doubler->getActiveCount(), 8);
        }
        // The drop is seen at block ends, so the bounds of 2557 and 2813 samples admit a drop
        // after 20 or 21 blocks (2560 or 2688).
        EXPECT_GE(dropped, crossfade);
        EXPECT_LE(dropped, crossfade + 2 * kDoublerBlock);
        EXPECT_EQ(rig.audibleVoices(), 4);
    }
    // A raise fades the new copies in over 58 ms.
    {
        DoublerRig rig(kDoublerRate, { { VocalDoubler::kVoiceNum, voicesValue(2) } });
        rig.run(8192, doublerSine(200.0));
        rig.doubler->setParameter(VocalDoubler::kVoiceNum, voicesValue(4));
        // Unlike a decrease, a raise shows in the active count at once, before a sample is
        // rendered; only the levels have to catch up.
        EXPECT_EQ(rig.doubler->getActiveCount(), 8);
        rig.run(crossfade / 2, doublerSine(200.0));
        // Voice 6 is one of the four new copies. After 1280 of 2557 samples it should be about
        // half way up, and the wide bounds leave the curve of the fade open.
        EXPECT_GT(rig.doubler->getVoice(6).level, 0.2f);
        EXPECT_LT(rig.doubler->getVoice(6).level, 0.8f);
        rig.run(crossfade, doublerSine(200.0));
        EXPECT_EQ(rig.audibleVoices(), 8);
    }
    // Changes during a fade: 8 → 4 → 8 and 8 → 4 → 6 end with 8 and 6 audible copies.
    for (const auto& [back, audible] : { std::pair { 4, 8 }, std::pair { 3, 6 } }) {
        DoublerRig rig(kDoublerRate, { { VocalDoubler::kVoiceNum, voicesValue(4) } });
        rig.run(8192, doublerSine(200.0));
        rig.doubler->setParameter(VocalDoubler::kVoiceNum, voicesValue(2));
        rig.run(crossfade / 2, doublerSine(200.0));
        rig.doubler->setParameter(VocalDoubler::kVoiceNum, voicesValue(back));
        // Four crossfades leave room for the interrupted fade to finish and for another one to
        // follow it.
        rig.run(4 * crossfade, doublerSine(200.0));
        EXPECT_EQ(rig.doubler->getActiveCount(), audible) << back;
        EXPECT_EQ(rig.doubler->getPendingCount(), -1) << back;
        EXPECT_EQ(rig.audibleVoices(), audible) << back;
    }
}

TEST(VocalDoubler, APrepareAtANewRateRebuildsTheLineAndKeepsTheChosenCount)
{
    DoublerRig rig(kDoublerRate, { { VocalDoubler::kVoiceNum, voicesValue(3) } });
    // The line holds one second at either rate, hence 44100 and later 96000 samples.
    EXPECT_EQ(rig.doubler->getLineLength(), 44100);
    rig.run(4096, doublerSine(200.0));
    vqStreamInfo other;
    other.setSampleRate(96000.0f);
    other.blockSize = kDoublerBlock;
    rig.doubler->prepare(&other);
    EXPECT_EQ(rig.doubler->getLineLength(), 96000);
    // Choice 3 means 6 copies. They are at full level right after the prepare, with nothing
    // rendered in between, so a prepare must not start a fade.
    EXPECT_EQ(rig.doubler->getActiveCount(), 6);
    EXPECT_EQ(rig.audibleVoices(), 6);
}

// Speech-like pulses: bursts of a gliding pulse train with pauses, under the widest variations;
// every read must stay inside the line (AddressSanitizer) and the output finite.
TEST(VocalDoublerSanitized, WidestVariationsOverThirtySecondsOfPulsesStayInsideTheLine)
{
    for (const float rate : { 44100.0f, 48000.0f, 96000.0f }) {
        DoublerRig rig(rate, { { VocalDoubler::kVoiceNum, 1.0f },
                               { VocalDoubler::kPitch, 1.0f },
                               { VocalDoubler::kPitchSpeed, 1.0f },
                               { VocalDoubler::kDelay, 1.0f } });
        Conformance::seedModuleRandom(11);
        double phase = 0.0;
        // The long run is kept to 44.1 kHz; the two higher rates play 6 seconds each.
        const auto seconds = rate == 44100.0f ? 30 : 6;
        rig.run(seconds * static_cast<int>(rate), [&](int i) {
            const double t = i / static_cast<double>(rate);
            const bool voiced = std::fmod(t, 0.7) < 0.45;
            // The pulse rate glides between 30 and 190 Hz. The phase also advances during the
            // pauses, 0.25 s out of each 0.7 s, so a burst can begin anywhere in a period.
            phase += (110.0 + 80.0 * std::sin(t * 1.3)) / rate;
            if (phase >= 1.0)
                phase -= 1.0;
            return voiced && phase < 0.08 ? 0.8f : 0.0f;
        });
        bool finite = true;
        for (std::size_t i = 0; i < rig.left.size(); ++i)
            finite = finite && std::isfinite(rig.left[i]) && std::isfinite(rig.right[i]);
        EXPECT_TRUE(finite) << rate;
    }
}

// A doubler that played and is prepared again at its rate plays as a new one: the copies, the
// pitch tracker and the line all start over, the draws seeded alike.
TEST(VocalDoubler, APrepareAtTheSameRatePlaysAsANewDoubler)
{
    constexpr std::uint32_t kSeed = 29;
    constexpr int kPlayed = 44100;
    constexpr int kCompared = 22050;
    const std::vector<std::pair<int, float>> settings = { { VocalDoubler::kVoiceNum, voicesValue(2) },
                                                          { VocalDoubler::kDelay, 0.6f } };
    // Seeded before the rig is built, so that draws made while preparing are covered too.
    RandomTesting::seedThisThread(kSeed);
    DoublerRig fresh(kDoublerRate, settings);
    fresh.run(kCompared, doublerSine(220.0));

    DoublerRig played(kDoublerRate, settings);
    played.run(kPlayed, doublerSine(330.0));
    // Goes down to 2 copies and, 384 samples later, back to 4. That is well inside the 2557-sample
    // crossfade, so the prepare below has to clear a voice change in progress and not just a
    // steady state.
    played.doubler->setParameter(VocalDoubler::kVoiceNum, voicesValue(1));
    played.run(kDoublerBlock * 3, doublerSine(330.0));
    played.doubler->setParameter(VocalDoubler::kVoiceNum, voicesValue(2));
    RandomTesting::seedThisThread(kSeed);
    played.doubler->prepare(&played.info);
    // Dropping the old output and restarting the frame count gives the second render the same sine
    // phase and the same length as the fresh one, so the samples can be compared index by index.
    played.left.clear();
    played.right.clear();
    played.done = 0;
    played.run(kCompared, doublerSine(220.0));

    float worst = 0.0f;
    for (std::size_t i = 0; i < fresh.left.size(); ++i)
        worst = std::max({ worst, std::fabs(fresh.left[i] - played.left[i]), std::fabs(fresh.right[i] - played.right[i]) });
    EXPECT_LE(worst, 1e-6f);
}

// The doubled note at 44.1 and 96 kHz swells and fades as at 48 kHz: the copies start from a
// pitch period in time, so they sit at the same delays in time and beat with the lead alike.
TEST(VocalDoubler, TheCopiesBeatWithTheLeadAlikeAtEveryRate)
{
    constexpr std::uint32_t kSeed = 7;
    constexpr double kNoteHz = 130.81;
    constexpr double kSeconds = 1.2;
    constexpr double kWindowSeconds = 0.02;
    constexpr double kFromSeconds = 0.1;
    constexpr int kWindows = 55; // to kSeconds
    constexpr double kSilenceDb = -300.0;
    constexpr double kEnvelopeTolerance = 0.05; // of the note's RMS
    constexpr double kDelayToleranceMs = 0.2;
    const std::vector<std::pair<int, float>> settings = { { VocalDoubler::kVoiceNum, voicesValue(1) } };
    struct Played {
        std::vector<double> envelope; // RMS of each window
        double rms = 0.0;
        std::vector<double> delaysMs;
    };
    const auto play = [&](float rate) {
        DoublerRig rig(rate, settings);
        RandomTesting::seedThisThread(kSeed);
        rig.run(static_cast<int>(kSeconds * rate), doublerSine(kNoteHz, rate));
        Played played;
        // Turns the level in dB back into linear RMS; the silence value of -300 dB becomes 1e-15,
        // in effect zero.
        const auto rms = [&](double from, double to) {
            return std::pow(10.0, levelDbBetween(rig.left, rate, from, to, kSilenceDb) / 20.0);
        };
        for (int k = 0; k < kWindows; ++k)
            played.envelope.push_back(rms(kFromSeconds + k * kWindowSeconds, kFromSeconds + (k + 1) * kWindowSeconds));
        played.rms = rms(kFromSeconds, kSeconds);
        // Delays are held in samples, so they are compared as time: 480 samples at 48 kHz and 960
        // at 96 kHz are both 10 ms.
        for (int v = 0; v < rig.doubler->getActiveCount(); ++v)
            played.delaysMs.push_back(1000.0 * rig.doubler->getVoice(v).delay / rate);
        return played;
    };
    const Played reference = play(48000.0f);
    for (const float rate : { 44100.0f, 96000.0f }) {
        const Played played = play(rate);
        double worst = 0.0;
        // Divided by the RMS of the whole note rather than of the window, so a window in a trough
        // of the beat does not blow up a tiny difference.
        for (std::size_t k = 0; k < played.envelope.size(); ++k)
            worst = std::max(worst, std::fabs(played.envelope[k] - reference.envelope[k]) / reference.rms);
        EXPECT_LE(worst, kEnvelopeTolerance) << rate;
        // Must stop the test on a mismatch, because the loop below indexes both lists by the size
        // of one.
        ASSERT_EQ(played.delaysMs.size(), reference.delaysMs.size()) << rate;
        for (std::size_t v = 0; v < played.delaysMs.size(); ++v)
            EXPECT_NEAR(played.delaysMs[v], reference.delaysMs[v], kDelayToleranceMs) << rate << " copy " << v;
    }
}
