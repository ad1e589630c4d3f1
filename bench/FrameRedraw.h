#pragma once
// One full redraw of a toolkit frame into an offscreen context, as the editor
// benchmarks time it per iteration. Benchmark thread (the UI thread of the run).

#include "ui/toolkit/frame/CFrame.h"
#include "ui/toolkit/drawing/COffscreenContext.h"

#include <benchmark/benchmark.h>

inline void redrawFrame(VSTGUI::CFrame& frame, VSTGUI::COffscreenContext& context)
{
    context.beginDraw();
    frame.platformDrawRect(&context, frame.getViewSize());
    context.endDraw();
    benchmark::ClobberMemory();
}
