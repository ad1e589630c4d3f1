#pragma once
// A container whose children are placed by a layout strategy it holds by value:
// told of each added, removed and resized child and of its own resize. Used over
// the skinned containers and over the editor frame; UI thread only.

#include "ui/toolkit/views/CView.h"
#include "ui/toolkit/views/CViewContainer.h"

#include <cstring>
#include <utility>

namespace Vudarar {

template <class Strategy, class Container>
class StrategyContainer : public Container {
public:
    // Below this many references a view removed with forget goes away.
    static constexpr std::int32_t kDeletingReferenceCount = 3;

    template <class... Args>
    explicit StrategyContainer(Args&&... args)
        : Container(std::forward<Args>(args)...)
        , strategy(this)
    {
    }

    bool addView(VSTGUI::CView* view) override
    {
        return addPlaced(view, [&] { return Container::addView(view); });
    }
    bool addView(VSTGUI::CView* view, const VSTGUI::CRect& mouseableArea, bool mouseEnabled = true) override
    {
        if (view == nullptr)
            return false;
        if (placingView)
            return Container::addView(view, mouseableArea, mouseEnabled);
        if (! addPlaced(view, [&] { return Container::addView(view); }))
            return false;
        view->setMouseableArea(mouseableArea);
        view->setMouseEnabled(mouseEnabled);
        return true;
    }
    bool addView(VSTGUI::CView* view, VSTGUI::CView* before) override
    {
        if (before == nullptr || ! this->isChild(before))
            return addView(view);
        return addPlaced(view, [&] { return Container::addView(view, before); });
    }

    bool removeView(VSTGUI::CView* view, bool withForget = true) override
    {
        // The base's removeAll removes child by child; the strategy was cleared already.
        if (removingAll)
            return Container::removeView(view, withForget);
        if (view != nullptr && this->isChild(view)) {
            if (withForget && view->getNbReference() < kDeletingReferenceCount)
                strategy.viewDeleted(view);
            else
                strategy.viewRemoved(view);
        }
        const bool removed = Container::removeView(view, withForget);
        layoutChanged();
        return removed;
    }
    bool removeAll(bool withForget = true) override
    {
        strategy.clear();
        removingAll = true;
        const bool removed = Container::removeAll(withForget);
        removingAll = false;
        layoutChanged();
        return removed;
    }

    VSTGUI::CMessageResult notify(VSTGUI::CBaseObject* sender, VSTGUI::IdStringPtr message) override
    {
        if (message == nullptr || std::strcmp(message, VSTGUI::kMsgViewSizeChanged) != 0)
            return Container::notify(sender, message);
        if (relayoutEnabled) {
            relayoutEnabled = false;
            auto* view = dynamic_cast<VSTGUI::CView*>(sender);
            if (! strategy.layout(view))
                unhandledResize(view);
            layoutChanged();
            relayoutEnabled = true;
        }
        return VSTGUI::kMessageNotified;
    }

    void setViewSize(const VSTGUI::CRect& rect, bool invalidate = true) override
    {
        Container::setViewSize(rect, invalidate);
        strategy.layout(this);
    }

    bool isTypeOf(VSTGUI::IdStringPtr className) const override
    {
        return (className != nullptr && std::strcmp(className, "_containerClass") == 0)
               || Container::isTypeOf(className);
    }

    // A child's size change the strategy did not handle.
    virtual void unhandledResize(VSTGUI::CView*) {}
    // After every add, removal and relayout.
    virtual void layoutChanged() {}

    Strategy strategy;
    bool relayoutEnabled = true;
    bool placingView = false;

private:
    bool removingAll = false;

    template <class Add>
    bool addPlaced(VSTGUI::CView* view, Add&& add)
    {
        if (view == nullptr)
            return false;
        if (placingView)
            return add();
        placingView = true;
        const bool added = add();
        if (added)
            strategy.viewAdded(view);
        placingView = false;
        layoutChanged();
        return added;
    }
};

} // namespace Vudarar
