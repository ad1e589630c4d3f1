#pragma once
// LFO modulator with seven shapes (two random), a phase warp, a free or tempo-synced rate,
// start phases, retriggering by notes, legato and a parameter, a one-shot mode, a fade-in and
// a preview curve. Set up on the UI thread, which also reads the display and the preview;
// voices and the module's note-on retrigger run on the audio thread.

#include "dsp/oscillators/ExtendedLfo.h"
#include "engine/model/kinds/VorModulator.h"
#include "framework/state/SettingsTable.h"
#include "framework/ui/ISampleDataProviderInterface.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vor {

class VorLFOExt : public VorModulator, public Vudarar::ISampleDataProviderInterface {
public:
    class VorLfoSettingsX;
    class Voice;
    class Preview;
    using Lfo = Vudarar::Dsp::ExtendedLfo<float>;

    static constexpr const char* kTag = "lLFX";

    // ---- Parameters after the modulator base's.
    static constexpr int kShape = 7;
    static constexpr int kMin = 8;
    static constexpr int kMax = 9;
    static constexpr int kSpeed = 10;
    static constexpr int kSpeedMultiplier = 11;
    static constexpr int kRandomPhase = 12;
    static constexpr int kRetrigger = 13;
    static constexpr int kShapeControl = 14;
    static constexpr int kOneShot = 15;
    static constexpr int kFadeIn = 16;
    static constexpr int kLegatoRetrigger = 17;
    static constexpr int kNoteOnRetrigger = 18;
    static constexpr int kNumParameters = 19;

    static constexpr float kSwitchThreshold = 0.5f;
    static constexpr int kSwitchSteps = 2;
    static constexpr int kMultiplierSteps = 9;
    static constexpr float kDefaultSpeed = 0.25f;
    static constexpr float kDefaultSpeedMultiplier = 0.5f;
    static constexpr float kDefaultShapeControl = 0.5f;
    // A one-shot runs one full phase cycle.
    static constexpr float kOneShotSpan = 2.0f;
    // What switching "OneShot" off does.
    enum OneShotOffMode : std::int64_t {
        kClearOneShot = 0,
        kClearAndRetrigger = 1,
        kClearAndRetriggerUnlessHeld = 2,
        kRetriggerAfterFinished = 3,
    };

    // UI thread.
    VorLFOExt(IVorInstrument* instrument, const std::string& uid);
    ~VorLFOExt() override;

    VorLfoSettingsX& getLfoSettings() { return *lfoSettings; }
    const VorLfoSettingsX& getLfoSettings() const { return *lfoSettings; }

    // Cycles per tick of a "Speed" and a "Speed x" value.
    float cyclesPerTick(float speed, float multiplier);
    // Fade-in seconds of a "FadeIn" value.
    float fadeInSeconds(float value) const;

    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    // Shape's steps follow the shape list, Speed's the tempo divisions while synced; the rest the table's.
    int getParameterNumSteps(int index) override;
    bool isParameterBipolar(int index) override;
    // The module base's, then a new preview version for "Shape", "Min", "Max" and "Shape Control".
    void setParameter(int index, float value) override;
    void renderSubBlockReplacing(float**, float**, int, int) override {}
    void renderSubBlock(float**, float**, int, int) override {}
    // Audio thread: at a global level with "NoteOn Retrig" on, every active voice restarts;
    // otherwise nothing. Note-offs are ignored.
    void noteOn(int channel, int note, int velocity) override;
    void noteOff(int channel, int note, int velocity) override {}
    void processMidiEvent(const unsigned char* bytes) override;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;

    // ---- Preview (UI thread).
    int getNumWaveforms() override { return static_cast<int>(Lfo::kNumShapes); }
    std::unique_ptr<Vudarar::SampleProvider> getWaveformProvider(int index, std::size_t numSamples,
                                                                 float cycles) override;
    std::string getName(int index) override;

private:
    // The texts of Shape, Speed (a rate, or a tempo division when synced) and FadeIn.
    std::string shapeText(int index, float value);
    std::string speedText(int index, float value);
    std::string fadeInText(int index, float value);

    std::unique_ptr<VorLfoSettingsX> lfoSettings;
};

// The rate range, start phases, shape list, preview steps and fade-in and retrigger rules,
// stored under "pluginSettings". Written on the UI thread; voices read them on the audio thread
// (the shape list is published whole and freed once no voice reads it).
class VorLFOExt::VorLfoSettingsX : public VorPlugin::Settings {
public:
    static constexpr float kDefaultMinFreq = 0.1f;
    static constexpr float kDefaultMaxFreq = 20.0f;
    static constexpr std::array<float, Lfo::kNumShapes> kDefaultStartPhases { -1.0f, -1.0f, 0.0f, -0.5f,
                                                                            -1.0f, -1.0f, -1.0f };
    static constexpr const char* kDefaultShapes = "[0, 1, 2, 3, 4, 5, 6]";
    static constexpr std::int64_t kDefaultRandomCycles = 16;
    static constexpr float kDefaultMaxFadeinTime = 10.0f;

    VorLfoSettingsX();
    ~VorLfoSettingsX() override;

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    // Defaults first, then each present key; the shape text is parsed and rewritten.
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    // Parses `text` into a new shape list, publishes it and stores the list back as text.
    void setShapes(const std::string& text);
    const std::string& getShapes() const { return shapes; }
    // A copy of the published list (not on the audio thread: it allocates).
    std::vector<std::int64_t> getShapeList() const;
    // The shape id a "Shape" value selects: the nearest list entry (id 0 for an empty list). Lock-free.
    std::uint32_t shapeFor(float value) const;
    // The list's length. Lock-free.
    int getNumShapes() const;

