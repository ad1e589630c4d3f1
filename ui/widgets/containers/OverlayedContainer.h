#pragma once
// The base of skinned containers: a background colour (rectangle or filled
// polygon), a background bitmap, borders and an overlay bitmap, with borders and
// overlay beneath or above the children as the derived class decides; tracks
// hover so that the derived class can switch skin variants. UI thread only.

#include "ui/skin/SkinLookup.h"
#include "ui/toolkit/views/CViewContainer.h"
#include "ui/widgets/containers/IBorderDrawer.h"
#include "ui/widgets/controls/IHoverable.h"

#include <vector>

namespace Vudarar {

class OverlayedContainer : public VSTGUI::CViewContainer, public IHoverable, public IBorderDrawer {
public:
    explicit OverlayedContainer(const CRect& size);
    ~OverlayedContainer() override;

    virtual bool stretchBackgroundBitmap() { return true; }
    virtual bool overlayOverChilds() { return true; }
    virtual bool borderOverChilds() { return false; }
    virtual VSTGUI::CBitmap* getOverlayBitmap() { return nullptr; }
    // Two or more points fill a polygon instead of the rectangle.
    virtual const std::vector<CPoint>* getSolidColorPolygon() { return nullptr; }
    virtual VSTGUI::CBitmap* getBackgroundBitmapToDraw();
    virtual void drawBackgroundBitmap(VSTGUI::CDrawContext* context, const CRect& rect);
    virtual void drawBitmap(VSTGUI::CDrawContext* context, const CRect& rect, VSTGUI::CBitmap* bitmap, float alpha);
    virtual void updateProperties() { invalid(); }
    virtual bool claimsUnhandledMouseDown() { return true; }
    // The colour the background is painted with.
    virtual CColor getBackgroundColor() { return CViewContainer::getBackgroundColor(); }

    // The bitmap drawn instead of the background while the mouse is disabled (a reference is held).
    void setDisabledBackground(VSTGUI::CBitmap* bitmap);
    VSTGUI::CBitmap* getDisabledBackground() const { return disabledBackground; }

    void drawRect(VSTGUI::CDrawContext* context, const CRect& updateRect) override;
    void drawBackgroundRect(VSTGUI::CDrawContext* context, const CRect& rect) override;
    VSTGUI::CMouseEventResult onMouseDown(CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseEntered(CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseExited(CPoint& where, const VSTGUI::CButtonState& buttons) override;
    void hoverChanged() override { invalid(); }
    bool isTypeOf(VSTGUI::IdStringPtr className) const override;

private:
    // Draws the overlay as the background bitmap would be drawn in `rect`.
    void drawOverlay(VSTGUI::CDrawContext* context, const CRect& rect);

    VSTGUI::CBitmap* disabledBackground = nullptr;
};

} // namespace Vudarar
