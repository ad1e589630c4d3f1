#include "engine/content/TempoSyncDivisions.h"

#include "framework/state/JsonHelpers.h"

#include "engine/content/VorProject.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace {

// 96 rows ascending by factor, 26 enabled; each factor is 1 / beats in single
// precision, printed with eight decimals and trailing zeros cut to one.
constexpr char kDefaultDivisions[] =
    "["
    "[0.125,true,\"8\"],[0.12903225,false,\"7 3/4\"],[0.13043478,false,\"7 2/3\"],[0.13333334,false,\"7 1/2\"],"
    "[0.13636364,false,\"7 1/3\"],[0.13793103,false,\"7 1/4\"],[0.14285715,false,\"7\"],[0.14814815,false,\"6 3/4\"],"
    "[0.15000001,false,\"6 2/3\"],[0.15384616,false,\"6 1/2\"],[0.15789473,false,\"6 1/3\"],[0.16,false,\"6 1/4\"],"
    "[0.16666667,true,\"6\"],[0.17391305,false,\"5 3/4\"],[0.17647059,false,\"5 2/3\"],[0.18181819,false,\"5 1/2\"],"
    "[0.1875,false,\"5 1/3\"],[0.19047619,false,\"5 1/4\"],[0.2,true,\"5\"],[0.21052632,false,\"4 3/4\"],"
    "[0.21428572,false,\"4 2/3\"],[0.22222222,false,\"4 1/2\"],[0.23076922,false,\"4 1/3\"],[0.23529412,false,\"4 1/4\"],"
    "[0.25,true,\"4\"],[0.26666668,false,\"3 3/4\"],[0.27272728,false,\"3 2/3\"],[0.2857143,true,\"3 1/2\"],"
    "[0.30000001,false,\"3 1/3\"],[0.30769232,false,\"3 1/4\"],[0.33333334,true,\"3\"],[0.36363637,false,\"2 3/4\"],"
    "[0.375,false,\"2 2/3\"],[0.40000001,true,\"2 1/2\"],[0.42857143,false,\"2 1/3\"],[0.44444445,false,\"2 1/4\"],"
    "[0.5,true,\"2\"],[0.5714286,true,\"1 3/4\"],[0.60000002,true,\"1 2/3\"],[0.66666669,true,\"1 1/2\"],"
    "[0.75,true,\"1 1/3\"],[0.80000001,true,\"1 1/4\"],[1.0,true,\"1\"],[1.03225803,false,\"31/32\"],"
    "[1.04347825,false,\"23/24\"],[1.06666672,false,\"15/16\"],[1.09090912,false,\"11/12\"],[1.10344827,false,\"29/32\"],"
    "[1.14285719,false,\"7/8\"],[1.18518519,false,\"27/32\"],[1.20000005,false,\"10/12\"],[1.23076928,false,\"13/16\"],"
    "[1.26315784,false,\"19/24\"],[1.27999997,false,\"25/32\"],[1.33333337,true,\"3/4\"],[1.39130437,false,\"23/32\"],"
    "[1.41176474,false,\"17/24\"],[1.4545455,false,\"11/16\"],[1.5,true,\"2/3\"],[1.52380955,false,\"21/32\"],"
    "[1.60000002,false,\"5/8\"],[1.68421054,false,\"19/32\"],[1.71428573,false,\"7/12\"],[1.77777779,false,\"9/16\"],"
    "[1.84615374,false,\"13/24\"],[1.88235295,false,\"17/32\"],[2.0,true,\"1/2\"],[2.13333344,false,\"15/32\"],"
    "[2.18181825,false,\"11/24\"],[2.28571439,false,\"7/16\"],[2.4000001,false,\"5/12\"],[2.46153855,false,\"13/32\"],"
    "[2.66666675,false,\"3/8\"],[2.909091,false,\"11/32\"],[3.0,true,\"1/3\"],[3.20000005,false,\"5/16\"],"
    "[3.42857146,false,\"7/24\"],[3.55555558,false,\"9/32\"],[4.0,true,\"1/4\"],[4.57142878,false,\"7/32\"],"
    "[4.80000019,false,\"5/24\"],[5.0,true,\"1/5\"],[5.33333349,false,\"3/16\"],[6.0,true,\"1/6\"],"
    "[6.4000001,false,\"5/32\"],[8.0,true,\"1/8\"],[10.66666698,false,\"3/32\"],[12.0,true,\"1/12\"],"
    "[16.0,true,\"1/16\"],[24.0,true,\"1/24\"],[32.0,true,\"1/32\"],[48.0,false,\"1/48\"],"
    "[64.0,false,\"1/64\"],[96.0,false,\"1/96\"],[128.0,false,\"1/128\"],[99999999999999.0,false,\"OFF\"]"
    "]";

