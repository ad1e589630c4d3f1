#pragma once
// Skin readers of two instrument widgets, called from their initialise
// operations: the channel LED's record and the waveform display's canvas. UI thread.

#include "ui/skin/Named.h"

namespace Vudarar {

struct ChannelLedSkin {
    static constexpr int kDefaultFrames = 2;
    static constexpr float kDefaultScaling = 1.0f;

    CRect rect;      // view size, position and one frame of the bitmap
    CRect mouseArea; // the same rectangle
    int numFrames = kDefaultFrames;
    bool hasHover = false;
    int channel = 0;
    float scaling = kDefaultScaling;
};

// Reads "position", "numFrames" (at least 1), "hasHover", "channel" and "scaling"
// through the item's lookups; `background` is the item's default-variant
// background bitmap (null: a 1 × 1 widget).
ChannelLedSkin readChannelLedSkin(const Named& item, const VSTGUI::CBitmap* background);

// The canvas of a waveform display of the given size: "canvasSize" (default the
// whole widget) shrunk on every side by "offset".
CRect readWaveformCanvas(const Named& item, double width, double height);

} // namespace Vudarar
