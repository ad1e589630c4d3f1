#pragma once
// Base of the modulator modules: "Mod amount" and "Freeze", voices that are modulation sources,
// and the outgoing links with their saved list. Links and state on the UI thread; voices on the audio thread.

#include "engine/content/ParameterTargets.h"
#include "engine/model/VorPlugin.h"
#include "framework/voices/ModulationLink.h"
#include "framework/voices/ModulationLinksModel.h"

#include <picojson.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VorModulator : public VorPlugin, public ParameterTargetModulator {
public:
    class ModulatorVoice;

    static constexpr int kModAmountParameter = 3;
    static constexpr int kFreezeParameter = 4;
    static constexpr int kNumModulatorParameters = 7;
    static constexpr float kDefaultModAmount = 1.0f;
    // Neutral depth of a bypassed modulator: centred when bipolar, none otherwise.
    static constexpr float kBypassedBipolarDepth = 0.5f;
    static constexpr float kBypassedDepth = 0.0f;

    static constexpr const char* kLinksKey = "links";
    static constexpr const char* kOValueKey = "o";
    static constexpr const char* kBipolarModeKey = "bp";
    static constexpr const char* kCustomOutputsKey = "customOutputs";
    static constexpr const char* kRecreateFailedMessage =
        "VorModulator::recreateLinks: failed to recreate a link between ";
    // A link request for "every parameter" of a target.
    static constexpr int kAnyParameter = -1;

    VorModulator(IVorInstrument* instrument, const std::string& uid);
    ~VorModulator() override;

    // ---- Kinds' operations.
    virtual int getNumModulationOutputs() { return 1; }
    virtual std::string getDefaultOutputName(int output) { return std::string(); }
    virtual float getIdleOutputValue(int output) { return 0.0f; }
    // The running global voice's output, else the idle value (UI thread).
    virtual float getModulatorOutput(int output);
    virtual bool canBeLayerEnvelope() { return false; }
    virtual bool hasCustomOutputNames() { return false; }
    virtual void renameLinkTarget(const std::string& oldUid, const std::string& newUid);
    virtual void onEffectVoicesRestarted(VorPlugin* effect);
    virtual void onModulatorVoicesRestarted(VorModulator* modulator);

    // ---- Module operations.
    void start() override;
    int getNumParameters() override { return kNumModulatorParameters; }
    // The module base's rows, then Mod amount, Freeze and the two unused ones.
    const VorParameterTable& getBaseParameterTable() override;
    bool isParameterBipolar(int index) override;
    using VorPlugin::setState;
    void getState(picojson::value& object) override;
    bool setState(const picojson::value& value) override;
    float getLoadEstimate() override;
    VorPlugin* duplicate() override;
    void restartVoices(bool notifyHook, bool startGlobal) override;
    void voicesRestarted() override;
    void refreshParameterValues(bool keepVoices) override;
    void setProcessingLevel(int level) override;
    int getNumInputs() override { return 0; }
    int getNumOutputs() override { return 1; }

    // ---- Links (UI thread). Runtime links are connected and disconnected, and the
    // link list grows or shrinks, with the instrument's processing suspended.
    // Appends a link and answers true; refused for a null target or a parameter
    // outside what a link can reach.
    bool addModulationLink(VorPlugin* target, int parameterIndex, int outputIndex);
    bool addModulationLinkFromModel(const Vudarar::ModulationLinkModel* saved);
    // Replaces every link by the saved ones whose targets exist, with their settings.
    void recreateLinks(const Vudarar::ModulationLinksModel& saved);
    // Asks the primary instrument to remove every link, last first.
    void removeAllLinks();
    // The primary instrument's answer to a removal request.
    void removeLinkAt(std::size_t index);
    // Raises a link request to the module `targetUid`: −1 for an unknown uid, else the link count after it.
    int createLink(int output, const std::string& targetUid, int parameter);
    // Asks for the removal of a link the user may remove (x flag set); false otherwise.
    bool requestLinkRemoval(int index);
    // Sets the range, then tells the listeners of range changes.
    void setLinkRange(int index, float min, float max);
    // Appends a copy of each link to `targetUid` (parameter kAnyParameter: all).
    void appendLinksOfTarget(const std::string& targetUid, int parameter,
                             std::vector<std::shared_ptr<Vudarar::ModulationLinkModel>>& answer);
    // How the first live link of `output` would show its target parameter at `value`.
    std::string getTargetParameterDisplay(int output, float value);
    std::string getCustomOutputName(int output) const;
    void setCustomOutputName(int output, const std::string& name);
    // The custom name when kinds name outputs and one is set, else the default name.
    std::string getOutputName(int output);
    // Whether a link from this modulator to `target` at `level` is allowed.
    bool canLinkTo(VorPlugin* target, int level, bool allowPerVoice);
    bool canLinkTo(VorPlugin* target, bool allowPerVoice) { return canLinkTo(target, getProcessingLevel(), allowPerVoice); }

    const Vudarar::ModulationLinksModel& getLinks() const { return linkModels; }
    Vudarar::ModulationLinksModel& getLinks() { return linkModels; }
    bool hasPendingLinks() const { return pendingLinks != nullptr; }
    std::uint32_t getBipolarMode() const { return bipolarMode.load(std::memory_order_relaxed); }
    void setBipolarMode(std::uint32_t mode) { bipolarMode.store(mode, std::memory_order_relaxed); }
    std::int32_t getOValue() const { return oValue; }
    const std::vector<std::string>& getCustomOutputNames() const { return customOutputNames; }

    // ---- ParameterTargetModulator.
    int getNumLinks() const override { return linkModels.getNumLinks(); }
    bool isLinkEnabled(int link) const override { return linkModels.isLinkEnabled(link); }
    float getLinkMin(int link) const override { return linkModels.getLinkMin(link); }
    float getLinkMax(int link) const override { return linkModels.getLinkMax(link); }
    float getLinkAmount(int link) const override { return linkModels.getLinkAmount(link); }
    int getLinkPolarity(int link) const override { return static_cast<int>(linkModels.getLinkPolarity(link)); }
    int getLinkShaper(int link) const override { return static_cast<int>(linkModels.getLinkShaper(link)); }
    float getLinkShaperAmount(int link) const override { return linkModels.getLinkShaperAmount(link); }
    void enableLink(int link, bool enabled) override { linkModels.enableLink(link, enabled); }
    void setLinkMin(int link, float value) override { linkModels.setLinkMin(link, value); }
    void setLinkMax(int link, float value) override { linkModels.setLinkMax(link, value); }
    void setLinkAmount(int link, float value) override { linkModels.setLinkAmount(link, value); }
    void setLinkMode(int link, int polarity) override;
    void setLinkShaper(int link, int shaper) override;
    void setLinkShaperAmount(int link, float value) override { linkModels.setLinkShaperAmount(link, value); }
    void setLinkPolarity(int link, int polarity) { setLinkMode(link, polarity); }
    std::string getPolarityName(int polarity) const override;
    std::string getShaperName(int shaper) const override;