const std::string kEmptyLabel;

namespace TempoSyncDivisionsHelpers {
// A double outside the float range is clamped instead of converted with undefined behaviour.
float toFloat(double number)
{
    return static_cast<float>(std::clamp(number, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}
} // namespace TempoSyncDivisionsHelpers

// JSON cannot hold infinities; they are written as 0, as the state writer does.
picojson::value jsonNumber(float number)
{
    return picojson::value(std::isfinite(number) ? static_cast<double>(number) : 0.0);
}

} // namespace

TempoSyncDivision TempoSyncDivision::forFactor(float factor)
{
    TempoSyncDivision entry;
    entry.factor = factor;
    entry.reciprocal = factor == TempoSyncDivisionsManager::kOffMarker ? 0.0f : 1.0f / factor;
    return entry;
}

void TempoSyncDivisionsManager::sortByFactor()
{
    std::stable_sort(divisions.begin(), divisions.end(),
                     [](const TempoSyncDivision& a, const TempoSyncDivision& b) { return a.factor < b.factor; });
}

void TempoSyncDivisionsManager::addDivision(float factor)
{
    addEntry(TempoSyncDivision::forFactor(factor));
}

void TempoSyncDivisionsManager::addEntry(const TempoSyncDivision& entry)
{
    divisions.push_back(entry);
    sortByFactor();
}

void TempoSyncDivisionsManager::removeAt(std::size_t index)
{
    if (index < divisions.size())
        divisions.erase(divisions.begin() + static_cast<std::ptrdiff_t>(index));
}

void TempoSyncDivisionsManager::removeFactor(float factor)
{
    divisions.erase(std::remove_if(divisions.begin(), divisions.end(),
                                   [factor](const TempoSyncDivision& entry) { return entry.factor == factor; }),
                    divisions.end());
}

bool TempoSyncDivisionsManager::hasFactor(float factor) const
{
    return std::any_of(divisions.begin(), divisions.end(),
                       [factor](const TempoSyncDivision& entry) { return entry.factor == factor; });
}

bool TempoSyncDivisionsManager::findDivision(float factor, TempoSyncDivision& out) const
{
    for (const auto& entry : divisions) {
        if (entry.factor == factor) {
            out = entry;
            return true;
        }
    }
    if (factor == kOffMarker) {
        out = TempoSyncDivision::forFactor(kOffMarker);
        return true;
    }
    return false;
}

void TempoSyncDivisionsManager::toJson(picojson::value& out) const
{
    if (!out.is<picojson::array>())
        out = picojson::value(picojson::array());
    auto& array = out.get<picojson::array>();
    array.reserve(array.size() + divisions.size());
    for (const auto& entry : divisions)
        array.push_back(jsonNumber(entry.factor));
}

bool TempoSyncDivisionsManager::fromJson(const picojson::value& in)
{
    if (!in.is<picojson::array>())
        return false;
    const auto& array = in.get<picojson::array>();
    divisions.clear();
    divisions.reserve(array.size());
    for (const auto& element : array) {
        double number = 0.0;
        const float factor = Vudarar::jsonReadNumber(element, number) ? TempoSyncDivisionsHelpers::toFloat(number) : kOffMarker;
        divisions.push_back(TempoSyncDivision::forFactor(factor));
    }
    return true;
}

std::size_t TempoSyncDivisionsManager::indexForValue(float value, bool useValueAsIs) const
{
    const float v = std::isnan(value) ? 0.0f : value;
    const float w = useValueAsIs ? v : 1.0f - v;
    const auto last = static_cast<std::int32_t>(divisions.size() - 1);
    const float rounded = std::nearbyint(static_cast<float>(last) * w);
    if (!(rounded > 0.0f))
        return 0;
    if (rounded >= static_cast<float>(last))
        return static_cast<std::size_t>(last);
    return static_cast<std::size_t>(rounded);
}

float TempoSyncDivisionsManager::getRateForValue(const TempoSyncView& view, float tempo, float value) const
{
    if (divisions.empty())
        return 0.0f;
    const auto& entry = divisions[indexForValue(value, view.flipTimes)];
    return (tempo * kOneSixtieth) * entry.factor;
}

float TempoSyncDivisionsManager::getDurationForValue(const TempoSyncView& view, float tempoReciprocal,
                                                     float value) const
{
    if (divisions.empty())
        return 0.0f;
    const auto& entry = divisions[indexForValue(value, view.flipTimes != view.flipDelays)];
    return (entry.reciprocal * kSecondsPerMinute) * tempoReciprocal;
}

float TempoSyncDivisionsManager::getBeatsForValue(const TempoSyncView& view, float value) const
{
    if (divisions.empty())
        return 0.0f;
    return divisions[indexForValue(value, view.flipTimes)].reciprocal;
}

std::string TempoSyncDivisionsManager::getLabelForValue(const TempoSyncView& view, float value) const
{
    if (view.labels == nullptr || view.labels->empty() || divisions.empty())
        return {};
    return getLabelForFactor(divisions[indexForValue(value, view.flipTimes)].factor, view);
}

float TempoSyncDivisionsManager::getValueForLabel(const TempoSyncView& view, std::string_view label) const
{
    const std::size_t count = divisions.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (getLabelForFactor(divisions[i].factor, view) != label)
            continue;
        const float value = count == 1 ? 0.0f : static_cast<float>(i) / static_cast<float>(count - 1);
        return view.flipTimes ? value : 1.0f - value;
    }
    return 0.0f;
}

