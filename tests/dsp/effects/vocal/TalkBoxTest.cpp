/*
 * Tests the talk box from its table of vowel frames up to whole renders. The table tests run
 * single frames through the lattice filter alone; the others prepare a box and read back its
 * derived rates, LFO, frame position and output. Wherever a box processes audio, the same buffers
 * serve as input and output, so a test must refill them or keep a copy if it needs the input
 * again.
 */
#include "dsp/filters/sections/LatticeFilter.h"
#include "dsp/effects/vocal/TalkBox.h"
#include "tests/support/SpectrumAnalysis.h"
#include "tests/support/Z5EffectConformance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

namespace Vowels = TalkBoxVowelFrames;

constexpr int kTalkBlock = 128;

// The box goes on reading the record while it plays, so the caller's info has to outlive the box.
// Settings go in before prepare, so that the box is prepared with them in place.
std::unique_ptr<TalkBox> preparedTalkBox(vqStreamInfo& info, float rate, const std::vector<std::pair<int, float>>& settings = {})
{
    info.setSampleRate(rate);
    info.blockSize = kTalkBlock;
    auto box = std::make_unique<TalkBox>(nullptr, nullptr);
    for (const auto& [index, value] : settings)
        box->setParameter(index, value);
    box->prepare(&info);
    return box;
}

// A bright pulse train (every harmonic present), the talk box's usual carrier.
float talkPulse(int i, float rate, float hz = 110.0f)
{
    // One sample in each period is 0.9 and the others are slightly negative, so the mean nearly
    // cancels. At 44.1 kHz and 110 Hz the period is about 400.9 samples and the low level about
    // −0.0022.
    const float period = rate / hz;
    return std::fmod(static_cast<float>(i), period) < 1.0f ? 0.9f : -0.9f / period;
}

// Energy of a frame's impulse response (the lattice at one row) between two frequencies.
double frameBandEnergy(int frame, double low, double high)
{
    float reflection[Vowels::kOrder];
    // A frame holds its gain first and then kOrder reflection coefficients, hence the + 1.
    std::memcpy(reflection, Vowels::kFrames[frame] + 1, sizeof reflection);
    float gain = Vowels::kFrames[frame][0];
    LatticeFilter filter;
    filter.configure(reflection, Vowels::kOrder, &gain, 1);
    std::vector<float> response(4096, 0.0f);
    response[0] = 1.0f;
    filter.processAllPole(response.data(), static_cast<std::int64_t>(response.size()), 1);
    const std::vector<double> spectrum = powerSpectrum(response, 0, response.size());
    // The filter runs here with delays of one sample, so its response belongs to a rate of 14700
    // Hz, and the bins are about 3.6 Hz apart.
    const double rate = 44100.0 / 3.0; // every delay spans three samples at 44.1 kHz
    double sum = 0.0;
    for (std::size_t k = 0; k < spectrum.size(); ++k) {
        const double f = static_cast<double>(k) * rate / static_cast<double>(response.size());
        // The upper edge is left out, so two adjoining bands would not count a bin twice.
        if (f >= low && f < high)
            sum += spectrum[k];
    }
    return sum;
}

} // namespace

TEST(TalkBoxVowelFrames, FramesKeepTheirBoundsAnchorsAndStabilityAndEeIsBrighterThanOo)
{
    for (int f = 0; f < Vowels::kCount; ++f) {
        const float* frame = Vowels::kFrames[f];
        EXPECT_GE(frame[0], 0.10f) << f;
        EXPECT_LE(frame[0], 0.65f) << f;
        for (int k = 1; k < Vowels::kStride; ++k)
            EXPECT_LT(std::fabs(frame[k]), 1.0f) << f << " " << k; // a stable all-pole filter
        // The impulse response decays: stable in the lattice as it runs.
        float reflection[Vowels::kOrder];
        std::memcpy(reflection, frame + 1, sizeof reflection);
        float gain = frame[0];
        LatticeFilter filter;
        filter.configure(reflection, Vowels::kOrder, &gain, 1);
        std::vector<float> response(1 << 15, 0.0f);
        response[0] = 1.0f;
        filter.processAllPole(response.data(), static_cast<std::int64_t>(response.size()), 1);
        float late = 0.0f;
        // Only the last 1024 of 32768 samples are examined, by which time a stable response has
        // died away.
        for (std::size_t i = response.size() - 1024; i < response.size(); ++i)
            late = std::max(late, std::fabs(response[i]));
        EXPECT_LT(late, 1e-6f) << f;
    }
    // Fixed values from both ends of the table catch a shifted or reordered row that would still
    // keep within the bounds.
    const float first[] = { 0.1016f, -0.66f, -0.907f, 0.1208f };
    const float last[] = { 0.1149f, -0.5209f, -0.8502f, -0.2266f };
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(Vowels::kFrames[0][k], first[k]) << k;
        EXPECT_FLOAT_EQ(Vowels::kFrames[41][k], last[k]) << k;
    }
    // "EE" sits at 7/12 of the path (frame 24 and its neighbour), "OO" at both ends.
    for (const int ee : { 24, 25 })
        for (const int oo : { 0, 1, 41 })
            EXPECT_GT(frameBandEnergy(ee, 2000.0, 3000.0), frameBandEnergy(oo, 2000.0, 3000.0)) << ee << " " << oo;
}

