/*
 * Checks a delay-line pitch shifter from its single read up to whole renders. Settings are made
 * before prepare where a test wants them from the start, and after it where the transition is the
 * subject. A mode change passes through fade-out, silence, reset and fade-in. These states advance
 * inside process, while idle can only shorten the silence, so the tests render a block before they
 * look at the state. A change of shift direction has its own fade, through the dry input. The last
 * tests check that nothing is allocated and that the call size does not alter the sound.
 */
#include "dsp/effects/pitch/PitchShifter.h"

#include "tests/dsp/effects/modulation/ModulationRig.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr std::size_t kShifterFftSize = 16384;

float shifterSemitones(float semitones)
{
    return PitchShifter::typeShift()->fromPlain(semitones);
}

float shifterModeValue(int mode)
{
    return PitchShifter::typeModes()->fromStep(mode);
}

// About `seconds`, as a whole number of the rig's blocks: a change made after it falls on a tick
// of the shifter's control grid, which takes changes at its ticks.
double wholeBlocksSeconds(const ModulationRig& rig, double seconds)
{
    const double blocks = std::floor(seconds * rig.rate() / rig.span);
    // For 0.3 seconds at 44100 Hz and blocks of 32, 13230 frames become 413 blocks or 13216
    // frames. The added half frame keeps rounding in the division from losing a frame when the
    // time is truncated back to frames.
    return (blocks * rig.span + 0.5) / rig.rate();
}

} // namespace

TEST(PitchShifter, NoShiftAtFullMixIsThreeQuartersNowAndAQuarterOfTheSampleBefore)
{
    ModulationRig rig;
    PitchShifter shifter(nullptr, nullptr);
    shifter.prepare(&rig.info);
    const ModulationSignal input = rig.noise(0.5f, 0.3);
    const ModulationSignal out = rig.render(shifter, input);
    // The unshifted read gives 1.5 times the newest sample plus 0.5 times the one before, and the
    // wet gain of a half turns that into 0.75 and 0.25. Frame 0 is skipped because it has no
    // predecessor in the input.
    for (std::size_t i = 1; i < input.size(); ++i) {
        ASSERT_NEAR(out.left[i], 0.75f * input.left[i] + 0.25f * input.left[i - 1], 1e-6f) << i;
        ASSERT_NEAR(out.right[i], 0.75f * input.right[i] + 0.25f * input.right[i - 1], 1e-6f) << i;
    }
    // Mix 0: the input itself.
    PitchShifter dry(nullptr, nullptr);
    dry.setParameter(PitchShifter::kMix, 0.0f);
    dry.setParameter(PitchShifter::kShift, shifterSemitones(7.0f));
    dry.prepare(&rig.info);
    const ModulationSignal passed = rig.render(dry, input);
    EXPECT_EQ(passed.left, input.left);
    EXPECT_EQ(passed.right, input.right);
}

TEST(PitchShifter, TheReadWeighsThreePointsOnceTheShiftPassesAnOctave)
{
    // Line of 8 positions with two guards; the last write went to 2.
    const float x[11] = { 0.0f, 1.0f, 2.0f, 4.0f, 8.0f, 16.0f, 32.0f, 64.0f, 128.0f, 0.0f, 1.0f };
    struct ShifterReadCase {
        // How far behind the last write to read: position 2 + 1.25 = 3.25 gives i = 3 and f =
        // 0.25.
        float d;
        // The pitch ratio minus one: 0 is no shift, and 3 is four times the pitch, 24 semitones.
        float sr;
        float expected;
    };
    const ShifterReadCase cases[] = {
        { 0.0f, 0.0f, 2.0f * (2.0f + 2.0f * 0.25f) },                  // 1.5 x[i] + 0.5 x[i+1]
        { 1.25f, 3.0f, 0.75f * 4.0f + 0.0f * 8.0f + 1.25f * 16.0f },   // +24: (1 − f) x[i] + (1 + f) x[i+2]
        { 0.5f, 3.0f, 0.5f * 2.0f + 1.5f * 8.0f },
        { 6.5f, 3.0f, 0.5f * 128.0f + 1.5f * 1.0f },                   // wraps past the top through the guards
    };
    // Both forms have weights that add up to 2. In the last case position 8.5 takes 0.5 × x[8] and
    // 1.5 × x[10], which is 64 + 1.5 = 65.5.
    for (const ShifterReadCase& c : cases)
        EXPECT_FLOAT_EQ(PitchShifter::readLine(x, 8, 2, c.d, c.sr), c.expected) << c.d << " " << c.sr;
}

