#pragma once
// The factory panel's skin images: the background, the two-frame button, the white
// and black key strips (up, down) and the output meter strip (unlit, lit), drawn from
// whole-pixel rectangles in fixed colours (no text, so no font is involved). The
// skin's property file names them and repeats the colours its vector drawing uses.

#include "tools/GeneratedSample.h"
#include "tools/PngWriter.h"

#include <string>
#include <vector>

namespace FeluTools {

namespace FactorySkin {

// Colours.
constexpr Rgb kBackground { 28, 32, 38 };
constexpr Rgb kRule { 46, 53, 64 };
constexpr Rgb kControlBody { 58, 67, 80 }; // button face; the knob disc repeats it
constexpr Rgb kControlEdge { 86, 98, 122 };
constexpr Rgb kLampOff { 42, 48, 56 };
constexpr Rgb kAccent { 79, 163, 224 };
constexpr Rgb kWhiteKey { 236, 238, 241 };
constexpr Rgb kWhiteKeyEdge { 138, 144, 153 };
constexpr Rgb kWhiteKeyShade { 201, 205, 211 };
constexpr Rgb kKeyDown { 159, 211, 255 };
constexpr Rgb kBlackKey { 38, 42, 49 };
constexpr Rgb kMeterOff { 42, 48, 56 };
constexpr Rgb kMeterLow { 63, 191, 111 };
constexpr Rgb kMeterMid { 224, 176, 64 };
constexpr Rgb kMeterHigh { 224, 80, 80 };

// Sizes at scale 1.
constexpr int kEditorWidth = 640;
constexpr int kEditorHeight = 400;
constexpr int kMargin = 16;
constexpr int kHeaderRuleY = 44;
constexpr int kButtonWidth = 40;
constexpr int kButtonHeight = 24;
constexpr int kLampInset = 8;
constexpr int kLampTop = 4;
constexpr int kLampHeight = 3;
constexpr int kWhiteKeyWidth = 16;
constexpr int kWhiteKeyHeight = 64;
constexpr int kWhiteKeyShadeHeight = 3;
constexpr int kBlackKeyWidth = 10;
constexpr int kBlackKeyHeight = 40;
constexpr int kBlackKeyShadeHeight = 4;
constexpr int kMeterWidth = 10;
constexpr int kMeterHeight = 56;
constexpr int kMeterHighPercent = 10; // top of the lit strip
constexpr int kMeterMidPercent = 25;

// Files, relative to the content folder.
constexpr const char* kBackgroundFile = "ui/background.png";
constexpr const char* kButtonFile = "ui/button.png";
constexpr const char* kWhiteKeyFile = "ui/key-white.png";
constexpr const char* kBlackKeyFile = "ui/key-black.png";
constexpr const char* kMeterFile = "ui/meter.png";

inline RgbImage background()
{
    RgbImage image(kEditorWidth, kEditorHeight, kBackground);
    image.fillRect(kMargin, kHeaderRuleY, kEditorWidth - 2 * kMargin, 1, kRule);
    return image;
}

// Frame 0 off, frame 1 on: the same face, the lamp above the centre lit in the second.
inline RgbImage button()
{
    RgbImage strip(kButtonWidth, 2 * kButtonHeight, kControlEdge);
    for (int frame = 0; frame < 2; ++frame) {
        const int top = frame * kButtonHeight;
        strip.fillRect(1, top + 1, kButtonWidth - 2, kButtonHeight - 2, kControlBody);
        strip.fillRect(kLampInset, top + kLampTop, kButtonWidth - 2 * kLampInset, kLampHeight,
                       frame == 0 ? kLampOff : kAccent);
    }
    return strip;
}

inline RgbImage whiteKey()
{
    RgbImage strip(kWhiteKeyWidth, 2 * kWhiteKeyHeight, kWhiteKeyEdge);
    for (int frame = 0; frame < 2; ++frame) {
        const int top = frame * kWhiteKeyHeight;
        const Rgb face = frame == 0 ? kWhiteKey : kKeyDown;
        strip.fillRect(0, top, kWhiteKeyWidth - 1, kWhiteKeyHeight - kWhiteKeyShadeHeight, face);
        strip.fillRect(0, top + kWhiteKeyHeight - kWhiteKeyShadeHeight, kWhiteKeyWidth - 1, kWhiteKeyShadeHeight,
                       frame == 0 ? kWhiteKeyShade : kAccent);
    }
    return strip;
}

inline RgbImage blackKey()
{
    RgbImage strip(kBlackKeyWidth, 2 * kBlackKeyHeight, kBlackKey);
    strip.fillRect(0, kBlackKeyHeight - kBlackKeyShadeHeight, kBlackKeyWidth, kBlackKeyShadeHeight, kControlBody);
    strip.fillRect(0, kBlackKeyHeight, kBlackKeyWidth, kBlackKeyHeight, kAccent);
    return strip;
}

// Frame 0 unlit, frame 1 lit: high, middle and low bands from the top.
inline RgbImage meter()
{
    RgbImage strip(kMeterWidth, 2 * kMeterHeight, kMeterOff);
    const int high = kMeterHeight * kMeterHighPercent / 100;
    const int mid = kMeterHeight * kMeterMidPercent / 100;
    strip.fillRect(0, kMeterHeight, kMeterWidth, high, kMeterHigh);
    strip.fillRect(0, kMeterHeight + high, kMeterWidth, mid, kMeterMid);
    strip.fillRect(0, kMeterHeight + high + mid, kMeterWidth, kMeterHeight - high - mid, kMeterLow);
    return strip;
}

} // namespace FactorySkin

// Every skin image with its path in the content folder.
inline std::vector<GeneratedFile> generateFactorySkin()
{
    using namespace FactorySkin;
    return {
        { kBackgroundFile, encodePng(background()) }, { kButtonFile, encodePng(button()) },
        { kWhiteKeyFile, encodePng(whiteKey()) },     { kBlackKeyFile, encodePng(blackKey()) },
        { kMeterFile, encodePng(meter()) },
    };
}

} // namespace FeluTools
