// Ten seconds of full-scale noise through every block at the ends of its ranges, and the
// state flush after each block-start update, with denormals left enabled.

#include "dsp/filters/sections/Biquad.h"
#include "dsp/filters/sections/CrossoverFilter.h"
#include "dsp/filters/sections/DJFilter.h"
#include "dsp/filters/sections/EQBand.h"
#include "dsp/filters/sections/EQGain.h"
#include "dsp/filters/analog/FilterCoreA.h"
#include "dsp/filters/analog/FilterCoreB.h"
#include "dsp/filters/analog/ZdfFilters.h"

#include "tests/support/BlockTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <vector>

using namespace Ysk::Z5M;
using namespace Felu::Test::Blocks;

namespace {
namespace BlocksStressTestHelpers {
// BiquadTest.cpp has a kRate of its own in an unnamed namespace. The extra namespace keeps the two
// apart when both files are built as one unit.
constexpr float kRate = 44100.0f;
} // namespace BlocksStressTestHelpers
constexpr std::size_t kTenSeconds = 441000;
// Ten seconds hold 861 whole blocks of this size. The loops that work by block stop there and
// leave the last 168 samples unused.
constexpr std::size_t kBlock = 512;

const std::vector<float>& tenSecondsOfNoise()
{
    // The signal is generated on first use and then shared by reference, so the tests must copy it
    // before any in-place processing.
    static const std::vector<float> signal = noise(kTenSeconds);
    return signal;
}

// Accepts exact zero or a magnitude of at least the threshold. A value in between is one the flush
// should have set to zero, and NaN fails both conditions.
bool flushedOrAbove(float v, float threshold)
{
    return v == 0.0f || std::fabs(v) >= threshold;
}

} // namespace

TEST(BlocksStress, BiquadSettersAtTheirExtremesStayFinite)
{
    // The seed goes to the output so that a failing run can be matched to its noise.
    std::cout << "noise seed " << kNoiseSeed << "\n";
    const auto& input = tenSecondsOfNoise();
    for (float frequency : {10.0f, 21000.0f}) {
        for (float q : {0.1f, 20.0f}) {
            Biquad b;
            b.setPeaking(true, frequency, 8.0f, q, 1.0f, BlocksStressTestHelpers::kRate);
            Biquad shelf;
            shelf.setHighShelf(true, frequency, 8.0f, q, 1.0f, BlocksStressTestHelpers::kRate);
            for (std::size_t i = 0; i < input.size(); ++i) {
                // The target alternates every 20000 samples: the extreme frequency at 0 and 40000,
                // 1000 Hz at 20000 and 60000. Passing false keeps the delay state, so each change
                // glides through a filter that is already ringing.
                if (i % 20000 == 0) // move the targets so the glide keeps running
                    b.setLowpass(false, i % 40000 == 0 ? frequency : 1000.0f, q, 1.0f, BlocksStressTestHelpers::kRate);
                float l = 0, r = 0;
                b.processStereoSmoothed(l, r, input[i], -input[i]);
                const float s = shelf.processSample(input[i]);
                ASSERT_TRUE(finite(l) && finite(r) && finite(s)) << frequency << ", " << q << " at " << i;
            }
        }
    }
}

TEST(BlocksStress, EqualiserBandAndGainStayFiniteAndFlushTheirState)
{
    const auto& input = tenSecondsOfNoise();
    for (int type = 0; type <= 6; ++type) {
        for (float f : {0.0f, 1.0f}) {
            EQBand band;
            band.prepare(BlocksStressTestHelpers::kRate);
            // The fourth argument depends on the type: even types run with 0 and odd types with 5,
            // so no type is tried with both.
            band.setup(type, true, f, type % 2 == 0 ? 0.0f : 5.0f, 48.0f);
            EQGain gain;
            gain.setGain(48.0f);
            std::vector<float> left(kBlock), right(kBlock);
            for (std::size_t start = 0; start + kBlock <= input.size(); start += kBlock) {
                std::copy(input.begin() + static_cast<long>(start), input.begin() + static_cast<long>(start + kBlock),
                          left.begin());
                std::copy(left.begin(), left.end(), right.begin());
                band.processStereo(left.data(), right.data(), static_cast<int>(kBlock));
                gain.processStereo(left.data(), right.data(), static_cast<int>(kBlock));
                for (std::size_t i = 0; i < kBlock; ++i)
                    ASSERT_TRUE(finite(left[i]) && finite(right[i])) << "type " << type << " f " << f;
                // The state is read straight after each block, so the flush must have happened by
                // the time processStereo returns. Values left below the threshold could decay into
                // denormals.
                for (int s = 0; s < 4; ++s)
                    ASSERT_TRUE(band.getState()[s] == 0.0 || std::fabs(band.getState()[s]) >= EQBand::kStateFlush);
            }
        }
    }
}

