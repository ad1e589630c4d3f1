// The ModernAnalogV2 frame against hostile calls: blocks longer than its buffers hold, a click
// with no third output, and values outside 0..1.
#include "tests/dsp/instruments/modernanalog/instrument/ModernAnalogV2TestPatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;
namespace P = ModernAnalogV2Index;

// At 96 kHz the instrument runs at half the stream's rate, so both 30000-frame blocks go through
// the rate converter while eight notes are held. The peak checks look at the last 1000 frames of
// each block, where a conversion that stopped early would leave silence.
TEST(ModernAnalogV2Sanitized, BlocksLongerThanTheBuffersAreConvertedInPieces)
{
    SynthStream::Settings s;
    s.rate = 96000.0f;
    s.block = 30000;
    SynthPatchDriver driver(s, {}, ModernAnalogV2::VoiceState::kBlockBytes);
    auto* synth = dynamic_cast<ModernAnalogV2*>(driver.insert("ModernAnalogV2"));
    ASSERT_NE(synth, nullptr);
    driver.prepare();
    driver.setParameter(0, P::kShape1, 8.0f / 19.0f);
    for (int k = 0; k < 8; ++k)
        driver.midi(0x90, 48 + k, 100);
    driver.block(30000);
    driver.block(30000);
    const std::vector<float>& out = driver.out.left;
    ASSERT_EQ(out.size(), 60000u);
    EXPECT_TRUE(ma2AllFinite(out));
    // Sound reaches the end of the long block.
    EXPECT_GT(synthPeak(out, 59000, 60000), 0.01f);
    EXPECT_GT(synthPeak(out, 29000, 30000), 0.01f);
}

TEST(ModernAnalogV2Sanitized, AClickWithTwoOutputsWritesNowhere)
{
    vqStreamInfo info;
    SynthStream::Settings s;
    s.rate = 48000.0f;
    s.block = 1024;
    SynthStream::fill(info, s);
    // Set after fill() so that it replaces the output count given there, and before the
    // constructor is handed the info.
    info.numOutputs = 2;
    ModernAnalogV2 synth(nullptr, &info);
    std::vector<float> l(1024, 0.0f);
    std::vector<float> r(1024, 0.0f);
    // Exactly two channel pointers: a third read would leave the array.
    auto out = std::make_unique<float*[]>(2);
    out[0] = l.data();
    out[1] = r.data();
    synth.requestClick(1.0f, true);
    // 8 × 1024 frames are about 171 ms at 48 kHz, well past the 50 ms for which a click holds its
    // level.
    for (int b = 0; b < 8; ++b) {
        std::uint64_t flags = 0;
        synth.process(nullptr, out.get(), 1024, &flags, 0);
    }
    // No note is played, so a single nonzero sample would mean that the click had been written
    // into the main pair.
    EXPECT_EQ(synthPeak(l, 0, l.size()), 0.0f);
    EXPECT_EQ(synthPeak(r, 0, r.size()), 0.0f);
}

TEST(ModernAnalogV2Sanitized, HostileValuesAndFramesKeepTheOutputFinite)
{
    SynthPatchDriver driver(SynthStream::Settings{}, {}, ModernAnalogV2::VoiceState::kBlockBytes);
    auto* synth = dynamic_cast<ModernAnalogV2*>(driver.insert("ModernAnalogV2"));
    ASSERT_NE(synth, nullptr);
    driver.prepare();
    const float hostile[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -3.0f, 7.0f };
    // Every seventh index receives the four values in turn, so 7.0 is the last one written to it.
    for (int i = 0; i < ModernAnalogV2Parameters::kCount; i += 7)
        for (float v : hostile)
            synth->setParameter(i, v);
    synth->requestClick(std::numeric_limits<float>::quiet_NaN(), false);
    // Each note starts under a newly set valid shape and alternates between the ends of the MIDI
    // range: shape 0 plays note 0, shape 1 plays note 127.
    for (int shape = 0; shape < ModernAnalogV2Parameters::kShapes; ++shape) {
        synth->setParameter(P::kShape1, static_cast<float>(shape) / 19.0f);
        driver.midi(0x90, shape % 2 == 0 ? 0 : 127, 127);
    }
    driver.render(48000);
    std::uint64_t flags = 0;
    // These two calls bypass the driver and only have to return; the finite check below covers the
    // 48000 frames rendered before them.
    synth->process(nullptr, nullptr, 512, &flags, 0);
    synth->process(nullptr, nullptr, -4, &flags, 0);
    EXPECT_TRUE(ma2AllFinite(driver.out.left));
}

TEST(ModernAnalogV2Sanitized, RemovingTheSequencerPartWhileBlocksRunForgetsIt)
{
    SynthPatchDriver driver(SynthStream::Settings{}, {}, ModernAnalogV2::VoiceState::kBlockBytes);
    ASSERT_NE(driver.insert("StepSequencerV2"), nullptr);
    auto* synth = dynamic_cast<ModernAnalogV2*>(driver.insert("ModernAnalogV2"));
    ASSERT_NE(synth, nullptr);
    driver.prepare();
    driver.render(2048);
    driver.patch.idle();
    driver.render(2048);
    // Without this, the null check after the removal would also pass if the sequencer had never
    // been found.
    ASSERT_NE(synth->getSequencer(), nullptr);
    // Part 0 is the sequencer because it was inserted first.
    ASSERT_TRUE(driver.patch.removePart(0));
    // The new part array reaches the instrument before the old sequencer is freed.
    driver.render(2048);
    EXPECT_EQ(synth->getSequencer(), nullptr);
    driver.patch.idle();
    driver.render(4096);
    driver.patch.idle();
    driver.render(4096);
    EXPECT_EQ(synth->getSequencer(), nullptr);
}
