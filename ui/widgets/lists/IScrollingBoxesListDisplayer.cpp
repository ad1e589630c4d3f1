#include "ui/widgets/lists/IScrollingBoxesListDisplayer.h"

#include "ui/toolkit/drawing/CDrawContext.h"
#include "ui/toolkit/frame/CFrame.h"
#include "ui/widgets/containers/IScrollingContainer.h"

#include <algorithm>
#include <cstring>

using namespace VSTGUI;

namespace Vudarar {

IScrollingBoxesListDisplayer::IScrollingBoxesListDisplayer(const CRect& size, std::int32_t columns,
                                                           CCoord scrollbarWidth, IAbstractDataSource* source)
    : CScrollView(size, size, kVerticalScrollbar | kDontDrawFrame, scrollbarWidth), columns(std::max(columns, 1))
{
    if (source != nullptr)
        setSource(source);
}

IScrollingBoxesListDisplayer::~IScrollingBoxesListDisplayer()
{
    setSource(nullptr);
    boxes.clear();
    boxItems.clear();
}

AnimationEffect::Curve IScrollingBoxesListDisplayer::getScrollCurve() { return &AnimationEffect::easeOut; }

std::int32_t IScrollingBoxesListDisplayer::getBoxRectAt(std::int32_t index, CRect& rect) const
{
    getBoxRect(rect);
    const std::int32_t column = index % columns;
    const std::int32_t row = index / columns;
    rect.offset((horizontalSpace + rect.right) * column, (verticalSpace + rect.bottom) * row);
    return row;
}

void IScrollingBoxesListDisplayer::setScrollbarValue(CScrollbar* bar, float value)
{
    if (bar == nullptr || bar->getValue() == value)
        return;
    bar->setValue(value);
    bar->onVisualChange();
    bar->invalid();
    valueChanged(bar);
}

void IScrollingBoxesListDisplayer::setHorizontalScrollValue(float value)
{
    setScrollbarValue(getHorizontalScrollbar(), value);
}

void IScrollingBoxesListDisplayer::setVerticalScrollValue(float value)
{
    setScrollbarValue(getVerticalScrollbar(), value);
}

void IScrollingBoxesListDisplayer::saveScrollValues()
{
    savedHorizontalValue = getHorizontalScrollbar() != nullptr ? getHorizontalScrollbar()->getValue() : 0.0f;
    savedVerticalValue = getVerticalScrollbar() != nullptr ? getVerticalScrollbar()->getValue() : 0.0f;
}

void IScrollingBoxesListDisplayer::restoreScrollValues()
{
    setHorizontalScrollValue(savedHorizontalValue);
    setVerticalScrollValue(savedVerticalValue);
}

void IScrollingBoxesListDisplayer::stopScrollAnimations()
{
    CFrame* frame = getFrame();
    if (frame == nullptr)
        return;
    Animation::Animator* animator = frame->getAnimator();
    animator->removeAnimation(this, kHorizontalAnimation);
    animator->removeAnimation(this, kVerticalAnimation);
}

void IScrollingBoxesListDisplayer::setScrollFrozen(bool frozen)
{
    scrollFrozen = frozen;
    if (frozen || pendingIndex < 0)
        return;
    const std::int32_t index = pendingIndex;
    pendingIndex = -1;
    scrollToIndex(index, kUnfreezeScrollMs);
}

void IScrollingBoxesListDisplayer::scrollTargets(std::size_t index, float& horizontal, float& vertical) const
{
    CScrollbar* hsb = getHorizontalScrollbar();
    CScrollbar* vsb = getVerticalScrollbar();
    horizontal = hsb != nullptr ? hsb->getValue() : 0.0f;
    vertical = vsb != nullptr ? vsb->getValue() : 0.0f;
    // The visible area and the box in the scroll container's coordinates.
    const CCoord width = getScrollContainer()->getWidth();
    const CCoord height = getScrollContainer()->getHeight();
    const CRect box = boxes[index]->getViewSize();
    if (box.left >= 0 && box.top >= 0 && box.right <= width && box.bottom <= height)
        return;
    const CPoint offset = getScrollOffset();
    const CRect& content = getContainerSize();
    if (vsb != nullptr) {
        CCoord y = offset.y;
        if (box.top < 0)
            y = offset.y + box.top;
        else if (box.bottom > height)
            y = offset.y + (box.bottom - height);
        if (y != offset.y) {
            const CCoord range = content.getHeight() - height;
            vertical = range > 0 ? static_cast<float>(y / range) : 0.0f;
        }
    }
    if (hsb != nullptr) {
        CCoord x = offset.x;
        if (box.left < 0)
            x = offset.x + box.left;
        else if (box.left > 0 && box.right > width)
            x = offset.x + (box.right - width);
        if (x != offset.x) {
            const CCoord range = content.getWidth() - width;
            horizontal = range > 0 ? static_cast<float>(x / range) : 0.0f;
        }
    }
}

void IScrollingBoxesListDisplayer::scrollToIndex(std::int32_t index, std::uint32_t durationMs)
{
    if (scrollFrozen) {
        pendingIndex = index;
        return;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= boxes.size())
        return;
    float horizontal = 0, vertical = 0;
    scrollTargets(static_cast<std::size_t>(index), horizontal, vertical);
    if (durationMs == 0) {
        setHorizontalScrollValue(horizontal);
        setVerticalScrollValue(vertical);
        return;
    }
    CFrame* frame = getFrame();
    if (frame == nullptr)
        return;
    stopScrollAnimations();
    Animation::Animator* animator = frame->getAnimator();
    const auto start = [&](CScrollbar* bar, IdStringPtr name, float target) {
        if (bar == nullptr || bar->getValue() == target)
            return;
        remember(); // released by animationFinished
        animator->addAnimation(this, name, this,
                               new AnimationEffect(bar->getValue(), target, getScrollCurve(), durationMs));
    };
    start(getHorizontalScrollbar(), kHorizontalAnimation, horizontal);
    start(getVerticalScrollbar(), kVerticalAnimation, vertical);
}

void IScrollingBoxesListDisplayer::onScrollAnimation(IdStringPtr name, float position)
{
    if (sameName(name, kHorizontalAnimation))
        setHorizontalScrollValue(position);
    else if (sameName(name, kVerticalAnimation))
        setVerticalScrollValue(position);
}

void IScrollingBoxesListDisplayer::animationTick(CView* view, IdStringPtr name, float position)
{
    onScrollAnimation(name, position);
}

void IScrollingBoxesListDisplayer::animationFinished(CView* view, IdStringPtr name, bool wasCanceled)
{
    forget();
}

void IScrollingBoxesListDisplayer::addBoxes(std::int32_t count)
{
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t index = coveredItems++;
        CRect rect;
        getBoxRectAt(index, rect);
        // The scroll container places added views at their content position less the offset.
        CView* box = createBox(rect, index);
        if (box == nullptr)
            continue;
        box->setVisible(false);
        if (! addView(box)) {
            box->forget();
            continue;
        }
        box->setVisible(true);
        box->setDirty(true);
        boxes.push_back(box);
        boxItems.push_back(index);
    }
    updateContentSize();
}

