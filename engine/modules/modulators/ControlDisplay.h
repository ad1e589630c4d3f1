#pragma once
// How one macro control or snapshot input shows its value: through its output's link,
// through a parameter of a module named by uid, through step labels, else the base display.
// Read and written on the UI thread (settings, display).

#include "engine/modules/modulators/StepLabels.h"

#include <picojson.h>

#include <cstdint>
#include <optional>
#include <string>

class VorModulator;
class VorPlugin;

namespace Vor {

class ControlDisplay {
public:
    static constexpr std::int64_t kNoParameter = -1;
    static constexpr const char* kLabelsKey = "d";
    static constexpr const char* kThroughLinkKey = "dt";
    static constexpr const char* kModuleUidKey = "dtu";
    static constexpr const char* kModuleParameterKey = "dtp";

    // Back to no labels, no link display and no named module.
    void restoreDefaults();
    // Takes the present keys "d" n, "dt" n, "dtu" n, "dtp" n, then parses the labels.
    void readJson(const picojson::value& settings, int number);
    void writeJson(picojson::object& settings, int number) const;

    // Whether the uid rule applies (no link display, a uid and a parameter index).
    bool namesModule() const { return !throughLink && !moduleUid.empty() && moduleParameter != kNoParameter; }

    // The text for `value` of output `output` of `module`; `named` is the module the uid
    // names (null when none). Nothing means the caller shows its base display.
    std::optional<std::string> textFor(VorModulator& module, int output, float value, VorPlugin* named) const;

    std::string labelText;
    StepLabels labels;
    bool throughLink = false;
    std::string moduleUid;
    std::int64_t moduleParameter = kNoParameter;
};

} // namespace Vor
