#pragma once
// Base of the sound sources of a layer: level, pan, pitch, tune, pitch shift,
// portamento, key tracking and fade-in, the oscillator settings, and the voice base
// that turns them into the numbers a concrete oscillator renders with. Set up on the
// UI thread; its voices start, tick and render on the audio thread without allocating.

#include "engine/model/VorPlugin.h"

#include <picojson.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

class VorOsc : public VorPlugin {
public:
    class OscSettings;
    class OscVoice;

    // ---- Parameters after the module base's Bypass and Tempo sync.
    static constexpr int kFadeinParameter = 2;
    static constexpr int kLevelParameter = 3;
    static constexpr int kPanParameter = 4;
    static constexpr int kPitchParameter = 5;
    static constexpr int kTuneParameter = 6;
    static constexpr int kPitchShiftParameter = 7;
    static constexpr int kPortamentoParameter = 8;
    static constexpr int kKeytrackLowParameter = 9;
    static constexpr int kKeytrackHighParameter = 10;
    static constexpr int kNumOscParameters = 11;
    // The oscillator's own parameters (indexes 3 … 10), stored as "ncop".
    static constexpr int kNumOwnParameters = 8;
    static constexpr int kFirstOwnParameter = 3;

    // ---- Program-state keys.
    static constexpr const char* kKeyTrackValidKey = "keyTrackValid";
    static constexpr const char* kOwnParameterCountKey = "ncop";

    // ---- Value scales.
    // Fade-in time in seconds: v³ × kFadeinSeconds.
    static constexpr float kFadeinSeconds = 0.1f;
    // Levels below this many dB display as this value.
    static constexpr float kLevelFloorDb = -150.0f;
    static constexpr float kDecibelsPerLog = 20.0f;
    static constexpr const char* kSilentLevelText = "-oo";
    // Pan and tune display in hundredths; tune spans ±50 cents around its centre.
    static constexpr float kHundred = 100.0f;
    static constexpr int kPanCentre = 50;
    static constexpr int kTuneCentreCents = 50;
    static constexpr float kTuneCentre = 0.5f;
    // Portamento time: (kPortamentoFloor + kPortamentoSpan × v) × maxPortaTime ms.
    static constexpr float kPortamentoFloor = 0.01f;
    static constexpr float kPortamentoSpan = 0.99f;
    static constexpr float kSemitonesPerOctave = 12.0f;
    static constexpr float kMillisecondsPerSecond = 1000.0f;
    static constexpr const char* kPortamentoOffText = "Off";
    // Key tracking covers notes 0 … kKeytrackNotes.
    static constexpr float kKeytrackNotes = 127.0f;
    // lastNote when no glide was set up since the start.
    static constexpr std::uint8_t kNoNote = 255;

    // UI thread: the module base, the settings object and the parameter values.
    VorOsc(IVorInstrument* instrument, const std::string& uid);
    ~VorOsc() override;

    // The module base's start; the next glide starts from no previous note.
    void start() override;

    int getNumInputs() override { return 0; }
    int getNumOutputs() override { return 2; }
    int getNumParameters() override { return kNumOscParameters; }
    // Bypass and Tempo sync, then Fadein ... Keytrack hi; a kind's table holds its own rows.
    const VorParameterTable& getBaseParameterTable() override;
    bool isParameterBipolar(int index) override;
    // "Pitch" snaps to whole semitones, key tracking and (when asked) pitch shift quantise.
    void filterParameterValue(int index, float& value) override;

    void getProgramState(picojson::value& object, bool forState) override;
    bool setProgramStateFromJson(const picojson::value& value, bool fromState) override;
    bool needsParameterPatch(const picojson::value& state) override;
    void patchParameterValues(picojson::value& values, const picojson::value& state) override;

    bool canHaveFeedbackPlugin() override { return true; }
    int getDefaultProcessingLevel() override { return kPerVoiceLevel; }

    OscSettings& getOscSettings() { return *oscSettings; }
    const OscSettings& getOscSettings() const { return *oscSettings; }

    std::uint8_t getLastNote() const { return lastNote.load(std::memory_order_relaxed); }
    void setLastNote(std::uint8_t note) { lastNote.store(note, std::memory_order_relaxed); }

    // ---- The value arithmetic (pure; any thread).
    // The portamento time in ms for "Portamento" v over `semitones` (0 for v = 0).
    static float portamentoTimeMs(float value, float maxPortaTime, bool fixedRate, float semitones);
    // trunc(trunc(T) × sampleRate × controlPeriodInverse / 1000) control periods.
    static std::uint32_t portamentoPeriods(float timeMs, float sampleRate, float controlPeriodInverse);
    // trunc(sampleRate × v³ × 0.1) samples of fade-in for "Fadein" v.
    static std::uint32_t fadeInSamples(float value, float sampleRate);
    // The whole semitone of "Pitch" v within [transposeMin, transposeMax].
    static std::int64_t pitchSemitones(float value, std::int64_t transposeMin, std::int64_t transposeMax);
    // trunc(v × n + 0.5) / n; v unchanged when n ≤ 0.
    static float snapToSteps(float value, double steps);

protected:
    // The rows of Fadein ... Keytrack hi, after the module base's Bypass and Tempo sync.
    static constexpr int kNumOscRows = kNumOscParameters - kFadeinParameter;
    static const VorParameterRow kOscRows[kNumOscRows];