void IScrollingBoxesListDisplayer::removeBoxesFrom(std::size_t first)
{
    while (boxes.size() > first) {
        CView* box = boxes.back();
        boxes.pop_back();
        boxItems.pop_back();
        box->setVisible(false);
        removeView(box, true);
    }
    coveredItems = boxItems.empty() ? 0 : boxItems.back() + 1;
}

void IScrollingBoxesListDisplayer::removeLastBoxes(std::int32_t count)
{
    if (count <= 0)
        return;
    const std::size_t removed = std::min(static_cast<std::size_t>(count), boxes.size());
    removeBoxesFrom(boxes.size() - removed);
    updateContentSize();
}

void IScrollingBoxesListDisplayer::updateContentSize()
{
    CRect first;
    getBoxRect(first);
    const auto boxCount = static_cast<std::int64_t>(boxes.size());
    const auto n = static_cast<CCoord>(std::max<std::int64_t>(std::min<std::int64_t>(columns, boxCount), 1));
    CCoord height = 0; // an empty list has no content
    if (! boxes.empty()) {
        CRect last;
        getBoxRectAt(static_cast<std::int32_t>(boxes.size() - 1), last);
        height = last.bottom;
    }
    // Keeps the scroll offset (limited to the new content) as the list grows and shrinks.
    CScrollView::setContainerSize(CRect(0, 0, n * first.right + (n - 1) * horizontalSpace, height), true);
    updateScrollWheelSteps(*this);
    if (! boxes.empty()) {
        const CCoord difference = first.getWidth() - boxes.front()->getWidth();
        if (difference != 0) {
            for (CView* box : boxes) {
                CRect rect = box->getViewSize();
                rect.right += difference;
                box->setViewSize(rect, true);
                box->setMouseableArea(rect);
            }
        }
    }
    setDirty(true);
}