TEST(TalkBox, VowelNamesFormantFactorsRowsAndControlPeriods)
{
    EXPECT_STREQ(TalkBox::vqParameterTypeVowel::nameAt(0.35f), "AA");
    EXPECT_STREQ(TalkBox::vqParameterTypeVowel::nameAt(0.0f), "OO");
    EXPECT_STREQ(TalkBox::vqParameterTypeVowel::nameAt(1.0f), "OO");
    EXPECT_STREQ(TalkBox::vqParameterTypeVowel::nameAt(0.58f), "EE");
    struct Case {
        float rate;
        int rows;
        float family;
        int period;
    };
    // The row count keeps the rate divided by the rows at 14700 or 16000 Hz: 44100 / 3 and 88200 /
    // 6 give the first, 48000 / 3, 96000 / 6 and 192000 / 12 the second. The factor 0.91875 is
    // 14700 / 16000 and keeps the formants in place. The control period is 32 or 35 frames for
    // every three rows, so 12 rows give 4 × 35 = 140.
    const Case cases[] = {
        { 44100.0f, 3, 1.0f, 32 }, { 48000.0f, 3, 0.91875f, 35 }, { 88200.0f, 6, 1.0f, 64 },
        { 96000.0f, 6, 0.91875f, 70 }, { 192000.0f, 12, 0.91875f, 140 },
    };
    for (const Case& c : cases) {
        vqStreamInfo info;
        auto box = preparedTalkBox(info, c.rate, { { TalkBox::kFormant, 1.0f } });
        EXPECT_EQ(box->getRows(), c.rows) << c.rate;
        EXPECT_NEAR(box->getFormantFactor(), 1.33f * c.family, 1e-5f) << c.rate;
        EXPECT_EQ(box->getControlPeriod(), c.period) << c.rate;
    }
}

TEST(TalkBox, MixZeroPassesTheInputPlusItsOffset)
{
    vqStreamInfo info;
    auto box = preparedTalkBox(info, 44100.0f, { { TalkBox::kMix, 0.0f } });
    std::vector<float> l(kTalkBlock), r(kTalkBlock);
    for (int block = 0; block < 20; ++block) {
        for (int i = 0; i < kTalkBlock; ++i) {
            l[static_cast<std::size_t>(i)] = talkPulse(block * kTalkBlock + i, 44100.0f);
            // The right channel differs from the left, so swapped or summed channels fail too.
            r[static_cast<std::size_t>(i)] = -0.5f * l[static_cast<std::size_t>(i)];
        }
        // The box overwrites its input, so the comparison needs copies taken before the call.
        const std::vector<float> inL = l, inR = r;
        float* ch[2] = { l.data(), r.data() };
        box->process(ch, ch, kTalkBlock, nullptr, 0);
        for (int i = 0; i < kTalkBlock; ++i) {
            // The comparison is exact, with the sum rounded in float. On the 0.9 peaks an offset
            // of 1e-8 is below half a float step and disappears; between the pulses, near −0.0022,
            // it remains.
            ASSERT_EQ(l[static_cast<std::size_t>(i)], inL[static_cast<std::size_t>(i)] + 1e-8f) << i;
            ASSERT_EQ(r[static_cast<std::size_t>(i)], inR[static_cast<std::size_t>(i)] + 1e-8f) << i;
        }
    }
}

