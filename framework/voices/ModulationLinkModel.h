#pragma once
// The settings of one modulation link, shared by a modulator's link list and the
// runtime links made from it. Edited on the UI thread while the audio thread reads it.

#include <atomic>
#include <cstdint>
#include <string>

namespace Vudarar {

// Process-wide link stamp: model creation and every connect take the next value. Any thread.
std::uint64_t nextLinkStamp();

class ModulationLinkModel {
public:
    static constexpr bool kDefaultEnabled = true;
    static constexpr bool kDefaultXFlag = true;
    static constexpr float kDefaultAmount = 1.0f;
    static constexpr float kDefaultMin = 0.0f;
    static constexpr float kDefaultMax = 1.0f;
    static constexpr std::uint32_t kDefaultPolarity = 0;
    static constexpr bool kDefaultApplyOnce = false;
    static constexpr std::uint32_t kDefaultShaper = 0;
    static constexpr float kDefaultShaperAmount = 1.0f;

    // A new link with the defaults above and a fresh stamp.
    ModulationLinkModel();

    ModulationLinkModel(const ModulationLinkModel&) = delete;
    ModulationLinkModel& operator=(const ModulationLinkModel&) = delete;

    // Copies the settings a user edits (enabled, x flag, amount, range,
    // polarity, apply-once, shaper and its amount); ids and stamp stay.
    void copySettingsFrom(const ModulationLinkModel& other);

    // Fields the audio thread reads are relaxed atomics.
    bool isEnabled() const { return enabled.load(std::memory_order_relaxed); }
    void setEnabled(bool on) { enabled.store(on, std::memory_order_relaxed); }
    float getAmount() const { return amount.load(std::memory_order_relaxed); }
    void setAmount(float value) { amount.store(value, std::memory_order_relaxed); }
    float getMin() const { return min.load(std::memory_order_relaxed); }
    void setMin(float value) { min.store(value, std::memory_order_relaxed); }
    float getMax() const { return max.load(std::memory_order_relaxed); }
    void setMax(float value) { max.store(value, std::memory_order_relaxed); }
    std::uint32_t getPolarity() const { return polarity.load(std::memory_order_relaxed); }
    void setPolarity(std::uint32_t value) { polarity.store(value, std::memory_order_relaxed); }
    bool isApplyOnce() const { return applyOnce.load(std::memory_order_relaxed); }
    void setApplyOnce(bool on) { applyOnce.store(on, std::memory_order_relaxed); }
    std::uint32_t getShaper() const { return shaper.load(std::memory_order_relaxed); }
    void setShaper(std::uint32_t value) { shaper.store(value, std::memory_order_relaxed); }
    float getShaperAmount() const { return shaperAmount.load(std::memory_order_relaxed); }
    void setShaperAmount(float value) { shaperAmount.store(value, std::memory_order_relaxed); }
    std::uint64_t getTargetInstance() const { return targetInstance.load(std::memory_order_relaxed); }
    void setTargetInstance(std::uint64_t value) { targetInstance.store(value, std::memory_order_relaxed); }
    std::int64_t getTargetParameter() const { return targetParameter.load(std::memory_order_relaxed); }
    void setTargetParameter(std::int64_t value) { targetParameter.store(value, std::memory_order_relaxed); }
    std::int64_t getSourceOutput() const { return sourceOutput.load(std::memory_order_relaxed); }
    void setSourceOutput(std::int64_t value) { sourceOutput.store(value, std::memory_order_relaxed); }
    std::uint64_t getStamp() const { return stamp.load(std::memory_order_relaxed); }
    // Takes the next global stamp (a connect does this on the audio thread).
    std::uint64_t restamp();

    // UI thread only.
    bool getXFlag() const { return xFlag; }
    void setXFlag(bool on) { xFlag = on; }
    // The uid of the modulator that owns the link; never saved.
    const std::string& getSourceUid() const { return sourceUid; }
    void setSourceUid(const std::string& uid) { sourceUid = uid; }
    const std::string& getTargetUid() const { return targetUid; }
    void setTargetUid(const std::string& uid) { targetUid = uid; }

private:
    std::atomic<bool> enabled { kDefaultEnabled };
    bool xFlag = kDefaultXFlag;
    std::atomic<float> amount { kDefaultAmount };
    std::atomic<float> min { kDefaultMin };
    std::atomic<float> max { kDefaultMax };
    std::atomic<std::uint32_t> polarity { kDefaultPolarity };
    std::atomic<bool> applyOnce { kDefaultApplyOnce };
    std::atomic<std::uint32_t> shaper { kDefaultShaper };
    std::atomic<float> shaperAmount { kDefaultShaperAmount };
    std::string sourceUid;
    std::string targetUid;
    std::atomic<std::uint64_t> targetInstance { 0 };
    std::atomic<std::int64_t> targetParameter { 0 };
    std::atomic<std::int64_t> sourceOutput { 0 };
    std::atomic<std::uint64_t> stamp { 0 };
};

} // namespace Vudarar
