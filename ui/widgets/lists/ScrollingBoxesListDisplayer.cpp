#include "ui/widgets/lists/ScrollingBoxesListDisplayer.h"

#include "ui/skin/GuiProperties.h"

using namespace VSTGUI;

namespace Vudarar {
namespace {

ScrollingBoxesListDisplayer::ScrollbarDrawerFactory& drawerFactory()
{
    static ScrollingBoxesListDisplayer::ScrollbarDrawerFactory factory;
    return factory;
}

CCoord scrollbarWidthOf(const std::string& className)
{
    if (className.empty())
        return ScrollingBoxesListDisplayer::kDefaultScrollbarWidth;
    return GuiProperties::get()->getClassInt(className, "scrollbarWidth",
                                             ScrollingBoxesListDisplayer::kDefaultScrollbarWidth);
}

} // namespace

void ScrollingBoxesListDisplayer::setScrollbarDrawerFactory(ScrollbarDrawerFactory factory)
{
    drawerFactory() = std::move(factory);
}

ScrollingBoxesListDisplayer::ScrollingBoxesListDisplayer(const std::string& className, const CRect& size,
                                                         std::int32_t columns, IAbstractDataSource* source)
    : IScrollingBoxesListDisplayer(size, columns, scrollbarWidthOf(className), source), className(className)
{
    loadProperties(className);
    if (drawerFactory())
        drawer = drawerFactory()(className);
    installScrollbarDrawer();
}

ScrollingBoxesListDisplayer::~ScrollingBoxesListDisplayer()
{
    // The bars go with the children after this; they must not keep the drawer.
    for (CScrollbar* bar : { getHorizontalScrollbar(), getVerticalScrollbar() })
        if (bar != nullptr)
            bar->setDrawer(nullptr);
}

void ScrollingBoxesListDisplayer::loadProperties(const std::string& name)
{
    if (name.empty())
        return;
    GuiProperties* skin = GuiProperties::get();
    horizontalSpace = skin->getClassInt(name, "horizontalSpace", 0);
    verticalSpace = skin->getClassInt(name, "verticalSpace", 0);
    setBackgroundColor(skin->getClassColor(name, "backgroundColor", GuiProperties::transparentColor));
    const CColor border = skin->getClassColor(name, "borderColor", GuiProperties::transparentColor);
    if (border.alpha != 0) {
        frameColor = border;
        setStyle(getStyle() & ~kDontDrawFrame);
    }
}

void ScrollingBoxesListDisplayer::installScrollbarDrawer()
{
    for (CScrollbar* bar : { getHorizontalScrollbar(), getVerticalScrollbar() })
        if (bar != nullptr)
            bar->setDrawer(drawer.get());
}

bool ScrollingBoxesListDisplayer::attached(CView* parent)
{
    installScrollbarDrawer();
    return IScrollingBoxesListDisplayer::attached(parent);
}

} // namespace Vudarar
