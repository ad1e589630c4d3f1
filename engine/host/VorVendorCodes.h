#pragma once
// The four-character codes of the engine's vendor-specific exchange with a host
// that owns the audio and MIDI devices: the request index, the "served" answer and
// the request values. Plain constants, any thread.

#include "framework/platform/Vst2Interface.h"

namespace VorVendorCodes {

// The index of every request, in both directions.
constexpr VstInt32 kQuery = vstFourCharCode("VOR?");
// The answer of a served request.
constexpr VstIntPtr kServed = vstFourCharCode("VOR!");

// Asked of the engine: the data folder, copied into the caller's buffer.
constexpr VstIntPtr kDataFolder = vstFourCharCode("vor0");
// Asked of the host; `ptr` is the address of a `const char*` the host sets to a JSON text.
constexpr VstIntPtr kMidiInputs = vstFourCharCode("vor1");
constexpr VstIntPtr kAudioDevices = vstFourCharCode("vor3");
constexpr VstIntPtr kGetConfiguration = vstFourCharCode("vor4");
// Sent to the host; `ptr` is the JSON text of the whole configuration, alive during the call.
constexpr VstIntPtr kSetConfiguration = vstFourCharCode("vor5");

} // namespace VorVendorCodes
