/*
 * Checks a stereo delay through its public face: parameters go in, then targets are read back at
 * once or short buffers are rendered in place and searched for echoes. The rendering tests mostly
 * begin with makePlain, which sets a fully wet sound and runs silence through, so that the write
 * gain has stopped moving before the measured sound starts. With the sound at frame 0, the index
 * of an echo is its delay in frames. Tests that expect silence are paired with a case or an
 * assertion that proves there was something to silence.
 */
#include "dsp/effects/delays/FinalDelay.h"

#include "tests/dsp/effects/delays/DelayTestKit.h"
#include "tests/support/DspTestModules.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

using FinalDelayRig = DelayKitRig<FinalDelay>;

namespace FinalDelayTestHelpers {
// The stored value whose shown time is `ms`.
float timeValue(float shownMs) { return std::sqrt((2.0f * shownMs - 1.0f) / 3999.0f); }

// A fully wet delay without feedback, free or synced, settled after prepare.
void makePlain(FinalDelayRig& rig, float ratio, float sync, float time)
{
    // The dry signal has to be gone, or the impulse itself at frame 0 would be found before its
    // echo. Zero feedback leaves one echo per read, so first hits are not confused with repeats.
    rig.setAtOnce({ { FinalDelay::kSync, sync }, { FinalDelay::kTime, time }, { FinalDelay::kRatio, ratio },
                    { FinalDelay::kFeedback, 0.0f }, { FinalDelay::kMix, 1.0f } });
    std::vector<float> left(22050, 0.0f), right(22050, 0.0f);
    rig.render(left, right); // the write gain fades in
}

// The first word names the output and the last the input, so rightFromLeft is a crossing. The
// fields are frame indices, and the render length stands for silence.
struct Echoes {
    std::size_t leftFromLeft, rightFromLeft, leftFromRight, rightFromRight;
};

// Where each output first hears an impulse on one input (size of the render when it does not).
Echoes echoesOf(float ratio, float sync, float time, double bpm, std::size_t length)
{
    Echoes echoes {};
    // Each input gets a new rig, because echoes of the first impulse left in the line would be
    // heard in the second measurement.
    for (int side = 0; side < 2; ++side) {
        FinalDelayRig rig(44100.0f, bpm);
        makePlain(rig, ratio, sync, time);
        std::vector<float> left(length, 0.0f), right(length, 0.0f);
        (side == 0 ? left : right)[0] = 1.0f;
        rig.render(left, right);
        // The threshold of 0.05 sits well below a full echo of the unit impulse, yet above small
        // residues, so the first hit marks the arrival of the echo.
        const std::size_t l = firstAbove(left, 0.05f), r = firstAbove(right, 0.05f);
        if (side == 0) {
            echoes.leftFromLeft = l;
            echoes.rightFromLeft = r;
        } else {
            echoes.leftFromRight = l;
            echoes.rightFromRight = r;
        }
    }
    return echoes;
}
} // namespace FinalDelayTestHelpers

} // namespace

TEST(FinalDelay, TimesShowHalvedAndTheListNamesTheDivisions)
{
    const auto& type = *FinalDelay::typeTime();
    struct TextCase {
        float value;
        const char* text;
        const char* unit;
    };
    // The stored value v maps to 1 + 3999 v² ms, and half of that is shown. For 250 ms, v is
    // sqrt(499 / 3999), about 0.353, whose plain value is 500. The ends give 0.5 ms, shown as "1",
    // and 2000 ms, shown as "2.00" s.
    const TextCase cases[] = { { 0.0f, "1", "ms" }, { FinalDelayTestHelpers::timeValue(250.0f), "250", "ms" },
                               { FinalDelayTestHelpers::timeValue(1500.0f), "1.50", "s" }, { 1.0f, "2.00", "s" } };
    for (const TextCase& c : cases) {
        EXPECT_EQ(delayKitText(type, c.value), c.text) << c.value;
        EXPECT_EQ(delayKitUnit(type, c.value), c.unit) << c.value;
    }
    // Parsing has to undo the halving: typing "250" must store the value whose plain time is 500.
    // The tolerance of 0.5 ms leaves room for float rounding through the square law.
    EXPECT_NEAR(type.toPlain(type.parseValue("250", 0.0f)) * 0.5f, 250.0f, 0.5f);
    EXPECT_NEAR(type.toPlain(type.parseValue("1.5 s", 0.0f)) * 0.5f, 1500.0f, 0.5f);
    // 0.44 is not exactly on an entry: with steps of 1/19, entry 8 lies at 0.421 and entry 9 at
    // 0.474. It must still resolve to entry 8.
    EXPECT_EQ(delayKitText(*FinalDelay::typeSyncList(), 0.44f), "1/8D");
    EXPECT_EQ(delayKitText(*FinalDelay::typeSyncList(), 1.0f), "8/4");

    FinalDelayRig rig(48000.0f, 120.0);
    rig.module->setParameter(FinalDelay::kSync, 0.0f);
    rig.module->setParameter(FinalDelay::kTime, 0.0f); // 0.5 ms = 24 frames
    // Offsets count samples, two to a frame, less one. The odd distance of 47 is what lands a read
    // on the opposite channel in a line that holds left and right in turn.
    EXPECT_EQ(rig.module->getTargetOffsetRight(), 2 * 24 - 1);
    EXPECT_EQ(rig.module->getLineLength(), 2 * 4 * 48000);
}

