/*
 * Pins down what the effect base promises its subclasses: timing taken from the stream, passing
 * input until prepared, counting down a tail over silent input, reapplying stored values, and the
 * shared parameter types. Most tail and passing tests go through a small effect that brackets its
 * own loop with the base's skip and ringing helpers, so the order is skip check, sound, then tail
 * refill. The last test hands library modules to the conformance rig to see that their
 * free-running parts keep moving while blocks are skipped.
 */
#include "dsp/base/Z5Effect.h"
#include "dsp/effects/dynamics/Pumper.h"
#include "dsp/effects/reverbs/DattorroReverb.h"
#include "dsp/effects/vocal/TalkBox.h"
#include "dsp/host/Z5ModuleFactory.h"

#include "tests/dsp/base/SharedTypeTable.h"
#include "tests/support/DspTestModules.h"
#include "tests/support/Z5EffectConformance.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {
namespace Z5EffectTestHelpers {
constexpr int kBlock = 512;
constexpr std::size_t kText = 64;
} // namespace Z5EffectTestHelpers

void setStream(vqStreamInfo& info, float rate, int blockSize)
{
    info.setSampleRate(rate);
    info.blockSize = blockSize;
}

// The buffers always hold six channels, so an effect built for two leaves four whose outputs must
// stay as they were.
constexpr int kFramedChannels = 6;
constexpr float kFramedGain = 0.5f;
// Test inputs are zero or positive and so are their halves, so a frame still at this value was not
// written.
constexpr float kUntouched = -7.0f;

// An effect built on the frame Z5Effect gives: its prepare marks it ready only when told, its
// process halves the first `channels` channels between skipsBlock and keepTailWhileRinging.
class FramedEffect : public Z5Effect {
public:
    static const vqParameterInfo* table()
    {
        // The defaults differ from row to row, so a value applied to the wrong index shows up.
        static const vqParameterInfo rows[] = {
            { "A", "A", Z5Effect::typePercent(), nullptr, 0, 0, 0.25f, 0 },
            { "B", "B", Z5Effect::typePercent(), nullptr, 1, 0, 0.5f, 0 },
            { "C", "C", Z5Effect::typePercent(), nullptr, 2, 0, 0.75f, 0 },
        };
        return rows;
    }

    // The info may be null, as in the test of stored values; such an effect has no stream timing
    // yet.
    FramedEffect(vqStreamInfo* info, int channels) : Z5Effect(nullptr, info), channels(channels)
    {
        declareParameters(table(), 3, 3);
    }
    bool prepare(vqStreamInfo* info) override
    {
        Z5Effect::prepare(info);
        // Set after the base's prepare, so that ready has the last word. The inherited flag is
        // what skipsBlock goes by when it passes input through.
        prepared = ready;
        // Returns true even when left unready: the result does not tell whether process will do
        // its own work.
        return true;
    }
    void setParameter(int index, float value) override
    {
        Z5Effect::setParameter(index, value);
        // The base's applyStoredValues comes through this override, so the list shows which
        // indices it applied, with what values and in what order.
        applied.emplace_back(index, value);
    }
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override
    {
        // True means the block is already dealt with, by passing the input, by skipping silence or
        // because a buffer array is null. The loop below must not run then.
        if (skipsBlock(in, out, numFrames, flags, offset, false, channels))
            return;
        ++processedBlocks;
        for (int c = 0; c < channels; ++c)
            for (std::int64_t i = offset; i < offset + numFrames; ++i)
                out[c][i] = in[c][i] * kFramedGain;
        // Looks at the output, so it has to come after the loop that writes it.
        keepTailWhileRinging(flags, out, numFrames, offset, channels);
    }
    // Makes the base's helper callable from a test. Note the order: the exclusive end comes before
    // the first index.
    void applyAgain(std::int64_t end, std::int64_t first) { applyStoredValues(end, first); }

    // Read by prepare, so a change has no effect until the next prepare.
    bool ready = true;
    // Counts blocks that got past skipsBlock; passed and skipped blocks leave it alone.
    int processedBlocks = 0;
    std::vector<std::pair<int, float>> applied;

private:
    // How many leading channels the effect handles; it must not exceed kFramedChannels, the size
    // of the test's arrays.
    int channels;
};

