#pragma once
// A utility owning at most one modulation link, from a source (a modulator output) to a
// target (a module parameter) that its "Source" and "Target" choices pick from the content's
// "modulationMatrixConfig.json"; its other parameters are written into that link. Links are
// made and removed on the UI thread (the loading thread during a state load); the link
// writes of the control tick run on the audio thread.

#include "engine/model/kinds/VorModulator.h"
#include "engine/model/VorUtility.h"
#include "engine/modules/midiplayers/ModuleUiMessages.h"

#include <picojson.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace Vor {

class VorModulationMatrixSlot : public VorUtility {
public:
    class Voice;

    static constexpr const char* kTag = "@ModMatrixSlot";
    static constexpr const char* kConfigFile = "modulationMatrixConfig.json";
    static constexpr const char* kSourcesKey = "sources";
    static constexpr const char* kTargetsKey = "targets";
    static constexpr const char* kUidKey = "uid";
    static constexpr const char* kOutputKey = "output";
    static constexpr const char* kParamKey = "param";
    static constexpr const char* kLinkNumberKey = "linkNumber";
    static constexpr const char* kNoneText = "None";
    static constexpr const char* kOnText = "ON";
    static constexpr const char* kOffText = "OFF";

    static constexpr int kSourceParameter = 3;
    static constexpr int kTargetParameter = 4;
    static constexpr int kModeParameter = 5;
    static constexpr int kMinParameter = 6;
    static constexpr int kMaxParameter = 7;
    static constexpr int kAmountParameter = 8;
    static constexpr int kEnabledParameter = 9;
    static constexpr int kShaperParameter = 10;
    static constexpr int kShaperAmountParameter = 11;
    static constexpr int kNumParameters = 12;
    static constexpr int kHighestMode = 5;
    static constexpr int kHighestShaper = 14;
    static constexpr std::int64_t kNoLink = -1;

    // Reads the configuration from the project's main content (none without one).
    VorModulationMatrixSlot(IVorInstrument* instrument, const std::string& uid);

    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    // The base, then the link-removed and module-removed subscriptions (dropped by the base stop).
    void start() override;
    using VorUtility::setState;
    void getState(picojson::value& object) override;
    bool setState(const picojson::value& value) override;
    // The base, then source and target resolved from the current values; a restored link
    // index that the source does not have is dropped.
    void refreshParameterValues(bool resolve) override;
    void renderSubBlockReplacing(float**, float**, int, int) override {}
    void renderSubBlock(float**, float**, int, int) override {}
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;

    // Where the voice's parameter changes land (audio thread from the control tick, the
    // calling thread when the voice starts).
    void handleParameterChange(int index, float value);
    // UI thread (or the loading thread): replaces the link when source or target changed.
    void recreateLink();
    std::pair<VorModulator*, std::uint32_t> findSource(int choice) const;
    std::pair<VorPlugin*, std::uint32_t> findTarget(int choice) const;
    int getNumSources() const;
    int getNumTargets() const;

    std::int64_t getLinkIndex() const { return linkIndex; }
    VorModulator* getSourceModulator() const { return sourceModulator; }
    VorPlugin* getTargetModule() const { return targetModule; }

private:
    // The texts of Source and Target (the module and output or parameter picked), Mode and Shaper.
    std::string sourceText(int index, float value);
    std::string targetText(int index, float value);
    static std::string modeText(float value);
    static std::string shaperText(float value);

    // What a choice reads from one list entry; null when the entry is unusable.
    const picojson::object* entryOf(const char* listKey, int choice) const;
    std::pair<VorPlugin*, std::uint32_t> findEntry(const char* listKey, const char* indexKey, int choice) const;
    // Changes the remembered link with processing suspended.
    void remember(VorModulator* source, std::uint32_t output, VorPlugin* target, std::uint32_t parameter,
                  std::int64_t link);
    void onLinkRemoved(VorModulator* modulator, unsigned long index);
    void onPluginRemoved(const std::string& uid);
    static void recreateOnUiThread(VorPlugin* module, std::uint32_t unused);

    VorModulator* sourceModulator = nullptr;
    std::uint32_t sourceOutput = 0;
    VorPlugin* targetModule = nullptr;
    std::uint32_t targetParameter = 0;
    std::int64_t linkIndex = kNoLink;
    picojson::value config { picojson::object {} };
    bool applyingState = false;
    ModuleUiMessages::LiveEntry liveEntry { this };
};

// The slot's voice: hands every parameter change to the slot.
class VorModulationMatrixSlot::Voice : public VorUtility::UtilityVoice {
public:
    explicit Voice(Vudarar::VoiceOwner* owner) : VorUtility::UtilityVoice(owner) {}
    int getNumChannels() const override { return 0; }
    bool render(float**, float**, int, int) override { return true; }
    void setParameter(int index, float value) override;
};

} // namespace Vor