TEST(FinalDelay, SyncedTimesFollowTheTempoAndAreHalvedToFitTheLine)
{
    FinalDelayRig rig(44100.0f, 120.0);
    FinalDelay& delay = *rig.module;
    // No parameter has been set yet, so this also pins the defaults: synced, at "1/8D". The
    // product 16537.5 is truncated, not rounded.
    EXPECT_EQ(delay.getTargetOffsetRight(), 2 * 16537 - 1); // "1/8D": 0.75 beat of 22050 frames
    delay.setParameter(FinalDelay::kTime, 1.0f);             // "8/4": 8 beats
    // Eight beats of 22050 frames are 176400 frames, exactly 4 s, so this time still fits and is
    // not halved.
    EXPECT_EQ(delay.getTargetOffsetRight(), 2 * 88200 * 2 - 1);
    rig.info.setTempo(60.0); // 8 s, halved to the 4 s line
    // Changing the transport info alone is not enough here; the delay is told through this call
    // and then works out its target again.
    delay.tempoChanged(TransportChange::kTempo, 0.0);
    EXPECT_EQ(delay.getTargetOffsetRight(), 2 * 176400 - 1);
    delay.setParameter(FinalDelay::kSync, 0.0f);
    rig.info.setTempo(120.0);
    delay.tempoChanged(TransportChange::kTempo, 0.0); // free: the tempo does not count
    // The factor 0.0005 halves the plain time and turns milliseconds into seconds: 4000 becomes 2
    // s, or 88200 frames, and the offset 176399.
    EXPECT_EQ(delay.getTargetOffsetRight(),
              2 * static_cast<int>(FinalDelay::typeTime()->toPlain(1.0f) * 0.0005f * 44100.0f) - 1);
}

TEST(FinalDelay, ACentredRatioPingPongsAndAnOffCentreOneGivesTwoTimes)
{
    using FinalDelayTestHelpers::Echoes;
    using FinalDelayTestHelpers::echoesOf;
    using FinalDelayTestHelpers::timeValue;
    // Free 250 ms = 11025 frames; synced "1/4" at 120 BPM = 22050 frames. Within 0.49..0.51 the
    // sides stay one line (each hears the other); above 0.505 the shared time shortens slightly.
    struct EchoCase {
        float ratio, sync, time;
        std::size_t fromLeftToRight, fromRightToLeft;
    };
    // The two directions differ by one frame because of the odd offset. For 11025 frames it is
    // 22049 samples: a right sample at 2n + 1 reaches back to the left sample of frame n - 11024,
    // while a left sample at 2n reaches the right sample of frame n - 11025.
    const EchoCase pingPong[] = { { 0.5f, 0.0f, timeValue(250.0f), 11024, 11025 },
                                  { 0.49f, 0.0f, timeValue(250.0f), 11024, 11025 },
                                  { 0.51f, 0.0f, timeValue(250.0f), 10968, 10969 },
                                  { 0.5f, 1.0f, 9.0f / 19.0f, 22049, 22050 } };
    // Longer than the latest expected echo at 22050, so a result equal to this length means that
    // nothing arrived, not that the render stopped too early.
    constexpr std::size_t kLength = 30000;
    for (const EchoCase& c : pingPong) {
        const Echoes e = echoesOf(c.ratio, c.sync, c.time, 120.0, kLength);
        EXPECT_EQ(e.rightFromLeft, c.fromLeftToRight) << c.ratio << ' ' << c.sync;
        EXPECT_EQ(e.leftFromRight, c.fromRightToLeft) << c.ratio << ' ' << c.sync;
        EXPECT_EQ(e.leftFromLeft, kLength) << c.ratio;
        EXPECT_EQ(e.rightFromRight, kLength) << c.ratio;
    }
    // Ratio 0: left half the time, right the whole; each side hears its own input, and without
    // feedback the longer (right) side is faded out by the width.
    const Echoes split = echoesOf(0.0f, 0.0f, timeValue(250.0f), 120.0, kLength);
    // Half of 11025 is 5512.5, truncated to 5512. The two crossings that follow must stay silent,
    // which is how the split differs from the ping-pong above.
    EXPECT_EQ(split.leftFromLeft, 5512u);
    EXPECT_EQ(split.rightFromLeft, kLength);
    EXPECT_EQ(split.leftFromRight, kLength);
}