// Six input channels of distinct ramps and six outputs holding kUntouched.
struct FramedBuffers {
    explicit FramedBuffers(int frames)
    {
        for (int c = 0; c < kFramedChannels; ++c) {
            input[c].resize(static_cast<std::size_t>(frames));
            for (int i = 0; i < frames; ++i)
                input[c][static_cast<std::size_t>(i)] =
                    0.1f * static_cast<float>(c + 1) + 1e-3f * static_cast<float>(i);
            output[c].assign(static_cast<std::size_t>(frames), kUntouched);
            // Taken after the vectors have their final size. Resizing a vector later, or copying
            // the struct, would leave these pointing at the wrong storage.
            in[c] = input[c].data();
            out[c] = output[c].data();
        }
    }
    std::vector<float> input[kFramedChannels];
    std::vector<float> output[kFramedChannels];
    float* in[kFramedChannels];
    float* out[kFramedChannels];
};

} // namespace

TEST(Z5Effect, TakesItsTimingFromTheStream)
{
    struct Case {
        float rate;
        int blockSize;
        float rampStep;
        std::int64_t tailLength;
    };
    // The ramp step is the smaller of 32 / rate and 1 / blockSize, so a ramp never ends within a
    // shorter time than one block: at 44.1 kHz, 32 / 44100 spans about 1378 frames, and a
    // 4096-frame block needs the slower step. The tail is 0.2 s, so 44100 gives 8820.
    const Case cases[] = {
        { 44100.0f, 512, 32.0f / 44100.0f, 8820 },
        { 44100.0f, 4096, 1.0f / 4096.0f, 8820 },
        { 48000.0f, 512, 32.0f / 48000.0f, 9600 },
        { 96000.0f, 512, 32.0f / 96000.0f, 19200 },
    };
    for (const auto& c : cases) {
        vqStreamInfo info;
        setStream(info, c.rate, c.blockSize);
        DspTestEffect constructed(&info);
        // Built without a stream it has no tail; one prepare must bring it to the same timing as
        // the effect that got the stream in its constructor.
        DspTestEffect prepared(nullptr);
        EXPECT_EQ(prepared.getTailLength(), 0);
        EXPECT_TRUE(prepared.prepare(&info));
        for (const DspTestEffect* effect : { &constructed, &prepared }) {
            EXPECT_FLOAT_EQ(effect->getRampStep(), c.rampStep) << c.rate << " / " << c.blockSize;
            EXPECT_EQ(effect->getTailLength(), c.tailLength) << c.rate;
            EXPECT_EQ(effect->getSampleRate(), c.rate);
            EXPECT_FLOAT_EQ(effect->getInvSampleRate(), 1.0f / c.rate);
            EXPECT_EQ(effect->getTailCounter(), 0);
        }
    }
}

TEST(Z5Effect, AZeroSampleRateGivesNoTailAndImmediateRamps)
{
    vqStreamInfo info;
    setStream(info, 0.0f, Z5EffectTestHelpers::kBlock);
    DspTestEffect effect(&info);
    // The inverse is set to 0 instead of dividing by zero, and a step of 1 completes a ramp at
    // once.
    EXPECT_EQ(effect.getInvSampleRate(), 0.0f);
    EXPECT_EQ(effect.getRampStep(), 1.0f);
    EXPECT_EQ(effect.getTailLength(), 0);
}