    float getMinFreq() const { return minFreq.load(std::memory_order_relaxed); }
    float getMaxFreq() const { return maxFreq.load(std::memory_order_relaxed); }
    // Start phase of shape `id`; the phase start for ids beyond the table.
    float getStartPhase(std::uint32_t id) const;
    std::int64_t getRandomCycles() const { return randomCycles.load(std::memory_order_relaxed); }
    float getMaxFadeinTime() const { return maxFadeinTime.load(std::memory_order_relaxed); }
    bool restartsFadeinOnRetrigger() const { return restartFadeinOnRetrigger.load(std::memory_order_relaxed); }
    std::int64_t getOneShotOffMode() const { return retriggerWhenDisablingOneShot.load(std::memory_order_relaxed); }
    void setMaxFadeinTime(float seconds) { maxFadeinTime.store(seconds, std::memory_order_relaxed); }
    void setRestartFadeinOnRetrigger(bool on) { restartFadeinOnRetrigger.store(on, std::memory_order_relaxed); }
    void setOneShotOffMode(std::int64_t mode) { retriggerWhenDisablingOneShot.store(mode, std::memory_order_relaxed); }

private:
    using ShapeList = std::vector<std::int64_t>;

    // The scalar fields' rows; the start phases and the shape text are read by the settings' own rules.
    static const Vudarar::SettingsTable<VorLfoSettingsX>& table();
    void restoreDefaults();
    void publish(const ShapeList* next);

    std::atomic<float> minFreq { kDefaultMinFreq };
    std::atomic<float> maxFreq { kDefaultMaxFreq };
    std::array<std::atomic<float>, Lfo::kNumShapes> startPhases;
    std::string shapes;
    std::atomic<std::int64_t> randomCycles { kDefaultRandomCycles };
    std::atomic<float> maxFadeinTime { kDefaultMaxFadeinTime };
    std::atomic<bool> restartFadeinOnRetrigger { true };
    std::atomic<std::int64_t> retriggerWhenDisablingOneShot { kClearOneShot };
    std::atomic<const ShapeList*> shapeList { nullptr };
    mutable std::atomic<std::uint64_t> readers { 0 };
};

// One LFO with its fade-in and one-shot countdown. Audio thread (built on the UI thread).
class VorLFOExt::Voice : public VorModulator::ModulatorVoice {
public:
    explicit Voice(Vudarar::VoiceOwner* owner) : ModulatorVoice(owner) {}

    void setParameter(int index, float value) override;
    void start() override;
    // Per voice, once the layer voice has connected modulations: the cycle starts again with
    // the modulated values (a global voice keeps the start of its own).
    void trigger() override;
    void setNoteAndVelocity(std::uint8_t newNote, std::uint8_t newVelocity, bool restoring) override;
    using VorModulator::ModulatorVoice::setNoteAndVelocity;
    // The instance prepared again: the cycle and its fade-in start as at the voice's start.
    void resetAux() override
    {
        ModulatorVoice::resetAux();
        retrigger(true);
    }
    void setTempo(float bpm) override { updateIncrement(); }
    void setTempoSync(bool on) override { updateIncrement(); }
    void refreshDerivedValues() override {}
    void processControlRate() override;
    float getOutputValue(int output) override;
    // "Mod amount" × the fade level; bypassed, the neutral depth × the fade level when bipolar.
    float getOutputAmount() override;

    // Restarts the cycle at the shape's start phase (or a random one); with `restartFade` the fade-in too.
    void retrigger(bool restartFade);

    const Lfo& getLfo() const { return lfo; }
    float getFadeLevel() const { return fadeLevel; }
    float getFadeIncrement() const { return fadeIncrement; }
    float getValue() const { return value; }
    float getOneShotRemaining() const { return oneShotRemaining; }
    bool isOneShotActive() const { return oneShotActive; }

private:
    VorLFOExt* lfoModule() const { return static_cast<VorLFOExt*>(module); }
    void updateIncrement();
    void oneShotSwitchedOff();

    Lfo lfo;
    float fadeLevel = 0.0f;
    float fadeIncrement = 1.0f;
    float value = 0.0f;
    float oneShotRemaining = 0.0f;
    bool oneShotActive = false;
};

// The preview of the selected shape: its own LFO and random state, rebuilt when the module's
// waveform version moves. UI thread.
class VorLFOExt::Preview : public Vudarar::SampleProvider {
public:
    static constexpr std::uint64_t kRandomSeed = 568731;

    Preview(VorLFOExt& module, std::size_t numSamples, float cycles);

    std::size_t getNumSamples() const override { return numSamples; }
    // Every call runs the preview LFO one tick, whatever the index.
    float getSample(std::size_t index) const override;
    void beginDisplay() override { rewind(); }
    void refresh() override;
    // The random sequence starts again; the phase runs on.
    void rewind();

    const Lfo& getLfo() const { return lfo; }
    float getStep() const { return step; }

private:
    VorLFOExt& module;
    mutable Lfo lfo;
    std::size_t numSamples;
    float step;
    mutable std::uint64_t randomState = kRandomSeed;
};

} // namespace Vor