TEST(PitchShifter, MovesATonesPitchUpAndDown)
{
    for (const float semitones : { 12.0f, -12.0f, 7.0f }) {
        SCOPED_TRACE(semitones);
        ModulationRig rig;
        PitchShifter shifter(nullptr, nullptr);
        shifter.setParameter(PitchShifter::kShift, shifterSemitones(semitones));
        shifter.setParameter(PitchShifter::kMode, shifterModeValue(PitchShifter::kChords));
        shifter.prepare(&rig.info);
        const ModulationSignal out = rig.render(shifter, rig.sine(440.0, 0.5f, 1.0));
        const std::vector<float> steady(out.left.begin() + static_cast<std::ptrdiff_t>(rig.frames(0.3)), out.left.end());
        // Seven semitones up from 440 Hz is about 659.3 Hz, and the one percent allowed is then
        // 6.6 Hz.
        const double expected = 440.0 * std::pow(2.0, semitones / 12.0);
        EXPECT_NEAR(peakFrequency(steady, rig.rate(), kShifterFftSize), expected, 0.01 * expected);
    }
}

TEST(PitchShifter, TheModeTableSetsLineSpliceAndDetectorAndTheReverbModeHoldsUntilReleased)
{
    struct ShifterModeCase {
        int mode;
        float splice;
        float line;
        float hz;
    };
    const float rate = 48000.0f;
    const ShifterModeCase cases[] = {
        { PitchShifter::kVocal, 0.01525f, 0.04f, 665.0f },   { PitchShifter::kBass, 0.00575f, 0.04f, 175.0f },
        { PitchShifter::kBeats, 0.0048f, 0.01f, 787.5f },    { PitchShifter::kChords, 0.02f, 0.08f, 787.5f },
        { PitchShifter::kTextures, 0.02f, 0.12f, 787.5f },
    };
    // Splice and line are seconds and the detector is in hertz, so all three scale with the rate.
    // At 48000 Hz the vocal mode has a splice of 732 frames and a line of 1920, while the capacity
    // stays at 5761 for any mode.
    for (const ShifterModeCase& c : cases) {
        ModulationRig rig(rate);
        PitchShifter shifter(nullptr, nullptr);
        shifter.setParameter(PitchShifter::kMode, shifterModeValue(c.mode));
        shifter.prepare(&rig.info);
        EXPECT_EQ(shifter.getMode(), c.mode);
        EXPECT_NEAR(shifter.getSpliceLength(), c.splice * rate, 1e-2f) << c.mode;
        EXPECT_EQ(shifter.getLineLength(), static_cast<int>(c.line * rate)) << c.mode;
        EXPECT_FLOAT_EQ(shifter.getDetectorCoefficient(), c.hz / rate) << c.mode;
        // Every mode's line fits the capacity the first prepare gave for the longest.
        EXPECT_EQ(shifter.getLineCapacity(), static_cast<std::int32_t>(0.12f * rate) + 1);
        EXPECT_EQ(shifter.getTailLength(), shifter.getLineLength());
    }
    PitchShifter shifter(nullptr, nullptr);
    // The reverb mode is set through setData and overrides the mode parameter. Releasing it
    // restores nothing by itself: the mode stays until the parameter is set again, which is why
    // Bass is set twice.
    EXPECT_TRUE(shifter.setData(PitchShifter::kReverbOn, nullptr, 0));
    EXPECT_EQ(shifter.getMode(), PitchShifter::kReverbMode);
    shifter.setParameter(PitchShifter::kMode, shifterModeValue(PitchShifter::kBass));
    EXPECT_EQ(shifter.getMode(), PitchShifter::kReverbMode);
    EXPECT_TRUE(shifter.setData(PitchShifter::kReverbOff, nullptr, 0));
    EXPECT_EQ(shifter.getMode(), PitchShifter::kReverbMode);
    shifter.setParameter(PitchShifter::kMode, shifterModeValue(PitchShifter::kBass));
    EXPECT_EQ(shifter.getMode(), PitchShifter::kBass);
    // An id the shifter does not handle is answered with false.
    EXPECT_FALSE(shifter.setData(0x61626364u, nullptr, 0));
}