TEST(Z5Effect, KeepsProcessingSilentInputForItsTailThenReportsSilence)
{
    vqStreamInfo info;
    setStream(info, 44100.0f, Z5EffectTestHelpers::kBlock);
    DspTestEffect effect(&info);
    std::vector<float> left(Z5EffectTestHelpers::kBlock, 0.5f), right(Z5EffectTestHelpers::kBlock, 0.5f);
    float* channels[] = { left.data(), right.data() };

    std::uint64_t flags = ProcessFlags::kOutputSilent;
    effect.process(channels, channels, Z5EffectTestHelpers::kBlock, &flags, 0);
    EXPECT_EQ(flags, 0u) << "sound clears the output-silent bit";
    EXPECT_EQ(effect.tail(), 8820);

    // Processing is in place, so the old sound is still in the buffers and has to be cleared to
    // match the input-silent flag.
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    // The tail is tested before it is reduced: after 17 blocks 8820 - 8704 = 116 frames remain, so
    // block 18 still runs and takes the count to 8820 - 9216 = -396.
    for (int block = 1; block <= 18; ++block) {
        flags = ProcessFlags::kInputSilent;
        effect.process(channels, channels, Z5EffectTestHelpers::kBlock, &flags, 0);
        EXPECT_EQ(flags & ProcessFlags::kOutputSilent, 0u) << "block " << block;
        EXPECT_EQ(effect.processedBlocks, 1 + block);
    }
    EXPECT_EQ(effect.tail(), -396);

    flags = ProcessFlags::kInputSilent;
    effect.process(channels, channels, Z5EffectTestHelpers::kBlock, &flags, 0);
    // A skipped block keeps the host's input bit and adds the output bit.
    EXPECT_EQ(flags, ProcessFlags::kInputSilent | ProcessFlags::kOutputSilent) << "block 19";
    EXPECT_EQ(effect.processedBlocks, 19) << "block 19 is skipped";

    // The missing input-silent bit alone marks this block as sound; the test puts no new signal in
    // the buffers.
    flags = 0;
    effect.process(channels, channels, Z5EffectTestHelpers::kBlock, &flags, 0);
    EXPECT_EQ(effect.tail(), 8820) << "one block of sound restores the whole tail";
    EXPECT_EQ(effect.processedBlocks, 20);

    EXPECT_TRUE(effect.prepare(&info));
    EXPECT_EQ(effect.tail(), 0) << "prepare resets the tail";
}

TEST(Z5Effect, PassesItsInputUntilItsOwnPrepareMarksItReady)
{
    constexpr int kFrames = 64;
    constexpr std::int64_t kOffset = 16;
    constexpr std::int64_t kSpan = 32;
    for (const int channels : { 2, kFramedChannels }) {
        vqStreamInfo info;
        setStream(info, 44100.0f, Z5EffectTestHelpers::kBlock);
        // Passing the stream to the constructor does not make the effect ready; that takes its own
        // prepare.
        FramedEffect effect(&info, channels);
        FramedBuffers buffers(kFrames);
        std::uint64_t flags = 0;
        effect.process(buffers.in, buffers.out, kSpan, &flags, kOffset);
        EXPECT_EQ(effect.processedBlocks, 0) << channels;
        EXPECT_EQ(flags, 0u) << "passing is not a skip: " << channels;
        for (int c = 0; c < kFramedChannels; ++c)
            for (std::int64_t i = 0; i < kFrames; ++i) {
                // Passing covers the same area as processing would: frames 16 to 47 of the
                // effect's own channels. Frames outside the span and channels past its count keep
                // their old contents.
                const bool passed = c < channels && i >= kOffset && i < kOffset + kSpan;
                ASSERT_EQ(buffers.output[c][i], passed ? buffers.input[c][i] : kUntouched)
                    << channels << " channels, channel " << c << ", frame " << i;
            }

        effect.ready = false;
        EXPECT_TRUE(effect.prepare(&info));
        effect.process(buffers.in, buffers.out, kSpan, &flags, kOffset);
        EXPECT_EQ(effect.processedBlocks, 0) << "a prepare that leaves it unready still passes";
        // A null input or output array must be survived, not read.
        effect.process(nullptr, buffers.out, kSpan, &flags, kOffset);
        effect.process(buffers.in, nullptr, kSpan, &flags, kOffset);

        effect.ready = true;
        EXPECT_TRUE(effect.prepare(&info));
        effect.process(buffers.in, buffers.out, kSpan, &flags, kOffset);
        EXPECT_EQ(effect.processedBlocks, 1) << channels;
        // Half the input proves the effect's own loop ran, where passing would have copied it
        // whole.
        EXPECT_EQ(buffers.output[0][kOffset], buffers.input[0][kOffset] * kFramedGain);
    }
}

