#pragma once
// What the two-line stereo delay's suites share: normalised values of its times, a plain setting
// (Digital, no feedback, fully wet, no diffusion) that leaves single echoes to measure, and
// impulse renders. Header-only; the test thread plays the audio thread. Link felu_dsp_z5m.

#include "dsp/effects/delays/ProDelay.h"
#include "tests/dsp/effects/delays/DelayTestKit.h"

#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

namespace Felu::Test {

using ProDelayRig = DelayKitRig<Ysk::Z5M::ProDelay>;

// The normalised Time (and Dual Time 2) of a free time in ms.
inline float proDelayTimeValue(double ms)
{
    return static_cast<float>(std::sqrt((ms - 1.0) / 3999.0));
}

// The normalised Single-mode Time 2 of a spread in ms.
inline float proDelaySpreadValue(double ms) { return static_cast<float>(ms / 50.0); }

inline float proDelayTapModeValue(int mode) { return static_cast<float>(mode) * 0.5f; }

// Digital, no feedback, fully wet, no diffusion and no alignment: single echoes at the taps.
inline std::vector<std::pair<int, float>> proDelayPlainSettings()
{
    using P = Ysk::Z5M::ProDelay;
    return { { P::kMode, 0.0f }, { P::kFeedback, 0.0f }, { P::kMix, 1.0f }, { P::kDiffusionDepth, 0.0f },
             { P::kDiffusionSize, 0.0f } };
}

// One second of silence: the loop input, which fades in after every prepare, stands at full level.
inline void proDelayWarmUp(ProDelayRig& rig)
{
    std::vector<float> left(static_cast<std::size_t>(rig.info.sampleRate), 0.0f);
    std::vector<float> right(left.size(), 0.0f);
    rig.render(left, right);
}

// Applies the plain settings, then `more`, then prepares again so that all hold at once, and
// warms up.
inline void proDelaySet(ProDelayRig& rig, std::initializer_list<std::pair<int, float>> more)
{
    for (const auto& v : proDelayPlainSettings())
        rig.module->setParameter(v.first, v.second);
    for (const auto& v : more)
        rig.module->setParameter(v.first, v.second);
    rig.module->prepare(&rig.info);
    proDelayWarmUp(rig);
}

struct ProDelayStereo {
    std::vector<float> left, right;
    explicit ProDelayStereo(std::size_t frames) : left(frames, 0.0f), right(frames, 0.0f) {}
};

// `frames` of the response to a unit impulse at frame 0 on the chosen channels.
inline ProDelayStereo proDelayImpulse(ProDelayRig& rig, std::size_t frames, bool left = true, bool right = true)
{
    ProDelayStereo s(frames);
    s.left[0] = left ? 1.0f : 0.0f;
    s.right[0] = right ? 1.0f : 0.0f;
    rig.render(s.left, s.right);
    return s;
}

// The index of the largest magnitude in [from, to).
inline std::size_t proDelayPeakIndex(const std::vector<float>& signal, std::size_t from, std::size_t to)
{
    std::size_t best = from;
    for (std::size_t i = from; i < to && i < signal.size(); ++i)
        if (std::fabs(signal[i]) > std::fabs(signal[best]))
            best = i;
    return best;
}

} // namespace Felu::Test
