#pragma once
// The members of the script object `plugin` for parameters, presets, configuration, content,
// file systems, MIDI output, other instances and engine facts. Registered and run on the UI thread.

#include <duktape.h>

#include <cstdint>
#include <string>
#include <vector>

class EngineVst;
class VorInstrument;

namespace EngineVstPluginApi {

// The product's version text, from the build.
const char* versionText();

// MIDI bytes as scripts send them: channel reduced to 4 bits, data bytes to 7 bits.
constexpr int kChannelMask = 0x0F;
constexpr int kDataMask = 0x7F;

// "runOnAllInstances" modes: others only (any other value), self first, self last.
constexpr int kRunSelfFirst = 1;
constexpr int kRunSelfLast = 2;

// The uids of the instrument's registry matching `pattern` ("*" + suffix, or an exact uid), in key order.
std::vector<std::string> findModules(VorInstrument* instrument, const std::string& pattern);

void registerMembers(duk_context* ctx);

} // namespace EngineVstPluginApi
