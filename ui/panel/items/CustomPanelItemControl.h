#pragma once
// Joins the panel item base with a toolkit widget `T`: the item is the first
// base, the widget the second, and the widget's idle, attach, remove and drag
// events reach the item's script. Item classes derive from it and decide how
// their mouse handling combines with the notifications. UI thread only.

#include "ui/panel/items/CustomPanelItem.h"
#include "ui/toolkit/views/CView.h"

#include <cstdint>
#include <string>
#include <utility>

namespace Vudarar {

template <class T>
class CustomPanelItemControl : public CustomPanelItem, public T {
public:
    template <class... Args>
    CustomPanelItemControl(const std::string& className, std::int32_t tag, Args&&... widgetArgs)
        : CustomPanelItem(className, tag), T(std::forward<Args>(widgetArgs)...)
    {
    }
    ~CustomPanelItemControl() override { beginDestruction(); }

    VSTGUI::CView* getView() override { return isDestroying() ? nullptr : static_cast<VSTGUI::CView*>(this); }

    void onIdle() override
    {
        PanelDispatchScope scope;
        notifyScript(kWhenIdle);
    }
    bool attached(VSTGUI::CView* parent) override
    {
        PanelDispatchScope scope;
        const bool result = T::attached(parent);
        notifyScript(kWhenAttached);
        return result;
    }
    bool removed(VSTGUI::CView* parent) override
    {
        PanelDispatchScope scope;
        notifyScript(kWhenRemoved);
        return T::removed(parent);
    }
    bool onDrop(VSTGUI::IDataPackage*, const VSTGUI::CPoint&) override
    {
        PanelDispatchScope scope;
        notifyScript(kWhenItemDropped, getDraggedItem());
        return true;
    }
    void onDragEnter(VSTGUI::IDataPackage*, const VSTGUI::CPoint&) override
    {
        PanelDispatchScope scope;
        notifyScript(kWhenDragEnter, getDraggedItem());
    }
    void onDragLeave(VSTGUI::IDataPackage*, const VSTGUI::CPoint&) override
    {
        PanelDispatchScope scope;
        notifyScript(kWhenDragLeave, getDraggedItem());
    }
    void onDragMove(VSTGUI::IDataPackage*, const VSTGUI::CPoint&) override {}

    // For view layers above the item that call a script hook by name.
    void callScriptMethod(const char* method)
    {
        PanelDispatchScope scope;
        notifyScript(method);
    }
};

} // namespace Vudarar
