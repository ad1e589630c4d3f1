#pragma once
// Voices of one module that a layer renders together over one span, each over its own
// pair of buffers, for kinds whose kernels run several voices in the lanes of one vector.
// Filled by the layer voice that leads the group; audio thread.

#include "dsp/oscillators/VSimd.h"
#include "engine/model/VorPlugin.h"

#include <algorithm>

struct VoiceGroup {
    // The most voices one group holds: enough vectors of lanes that a kernel's serial chain
    // of one sample is hidden behind the others'.
    static constexpr int kMaxVoices = 16;
    // Voices in the lanes of one vector.
    static constexpr int kLanes = 4;

    VorPlugin::VorVoice* voices[kMaxVoices] {};
    // Each voice's pair: oscillators add into it, effects read and replace it.
    float** buffers[kMaxVoices] {};
    // Oscillators: false for a voice that ended in the span (as its render answers).
    bool alive[kMaxVoices] {};
    int count = 0;

    // The voices of lanes `first` … `first` + kLanes − 1 that the group holds.
    int lanesFrom(int first) const { return std::clamp(count - first, 0, kLanes); }

    // Samples offset … offset + n − 1 of `channel` of the voices from `first`, one vector
    // per sample with a voice in each lane (0 in the lanes past the group's voices).
    void gather(int first, int channel, int offset, int n, Vudarar::Dsp::Float4* out) const
    {
        const int lanes = lanesFrom(first);
        const float* from[kLanes] = {};
        for (int l = 0; l < lanes; ++l)
            from[l] = buffers[first + l][channel] + offset;
        int j = 0;
        if (lanes == kLanes) {
            for (; j + kLanes <= n; j += kLanes) {
                Vudarar::Dsp::Float4 a, b, c, d;
                __builtin_memcpy(&a, from[0] + j, sizeof(a));
                __builtin_memcpy(&b, from[1] + j, sizeof(b));
                __builtin_memcpy(&c, from[2] + j, sizeof(c));
                __builtin_memcpy(&d, from[3] + j, sizeof(d));
                Vudarar::Dsp::transpose(a, b, c, d);
                out[j] = a;
                out[j + 1] = b;
                out[j + 2] = c;
                out[j + 3] = d;
            }
        }
        for (; j < n; ++j) {
            Vudarar::Dsp::Float4 lane {};
            for (int l = 0; l < lanes; ++l)
                lane[l] = from[l][j];
            out[j] = lane;
        }
    }

    // The lanes back into samples offset … offset + n − 1 of `channel` of the voices from `first`.
    void scatter(int first, int channel, int offset, int n, const Vudarar::Dsp::Float4* in)
    {
        const int lanes = lanesFrom(first);
        float* to[kLanes] = {};
        for (int l = 0; l < lanes; ++l)
            to[l] = buffers[first + l][channel] + offset;
        int j = 0;
        if (lanes == kLanes) {
            for (; j + kLanes <= n; j += kLanes) {
                Vudarar::Dsp::Float4 a = in[j], b = in[j + 1], c = in[j + 2], d = in[j + 3];
                Vudarar::Dsp::transpose(a, b, c, d);
                __builtin_memcpy(to[0] + j, &a, sizeof(a));
                __builtin_memcpy(to[1] + j, &b, sizeof(b));
                __builtin_memcpy(to[2] + j, &c, sizeof(c));
                __builtin_memcpy(to[3] + j, &d, sizeof(d));
            }
        }
        for (; j < n; ++j)
            for (int l = 0; l < lanes; ++l)
                to[l][j] = in[j][l];
    }
};
