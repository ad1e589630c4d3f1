#pragma once
// The base container of modal panels: centres itself on whole pixels when it is
// attached as the frame's modal view, and can paint its background as a rounded
// rectangle with a border. UI thread only.

#include "ui/skin/SkinLookup.h"
#include "ui/toolkit/views/CViewContainer.h"

#include <cstdint>

namespace Vudarar {

class AbstractPanel : public VSTGUI::CViewContainer {
public:
    explicit AbstractPanel(const CRect& size);

    bool attached(VSTGUI::CView* parent) override;
    void drawBackgroundRect(VSTGUI::CDrawContext* context, const CRect& rect) override;
    bool isTypeOf(VSTGUI::IdStringPtr className) const override;
    VSTGUI::CBaseObject* newCopy() const override;

    // Moves the panel to the centre of `outer`'s size, truncated to whole pixels;
    // the new rectangle is also the mouse area.
    void centerIn(const VSTGUI::CView* outer);

    CColor borderColor = GuiProperties::transparentColor;
    std::int32_t radius = 0;
    std::int32_t borderWidth = 0;
};

} // namespace Vudarar
