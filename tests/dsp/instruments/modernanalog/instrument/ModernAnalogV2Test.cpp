// The ModernAnalogV2 frame through a real patch: creation by the factory, the internal rate and
// its conversion, notes of every shape through the voice, the click, the pool's block
// check, per-instance descriptors and the audio thread's allocations.
#include "tests/dsp/instruments/modernanalog/instrument/ModernAnalogV2TestPatch.h"

#include "tests/support/CountingAllocator.h"
#include "tests/support/SpectrumAnalysis.h"
#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;
namespace P = ModernAnalogV2Index;

namespace {

constexpr int kMa2TestBlock = 512;
// Equal-tempered pitch of MIDI note 60, nine semitones below A at 440 Hz: 440 × 2^(-9/12).
constexpr double kMa2Note60 = 261.6255653;

using Ma2Patch = Ma2TestPatch;

} // namespace

TEST(ModernAnalogV2, TheFactoryMakesItWithItsTableAndItsVoicesFromThePool)
{
    Ma2Patch p;
    ASSERT_NE(p.synth, nullptr);
    // True when the pool's blocks are large enough for the instrument's voice record; the next
    // test covers the opposite case.
    EXPECT_TRUE(p.synth->voicesFit());
    EXPECT_EQ(p.synth->getNumParameters(0), ModernAnalogV2Parameters::kCount);
    EXPECT_STREQ(p.synth->getParameterInfo(P::kSub1On)->name, "Sub11On");
    // The index is checked at both ends, with kCount being the first one past the table.
    EXPECT_EQ(p.synth->getParameterInfo(-1), nullptr);
    EXPECT_EQ(p.synth->getParameterInfo(ModernAnalogV2Parameters::kCount), nullptr);
    // Indices outside the table change nothing.
    p.synth->setParameter(ModernAnalogV2Parameters::kCount, 1.0f);
    p.synth->setParameter(-5, 1.0f);
    // The level still has its default of 0.7, so neither write above spilled into it.
    EXPECT_FLOAT_EQ(p.synth->getParameter(P::kLevel1), 0.7f);
    std::printf("voice record: %zu bytes\n", static_cast<std::size_t>(ModernAnalogV2::VoiceState::kBlockBytes));
}

TEST(ModernAnalogV2, APoolWithSmallerBlocksIsRefusedAndPlaysNothing)
{
    // The pool gets the driver's general block size instead of VoiceState::kBlockBytes. The
    // instrument is still created, but it must not place a voice in a block that is too small, so
    // the note yields exact silence.
    Ma2Patch p(48000.0f, kMa2TestBlock, SynthPatchDriver::kVoiceBlockBytes);
    ASSERT_NE(p.synth, nullptr);
    EXPECT_FALSE(p.synth->voicesFit());
    p.driver.midi(0x90, 60, 100);
    p.driver.render(4800);
    EXPECT_EQ(synthPeak(p.driver.out.left, 0, p.driver.out.left.size()), 0.0f);
}

TEST(ModernAnalogV2, InternalRatesHalveTheHighStreamsAndLeaveTheOthers)
{
    struct Case {
        float host;
        float internal;
    };
    // The rate is not simply halved above 48 kHz: 176400 is divided by four to reach 44100, while
    // 192000 is run at its own rate without conversion.
    const Case cases[] = { { 44100.0f, 44100.0f }, { 48000.0f, 48000.0f }, { 88200.0f, 44100.0f },
                           { 96000.0f, 48000.0f }, { 176400.0f, 44100.0f }, { 192000.0f, 192000.0f } };
    for (const Case& k : cases) {
        Ma2Patch p(k.host);
        ASSERT_NE(p.synth, nullptr);
        EXPECT_EQ(p.synth->getInternalRate(), k.internal) << k.host;
        EXPECT_EQ(p.synth->isResampling(), k.internal != k.host) << k.host;
        p.driver.midi(0x90, 60, 100);
        for (int b = 0; b < 8; ++b) {
            p.driver.block(kMa2TestBlock);
            // At 96 kHz a block of 512 frames needs 512 × 48000 / 96000 = 256 internal samples,
            // and at 176.4 kHz 128. The tolerance of 1 allows for a converter that takes one
            // sample more or less in a given block.
            const int expected = static_cast<int>(kMa2TestBlock * k.internal / k.host);
            EXPECT_NEAR(p.synth->getLastInternalSamples(), expected, 1) << k.host << " " << b;
        }
    }
}