TEST(Z5Effect, KeepsItsTailFullWhileItsOwnChannelsStillRing)
{
    constexpr std::int64_t kFull = 8820;                    // 0.2 s at 44.1 kHz
    // 8820 - 512 = 8308, and another quiet block leaves 7796.
    constexpr std::int64_t kRunDown = kFull - Z5EffectTestHelpers::kBlock; // after one quiet silent-marked block
    constexpr std::int64_t kLess = kRunDown - Z5EffectTestHelpers::kBlock;
    struct Case {
        const char* name;
        int channels;
        bool flagsWord;
        // Ignored when flagsWord is false, as process then gets a null pointer.
        std::uint64_t flags;
        float level[kFramedChannels]; // input level of each channel in the last block
        std::int64_t tailAfter;
    };
    // Levels left out are zero. A flagged block first loses 512 frames and is then refilled to
    // 8820 if one of the effect's own output channels is above the silence threshold. Sound in
    // channel 2 does not count for a stereo effect, but channel 4 counts for six. With no flags
    // word the count neither falls nor refills and stays at 8308.
    const Case cases[] = {
        { "ringing stereo", 2, true, ProcessFlags::kInputSilent, { 0.5f, 0.0f }, kFull },
        { "below the threshold", 2, true, ProcessFlags::kInputSilent, { 1e-6f, 1e-6f }, kLess },
        { "ringing past its channels", 2, true, ProcessFlags::kInputSilent, { 0.0f, 0.0f, 0.5f }, kLess },
        { "ringing rear of six", kFramedChannels, true, ProcessFlags::kInputSilent, { 0, 0, 0, 0, 0.5f }, kFull },
        { "no flags word", 2, false, 0, { 0.5f, 0.5f }, kRunDown },
    };
    for (const auto& c : cases) {
        vqStreamInfo info;
        setStream(info, 44100.0f, Z5EffectTestHelpers::kBlock);
        FramedEffect effect(&info, c.channels);
        effect.prepare(&info);
        FramedBuffers buffers(Z5EffectTestHelpers::kBlock);
        std::uint64_t flags = 0;
        effect.process(buffers.in, buffers.out, Z5EffectTestHelpers::kBlock, &flags, 0);
        ASSERT_EQ(effect.getTailCounter(), kFull) << c.name;
        for (auto& channel : buffers.input)
            std::fill(channel.begin(), channel.end(), 0.0f);
        // The second block is silent, to bring the count below full; otherwise a refill in the
        // third could not be told from a count left alone.
        flags = ProcessFlags::kInputSilent;
        effect.process(buffers.in, buffers.out, Z5EffectTestHelpers::kBlock, &flags, 0);
        ASSERT_EQ(effect.getTailCounter(), kRunDown) << c.name;

        for (int ch = 0; ch < kFramedChannels; ++ch)
            std::fill(buffers.input[ch].begin(), buffers.input[ch].end(), c.level[ch]);
        flags = c.flags;
        effect.process(buffers.in, buffers.out, Z5EffectTestHelpers::kBlock, c.flagsWord ? &flags : nullptr, 0);
        // The tail has not run out in any case, so the third block is processed whatever its
        // level.
        EXPECT_EQ(effect.processedBlocks, 3) << c.name;
        EXPECT_EQ(effect.getTailCounter(), c.tailAfter) << c.name;
    }
}

TEST(Z5Effect, AppliesItsStoredValuesAgainInOrder)
{
    struct Case {
        std::int64_t first;
        std::int64_t end;
        std::vector<std::pair<int, float>> applied;
    };
    // The end is exclusive, so 2 .. 2 applies nothing. An end past the three parameters is not cut
    // short: index 3 still reaches setParameter, with 0, so an override has to cope with such an
    // index.
    const Case cases[] = {
        { 0, 3, { { 0, 0.25f }, { 1, 0.5f }, { 2, 0.75f } } },
        { 1, 3, { { 1, 0.5f }, { 2, 0.75f } } },
        { 2, 4, { { 2, 0.75f }, { 3, 0.0f } } }, // past the stored values: 0
        { 2, 2, {} },
    };
    for (const auto& c : cases) {
        FramedEffect effect(nullptr, 2);
        // Drops whatever was recorded during construction, so that the list holds this call alone.
        effect.applied.clear();
        effect.applyAgain(c.end, c.first);
        EXPECT_EQ(effect.applied, c.applied) << c.first << " .. " << c.end;
    }
}