TEST(TalkBox, SyncSwitchesTheRateTypeTellsTheObserverAndSampleAndHoldRunsTwiceAsFast)
{
    // Records the event and index of each notification and ignores the other arguments.
    struct Observer : vqObserver {
        void notify(vqDSP*, int event, std::int64_t index, const void*, int, float) override
        {
            events.emplace_back(event, index);
        }
        std::vector<std::pair<int, std::int64_t>> events;
    };
    vqStreamInfo info;
    auto box = preparedTalkBox(info, 44100.0f);
    // The second box stays unsynced and shows that the switched type belongs to one instance and
    // is not shared.
    auto other = preparedTalkBox(info, 44100.0f);
    auto* observer = new Observer;
    box->setObserver(observer);
    box->setParameter(TalkBox::kLfoSync, 1.0f);
    bool told = false;
    // Looks for the one notification that matters, so other events and their order do not affect
    // the result.
    for (const auto& [event, index] : observer->events)
        told = told || (event == ObserverEvent::kDescriptorChanged && index == TalkBox::kLfoRate);
    EXPECT_TRUE(told);
    EXPECT_EQ(box->getParameterInfo(TalkBox::kLfoRate)->type, TalkBox::typeDivisions());
    EXPECT_EQ(other->getParameterInfo(TalkBox::kLfoRate)->type, Z5Effect::typeLfoRate());
    EXPECT_TRUE(box->isParameterInfoDynamic(TalkBox::kLfoRate));

    // The increment is in cycles per control period: 32 frames at 1 Hz are about 0.000726 of a
    // cycle.
    const float sine = other->getLfoIncrement();
    EXPECT_NEAR(sine, 32.0f * 1.0f / 44100.0f, 1e-6f); // 1 Hz at the default rate
    for (const float wave : { 4.0f / 5.0f, 1.0f }) {
        other->setParameter(TalkBox::kLfoWave, wave);
        EXPECT_NEAR(other->getLfoIncrement(), 2.0f * sine, 1e-7f) << wave;
    }
}

TEST(TalkBox, FramesWrapAtTheEndOfThePathAndThePositionIsLive)
{
    // The position times 42 is 41.5. A dither value of 0 takes it up to 42, one past the last
    // frame, which wraps to 0; a value of 0.99 leaves it at 41.
    EXPECT_EQ(TalkBox::frameAt(41.5f / 42.0f, 0.0f), 0);  // dithered up to 42: frame 0
    EXPECT_EQ(TalkBox::frameAt(41.5f / 42.0f, 0.99f), 41);
    EXPECT_EQ(TalkBox::frameAt(1.0f, 0.5f), 0);
    // NaN and positions below 0 give frame 0, so the index stays inside the table for them as
    // well.
    EXPECT_EQ(TalkBox::frameAt(std::numeric_limits<float>::quiet_NaN(), 0.5f), 0);
    EXPECT_EQ(TalkBox::frameAt(-3.0f, 0.5f), 0);
    EXPECT_EQ(TalkBox::frameAt(0.5f, 0.0f), 21);

    vqStreamInfo info;
    auto box = preparedTalkBox(info, 44100.0f, { { TalkBox::kLfoDepth, 1.0f } });
    std::int64_t size = 0;
    // The pointer is fetched once and read after each block below, so the address has to stay
    // valid and follow the position.
    const auto* live = static_cast<const float*>(box->getData(TalkBox::kPositionId, &size));
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(size, 4);
    // Starting at −1 shows that an unknown id still writes the size, as 0.
    std::int64_t unknown = -1;
    EXPECT_EQ(box->getData(13, &unknown), nullptr);
    EXPECT_EQ(unknown, 0);
    std::vector<float> l(kTalkBlock, 0.1f), r(kTalkBlock, 0.1f);
    float* ch[2] = { l.data(), r.data() };
    float lowest = 1.0f;
    float highest = 0.0f;
    // 400 blocks are 51200 frames, about 1.16 s, which is more than a full cycle at the default 1
    // Hz.
    for (int block = 0; block < 400; ++block) {
        box->process(ch, ch, kTalkBlock, nullptr, 0);
        EXPECT_EQ(*live, box->getPosition());
        lowest = std::min(lowest, *live);
        highest = std::max(highest, *live);
    }
    EXPECT_GT(highest - lowest, 0.5f); // the LFO moved it
}

