#pragma once
// Markers of the engine's own panel widgets. CustomVorItem<T> adds nothing to the
// panel item class T; CustomVorItemWithStateWatch<T> also hears the engine's preset
// loads (stateUnloading before, stateLoaded after) so that a widget can let go of
// the modules a preset replaces and find them again by name. UI thread only.

#include "engine/host/EngineVst.h"
#include "engine/host/PluginEvents.h"
#include "framework/events/AsyncRunnableQueue.h"
#include "framework/events/HostQueues.h"
#include "framework/events/PicoEvents.h"
#include "framework/platform/PlatformUtilities.h"
#include "ui/panel/items/CustomPluginUI.h"

#include <picojson.h>

#include <cassert>
#include <memory>
#include <string>

namespace Vor {

template <class T>
class CustomVorItem : public T {
public:
    using T::T;
    ~CustomVorItem() override = default;
};

template <class T>
class CustomVorItemWithStateWatch : public CustomVorItem<T>, public picoevents::ScopedCallbacksHolder {
public:
    using CustomVorItem<T>::CustomVorItem;
    ~CustomVorItemWithStateWatch() override = default;

    // T's initialisation; then, once, the two preset-load subscriptions at the end
    // of the engine's lists. Nothing is subscribed without a root, engine or hub.
    VSTGUI::CView* init(const picojson::value& params, const std::string& basePath, const std::string& className,
                        Vudarar::CustomPluginUI* ui) override
    {
        VSTGUI::CView* view = T::init(params, basePath, className, ui);
        if (watching || ui == nullptr)
            return view;
        EngineVst* engine = ui->getEngine();
        PluginEvents* events = engine != nullptr ? engine->getPluginEvents() : nullptr;
        if (events == nullptr)
            return view;
        watching = true;
        subscribe(events->presetChanged, [this, events] { dispatch(events, &CustomVorItemWithStateWatch::stateLoaded); });
        subscribe(events->presetLoadStarting,
                  [this, events] { dispatch(events, &CustomVorItemWithStateWatch::stateUnloading); });
        return view;
    }

    // The engine finished loading a preset.
    virtual void stateLoaded() = 0;
    // The engine is about to load a preset; its modules still exist.
    virtual void stateUnloading() = 0;

    bool isWatchingState() const { return watching; }

private:
    using Handler = void (CustomVorItemWithStateWatch::*)();

    // Runs one queued handler if the item still exists.
    class HandlerRunnable : public Vudarar::Runnable {
    public:
        HandlerRunnable(std::weak_ptr<CustomVorItemWithStateWatch*> item, Handler handler)
            : target(std::move(item)), call(handler)
        {
        }
        void run() override
        {
            assert(Vudarar::isUiThread());
            if (const auto item = target.lock())
                ((*item)->*call)();
        }

    private:
        std::weak_ptr<CustomVorItemWithStateWatch*> target;
        Handler call;
    };

    // The handlers run on the UI thread: at once there, otherwise queued for it.
    void dispatch(PluginEvents* events, Handler handler)
    {
        if (Vudarar::isUiThread()) {
            (this->*handler)();
            return;
        }
        if (Vudarar::HostRunnableQueue* queue = Vudarar::getHostRunnableQueue(events))
            queue->post(new HandlerRunnable(life, handler));
    }

    bool watching = false;
    const std::shared_ptr<CustomVorItemWithStateWatch*> life = std::make_shared<CustomVorItemWithStateWatch*>(this);
};

} // namespace Vor
