/*
 * Joins the two generic level widgets to the channel base. On a tick the base's update() reads the
 * level and calls back through the virtual functions here, which forward to the widget's own value
 * and display.
 */
#pragma once
// The LED and the meter fed by one channel of a level provider on each tick of
// the meter updater. UI thread only.

#include "ui/widgets/instrument/ChannelVuMeterBase.h"
#include "ui/widgets/instrument/GenericVuMeter.h"

#include <cstdint>
#include <string>

namespace Vudarar {

// The channel base is listed second, so it is built after the widget part and destroyed before it,
// leaving the updater's list while the widget still exists.
template <const std::string* Name>
class ChannelVuLed : public GenericVuLed<Name>, public ChannelVuMeterBase {
public:
    ChannelVuLed(VSTGUI::CControlListener* listener, std::int32_t tag, std::int32_t channelIndex = 0)
        : GenericVuLed<Name>(GenericVuLed<Name>::kDefaultNumFrames, listener, tag), ChannelVuMeterBase(channelIndex)
    {
    }
    float getMeterValue() override { return this->getValue(); }
    void setMeterValue(float v) override { this->setValue(v); }
    void showLevel(float level) override { this->showLed(level); }
};

template <const std::string* Name>
class ChannelVuMeter : public GenericVuMeter<Name>, public ChannelVuMeterBase {
public:
    ChannelVuMeter(VSTGUI::CControlListener* listener, std::int32_t tag, std::int32_t channelIndex = 0)
        : GenericVuMeter<Name>(listener, tag), ChannelVuMeterBase(channelIndex)
    {
    }
    float getMeterValue() override { return this->getValue(); }
    void setMeterValue(float v) override { this->setValue(v); }
    void showLevel(float level) override { this->showMeter(level); }
    // Runs on each tick, even when the level has not changed.
    void levelShown() override { this->invalid(); }
};

} // namespace Vudarar
