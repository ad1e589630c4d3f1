#pragma once
// The skin classes of the settings panel, its buttons and its five widgets, as
// constants whose addresses name the widget templates. Read on the UI thread.

#include <string>

namespace Vor {

extern const std::string ioPopupButtonClassName;
extern const std::string ioConfigPanelClassName;
extern const std::string ioConfigCloseButton;
extern const std::string ioMidiInDevicesListClassName;
extern const std::string ioAudioSampleRateClassName;
extern const std::string ioAudioDevicesListClassName;
extern const std::string ioAudioBufferSizeClassName;
extern const std::string ioAudioTempoClassName;

} // namespace Vor
