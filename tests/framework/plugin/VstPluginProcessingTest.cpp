/*
 * Exercises the audio path of VstPlugin::processReplacing with a recording instrument behind the
 * plugin. A test builds a VstPluginRig, sets description overrides before create(), configures it
 * through dispatch, then calls processReplacing on host-side buffers. The instrument records its
 * blocks, steps and calls, and a renderer lambda can write its outputs or capture its inputs, so
 * the checks cover both what the instrument received and what went back to the host. Output
 * buffers start with a marker value, which tells written silence apart from frames that were left
 * alone.
 */
#include "framework/platform/DenormalGuard.h"
#include "framework/voices/HalfBandDecimator.h"
#include "framework/events/LocalEvents.h"
#include "framework/plugin/VstPlugin.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/HostEventList.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/VstPluginRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace Vudarar;
using Felu::Test::HostEventList;
using Felu::Test::VstPluginRig;
using std::chrono::milliseconds;

namespace {

// Adds nothing to SingletonFixture; it exists to give the tests below their suite name.
class VstPluginProcessing : public Felu::Test::SingletonFixture {
};

// Must differ from the sample values the tests expect in outputs (such as 0, 0.5 and 1), or a
// frame the plugin skipped would pass as written.
constexpr float kGarbage = 7.0f;

// Host-side channel buffers filled with a marker value.
struct Buffers {
    // The channel pointers are taken in the body, once data has its final size. Resizing a channel
    // later would leave its pointer dangling, and a copied Buffers would still point into the
    // original's samples.
    Buffers(int channels, int frames, float fill = kGarbage)
        : data(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(frames), fill))
    {
        for (auto& channel : data)
            pointers.push_back(channel.data());
    }
    // The returned array keeps its address while pointers does not grow, so tests can compare it
    // with the array the instrument received. They may also overwrite entries first, for example
    // with null for a missing channel.
    float** get() { return pointers.data(); }
    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};

// Compares exactly, without tolerance, so it suits silence and constants that pass through
// unchanged or are scaled by a power of two. An empty vector counts as equal; callers that collect
// samples therefore check the size as well.
bool allEqual(const std::vector<float>& samples, float value)
{
    for (float sample : samples)
        if (sample != value)
            return false;
    return true;
}

// Writes `value` into every output frame of each span.
Felu::Test::RecordingInstrument::Renderer constantRenderer(float value)
{
    return [value](float**, float** outputs, int start, int length) {
        for (int c = 0; c < 2; ++c)
            for (int i = start; i < start + length; ++i)
                outputs[c][i] = value;
    };
}

} // namespace

// ---------------------------------------------------------------------------
// Rates and closing

TEST_F(VstPluginProcessing, LowRatesGiveSilenceWithoutCallingTheInstrument)
{
    struct Case {
        float rate;
        bool processed;
    };
    // 44099 and 44100 sit on either side of the limit: the first must be silenced, the second
    // rendered.
    const Case cases[] = { { 32000.0f, false }, { 22050.0f, false }, { 44099.0f, false }, { 44100.0f, true },
                           { 96000.0f, true } };
    for (const auto& c : cases) {
        // A fresh rig per case starts the block list and the low-rate counter at zero, so each
        // case can expect exactly one or none.
        VstPluginRig rig;
        rig.create();
        rig.instrument->renderer = constantRenderer(0.5f);
        rig.dispatch(effSetBlockSize, 0, 64);
        rig.dispatch(effSetSampleRate, 0, 0, nullptr, c.rate);
        Buffers outputs(2, 64);
        rig.plugin()->processReplacing(nullptr, outputs.get(), 64);
        EXPECT_EQ(rig.instrument->blocks.size(), c.processed ? 1u : 0u) << c.rate;
        // The buffer starts at 7.0, so 0.0 here proves that the plugin writes silence for a
        // refused block instead of returning early with the host's old samples in place.
        EXPECT_TRUE(allEqual(outputs.data[1], c.processed ? 0.5f : 0.0f)) << c.rate;
        EXPECT_EQ(rig.plugin()->getLowRateBlockCount(), c.processed ? 0u : 1u) << c.rate;
    }
}