TEST(Z5Effect, FindsSilenceAtTheThreshold)
{
    std::array<float, 8> left {}, right {};
    // A sample of exactly 1e-6 in size counts as silent, whatever its sign; 2e-6 does not.
    left.fill(1e-6f);
    right.fill(-1e-6f);
    float* channels[] = { left.data(), right.data() };
    EXPECT_TRUE(Z5Effect::isSilent(channels, 8, 0, 2));
    right[5] = -2e-6f;
    EXPECT_FALSE(Z5Effect::isSilent(channels, 8, 0, 2));
    EXPECT_TRUE(Z5Effect::isSilent(channels, 8, 0, 1)) << "only the first channel";
    EXPECT_TRUE(Z5Effect::isSilent(channels, 8, 0, 0)) << "at least one channel";
    // The arguments are frames, offset, channels. Five frames from 0 end at index 4, just before
    // the loud sample at 5, while one frame from offset 5 hits it.
    EXPECT_TRUE(Z5Effect::isSilent(channels, 5, 0, 2)) << "frames before the loud one";
    EXPECT_FALSE(Z5Effect::isSilent(channels, 1, 5, 2)) << "from the offset";
    // With zero or negative frames there is nothing to hear, so the answer is silent.
    EXPECT_TRUE(Z5Effect::isSilent(channels, 0, 0, 2));
    EXPECT_TRUE(Z5Effect::isSilent(channels, -4, 0, 2));
}

TEST(Z5Effect, OnePoleCoefficientFollowsOneMinusExpWithoutExp)
{
    EXPECT_EQ(Z5Effect::onePoleCoefficient(0.0f), 0.0f);
    // The exact form gives 1 - exp(-pi), about 0.957, here, so the approximation is visibly lower
    // at half the sample rate.
    EXPECT_NEAR(Z5Effect::onePoleCoefficient(0.5f), 0.929f, 5e-4);
    // Small normalised frequencies, where smoothers work, stay close to the exact form.
    for (float x : { 1e-4f, 1e-3f, 0.01f }) {
        // For x = 0.01 this is about 0.0609, which allows an error of about 0.0006.
        const float exact = 1.0f - std::exp(-6.2831855f * x);
        EXPECT_NEAR(Z5Effect::onePoleCoefficient(x), exact, exact * 0.01f) << x;
    }
    // A semitone is ln 2 / 12 in natural log, so twelve of them double the frequency.
    EXPECT_NEAR(std::exp(12.0f * Z5Effect::semitoneLog), 2.0f, 1e-6);
}