TEST(BlocksStress, DJFilterSweepsStayFinite)
{
    const auto& input = tenSecondsOfNoise();
    DJFilter filter;
    filter.setSampleRate(BlocksStressTestHelpers::kRate);
    filter.setResonance(1.0f);
    filter.setBypass(false);
    filter.setKeepEngaged(false);
    std::vector<float> left(kBlock), right(kBlock);
    // Positions at both ends, just inside them and in the middle, ordered so that the knob makes
    // large jumps.
    const float knobs[] = {0.0f, 1.0f, 0.002f, 0.5f, 0.992f, 0.3f};
    std::size_t step = 0;
    for (std::size_t start = 0; start + kBlock <= input.size(); start += kBlock) {
        // A change comes every 100 blocks, about 1.2 seconds, which makes nine changes in the run.
        // The six positions are all reached and the first three come round again.
        if ((start / kBlock) % 100 == 0) {
            filter.setPosition(knobs[step % 6]);
            // The list has an even length, so each position keeps the same resonance: 0, 0.002 and
            // 0.992 run with 1, the others with 0.
            filter.setResonance(step % 2 == 0 ? 1.0f : 0.0f);
            ++step;
        }
        std::copy(input.begin() + static_cast<long>(start), input.begin() + static_cast<long>(start + kBlock),
                  left.begin());
        std::copy(left.begin(), left.end(), right.begin());
        float* ch[2] = {left.data(), right.data()};
        filter.process(ch, ch, static_cast<std::int64_t>(kBlock));
        for (std::size_t i = 0; i < kBlock; ++i)
            ASSERT_TRUE(finite(left[i]) && finite(right[i])) << start + i;
    }
}

TEST(BlocksStress, ZeroDelayFeedbackFiltersAndCrossoverStayFinite)
{
    const auto& input = tenSecondsOfNoise();
    // 22000 Hz lies just below the Nyquist frequency of 22050 Hz. For the crossover the pair
    // becomes about 0.0002 and 0.998, and the lower value falls under its 0.0004 limit, so that
    // limit is used.
    for (float frequency : {5.0f, 22000.0f}) {
        ZdfOnePole pole;
        pole.prepare(BlocksStressTestHelpers::kRate);
        pole.setCutoff(frequency);
        CrossoverFilter crossover;
        crossover.setFrequency(frequency / (BlocksStressTestHelpers::kRate / 2.0f));
        LadderOnePole ladderStage;
        ladderStage.prepare(BlocksStressTestHelpers::kRate);
        ladderStage.setCutoff(frequency);
        for (float x : input) {
            ASSERT_TRUE(finite(pole.process(x)));
            ASSERT_TRUE(std::isfinite(crossover.processLowBand(x)));
            ASSERT_TRUE(finite(ladderStage.process(x)));
        }
    }
}

TEST(BlocksStress, SaturatingCoresStayFiniteAndFlushAfterEachUpdate)
{
    const auto& input = tenSecondsOfNoise();
    for (int type = 0; type <= 5; ++type) {
        // The two ends of the mode range. With six types and two settings this makes 24 runs over
        // the whole signal.
        for (int mode : {0, 22}) {
            for (float setting : {0.0f, 1.0f}) {
                FilterCoreA a;
                a.setSampleRate(BlocksStressTestHelpers::kRate);
                a.prepare(1.0f / BlocksStressTestHelpers::kRate);
                a.requestedSaturationType = type;
                a.requestedFilterMode = mode;
                a.setDrive(1.0f);
                a.setCutoff(setting);
                a.setResonance(1.0f);
                FilterCoreB b;
                b.setSamplePeriod(1.0f / BlocksStressTestHelpers::kRate);
                b.setRequestedType(type);
                b.setRequestedFilterMode(mode);
                b.setAmount(1.0f);
                b.setDrive(1.0f);
                b.setCutoff(setting);
                b.setResonance(1.0f);
                for (std::size_t start = 0; start + kBlock <= input.size(); start += kBlock) {
                    // The update calls flush the state, so the checks stand directly after them
                    // and before any sample is processed. During a block the state may pass
                    // through smaller values.
                    a.update();
                    a.setupSaturation();
                    b.updateState();
                    b.updateType();
                    for (float s : a.stage)
                        ASSERT_TRUE(flushedOrAbove(s, FilterCoreA::kStateFlush));
                    ASSERT_TRUE(flushedOrAbove(a.feedback, FilterCoreA::kStateFlush));
                    for (float s : b.stage)
                        ASSERT_TRUE(flushedOrAbove(s, FilterCoreB::kStateFlush));
                    ASSERT_TRUE(flushedOrAbove(b.s6, FilterCoreB::kStateFlush));
                    ASSERT_TRUE(flushedOrAbove(b.s7, FilterCoreB::kStateFlush));
                    // The last second is silence so the states decay into the flush range.
                    const bool silent = start > input.size() - 44100;
                    for (std::size_t i = start; i < start + kBlock; ++i) {
                        const float x = silent ? 0.0f : input[i];
                        const float ya = a.processSample(x);
                        // Both calls act on the same object, so its state advances twice for each
                        // input sample and the two paths are stressed together.
                        const float yb = b.process(x);
                        const float yf = b.processFrame(x);
                        ASSERT_TRUE(finite(ya) && finite(yb) && finite(yf))
                            << "type " << type << " mode " << mode << " cutoff " << setting << " at " << i;
                    }
                }
            }
        }
    }
}