TEST(PitchShifter, AModeChangeWithoutIdleFadesOutStaysSilentAtMostThirtyMillisecondsAndFadesIn)
{
    for (const int next : { PitchShifter::kBass, PitchShifter::kTextures }) {
        SCOPED_TRACE(next);
        ModulationRig rig(44100.0f, 32);
        PitchShifter shifter(nullptr, nullptr);
        shifter.setParameter(PitchShifter::kShift, shifterSemitones(5.0f));
        shifter.prepare(&rig.info);
        rig.render(shifter, rig.sine(300.0, 0.5f, wholeBlocksSeconds(rig, 0.3)));
        shifter.setParameter(PitchShifter::kMode, shifterModeValue(next));
        // Block by block, never idled: when each state starts, in frames after the change.
        const ModulationSignal block = rig.sine(300.0, 0.5f, 32.0 / 44100.0);
        std::size_t frames = 0;
        std::size_t silentFrom = 0;
        std::size_t fadeInFrom = 0;
        bool silentWritesZeros = true;
        // The state can still read steady right after the parameter is set, so at least one block
        // has to be rendered before steady means finished.
        while (shifter.getFadeState() != PitchShifter::kSteady || frames == 0) {
            // Taken before the render, so that a block is held to zeros only if the silence had
            // begun before it.
            const bool wasSilent = shifter.getFadeState() == PitchShifter::kSilent;
            const ModulationSignal out = rig.render(shifter, block);
            if (wasSilent)
                silentWritesZeros = silentWritesZeros && out.peak() == 0.0f;
            frames += block.size();
            if (shifter.getFadeState() == PitchShifter::kSilent && silentFrom == 0)
                silentFrom = frames;
            if (shifter.getFadeState() == PitchShifter::kFadingIn && fadeInFrom == 0)
                fadeInFrom = frames;
            ASSERT_LT(frames, rig.frames(0.2)) << "the change never completed";
        }
        const double toSilentMs = static_cast<double>(silentFrom) * 1000.0 / rig.rate();
        const double silentMs = static_cast<double>(fadeInFrom - silentFrom) * 1000.0 / rig.rate();
        const double blockMs = 32.0 * 1000.0 / rig.rate();
        std::printf("silent after %.2f ms for %.2f ms\n", toSilentMs, silentMs);
        // States are seen at block ends: 10 ms is 441 frames, first noticed after 14 blocks at
        // 448. The silence is measured between two such readings, hence its allowance of two
        // blocks, and it includes the reset.
        EXPECT_NEAR(toSilentMs, 10.0, blockMs);
        EXPECT_LE(silentMs, 30.0 + 2.0 * blockMs);
        EXPECT_TRUE(silentWritesZeros);
        // The line takes its new length during the silence: 1764 frames for Bass and 5292 for
        // Textures.
        EXPECT_EQ(shifter.getLineLength(), static_cast<int>((next == PitchShifter::kBass ? 0.04f : 0.12f) * rig.rate()));
        // It sounds again with the new mode's lengths.
        const ModulationSignal after = rig.render(shifter, rig.sine(300.0, 0.5f, 0.3));
        EXPECT_GT(rmsLinear(after.left, rig.frames(0.15), after.size()), 0.05);
    }
}

