/*
 * Drives two reverb tanks and a diffuser chain through their setters, then checks the getters and
 * the audio that comes out. Sizing tests read lengths, taps and gains back; signal tests send
 * impulses or noise through process, which overwrites its input buffers. Order matters for a new
 * room size or density: the setter requests it, the next block still runs as before, then the tank
 * fades down, switches to the new taps and fades up again. Tests that need the new taps straight
 * away bypass that fade, and allocation tests do their sizing before counting starts.
 */
#include "dsp/effects/reverbs/engines/AllpassDiffuserChain.h"
#include "dsp/effects/reverbs/engines/FdnReverbTank.h"
#include "dsp/effects/reverbs/engines/SurroundReverbTank.h"

#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using namespace Ysk::Z5M;
using Felu::Test::CountingAllocator;

namespace {

// The tank applied at once to a room size, without a fade.
void setTankRoomSizeAtOnce(FdnReverbTank& tank, float size)
{
    // With fading off, setRoomSize moves the taps during the call, so they can be read without
    // processing a block. The flag goes back on so that later changes to the same tank fade as
    // usual.
    tank.fadeChanges = false;
    tank.setRoomSize(size);
    tank.fadeChanges = true;
}

// One sample through the tank; answers left and right.
std::pair<float, float> fdnTankSample(FdnReverbTank& tank, float left, float right, bool cross = false)
{
    // Both calls work in place on the by-value parameters, so left and right hold the output when
    // the pair is built.
    if (cross)
        tank.processCrossOutput(&left, &right, 1);
    else
        tank.process(&left, &right, 1);
    return { left, right };
}

} // namespace

// One tank is resized up and then down, so a length kept from the previous rate would show. In
// each row the last tap is the line length minus one, for example 3409 and 3408, which is the
// furthest tap the line can hold.
TEST(FdnReverbTank, LinesAndTapsFollowTheRate)
{
    struct TankSizeCase {
        float rate;
        int lengths[4];
        int lastTaps[4];
    };
    const TankSizeCase cases[] = {
        { 48000.0f, { 3409, 3609, 4605, 5181 }, { 3408, 3608, 4604, 5180 } },
        { 96000.0f, { 6816, 7216, 9208, 10360 }, { 6815, 7215, 9207, 10359 } },
        { 22050.0f, { 2273, 2406, 3070, 3454 }, { 2272, 2405, 3069, 3453 } }, // sized as 32000
    };
    FdnReverbTank tank;
    for (const TankSizeCase& c : cases) {
        tank.setSampleRate(c.rate);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(tank.line(k).getLength(), c.lengths[k]) << c.rate << " line " << k;
            EXPECT_EQ(tank.line(k).getTap(5), c.lastTaps[k]) << c.rate << " line " << k;
        }
    }
    // The last case asked for 22050, yet the tank reports 32000: a lower rate is raised to that
    // floor, and the lengths above follow the raised rate.
    EXPECT_FLOAT_EQ(tank.getSampleRate(), 32000.0f);
}

TEST(FdnReverbTank, RoomSizeZeroGivesTheShortestTapsAndDefaultsHoldAfterSizing)
{
    FdnReverbTank tank;
    tank.setSampleRate(44100.0f);
    // The filter coefficients and gains are read right after sizing, before a setter is called, so
    // these are the defaults worked out for 44.1 kHz.
    EXPECT_NEAR(tank.getLowpassA(), 0.969067f, 1e-5f);
    EXPECT_NEAR(tank.getLowpassB(), 0.0154663f, 1e-6f);
    EXPECT_NEAR(tank.getHighpassA(), -0.7265425f, 1e-5f);
    EXPECT_NEAR(tank.getHighpassB(), 0.136729f, 1e-5f);
    EXPECT_FLOAT_EQ(tank.getMidGain(), 0.35f);
    EXPECT_FLOAT_EQ(tank.getTapMix(), 0.70625f);
    setTankRoomSizeAtOnce(tank, 0.0f);
    const int expected[6] = { 5, 7, 10, 15, 22, 32 };
    for (int s = 0; s < 6; ++s)
        EXPECT_EQ(tank.line(0).getTap(s), expected[s]) << s;
    // Equal counts mean that no change is left waiting for a fade, which confirms that the helper
    // applied the size itself.
    EXPECT_EQ(tank.getChangeCount(), tank.getAppliedCount());
}

