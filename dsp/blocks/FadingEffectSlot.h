#pragma once
// A library module an effect embeds behind an on/off switch that crossfades over 20 ms: steady
// on it processes, steady off its input passes, and a module faded out is reset. Held by value
// by the embedding module, which owns the inner module and the scratch pair; its audio thread.

#include "dsp/base/vqDSP.h"

#include <cstdint>

namespace Ysk::Z5M {

class FadingEffectSlot {
public:
    static constexpr float kFadeHz = 50.0f; // a toggle completes in 1 / 50 s

    vqDSP* module = nullptr;
    float* scratch[2] = { nullptr, nullptr }; // at least one block each, while a toggle fades
    bool on = false;
    bool wasOn = false;
    float position = 0.0f;
    float step = 0.0f;
    float rate = 0.0f;

    // After the owner's prepare: the slot settles in its current state.
    void prepare(float sampleRate, float* left, float* right);
    // Two channels from offset; in and out may be the same buffers.
    void process(float** in, float** out, std::int64_t frames, std::uint64_t* flags, std::int64_t offset);
};

} // namespace Ysk::Z5M
