#pragma once
// The settings of a wrapped library effect: whether its module is prepared afresh when the
// host transport starts or stops. Loaded on the UI thread; the flags are read on the audio thread.

#include "engine/model/VorPlugin.h"

#include <picojson.h>

#include <atomic>

class VorZ5Settings : public VorPlugin::Settings {
public:
    static constexpr const char* kClearOnStopKey = "clearOnTransportStop";
    static constexpr const char* kClearOnStartKey = "clearOnTransportStart";

    using Serializable::setState;
    // Writes both flags as booleans, keeping the object's other keys.
    void getState(picojson::value& object) override;
    // Both flags false, then each key that holds a boolean. A value that is not an
    // object, or a key of another type, leaves the flag false. Always true.
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    bool clearsOnTransportStop() const { return clearOnTransportStop.load(std::memory_order_relaxed); }
    bool clearsOnTransportStart() const { return clearOnTransportStart.load(std::memory_order_relaxed); }

    std::atomic<bool> clearOnTransportStop { false };
    std::atomic<bool> clearOnTransportStart { false };
};
