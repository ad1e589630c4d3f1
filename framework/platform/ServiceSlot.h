#pragma once
// One installable, process-wide platform service with a default. Readers get a
// shared reference, so a service replaced meanwhile stays alive while in use.

#include <memory>
#include <mutex>

namespace Vudarar {

template <typename Service>
class ServiceSlot {
public:
    explicit ServiceSlot(std::shared_ptr<Service> fallbackService) : fallback(std::move(fallbackService)) {}

    std::shared_ptr<Service> get() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return installed ? installed : fallback;
    }

    void install(std::shared_ptr<Service> service)
    {
        std::lock_guard<std::mutex> lock(mutex);
        installed = std::move(service);
    }

private:
    mutable std::mutex mutex;
    std::shared_ptr<Service> installed;
    const std::shared_ptr<Service> fallback;
};

} // namespace Vudarar
