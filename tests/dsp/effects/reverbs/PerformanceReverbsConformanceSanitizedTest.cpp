#include "dsp/effects/reverbs/AlgorithmicReverb.h"
#include "dsp/effects/reverbs/DJReverb.h"

#include "tests/support/Z5EffectConformance.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include <cmath>
#include <random>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

const std::vector<Z5EffectConformanceRow>& performanceReverbRows()
{
    static const std::vector<Z5EffectConformanceRow> table = {
        { "DJReverb", createZ5Module<DJReverb>, 2, "DJReverb", false, {}, true },
        { "AlgorithmicReverb", createZ5Module<AlgorithmicReverb>, 2, "AlgorithmicReverb", true,
          { AlgorithmicReverb::kEqCurveId, AlgorithmicReverb::kReductionMeterId, AlgorithmicReverb::kInputMeterLeftId,
            AlgorithmicReverb::kInputMeterRightId, AlgorithmicReverb::kOutputMeterLeftId,
            AlgorithmicReverb::kOutputMeterRightId },
          true, { { AlgorithmicReverb::kDecay, 0.0f } } },
    };
    return table;
}

// A DJ reverb in `mode`, on at full depth, run over a short noise burst at `bpm` from `position`
// beats; answers whether every output sample was finite.
bool runPerformanceReverbAt(int mode, double bpm, double position, float param1, float param2)
{
    vqStreamInfo info;
    info.setSampleRate(44100.0f);
    info.blockSize = 256;
    Conformance::SongPosition::start(info, bpm, position);
    DJReverb reverb(nullptr, &info);
    reverb.setParameter(DJReverb::kMode, static_cast<float>(mode) / (DJReverb::kModes - 1));
    reverb.setParameter(DJReverb::kDepth, 1.0f);
    reverb.prepare(&info);
    reverb.setParameter(DJReverb::kParam1, param1);
    reverb.setParameter(DJReverb::kParam2, param2);
    std::vector<float> left(256), right(256);
    float* io[2] = { left.data(), right.data() };
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    bool finite = true;
    for (int k = 0; k < 60; ++k) {
        for (int i = 0; i < 256; ++i)
            left[static_cast<std::size_t>(i)] = right[static_cast<std::size_t>(i)] = k < 20 ? noise(rng) : 0.0f;
        if (k == 20)
            reverb.setParameter(DJReverb::kOn, 1.0f);
        std::uint64_t flags = 0;
        reverb.process(io, io, 256, &flags, 0);
        for (int i = 0; i < 256; ++i)
            finite = finite && std::isfinite(left[static_cast<std::size_t>(i)]) &&
                     std::isfinite(right[static_cast<std::size_t>(i)]);
        Conformance::SongPosition::advance(info, 256);
    }
    return finite;
}

} // namespace

TEST(PerformanceReverbsConformanceSanitized, TheDJAndAlgorithmicReverbsConform)
{
    expectZ5EffectsConform(performanceReverbRows());
    expectZ5FramesConform(performanceReverbRows());
}

// Pump, echo and reverse indices stay inside their tables and rings at 5 and 30 BPM (a half beat longer
// than the echo ring, reverse windows far longer than the reverse ring) and from 3 beats before
// the song's start.
TEST(PerformanceReverbsConformanceSanitized, PumpEchoAndReverseStayInRangeAtSlowTemposAndBeforeTheStart)
{
    struct SlowCase {
        int mode;
        float param1;
        float param2;
    };
    const SlowCase cases[] = {
        { DJReverb::kPumping, 1.0f, 0.0f },  // Rate 4, Offs -1/2
        { DJReverb::kPumping, 0.0f, 1.0f },  // Rate 1/8, Offs 1/2
        { DJReverb::kReverse, 1.0f, 1.0f },  // Rate 4, Del 100ms
        { DJReverb::kTRDrop, 1.0f, 1.0f },   // the half-beat echo
        { DJReverb::kLfo, 0.5f, 1.0f },
    };
    for (const SlowCase& c : cases)
        for (double bpm : { 5.0, 30.0, 120.0 })
            for (double position : { -3.0, 0.0 })
                EXPECT_TRUE(runPerformanceReverbAt(c.mode, bpm, position, c.param1, c.param2))
                    << c.mode << " at " << bpm << " BPM from " << position;
}

