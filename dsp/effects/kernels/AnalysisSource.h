#pragma once
// Which input a level detector reads: the left channel, the right one or both. The numbers are
// the ones an analysis effect stores as its source.

namespace Vudarar::Dsp {

struct AnalysisSource {
    enum Source { kLeft = 0, kRight = 1, kBoth = 2 };
};

} // namespace Vudarar::Dsp