TEST(PitchShifter, ThreeIdleCallsEndTheSilenceFirstWhenTheyComeFirst)
{
    ModulationRig rig(44100.0f, 32);
    PitchShifter shifter(nullptr, nullptr);
    shifter.prepare(&rig.info);
    const ModulationSignal input = rig.sine(300.0, 0.5f, wholeBlocksSeconds(rig, 0.05));
    rig.render(shifter, input);
    shifter.setParameter(PitchShifter::kMode, shifterModeValue(PitchShifter::kBass));
    // Through the fade-out into the silent state.
    ModulationRig step(44100.0f, 32);
    const ModulationSignal block = step.sine(300.0, 0.5f, 32.0 / 44100.0);
    int blocks = 0;
    while (shifter.getFadeState() != PitchShifter::kSilent && blocks < 100) {
        step.render(shifter, block);
        ++blocks;
    }
    ASSERT_EQ(shifter.getFadeState(), PitchShifter::kSilent);
    // Two calls are one short of the count. Silence may last 30 ms, about 41 blocks here, so the
    // one or two blocks rendered in it cannot have ended it by time.
    shifter.idle();
    shifter.idle();
    step.render(shifter, block);
    EXPECT_EQ(shifter.getFadeState(), PitchShifter::kSilent) << "two calls ended the silence";
    // The third call completes the count, but the state moves on in process: one block does the
    // reset and the next starts the fade-in.
    shifter.idle();
    step.render(shifter, block); // the reset runs here
    EXPECT_EQ(shifter.getFadeState(), PitchShifter::kResetDone);
    step.render(shifter, block);
    EXPECT_EQ(shifter.getFadeState(), PitchShifter::kFadingIn);
    // Idle calls beyond the count change nothing.
    shifter.idle();
    shifter.idle();
    EXPECT_EQ(shifter.getFadeState(), PitchShifter::kFadingIn);
}

TEST(PitchShifter, CrossingFromUpToDownFadesToTheDryInputAndRestartsTheGrains)
{
    ModulationRig rig(44100.0f, 128);
    PitchShifter shifter(nullptr, nullptr);
    shifter.setParameter(PitchShifter::kShift, shifterSemitones(3.0f));
    shifter.prepare(&rig.info);
    rig.render(shifter, rig.noise(0.3f, 0.2));
    shifter.setParameter(PitchShifter::kShift, shifterSemitones(-3.0f));
    // Frame by frame until the switch starts, then count to its turn.
    ModulationRig one(44100.0f, 1);
    const ModulationSignal frame = one.noise(0.3f, 1.0 / 44100.0);
    int frames = 0;
    // The shift glides towards its new value, so the switch starts some frames after the parameter
    // is set. The bound of one second keeps a switch that never starts from looping forever.
    while (!shifter.isSwitching() && frames < 44100) {
        one.render(shifter, frame);
        ++frames;
    }
    ASSERT_TRUE(shifter.isSwitching());
    // Starts at one because the frame that set the switch going already belongs to it.
    int toTurn = 1;
    while (shifter.getSwitchPosition() < 1.0f && toTurn < 44100) {
        one.render(shifter, frame);
        ++toTurn;
    }
    EXPECT_NEAR(toTurn, 0.025 * 44100.0, 2.0);
    const auto line = static_cast<float>(shifter.getLineLength());
    // The grains restart at fixed fractions of the line, whatever their positions were before the
    // turn.
    EXPECT_FLOAT_EQ(shifter.getDelayA(), 0.8f * line);
    EXPECT_FLOAT_EQ(shifter.getPeriod(), 0.5f * line);
    EXPECT_FLOAT_EQ(shifter.getSinceCrossing(), 0.5f * line);
    // At the turn the output is the dry input at the wet gain (full Mix: a half).
    const ModulationSignal probe = one.constant(0.4f, 1.0 / 44100.0);
    const ModulationSignal at = one.render(shifter, probe);
    // The single probe frame gives 0.4 × 0.5 = 0.2.
    EXPECT_NEAR(at.left[0], 0.2f, 0.01f);
    int toEnd = 0;
    while (shifter.isSwitching() && toEnd < 44100) {
        one.render(shifter, frame);
        ++toEnd;
    }
    // The way back takes another 25 ms, about 1102 frames. The probe frame was not counted, which
    // the tolerance of two covers.
    EXPECT_NEAR(toEnd, 0.025 * 44100.0, 2.0);
    EXPECT_LT(shifter.getShift(), 0.0f);
}