TEST(Z5Effect, SharedTypesHaveTheirSettings)
{
    char text[Z5EffectTestHelpers::kText];
    // Steps are the gaps between choices, so a two-way switch has one step.
    EXPECT_EQ(Z5Effect::typeOutIn()->getNumSteps() + 1, 2);
    Z5Effect::typeOutIn()->formatValue(text, sizeof text, 1.0f);
    EXPECT_STREQ(text, "In");
    Z5Effect::typeLevel()->formatValue(text, sizeof text, 0.0f);
    EXPECT_STREQ(text, "-Inf");
    Z5Effect::typeLevel()->formatValueWithUnit(text, sizeof text, 1.0f);
    EXPECT_STREQ(text, "0.0 dB");
    EXPECT_FALSE(Z5Effect::typeLevel()->getDisplayFlag());
    EXPECT_NEAR(Z5Effect::typeLevelBoost()->toPlain(1.0f), 12.0f, 1e-5);
    Z5Effect::typeDelayRatio()->formatValue(text, sizeof text, 0.5f);
    EXPECT_STREQ(text, "100:100");
    Z5Effect::typeLfoRate()->formatValueWithUnit(text, sizeof text, 0.5f);
    EXPECT_STREQ(text, "1.00 Hz");
    EXPECT_NEAR(Z5Effect::typeLowFreq()->toPlain(0.0f), 20.0f, 1e-4);
    // The low range ends at 1000 Hz, where the high range below begins.
    EXPECT_NEAR(Z5Effect::typeLowFreq()->toPlain(1.0f), 1000.0f, 1e-2);
    EXPECT_NEAR(Z5Effect::typeHighFreq()->toPlain(0.0f), 1000.0f, 1e-2);
    EXPECT_NEAR(Z5Effect::typeHighFreqSmooth()->toPlain(1.0f), 20000.0f, 0.1);
    Z5Effect::typeHighFreqSmooth()->formatValueWithUnit(text, sizeof text, 1.0f);
    // The unit follows the size of the value: 20000 Hz is written in kHz, while 20 Hz stays in Hz.
    EXPECT_STREQ(text, "20.0 kHz");
    EXPECT_EQ(Z5Effect::typeLevel(), Z5Effect::typeLevel()) << "one object per type";
}

TEST(Z5Effect, ATableBuiltDuringStaticInitialisationReadsTheSharedTypes)
{
    char text[Z5EffectTestHelpers::kText];
    // Asserted, not expected, so that a null or wrong pointer ends the test before the lines below
    // call through it.
    ASSERT_EQ(sharedTypeTable[0].type, Z5Effect::typeLevel());
    EXPECT_EQ(sharedTypeTable[0].type->getKind(), ParameterKind::kDecibels);
    sharedTypeTable[0].type->formatValue(text, sizeof text, 0.0f);
    EXPECT_STREQ(text, "-Inf");
    EXPECT_EQ(sharedTypeTable[1].type->getKind(), ParameterKind::kString);
    sharedTypeTable[1].type->formatValue(text, sizeof text, 0.0f);
    EXPECT_STREQ(text, "Out");
    EXPECT_EQ(sharedTypeTable[2].type->getKind(), ParameterKind::kExp);
    sharedTypeTable[2].type->formatValueWithUnit(text, sizeof text, 0.0f);
    EXPECT_STREQ(text, "20.0 Hz");
    EXPECT_EQ(sharedTypeTable[3].type->getKind(), ParameterKind::kFloat);
}

TEST(Z5Effect, ModulesWithFreeRunningPartsMoveOnWhileSkippedAsOverSilence)
{
    // 1.37 s: past several triggers, LFO turns and control ticks, ending between two of each.
    constexpr std::int64_t kSilentFrames = 65760;
    struct Case {
        const char* name;
        Ysk::Z5M::Z5ModuleCreator create;
        // Parameter index and value pairs; an empty list leaves the module at its defaults.
        std::vector<std::pair<int, float>> settings;
    };
    const Case cases[] = {
        { "Pumper", createZ5Module<Pumper>, {} },
        { "Pumper, fast triggers", createZ5Module<Pumper>, { { Pumper::kSpeed, 1.0f } } },
        { "TalkBox", createZ5Module<TalkBox>, { { TalkBox::kLfoDepth, 1.0f } } },
        { "TalkBox, synced", createZ5Module<TalkBox>, { { TalkBox::kLfoSync, 1.0f }, { TalkBox::kLfoDepth, 1.0f } } },
        { "TalkBox, random", createZ5Module<TalkBox>, { { TalkBox::kLfoWave, 1.0f }, { TalkBox::kLfoDepth, 0.0f } } },
        { "DattorroReverb", createZ5Module<DattorroReverb>, {} },
    };
    for (const auto& c : cases) {
        const Z5EffectConformanceRow row { c.name, c.create };
        // The bound is the rig's tolerance between call sizes, not zero, so small rounding
        // differences pass but a trigger or LFO that stood still while skipped should not.
        EXPECT_LE(Conformance::advanceSilentDifference(row, kSilentFrames, c.settings), Conformance::kCallSizeTolerance)
            << c.name;
    }
}