TEST(FinalDelay, TheLongerSideIsAttenuatedByWidthAndFeedback)
{
    FinalDelayRig rig;
    FinalDelay& delay = *rig.module;
    // The getters are read without rendering a block, so setParameter itself has to bring these
    // targets up to date.
    delay.setParameter(FinalDelay::kFeedback, 0.0f);
    delay.setParameter(FinalDelay::kRatio, 1.0f); // left T, right T/2
    EXPECT_NEAR(delay.getOutputGainLeft(), 0.0f, 1e-3f);
    EXPECT_FLOAT_EQ(delay.getOutputGainRight(), 1.0f);
    delay.setParameter(FinalDelay::kFeedback, 1.0f);
    EXPECT_FLOAT_EQ(delay.getOutputGainLeft(), 1.0f);
    // At the centre neither side is longer, so even without feedback nothing is faded out.
    delay.setParameter(FinalDelay::kRatio, 0.5f);
    delay.setParameter(FinalDelay::kFeedback, 0.0f);
    EXPECT_FLOAT_EQ(delay.getOutputGainLeft(), 1.0f);

    // The mix is not a plain crossfade: the dry level is still whole at 0.25 and the wet level
    // already whole at 0.75.
    delay.setParameter(FinalDelay::kMix, 0.25f);
    EXPECT_FLOAT_EQ(delay.getWet(), 0.25f);
    EXPECT_FLOAT_EQ(delay.getDry(), 1.0f);
    delay.setParameter(FinalDelay::kMix, 0.75f);
    EXPECT_FLOAT_EQ(delay.getWet(), 1.0f);
    EXPECT_FLOAT_EQ(delay.getDry(), 0.25f);
    delay.setParameter(FinalDelay::kFdbkFilterReso, 0.0f);
    EXPECT_FLOAT_EQ(delay.getResonanceCompensation(), 1.0f);
    delay.setParameter(FinalDelay::kFdbkFilterReso, 1.0f);
    // This is about 0.354, so full resonance is turned down by roughly 9 dB.
    EXPECT_NEAR(delay.getResonanceCompensation(), std::pow(0.25f, 0.75f), 1e-6f);
}