TEST(PitchShifter, ProcessIdleAndPrepareAgainAllocateNothingThroughModeChanges)
{
    ModulationRig rig(44100.0f, 128);
    PitchShifter shifter(nullptr, nullptr);
    shifter.setParameter(PitchShifter::kShift, shifterSemitones(-5.0f));
    shifter.prepare(&rig.info);
    ModulationSignal input = rig.noise(0.3f, 0.2);
    ModulationSignal output = input;
    float* in[2] = { input.left.data(), input.right.data() };
    float* out[2] = { output.left.data(), output.right.data() };
    // Each run is 68 blocks or 197 ms, long enough for a mode change to finish. Calling idle after
    // each block lets the silence end by the idle count.
    const auto run = [&] {
        for (std::int64_t start = 0; start + 128 <= static_cast<std::int64_t>(input.size()); start += 128) {
            std::uint64_t flags = 0;
            shifter.process(in, out, 128, &flags, start);
            shifter.idle();
        }
    };
    // A first run before counting starts leaves the setup and first-use work outside the scope.
    run();
    CountingAllocator::Scope scope;
    for (const int mode : { PitchShifter::kTextures, PitchShifter::kBeats, PitchShifter::kChords }) {
        shifter.setParameter(PitchShifter::kMode, shifterModeValue(mode));
        run();
    }
    shifter.setData(PitchShifter::kReverbOn, nullptr, 0);
    run();
    // Preparing again at an unchanged rate must reuse the buffers already held.
    shifter.prepare(&rig.info);
    run();
    EXPECT_EQ(scope.allocations(), 0u);
}

// Prepared for blocks of 512, while its shift glides, changes direction and its mode changes
// (a fade out, the silent state and a fade in): calls of any size render what calls of 512 do.
TEST(PitchShifter, RendersAlikeInCallsOfAnySizeThroughGlidesSwitchesAndModeChanges)
{
    constexpr int kPrepared = 512;
    constexpr float kSameWithin = 3.1623e-5f; // -90 dBFS
    const auto renderInCalls = [](int calls) {
        ModulationRig rig(48000.0f, kPrepared);
        PitchShifter shifter(nullptr, nullptr);
        shifter.prepare(&rig.info);
        // Changed after prepare, so the shifter still expects blocks of 512 while the calls are
        // shorter or, at 4096, longer than that.
        rig.span = calls;
        const ModulationSignal input = rig.noise(0.5f, 0.25);
        ModulationSignal out = rig.render(shifter, input);
        // Each part renders the whole input, so the parameter changes fall at frames 12000, 24000
        // and 36000 whatever the call size. Otherwise the renders could not be compared sample by
        // sample.
        const auto play = [&] {
            const ModulationSignal part = rig.render(shifter, input);
            out.left.insert(out.left.end(), part.left.begin(), part.left.end());
            out.right.insert(out.right.end(), part.right.begin(), part.right.end());
        };
        shifter.setParameter(PitchShifter::kShift, shifterSemitones(7.0f));
        play();
        shifter.setParameter(PitchShifter::kShift, shifterSemitones(-5.0f));
        play();
        shifter.setParameter(PitchShifter::kMode, shifterModeValue(PitchShifter::kChords));
        play();
        return out;
    };
    const ModulationSignal reference = renderInCalls(kPrepared);
    for (const int calls : { 1, 7, 100, 4096 }) {
        const ModulationSignal out = renderInCalls(calls);
        ASSERT_EQ(out.size(), reference.size());
        float worst = 0.0f;
        for (std::size_t i = 0; i < out.size(); ++i)
            worst = std::max({ worst, std::fabs(out.left[i] - reference.left[i]),
                               std::fabs(out.right[i] - reference.right[i]) });
        EXPECT_LE(worst, kSameWithin) << "in calls of " << calls;
    }
}