TEST(ModernAnalogV2, EveryShapePlaysNoteSixtyAtItsPitchThroughTheConverter)
{
    for (float rate : { 48000.0f, 96000.0f }) {
        for (int shape = 0; shape < ModernAnalogV2Parameters::kShapes; ++shape) {
            // A new patch for each shape and rate keeps tails and parameters of the previous case
            // out of the measurement.
            Ma2Patch p(rate);
            ASSERT_NE(p.synth, nullptr);
            p.chooseShape(shape);
            p.driver.midi(0x90, 60, 100);
            p.driver.render(static_cast<std::size_t>(rate));
            const std::vector<float>& out = p.driver.out.left;
            EXPECT_TRUE(ma2AllFinite(out)) << shape << " " << rate;
            // The first quarter of the second is skipped so that the note's onset does not affect
            // the level or the pitch check.
            EXPECT_GT(synthRmsDb(out, out.size() / 4, out.size()), -60.0) << shape << " " << rate;
            if (shape == 19)
                continue; // the Tuned Noise is unpitched noise at its defaults
            // Any harmonic of the note is accepted here, since some shapes may be strongest above
            // their fundamental; the last test in this file measures the fundamental itself.
            EXPECT_TRUE(ma2SoundsAHarmonicOf(out, rate, out.size() / 4, kMa2Note60, 0.03)) << shape << " " << rate;
        }
    }
}

TEST(ModernAnalogV2, TheConvertedOutputIsContinuousAcrossBlocks)
{
    // Blocks of 300 frames put an edge at every multiple of 300, which the failure message uses to
    // tell a seam between blocks from a fault inside one.
    Ma2Patch p(96000.0f, 300);
    p.driver.setParameter(0, P::kShape1, 8.0f / 19.0f); // Sine
    p.driver.midi(0x90, 69, 127);
    p.driver.render(96000);
    const std::vector<float>& out = p.driver.out.left;
    // Skips the first 100 ms, so that the attack does not count towards the peak from which the
    // limit is derived.
    const float peak = synthPeak(out, 9600, out.size());
    ASSERT_GT(peak, 0.01f);
    // A 440 Hz sine at 96 kHz moves at most 2π × 440 / 96000 × peak per frame.
    const float limit = 1.5f * 2.0f * 3.14159265f * 440.0f / 96000.0f * peak;
    // Starts one past the measured range because each step reads the sample before it. The limit
    // is about 0.043 of the peak: 0.0288 for the steepest part of the sine, with half as much
    // again as margin.
    for (std::size_t i = 9601; i < out.size(); ++i)
        ASSERT_LT(std::fabs(out[i] - out[i - 1]), limit) << i << (i % 300 == 0 ? " (block edge)" : "");
}