TEST_F(VstPluginProcessing, ReportsALowRateOnceOnTheMainTimer)
{
    VstPluginRig rig;
    rig.create();
    rig.dispatch(effSetSampleRate, 0, 0, nullptr, 22050.0f);
    Buffers outputs(2, 32);
    testing::internal::CaptureStderr();
    // Three low-rate blocks, each followed by a 100 ms timer tick, give the message three chances
    // to appear; a report made per block or per tick would show up more than once.
    for (int block = 0; block < 3; ++block) {
        rig.plugin()->processReplacing(nullptr, outputs.get(), 32);
        rig.time.advanceAndTick(milliseconds(100));
    }
    const std::string logged = testing::internal::GetCapturedStderr();
    const std::string line = "below 44100 Hz";
    // This has to come before the comparison below: with no message at all, find and rfind would
    // both return npos and compare equal.
    ASSERT_NE(logged.find(line), std::string::npos) << logged;
    // The first and the last match share a position only if the text occurs once.
    EXPECT_EQ(logged.find(line), logged.rfind(line)) << logged;
}

TEST_F(VstPluginProcessing, EveryBlockIsSilentAfterClose)
{
    VstPluginRig rig;
    rig.create();
    rig.instrument->renderer = constantRenderer(0.5f);
    rig.dispatch(effSetBlockSize, 0, 32);
    rig.plugin()->dispatcher(effClose, 0, 0, nullptr, 0.0f);
    EXPECT_TRUE(rig.plugin()->isClosing());
    Buffers outputs(2, 32);
    rig.plugin()->processReplacing(nullptr, outputs.get(), 32);
    EXPECT_TRUE(rig.instrument->blocks.empty());
    EXPECT_TRUE(allEqual(outputs.data[0], 0.0f));
    // Parameter changes are dropped after closing too: the instrument must still read 0.0, not
    // 0.9.
    rig.plugin()->setParameter(0, 0.9f);
    EXPECT_FLOAT_EQ(rig.instrument->getParameter(0), 0.0f);
}

// ---------------------------------------------------------------------------
// Buffers and gains

TEST_F(VstPluginProcessing, RendersStraightIntoClearedHostOutputs)
{
    VstPluginRig rig;
    rig.create();
    rig.dispatch(effSetBlockSize, 0, 64);
    Buffers outputs(2, 64);
    rig.plugin()->processReplacing(nullptr, outputs.get(), 64);
    ASSERT_EQ(rig.instrument->blocks.size(), 1u);
    const auto& block = rig.instrument->blocks[0];
    // Same pointer array, not just same contents: without oversampling the instrument renders into
    // the host's buffers with no copy between.
    EXPECT_EQ(block.outputs, outputs.get());
    EXPECT_EQ(block.numSamples, 64);
    // The host handed over 7.0 in each frame, so a cleared buffer on entry can only come from the
    // plugin. An instrument may therefore add to its outputs or leave frames untouched.
    EXPECT_TRUE(block.outputsClearedOnEntry);
}

TEST_F(VstPluginProcessing, TheOfflineFlagFollowsTheHostsProcessLevelEachBlock)
{
    VstPluginRig rig;
    rig.create();
    rig.dispatch(effSetBlockSize, 0, 64);
    Buffers outputs(2, 64);
    EXPECT_FALSE(rig.plugin()->isRenderingOffline()) << "no block yet";
    // The sequence enters offline, leaves it, passes through another level and enters again. A
    // flag read once, or set and not cleared, would fail on the second or the last block.
    for (const VstIntPtr level : { VstIntPtr { 4 }, VstIntPtr { 0 }, VstIntPtr { 2 }, VstIntPtr { 4 } }) {
        rig.host.processLevelAnswer = level;
        rig.plugin()->processReplacing(nullptr, outputs.get(), 64);
        EXPECT_EQ(rig.plugin()->isRenderingOffline(), level == VstPlugin::kProcessLevelOffline) << "level " << level;
    }
}

