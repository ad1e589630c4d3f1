/*
 * Adds a cubic-shaped tone to one output channel at a time and steps through the channels. prepare
 * sets the step length and starts at channel 0; applyChannel turns the channel into a phase
 * increment. process adds the tone for a whole block and then counts its frames, so a channel
 * changes between blocks and not within one.
 */
#include "dsp/effects/utility/SurroundTester.h"

#include "dsp/effects/utility/SurroundChannels.h"

namespace Ysk::Z5M {

SurroundTester::SurroundTester(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info) {}

// The phase runs −1..1, two units a cycle.
void SurroundTester::applyChannel()
{
    // With phase and increment at zero, p − p³ is zero, so the silent step adds nothing to output
    // 0, where the modulo in process sends it.
    if (channel == kSilentStep) {
        phase = 0.0f;
        increment = 0.0f;
        return;
    }
    increment = 2.0f * (static_cast<float>(channel) * kStepHz + kStepHz) / getRateOrDefault();
}

bool SurroundTester::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    counter = 0;
    channel = 0;
    phase = 0.0f;
    period = static_cast<std::int64_t>(getRateOrDefault());
    applyChannel();
    prepared = true;
    return true;
}

void SurroundTester::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                             std::int64_t offset)
{
    if (passesUnprepared(in, out, numFrames, offset, SurroundChannels::passedChannelsOf(streamInfo)))
        return;
    if (flags != nullptr) {
        *flags |= kLayoutBits;
        *flags &= ~(ProcessFlags::kInputSilent | ProcessFlags::kOutputSilent);
    }
    if (numFrames <= 0)
        return;
    const int target = channel % kToneChannels;
    if (target < SurroundChannels::outputsOf(streamInfo, kToneChannels)) {
        float* samples = out[target];
        for (std::int64_t i = offset; i < offset + numFrames; ++i) {
            phase += increment;
            if (phase > 1.0f)
                phase -= 2.0f;
            samples[i] += (phase - phase * phase * phase) * kToneLevel;
        }
    }
    // The channel moves on at the first block boundary after each second.
    counter += numFrames;
    // Subtracting the period keeps the overshoot, so late block boundaries do not add up; one call
    // moves on by one step at most.
    if (counter > period) {
        channel = channel >= kSilentStep ? 0 : channel + 1;
        counter -= period;
        applyChannel();
    }
}

} // namespace Ysk::Z5M
