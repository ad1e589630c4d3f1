#pragma once
// The skinned list of boxes: scrollbar width, gaps, background and frame colours
// from its skin class, and the scrollbar drawer that the installed factory makes
// for that class. UI thread only.

#include "ui/toolkit/views/CScrollbar.h"
#include "ui/widgets/lists/IScrollingBoxesListDisplayer.h"

#include <functional>
#include <memory>
#include <string>

namespace Vudarar {

class ScrollingBoxesListDisplayer : public IScrollingBoxesListDisplayer {
public:
    static constexpr int kDefaultScrollbarWidth = 10;

    // Makes the drawer of a skin class's scrollbars; null lets the bars paint in their own colours.
    using ScrollbarDrawerFactory = std::function<std::unique_ptr<VSTGUI::IScrollbarDrawer>(const std::string& className)>;
    // Used by lists made afterwards (null: the default, no drawer).
    static void setScrollbarDrawerFactory(ScrollbarDrawerFactory factory);

    ScrollingBoxesListDisplayer(const std::string& className, const VSTGUI::CRect& size, std::int32_t columns,
                                IAbstractDataSource* source);
    ~ScrollingBoxesListDisplayer() override;

    const std::string& getClassName() const { return className; }
    VSTGUI::IScrollbarDrawer* getScrollbarDrawer() const { return drawer.get(); }

    bool attached(VSTGUI::CView* parent) override;

protected:
    // Gaps, background colour and the frame from the skin class.
    void loadProperties(const std::string& name);

private:
    void installScrollbarDrawer();

    std::string className;
    std::unique_ptr<VSTGUI::IScrollbarDrawer> drawer;
};

} // namespace Vudarar
