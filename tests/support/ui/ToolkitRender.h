#pragma once
// Renders toolkit views and frames into JUCE images and checks pixels and ink,
// for headless editor tests. Test thread (the UI thread of the test).

#include "ui/toolkit/drawing/CColor.h"
#include "ui/toolkit/drawing/CRect.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace VSTGUI {
class CFrame;
class CView;
} // namespace VSTGUI

namespace Felu::Test {

// The view drawn alone on a transparent image of its size, its top-left at (0, 0).
juce::Image renderView(VSTGUI::CView& view);
// The whole frame drawn through its paint entry on a transparent image of its size.
juce::Image renderFrame(VSTGUI::CFrame& frame);

// Whether the pixel at (x, y) has `color` (straight alpha), each channel within `tolerance`.
testing::AssertionResult pixelIs(const juce::Image& image, int x, int y, const VSTGUI::CColor& color,
                                 int tolerance = 0);
// Pixels inside `rect` that differ from `background` in any channel.
int inkCount(const juce::Image& image, const VSTGUI::CRect& rect, const VSTGUI::CColor& background);
// The smallest rectangle holding every such pixel; empty when there is none.
VSTGUI::CRect inkBounds(const juce::Image& image, const VSTGUI::CRect& rect, const VSTGUI::CColor& background);

} // namespace Felu::Test
