#pragma once
// The free-draw curve's cycle-time range and jump modes, stored under "pluginSettings".
// Written on the UI thread (under the processing suspension); read by voices on the audio
// thread and by recording on whichever thread sets "Input" (relaxed atomics).

#include "engine/model/VorPlugin.h"
#include "framework/state/SettingsTable.h"

#include <atomic>
#include <cstdint>

namespace Vor {

class VorFreedrawSettings : public VorPlugin::Settings {
public:
    static constexpr float kDefaultMinFreq = 0.1f;
    static constexpr float kDefaultMaxFreq = 20.0f;
    static constexpr float kDefaultMinTime = 1.0f / kDefaultMaxFreq;
    static constexpr float kDefaultMaxTime = 1.0f / kDefaultMinFreq;
    static constexpr const char* kMinFreqKey = "minFreq";
    static constexpr const char* kMaxFreqKey = "maxFreq";
    static constexpr const char* kStartJumpModeKey = "startJumpMode";
    static constexpr const char* kReleaseJumpModeKey = "releaseJumpMode";
    static constexpr const char* kBypassJumpModeKey = "bypassJumpMode";
    static constexpr const char* kTriggerAtStartupKey = "triggerAtStartup";

    VorFreedrawSettings() { resetToDefaults(); }

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    // Defaults first, then each present key. A frequency of 0, below 0 or not finite keeps
    // its default; the times are the reciprocals of the frequencies.
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    float getMinTime() const { return minTime.load(std::memory_order_relaxed); }
    float getMaxTime() const { return maxTime.load(std::memory_order_relaxed); }
    float getMinFreq() const { return minFreq.load(std::memory_order_relaxed); }
    float getMaxFreq() const { return maxFreq.load(std::memory_order_relaxed); }
    std::int64_t getStartJumpMode() const { return startJumpMode.load(std::memory_order_relaxed); }
    std::int64_t getReleaseJumpMode() const { return releaseJumpMode.load(std::memory_order_relaxed); }
    std::int64_t getBypassJumpMode() const { return bypassJumpMode.load(std::memory_order_relaxed); }
    bool isTriggeringAtStartup() const { return triggerAtStartup.load(std::memory_order_relaxed); }

    void setStartJumpMode(std::int64_t mode) { startJumpMode.store(mode, std::memory_order_relaxed); }
    void setReleaseJumpMode(std::int64_t mode) { releaseJumpMode.store(mode, std::memory_order_relaxed); }
    void setBypassJumpMode(std::int64_t mode) { bypassJumpMode.store(mode, std::memory_order_relaxed); }
    void setTriggeringAtStartup(bool on) { triggerAtStartup.store(on, std::memory_order_relaxed); }

private:
    // The jump modes' and the startup trigger's rows; the frequencies (positive, with a finite
    // reciprocal) and the times derived from them are read by the settings' own rule.
    static const Vudarar::SettingsTable<VorFreedrawSettings>& table();

    std::atomic<float> minTime { kDefaultMinTime };
    std::atomic<float> maxTime { kDefaultMaxTime };
    std::atomic<float> minFreq { kDefaultMinFreq };
    std::atomic<float> maxFreq { kDefaultMaxFreq };
    std::atomic<std::int64_t> startJumpMode { 0 };
    std::atomic<std::int64_t> releaseJumpMode { 0 };
    std::atomic<std::int64_t> bypassJumpMode { 0 };
    std::atomic<bool> triggerAtStartup { true };
};

} // namespace Vor
