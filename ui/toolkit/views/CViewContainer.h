#pragma once
// A view holding child views (each with one reference owned here): draws them in
// order, translated to its origin and clipped to it, and routes mouse and wheel
// to the topmost child under the pointer. UI thread only.

#include "ui/toolkit/drawing/CColor.h"
#include "ui/toolkit/views/CView.h"

#include <vector>

namespace VSTGUI {

class CViewContainer : public CView {
public:
    explicit CViewContainer(const CRect& size);
    ~CViewContainer() override;

    // Takes over the caller's reference to `view`.
    virtual bool addView(CView* view);
    virtual bool addView(CView* view, const CRect& mouseableArea, bool mouseEnabled = true);
    // Inserts `view` just below `before` (at the end when `before` is not a child).
    virtual bool addView(CView* view, CView* before);
    // Removes `view`; releases the container's reference unless `withForget` is false.
    virtual bool removeView(CView* view, bool withForget = true);
    virtual bool removeAll(bool withForget = true);
    bool isChild(const CView* view) const;
    std::size_t getNbViews() const { return children.size(); }
    CView* getView(std::size_t index) const { return index < children.size() ? children[index] : nullptr; }
    // The topmost visible child at `where` (the container's parent's coordinates); with
    // `deep`, the deepest view inside nested containers.
    virtual CView* getViewAt(const CPoint& where, bool deep = false, bool mustBeMouseEnabled = false) const;
    // Sizes the container to reach the right and bottom edges of its children.
    virtual bool sizeToFit();

    void setBackgroundColor(const CColor& color) { backgroundColor = color; invalid(); }
    const CColor& getBackgroundColor() const { return backgroundColor; }
    void setBackgroundOffset(const CPoint& offset) { backgroundOffset = offset; }
    const CPoint& getBackgroundOffset() const { return backgroundOffset; }
    void setTransparency(bool state) { transparent = state; invalid(); }
    bool getTransparency() const { return transparent; }
    // Paints the background (bitmap, else colour) in `rect`, the container's own coordinates.
    virtual void drawBackgroundRect(CDrawContext* context, const CRect& rect);

    void draw(CDrawContext* context) override;
    void drawRect(CDrawContext* context, const CRect& updateRect) override;
    bool attached(CView* parent) override;
    bool removed(CView* parent) override;

    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                 const CButtonState& buttons) override;
    CView* getMouseDownView() const { return mouseDownView; }

    CMessageResult notify(CBaseObject* sender, IdStringPtr message) override;
    bool isTypeOf(IdStringPtr className) const override;

protected:
    // The child at `where` (own coordinates) that takes the mouse, from the top.
    CView* mouseTargetAt(const CPoint& local, const CButtonState& buttons, std::size_t below) const;

    std::vector<CView*> children;
    CView* mouseDownView = nullptr;

private:
    bool insertView(CView* view, std::size_t index);

    CColor backgroundColor = kTransparentCColor;
    CPoint backgroundOffset;
    bool transparent = false;
};

} // namespace VSTGUI