TEST(FdnReverbTank, AUnitImpulseLeftReachesTheLeftOutputThroughThreeStagesInTheSameSample)
{
    FdnReverbTank tank;
    tank.setSampleRate(48000.0f);
    const auto first = fdnTankSample(tank, 1.0f, 0.0f);
    // The left output is already non-zero in the frame of the impulse, so this path has no delay.
    // Divided by the default tap mix of 0.70625, the value is about -0.42.
    EXPECT_NEAR(first.first, -0.29663f, 1e-5f);
    EXPECT_NEAR(first.second, 0.0f, 1e-12f);

    // Line outputs only (ambience 1): they reach the output one sample later.
    FdnReverbTank lines;
    lines.setSampleRate(48000.0f);
    lines.setAmbience(1.0f);
    const auto now = fdnTankSample(lines, 1.0f, 0.0f);
    EXPECT_NEAR(now.first, 0.0f, 1e-12f);
    // The line outputs must be read before the next call, which works out new ones. The frame
    // after the impulse has zero input, so its left output is just the stored outputs of the first
    // and third lines.
    const float o1 = lines.getLineOutput(0);
    const float o3 = lines.getLineOutput(2);
    EXPECT_NE(o1, 0.0f);
    const auto next = fdnTankSample(lines, 0.0f, 0.0f);
    EXPECT_NEAR(next.first, o1 + o3, 1e-7f);
}

TEST(FdnReverbTank, AmbienceAndDecaySettingsGiveTheirWeights)
{
    FdnReverbTank tank;
    tank.setAmbience(0.0f);
    // Ambience moves the weight from the early taps to the line outputs: 0 gives 1 and 0, and 1
    // gives 0 and 1.
    EXPECT_FLOAT_EQ(tank.getTapMix(), 1.0f);
    EXPECT_FLOAT_EQ(tank.getLineMix(), 0.0f);
    tank.setAmbience(1.0f);
    EXPECT_FLOAT_EQ(tank.getTapMix(), 0.0f);
    EXPECT_FLOAT_EQ(tank.getLineMix(), 1.0f);

    tank.setDecayTime(0.0f);
    tank.setLowDecayTime(0.5f);
    tank.setHighDecayTime(0.5f);
    EXPECT_EQ(tank.getMidGain(), 0.0f);
    EXPECT_EQ(tank.getLowGain(), 0.0f);
    EXPECT_EQ(tank.getHighGain(), 0.0f);
    // The low gain acts as an amount added to the mid gain. With the low decay at its longest, the
    // sum stays 0.7, so a smaller mid gain needs a larger low gain. The low decay is set once
    // before the loop, so the sum holds only if setDecayTime works the low gain out again.
    tank.setLowDecayTime(1.0f);
    for (const float decay : { 0.0f, 0.3f, 0.8f, 1.0f }) {
        tank.setDecayTime(decay);
        EXPECT_NEAR(tank.getMidGain() + tank.getLowGain(), 0.7f, 1e-6f) << decay;
    }

    // Without feedback, lines 2 and 4 (the right output) never hear an impulse on the left.
    for (const float decay : { 0.0f, 0.5f }) {
        FdnReverbTank tank2;
        tank2.setDecayTime(decay);
        // 20000 frames exceed the longest line listed for 96 kHz, 10360, so a fed-back impulse has
        // time to cross to the right side.
        std::vector<float> left(20000, 0.0f), right(20000, 0.0f);
        left[0] = 1.0f;
        tank2.process(left.data(), right.data(), static_cast<std::int64_t>(left.size()));
        float heard = 0.0f;
        for (float v : right)
            heard = std::max(heard, std::fabs(v));
        if (decay == 0.0f)
            EXPECT_LT(heard, 1e-12f);
        else
            EXPECT_GT(heard, 1e-3f);
    }
}

