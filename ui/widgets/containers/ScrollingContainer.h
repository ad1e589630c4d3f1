#pragma once
// A skinned scroll view of skin class `Name`: rectangle, scrolled area, bar width,
// bar look and workspace background from the skin. The front-end editor and the
// scripted scrolling panel are built on it. UI thread only.

#include "ui/skin/GuiProperties.h"
#include "ui/skin/NamedObject.h"
#include "ui/toolkit/drawing/CBitmap.h"
#include "ui/widgets/containers/IScrollingContainer.h"
#include "ui/widgets/containers/ScrollbarDrawer.h"

#include <string>

namespace Vudarar {

template <const std::string* Name>
class ScrollingContainer : public IScrollingContainer, public NamedObject<Name>, public ScrollbarDrawer {
public:
    static constexpr const char* kWorkspaceSizeKey = "workspaceSize";
    static constexpr const char* kWorkspaceBackgroundBitmapKey = "workspaceBackgroundBitmap";
    static constexpr const char* kAutohideScrollbarsKey = "autohideScrollbars";
    static constexpr const char* kBackgroundColorKey = "backgroundColor";
    static constexpr std::uint8_t kOpaqueAlpha = 255;

    ScrollingContainer()
        : IScrollingContainer(NamedObject<Name>::getRectProperty(),
                              NamedObject<Name>::getPointProperty(kWorkspaceSizeKey, GuiProperties::defaultPoint),
                              NamedObject<Name>::getIntProperty(kScrollbarWidthKey, getDefaultScrollbarWidth()))
    {
        ScrollbarDrawer::loadProperties(*Name);
        loadWorkspaceProperties();
    }

    // Workspace bitmap (scrolled area and background), autohide bit, background colour, bar drawer.
    void loadWorkspaceProperties()
    {
        if (VSTGUI::CBitmap* bitmap = NamedObject<Name>::getBitmapProperty(kWorkspaceBackgroundBitmapKey)) {
            setContainerSize(VSTGUI::CRect(0, 0, bitmap->getWidth(), bitmap->getHeight()), false);
            setBackground(bitmap);
            getScrollContainer()->setBackground(bitmap);
        }
        if (NamedObject<Name>::getBoolProperty(kAutohideScrollbarsKey, false))
            setStyle(getStyle() | kAutoHideScrollbars);
        setBackgroundColor(NamedObject<Name>::getColorProperty(kBackgroundColorKey, GuiProperties::transparentColor));
        applyScrollbarDrawer();
    }

    // Transparent exactly when the colour is not opaque.
    void setBackgroundColor(const VSTGUI::CColor& color)
    {
        setTransparency(color.alpha < kOpaqueAlpha);
        IScrollingContainer::setBackgroundColor(color);
    }

    // Replaces the style (the bars are rebuilt) and gives the new bars this drawer.
    void applyStyle(std::int32_t style)
    {
        setStyle(style);
        applyScrollbarDrawer();
    }

    void applyScrollbarDrawer()
    {
        if (VSTGUI::CScrollbar* bar = getHorizontalScrollbar())
            bar->setDrawer(this);
        if (VSTGUI::CScrollbar* bar = getVerticalScrollbar())
            bar->setDrawer(this);
    }

    // Bars rebuilt by a resize or an automatic hide draw with this drawer too.
    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override
    {
        applyScrollbarDrawer();
        IScrollingContainer::drawRect(context, updateRect);
    }

    using NamedObject<Name>::getClassName;
};

} // namespace Vudarar
