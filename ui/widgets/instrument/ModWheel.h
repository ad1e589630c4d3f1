#pragma once
// Knobs that play: ModWheel<T> sends controller 1 and PitchWheel<T> a pitch bend on
// the plug-in's own channel when the user moves them, both show the instrument's
// current value as the engine reports it (without sending), and the pitch wheel
// springs back to its centre when the user lets go. T is the panel knob. UI thread only.

#include "framework/events/LocalEvents.h"
#include "framework/events/PicoEvents.h"
#include "ui/panel/items/CustomPanelItem.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

namespace Vor {

// Constants both wheels share: the drag range and where they send.
struct WheelConfig {
    // Pixels of travel for the whole range.
    static constexpr std::int32_t kDragRange = 200;
    // The plug-in's own MIDI channel, as the hub's senders read it.
    static constexpr unsigned char kPluginChannel = 255;
    static constexpr bool kToHost = true;
};

template <class T>
class ModWheel : public T {
public:
    static constexpr unsigned char kModulationController = 1;
    static constexpr float kControllerSteps = 127.0f;
    static constexpr float kRestValue = 0.0f;

    explicit ModWheel(Vudarar::LocalEvents* hub) : T(std::string(), Vudarar::CustomPanelItem::kNoTag)
    {
        this->setNumSteps(WheelConfig::kDragRange);
        setEvents(hub);
        this->setValue(kRestValue);
    }

    void setEvents(Vudarar::LocalEvents* hub)
    {
        events = hub;
        subscription.reset();
        if (hub != nullptr)
            subscription = std::make_unique<picoevents::ScopedCallbackID>(
                hub->modWheelChanged.addCallback([this](float value) { setEngineValue(value); }));
    }

    // Shows the engine's value: no listener, no script, nothing sent.
    virtual void setEngineValue(float value) { this->setValue(value); }

    void changeValue(float newValue) override
    {
        if (newValue == this->getValue())
            return;
        T::changeValue(newValue);
        if (events == nullptr || ! events->sendControlChange.isEnabled())
            return;
        const auto byte = static_cast<unsigned char>(std::trunc(this->getValue() * kControllerSteps));
        events->sendControlChange.fire(kModulationController, byte, WheelConfig::kPluginChannel, WheelConfig::kToHost);
    }

protected:
    Vudarar::LocalEvents* events = nullptr;
    std::unique_ptr<picoevents::ScopedCallbackID> subscription;
};

template <class T>
class PitchWheel : public T {
public:
    static constexpr float kCentre = 0.5f;

    explicit PitchWheel(Vudarar::LocalEvents* hub) : T(std::string(), Vudarar::CustomPanelItem::kNoTag)
    {
        this->setNumSteps(WheelConfig::kDragRange);
        setEvents(hub);
        this->setValue(kCentre);
    }

    void setEvents(Vudarar::LocalEvents* hub)
    {
        events = hub;
        subscription.reset();
        if (hub != nullptr)
            subscription = std::make_unique<picoevents::ScopedCallbackID>(
                hub->pitchBendChanged.addCallback([this](float value) { this->setValue(value); }));
    }

    // Sends the value asked for (not read back); a value that is no number sends nothing.
    void changeValue(float newValue) override
    {
        if (newValue == this->getValue())
            return;
        T::changeValue(newValue);
        if (events == nullptr || ! events->sendPitchBend.isEnabled() || ! std::isfinite(newValue))
            return;
        events->sendPitchBend.fire(newValue, WheelConfig::kPluginChannel, WheelConfig::kToHost);
    }

    // The gesture's end springs the wheel back to its centre at once.
    void endEdit() override
    {
        changeValue(kCentre);
        this->setValue(kCentre);
        T::endEdit();
    }

protected:
    Vudarar::LocalEvents* events = nullptr;
    std::unique_ptr<picoevents::ScopedCallbackID> subscription;
};

} // namespace Vor
