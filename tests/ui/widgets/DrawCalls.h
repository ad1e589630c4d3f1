#pragma once
// Widget drawing tests: the primitives one draw records, without the clip each
// line ends with, so cases compare shapes and colours only. Test thread.

#include "tests/support/ui/RecordingDrawContext.h"
#include "ui/toolkit/views/CView.h"

#include <string>
#include <vector>

namespace Felu::Test {

// The surface the recorder starts from unless a test gives its own.
inline const VSTGUI::CRect kDrawCallsSurface { 0, 0, 200, 200 };

inline std::vector<std::string> callsWithoutClip(const RecordingDrawContext& recorder)
{
    std::vector<std::string> calls;
    for (const auto& call : recorder.calls)
        calls.push_back(call.substr(0, call.find(" clip")));
    return calls;
}

inline std::vector<std::string> drawCalls(VSTGUI::CView& view, const VSTGUI::CRect& surface = kDrawCallsSurface)
{
    RecordingDrawContext recorder(surface);
    view.draw(&recorder);
    return callsWithoutClip(recorder);
}

} // namespace Felu::Test