TEST(ModernAnalogV2, AClickIsAQuarterLevelSquareOnTheThirdOutputForFiftyMilliseconds)
{
    for (bool accent : { false, true }) {
        vqStreamInfo info;
        SynthStream::Settings s;
        s.rate = 48000.0f;
        s.block = 4800;
        SynthStream::fill(info, s);
        info.numOutputs = 3;
        // Built directly from the stream info, without a patch, so that the third channel can be
        // read before anything mixes it into the other two.
        ModernAnalogV2 synth(nullptr, &info);
        std::vector<float> channels[3];
        float* out[3];
        for (int c = 0; c < 3; ++c) {
            channels[c].assign(4800, 0.0f);
            out[c] = channels[c].data();
        }
        synth.requestClick(1.0f, accent);
        std::vector<float> click;
        for (int b = 0; b < 5; ++b) {
            std::uint64_t flags = 0;
            // The buffer is reused, so it is cleared before each call; otherwise a block in which
            // the click writes nothing would show the previous block's samples.
            std::fill(channels[2].begin(), channels[2].end(), 0.0f);
            synth.process(nullptr, out, 4800, &flags, 0);
            click.insert(click.end(), channels[2].begin(), channels[2].end());
        }
        // 2400 frames are the 50 ms for which the click holds its level at 48 kHz.
        EXPECT_NEAR(synthPeak(click, 0, 2400), 0.25f, 1e-4f);
        // 1 kHz (2 kHz accented): 50 (100) sign changes each way in 50 ms.
        int rises = 0;
        // Counts steps from below zero to above it, one per period: 48 samples at 1 kHz give 2400
        // / 48 = 50, and 24 samples at 2 kHz give 100. The tolerance of 1 covers the period cut
        // off at either end.
        for (std::size_t i = 1; i < 2400; ++i)
            rises += click[i - 1] < 0.0f && click[i] > 0.0f ? 1 : 0;
        EXPECT_NEAR(rises, accent ? 100 : 50, 1);
        // Then it fades below 0.005 of its level and stops.
        const std::size_t silent = synthSilentFrom(click, 2400, 0.00125f);
        // The threshold 0.00125 is 0.005 of the 0.25 level. Falling silent before the end shows
        // that the fade finishes within the half second collected.
        EXPECT_LT(silent, click.size());
        // Exact zeros over the last 100 ms show that the click has ended and is not merely
        // decaying below hearing.
        EXPECT_EQ(synthPeak(click, click.size() - 4800, click.size()), 0.0f);
        EXPECT_EQ(synthPeak(channels[0], 0, 4800), 0.0f);
    }
}

TEST(ModernAnalogV2, InstancesShowTheirOwnDynamicDescriptors)
{
    Ma2Patch p;
    Ma2Patch q;
    // The two instances get different glide modes because the descriptor of the glide time depends
    // on them: p shows a percentage and q a rate.
    p.synth->setParameter(P::kGlideMode, 2.0f / 3.0f); // Seq-Legato
    q.synth->setParameter(P::kGlideMode, 1.0f);        // On
    q.synth->setParameter(P::kGlideTimeMode, 1.0f);    // Rate
    const vqParameterInfo* inP = p.synth->getParameterInfo(P::kGlideTime);
    const vqParameterInfo* inQ = q.synth->getParameterInfo(P::kGlideTime);
    EXPECT_EQ(inP->type, ModernAnalogV2Parameters::typePercent());
    EXPECT_EQ(inQ->type, ModernAnalogV2Parameters::typeGlideRate());
    // Asked again after q's lookup: a descriptor shared between instances would now carry q's rate
    // type.
    EXPECT_EQ(p.synth->getParameterInfo(P::kGlideTime)->type, ModernAnalogV2Parameters::typePercent());
    char text[32] = {};
    inQ->type->formatValue(text, sizeof text, 1.0f);
    EXPECT_STREQ(text, "0.01 oct/s");
    p.synth->setParameter(P::kShape1, 14.0f / 19.0f); // Physical
    inP->type->formatValue(text, sizeof text, 0.0f);
    p.synth->getParameterInfo(P::kInitPhase1)->type->formatValue(text, sizeof text, 0.3f);
    // Under the Physical shape the initial phase has no meaning to show, so its text is a dash
    // whatever the value.
    EXPECT_STREQ(text, "-");
    EXPECT_STREQ(p.synth->getOscillatorParameterLabel(0, 0), "Inharm");
    EXPECT_STREQ(q.synth->getOscillatorParameterLabel(0, 0), "Width");
    // Oscillators are numbered from 0, and index 2 has no labels.
    EXPECT_EQ(p.synth->getOscillatorParameterLabel(2, 0), nullptr);
}

