#pragma once
// A library module an effect embeds behind an on/off switch that crossfades over 20 ms: steady
// on it processes, steady off its input passes, and a module faded out is reset. Held by value
// by the embedding module, which owns the inner module and the scratch pair; its audio thread.
// While a toggle fades the module renders into the scratch from its start, a call longer than
// the scratch in pieces, and the mix is written back at the call's frame offset.

#include "dsp/base/vqDSP.h"

#include <cstdint>

namespace Ysk::Z5M {

class FadingEffectSlot {
public:
    static constexpr float kFadeHz = 50.0f; // a toggle completes in 1 / 50 s

    vqDSP* module = nullptr;
    float* scratch[2] = { nullptr, nullptr }; // scratchFrames each
    std::int64_t scratchFrames = 0;
    bool on = false;    // the requested state
    bool wasOn = false; // the state the running fade started from; equal to on when steady
    float position = 0.0f;
    float step = 0.0f;
    float rate = 0.0f;

    // After the owner's prepare: the slot settles in its current state, with scratch buffers of
    // `frames` floats each.
    void prepare(float sampleRate, float* left, float* right, std::int64_t frames);
    // Two channels from offset; in and out may be the same buffers. Switching back while a fade
    // runs takes the steady state of the new setting at once (the position stays where it was).
    void process(float** in, float** out, std::int64_t frames, std::uint64_t* flags, std::int64_t offset);
};

} // namespace Ysk::Z5M
