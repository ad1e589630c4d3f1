#pragma once
// The module base's stateless helpers for tempo-synced and stepped parameters and for
// content display names. They keep no state; any thread (the division tables they read
// are published by the module and the project).

#include <cstddef>
#include <functional>
#include <string>

class TempoSyncDivisionsManager;
class VorPlugin;

namespace VorTempoSync {

// ---- Rate steps: nine multipliers from /16 to x16, selected by a normalised value.
constexpr int kNumRateSteps = 9;
constexpr float kRateStepScale = 8.0f;
constexpr float kRateStepRounding = 0.5f;

// The step a value selects: the integer part of value × 8 + 0.5, clamped to 0 … 8 (NaN: 0).
int getRateStepIndex(float value);
float getRateDivisor(float value);
float getRateMultiplier(float value);
std::string getRateMultiplierDisplay(float value);

// ---- Tempo divisions. The table in use is the module's own, else the project's time table.
// Null without either.
const TempoSyncDivisionsManager* getTimeDivManager(const VorPlugin& module);
// With `create` and no own table, a copy of the project's becomes the module's own and
// `onCreated` sees it. Answers the module's own table, or null. UI thread.
TempoSyncDivisionsManager* getOrCreateOwnTimeDivManager(VorPlugin& module, bool create,
                                                        const std::function<void(TempoSyncDivisionsManager*)>& onCreated);
// Lookups at the module's host tempo with the project's flags and labels; 0 or "" for an
// empty table or none.
float getTempoSyncedRate(const VorPlugin& module, float value);
float getTempoSyncedTime(const VorPlugin& module, float value);
float getTempoSyncedBeats(const VorPlugin& module, float value);
std::string getTempoSyncedDisplay(const VorPlugin& module, float value);
float getTempoSyncedValueForLabel(const VorPlugin& module, const std::string& label);

// ---- Display names of content files: the extension goes, and every path element loses a
// leading "<digits>-" ("wavetables/01-Basic/02-Saw.wav" shows as "wavetables/Basic/Saw").
std::string displayNameFromPath(const std::string& path);

} // namespace VorTempoSync
