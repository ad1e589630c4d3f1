/*
 * Drives a test module and a test effect through 2000 blocks of parameter changes, MIDI,
 * processing and idle calls while an allocation counter runs. The buffers and both objects are
 * built before the counter's scope opens, so their own allocations stay out of the count.
 */
#include "tests/support/CountingAllocator.h"
#include "tests/support/DspTestModules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {
constexpr int kBlock = 256;
constexpr int kBlocks = 2000;
} // namespace

TEST(DspAudioPath, ProcessParametersAndMidiNeverAllocate)
{
    vqStreamInfo info;
    info.setSampleRate(48000.0f);
    info.blockSize = kBlock;
    DspTestModule module(nullptr, &info);
    DspTestEffect effect(&info);
    std::vector<float> left(kBlock, 0.25f), right(kBlock, -0.25f);
    float* channels[] = { left.data(), right.data() };
    const std::uint8_t noteOn[] = { 0x90, 64, 100 };
    const std::uint8_t noteOff[] = { 0x80, 64, 0 };

    float sum = 0.0f;
    CountingAllocator::Scope scope;
    for (int block = 0; block < kBlocks; ++block) {
        const float value = static_cast<float>(block % 100) / 100.0f;
        module.setParameter(block % kDspTestTotal, value);
        effect.setParameter(block % 2, value);
        sum += module.getParameter(block % kDspTestTotal) + effect.getParameter(0);
        module.handleMidi(block % 2 == 0 ? noteOn : noteOff);
        effect.handleMidiOnBus(noteOn, 1);
        std::uint64_t flags = block % 3 == 0 ? ProcessFlags::kOutputsInvalid : ProcessFlags::kInputSilent;
        module.process(channels, channels, kBlock, &flags, 0);
        // The word is set afresh because process may write to it. An unflagged block comes every
        // 50 blocks; the 0.2 s tail, 9600 frames at 48 kHz, lasts 37.5 of them.
        flags = block % 50 == 0 ? 0 : ProcessFlags::kInputSilent;
        effect.process(channels, channels, kBlock, &flags, 0);
        module.idle();
    }
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_GT(sum, 0.0f);
}
