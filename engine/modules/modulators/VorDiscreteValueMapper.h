#pragma once
// Modulator that maps its "Value" onto a user list of integers over a step count, as steps or
// interpolated. Settings are read on the UI thread, which publishes each new list whole;
// voices read the published list on the audio thread at every output read.

#include "engine/model/kinds/VorModulator.h"
#include "framework/state/SettingsTable.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vor {

class VorDiscreteValueMapper : public VorModulator {
public:
    class VorDiscreteValueMapperSettings;
    class Voice;

    static constexpr const char* kTag = "nValueMapper";

    static constexpr int kValue = 7;
    static constexpr int kNumParameters = 8;

    // UI thread.
    VorDiscreteValueMapper(IVorInstrument* instrument, const std::string& uid);
    ~VorDiscreteValueMapper() override;

    VorDiscreteValueMapperSettings& getMapperSettings() { return *mapperSettings; }

    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    bool hasCustomOutputNames() override { return true; }
    void renderSubBlockReplacing(float**, float**, int, int) override {}
    void renderSubBlock(float**, float**, int, int) override {}
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;

private:
    std::unique_ptr<VorDiscreteValueMapperSettings> mapperSettings;
};

// The step count, the mapping text and the interpolation switch, stored under "pluginSettings",
// and the mapped values derived from them. Written on the UI thread; `map` runs on any thread.
class VorDiscreteValueMapper::VorDiscreteValueMapperSettings : public VorPlugin::Settings {
public:
    static constexpr std::int64_t kDefaultSteps = 4;
    static constexpr const char* kDefaultMapping = "[ 1, 2, 3, 4 ]";
    static constexpr const char* kStepsKey = "nsteps";
    static constexpr const char* kMappingKey = "mapping";
    static constexpr const char* kInterpolateKey = "interpolate";

    VorDiscreteValueMapperSettings();
    ~VorDiscreteValueMapperSettings() override;

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    // Defaults first, then each present key, then the mapping is parsed (a step count ≤ 0 reads as 4).
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    // Parses the mapping text into a new list and publishes it. A bad text is logged once and
    // replaced by the default list with interpolation off; answers the error text ("" when none).
    std::string parseMapping();

    // The mapped value of `x` in 0 … 1. Lock-free; the list it reads stays alive while it reads.
    float map(float x) const;

    std::int64_t getSteps() const { return steps; }
    const std::string& getMapping() const { return mapping; }
    bool isInterpolating() const { return interpolate.load(std::memory_order_relaxed); }
    void setSteps(std::int64_t value) { steps = value; }
    void setMapping(const std::string& text) { mapping = text; }
    void setInterpolating(bool on) { interpolate.store(on, std::memory_order_relaxed); }
    // A copy of the published values (any thread but the audio thread: it allocates).
    std::vector<float> getMappedValues() const;

private:
    using Values = std::vector<float>;

    // The rows; the mapping is parsed after them.
    static const Vudarar::SettingsTable<VorDiscreteValueMapperSettings>& table();
    // Puts `next` in place, waits until no reader holds the previous list and frees it.
    void publish(const Values* next);
    std::string parseInto(Values& values) const;

    std::int64_t steps = kDefaultSteps;
    std::string mapping = kDefaultMapping;
    std::atomic<bool> interpolate { false };
    std::atomic<const Values*> published { nullptr };
    mutable std::atomic<std::uint32_t> readers { 0 };
};

// A voice whose output is its "Value" mapped at every read. Audio thread (built on the UI thread).
class VorDiscreteValueMapper::Voice : public VorModulator::ModulatorVoice {
public:
    explicit Voice(Vudarar::VoiceOwner* owner) : ModulatorVoice(owner) {}
    void refreshDerivedValues() override {}
    float getOutputValue(int output) override;
};

} // namespace Vor
