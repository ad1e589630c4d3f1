#pragma once
// The instrument's script class (module lookups and adds, parameter definitions, parameter
// presets, tuning and bend settings) and the user preset save. Registered once per script
// context; everything runs on the UI thread.

#include <duktape.h>

#include <string>

class VorInstrument;
class VorProject;

namespace VorInstrumentScriptApi {

// Guard against a runaway rename when a uid asked for by a script is taken.
constexpr int kMaxUidRenames = 1000;
constexpr const char* kParamsSuffix = "-params";
constexpr const char* kNegativeBendStepsMessage = "bendSteps must not be negative";

// Registers the instrument class, then "getLayer" and "getOwnerInstrument" on the module class.
void registerScriptApi(duk_context* ctx);
// Detaches the instrument from its script object in every script context (before it goes).
void releaseScriptObject(VorInstrument* instrument);

// Saves the whole instrument as "presets/<program name>.mvcp" in the user expansion and
// remembers that file name as the current preset; false when nothing was written.
bool saveUserPreset(VorInstrument& instrument);
// Saves the parameter form as "presets/<program name>-params.mvcp" in the user expansion, or
// the first expansion when the user expansion has no file system.
bool saveParamsState(VorInstrument& instrument);
// Whether `path` lies inside an expansion's content folder or the user data folder.
bool isInsideContentRoots(const VorProject& project, const std::string& path);

} // namespace VorInstrumentScriptApi
