/*
 * Defines the skin class names whose addresses serve as template arguments. Static initialisers
 * elsewhere must not read them, because initialisation order across source files is not fixed.
 */
#include "ui/settings/IoSettingsClassNames.h"

namespace Vor {

const std::string ioPopupButtonClassName = "ioPopupButton";
const std::string ioConfigPanelClassName = "ioConfigPanel";
const std::string ioConfigCloseButton = "ioConfigPanel.closeButton";
const std::string ioMidiInDevicesListClassName = "ioConfigPanel.midiInDevicesList";
const std::string ioAudioSampleRateClassName = "ioConfigPanel.sampleRate";
const std::string ioAudioDevicesListClassName = "ioConfigPanel.audioDevicesList";
const std::string ioAudioBufferSizeClassName = "ioConfigPanel.bufferSize";
const std::string ioAudioTempoClassName = "ioConfigPanel.tempo";

} // namespace Vor
