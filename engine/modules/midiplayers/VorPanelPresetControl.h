#pragma once
// A utility whose "Preset" parameter selects one of the panel presets of another module
// (its target, named by uid) and loads it into that module. Set up on the UI thread; a
// "Preset" set on another thread loads on the UI thread by message.

#include "engine/model/VorUtility.h"
#include "engine/modules/midiplayers/ModuleUiMessages.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace Vor {

class VorPanelPresetControl : public VorUtility {
public:
    class Voice;

    static constexpr const char* kTag = "lppres";
    static constexpr const char* kTargetKey = "targetPlugin";
    static constexpr int kPresetParameter = 3;
    static constexpr int kNumParameters = 4;
    static constexpr const char* kPresetName = "Preset";

    VorPanelPresetControl(IVorInstrument* instrument, const std::string& uid);

    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    // "Preset" with a target: loads at once while the instrument loads a state, else on the
    // UI thread (at once when called there); then the base stores the value.
    void setParameter(int index, float value) override;
    // The base, then the uid-changed and module-removed subscriptions (dropped by the base stop).
    void start() override;
    using VorUtility::setState;
    // The base, then "targetPlugin" whenever a uid is set (resolved or not).
    void getState(picojson::value& object) override;
    // The base, then the uid; the target stays unresolved until the refresh.
    bool setState(const picojson::value& value) override;
    // With `resolve`: an unknown uid unbinds; a module binds and lists its presets.
    void refreshParameterValues(bool resolve) override;
    void renderSubBlockReplacing(float**, float**, int, int) override {}
    void renderSubBlock(float**, float**, int, int) override {}
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;

    // UI thread: binds to `module` under `uid` and lists its panel presets (none without a module).
    void setTarget(VorPlugin* module, const std::string& uid);
    // The preset a value selects (index clamped into the list), or "" for an empty list.
    std::string selectedPreset(float value) const;

    const std::string& getTargetUid() const { return targetUid; }
    VorPlugin* getTarget() const { return target.load(std::memory_order_acquire); }
    const std::vector<std::string>& getPresetNames() const { return presetNames; }

private:
    // Preset's text: the name of the preset the value selects.
    std::string presetText(int index, float value);

    void loadPreset(float value);
    static void loadOnUiThread(VorPlugin* module, std::uint32_t valueBits);

    std::string targetUid;
    // Read by setParameter on any thread; written on the UI thread.
    std::atomic<VorPlugin*> target { nullptr };
    std::vector<std::string> presetNames;
    ModuleUiMessages::LiveEntry liveEntry { this };
};

// The control's voice: holds values and renders nothing.
class VorPanelPresetControl::Voice : public VorUtility::UtilityVoice {
public:
    explicit Voice(Vudarar::VoiceOwner* owner) : VorUtility::UtilityVoice(owner) {}
    int getNumChannels() const override { return 0; }
    bool render(float**, float**, int, int) override { return true; }
};

} // namespace Vor
