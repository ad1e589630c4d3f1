#pragma once
// Process-wide timer that refreshes the VU meter widgets, in registration
// order, every 33 ms by default. A singleton of the UI thread.

#include "framework/platform/Clock.h"

#include <chrono>
#include <memory>

namespace Vudarar {

class VuMetersUpdater {
public:
    static constexpr std::chrono::milliseconds kDefaultPeriod { 33 };

    class Client {
    public:
        virtual ~Client() = default;
        virtual void update() = 0;
    };

    // Creates the updater (its timer started) on first use unless existingOnly;
    // it lives until the singletons are destroyed.
    static VuMetersUpdater* getInstance(bool existingOnly = false);

    VuMetersUpdater();
    ~VuMetersUpdater();
    VuMetersUpdater(const VuMetersUpdater&) = delete;
    VuMetersUpdater& operator=(const VuMetersUpdater&) = delete;

    // A client may add or remove clients, itself included, from its update.
    void addClient(Client* client);
    void removeClient(Client* client);
    std::size_t getNumClients() const;

    // A non-zero rate sets the period to 1000 / fps milliseconds; 0 or less keeps the default.
    void setFramesPerSecond(int fps);
    std::chrono::milliseconds getPeriod() const { return period; }

private:
    struct Clients;
    void startDriver();

    std::shared_ptr<Clients> clients;
    std::chrono::milliseconds period { kDefaultPeriod };
    std::unique_ptr<TimerDriver> driver;
};

} // namespace Vudarar
