/*
 * Runs the embedded module when on, passes the input when off, and crossfades between the two
 * after a toggle. process compares on with wasOn: equal means steady, different means a fade is
 * due, and reaching either end makes them equal again.
 */
#include "dsp/blocks/FadingEffectSlot.h"

#include <algorithm>
#include <cstring>

namespace Ysk::Z5M {

void FadingEffectSlot::prepare(float sampleRate, float* left, float* right, std::int64_t frames)
{
    scratch[0] = left;
    scratch[1] = right;
    scratchFrames = left != nullptr && right != nullptr ? std::max<std::int64_t>(frames, 0) : 0;
    wasOn = on;
    position = on ? 1.0f : 0.0f;
    step = 0.0f;
    // At 48000 Hz and a kFadeHz of 50, position moves 1/960 per frame.
    rate = sampleRate > 0.0f ? kFadeHz / sampleRate : 0.0f;
}

void FadingEffectSlot::process(float** in, float** out, std::int64_t frames, std::uint64_t* flags, std::int64_t offset)
{
    if (module == nullptr || frames <= 0)
        return;
    std::int64_t done = 0;
    while (done < frames) {
        const std::int64_t at = offset + done;
        const std::int64_t left = frames - done;
        if (on != wasOn && (scratchFrames <= 0 || rate <= 0.0f)) {
            // Nothing to fade through: the new state holds at once.
            wasOn = on;
            position = on ? 1.0f : 0.0f;
            step = 0.0f;
            if (!on)
                module->prepare(nullptr);
        }
        if (on == wasOn) {
            if (on) {
                module->process(in, out, left, flags, at);
            } else {
                for (int c = 0; c < 2; ++c)
                    if (in[c] != out[c])
                        std::memmove(out[c] + at, in[c] + at, sizeof(float) * static_cast<std::size_t>(left));
            }
            return;
        }
        step = on ? rate : -rate;
        // A fade takes pieces no longer than the scratch; once it ends, the next pass of the loop
        // hands the rest of the call to the steady branch.
        const std::int64_t piece = std::min(left, scratchFrames);
        float* pieceIn[2] = { in[0] + at, in[1] + at };
        // The fading module renders every frame, whatever the block's silence flags say.
        std::uint64_t innerFlags = 0;
        module->process(pieceIn, scratch, piece, &innerFlags, 0);
        for (std::int64_t i = 0; i < piece; ++i) {
            // If the end is reached inside a piece, step is 0 and the remaining frames hold that
            // end.
            position += step;
            if (position > 1.0f) {
                position = 1.0f;
                step = 0.0f;
                on = wasOn = true;
            } else if (position < 0.0f) {
                position = 0.0f;
                step = 0.0f;
                on = wasOn = false;
                // Faded out: the module starts afresh when it is next switched on.
                module->prepare(nullptr);
            }
            // The module rendered into scratch, so in still holds the dry signal here even when in
            // and out are the same buffer.
            for (int c = 0; c < 2; ++c)
                out[c][at + i] = position * scratch[c][i] + (1.0f - position) * in[c][at + i];
        }
        done += piece;
    }
}

} // namespace Ysk::Z5M
