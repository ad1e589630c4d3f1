#pragma once
// Envelope modulator: delay, attack, hold, decay, sustain and release per voice or on one
// global voice, with a preview curve. Set up on the UI thread, which also reads the display
// and the preview; voices, their MIDI and the global MIDI triggering run on the audio thread.

#include "dsp/blocks/modulation/MSEG.h"
#include "engine/model/kinds/VorModulator.h"
#include "framework/ui/ISampleDataProviderInterface.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Vor {

class VorADSR : public VorModulator, public Vudarar::ISampleDataProviderInterface {
public:
    class AdsrSettings;
    class Voice;

    static constexpr const char* kTag = "@ADSR";

    // ---- Parameters after the modulator base's.
    static constexpr int kAttack = 7;
    static constexpr int kHold = 8;
    static constexpr int kDecay = 9;
    static constexpr int kSustain = 10;
    static constexpr int kRelease = 11;
    static constexpr int kCurve1 = 12;
    static constexpr int kCurve2 = 13;
    static constexpr int kRetrigger = 14;
    static constexpr int kDelay = 15;
    static constexpr int kOneShot = 16;
    static constexpr int kLooped = 17;
    static constexpr int kLegatoRetrigger = 18;
    static constexpr int kNumParameters = 19;

    // ---- Outputs.
    static constexpr int kEnvOutput = 0;
    static constexpr int kStageOutput = 1;
    static constexpr int kInvertedOutput = 2;
    static constexpr int kNumEnvelopeOutputs = 3;

    // ---- Generator segments.
    static constexpr int kDelaySegment = 0;
    static constexpr int kAttackSegment = 1;
    static constexpr int kHoldSegment = 2;
    static constexpr int kDecaySegment = 3;
    static constexpr int kSustainSegment = 4;
    static constexpr int kReleaseSegment = 5;
    static constexpr int kNumSegments = 6;
    static constexpr float kStageScale = 1.0f / 5.0f;

    // ---- Value scales.
    static constexpr float kSwitchThreshold = 0.5f;
    static constexpr float kMillisecond = 0.001f;
    // A time parameter at exactly 0 previews as this many seconds (the delay as 0).
    static constexpr float kPreviewZeroSeconds = 0.0002f;
    static constexpr float kLegatoModeScale = 2.0f;
    static constexpr float kLegatoModeRounding = 0.5f;

    // How MIDI notes trigger a global envelope.
    enum GlobalTriggering : std::int64_t {
        kNeverTriggered = 0,
        kFirstKeyOfPhrase = 1,
        kKeysWhileHeld = 2,
        kEveryNote = 3,
    };
    // "TrueLegato Retrigger" modes.
    enum LegatoMode { kLegatoOff = 0, kLegatoNoteOn = 1, kLegatoNoteOnRestore = 2 };

    static float variableShaper(float progress, float curve);
    using Generator = Vudarar::Dsp::MSEG<kNumSegments, float, &VorADSR::variableShaper>;

    // UI thread.
    VorADSR(IVorInstrument* instrument, const std::string& uid);
    ~VorADSR() override;

    // The time of a time parameter at `value` in ms (min + (max − min) v³); −1 for other parameters.
    float timeOf(int index, float value) const;
    static bool isTimeParameter(int index);
    // Control ticks of `milliseconds` at the module's rate (whole part, 0 … 2³¹ − 1).
    std::int32_t ticksOf(float milliseconds);
    static int legatoModeOf(float value);
    AdsrSettings& getAdsrSettings() { return *adsrSettings; }

    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    // The module base's, then a new preview version for times, sustain and curves.
    void setParameter(int index, float value) override;
    void renderSubBlockReplacing(float**, float**, int, int) override {}
    void renderSubBlock(float**, float**, int, int) override {}
    // The envelope moves at control rate; its voices' render touches nothing.
    bool rendersVoicesApart() override { return true; }
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;
    int getNumModulationOutputs() override { return kNumEnvelopeOutputs; }
    std::string getDefaultOutputName(int output) override;
    bool canBeLayerEnvelope() override { return true; }
    int getDefaultProcessingLevel() override { return kPerVoiceLevel; }
    // Audio thread: per voice the base MIDI handling; globally the triggering rules.
    void processMidiEvent(const unsigned char* bytes) override;

    // ---- Preview (UI thread).
    int getNumWaveforms() override { return 1; }
    std::unique_ptr<Vudarar::SampleProvider> getWaveformProvider(int index, std::size_t numSamples,
                                                                 float cycles) override;
    std::string getName(int index) override;

private:
    std::int64_t heldKeys() const;
    // Time parameters: their range in ms, the cube root of a time within it, their text.
    std::pair<float, float> timeRange(int index);
    float normalizedTime(int index, float value);
    std::string timeText(int index, float value);

    std::unique_ptr<AdsrSettings> adsrSettings;
};

// Time ranges in ms and the triggering switches, stored under "pluginSettings".
class VorADSR::AdsrSettings : public VorPlugin::Settings {
public:
    static constexpr float kDefaultMaxDelay = 5000.0f;
    static constexpr float kDefaultMaxAttack = 15000.0f;
    static constexpr float kDefaultMinAttack = 0.25f;
    static constexpr float kDefaultMinHold = 0.0f;
    static constexpr float kDefaultMaxHold = 15000.0f;
    static constexpr float kDefaultMinDecay = 1.0f;
    static constexpr float kDefaultMaxDecay = 25000.0f;
    static constexpr float kDefaultMaxRelease = 25000.0f;
    static constexpr float kDefaultMinRelease = 1.0f;

    AdsrSettings() { resetToDefaults(); }

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    // Defaults first, then each present key; times are held to ≥ 0 and each maximum to its minimum.
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    bool forceZeroDisplay;
    float maxDelayTime;
    float maxAttackTime;
    float minAttackTime;
    float minHoldTime;
    float maxHoldTime;
    float minDecayTime;
    float maxDecayTime;
    float maxReleaseTime;
    float minReleaseTime;
    bool realtimeTimeChanges;
    std::int64_t globalTriggeringMode;
    bool legacyGlobalTriggeringMode;
};

// One envelope: the generator and its last value. Audio thread (built on the UI thread).
class VorADSR::Voice : public VorModulator::ModulatorVoice {
public:
    explicit Voice(Vudarar::VoiceOwner* owner);

    void setParameter(int index, float value) override;
    void start() override;
    // Per voice, once the generator has run out; a stopped voice once its fade ends.
    bool isFinished() const override;
    void noteOff(int channel, int note, int velocity) override;
    void setNoteAndVelocity(std::uint8_t newNote, std::uint8_t newVelocity, bool restoring) override;
    using VorModulator::ModulatorVoice::setNoteAndVelocity;
    void settingsChanged() override;
    // Per voice, the trigger once the layer voice has connected modulations.
    void trigger() override;
    void clear() override;
    void refreshDerivedValues() override {}
    void processControlRate() override;
    float getOutputValue(int output) override;

    // "Retrigger" as a voice operation: above 0.5 triggers when the gate is off, else releases when on.
    void applyRetrigger(float value);
    const Generator& getGenerator() const { return generator; }
    float getOutput() const { return output; }

private:
    VorADSR* envelope() const { return static_cast<VorADSR*>(module); }
    bool isGlobal() const;
    // The trigger from "Retrigger" or legato: the output jumps to the start level first.
    void retrigger();
    void applySegmentModes();

    Generator generator;
    float output = 0.0f;
    bool applyTimeChanges = true;
};

} // namespace Vor
