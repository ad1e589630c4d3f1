#pragma once
// The settings panel's text boxes: skin-class text boxes over the widgets' class
// names, the MIDI input list, sample-rate selector and audio device list with a
// menu. The widgets derive from these. UI thread only.

#include "ui/settings/IoSettingsClassNames.h"
#include "ui/settings/WidgetWithMenu.h"
#include "ui/widgets/text/TextVectorBox.h"

#include <string>
#include <tuple>

namespace Vor {

template <const std::string* Name, typename T>
using IoMenuBox = Vudarar::WidgetWithMenu<Vudarar::TextVectorBox<Name>, T>;

using IoMidiInDevicesListBox = IoMenuBox<&ioMidiInDevicesListClassName, int>;
using IoAudioSampleRateBox = IoMenuBox<&ioAudioSampleRateClassName, int>;
// A device's id and the first channel of the chosen output pair.
using IoAudioDevicesListBox = IoMenuBox<&ioAudioDevicesListClassName, std::tuple<int, int>>;
using IoTempoBox = Vudarar::TextVectorBox<&ioAudioTempoClassName>;

} // namespace Vor

extern template class Vudarar::TextVectorBox<&Vor::ioMidiInDevicesListClassName>;
extern template class Vudarar::TextVectorBox<&Vor::ioAudioSampleRateClassName>;
extern template class Vudarar::TextVectorBox<&Vor::ioAudioDevicesListClassName>;
extern template class Vudarar::TextVectorBox<&Vor::ioAudioTempoClassName>;
extern template class Vudarar::WidgetWithMenu<Vudarar::TextVectorBox<&Vor::ioMidiInDevicesListClassName>, int>;
extern template class Vudarar::WidgetWithMenu<Vudarar::TextVectorBox<&Vor::ioAudioSampleRateClassName>, int>;
extern template class Vudarar::WidgetWithMenu<Vudarar::TextVectorBox<&Vor::ioAudioDevicesListClassName>,
                                              std::tuple<int, int>>;
