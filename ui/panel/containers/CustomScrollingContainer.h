#pragma once
// The scripted scrolling panel ("ScrollingPanel"): a skinned scroll view whose
// scrolled content holds panel items placed where the script puts them; the
// script sizes the scrolled area, switches the bars and reads or sets the
// scroll position. Generic "CustomClass" look when built, its own class's look
// once initialised. UI thread only.

#include "ui/panel/items/CustomPanelItemControl.h"
#include "ui/skin/SkinLookup.h"
#include "ui/widgets/containers/ScrollingContainer.h"

#include <cstdint>
#include <string>

namespace Vudarar {

using CustomScrollingContainerBase = CustomPanelItemControl<ScrollingContainer<&CustomClassName>>;

class CustomScrollingContainer : public CustomScrollingContainerBase {
public:
    static constexpr const char* kContentKey = "content";
    static constexpr std::int32_t kPanelStyle =
        VSTGUI::CScrollView::kHorizontalScrollbar | VSTGUI::CScrollView::kVerticalScrollbar | VSTGUI::CScrollView::kDontDrawFrame;

    explicit CustomScrollingContainer(const std::string& className);
    ~CustomScrollingContainer() override;

    VSTGUI::CView* init(const picojson::value& params, const std::string& basePath, const std::string& className,
                        CustomPluginUI* ui) override;

    // ---- Script members.
    VSTGUI::CView* attachItem(CustomPanelItem* item);
    void addItem(CustomPanelItem* item);
    void removeItem(CustomPanelItem* item);
    void removeAllItems();
    void setScriptContainerSize(std::int32_t width, std::int32_t height);
    bool hasHorizontalScrollbar() const;
    void setHasHorizontalScrollbar(bool on);
    bool hasVerticalScrollbar() const;
    void setHasVerticalScrollbar(bool on);
    float getHorizontalScroll() const;
    void setHorizontalScroll(float value);
    float getVerticalScroll() const;
    void setVerticalScroll(float value);

    // ---- Views: children released for the last time hear "whenDeleted" first.
    bool removeView(VSTGUI::CView* view, bool withForget = true) override;
    bool removeAll(bool withForget = true) override;

    // ---- No attach, remove, drag or drop callbacks; presses and releases as below.
    bool attached(VSTGUI::CView* parent) override;
    bool removed(VSTGUI::CView* parent) override;
    bool onDrop(VSTGUI::IDataPackage* drag, const VSTGUI::CPoint& where) override;
    void onDragEnter(VSTGUI::IDataPackage* drag, const VSTGUI::CPoint& where) override;
    void onDragLeave(VSTGUI::IDataPackage* drag, const VSTGUI::CPoint& where) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;

    static void registerScriptClass(duk_context* ctx);

private:
    void readContent(const picojson::value& params, const std::string& basePath, CustomPluginUI* ui);
    void setStyleBit(std::int32_t bit, bool on);
    void setScroll(VSTGUI::CScrollbar* bar, float value);
};

// Adds the "ScrollingPanel" class to the panel's script steps.
void addScrollingPanelScriptSteps();

} // namespace Vudarar