TEST(FinalDelay, AFullResonantLoopIsHeldBelowTheLimit)
{
    FinalDelayRig rig;
    rig.setAtOnce({ { FinalDelay::kSync, 0.0f }, { FinalDelay::kTime, FinalDelayTestHelpers::timeValue(100.0f) },
                    { FinalDelay::kFeedback, 1.0f }, { FinalDelay::kFdbkFilterReso, 1.0f }, { FinalDelay::kMix, 1.0f } });
    const float omega = 2.0f * 3.14159265f * 1000.0f / 44100.0f;
    std::vector<float> left(44100 * 6, 0.0f), right(44100 * 6, 0.0f);
    // The loop is driven for half a second only. By the measured last second, some 45 passes of
    // the 100 ms loop have gone by, so what is left is the loop's own level and not the input.
    for (std::size_t i = 0; i < 22050; ++i)
        left[i] = right[i] = 0.9f * std::sin(omega * static_cast<float>(i));
    rig.render(left, right);
    EXPECT_TRUE(allFiniteSamples(left) && allFiniteSamples(right));
    // The limiter's 0.5 ms attack lets a 1 kHz resonance overshoot its 0.7 by about 7 %.
    const std::size_t settled = 44100 * 5;
    // 0.7 times 1.07 is 0.749, so the bound leaves hardly any room beyond the known overshoot.
    constexpr float kSettledPeak = 0.75f;
    EXPECT_LE(peakAbs(left, settled), kSettledPeak);
    EXPECT_LE(peakAbs(right, settled), kSettledPeak);
    EXPECT_GT(peakAbs(left, settled), 0.1f); // still repeating
}

TEST(FinalDelay, TheFirstSoundAfterASilentStartEchoesWhole)
{
    // Prepared, then silent blocks the module skips: the line's fade-in has nothing to fade, and
    // the echo matches that of a delay whose fade-in ran out on processed silence.
    FinalDelayRig skipped, faded;
    std::vector<float> echoes[2];
    for (FinalDelayRig* rig : { &skipped, &faded }) {
        // Both rigs run the same silence here. Preparing one of them again restarts its fade-in
        // while keeping its parameters, and after that it gets only blocks flagged as silent
        // before the impulse.
        FinalDelayTestHelpers::makePlain(*rig, 0.5f, 0.0f, FinalDelayTestHelpers::timeValue(100.0f));
        if (rig == &skipped)
            rig->module->prepare(&rig->info);
        std::vector<float> quiet(2048, 0.0f), quietR(2048, 0.0f);
        rig->render(quiet, quietR, ProcessFlags::kInputSilent);
        std::vector<float> left(8192, 0.0f), right(8192, 0.0f);
        left[0] = right[0] = 0.5f;
        rig->render(left, right);
        echoes[rig == &skipped ? 0 : 1] = left;
    }
    // The search starts at frame 1 to leave out the frame of the impulse. Without this check, two
    // silent outputs would count as a match.
    ASSERT_GT(peakAbs(echoes[1], 1), 0.1f);
    EXPECT_NEAR(peakAbs(echoes[0], 1), peakAbs(echoes[1], 1), 1e-4f);
}

TEST(FinalDelay, ATimeChangeCrossfadesWithoutAStep)
{
    FinalDelayRig rig;
    FinalDelayTestHelpers::makePlain(rig, 0.5f, 0.0f, FinalDelayTestHelpers::timeValue(150.0f));
    const float omega = 2.0f * 3.14159265f * 440.0f / 44100.0f;
    std::size_t t = 0;
    // The counter t runs on from one call to the next, so the phase is unbroken between the two
    // renders and a step in the output cannot come from the input.
    const auto sine = [&](std::size_t n) {
        std::vector<float> v(n);
        for (float& x : v)
            x = 0.5f * std::sin(omega * static_cast<float>(t++));
        return v;
    };
    // One second of sine fills the line well past the new 400 ms read point, so the crossfade runs
    // between two sounding reads.
    std::vector<float> left = sine(44100), right = left;
    rig.render(left, right);
    rig.module->setParameter(FinalDelay::kTime, FinalDelayTestHelpers::timeValue(400.0f));
    std::vector<float> l2 = sine(8192), r2 = l2;
    rig.render(l2, r2);
    // Passing the last sample of the first render makes the join between the two renders count as
    // a step too.
    const float worst = largestSampleStep(l2, left.back());
    // A sine of amplitude 0.5 moves by less than 0.5 times omega per sample, about 0.031 here, so
    // any larger step must come from the change of time.
    EXPECT_LT(worst, 0.5f * omega);
}

