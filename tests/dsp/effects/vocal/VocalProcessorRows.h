#pragma once
// The conformance rows of the vocal processors built on the doubler's and the formant filters'
// frame. Test thread.

#include "dsp/effects/vocal/TalkBox.h"
#include "dsp/effects/vocal/VocalDoubler.h"
#include "dsp/effects/vocal/Vocoder.h"
#include "dsp/host/Z5ModuleFactory.h"
#include "tests/support/Z5EffectConformance.h"

#include <vector>

namespace Felu::Test {

inline const std::vector<Z5EffectConformanceRow>& vocalProcessorRows()
{
    using namespace Ysk::Z5M;
    static const std::vector<Z5EffectConformanceRow> rows = {
        { "VocalDoubler", createZ5Module<VocalDoubler>, 2, "VocalDoubler" },
        { "TalkBox", createZ5Module<TalkBox>, 2, "TalkBox", false, { TalkBox::kPositionId } },
        { "Vocoder", createZ5Module<Vocoder>, 2, "Vocoder" },
    };
    return rows;
}

} // namespace Felu::Test
