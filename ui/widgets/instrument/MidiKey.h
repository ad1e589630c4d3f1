#pragma once
// A key of an on-screen piano keyboard: a two-frame momentary bitmap button of a
// fixed skin class whose control tag is its MIDI note. UI thread only.

#include "ui/widgets/controls/BitmapKickButton.h"

#include <cstdint>
#include <string>

namespace Vudarar {

template <const std::string* Name>
class MidiKey : public BitmapKickButton<Name> {
public:
    MidiKey(VSTGUI::CControlListener* listener, std::int32_t note) : BitmapKickButton<Name>(listener, note) {}

    std::int32_t getNote() const { return this->getTag(); }
};

} // namespace Vudarar