TEST(ModernAnalogV2, NotesAndBlocksAllocateNothingAfterPrepare)
{
    Ma2Patch p(96000.0f);
    p.driver.setParameter(0, P::kShape1, 16.0f / 19.0f); // Feedback
    // One block is run and both buffers are created before counting starts, so that setup and the
    // effects of the shape change stay out of the count.
    p.driver.render(kMa2TestBlock);
    std::vector<float> l(kMa2TestBlock, 0.0f);
    std::vector<float> r(kMa2TestBlock, 0.0f);
    CountingAllocator::Scope scope;
    SynthMidi::send(*p.synth, SynthMidi::noteOn(40, 100));
    // The first note is counted apart from the rest, so that a one-time allocation on first use
    // can be told from one made for every note.
    const std::size_t first = scope.allocations();
    for (int k = 0; k < 12; ++k) {
        SynthMidi::send(*p.synth, SynthMidi::noteOn(48 + k, 100));
        // A call with zero frames and null pointers, flags included, has to be accepted between
        // notes without touching any buffer.
        p.synth->process(nullptr, nullptr, 0, nullptr, 0);
    }
    const std::size_t before = scope.allocations();
    float* out[2] = { l.data(), r.data() };
    for (int b = 0; b < 20; ++b) {
        std::uint64_t flags = 0;
        // The instrument is called directly because the driver collects output in growing vectors,
        // whose allocations would be counted too.
        p.synth->process(nullptr, out, kMa2TestBlock, &flags, 0);
        if (b == 10)
            SynthMidi::send(*p.synth, SynthMidi::noteOff(50));
    }
    // The live counter is read first; the two checks after it compare values already stored, so
    // nothing they do can change the result.
    EXPECT_EQ(scope.allocations() - before, 0u);
    EXPECT_EQ(before - first, 0u);
    EXPECT_EQ(first, 0u);
}

TEST(ModernAnalogV2, InstrumentWideModulatorsTickEveryThirtyTwoSamplesWhateverTheBlock)
{
    for (int block : { 1, 7, 32, 100, 512 }) {
        Ma2Patch p(48000.0f, 512);
        ASSERT_NE(p.synth, nullptr);
        // Preparing must not tick the modulators; the first tick belongs to the first sample.
        EXPECT_EQ(p.synth->getControlTicks(), 0u);
        std::size_t frames = 0;
        // The expected count is frames / 32 rounded up: 32 frames give 1 tick, 33 give 2 and 100
        // give 4. It depends only on the running total, so a tick counter restarted at each block
        // would fail with blocks of 1 or 7.
        while (frames < 4000) {
            p.driver.block(block);
            frames += static_cast<std::size_t>(block);
            // The first tick comes at the first sample after prepare.
            EXPECT_EQ(p.synth->getControlTicks(), (frames - 1) / 32 + 1) << block << " " << frames;
        }
        EXPECT_TRUE(std::isfinite(p.synth->globalRandomValue(0, 0)));
        EXPECT_TRUE(std::isfinite(p.synth->globalRandomValue(1, -1)));
    }
    // At 96 kHz they tick at the internal rate: every 32 samples of 48 kHz.
    Ma2Patch p(96000.0f, 512);
    p.driver.render(96000);
    // Two stream frames make one internal sample, so 96000 frames are 48000 samples and about 1500
    // ticks.
    const double internal = static_cast<double>(p.driver.out.left.size()) / 2.0;
    EXPECT_NEAR(static_cast<double>(p.synth->getControlTicks()), internal / 32.0, 1.0);
}

