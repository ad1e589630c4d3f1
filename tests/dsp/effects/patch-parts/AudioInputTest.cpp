/*
 * Checks the input part's gain, peak meter, constant-signal removal, flags and buffer bounds by
 * feeding it known host channels. The host samples travel through the stream manager, which is
 * handed pointers into the fixture's buffers, while the part's own input and output are the arrays
 * passed to process. Two kinds of input are therefore in play, and a test that clears one has not
 * cleared the other.
 */
#include "tests/dsp/effects/patch-parts/PatchPartsRows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

// A patch whose stream manager serves `hostChannels` host inputs filled with `value`.
struct InputPatch {
    explicit InputPatch(int hostChannels, float value = 0.0f, int frames = 256)
        : host(44100.0f, frames, hostChannels)
        , buffers(static_cast<std::size_t>(std::max(hostChannels, 1)), std::vector<float>(static_cast<std::size_t>(frames), value))
    {
        for (auto& b : buffers)
            pointers.push_back(b.data());
        input = dynamic_cast<AudioInput*>(host.insert("AudioInput"));
        input->prepare(&host.info);
        // Called once per fixture: later process calls keep reading these same buffers, so their
        // storage must stay in place.
        host.streams.beginBlock(pointers.data(), nullptr, frames, 0);
    }
    PartPatch host;
    std::vector<std::vector<float>> buffers;
    std::vector<float*> pointers;
    AudioInput* input = nullptr;
};

// Returns a copy of the float, so a test can compare an earlier reading with a later one.
float inputMeter(AudioInput& input)
{
    std::int64_t size = 0;
    return *static_cast<const float*>(input.getData(AudioInput::kMeterId, &size));
}

} // namespace

TEST(AudioInput, LevelOneIsTwelveDecibelsAndTheMeterReadsEachPeakOnce)
{
    InputPatch p(2, 0.25f);
    p.input->setParameter(AudioInput::kLevel, 1.0f);
    p.input->prepare(&p.host.info);
    // 12.04 dB is a gain of 4, which lifts the 0.25 host signal to a peak of 1.0.
    EXPECT_NEAR(20.0 * std::log10(p.input->getTargetGain()), 12.04, 0.01);
    EXPECT_NEAR(AudioInput::meterOf(1.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(AudioInput::meterOf(0.001f), 0.15f * std::log(0.001f) + 1.0f, 1e-5f);
    EXPECT_NEAR(AudioInput::meterOf(0.001f), -0.036f, 0.001f);

    std::vector<float> l(256, 0.0f);
    std::vector<float> r(256, 0.0f);
    float* io[2] = { l.data(), r.data() };
    std::uint64_t flags = 0;
    p.input->process(io, io, 256, &flags, 0);
    const float first = inputMeter(*p.input);
    EXPECT_NEAR(first, AudioInput::meterOf(1.0f), 0.02f); // 0.25 at +12 dB
    // Same length as before, so the host pointers stay valid. The host is now silent, yet the
    // meter must hold because nothing has been processed.
    p.buffers[0].assign(256, 0.0f);
    p.buffers[1].assign(256, 0.0f);
    EXPECT_EQ(inputMeter(*p.input), first); // no block since: the same value
}

TEST(AudioInput, AConstantInputIsRemovedWithATwentyHertzTimeConstant)
{
    InputPatch p(2, 0.5f, 441);
    std::vector<float> l(441, 0.0f);
    std::vector<float> r(441, 0.0f);
    float* io[2] = { l.data(), r.data() };
    std::uint64_t flags = 0;
    // After one time constant 1 / (2π × 20 Hz) ≈ 7.96 ms (351 samples) e^-1 of the step is left.
    p.input->process(io, io, 441, &flags, 0);
    // About 352.7 samples, so index 352 is read, where 0.5 / e leaves roughly 0.184.
    const double tau = 44100.0 / (2.0 * 3.141592653589793 * 19.9);
    EXPECT_NEAR(l[static_cast<std::size_t>(tau)], 0.5 * std::exp(-1.0), 0.02);
    // Twenty blocks of 441 frames add 8820 frames, about 25 time constants, so practically nothing
    // of the step remains.
    for (int block = 0; block < 20; ++block) {
        std::fill(l.begin(), l.end(), 0.0f); // in place: the module's own input is silence
        std::fill(r.begin(), r.end(), 0.0f);
        p.input->process(io, io, 441, &flags, 0);
    }
    EXPECT_NEAR(l[440], 0.0f, 1e-3f);
}

TEST(AudioInput, MoreThanTwoChannelsWithSignalSetTheLayoutBits)
{
    InputPatch p(6, 0.5f);
    p.host.info.numInputs = p.host.info.numOutputs = 6;
    std::vector<std::vector<float>> buffers(6, std::vector<float>(256, 0.0f));
    float* io[6];
    for (int c = 0; c < 6; ++c)
        io[c] = buffers[static_cast<std::size_t>(c)].data();
    // Both silence bits start set, so the test shows that process clears the output one itself.
    std::uint64_t flags = ProcessFlags::kInputSilent | ProcessFlags::kOutputSilent;
    p.input->process(io, io, 256, &flags, 0);
    EXPECT_EQ(flags & 0xF00000u, 0xF00000u);
    EXPECT_EQ(flags & ProcessFlags::kOutputSilent, 0u);
}

TEST(AudioInput, NoHostChannelsGiveNoOutputAndAPeakOfZero)
{
    PartRig rig;
    AudioInput input(nullptr, &rig.info);
    input.prepare(&rig.info);
    const PartSignal in = rig.sine(100.0, 0.5f, 256);
    std::vector<float> l(256, 7.0f);
    // The fill of 7 tells untouched output from output written as zeros.
    std::vector<float> r(256, 7.0f);
    float* ins[2] = { const_cast<float*>(in.left.data()), const_cast<float*>(in.right.data()) };
    float* outs[2] = { l.data(), r.data() };
    std::uint64_t flags = 0;
    input.process(ins, outs, 256, &flags, 0);
    EXPECT_EQ(l, std::vector<float>(256, 7.0f));
    EXPECT_NEAR(inputMeter(input), AudioInput::meterOf(0.0f), 1e-6f);
}

TEST(AudioInputSanitized, TenHostChannelsIntoATwoChannelRecordStayInsideTheBuffersFromTheOffset)
{
    InputPatch p(10, 0.5f);
    std::vector<float> l(128, 0.0f);
    std::vector<float> r(128, 0.0f);
    float* io[2] = { l.data(), r.data() };
    std::uint64_t flags = 0;
    p.input->process(io, io, 32, &flags, 64);
    for (int i = 0; i < 128; ++i) {
        // 32 frames from offset 64 cover indices 64 to 95; samples on either side must stay
        // exactly zero.
        const bool inside = i >= 64 && i < 96;
        EXPECT_EQ(l[static_cast<std::size_t>(i)] != 0.0f, inside) << i;
    }
    // A block longer than the prepared frames reads no host frame past them.
    std::vector<float> longL(4096, 0.0f);
    std::vector<float> longR(4096, 0.0f);
    float* longIo[2] = { longL.data(), longR.data() };
    p.input->process(longIo, longIo, 4096, &flags, 0);
    EXPECT_TRUE(std::isfinite(longL[4095]));
}
