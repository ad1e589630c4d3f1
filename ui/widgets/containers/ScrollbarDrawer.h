#pragma once
// The look of the editor's scroll bars: track and scroller colours, a round
// scroller style and extra scroller width, read from the skin (plain key, then
// the class key). Embedded in the scroll views that use it; UI thread only.

#include "ui/toolkit/drawing/CColor.h"
#include "ui/toolkit/drawing/CRect.h"
#include "ui/toolkit/views/CScrollbar.h"

#include <cstdint>
#include <string>

namespace Vudarar {

class ScrollbarDrawer : public VSTGUI::IScrollbarDrawer {
public:
    static constexpr const char* kRoundStyleKey = "scrollbarRoundStyle";
    static constexpr const char* kBackgroundColorKey = "scrollbarBackgroundColor";
    static constexpr const char* kFrameColorKey = "scrollbarFrameColor";
    static constexpr const char* kScrollerColorKey = "scrollerColor";
    static constexpr const char* kScrollerFrameColorKey = "scrollerFrameColor";
    static constexpr const char* kScrollerExtraWidthKey = "scrollerExtraWidth";
    static constexpr const char* kScrollbarWidthKey = "scrollbarWidth";
    static constexpr int kDefaultScrollbarWidth = 10;
    // A round scroller is at least this many bar widths long.
    static constexpr double kRoundScrollerMinLengthInWidths = 2.0;

    ScrollbarDrawer() = default;
    ~ScrollbarDrawer() override = default;

    // The six properties: the plain key, then the class key with the plain value as default.
    void loadProperties(const std::string& className);

    void drawScrollbarBackground(VSTGUI::CDrawContext* context, const VSTGUI::CRect& size, std::int32_t direction,
                                 VSTGUI::CScrollbar* bar) override;
    void drawScrollbarScroller(VSTGUI::CDrawContext* context, const VSTGUI::CRect& size, std::int32_t direction,
                               VSTGUI::CScrollbar* bar) override;

    virtual double getScrollerWidth(const VSTGUI::CRect& size, std::int32_t direction) const;
    virtual double getScrollerHeight(const VSTGUI::CRect& size, std::int32_t direction) const;
    virtual VSTGUI::CColor getBackgroundColor() const { return backgroundColor; }
    virtual VSTGUI::CColor getFrameColor() const { return frameColor; }
    virtual VSTGUI::CColor getScrollerColor() const { return scrollerColor; }
    virtual VSTGUI::CColor getScrollerFrameColor() const { return scrollerFrameColor; }

    // The plain skin key "scrollbarWidth", kDefaultScrollbarWidth when absent or empty.
    static int getDefaultScrollbarWidth();

    bool roundStyle = false;
    VSTGUI::CColor backgroundColor { 255, 255, 255, 0 };
    VSTGUI::CColor frameColor { 255, 255, 255, 0 };
    VSTGUI::CColor scrollerColor { 255, 255, 255, 0 };
    VSTGUI::CColor scrollerFrameColor { 255, 255, 255, 0 };
    std::int32_t scrollerExtraWidth = 0;
};

} // namespace Vudarar
