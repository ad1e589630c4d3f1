#pragma once
// A control that paints itself from a skin property set: an optional background
// bitmap, a fill, and a frame (closed, chosen sides, rounded or an ellipse).
// The variant (default, hover) picks the set. UI thread only.

#include "ui/skin/SkinLookup.h"
#include "ui/widgets/containers/IBorderDrawer.h"
#include "ui/widgets/controls/IHoverable.h"
#include "ui/toolkit/views/CControl.h"

#include <cstdint>
#include <string>

namespace VSTGUI {
class CBitmap;
class CFontDesc;
} // namespace VSTGUI

namespace Vudarar {

class AbstractVectorBox : public VSTGUI::CControl, public IHoverable {
public:
    // One variant's look, read once from the skin; fonts and bitmaps belong to the skin caches.
    struct IProperties {
        VSTGUI::CFontDesc* font = nullptr;
        VSTGUI::CBitmap* backgroundBitmap = nullptr;
        double borderWidth = 0.0;
        CColor borderColor = GuiProperties::transparentColor;
        CColor backgroundColor = GuiProperties::transparentColor;
        CColor foregroundColor = GuiProperties::transparentColor;
        std::int32_t radius = 0;
        std::int32_t borderMask = kClosedMask;
    };

    static constexpr std::int32_t kClosedMask = IBorderDrawer::kClosed;

    AbstractVectorBox(const CRect& size, VSTGUI::CControlListener* listener, std::int32_t tag);

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseEntered(CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseExited(CPoint& where, const VSTGUI::CButtonState& buttons) override;
    // Stores the value as given (no clamping) and marks the view dirty.
    void setValue(float newValue) override;
    void hoverChanged() override;

    // The set of a variant constant, or null.
    virtual const IProperties* getProperties(const std::string& variant) = 0;
    virtual CPoint getBackgroundOffset();
    virtual void drawBackgroundBitmap(VSTGUI::CDrawContext* context);
    virtual const std::string& getVariant();
    virtual const IProperties* getCurrentProperties();
    virtual void refresh();
    // May change the frame and fill colours just before they are used.
    virtual void adjustColors(CColor& frame, CColor& fill);
    virtual VSTGUI::CBitmap* getBitmap();
    virtual VSTGUI::CBitmap* getBackgroundBitmap();
    virtual bool stretchesBackgroundBitmap();

protected:
    // Value, range, default, mouse area and hover flags of `other`, for copies.
    void copyStateFrom(const AbstractVectorBox& other);
};

} // namespace Vudarar
