/*
 * Turns JSON array text into a label list and finds the label for a value; parse fills the list
 * that steps and labelFor then read.
 */
#include "engine/modules/modulators/StepLabels.h"

#include <cmath>

namespace Vor {

void StepLabels::parse(const std::string& text)
{
    labels.clear();
    if (text.empty())
        return;
    picojson::value parsed;
    const std::string error = picojson::parse(parsed, text);
    if (error.empty() && parsed.is<picojson::array>())
        labels = parsed.get<picojson::array>();
}

std::int64_t StepLabels::steps() const
{
    return labels.empty() ? kStepsWithoutLabels : static_cast<std::int64_t>(labels.size()) - 1;
}

std::optional<std::string> StepLabels::labelFor(float value) const
{
    if (labels.empty())
        return std::nullopt;
    // With four labels a value of 0.5 gives 1.5, which rounds to index 2.
    const double scaled = std::nearbyint(static_cast<double>(labels.size() - 1) * static_cast<double>(value));
    // The negated test also turns NaN away, whose cast to an index would be undefined.
    if (!(scaled >= 0.0) || scaled > static_cast<double>(labels.size() - 1))
        return std::nullopt;
    const picojson::value& label = labels[static_cast<std::size_t>(scaled)];
    if (label.is<std::int64_t>())
        return std::to_string(label.get<std::int64_t>());
    if (label.is<std::string>())
        return label.get<std::string>();
    return std::nullopt;
}

} // namespace Vor
