#pragma once
// Envelope modulator with two decays and their levels, a curve per ramp, a time scale, a
// tempo sync fitting the whole envelope into a division, and ADSR, loop and one-shot modes.
// Set up on the UI thread, which also reads the display and the preview; voices, their MIDI
// and the global MIDI triggering run on the audio thread.

#include "dsp/instruments/fm6/Fm6Envelope.h"
#include "engine/model/kinds/VorModulator.h"
#include "framework/ui/ISampleDataProviderInterface.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Vor {

class VorExtendedEnvelope : public VorModulator, public Vudarar::ISampleDataProviderInterface {
public:
    class ExtendedSettings;
    class Voice;

    static constexpr const char* kTag = "@ADSRxt";

    // ---- Parameters after the modulator base's.
    static constexpr int kDelay = 7;
    static constexpr int kAttack = 8;
    static constexpr int kDecay1 = 9;
    static constexpr int kDecay2 = 10;
    static constexpr int kDecay1Level = 11;
    static constexpr int kSustain = 12;
    static constexpr int kRelease = 13;
    static constexpr int kAttackCurve = 14;
    static constexpr int kDecay1Curve = 15;
    static constexpr int kDecay2Curve = 16;
    static constexpr int kReleaseCurve = 17;
    static constexpr int kTimescale = 18;
    static constexpr int kRetrigger = 19;
    static constexpr int kMode = 20;
    static constexpr int kSync = 21;
    static constexpr int kLegatoRetrigger = 22;
    static constexpr int kNumParameters = 23;

    static constexpr int kEnvOutput = 0;
    static constexpr int kStageOutput = 1;
    static constexpr int kInvertedOutput = 2;
    static constexpr int kNumEnvelopeOutputs = 3;
    static constexpr float kStageScale = 1.0f / 5.0f;

    static constexpr float kSwitchThreshold = 0.5f;
    static constexpr float kMillisecond = 0.001f;
    static constexpr float kPreviewZeroSeconds = 0.0002f;
    // The preview's exponential ramps: (e^(−kPreviewBend c t) − 1) / (e^(−kPreviewBend c) − 1).
    static constexpr float kPreviewBend = 8.0f;
    static constexpr float kModeScale = 2.0f;
    static constexpr float kModeRounding = 0.5f;
    static constexpr float kPercent = 100.0f;
    // A stage never lasts more ticks than this.
    static constexpr std::int64_t kMaxStageTicks = 2147483647;

    // UI thread: the module base, default settings and the module's own division list.
    VorExtendedEnvelope(IVorInstrument* instrument, const std::string& uid);
    ~VorExtendedEnvelope() override;

    static bool isTimeParameter(int index);
    // The time of a time parameter at `value` in ms; −1 for other parameters.
    float timeOf(int index, float value) const;
    // "Timescale" v: 2^(2 (2 v − 1)).
    static float timescaleFactor(float value);
    static int modeOf(float value);
    ExtendedSettings& getExtendedSettings() { return *extendedSettings; }

    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    void setParameter(int index, float value) override;
    void renderSubBlockReplacing(float**, float**, int, int) override {}
    void renderSubBlock(float**, float**, int, int) override {}
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;
    int getNumModulationOutputs() override { return kNumEnvelopeOutputs; }
    std::string getDefaultOutputName(int output) override;
    bool canBeLayerEnvelope() override { return true; }
    int getDefaultProcessingLevel() override { return kPerVoiceLevel; }
    void processMidiEvent(const unsigned char* bytes) override;
    // The base loader, then an own division list when the state brought none.
    bool setProgramStateFromJson(const picojson::value& value, bool fromState) override;

    int getNumWaveforms() override { return 1; }
    std::unique_ptr<Vudarar::SampleProvider> getWaveformProvider(int index, std::size_t numSamples,
                                                                 float cycles) override;
    std::string getName(int index) override;

private:
    // Time parameters: their range in ms, the cube root of a time within it, their text.
    std::pair<float, float> timeRange(int index);
    float normalizedTime(int index, float value);
    std::string timeText(int index, float value);
    // The texts of Timescale (the factor in percent) and Sync (a tempo division).
    static std::string timescaleText(float value);
    std::string syncText(int index, float value);

    void ensureOwnDivisions();
    std::int64_t heldKeys() const;

    std::unique_ptr<ExtendedSettings> extendedSettings;
};

// Time ranges in ms and the triggering mode, stored under "pluginSettings".
class VorExtendedEnvelope::ExtendedSettings : public VorPlugin::Settings {
public:
    ExtendedSettings() { resetToDefaults(); }

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    // Defaults first, then each present key; times are held to ≥ 0 and each maximum to its minimum.
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    bool forceZeroDisplay;
    float maxDelayTime;
    float maxAttackTime;
    float minAttackTime;
    float minDecay1Time;
    float maxDecay1Time;
    float minDecay2Time;
    float maxDecay2Time;
    float maxReleaseTime;
    float minReleaseTime;
    bool realtimeTimeChanges;
    std::int64_t globalTriggeringMode;
};

// One envelope on the library's stage envelope. Audio thread (built on the UI thread).
class VorExtendedEnvelope::Voice : public VorModulator::ModulatorVoice {
public:
    using Envelope = Ysk::Z5M::FM6::Fm6Envelope;

    explicit Voice(Vudarar::VoiceOwner* owner);

    void setParameter(int index, float value) override;
    void start() override;
    // Per voice, once the release has run out to the idle ramp at 0 with the gate off.
    bool isFinished() const override;
    void noteOff(int channel, int note, int velocity) override;
    void setNoteAndVelocity(std::uint8_t newNote, std::uint8_t newVelocity, bool restoring) override;
    using VorModulator::ModulatorVoice::setNoteAndVelocity;
    void settingsChanged() override;
    void trigger() override;
    void setTempo(float bpm) override;
    void clear() override;
    void refreshDerivedValues() override {}
    void processControlRate() override;
    float getOutputValue(int output) override;

    void applyRetrigger(float value);
    const Envelope& getEnvelope() const { return envelope; }
    float getTicksPerSecond() const { return ticksPerSecond; }
    float getSyncFactor() const { return syncFactor; }
    float getOutput() const { return output; }

private:
    VorExtendedEnvelope* module_() const { return static_cast<VorExtendedEnvelope*>(module); }
    bool isGlobal() const;
    // Gate off and, unless one-shot, a release from the value last given.
    void releaseEnvelope();
    void updateStage(int index);
    void updateAllStages();
    void updateSyncFactor();
    std::int64_t ticksOf(float milliseconds) const;

    Envelope envelope;
    float output = 0.0f;
    bool realtimeCopy = true;
    float ticksPerSecond = 0.0f;
    float syncFactor = 1.0f;
    bool triggered = false;
};

} // namespace Vor
