/*
 * Holds the display settings of one numbered control, moves them to and from JSON, and picks the
 * text for a value. The label text is what gets saved; the parsed labels are derived from it, so
 * each change of the text here is followed by a parse.
 */
#include "engine/modules/modulators/ControlDisplay.h"

#include "engine/model/kinds/VorModulator.h"
#include "framework/state/JsonHelpers.h"
#include "framework/state/SettingsReader.h"

namespace Vor {
namespace {
namespace ControlDisplayHelpers {
// The number is appended to the prefix, so "dt" with 2 gives "dt2" and many controls can share one
// settings object.
std::string keyOf(const char* key, int number) { return key + std::to_string(number); }
} // namespace ControlDisplayHelpers

} // namespace

void ControlDisplay::restoreDefaults()
{
    labelText.clear();
    labels.parse(labelText);
    throughLink = false;
    moduleUid.clear();
    moduleParameter = kNoParameter;
}

// Absent keys keep the current fields, so call restoreDefaults first when nothing of an earlier
// state should survive.
void ControlDisplay::readJson(const picojson::value& settings, int number)
{
    using namespace ControlDisplayHelpers;
    const Vudarar::SettingsReader reader(settings);
    Vudarar::readStringIfPresent(labelText, settings, keyOf(kLabelsKey, number));
    reader.readFlag(keyOf(kThroughLinkKey, number), throughLink);
    Vudarar::readStringIfPresent(moduleUid, settings, keyOf(kModuleUidKey, number));
    reader.readInteger(keyOf(kModuleParameterKey, number), moduleParameter, Vudarar::IntegerRule::Exact);
    labels.parse(labelText);
}

void ControlDisplay::writeJson(picojson::object& settings, int number) const
{
    using namespace ControlDisplayHelpers;
    settings[keyOf(kLabelsKey, number)] = picojson::value(labelText);
    settings[keyOf(kThroughLinkKey, number)] = picojson::value(throughLink);
    settings[keyOf(kModuleUidKey, number)] = picojson::value(moduleUid);
    settings[keyOf(kModuleParameterKey, number)] = picojson::value(moduleParameter);
}

std::optional<std::string> ControlDisplay::textFor(VorModulator& module, int output, float value,
                                                   VorPlugin* named) const
{
    if (throughLink) {
        std::string text = module.getTargetParameterDisplay(output, value);
        // An empty link text falls through to the step labels; the named module is not tried,
        // since namesModule is false while throughLink is set.
        if (!text.empty())
            return text;
    } else if (namesModule() && named != nullptr) {
        return named->getParameterDisplay(static_cast<std::int32_t>(moduleParameter), value);
    }
    return labels.labelFor(value);
}

} // namespace Vor
