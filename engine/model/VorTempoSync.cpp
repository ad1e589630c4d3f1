/*
 * Converts a module's control values to tempo-synced rates, times, beats and labels through a
 * divisions table, and to multipliers through a fixed step table. The tempo-synced getters take
 * their table from getTimeDivManager and answer 0 or empty text when there is none. The step
 * getters share getRateStepIndex, which keeps the index inside the table. displayNameFromPath
 * stands apart and turns a path into readable text.
 */
#include "engine/model/VorTempoSync.h"

#include "engine/content/TempoSyncDivisions.h"
#include "engine/content/VorProject.h"
#include "engine/model/VorPlugin.h"

#include <array>
#include <cctype>
#include <cmath>
#include <memory>
#include <vector>

namespace VorTempoSync {

namespace {

// divisor and multiplier are reciprocals, such as 16 and 0.0625, so they must be changed together.
struct RateStep {
    float divisor;
    float multiplier;
    const char* display;
};

// Rows run from slowest to fastest and are indexed by getRateStepIndex, with x1 at index 4.
// Changing kNumRateSteps needs matching rows: a missing one would be zero-filled, with a null
// display that std::string cannot be built from.
constexpr std::array<RateStep, kNumRateSteps> kRateSteps { {
    { 16.0f, 0.0625f, "/16" },
    { 8.0f, 0.125f, "/8" },
    { 4.0f, 0.25f, "/4" },
    { 2.0f, 0.5f, "/2" },
    { 1.0f, 1.0f, "x1" },
    { 0.5f, 2.0f, "x2" },
    { 0.25f, 4.0f, "x4" },
    { 0.125f, 8.0f, "x8" },
    { 0.0625f, 16.0f, "x16" },
} };

const RateStep& rateStep(float value) { return kRateSteps[static_cast<std::size_t>(getRateStepIndex(value))]; }

TempoSyncView viewOf(const VorPlugin& module)
{
    const VorProject* project = module.getProject();
    return project != nullptr ? project->getTempoSyncView() : TempoSyncView {};
}

// A leading run of decimal digits ended by the element's first "-" goes.
std::string withoutNumberPrefix(const std::string& element)
{
    const std::size_t dash = element.find('-');
    if (dash == std::string::npos || dash == 0)
        return element;
    // "01-Bass" becomes "Bass", while "8bit-Lead" stays whole because of its letters.
    for (std::size_t i = 0; i < dash; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(element[i])))
            return element;
    }
    return element.substr(dash + 1);
}

} // namespace

// Limits are tested while the value is still a float, because converting NaN or an out-of-range
// float to int is undefined. NaN and low values give 0, high ones the last step.
int getRateStepIndex(float value)
{
    if (std::isnan(value))
        return 0;
    const float scaled = std::floor(value * kRateStepScale + kRateStepRounding);
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= static_cast<float>(kNumRateSteps - 1))
        return kNumRateSteps - 1;
    return static_cast<int>(scaled);
}

float getRateDivisor(float value) { return rateStep(value).divisor; }

float getRateMultiplier(float value) { return rateStep(value).multiplier; }

std::string getRateMultiplierDisplay(float value) { return rateStep(value).display; }

// The module's own table wins over the project's. The pointer is borrowed, and
// setOwnTempoDivisions deletes a replaced table, so fetch it anew instead of storing it.
const TempoSyncDivisionsManager* getTimeDivManager(const VorPlugin& module)
{
    if (const TempoSyncDivisionsManager* own = module.getOwnTempoDivisions())
        return own;
    const VorProject* project = module.getProject();
    return project != nullptr ? &project->getTempoSyncDivisions().getEnabledDivisions() : nullptr;
}

// A new own table starts as a copy of the project's enabled divisions, and onCreated runs only
// then. The result can be null if create is false or there is no project.
TempoSyncDivisionsManager* getOrCreateOwnTimeDivManager(VorPlugin& module, bool create,
                                                        const std::function<void(TempoSyncDivisionsManager*)>& onCreated)
{
    const VorProject* project = module.getProject();
    if (create && module.getOwnTempoDivisions() == nullptr && project != nullptr) {
        module.setOwnTempoDivisions(
            std::make_unique<TempoSyncDivisionsManager>(project->getTempoSyncDivisions().getEnabledDivisions()));
        if (onCreated)
            onCreated(module.getOwnTempoDivisions());
    }
    return module.getOwnTempoDivisions();
}

float getTempoSyncedRate(const VorPlugin& module, float value)
{
    const TempoSyncDivisionsManager* table = getTimeDivManager(module);
    return table != nullptr ? table->getRateForValue(viewOf(module), module.getTempo(), value) : 0.0f;
}

float getTempoSyncedTime(const VorPlugin& module, float value)
{
    const TempoSyncDivisionsManager* table = getTimeDivManager(module);
    return table != nullptr ? table->getDurationForValue(viewOf(module), module.getInverseTempo(), value) : 0.0f;
}

float getTempoSyncedBeats(const VorPlugin& module, float value)
{
    const TempoSyncDivisionsManager* table = getTimeDivManager(module);
    return table != nullptr ? table->getBeatsForValue(viewOf(module), value) : 0.0f;
}

std::string getTempoSyncedDisplay(const VorPlugin& module, float value)
{
    const TempoSyncDivisionsManager* table = getTimeDivManager(module);
    return table != nullptr ? table->getLabelForValue(viewOf(module), value) : std::string();
}

float getTempoSyncedValueForLabel(const VorPlugin& module, const std::string& label)
{
    const TempoSyncDivisionsManager* table = getTimeDivManager(module);
    return table != nullptr ? table->getValueForLabel(viewOf(module), label) : 0.0f;
}

// "/01-Bass//02-Sub.preset" gives "/Bass/Sub": the extension is cut, the leading slash is kept,
// and number prefixes and empty elements are dropped.
std::string displayNameFromPath(const std::string& path)
{
    std::string trimmed = path;
    const std::size_t lastSlash = trimmed.rfind('/');
    const std::size_t nameStart = lastSlash == std::string::npos ? 0 : lastSlash + 1;
    // The last dot may lie in a folder name; in "a.b/c" it comes before the name and nothing is
    // cut.
    const std::size_t dot = trimmed.rfind('.');
    // A name that only starts with a dot has no extension.
    if (dot != std::string::npos && dot > nameStart)
        trimmed.erase(dot);

    std::string result;
    std::size_t start = 0;
    if (!trimmed.empty() && trimmed[0] == '/') {
        result = "/";
        start = 1;
    }
    while (start <= trimmed.size()) {
        std::size_t end = trimmed.find('/', start);
        if (end == std::string::npos)
            end = trimmed.size();
        const std::string element = trimmed.substr(start, end - start);
        if (!element.empty()) {
            if (!result.empty() && result.back() != '/')
                result += '/';
            result += withoutNumberPrefix(element);
        }
        start = end + 1;
    }
    return result;
}

} // namespace VorTempoSync