const std::string& TempoSyncDivisionsManager::getLabelForFactor(float factor, const TempoSyncView& view)
{
    if (view.labels == nullptr)
        return kEmptyLabel;
    const auto found = view.labels->find(factor);
    return found == view.labels->end() ? kEmptyLabel : found->second;
}

float TempoSyncDivisionsManager::getRateForValue(const VorProject& project, float tempo, float value) const
{
    return getRateForValue(project.getTempoSyncView(), tempo, value);
}

float TempoSyncDivisionsManager::getDurationForValue(const VorProject& project, float tempoReciprocal,
                                                     float value) const
{
    return getDurationForValue(project.getTempoSyncView(), tempoReciprocal, value);
}

float TempoSyncDivisionsManager::getBeatsForValue(const VorProject& project, float value) const
{
    return getBeatsForValue(project.getTempoSyncView(), value);
}

std::string TempoSyncDivisionsManager::getLabelForValue(const VorProject& project, float value) const
{
    return getLabelForValue(project.getTempoSyncView(), value);
}

float TempoSyncDivisionsManager::getValueForLabel(const VorProject& project, std::string_view label) const
{
    return getValueForLabel(project.getTempoSyncView(), label);
}

const std::string& TempoSyncDivisionsManager::getLabelForFactor(float factor, const VorProject& project)
{
    return getLabelForFactor(factor, project.getTempoSyncView());
}

std::string_view ProjectTempoSyncDivisionsManagers::defaultDivisionsText()
{
    return { kDefaultDivisions, sizeof(kDefaultDivisions) - 1 };
}

void ProjectTempoSyncDivisionsManagers::getState(picojson::value& value)
{
    picojson::array rows;
    rows.reserve(allDivisions.size());
    for (const auto& entry : allDivisions.entries()) {
        const auto label = labels.find(entry.factor);
        picojson::array row;
        row.reserve(kRowSize);
        row.push_back(jsonNumber(entry.factor));
        row.emplace_back(enabledDivisions.hasFactor(entry.factor));
        row.emplace_back(label == labels.end() ? std::string() : label->second);
        rows.emplace_back(std::move(row));
    }
    value = picojson::value(std::move(rows));
}

bool ProjectTempoSyncDivisionsManagers::setState(const picojson::value& value)
{
    if (!value.is<picojson::array>())
        return false;
    allDivisions.clear();
    enabledDivisions.clear();
    for (const auto& row : value.get<picojson::array>()) {
        if (!row.is<picojson::array>())
            continue;
        const auto& cells = row.get<picojson::array>();
        double number = 0.0;
        if (cells.size() != kRowSize || !Vudarar::jsonReadNumber(cells[0], number) || !cells[1].is<bool>()
            || !cells[2].is<std::string>())
            continue;
        const auto entry = TempoSyncDivision::forFactor(TempoSyncDivisionsHelpers::toFloat(number));
        allDivisions.addEntry(entry);
        if (cells[1].get<bool>())
            enabledDivisions.addEntry(entry);
        labels[entry.factor] = cells[2].get<std::string>();
    }
    return true;
}
