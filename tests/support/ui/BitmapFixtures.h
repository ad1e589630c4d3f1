#pragma once
// Bitmaps made by tests: one colour, a vertical strip of solid frames, and the
// bytes of the system's DejaVu Sans font found through fontconfig. Test thread.

#include "ui/toolkit/drawing/CColor.h"

#include <cstdint>
#include <vector>

namespace VSTGUI { class CBitmap; }

namespace Felu::Test {

// A width × height bitmap of one colour (one reference for the caller).
VSTGUI::CBitmap* makeSolidBitmap(int width, int height, const VSTGUI::CColor& color);
// Frames of width × frameHeight stacked top to bottom, frame i in colours[i].
VSTGUI::CBitmap* makeFrameStrip(int width, int frameHeight, const std::vector<VSTGUI::CColor>& colours);
// The DejaVu Sans font file's bytes; empty when fontconfig does not find it.
std::vector<std::uint8_t> dejaVuSansBytes();

} // namespace Felu::Test
