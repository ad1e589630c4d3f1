#pragma once
// Musical divisions of the beat behind tempo-synced parameters. Lists are filled on
// the UI thread while a project loads; the value lookups run on the audio thread.

#include "framework/state/Serializable.h"

#include <picojson.h>

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class VorProject;

// One division: cycles per beat and its length in beats (0 for the OFF marker).
struct TempoSyncDivision {
    float factor = 0.0f;
    float reciprocal = 0.0f;

    // The entry for `factor`, its reciprocal computed in single precision.
    static TempoSyncDivision forFactor(float factor);
};

// Labels of the project's divisions, keyed by the exact factor.
using TempoSyncLabelTable = std::map<float, std::string>;

// What every lookup reads from the project: the two direction flags and the labels.
struct TempoSyncView {
    bool flipTimes = false;
    bool flipDelays = false;
    const TempoSyncLabelTable* labels = nullptr;
};

// One ordered list of divisions. A module's own list or one of the project's.
// The value lookups neither allocate nor lock; the label lookups are for the UI.
class TempoSyncDivisionsManager {
public:
    // The single-precision value nearest 1e14; any factor that converts to it is OFF.
    static constexpr float kOffMarker = 1e14f;
    static constexpr float kOneSixtieth = 1.0f / 60.0f;
    static constexpr float kSecondsPerMinute = 60.0f;

    TempoSyncDivisionsManager() = default;
    TempoSyncDivisionsManager(const TempoSyncDivisionsManager&) = default;
    TempoSyncDivisionsManager& operator=(const TempoSyncDivisionsManager&) = default;
    virtual ~TempoSyncDivisionsManager() = default;

    const std::vector<TempoSyncDivision>& entries() const { return divisions; }
    std::size_t size() const { return divisions.size(); }

    // Appends and keeps the list sorted ascending by factor (equal factors keep their order).
    void addDivision(float factor);
    void addEntry(const TempoSyncDivision& entry);
    void clear() { divisions.clear(); }
    // Out-of-range indexes are ignored.
    void removeAt(std::size_t index);
    void removeFactor(float factor);
    bool hasFactor(float factor) const;
    // The first entry with `factor`; the OFF marker is always found.
    bool findDivision(float factor, TempoSyncDivision& out) const;

    // Appends every factor, in list order, to `out` (made an array when it is not one).
    void toJson(picojson::value& out) const;
    // Replaces the list with one entry per element, in element order: a number is a
    // factor, anything else is OFF. A value that is not an array is refused unchanged.
    bool fromJson(const picojson::value& in);

    // Audio-thread lookups. An empty list answers 0; NaN counts as 0 and the value
    // is clamped to the list.
    float getRateForValue(const TempoSyncView& view, float tempo, float value) const;
    float getDurationForValue(const TempoSyncView& view, float tempoReciprocal, float value) const;
    float getBeatsForValue(const TempoSyncView& view, float value) const;
    // UI lookups.
    std::string getLabelForValue(const TempoSyncView& view, float value) const;
    float getValueForLabel(const TempoSyncView& view, std::string_view label) const;
    static const std::string& getLabelForFactor(float factor, const TempoSyncView& view);

    // The same lookups with the project's flags and labels.
    float getRateForValue(const VorProject& project, float tempo, float value) const;
    float getDurationForValue(const VorProject& project, float tempoReciprocal, float value) const;
    float getBeatsForValue(const VorProject& project, float value) const;
    std::string getLabelForValue(const VorProject& project, float value) const;
    float getValueForLabel(const VorProject& project, std::string_view label) const;
    static const std::string& getLabelForFactor(float factor, const VorProject& project);

    // Index of the entry a normalised value selects; requires a non-empty list.
    std::size_t indexForValue(float value, bool useValueAsIs) const;

private:
    void sortByFactor();

    std::vector<TempoSyncDivision> divisions;
};

// The project's two division lists and their labels, read from "tempoDivisions.json"
// or the built-in text. Filled on the UI thread during a project load.
class ProjectTempoSyncDivisionsManagers : public Vudarar::Serializable {
public:
    static constexpr const char* kFileName = "tempoDivisions.json";
    // Entries of one row of the divisions text: factor, enabled flag, label.
    static constexpr std::size_t kRowSize = 3;

    // The divisions used when the content has no file of its own.
    static std::string_view defaultDivisionsText();

    ProjectTempoSyncDivisionsManagers() = default;

    const TempoSyncDivisionsManager& getAllDivisions() const { return allDivisions; }
    const TempoSyncDivisionsManager& getEnabledDivisions() const { return enabledDivisions; }
    const TempoSyncLabelTable& getLabels() const { return labels; }

    // Writes [factor, enabled, label] for every entry of the full list.
    void getState(picojson::value& value) override;
    // Refills both lists from an array of rows; malformed rows are skipped. Labels of
    // earlier loads stay until a row with the same factor replaces them.
    bool setState(const picojson::value& value) override;
    using Vudarar::Serializable::setState;

private:
    TempoSyncDivisionsManager allDivisions;
    TempoSyncDivisionsManager enabledDivisions;
    TempoSyncLabelTable labels;
};