// The click reaches the patch's stereo output: with a third output the instrument writes the
// click there and flags it, and the patch adds that channel into the first two. A 1 kHz square
// (2 kHz accented) for 50 ms, then a fade to silence.
TEST(ModernAnalogV2, AClickIsFlaggedAndHeardThroughThePatch)
{
    for (bool accent : { false, true }) {
        SynthPatchDriver driver(Ma2Patch::settings(48000.0f, 480), {}, ModernAnalogV2::VoiceState::kBlockBytes);
        // Set before insert(), so that the instrument is created with the third output in its
        // stream info.
        driver.info.numOutputs = 3;
        auto* synth = dynamic_cast<ModernAnalogV2*>(driver.insert("ModernAnalogV2"));
        ASSERT_NE(synth, nullptr);
        driver.prepare();
        // Shows that the patch is silent without a request; clearing the output afterwards makes
        // index 0 the start of the click.
        driver.render(4800);
        EXPECT_EQ(synthPeak(driver.out.left, 0, 4800), 0.0f);
        driver.out.clear();
        // The accent flag comes first in this message, whereas requestClick takes it second. The
        // size passed with it is in bytes, not in values.
        const float request[2] = { accent ? 1.0f : 0.0f, 1.0f };
        synth->setData(ModernAnalogV2::kClickId, request, sizeof request);
        driver.render(24000);
        const std::vector<float>& left = driver.out.left;
        const std::vector<float>& right = driver.out.right;
        // The bound is loose because the level here is the one after the patch's own mixing, not
        // the 0.25 written by the instrument.
        EXPECT_GT(synthPeak(left, 0, 2400), 0.05f) << accent;
        EXPECT_NEAR(synthPeak(right, 0, 2400), synthPeak(left, 0, 2400), 1e-6f) << accent;
        int rises = 0;
        for (std::size_t i = 1; i < 2400; ++i)
            rises += left[i - 1] < 0.0f && left[i] > 0.0f ? 1 : 0;
        EXPECT_NEAR(rises, accent ? 100 : 50, 1) << accent;
        EXPECT_EQ(synthPeak(left, left.size() - 4800, left.size()), 0.0f) << accent;
    }
}

// Every pitched shape at its own defaults plays its fundamental within 5 cents of the note from
// A1 to A6 (the Poly models with their detune and drift at 0, so that each voice sits on the
// note). The Tuned Noise is left out: its resonator is noise around the note, not a pitch.
TEST(ModernAnalogV2, EveryShapePlaysItsFundamentalWithinFiveCentsFromA1ToA6)
{
    constexpr double kRate = 48000.0;
    constexpr std::size_t kSettle = 12000;
    // 32768 samples at 48 kHz give spectrum bins about 1.46 Hz apart, while 5 cents at 55 Hz are
    // only about 0.16 Hz, so the peak has to be located between bins.
    constexpr std::size_t kWindow = 32768;
    const double kCents = 5.0;
    const int notes[] = { 33, 45, 69, 93 }; // 55, 110, 440 and 1760 Hz
    for (int shape = 0; shape < ModernAnalogV2Parameters::kShapes; ++shape) {
        if (shape == 19)
            continue; // Tuned Noise
        for (int note : notes) {
            Ma2Patch p(static_cast<float>(kRate));
            p.chooseShape(shape);
            // Must follow chooseShape, because choosing a shape writes its defaults, among them a
            // detune of 0.2 for Poly-Saw, over this parameter.
            if (shape == 12 || shape == 13)
                p.driver.setParameter(0, P::kO1P1 + 1, 0.0f); // Detune
            p.driver.midi(0x90, static_cast<std::uint8_t>(note), 100);
            p.driver.render(kSettle + kWindow);
            const double expected = 440.0 * std::pow(2.0, (note - 69) / 12.0);
            // Drops the first 12000 frames, 250 ms, so that the window holds only the settled
            // note.
            const std::vector<float> played(p.driver.out.left.begin() + kSettle, p.driver.out.left.end());
            const double heard = peakFrequencyNear(played, kRate, kWindow, expected);
            // The logarithm below needs a positive frequency, so a missing peak stops the test
            // here.
            ASSERT_GT(heard, 0.0) << shape << " " << note;
            EXPECT_NEAR(1200.0 * std::log2(heard / expected), 0.0, kCents) << "shape " << shape << " at " << expected << " Hz";
        }
    }
}
