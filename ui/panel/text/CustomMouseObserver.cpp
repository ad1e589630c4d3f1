#include "ui/panel/text/CustomMouseObserver.h"

#include "framework/script/ScriptBinding.h"
#include "ui/panel/items/CustomPanelItem.h"
#include "ui/panel/items/CustomPluginUI.h"
#include "ui/panel/items/PanelDispatchScope.h"
#include "ui/toolkit/frame/CFrame.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <vector>

namespace Vudarar {

namespace {

std::vector<CustomMouseObserver*>& liveObservers()
{
    static std::vector<CustomMouseObserver*> observers;
    return observers;
}

} // namespace

CustomMouseObserver::CustomMouseObserver(CustomPluginUI* root, CustomPanelItem* item)
    : pluginUI(root), view(item != nullptr ? item->getView() : nullptr)
{
    VSTGUI::CFrame* shown = root != nullptr ? root->getFrame() : nullptr;
    if (shown == nullptr)
        throw std::runtime_error(kNoFrameMessage);
    // The context the panel runs in (the engine's) outlives editor opens; the
    // observer is freed when it ends.
    context = root->getDukContext();
    frame = shown;
    frame->registerMouseObserver(this);
    liveObservers().push_back(this);
}

CustomMouseObserver::~CustomMouseObserver()
{
    forget();
    auto& observers = liveObservers();
    observers.erase(std::remove(observers.begin(), observers.end(), this), observers.end());
}

void CustomMouseObserver::forget()
{
    if (frame != nullptr)
        frame->unregisterMouseObserver(this);
    frame = nullptr;
    view = nullptr;
    pluginUI = nullptr;
}

void CustomMouseObserver::onFrameDestroyed(VSTGUI::CFrame*)
{
    // The frame has dropped this observer already; the root and its items go with it.
    frame = nullptr;
    view = nullptr;
    pluginUI = nullptr;
}

void CustomMouseObserver::onMouseEntered(VSTGUI::CView* subject, VSTGUI::CFrame*) { notify(subject, kWhenEnter); }

void CustomMouseObserver::onMouseExited(VSTGUI::CView* subject, VSTGUI::CFrame*) { notify(subject, kWhenLeave); }

void CustomMouseObserver::notify(VSTGUI::CView* subject, const char* method)
{
    if (subject == nullptr || subject != view || context == nullptr || frame == nullptr)
        return;
    PanelDispatchScope scope;
    try {
        Script::callMethod<void>(context, this, method);
    } catch (const std::exception&) {
        // A missing method or a script error is dropped.
    }
}

std::size_t CustomMouseObserver::releaseAll(duk_context* ctx)
{
    std::vector<CustomMouseObserver*> doomed;
    for (CustomMouseObserver* observer : liveObservers())
        if (observer->context == ctx)
            doomed.push_back(observer);
    for (CustomMouseObserver* observer : doomed) {
        Script::invalidate(ctx, observer);
        delete observer;
    }
    return doomed.size();
}

std::size_t CustomMouseObserver::getNumLive() { return liveObservers().size(); }

void CustomMouseObserver::registerScriptClass(duk_context* ctx)
{
    using Observer = CustomMouseObserver;
    Script::registerConstructor<Observer, CustomPluginUI*, CustomPanelItem*>(ctx, "MouseObserver");
    Script::registerMethod<Observer>(ctx, "forget", +[](Observer* self) { self->forget(); });
}

} // namespace Vudarar