TEST(FinalDelay, ClearRequestsSilenceTheRepeatsAtTheNextBlock)
{
    // A status of 0 can mark the setData path because MIDI status bytes have their top bit set.
    struct ClearCase {
        const char* name;
        std::uint8_t status; // 0: setData 11
        bool clears;
    };
    const ClearCase cases[] = { { "controller 120 on channel 1", 0xB0, true },
                                { "controller 120 on channel 2", 0xB1, false },
                                { "setData 11", 0, true } };
    for (const ClearCase& c : cases) {
        FinalDelayRig rig;
        FinalDelayTestHelpers::makePlain(rig, 0.5f, 0.0f, FinalDelayTestHelpers::timeValue(100.0f));
        rig.module->setParameter(FinalDelay::kFeedback, 0.8f);
        std::vector<float> left(8192, 0.0f), right(8192, 0.0f);
        left[0] = right[0] = 1.0f;
        rig.render(left, right);
        // Proves that the delay was sounding, since otherwise the silence expected after a clear
        // would mean nothing.
        ASSERT_GT(peakAbs(left, 4096), 1e-3f) << c.name;
        if (c.status != 0) {
            const std::uint8_t message[3] = { c.status, 120, 0 };
            // The message on channel 2 is reported as handled as well, although it clears nothing,
            // so the return value does not tell whether the line was emptied.
            EXPECT_TRUE(rig.module->handleMidi(message));
        } else {
            EXPECT_TRUE(rig.module->setData(FinalDelay::kClearDataId, nullptr, 0));
        }
        // At 44100 Hz the repeats are about 4410 frames apart. The second falls near frame 8820,
        // some 628 frames into this render, so an uncleared line is sure to be heard.
        std::vector<float> after(8192, 0.0f), afterR(8192, 0.0f);
        rig.render(after, afterR);
        if (c.clears)
            EXPECT_LT(peakAbs(after), 1e-5f) << c.name;
        else
            EXPECT_GT(peakAbs(after), 1e-3f) << c.name;
    }
    FinalDelayRig other;
    EXPECT_FALSE(other.module->setData(8, nullptr, 0));
}

TEST(FinalDelay, EachInstanceShowsTheTimeOfItsOwnSyncAndTellsItsObserver)
{
    FinalDelayRig synced, free;
    std::vector<DspObserverEvent> events;
    int idle = 0;
    bool gone = false;
    free.module->setObserver(new RecordingDspObserver(events, idle, gone));
    free.module->setParameter(FinalDelay::kSync, 0.0f);
    EXPECT_TRUE(free.module->isParameterInfoDynamic(FinalDelay::kTime));
    EXPECT_FALSE(free.module->isParameterInfoDynamic(FinalDelay::kSync));
    // The two instances are asked side by side while their sync settings differ, so a parameter
    // description shared between them would fail one of these checks.
    EXPECT_EQ(synced.module->getParameterInfo(FinalDelay::kTime)->type, FinalDelay::typeSyncList());
    EXPECT_EQ(free.module->getParameterInfo(FinalDelay::kTime)->type, FinalDelay::typeTime());
    int told = 0;
    for (const DspObserverEvent& e : events)
        told += e.event == ObserverEvent::kDescriptorChanged && e.index == FinalDelay::kTime ? 1 : 0;
    EXPECT_EQ(told, 1);
    events.clear();
    free.module->setParameter(FinalDelay::kSync, 0.0f); // no change of type: no event 3
    for (const DspObserverEvent& e : events)
        EXPECT_NE(e.event, ObserverEvent::kDescriptorChanged);
    // The observer writes into locals declared after the rigs, which are therefore destroyed
    // before them. Detaching it here keeps later events of the delay away from dead objects.
    free.module->setObserver(nullptr);
}

TEST(FinalDelay, ResetTrueEmptiesTheLineAndFalseDoesNothing)
{
    for (const bool hard : { false, true }) {
        FinalDelayRig rig;
        FinalDelayTestHelpers::makePlain(rig, 0.5f, 0.0f, FinalDelayTestHelpers::timeValue(100.0f));
        // These 2048 frames end before the echo at about 4410, so the impulse is still waiting in
        // the line at the reset. Left alone, it comes out some 2360 frames into the next render.
        std::vector<float> left(2048, 0.0f), right(2048, 0.0f);
        left[0] = right[0] = 1.0f;
        rig.render(left, right);
        rig.module->reset(hard);
        std::vector<float> after(8192, 0.0f), afterR(8192, 0.0f);
        rig.render(after, afterR);
        if (hard)
            EXPECT_LT(peakAbs(after), 1e-5f);
        else
            EXPECT_GT(peakAbs(after), 1e-3f);
    }
}