TEST_F(VstPluginProcessing, CopiesTheInputWhenItAliasesAnOutputOrIsScaled)
{
    struct Case {
        const char* name;
        int aliasedInput;  // -1: none
        int aliasedOutput;
        float inputGain;
        bool copied;
        float seen; // the input sample the instrument reads
    };
    // Aliasing is tried on matching and on crossed channels, since comparing input 0 with output 0
    // alone would miss the crossed cases. For the scaled case the instrument should read 0.25 *
    // 0.5 = 0.125.
    const Case cases[] = {
        { "separate buffers", -1, 0, 1.0f, false, 0.25f },
        { "input 0 is output 0", 0, 0, 1.0f, true, 0.25f },
        { "input 1 is output 0", 1, 0, 1.0f, true, 0.25f },
        { "input 0 is output 1", 0, 1, 1.0f, true, 0.25f },
        { "scaled input", -1, 0, 0.5f, true, 0.125f },
    };
    for (const auto& c : cases) {
        VstPluginRig rig;
        rig.descriptionOverrides = R"({"numInputs":2})";
        rig.create();
        rig.dispatch(effSetBlockSize, 0, 32);
        rig.plugin()->setInputGain(c.inputGain);
        std::vector<float> seen;
        rig.instrument->renderer = [&seen](float** inputs, float** outputs, int start, int length) {
            for (int i = start; i < start + length; ++i) {
                // Inputs are read before 1.0 is written to the outputs of the same frame, and both
                // channels go into one vector: 32 frames give 64 samples.
                seen.push_back(inputs[0][i]);
                seen.push_back(inputs[1][i]);
                outputs[0][i] = 1.0f;
                outputs[1][i] = 1.0f;
            }
        };
        Buffers inputs(2, 32, 0.25f);
        Buffers outputs(2, 32);
        float** inputPointers = inputs.get();
        // A copy of the pointer array, so redirecting one entry to an output channel leaves the
        // Buffers object's own pointers alone.
        std::vector<float*> aliased(inputPointers, inputPointers + 2);
        if (c.aliasedInput >= 0)
            aliased[static_cast<std::size_t>(c.aliasedInput)] = outputs.pointers[static_cast<std::size_t>(c.aliasedOutput)];
        // The shared channel now serves as the input and must hold 0.25 instead of the marker. As
        // outputs are cleared before rendering, an input that was not copied first would reach the
        // instrument as zeros.
        if (c.aliasedInput >= 0)
            std::fill(outputs.data[static_cast<std::size_t>(c.aliasedOutput)].begin(),
                      outputs.data[static_cast<std::size_t>(c.aliasedOutput)].end(), 0.25f);
        rig.plugin()->processReplacing(aliased.data(), outputs.get(), 32);

        ASSERT_EQ(rig.instrument->blocks.size(), 1u) << c.name;
        // The instrument sees the host's own pointer array when nothing needs copying, and a
        // different array once a copy was made.
        EXPECT_EQ(rig.instrument->blocks[0].inputs != aliased.data(), c.copied) << c.name;
        ASSERT_EQ(seen.size(), 64u);
        EXPECT_TRUE(allEqual(seen, c.seen)) << c.name;
        // Scaling must happen in the plugin's copy; the host's 0.25 samples may not turn into
        // 0.125.
        if (c.aliasedInput < 0) {
            EXPECT_TRUE(allEqual(inputs.data[0], 0.25f)) << c.name << ": host input kept";
        }
    }
}

TEST_F(VstPluginProcessing, NullInputChannelsReachTheInstrumentAsSilence)
{
    VstPluginRig rig;
    rig.descriptionOverrides = R"({"numInputs":2})";
    rig.create();
    rig.dispatch(effSetBlockSize, 0, 16);
    // A gain other than 1 and a meter with a user make the plugin scale and measure the input, so
    // both steps have to cope with the null channel.
    rig.plugin()->setInputGain(2.0f);
    rig.plugin()->getInputVuMeter()->addUser();
    std::vector<float> seen;
    int withoutInputs = 0;
    rig.instrument->renderer = [&seen, &withoutInputs](float** inputs, float**, int start, int length) {
        if (inputs == nullptr) {
            ++withoutInputs;
            return;
        }
        for (int i = start; i < start + length; ++i)
            seen.push_back(inputs[1][i]);
    };
    Buffers inputs(2, 16, 0.5f);
    inputs.pointers[1] = nullptr;
    Buffers outputs(2, 16);
    rig.plugin()->processReplacing(inputs.get(), outputs.get(), 16);
    // The second block passes no input array at all. The renderer counts it and returns early,
    // which is why seen holds 16 samples and not 32.
    rig.plugin()->processReplacing(nullptr, outputs.get(), 16);
    EXPECT_EQ(seen.size(), 16u);
    EXPECT_TRUE(allEqual(seen, 0.0f));
    EXPECT_EQ(withoutInputs, 1) << "a null input array reaches the instrument as it came";
    // Rules out that the silence came from an exception swallowed during either block.
    EXPECT_EQ(rig.plugin()->getFailedBlockCount(), 0u);
}

