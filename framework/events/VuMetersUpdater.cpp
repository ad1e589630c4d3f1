/*
 * Has one timer call update on a list of clients in turn. The list and the position of the running
 * tick sit in a shared block that the timer callback holds weakly, so clients can come and go in
 * the middle of a tick. Client pointers are not owned, so a client must be removed before it is
 * destroyed.
 */
#include "framework/events/VuMetersUpdater.h"

#include "framework/threading/Executionner.h"

#include <algorithm>
#include <vector>

namespace Vudarar {

// Shared with the tick, so the list outlives an updater destroyed by one of its clients.
struct VuMetersUpdater::Clients {
    std::vector<Client*> list;
    std::size_t nextIndex = 0; // the next client of the tick in progress

    void updateAll()
    {
        for (nextIndex = 0; nextIndex < list.size();) {
            // The index moves on before the call, so that removeClient can correct it if this
            // client removes itself.
            Client* client = list[nextIndex++];
            client->update();
        }
        nextIndex = 0;
    }
};

VuMetersUpdater* VuMetersUpdater::getInstance(bool existingOnly)
{
    return Executionner<VuMetersUpdater>::getInstance(existingOnly);
}

VuMetersUpdater::VuMetersUpdater() : clients(std::make_shared<Clients>()), driver(TimerDriver::create())
{
    startDriver();
}

void VuMetersUpdater::startDriver()
{
    // A weak pointer keeps the callback from prolonging the list's life; once the updater is gone,
    // lock fails and a tick does nothing.
    std::weak_ptr<Clients> weak = clients;
    driver->start(period, [weak] {
        if (auto keepAlive = weak.lock())
            keepAlive->updateAll();
    });
}

VuMetersUpdater::~VuMetersUpdater()
{
    driver->stop();
    // If a client destroyed the updater from its update, the empty list ends the loop in
    // updateAll.
    clients->list.clear();
}

void VuMetersUpdater::addClient(Client* client)
{
    if (client != nullptr && std::find(clients->list.begin(), clients->list.end(), client) == clients->list.end())
        clients->list.push_back(client);
}

void VuMetersUpdater::removeClient(Client* client)
{
    auto& list = clients->list;
    const auto it = std::find(list.begin(), list.end(), client);
    if (it == list.end())
        return;
    const auto index = static_cast<std::size_t>(it - list.begin());
    list.erase(it);
    // Later clients have moved down one place. Removing index 1 while nextIndex is 3 makes it 2;
    // otherwise the next client would miss this tick.
    if (index < clients->nextIndex)
        --clients->nextIndex;
}

std::size_t VuMetersUpdater::getNumClients() const { return clients->list.size(); }

void VuMetersUpdater::setFramesPerSecond(int fps)
{
    // Integer division: 60 fps gives 16 ms, and rates above 1000 give 0, which is refused below.
    const std::chrono::milliseconds wanted = fps > 0 ? std::chrono::milliseconds(1000 / fps) : kDefaultPeriod;
    if (wanted == period || wanted.count() <= 0)
        return;
    period = wanted;
    driver->stop();
    startDriver();
}

} // namespace Vudarar
