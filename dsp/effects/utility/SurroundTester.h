#pragma once
// A test tone that walks the output channels of a surround stream, one channel a second: 500 Hz
// on channel 0, 1000 Hz on channel 1 and so on to 4000 Hz on channel 7, then a second of silence.
// The tone is added to what the outputs hold; channels the stream record lacks stay silent.
// The owner's audio thread.

#include "dsp/base/Z5Effect.h"

#include <cstdint>

namespace Ysk::Z5M {

class SurroundTester : public Z5Effect {
public:
    static constexpr int kToneChannels = 8;     // channels 0..7, then a silent step
    static constexpr int kSilentStep = 8;
    static constexpr float kStepHz = 500.0f;    // channel c plays (c + 1) × 500 Hz
    static constexpr float kToneLevel = 0.326f; // (p − p³) peaks at 0.3849: about 0.1255
    static constexpr std::uint64_t kLayoutBits = ProcessFlags::kLayout4 | ProcessFlags::kLayout5 |
                                                 ProcessFlags::kLayout6 | ProcessFlags::kLayout8;

    SurroundTester(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;

    int getChannel() const { return channel; }

private:
    void applyChannel();

    std::int64_t counter = 0;
    std::int64_t period = 0;
    int channel = 0;
    float phase = 0.0f;
    float increment = 0.0f;
};

} // namespace Ysk::Z5M