// ---------------------------------------------------------------------------
// Oversampling

TEST_F(VstPluginProcessing, OversamplesTheInstrumentAndDecimatesItsOutput)
{
    VstPluginRig rig;
    rig.descriptionOverrides = R"({"numDecimators":2})";
    rig.create();
    rig.dispatch(effSetBlockSize, 0, 64);
    rig.plugin()->setOutputGain(0.5f);
    rig.instrument->renderer = constantRenderer(1.0f);
    Buffers outputs(2, 64);
    // The decimation filters start from empty history, so the first output frames ramp up. Only
    // the fourth block's samples are checked, when the constant input has filled both stages.
    for (int block = 0; block < 4; ++block)
        rig.plugin()->processReplacing(nullptr, outputs.get(), 64);

    ASSERT_EQ(rig.instrument->blocks.size(), 4u);
    // Two decimators halve the rate twice, so 64 host frames need 64 * 4 = 256 instrument frames.
    EXPECT_EQ(rig.instrument->blocks[0].numSamples, 256);
    // 256 frames would overrun the host's 64-frame channels, so rendering goes to a separate
    // buffer first.
    EXPECT_NE(rig.instrument->blocks[0].outputs, outputs.get());
    std::uint32_t gainBits = 0;
    std::memcpy(&gainBits, &VstPlugin::kDecimationGain, sizeof(gainBits));
    // Compares the bit pattern, the single-precision value nearest to 0.8, so that even a
    // last-digit change of the constant is caught.
    EXPECT_EQ(gainBits, 0x3F4CCCCDu);

    HalfBandDecimator reference;
    // The filter is symmetric: the centre coefficient counts once and the others twice. Their sum
    // is the gain one stage applies to a constant signal.
    float stageGain = reference.getCoefficient(0);
    for (int k = 1; k < HalfBandDecimator::kNumCoefficients; ++k)
        stageGain += 2.0f * reference.getCoefficient(k);
    // The stage gain applies once per stage, hence squared, while kDecimationGain applies once for
    // the whole chain. The final 0.5 is the output gain set above.
    const float expected = stageGain * stageGain * VstPlugin::kDecimationGain * 0.5f;
    for (int c = 0; c < 2; ++c)
        for (float sample : outputs.data[static_cast<std::size_t>(c)])
            ASSERT_NEAR(sample, expected, 1e-6f);
}

TEST_F(VstPluginProcessing, DelaysAnImpulseBySeventeenSamplesPerStage)
{
    VstPluginRig rig;
    rig.descriptionOverrides = R"({"numDecimators":1})";
    rig.create();
    rig.dispatch(effSetBlockSize, 0, 64);
    bool first = true;
    rig.instrument->renderer = [&first](float**, float** outputs, int start, int length) {
        if (first && start == 0) {
            // The impulse at index 1, delayed by 17, lands on 18, which becomes output frame 18 /
            // 2 = 9. There it meets the centre coefficient, 0.5. The other outputs see it at an
            // even distance from the centre, where a half-band filter has zero coefficients, so
            // they must be exactly zero.
            outputs[0][1] = 1.0f; // an odd sample of the stage's input
            first = false;
        }
    };
    Buffers outputs(2, 64);
    rig.plugin()->processReplacing(nullptr, outputs.get(), 64);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(outputs.data[0][static_cast<std::size_t>(i)], i == 9 ? 0.5f * VstPlugin::kDecimationGain : 0.0f) << i;
}

