#pragma once
// Border drawing of containers: a closed frame of nested 1-pixel rectangles or
// single 1-pixel lines on chosen sides, from a border property record. UI thread.

#include "ui/toolkit/drawing/CColor.h"
#include "ui/toolkit/drawing/CRect.h"

#include <cstdint>
#include <string>

namespace VSTGUI { class CDrawContext; }

namespace Vudarar {

class IBorderDrawer {
public:
    // Side bits of a border mask; all four together mean a closed rectangle.
    static constexpr std::int32_t kTop = 1;
    static constexpr std::int32_t kRight = 2;
    static constexpr std::int32_t kBottom = 4;
    static constexpr std::int32_t kLeft = 8;
    static constexpr std::int32_t kClosed = kTop | kRight | kBottom | kLeft;

    class IBorderProperties {
    public:
        virtual ~IBorderProperties() = default;

        VSTGUI::CColor borderColor { 255, 255, 255, 0 };
        std::int32_t borderWidth = 0;
        std::int32_t borderMask = kClosed;
    };

    // The generic border set of one skin class and variant (defined with the named containers).
    template <const std::string* Name, const std::string* Variant>
    class BorderProperties;

    virtual ~IBorderDrawer() = default;
    virtual const IBorderProperties* getBorderProperties() = 0;
    virtual bool bordersEnabled() { return true; }

    // Draws the borders of the current property record around `rect`.
    void drawBorders(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect);
    // The side letters t, r, b, l (lower case) as bits; "" is the closed rectangle.
    static std::int32_t parseBorderMask(const std::string& text);

    VSTGUI::CColor borderColor { 255, 255, 255, 0 };
    std::int32_t borderWidth = 0;
    std::int32_t borderMask = kClosed;
};

} // namespace Vudarar