    std::unique_ptr<OscSettings> oscSettings;
    std::atomic<std::uint8_t> lastNote { kNoNote };

private:
    // The rows' answers that depend on the settings or the project.
    std::pair<float, float> levelRange(int index);
    float normalizedLevel(int index, float value);
    std::string levelText(int index, float value);
    std::pair<float, float> pitchRange(int index);
    std::string pitchText(int index, float value);
    std::pair<float, float> pitchShiftRange(int index);
    std::string pitchShiftText(int index, float value);
    std::pair<float, float> portamentoRange(int index);
    std::string portamentoText(int index, float value);
    std::string keytrackText(int index, float value);
    static std::string fadeinText(float value);
    static std::string panText(float value);
    static std::string tuneText(float value);
};

inline constexpr VorParameterRow VorOsc::kOscRows[VorOsc::kNumOscRows] = {
    row("Fadein").shownAs(&VorOsc::fadeinText),
    row("Level")
        .byDefault(0.5f)
        .rangedBy(&VorParameterTable::memberRange<VorOsc, &VorOsc::levelRange>)
        .normalizedBy(&VorParameterTable::memberNormalize<VorOsc, &VorOsc::normalizedLevel>)
        .shownBy(&VorParameterTable::member<VorOsc, &VorOsc::levelText>),
    row("Pan").byDefault(0.5f).range(-VorOsc::kHundred, VorOsc::kHundred).shownAs(&VorOsc::panText),
    row("Pitch")
        .byDefault(0.5f)
        .rangedBy(&VorParameterTable::memberRange<VorOsc, &VorOsc::pitchRange>)
        .shownBy(&VorParameterTable::member<VorOsc, &VorOsc::pitchText>),
    row("Tune")
        .byDefault(VorOsc::kTuneCentre)
        .range(-static_cast<float>(VorOsc::kTuneCentreCents), static_cast<float>(VorOsc::kTuneCentreCents))
        .shownAs(&VorOsc::tuneText),
    row("Pitch Shift")
        .byDefault(0.5f)
        .rangedBy(&VorParameterTable::memberRange<VorOsc, &VorOsc::pitchShiftRange>)
        .shownBy(&VorParameterTable::member<VorOsc, &VorOsc::pitchShiftText>),
    row("Portamento")
        .rangedBy(&VorParameterTable::memberRange<VorOsc, &VorOsc::portamentoRange>)
        .shownBy(&VorParameterTable::member<VorOsc, &VorOsc::portamentoText>),
    row("Keytrack low")
        .range(0.0f, VorOsc::kKeytrackNotes)
        .shownBy(&VorParameterTable::member<VorOsc, &VorOsc::keytrackText>),
    row("Keytrack hi")
        .byDefault(1.0f)
        .range(0.0f, VorOsc::kKeytrackNotes)
        .shownBy(&VorParameterTable::member<VorOsc, &VorOsc::keytrackText>),
};

// The oscillator settings, stored under "pluginSettings"; a kind may chain its own
// settings in `extraSettings` (written into the same object, not owned). UI thread.
class VorOsc::OscSettings : public VorPlugin::Settings {
public:
    static constexpr std::int64_t kDefaultTransposeMin = -12;
    static constexpr std::int64_t kDefaultTransposeMax = 12;
    static constexpr std::int64_t kDefaultPitchMin = -48;
    static constexpr std::int64_t kDefaultPitchMax = 48;
    static constexpr float kDefaultMaxPortaTime = 400.0f;
    // 10^(g / 20) as e^(g × kDecibelToNeper).
    static constexpr double kDecibelToNeper = 0.115129254758358;

    static constexpr const char* kTransposeMinKey = "transposeMin";
    static constexpr const char* kTransposeMaxKey = "transposeMax";
    static constexpr const char* kPitchMinKey = "pitchMin";
    static constexpr const char* kPitchMaxKey = "pitchMax";
    static constexpr const char* kMaxPortaTimeKey = "maxPortaTime";
    static constexpr const char* kFixedRatePortamentoKey = "fixedRatePortamento";
    static constexpr const char* kGainBoostKey = "gainBoost";
    static constexpr const char* kSkipRenderingKey = "skipRenderingIfZeroLevel";
    static constexpr const char* kQuantizeKeyTrackKey = "quantizeKeyTrack";
    static constexpr const char* kQuantizePitchKey = "quantizePitch";
    // Read only: a symmetric range ±value.
    static constexpr const char* kTransposeRangeKey = "transposeRange";
    static constexpr const char* kPitchRangeKey = "pitchRange";