TEST_F(VstPluginProcessing, UpSampledGroupsEndOnTheirInputSamples)
{
    VstPluginRig rig;
    rig.descriptionOverrides = R"({"numInputs":2,"numDecimators":2})";
    rig.create();
    rig.dispatch(effSetBlockSize, 0, 16);
    std::vector<float> seen;
    rig.instrument->renderer = [&seen](float** inputs, float**, int start, int length) {
        for (int i = start; i < start + length; ++i)
            seen.push_back(inputs[1][i]);
    };
    Buffers inputs(2, 16);
    for (int i = 0; i < 16; ++i)
        inputs.data[1][static_cast<std::size_t>(i)] = static_cast<float>(i + 1);
    Buffers outputs(2, 16);
    rig.plugin()->processReplacing(inputs.get(), outputs.get(), 16);
    ASSERT_EQ(seen.size(), 64u);
    // With a factor of 4, input frame i fills positions 4i to 4i + 3 and its own value arrives at
    // the last of them.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(seen[static_cast<std::size_t>(4 * i + 3)], static_cast<float>(i + 1)) << i;
    // The first group climbs from the initial zero to 1 in quarters, starting at 0.25. Index 5 is
    // the second step from 1 to 2, so 1 + 2/4 = 1.5.
    EXPECT_FLOAT_EQ(seen[0], 0.25f);
    EXPECT_FLOAT_EQ(seen[5], 1.5f);
}

TEST_F(VstPluginProcessing, ClampsTheNumberOfDecimators)
{
    struct Case {
        VstInt32 requested;
        VstInt32 decimators;
        VstInt32 factor;
    };
    // Requests are limited to 0 through 4, and the factor is two to that power: 7 becomes 4 with
    // factor 16, and -1 becomes 0 with factor 1. One rig runs the cases in turn, so each starts
    // from the previous setting.
    const Case cases[] = { { 7, 4, 16 }, { -1, 0, 1 }, { 3, 3, 8 }, { 1, 1, 2 }, { 0, 0, 1 } };
    VstPluginRig rig;
    rig.create();
    rig.dispatch(effSetBlockSize, 0, 32);
    for (const auto& c : cases) {
        rig.instrument->calls.clear();
        const VstInt32 before = rig.plugin()->getNumDecimators();
        rig.plugin()->setNumDecimators(c.requested);
        EXPECT_EQ(rig.plugin()->getNumDecimators(), c.decimators) << c.requested;
        EXPECT_EQ(rig.plugin()->getOversamplingFactor(), c.factor) << c.requested;
        EXPECT_FLOAT_EQ(rig.plugin()->getOversamplingFactorInverse(), 1.0f / static_cast<float>(c.factor));
        // Notifications are compared just for real changes. The order matters: notes are stopped
        // first, then the new rate and block size follow, for example 705600 and 512 at factor 16.
        if (before != c.decimators) {
            EXPECT_EQ(rig.instrument->calls,
                      (std::vector<std::string> { "allNotesOff 0", "setSampleRate " + std::to_string(44100 * c.factor),
                                                  "setBlockSize " + std::to_string(32 * c.factor) }))
                << c.requested;
        }
    }
}

TEST_F(VstPluginProcessing, ScalesEventPositionsToTheOversampledRate)
{
    for (int decimators : { 0, 2 }) {
        VstPluginRig rig;
        rig.descriptionOverrides = R"({"hasMidiOut":true,"numDecimators":)" + std::to_string(decimators) + "}";
        rig.create();
        rig.dispatch(effSetBlockSize, 0, 64);
        HostEventList<4> list;
        list.add(40, 0x90, 60, 100);
        list.add(63, 0x80, 60, 0);
        rig.dispatch(effProcessEvents, 0, 0, list.get());
        // Sent after the host's events but placed at frame 0, so it must come out first.
        rig.plugin()->sendMidiEvent(0xB0, 1, 64, 0, false);
        Buffers outputs(2, 64);
        rig.plugin()->processReplacing(nullptr, outputs.get(), 64);
        const auto midi = rig.instrument->midiSteps();
        ASSERT_EQ(midi.size(), 3u) << decimators;
        const int factor = 1 << decimators;
        EXPECT_EQ(midi[0].bytes[0], 0xB0);
        EXPECT_EQ(midi[0].start, 0);
        // Positions count instrument frames: at factor 4, frame 40 becomes 160 and frame 63
        // becomes 252.
        EXPECT_EQ(midi[1].start, 40 * factor) << decimators;
        EXPECT_EQ(midi[2].start, 63 * factor) << decimators;
        // The host owns these records, so the scaling has to work on the plugin's own data.
        EXPECT_EQ(list.records[0].deltaFrames, 40) << "the host's records are left alone";
    }
}

// ---------------------------------------------------------------------------
// MIDI

