#pragma once
// Offered by a module that measures its own output level: hands out its level
// provider, shared so that a reader holding it outlives the module safely.
// UI thread.

#include "framework/events/VuMeter.h"

#include <memory>

namespace Vudarar {

class VuMeterProviderInterface {
public:
    virtual ~VuMeterProviderInterface() = default;
    virtual std::shared_ptr<VuMeterProvider> getVuMeterProvider() = 0;
};

} // namespace Vudarar