TEST(FdnReverbTank, ARoomSizeChangeFadesOutSwitchesAndFadesBackIn)
{
    const float rate = 44100.0f;
    FdnReverbTank changed, steady;
    changed.setSampleRate(rate);
    steady.setSampleRate(rate);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<float> l(128), r(128);
    for (float& v : l)
        v = noise(random);
    for (float& v : r)
        v = noise(random);
    std::vector<float> l2 = l, r2 = r;
    // The change is requested before the block, yet the block must match the steady tank bit for
    // bit. The fade starts after it, and getRoomSize keeps answering the old size until the
    // switch.
    changed.setRoomSize(0.3f);
    changed.process(l.data(), r.data(), 128);
    steady.process(l2.data(), r2.data(), 128);
    EXPECT_EQ(l, l2) << "the block of the change is unchanged";
    EXPECT_TRUE(changed.isFading());
    EXPECT_FLOAT_EQ(changed.getRoomSize(), 1.0f);

    int samples = 0;
    // Counts the fade-out alone, because isFadingIn turns true at the switch. The limit of 10000
    // ends the loop if the fade never turns round.
    while (changed.isFading() && !changed.isFadingIn() && samples < 10000) {
        fdnTankSample(changed, 0.1f, 0.1f);
        ++samples;
    }
    // ln 6 × 44100 / 89.37601 is about 884 samples, or 20 ms. The same length is expected for the
    // way down and the way back.
    const double expected = std::log(6.0) * rate / 89.37601;
    EXPECT_NEAR(samples, expected, 3.0);
    EXPECT_FLOAT_EQ(changed.getRoomSize(), 0.3f);
    FdnReverbTank reference;
    reference.setSampleRate(rate);
    setTankRoomSizeAtOnce(reference, 0.3f);
    EXPECT_EQ(changed.line(2).getTap(4), reference.line(2).getTap(4)) << "the new taps from the switch";
    // At the turning point the gain rests at a small positive value, not at zero.
    EXPECT_NEAR(changed.getFadeGain(), 0.00001f, 1e-6f);

    int back = 0;
    while (changed.isFading() && back < 10000) {
        fdnTankSample(changed, 0.1f, 0.1f);
        ++back;
    }
    EXPECT_NEAR(back, expected, 3.0);
    EXPECT_NEAR(changed.getFadeGain(), 1.0f, 1e-6f);
    EXPECT_EQ(changed.getChangeCount(), changed.getAppliedCount());
}

TEST(FdnReverbTank, TheCrossOutputCrossesThePairsOnlyDuringAFade)
{
    FdnReverbTank plain, crossed;
    for (FdnReverbTank* tank : { &plain, &crossed }) {
        tank->setSampleRate(48000.0f);
        tank->setAmbience(1.0f); // line outputs only
    }
    std::mt19937 random(9);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (int i = 0; i < 300; ++i) {
        const float a = noise(random), b = noise(random);
        // Without a fade, process and processCrossOutput must agree exactly. Ambience was set on
        // both tanks just before, so this also shows that setAmbience starts no fade.
        EXPECT_EQ(fdnTankSample(plain, a, b), fdnTankSample(crossed, a, b, true)) << i;
    }
    crossed.setDensity(0.5f);
    fdnTankSample(crossed, 0.0f, 0.0f); // the block after which the fade starts
    ASSERT_TRUE(crossed.isFading());
    // At 48 kHz the fade-out lasts about 960 samples, so these 50 lie well inside it. New noise
    // cannot disturb the sums, since at ambience 1 the input reaches the output one sample later.
    // The stored line outputs match without a gain factor, so they already carry any fading.
    for (int i = 0; i < 50; ++i) {
        const float o1 = crossed.getLineOutput(0), o2 = crossed.getLineOutput(1);
        const float o3 = crossed.getLineOutput(2), o4 = crossed.getLineOutput(3);
        const auto out = fdnTankSample(crossed, noise(random), noise(random), true);
        EXPECT_NEAR(out.first, o1 + o4, 1e-6f) << i;
        EXPECT_NEAR(out.second, o2 + o3, 1e-6f) << i;
    }
}