TEST_F(VstPluginProcessing, HostEventsServeExactlyOneBlock)
{
    VstPluginRig rig;
    rig.create();
    rig.dispatch(effSetBlockSize, 0, 32);
    HostEventList<4> list;
    list.add(3, 0x90, 60, 100);
    rig.dispatch(effProcessEvents, 0, 0, list.get());
    Buffers outputs(2, 32);
    rig.plugin()->processReplacing(nullptr, outputs.get(), 32);
    EXPECT_EQ(rig.instrument->midiSteps().size(), 1u);
    // Without this the note from the first block would still be in the recording and hide whether
    // it was played again.
    rig.instrument->steps.clear();
    rig.plugin()->processReplacing(nullptr, outputs.get(), 32);
    EXPECT_TRUE(rig.instrument->midiSteps().empty());
}

TEST_F(VstPluginProcessing, GeneratedEventsArriveInTheNextBlockUpToTheListCapacity)
{
    VstPluginRig rig;
    rig.descriptionOverrides = R"({"hasMidiOut":true})";
    rig.create();
    rig.dispatch(effSetBlockSize, 0, 32);
    // One event more than the 256 instrument-only events that are kept; the surplus one is
    // dropped.
    for (int i = 0; i < 257; ++i)
        rig.plugin()->sendMidiEvent(0x90, static_cast<std::uint8_t>(i % 128), 1, 0, false);
    // The last argument also routes this event to the host. It still gets through although the
    // instrument-only events have reached their limit, so the total is 256 + 1.
    rig.plugin()->sendMidiEvent(0x90, 70, 90, 0, true);
    Buffers outputs(2, 32);
    rig.plugin()->processReplacing(nullptr, outputs.get(), 32);
    EXPECT_EQ(rig.instrument->midiSteps().size(), 257u) << "256 instrument-only events and one for the host";
    const auto sent = rig.host.sentEvents();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes[1], 70);
    EXPECT_EQ(rig.host.count(audioMasterProcessEvents), 1);

    rig.instrument->steps.clear();
    rig.plugin()->processReplacing(nullptr, outputs.get(), 32);
    EXPECT_TRUE(rig.instrument->midiSteps().empty());
    // Still one call from the first block: with nothing to send, the host is not called again.
    EXPECT_EQ(rig.host.count(audioMasterProcessEvents), 1);
}

// ---------------------------------------------------------------------------
// Floating-point mode, failures and oversized blocks

TEST_F(VstPluginProcessing, FlushesDenormalsInsideTheInstrumentAndRestoresTheEntryMode)
{
    if (DenormalGuard::kFlushBits == 0)
        GTEST_SKIP() << "no flush-to-zero control on this processor";
    VstPluginRig rig;
    rig.create();
    rig.dispatch(effSetBlockSize, 0, 32);
    Buffers outputs(2, 32);
    const std::uint64_t original = DenormalGuard::readControlRegister();
    for (bool flushOnEntry : { false, true }) {
        // The two entry modes differ from the original only in the flush bits. Starting cleared
        // shows that the plugin sets them and clears them again; starting set shows that it
        // restores the old mode and does not simply clear the bits.
        const std::uint64_t entry = flushOnEntry ? (original | DenormalGuard::kFlushBits)
                                                 : (original & ~static_cast<std::uint64_t>(DenormalGuard::kFlushBits));
        DenormalGuard::writeControlRegister(entry);
        rig.instrument->blocks.clear();
        rig.plugin()->processReplacing(nullptr, outputs.get(), 32);
        const std::uint64_t after = DenormalGuard::readControlRegister();
        // The thread's own mode goes back before the assertions, because a failing ASSERT_EQ
        // returns from the test and would leave the altered mode to later tests.
        DenormalGuard::writeControlRegister(original);
        ASSERT_EQ(rig.instrument->blocks.size(), 1u);
        EXPECT_EQ(rig.instrument->blocks[0].controlRegister & DenormalGuard::kFlushBits, DenormalGuard::kFlushBits);
        EXPECT_EQ(after, entry) << flushOnEntry;
    }
}