protected:
    // This base's rows from parameter 0, for a base that continues it.
    static const VorParameterRows<kNumModulatorParameters> kModulatorRows;

    // The registry entry of `uid` when it is a module, else null.
    VorPlugin* findModule(const std::string& uid) const;
    // The first pooled voice as a modulator voice, or null (UI thread, no reader count).
    ModulatorVoice* pooledModulatorVoice() const;
    bool isInsideSetState() const { return insideSetState; }

private:
    enum class Completion { Default, FromModel };

    bool appendLink(VorPlugin* target, int parameter, int output, Completion completion,
                    const Vudarar::ModulationLinkModel* saved);
    void connectModuleWideLink(VorPlugin* target, int parameter, int index);
    void postLinkCountChanged();
    void recreateFromJson(const picojson::value& links);
    // Re-creation; with `keepMissing` links whose target is gone stay as saved models.
    void recreateLinks(const Vudarar::ModulationLinksModel& saved, bool keepMissing);
    void onPluginRemoved(const std::string& uid);
    void onVoicesRestartedAt(VorPlugin* module);
    // The last parameter of `target` a link may reach (−1: none).
    static int lastLinkableParameter(VorPlugin* target);
    static std::string freezeText(float value);

    static constexpr int kNumOwnModulatorRows = kNumModulatorParameters - kModAmountParameter;
    static const VorParameterRow kOwnModulatorRows[kNumOwnModulatorRows];

    Vudarar::ModulationLinksModel linkModels;
    std::unique_ptr<picojson::value> pendingLinks;
    std::atomic<std::uint32_t> bipolarMode { 0 };
    std::vector<std::string> customOutputNames;
    std::int32_t oValue = 0;
    bool insideSetState = false;
};

inline constexpr VorParameterRow VorModulator::kOwnModulatorRows[VorModulator::kNumOwnModulatorRows] = {
    row("Mod amount").byDefault(VorModulator::kDefaultModAmount),
    row("Freeze").shownAs(&VorModulator::freezeText),
    row("unused"),
    row("unused"),
};
inline constexpr VorParameterRows<VorModulator::kNumModulatorParameters> VorModulator::kModulatorRows =
    joinRows(VorPlugin::kBaseRows, VorModulator::kOwnModulatorRows);

// One voice of a modulator: a module voice whose own values take incoming modulation,
// and a modulation source kinds compute outputs in. Audio thread (built on the UI thread).
class VorModulator::ModulatorVoice : public VorPlugin::VorVoice, public Vudarar::ModulationSource {
public:
    explicit ModulatorVoice(Vudarar::VoiceOwner* owner);
    ~ModulatorVoice() override;

    VorModulator* getModulator() const { return static_cast<VorModulator*>(module); }

    int getNumChannels() const override { return 1; }
    // Incoming modulation, then the outputs unless frozen.
    void update() override;
    bool render(float** inputs, float** outputs, int start, int length) override { return true; }
    void start() override;
    // The instance prepared again: every value back to the module's own, each sent to the kind,
    // as at the voice's start, so that the modulation that arrives next meets what a new voice
    // meets. Kinds that run free of the notes start their run again after this.
    void resetAux() override;
    void detachListener() override;
    void setBypassed(bool bypassed) override;
    // Kinds compute their outputs here once per control period.
    virtual void processControlRate() {}
    // A legato note change of a mono layer; `restoring` for a return to a key still held.
    // The base takes the note and velocity through the two-argument form.
    virtual void setNoteAndVelocity(std::uint8_t newNote, std::uint8_t newVelocity, bool restoring)
    {
        setNoteAndVelocity(newNote, newVelocity);
    }
    using VorPlugin::VorVoice::setNoteAndVelocity;
    bool isFrozen() const;

    float getOutputAmount() override;
    int getOutputAmountMode() override;

    // Both bases have one; the module voice's list is the incoming one.
    using VorPlugin::VorVoice::removeAllLinks;
    using VorPlugin::VorVoice::getFirstLink;
    using VorPlugin::VorVoice::getNumLinks;
    void removeAllOutgoingLinks() { Vudarar::ModulationSource::removeAllLinks(); }
};
