#include "dsp/blocks/FadingEffectSlot.h"

#include <algorithm>
#include <cstring>

namespace Ysk::Z5M {

void FadingEffectSlot::prepare(float sampleRate, float* left, float* right)
{
    scratch[0] = left;
    scratch[1] = right;
    wasOn = on;
    position = on ? 1.0f : 0.0f;
    step = 0.0f;
    rate = sampleRate > 0.0f ? kFadeHz / sampleRate : 0.0f;
}

void FadingEffectSlot::process(float** in, float** out, std::int64_t frames, std::uint64_t* flags, std::int64_t offset)
{
    if (module == nullptr || frames <= 0)
        return;
    if (on != wasOn) {
        wasOn = on;
        step = on ? rate : -rate;
    }
    if (step == 0.0f) {
        if (on) {
            module->process(in, out, frames, flags, offset);
        } else {
            for (int c = 0; c < 2; ++c)
                if (in[c] != out[c])
                    std::memmove(out[c] + offset, in[c] + offset, sizeof(float) * static_cast<std::size_t>(frames));
        }
        return;
    }
    if (scratch[0] == nullptr || scratch[1] == nullptr)
        return;
    std::uint64_t innerFlags = 0;
    module->process(in, scratch, frames, &innerFlags, offset);
    bool reset = false;
    for (std::int64_t i = 0; i < frames; ++i) {
        position = std::clamp(position + step, 0.0f, 1.0f);
        for (int c = 0; c < 2; ++c) {
            const float dry = in[c][offset + i];
            out[c][offset + i] = position * scratch[c][offset + i] + (1.0f - position) * dry;
        }
        if ((step > 0.0f && position >= 1.0f) || (step < 0.0f && position <= 0.0f)) {
            reset = step < 0.0f;
            step = 0.0f;
        }
    }
    // Faded out: the module starts afresh when it is next switched on.
    if (reset)
        module->prepare(nullptr);
}

} // namespace Ysk::Z5M
