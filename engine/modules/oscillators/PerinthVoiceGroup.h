#pragma once
// The voices of one Perinth module rendered side by side: up to four voices of one kernel in the
// lanes of the vector types, their states taken in at the start of a span and given back at its end.
// Audio thread; called by the first voice asked for a span, and never allocates.

#include "engine/modules/oscillators/PerinthOsc.h"

namespace Vor::Osc {

class PerinthOsc::VoiceGroup {
public:
    // Voices in one pass of the generator (float lanes); the filters run in doubles, two a vector.
    static constexpr int kLanes = 4;
    static constexpr int kHalves = 2;
    static constexpr int kLanesPerHalf = kLanes / kHalves;
    // Shapers (2) times oversampling factors (3).
    static constexpr int kNumKernels = 6;

    // Renders `count` (1 … Voice::kSpan) samples ahead for `requester`, then for every other
    // active voice of its module that has none left and would be rendered, noise drawn in that order.
    static void renderAhead(Voice& requester, int count);

    // A kernel of Voice::Kernel: `count` samples of `lanes` voices (1 … kLanes) into `rendered`.
    template <bool HighQuality, int Oversampling>
    static void render(Voice* const* voices, int lanes, int count);
};

} // namespace Vor::Osc
