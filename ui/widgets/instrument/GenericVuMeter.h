#pragma once
// Level displays over a skin-class bitmap box: the LED cross-fades between its
// frames by value; the meter lights frame 1 over frame 0 in proportion to its
// value and marks the held peak. UI thread only.

#include "framework/platform/Clock.h"
#include "ui/toolkit/drawing/CBitmap.h"
#include "ui/toolkit/drawing/CColor.h"
#include "ui/toolkit/drawing/CDrawContext.h"
#include "ui/widgets/controls/BitmapBox.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>

namespace Vudarar {

// The falling level of both displays: a drop moves three quarters of the way
// towards the level at each tick (1 then 0 shows 0.25, 0.0625, ...), a rise shows at once.
inline float vuBallistics(float level, float current)
{
    constexpr float kFallStep = 0.75f;
    return level < current ? kFallStep * level + (1.0f - kFallStep) * current : level;
}

template <const std::string* Name>
class GenericVuLed : public BitmapBox<Name> {
public:
    static constexpr std::int32_t kDefaultNumFrames = 2;

    GenericVuLed(std::int32_t frames, VSTGUI::CControlListener* listener, std::int32_t tag)
        : BitmapBox<Name>(frames, listener, tag)
    {
        this->currentFrame = 0;
    }
    bool crossFadesFrames() override { return true; }
    void showLed(float level) { this->setValue(vuBallistics(level, this->getValue())); }
};

template <const std::string* Name>
class GenericVuMeter : public BitmapBox<Name> {
public:
    static constexpr std::int32_t kNumFrames = 2;
    static constexpr std::int32_t kDefaultPeakHoldTime = 1000;
    static constexpr VSTGUI::CColor kNoPeakColor { 255, 255, 255, 0 };

    GenericVuMeter(VSTGUI::CControlListener* listener, std::int32_t tag)
        : BitmapBox<Name>(kNumFrames, listener, tag), peakTime(SteadyClock::currentTime())
    {
        this->currentFrame = 0;
    }

    // At most 1, no lower bound; the peak rises with it (and its hold starts
    // again); the frame stays 0.
    void setValue(float v) override
    {
        v = std::min(v, 1.0f);
        this->value = v;
        if (v > peakHold)
            setPeakHold(v);
        this->invalid();
    }

    void showMeter(float level)
    {
        const float s = vuBallistics(level, this->getValue());
        setValue(s);
        const SteadyClock::TimePoint now = SteadyClock::currentTime();
        if (s > peakHold) {
            peakHold = s;
            peakTime = now;
            return;
        }
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - peakTime).count();
        if (elapsed > peakHoldTime) {
            peakHold = s;
            peakTime = now;
        }
    }

    void setPeakHold(float v)
    {
        peakHold = v;
        peakTime = SteadyClock::currentTime();
    }

    // Vertical without a strip or with a strip narrower than high.
    virtual bool isVertical()
    {
        VSTGUI::CBitmap* strip = this->getBitmap();
        return strip == nullptr || strip->getWidth() < strip->getHeight();
    }

    void draw(VSTGUI::CDrawContext* context) override
    {
        VSTGUI::CBitmap* strip = this->getBitmap();
        if (strip == nullptr || this->getFrameCount() != kNumFrames || context == nullptr) {
            AbstractBitmapBox::draw(context);
            return;
        }
        AbstractBitmapBox::draw(context);
        const VSTGUI::CRect view = this->getViewSize();
        const double w = view.getWidth();
        const double h = view.getHeight();
        const double v = this->getValue();
        VSTGUI::CRect lit = view;
        VSTGUI::CPoint offset(0, h);
        if (isVertical()) {
            lit.top = view.bottom - v * h;
            offset.y = h + (h - roundedDown(lit.bottom) + roundedDown(lit.top));
        } else {
            lit.right = view.left + v * w;
        }
        lit = VSTGUI::CRect(roundedDown(lit.left), roundedDown(lit.top), roundedDown(lit.right), roundedDown(lit.bottom));
        if (lit.getWidth() > 0 && lit.getHeight() > 0)
            strip->draw(context, lit, offset, 1.0f);
        if (peakHold != 0.0f)
            drawPeak(context);
        this->setDirty(false);
    }

    // A one-pixel line at the held peak: the peak bitmap's slice, or a stroked
    // rectangle in the peak colour; nothing for transparent white without a bitmap.
    virtual void drawPeak(VSTGUI::CDrawContext* context)
    {
        if (peakColor == kNoPeakColor && peakBitmap == nullptr)
            return;
        const VSTGUI::CRect view = this->getViewSize();
        const double w = view.getWidth();
        const double h = view.getHeight();
        VSTGUI::CRect line = view;
        VSTGUI::CPoint offset(0, h);
        if (isVertical()) {
            line.top = view.bottom - peakHold * h;
            line.bottom = line.top + 1;
            offset.y = h - (view.bottom - line.top);
        } else {
            line.right = view.left + peakHold * w;
            line.left = line.right - 1;
        }
        if (peakBitmap != nullptr) {
            peakBitmap->draw(context, line, offset, 1.0f);
        } else {
            context->setFrameColor(peakColor);
            context->drawRect(line, VSTGUI::kDrawStroked);
        }
    }

    float peakHold = 0.0f;
    VSTGUI::CColor peakColor = kNoPeakColor;
    VSTGUI::CBitmap* peakBitmap = nullptr;
    SteadyClock::TimePoint peakTime;
    std::int32_t peakHoldTime = kDefaultPeakHoldTime;

private:
    static double roundedDown(double coordinate) { return std::floor(coordinate + 0.5); }
};

} // namespace Vudarar
