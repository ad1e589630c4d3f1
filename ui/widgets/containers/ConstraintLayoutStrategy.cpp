#include "ui/widgets/containers/ConstraintLayoutStrategy.h"

#include "ui/toolkit/views/CView.h"

#include <algorithm>
#include <cmath>

namespace Vudarar {

ConstraintLayoutStrategy::ConstraintLayoutStrategy(const ConstraintLayoutStrategy& other)
    : ILayoutStrategy(other)
    , constraints(other.constraints)
    , chainEnabled(other.chainEnabled)
    , removedViews(other.removedViews)
    , newRowPending(other.newRowPending)
    , rowStart(other.rowStart)
    , rowKind(other.rowKind)
    , chainKind(other.chainKind)
    , lastView(other.lastView)
    , chainAnchor(other.chainAnchor)
    , chainValue(other.chainValue)
    , horizontalGap(other.horizontalGap)
    , verticalGap(other.verticalGap)
{
    for (VSTGUI::CView* view : removedViews)
        view->remember();
}

ConstraintLayoutStrategy& ConstraintLayoutStrategy::operator=(const ConstraintLayoutStrategy& other)
{
    if (this == &other)
        return *this;
    for (VSTGUI::CView* view : other.removedViews)
        view->remember();
    releaseRemoved();
    ILayoutStrategy::operator=(other);
    constraints = other.constraints;
    chainEnabled = other.chainEnabled;
    removedViews = other.removedViews;
    newRowPending = other.newRowPending;
    rowStart = other.rowStart;
    rowKind = other.rowKind;
    chainKind = other.chainKind;
    lastView = other.lastView;
    chainAnchor = other.chainAnchor;
    chainValue = other.chainValue;
    horizontalGap = other.horizontalGap;
    verticalGap = other.verticalGap;
    return *this;
}

ConstraintLayoutStrategy::~ConstraintLayoutStrategy() { releaseRemoved(); }

void ConstraintLayoutStrategy::releaseRemoved()
{
    std::vector<VSTGUI::CView*> held;
    held.swap(removedViews);
    for (VSTGUI::CView* view : held)
        view->forget();
}

bool ConstraintLayoutStrategy::isRemoved(const VSTGUI::CView* view) const
{
    return std::find(removedViews.begin(), removedViews.end(), view) != removedViews.end();
}

void ConstraintLayoutStrategy::unlist(VSTGUI::CView* view)
{
    const auto it = std::find(removedViews.begin(), removedViews.end(), view);
    if (it == removedViews.end())
        return;
    removedViews.erase(it);
    view->forget();
}

bool ConstraintLayoutStrategy::addConstraint(VSTGUI::CView* view, VSTGUI::CView* anchor, std::uint32_t kind,
                                             double value)
{
    constraints.push_back(Constraint { kind, view, anchor, value, true });
    return true;
}

bool ConstraintLayoutStrategy::applyConstraint(const Constraint& c)
{
    if (c.view == nullptr || c.anchor == nullptr)
        return false;
    VSTGUI::CRect a = c.anchor->getViewSize();
    if (isRemoved(c.anchor)) {
        a.right = a.left;
        a.bottom = a.top;
    }
    const VSTGUI::CRect before = c.view->getViewSize();
    VSTGUI::CRect v = before;
    const double w = before.getWidth();
    const double h = before.getHeight();
    switch (c.kind) {
    case kRightOf: v.left = a.right + horizontalGap + c.value; v.right = v.left + w; break;
    case kBelow: v.top = a.bottom + verticalGap + c.value; v.bottom = v.top + h; break;
    case kLeftOf: v.right = a.left - horizontalGap + c.value; v.left = v.right - w; break;
    case kAbove: v.bottom = a.top - verticalGap + c.value; v.top = v.bottom - h; break;
    case kAlignLeft: v.left = a.left + c.value; v.right = v.left + w; break;
    case kAlignRight: v.right = a.right - c.value; v.left = v.right - w; break;
    case kAlignTop: v.top = a.top + c.value; v.bottom = v.top + h; break;
    case kAlignBottom: v.bottom = a.bottom - c.value; v.top = v.bottom - h; break;
    case kCentreOn: {
        const VSTGUI::CPoint centre = a.getCenter();
        const auto snap = [](double x) { return std::floor(x + 0.5); };
        v = VSTGUI::CRect(snap(centre.x - w * 0.5), snap(centre.y - h * 0.5), snap(centre.x + w * 0.5),
                          snap(centre.y + h * 0.5));
        break;
    }
    case kRightEdgeToLeft: v.right = a.left + c.value; break;
    case kLeftEdgeToRight: v.left = a.right + c.value; break;
    case kBottomEdgeToTop: v.bottom = a.top - c.value; break;
    case kTopEdgeToBottom: v.top = a.bottom + c.value; break;
    case kStretchRight: v.right = std::max(a.right, before.left) + c.value; break;
    case kStretchDown: v.bottom = std::max(a.bottom, before.top) + c.value; break;
    case kStretchLeft: v.left = std::min(a.left, before.right) + c.value; break;
    case kStretchUp: v.top = std::min(a.top, before.bottom) + c.value; break;
    default: break;
    }
    return placeView(c.view, v);
}

bool ConstraintLayoutStrategy::layout(VSTGUI::CView* view)
{
    if (! enabled)
        return true;
    std::vector<std::size_t> used;
    std::vector<VSTGUI::CView*> moved;
    for (std::size_t i = 0; i < constraints.size(); ++i) {
        if (! constraints[i].active || constraints[i].anchor != view)
            continue;
        constraints[i].active = false;
        used.push_back(i);
        const Constraint applied = constraints[i];
        if (applyConstraint(applied) && std::find(moved.begin(), moved.end(), applied.view) == moved.end())
            moved.push_back(applied.view);
    }
    for (VSTGUI::CView* dependent : moved)
        layout(dependent);
    for (std::size_t i : used)
        if (i < constraints.size())
            constraints[i].active = true;
    if (owner != nullptr)
        owner->setDirty(true);
    return true;
}

void ConstraintLayoutStrategy::viewAdded(VSTGUI::CView* view)
{
    if (! enabled || view == nullptr)
        return;
    unlist(view);
    if (chainEnabled) {
        VSTGUI::CView* anchor = newRowPending && rowStart != nullptr ? rowStart : lastView;
        chainAnchor = anchor;
        lastView = view;
        if (chainKind == rowKind)
            rowStart = view;
        newRowPending = false;
        if (anchor != nullptr) {
            constraints.push_back(Constraint { chainKind, view, anchor, chainValue, true });
            layout(anchor);
        }
    }
    layout(view);
    layout(owner);
}

void ConstraintLayoutStrategy::viewRemoved(VSTGUI::CView* view)
{
    const bool constrained = std::any_of(constraints.begin(), constraints.end(),
                                         [view](const Constraint& c) { return c.view == view || c.anchor == view; });
    if (! constrained)
        return;
    if (! isRemoved(view)) {
        view->remember();
        removedViews.push_back(view);
    }
    layout(view);
}

void ConstraintLayoutStrategy::viewDeleted(VSTGUI::CView* view)
{
    constraints.erase(std::remove_if(constraints.begin(), constraints.end(),
                                     [view](const Constraint& c) { return c.view == view || c.anchor == view; }),
                      constraints.end());
    // The chain must not anchor a later view on one that is going away.
    if (rowStart == view)
        rowStart = nullptr;
    if (lastView == view)
        lastView = nullptr;
    if (chainAnchor == view)
        chainAnchor = nullptr;
    unlist(view);
}

void ConstraintLayoutStrategy::clear()
{
    constraints.clear();
    rowStart = nullptr;
    newRowPending = false;
    lastView = nullptr;
    chainAnchor = nullptr;
}

} // namespace Vudarar
