#pragma once
// Watches one panel item's view for a script ("MouseObserver") through the mouse
// observers of the frame that shows the panel root, and calls "whenEnter" and
// "whenLeave" on its own script object. Made and forgotten by scripts; freed when
// its script context ends. UI thread only.

#include "ui/toolkit/frame/IMouseObserver.h"

#include <duktape.h>

#include <cstddef>

namespace VSTGUI {
class CFrame;
class CView;
} // namespace VSTGUI

namespace Vudarar {

class CustomPanelItem;
class CustomPluginUI;

class CustomMouseObserver : public VSTGUI::IMouseObserver {
public:
    static constexpr const char* kWhenEnter = "whenEnter";
    static constexpr const char* kWhenLeave = "whenLeave";
    static constexpr const char* kNoFrameMessage = "MouseObserver: the panel is not shown in a frame";

    // Registers with the frame showing `root`; throws std::runtime_error (a script
    // error for the constructor's caller) when there is no such frame. A null item
    // is watched by nobody.
    CustomMouseObserver(CustomPluginUI* root, CustomPanelItem* item);
    ~CustomMouseObserver() override;
    CustomMouseObserver(const CustomMouseObserver&) = delete;
    CustomMouseObserver& operator=(const CustomMouseObserver&) = delete;

    void onMouseEntered(VSTGUI::CView* view, VSTGUI::CFrame* frame) override;
    void onMouseExited(VSTGUI::CView* view, VSTGUI::CFrame* frame) override;
    void onFrameDestroyed(VSTGUI::CFrame* frame) override;

    // Leaves the frame and stops notifying; again (or after the frame went): nothing.
    void forget();
    bool isWatching() const { return frame != nullptr; }

    // Frees the observers made in `ctx` (its end); answers how many.
    static std::size_t releaseAll(duk_context* ctx);
    static std::size_t getNumLive();

    // The "MouseObserver" class (with the panel root's members, which it needs registered).
    static void registerScriptClass(duk_context* ctx);

    CustomPluginUI* pluginUI;
    VSTGUI::CView* view;

private:
    void notify(VSTGUI::CView* subject, const char* method);

    VSTGUI::CFrame* frame = nullptr;
    duk_context* context = nullptr;
};

} // namespace Vudarar
