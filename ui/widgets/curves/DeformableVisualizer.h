#pragma once
// A curve view over a panel item whose left-button gesture deforms the plotted
// curve through a deformer it creates per gesture; other buttons go to the view
// below (the active area). The item below provides callScriptMethod for its
// "whenAttached" and "whenRemoved" script hooks. UI thread only.

#include "framework/ui/ICurveDisplayer.h"
#include "ui/toolkit/views/CButtonState.h"
#include "ui/toolkit/views/CView.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace Vudarar {

template <class T>
class DeformableVisualizer : public T {
public:
    static constexpr float kMinDeformValue = -1.0f;
    static constexpr float kMaxDeformValue = 1.0f;

    template <class... Args>
    explicit DeformableVisualizer(Args&&... args) : T(std::forward<Args>(args)...) {}

    // A new persistence image, the view's attach, then the script's "whenAttached".
    bool attached(VSTGUI::CView* parent) override
    {
        this->createPersistenceImage();
        const bool result = VSTGUI::CView::attached(parent);
        this->callScriptMethod("whenAttached");
        return result;
    }
    // The script's "whenRemoved", the persistence image released, then the view's removal.
    bool removed(VSTGUI::CView* parent) override
    {
        this->callScriptMethod("whenRemoved");
        this->releasePersistenceImage();
        return VSTGUI::CView::removed(parent);
    }

    // When a gesture ends, before its deformer is deleted.
    virtual void deformGestureEnded(VSTGUI::CPoint&, const VSTGUI::CButtonState&) {}
    // The deformer of a new gesture, or null for none.
    virtual ICurveDisplayer::Deformer* createDeformer(const VSTGUI::CButtonState& buttons) = 0;

    // The deformed value while a gesture deforms, else the plain one.
    float getSample(float x) override
    {
        if (deformer != nullptr && deforming)
            return deformer->apply([this](float at) { return T::getSample(at); }, x);
        return T::getSample(x);
    }

    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override
    {
        if (!this->isEditButton(buttons))
            return T::onMouseDown(where, buttons);
        deformer.reset(createDeformer(buttons));
        if (deformer == nullptr)
            return VSTGUI::kMouseEventHandled;
        deforming = true;
        const std::pair<float, float> point = curvePoint(where);
        deformer->start(point.first, point.second);
        return VSTGUI::kMouseEventHandled;
    }

    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override
    {
        if (deformer == nullptr || !this->isEditButton(buttons))
            return T::onMouseMoved(where, buttons);
        const std::pair<float, float> point = curvePoint(where);
        deformer->move(point.first, point.second);
        this->dropCachedImage();
        this->invalid();
        return VSTGUI::kMouseEventHandled;
    }

    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override
    {
        if (deformer == nullptr || !this->isEditButton(buttons))
            return VSTGUI::kMouseEventNotHandled;
        deformGestureEnded(where, buttons);
        deforming = false;
        deformer.reset();
        this->dropCachedImage();
        this->invalid();
        return VSTGUI::kMouseEventHandled;
    }

    std::unique_ptr<ICurveDisplayer::Deformer> deformer;
    bool deforming = false;

private:
    // The view-local point in curve units, position held to 0..1 and value to -1..1.
    std::pair<float, float> curvePoint(const VSTGUI::CPoint& where)
    {
        const VSTGUI::CRect& size = this->getViewSize();
        const float x = std::clamp(this->valueFromPixelX(where.x - size.left, true), 0.0f, 1.0f);
        const float y =
            std::clamp(this->valueFromPixelY(where.y - size.top, true), kMinDeformValue, kMaxDeformValue);
        return { x, y };
    }
};

} // namespace Vudarar