TEST_F(VstPluginProcessing, AFailingInstrumentGivesSilenceAndTheNextBlockProcesses)
{
    VstPluginRig rig;
    rig.create();
    rig.dispatch(effSetBlockSize, 0, 32);
    rig.instrument->renderer = constantRenderer(0.5f);
    Buffers outputs(2, 32);
    const std::uint64_t entry = DenormalGuard::readControlRegister();
    // The exception must not escape processReplacing into the host; it becomes a silent block and
    // one count.
    rig.instrument->throwOnRender = true;
    rig.plugin()->processReplacing(nullptr, outputs.get(), 32);
    EXPECT_EQ(rig.plugin()->getFailedBlockCount(), 1u);
    EXPECT_TRUE(allEqual(outputs.data[0], 0.0f));
    // The floating-point mode has to be restored when the render is left by an exception as well.
    EXPECT_EQ(DenormalGuard::readControlRegister(), entry);

    rig.instrument->throwOnRender = false;
    rig.plugin()->processReplacing(nullptr, outputs.get(), 32);
    EXPECT_TRUE(allEqual(outputs.data[0], 0.5f));
    EXPECT_EQ(rig.plugin()->getFailedBlockCount(), 1u);
}

TEST_F(VstPluginProcessing, ABlockLongerThanTheBlockSizeIsSilentAndCounted)
{
    // Runs the check without and with oversampling; at factor 4 the refused block would need 192
    // instrument frames where 128 are set up.
    for (int decimators : { 0, 2 }) {
        VstPluginRig rig;
        rig.descriptionOverrides = R"({"numInputs":2,"numDecimators":)" + std::to_string(decimators) + "}";
        rig.create();
        rig.dispatch(effSetBlockSize, 0, 32);
        rig.plugin()->setInputGain(0.5f);
        Buffers inputs(2, 48, 1.0f);
        Buffers outputs(2, 48);
        rig.plugin()->processReplacing(inputs.get(), outputs.get(), 48);
        EXPECT_TRUE(rig.instrument->blocks.empty());
        EXPECT_EQ(rig.plugin()->getOversizeBlockCount(), 1u);
        EXPECT_TRUE(allEqual(outputs.data[1], 0.0f));
        // Refusing a block must not disable the plugin: one that fits the 32-frame limit is
        // rendered right after.
        rig.plugin()->processReplacing(inputs.get(), outputs.get(), 32);
        EXPECT_EQ(rig.instrument->blocks.size(), 1u);
    }
}

// ---------------------------------------------------------------------------
// Allocation

TEST_F(VstPluginProcessing, ABusyAudioThreadAllocatesNothing)
{
    VstPluginRig rig;
    // Switches on MIDI output, oversampling and inputs together, so the counted loop passes
    // through these paths at once.
    rig.descriptionOverrides = R"({"hasMidiOut":true,"numDecimators":2,"numInputs":2})";
    rig.host.canDoAnswers["sendVstTimeInfo"] = 1;
    rig.host.setTempo(120.0);
    rig.create();
    rig.dispatch(effSetBlockSize, 0, 64);
    rig.dispatch(effMainsChanged, 0, 1);
    rig.instrument->renderer = constantRenderer(0.25f);
    rig.plugin()->getOutputVuMeter()->addUser();
    Buffers inputs(2, 64, 0.1f);
    Buffers outputs(2, 64);
    HostEventList<3> list;

    // Counting starts here, after the rig, buffers and event list are built, so their set-up
    // allocations stay out of the result.
    Felu::Test::CountingAllocator::Scope scope;
    for (int block = 0; block < 1000; ++block) {
        // The list has room for exactly the three events added below, so it must be emptied on
        // each pass.
        list.clear();
        list.add(0, 0x90, 60, 100);
        list.add(20, 0xB0, 1, 64);
        list.add(63, 0x80, 60, 0);
        // Every hundredth block changes the tempo, from 100 up to 109 through integer division, so
        // time updates happen inside the counted loop.
        if (block % 100 == 0)
            rig.host.setTempo(100.0 + block / 100);
        // Even blocks also send this event to the host and odd ones keep it for the instrument,
        // which covers both routes.
        rig.plugin()->sendMidiEvent(0xB0, 7, 100, 0, block % 2 == 0);
        rig.plugin()->processEvents(list.get());
        rig.plugin()->processReplacing(inputs.get(), outputs.get(), 64);
    }
    EXPECT_EQ(scope.allocations(), 0u);
    // Proves that the 1000 blocks were really rendered; refused or failed blocks could also
    // allocate nothing and pass the check above.
    EXPECT_EQ(rig.instrument->blocks.size(), 1000u);
    EXPECT_EQ(rig.plugin()->getFailedBlockCount() + rig.plugin()->getOversizeBlockCount(), 0u);
}
