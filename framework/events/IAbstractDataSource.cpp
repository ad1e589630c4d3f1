/*
 * Links observers to a source's content and list events, and cuts those links when the source is
 * destroyed.
 */
#include "framework/events/IAbstractDataSource.h"

namespace Vudarar {

IAbstractDataSource::~IAbstractDataSource()
{
    pendingCall.cancel();
    listChangedEvent.clear();
    contentChangedEvent.clear();
}

void IAbstractDataSource::Observer::setSource(IAbstractDataSource* newSource)
{
    // Both old subscriptions go first, so the observer never listens to two sources; null just
    // detaches it.
    contentSubscription.reset();
    listSubscription.reset();
    source = newSource;
    if (source == nullptr)
        return;
    contentSubscription = source->contentChangedEvent.addCallback([this](int index) { contentChanged(index); });
    listSubscription = source->listChangedEvent.addCallback([this](int numItems) { listChanged(numItems); });
}

} // namespace Vudarar