TEST(AllpassDiffuserChain, StageTapsAreHeldInsideTheRingAndReallocationReusesStorage)
{
    AllpassDiffuserChain chain;
    chain.setLength(static_cast<int>(0.11f * 44100.0f));
    EXPECT_EQ(chain.getLength(), 4851);
    // Setters count stages from 1 and getters from 0, so setDelay3 is read back as tap 2. Delays
    // are in samples, held between 1 and the length minus one, and rounded: 10.7 becomes 11.
    chain.setDelay3(-5.0f);
    EXPECT_EQ(chain.getTap(2), 1);
    chain.setDelay6(1e9f);
    EXPECT_EQ(chain.getTap(5), 4850);
    chain.setDelay1(10.7f);
    EXPECT_EQ(chain.getTap(0), 11);
    chain.setCoefficient4(0.2f);
    EXPECT_FLOAT_EQ(chain.getCoefficient4(), 0.2f);

    // Fills the rings and moves the write index, so that the clearing checked below has something
    // to clear.
    for (int i = 0; i < 1000; ++i)
        chain.process(0.5f);
    const float* before = chain.getStageStorage(0);
    std::size_t allocations = 0;
    {
        // The scope closes before the checks, so allocations made by the test framework are not
        // counted.
        CountingAllocator::Scope scope;
        chain.allocateBuffers();
        allocations = scope.allocations();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(chain.getStageStorage(0), before);
    EXPECT_EQ(chain.getWriteIndex(), 0);
    EXPECT_EQ(chain.getTap(5), 4850) << "the taps are kept";
    // The loop includes index getLength(), because each stage stores one value more than its
    // length.
    for (int s = 0; s < AllpassDiffuserChain::kStages; ++s)
        for (int i = 0; i <= chain.getLength(); ++i)
            ASSERT_EQ(chain.getStageStorage(s)[i], 0.0f) << s << ' ' << i;
}

TEST(FdnReverbTank, SetSampleRateAtAnUnchangedRateAllocatesNothing)
{
    FdnReverbTank tank;
    SurroundReverbTank surround;
    tank.setSampleRate(48000.0f);
    surround.setSampleRate(48000.0f);
    std::vector<float> c[5];
    for (auto& v : c)
        v.assign(256, 0.25f);
    // Counting starts once both tanks are sized and the buffers exist. It covers the repeated
    // rate, the setters and a block with changes pending.
    CountingAllocator::Scope scope;
    tank.setSampleRate(48000.0f);
    surround.setSampleRate(48000.0f);
    tank.setRoomSize(0.2f);
    tank.setDecayTime(0.9f);
    tank.process(c[0].data(), c[1].data(), 256);
    surround.setDensity(0.3f);
    surround.process(c[0].data(), c[1].data(), c[2].data(), c[3].data(), c[4].data(), 256);
    EXPECT_EQ(scope.allocations(), 0u);
}

// 30 s of noise at the settings the owners pass at their extremes.
TEST(FdnReverbTank, ThirtySecondsOfNoiseAtExtremeSettingsStayFiniteAndBounded)
{
    constexpr float kTankStabilityBound = 1000.0f; // noise of 0.5 peaks near 80 at the longest decay
    const float rate = 44100.0f;
    // This is a count of frames, 1,323,000. The loop below rounds it up to 2584 whole blocks of
    // 512.
    const auto seconds = static_cast<std::size_t>(30.0f * rate);
    struct TankExtreme {
        float low;
        float high;
        float lowCrossover;
        float highCrossover;
    };
    // The rows pair short and long low and high decays with two crossover settings. In the last
    // three the low crossover setting, 0.75, lies above the high one, 0.4.
    const TankExtreme extremes[] = {
        { 0.0f, 0.0f, 0.01f, 0.9f }, { 1.0f, 1.0f, 0.01f, 0.9f }, { 0.0f, 1.0f, 0.75f, 0.4f },
        { 1.0f, 0.0f, 0.75f, 0.4f }, { 1.0f, 1.0f, 0.75f, 0.4f },
    };
    std::mt19937 random(17);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    constexpr std::size_t kTankBlock = 512;
    std::vector<float> c[5];
    for (auto& v : c)
        v.resize(kTankBlock);
    for (const TankExtreme& e : extremes) {
        FdnReverbTank tank;
        SurroundReverbTank surround;
        tank.setSampleRate(rate);
        surround.setSampleRate(rate);
        tank.setDecayTime(1.0f);
        surround.setDecayTime(1.0f);
        tank.setLowDecayTime(e.low);
        tank.setHighDecayTime(e.high);
        tank.setLowCrossover(e.lowCrossover);
        tank.setHighCrossover(e.highCrossover);
        surround.setLowDecayTime(e.low);
        surround.setHighDecayTime(e.high);
        surround.setLowCrossover(e.lowCrossover);
        surround.setHighCrossover(e.highCrossover);
        float peak = 0.0f;
        bool finite = true;
        for (std::size_t done = 0; done < seconds; done += kTankBlock) {
            // The buffers are refilled for each block because processing overwrites them;
            // otherwise the output would be fed back in as input.
            for (auto& v : c)
                for (float& x : v)
                    x = noise(random);
            tank.process(c[0].data(), c[1].data(), kTankBlock);
            surround.process(c[0].data(), c[1].data(), c[2].data(), c[3].data(), c[4].data(), kTankBlock);
            for (auto& v : c)
                for (float x : v) {
                    // Finiteness needs its own flag: std::max keeps the old peak when it is
                    // compared with a NaN, so the peak alone would hide one.
                    finite = finite && std::isfinite(x);
                    peak = std::max(peak, std::fabs(x));
                }
        }
        EXPECT_TRUE(finite) << e.low << ' ' << e.high << ' ' << e.lowCrossover;
        EXPECT_LT(peak, kTankStabilityBound) << e.low << ' ' << e.high << ' ' << e.lowCrossover;
    }
}