// A rise that starts its replay after a short recording, and one whose recording fills the ring,
// read only what they recorded.
TEST(PerformanceReverbsConformanceSanitized, ARiseReplaysOnlyWhatItRecorded)
{
    // Time 1/8 at 480 BPM records fewer samples than the blend into the replay spans.
    EXPECT_TRUE(runPerformanceReverbAt(DJReverb::kRise, 480.0, 0.1, 0.0f, 0.0f));
    EXPECT_TRUE(runPerformanceReverbAt(DJReverb::kRise, 1.0e6, 0.1, 0.0f, 0.0f));

    // Time 16 at 30 BPM records for longer than the 5 s ring holds (at a low rate, to keep the
    // run short).
    vqStreamInfo info;
    info.setSampleRate(8000.0f);
    info.blockSize = 512;
    Conformance::SongPosition::start(info, 30.0, 0.1);
    DJReverb reverb(nullptr, &info);
    reverb.setParameter(DJReverb::kMode, static_cast<float>(DJReverb::kRise) / (DJReverb::kModes - 1));
    reverb.setParameter(DJReverb::kDepth, 0.4f);
    reverb.prepare(&info);
    reverb.setParameter(DJReverb::kParam1, 1.0f);
    std::vector<float> left(512, 0.2f), right(512, -0.2f);
    float* io[2] = { left.data(), right.data() };
    bool finite = true;
    bool played = false;
    for (int k = 0; k < 1400 && !reverb.hasDropEnded(); ++k) {
        if (k == 10)
            reverb.setParameter(DJReverb::kOn, 1.0f);
        std::uint64_t flags = 0;
        reverb.process(io, io, 512, &flags, 0);
        played = played || reverb.isRisePlaying();
        for (int i = 0; i < 512; ++i)
            finite = finite && std::isfinite(left[static_cast<std::size_t>(i)]);
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        Conformance::SongPosition::advance(info, 512);
    }
    EXPECT_TRUE(finite);
    EXPECT_TRUE(played);
}

// Every hidden unit at 500 m in the largest room asks for units of 4.8 s, beyond the cascades'
// 2 s rings: the lengths are held inside them (the sanitizer checks every access).
TEST(PerformanceReverbsConformanceSanitized, TheLargestRoomWithTheLongestUnitsStaysInsideItsRings)
{
    vqStreamInfo info;
    info.setSampleRate(48000.0f);
    info.blockSize = 256;
    AlgorithmicReverb reverb(nullptr, &info);
    reverb.setParameter(AlgorithmicReverb::kMix, 1.0f);
    reverb.prepare(&info);
    reverb.setParameter(AlgorithmicReverb::kSize, 1.0f); // "XXXL"
    for (int k = 0; k < 4; ++k)
        reverb.setParameter(AlgorithmicReverb::kFirstUnit + 3 * k, 1.0f);
    std::vector<float> left(256), right(256);
    float* io[2] = { left.data(), right.data() };
    bool finite = true;
    for (int block = 0; block < 2 * 48000 / 256 + 40; ++block) {
        std::fill(left.begin(), left.end(), block < 4 ? 0.5f : 0.0f);
        std::fill(right.begin(), right.end(), block < 4 ? -0.5f : 0.0f);
        std::uint64_t flags = 0;
        reverb.process(io, io, 256, &flags, 0);
        for (float x : left)
            finite = finite && std::isfinite(x);
    }
    EXPECT_TRUE(finite);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(reverb.getTail().unit(k).getStageOffset(9), reverb.getTail().unit(k).getRingLength() - 1) << k;
}

// Kinds whose render still changes with how the host cuts the stream, and why.
const std::map<std::string, const char*> kPerformanceReverbsConformanceSanitizedCallSizesDifferYet = {
};

TEST(PerformanceReverbsConformanceSanitized, EveryKindRendersAlikeInCallsOfAnySize)
{
    expectZ5CallSizesAgree(performanceReverbRows(), kPerformanceReverbsConformanceSanitizedCallSizesDifferYet);
}