    static float gainBoostFactorFor(float gainBoostDb);

    using Vudarar::Serializable::setState;
    // The ten keys, then the chained settings' keys in the same object.
    void getState(picojson::value& value) override;
    // Defaults first; a missing "quantizeKeyTrack" or "quantizePitch" reads as false.
    // A value that is not an object changes nothing and answers false.
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    std::int64_t transposeMin = kDefaultTransposeMin;
    std::int64_t transposeMax = kDefaultTransposeMax;
    std::int64_t pitchMin = kDefaultPitchMin;
    std::int64_t pitchMax = kDefaultPitchMax;
    float maxPortaTime = kDefaultMaxPortaTime;
    bool fixedRatePortamento = false;
    float gainBoost = 0.0f;
    float gainBoostFactor = 1.0f;
    bool skipRenderingIfZeroLevel = false;
    bool quantizeKeyTrack = true;
    bool quantizePitch = false;
    VorPlugin::Settings* extraSettings = nullptr;

private:
    void resetOwnFields();
};

// The voice base of the sound sources: pitch and pitch-shift ratios, glide, fade-in,
// key tracking and pan gains for the concrete oscillator to render with. Audio thread.
class VorOsc::OscVoice : public VorPlugin::VorVoice {
public:
    // A linear gain ramp (the fade-in, and a second one the kinds use).
    struct Ramp {
        static constexpr std::uint32_t kInitialLength = 64;

        std::uint32_t length = kInitialLength;
        float reciprocal = 1.0f / static_cast<float>(kInitialLength);
        float target = 0.0f;
        float step = 0.0f;
        float current = 0.0f;
        std::uint32_t samples = 0; // samples left

        // The gain of the next sample.
        float next()
        {
            if (samples == 0)
                return current;
            --samples;
            current = samples == 0 ? target : current + step;
            return current;
        }
    };

    explicit OscVoice(Vudarar::VoiceOwner* owner);

    int getNumChannels() const override { return 2; }
    // The voice base's update (modulation), then one glide step.
    void update() override;
    void setParameter(int index, float value) override;
    // No glide is left over from a previous note.
    void start() override;
    void noteOn(int channel, int note, int velocity) override;
    void setNoteAndVelocity(std::uint8_t newNote, std::uint8_t newVelocity) override;
    // `legato`: the layer retriggers a held voice (glide forced by "portamentoRestoredVoices").
    void setNoteAndVelocity(std::uint8_t newNote, std::uint8_t newVelocity, bool legato);
    // Then, with "portamentoRestoredVoices", a forced glide to the present note.
    void resetFadeout() override;

    // Notifications of the layer: pitch bend changed, or anything else the pitch depends on.
    void onPitchBendChanged() { pitchDirty = true; }
    void onPitchBendChanged(float) override { pitchDirty = true; }
    void onPitchSourcesChanged() { pitchDirty = true; }
    // The oscillator kind takes the new pitch (called by the layer voice when pitchDirty).
    virtual void setPitch(std::uint8_t note, float keytrackedNote) {}

    // ---- What the kinds and the layer read.
    // The module's pan gains for this voice's "Pan", times gainBoostFactor × "Level".
    void getPanGains(float& left, float& right);
    // Semitones of pitch bend of this voice's channel in the owner layer.
    float getPitchBend();
    // 127 × lo + note × (hi − lo) with lo, hi the voice's key-track values.
    float getKeytrackValue(std::uint8_t note);
    bool shouldSkipRendering();
    void updatePitchOffset();
    void updatePitchShift();

    VorOsc* getOsc() const { return static_cast<VorOsc*>(module); }

    // ---- Glide.
    std::uint32_t glideLength = 0;
    float glideTarget = 0.0f;
    float glideStep = 0.0f;
    float glideOffset = 0.0f;
    std::uint32_t glideRemaining = 0;
    // ---- Ramps.
    Ramp fadeIn;
    Ramp auxRamp;
    // ---- Pitch.
    bool pitchDirty = true;
    float noteRatio = 1.0f;
    float pitchShiftRatio = 1.0f;
    float extraRatio = 1.0f;
    float frequencyRatio = 1.0f;

protected:
    // Plans the glide to `newNote` (see VorOsc); `force` glides even for a single held note.
    void setUpGlide(std::uint8_t newNote, bool force);
    void stepGlide();
    void replanGlide();
    void rememberGlideOffset();
    void startFadeIn();
    void updateFrequencyRatio() { frequencyRatio = noteRatio * pitchShiftRatio * extraRatio; }
    float valueOf(int index) const { return getModulationValue(index); }
    // Control periods of a glide over `semitones` at the voice's "Portamento".
    std::uint32_t glidePeriodsFor(float semitones);
    IVorLayer* layer() const { return module->getOwnerLayer(); }
    bool isMonoLayer() const;

    // Set while the voice base's start sends the parameter values.
    bool starting = false;
};