void IScrollingBoxesListDisplayer::reload()
{
    if (! isAttached())
        return;
    if (! reuseBoxes()) {
        removeBoxesFrom(0);
        coveredItems = 0;
    }
    if (IAbstractDataSource* source = getSource()) {
        const std::int32_t items = std::max(source->getNumItems(), 0);
        if (items >= coveredItems) {
            addBoxes(items - coveredItems);
        } else {
            const auto keep = static_cast<std::size_t>(
                std::lower_bound(boxItems.begin(), boxItems.end(), items) - boxItems.begin());
            removeBoxesFrom(keep);
            coveredItems = items;
            updateContentSize();
        }
    }
    if (boxes.empty()) {
        invalid();
        setDirty(true);
        return;
    }
    refreshBoxes();
}

void IScrollingBoxesListDisplayer::refreshBoxes()
{
    if (! isAttached())
        return;
    for (CView* box : boxes) {
        box->setDirty(true);
        box->invalid();
    }
    invalid();
    setDirty(true);
}

void IScrollingBoxesListDisplayer::setBoxesDirty(bool dirty)
{
    for (CView* box : boxes) {
        box->setDirty(dirty);
        box->invalid();
    }
    invalid();
}

void IScrollingBoxesListDisplayer::setBoxDirty(std::int32_t index, bool dirty)
{
    if (index < 0 || static_cast<std::size_t>(index) >= boxes.size())
        return;
    boxes[static_cast<std::size_t>(index)]->setDirty(dirty);
}

bool IScrollingBoxesListDisplayer::isDirty() const
{
    if (CScrollView::isDirty())
        return true;
    if (columns > 1)
        return std::any_of(boxes.begin(), boxes.end(), [](const CView* box) { return box->isDirty(); });
    // One column: from the first box at the scroll offset to the first one not visible.
    const CCoord y = getVerticalScrollbar() != nullptr ? getScrollOffset().y : 0;
    CRect first;
    getBoxRect(first);
    const CCoord step = verticalSpace + first.bottom;
    std::size_t index = 0;
    if (step > 0 && y > 0)
        index = static_cast<std::size_t>(y / step);
    const CCoord width = getScrollContainer()->getWidth();
    const CCoord height = getScrollContainer()->getHeight();
    for (; index < boxes.size(); ++index) {
        const CView* box = boxes[index];
        const CRect rect = box->getViewSize();
        if (rect.bottom <= 0)
            continue; // the offset fell in the gap below this box
        if (box->isDirty())
            return true;
        const CCoord visibleWidth = std::min(rect.right, width) - std::max(rect.left, CCoord(0));
        const CCoord visibleHeight = std::min(rect.bottom, height) - std::max(rect.top, CCoord(0));
        if (visibleWidth <= 0 || visibleHeight <= 0)
            return false;
    }
    return false;
}

bool IScrollingBoxesListDisplayer::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                                           const CButtonState& buttons)
{
    if (! wheelEnabled)
        return false;
    stopScrollAnimations();
    return CScrollView::onWheel(where, axis, distance, buttons);
}

bool IScrollingBoxesListDisplayer::attached(CView* parent)
{
    const bool done = CScrollView::attached(parent);
    reload();
    restoreScrollValues();
    return done;
}

bool IScrollingBoxesListDisplayer::removed(CView* parent)
{
    stopScrollAnimations();
    saveScrollValues();
    removeBoxesFrom(0);
    coveredItems = 0;
    updateContentSize();
    return CScrollView::removed(parent);
}

void IScrollingBoxesListDisplayer::drawRect(CDrawContext* context, const CRect& updateRect)
{
    if (! drawsFrame()) {
        CScrollView::drawRect(context, updateRect);
        return;
    }
    CViewContainer::drawRect(context, updateRect);
    if (context == nullptr)
        return;
    context->saveGlobalState();
    context->setFrameColor(frameColor);
    context->setLineWidth(1);
    context->drawRect(getViewSize(), kDrawStroked);
    context->restoreGlobalState();
}

} // namespace Vudarar
