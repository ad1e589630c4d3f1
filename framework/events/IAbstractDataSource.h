#pragma once
// Base of list data sources that observers watch through two notifications:
// an item's content changed, and the list changed. UI thread only.

#include "framework/threading/MainTimer.h"
#include "framework/events/PicoEvents.h"

namespace Vudarar {

class IAbstractDataSource {
public:
    IAbstractDataSource() = default;
    IAbstractDataSource(const IAbstractDataSource&) = delete;
    IAbstractDataSource& operator=(const IAbstractDataSource&) = delete;
    // Cancels the pending call, then drops the observers without telling them.
    virtual ~IAbstractDataSource();

    virtual int getNumItems() = 0;

    // The first event carries an item index, the second the list's new size.
    picoevents::Event<int> contentChangedEvent;
    picoevents::Event<int> listChangedEvent;
    // A deferred notification the concrete source may schedule.
    MainTimer::CallID pendingCall;

    // Watches one source at a time.
    class Observer {
    public:
        Observer() = default;
        Observer(const Observer&) = delete;
        Observer& operator=(const Observer&) = delete;
        virtual ~Observer() = default;

        // Drops the subscriptions to the previous source, then subscribes to `source` (may be null).
        void setSource(IAbstractDataSource* source);
        // The observed source; null once it has been destroyed.
        IAbstractDataSource* getSource() const { return listSubscription.isActive() ? source : nullptr; }

        virtual void contentChanged(int index) = 0;
        virtual void listChanged(int numItems) = 0;

    private:
        IAbstractDataSource* source = nullptr;
        picoevents::ScopedCallbackID contentSubscription;
        picoevents::ScopedCallbackID listSubscription;
    };
};

} // namespace Vudarar
