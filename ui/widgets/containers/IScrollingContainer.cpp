#include "ui/widgets/containers/IScrollingContainer.h"

using namespace VSTGUI;

namespace Vudarar {
namespace {

CRect contentRect(const CRect& size, const CPoint& contentSize)
{
    if (contentSize.x * contentSize.y == 0)
        return size;
    return CRect(0, 0, contentSize.x, contentSize.y);
}

} // namespace

void updateScrollWheelSteps(CScrollView& view)
{
    const CRect& content = view.getContainerSize();
    if (CScrollbar* bar = view.getVerticalScrollbar(); bar != nullptr && content.getHeight() != 0)
        bar->setWheelInc(static_cast<float>(kScrollWheelStepOfView * view.getHeight() / content.getHeight()));
    if (CScrollbar* bar = view.getHorizontalScrollbar(); bar != nullptr && content.getWidth() != 0)
        bar->setWheelInc(static_cast<float>(kScrollWheelStepOfView * view.getWidth() / content.getWidth()));
}

IScrollingContainer::IScrollingContainer(const CRect& size, const CPoint& contentSize, CCoord scrollbarWidth)
    : CScrollView(size, contentRect(size, contentSize), kHorizontalScrollbar | kVerticalScrollbar | kDontDrawFrame,
                  scrollbarWidth)
{
}

void IScrollingContainer::valueChanged(CControl* bar)
{
    CScrollView::valueChanged(bar);
    // The background is read from (point + offset): it moves with the scrolled children.
    getScrollContainer()->setBackgroundOffset(getScrollOffset());
}

void IScrollingContainer::setContainerSize(const CRect& rect, bool keepVisibleArea)
{
    CScrollView::setContainerSize(rect, keepVisibleArea);
    updateScrollWheelSteps(*this);
}

} // namespace Vudarar