// With the song advancing at 120 BPM and "4", the synced LFO completes one cycle per beat; a
// song position written as NaN or infinity keeps the previous phase and the output finite.
TEST(TalkBoxSanitized, TheSyncedLfoTurnsOncePerBeatAndSurvivesANonFinitePosition)
{
    vqStreamInfo info;
    auto box = preparedTalkBox(info, 44100.0f, { { TalkBox::kLfoSync, 1.0f }, { TalkBox::kLfoRate, 9.0f / 15.0f },
                                                 { TalkBox::kLfoDepth, 1.0f } });
    Conformance::SongPosition::start(info, 120.0, 0.0, 4.0);
    // The box was prepared before the song had its tempo and position, so it is told of the change
    // before it plays.
    box->tempoChanged(TransportChange::kTempo, 0.0);
    std::vector<float> l(kTalkBlock), r(kTalkBlock);
    float* ch[2] = { l.data(), r.data() };
    // 22050 / 128 is cut to 172 blocks, so four of these beats end 136 frames short of four real
    // ones. The last wrap may therefore fall outside the run, which is why three or four are
    // accepted.
    const int beatBlocks = static_cast<int>(info.samplesPerBeat) / kTalkBlock; // 22050 / 128
    std::vector<float> phases;
    for (int block = 0; block < 4 * beatBlocks; ++block) {
        for (int i = 0; i < kTalkBlock; ++i)
            l[static_cast<std::size_t>(i)] = r[static_cast<std::size_t>(i)] = talkPulse(block * kTalkBlock + i, 44100.0f);
        box->process(ch, ch, kTalkBlock, nullptr, 0);
        phases.push_back(box->getLfoPhase());
        // The song moves after the block, so process sees the position at which its block starts.
        Conformance::SongPosition::advance(info, kTalkBlock);
    }
    int wraps = 0;
    // Only a fall of more than half a cycle counts as a wrap; a small step back does not.
    for (std::size_t b = 1; b < phases.size(); ++b)
        wraps += phases[b] < phases[b - 1] - 0.5f ? 1 : 0;
    EXPECT_GE(wraps, 3);
    EXPECT_LE(wraps, 4);
    for (const double position : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() }) {
        info.songPosition = position;
        const float before = box->getLfoPhase();
        box->process(ch, ch, kTalkBlock, nullptr, 0);
        EXPECT_TRUE(std::isfinite(box->getLfoPhase()));
        // The phase is circular, so the shorter way round is measured: from 0.98 to 0.01 the
        // difference is 0.97, but the distance is 0.03.
        const float moved = std::fabs(box->getLfoPhase() - before);
        EXPECT_LT(std::min(moved, 1.0f - moved), 0.05f);
        for (const float v : l)
            ASSERT_TRUE(std::isfinite(v));
        // The frame is an index into the 42 table rows, so it has to stay in range even when the
        // song position is not a number.
        EXPECT_GE(box->getFrameIndex(), 0);
        EXPECT_LT(box->getFrameIndex(), 42);
    }
}

// Prepared again after playing at another rate, the talk box renders what a new one prepared at
// that rate renders: its LFO starts the cycle again with the filters.
TEST(TalkBox, PreparedAgainAfterAnotherRateItSpeaksAsANewOneDoes)
{
    constexpr float kRate = 44100.0f;
    const std::vector<std::pair<int, float>> settings = { { TalkBox::kLfoDepth, 1.0f }, { TalkBox::kLfoRate, 0.8f } };
    vqStreamInfo usedInfo;
    // Playing 300 blocks at 96 kHz, 0.4 s, gives the filters and the LFO a state that the second
    // prepare has to clear.
    auto used = preparedTalkBox(usedInfo, 96000.0f, settings);
    std::vector<float> l(kTalkBlock), r(kTalkBlock);
    float* ch[2] = { l.data(), r.data() };
    for (int block = 0; block < 300; ++block) {
        for (int i = 0; i < kTalkBlock; ++i)
            l[static_cast<std::size_t>(i)] = r[static_cast<std::size_t>(i)] = talkPulse(block * kTalkBlock + i, 96000.0f);
        used->process(ch, ch, kTalkBlock, nullptr, 0);
    }
    // If the phase were still 0 here, the comparison could not show that prepare resets it.
    ASSERT_NE(used->getLfoPhase(), 0.0f) << "the LFO moved";
    // The rate has to be in the record before prepare, which takes it from there.
    usedInfo.setSampleRate(kRate);
    used->prepare(&usedInfo);
    vqStreamInfo newInfo;
    auto fresh = preparedTalkBox(newInfo, kRate, settings);

    // Each box works in place, so the two need separate buffers filled with the same input.
    std::vector<float> fl(kTalkBlock), fr(kTalkBlock);
    float* freshCh[2] = { fl.data(), fr.data() };
    float largest = 0.0f;
    for (int block = 0; block < 200; ++block) {
        for (int i = 0; i < kTalkBlock; ++i) {
            const float x = talkPulse(block * kTalkBlock + i, kRate);
            l[static_cast<std::size_t>(i)] = r[static_cast<std::size_t>(i)] = x;
            fl[static_cast<std::size_t>(i)] = fr[static_cast<std::size_t>(i)] = x;
        }
        used->process(ch, ch, kTalkBlock, nullptr, 0);
        fresh->process(freshCh, freshCh, kTalkBlock, nullptr, 0);
        // Keeps the largest difference of either channel over the whole run, so a brief mismatch
        // at the start is not lost.
        for (int i = 0; i < kTalkBlock; ++i)
            largest = std::max({ largest, std::fabs(l[static_cast<std::size_t>(i)] - fl[static_cast<std::size_t>(i)]),
                                 std::fabs(r[static_cast<std::size_t>(i)] - fr[static_cast<std::size_t>(i)]) });
    }
    // Zero and not a tolerance: any state left over from the other rate that reaches the output
    // fails the test.
    EXPECT_EQ(largest, 0.0f);
}
