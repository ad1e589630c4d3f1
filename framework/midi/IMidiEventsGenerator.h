#pragma once
// Interface of whatever takes generated MIDI events (four MIDI bytes and a
// sample position). Which threads may call it is the implementation's to say.

#include <cstdint>

namespace Vudarar {

class IMidiEventsGenerator {
public:
    virtual ~IMidiEventsGenerator() = default;
    // Answers false when the event is refused.
    virtual bool addEvent(std::uint8_t status, std::uint8_t data1, std::uint8_t data2, std::uint8_t data3,
                          std::uint32_t deltaFrames) = 0;
    virtual bool hasEvents() const = 0;
};

} // namespace Vudarar
