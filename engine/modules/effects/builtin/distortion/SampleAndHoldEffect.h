#pragma once
// Stereo sample and hold whose capture rate is a musical pitch: a base note (the "Base"
// parameter or the played note) transposed, divided by 1, 2, 4 or 8 and optionally bent by
// the channel's pitch bend; directly or at four times the rate through two half-band stages.
// Set up on the UI thread; its voices, the pitch-bend handler and the control tick run on
// the audio thread.

#include "dsp/effects/kernels/Decimator5.h"
#include "dsp/oscillators/VSimd.h"
#include "engine/model/kinds/VorEffect.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Vudarar {
class TuningScale;
}

namespace Vor {

class SampleAndHoldEffect : public VorEffect {
public:
    class SampleAndHoldSettings;
    class Voice;

    static constexpr const char* kTag = "@SampleAndHoldFX";
    static constexpr int kSrc = 5;
    static constexpr int kBase = 6;
    static constexpr int kCoarse = 7;
    static constexpr int kFine = 8;
    static constexpr int kShift = 9;
    static constexpr int kNumParameters = 10;
    static constexpr int kChannels = 16;

    // ---- Laws.
    static constexpr float kSrcSteps = 3.0f;
    static constexpr float kHighestNote = 127.0f;
    // Coarse and Shift span ±24 semitones over 0..1; Fine ±0.5 semitone shown in cents.
    static constexpr float kSemitoneSpan = 48.0f;
    static constexpr int kSemitoneOffset = 24;
    static constexpr float kFineCentre = 0.5f;
    static constexpr float kCentsPerUnit = 100.0f;
    static constexpr int kCentsOffset = 50;
    static constexpr float kSemitonesPerOctave = 12.0f;

    static int srcIndexOf(float value);
    static float srcFactorOf(float value);
    static int coarseOf(float value);
    static float fineOf(float value) { return value - kFineCentre; }
    static float shiftOf(float value) { return kSemitoneSpan * value - static_cast<float>(kSemitoneOffset); }

    // UI thread.
    SampleAndHoldEffect(IVorInstrument* instrument, const std::string& uid);
    ~SampleAndHoldEffect() override;

    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    bool isParameterBipolar(int index) override;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;
    // Its tail is one hold period and the half-band stages; asleep, the capture clock runs on.
    std::int64_t getSilenceHoldFrames() override;
    void advanceAsleep(int start, int length) override;

    // Audio thread: the channel's bend in semitones from the instrument's ranges, then the voices.
    void pitchBend(int channel, float value) override;
    // Audio thread: the owner layer's bend of every channel, then the common tick.
    void processControlRate() override;

    // Audio thread: 2^(bend / 12) of the channel, recomputed when the cached ratio is 0.
    float getPitchBendRatio(int channel);
    float getPitchBendSemitones(int channel) const { return bend[clampChannel(channel)]; }

    bool isOversampled() const;
    bool followsNotesPitch() const;
    bool followsPitchBend() const;
    bool usesGlobalTuningScale() const;

private:
    // The texts of Base (a note name), Coarse and Fine (semitones and cents) and Shift.
    std::string baseText(int index, float value);
    static std::string coarseText(float value);
    static std::string fineText(float value);
    static std::string shiftText(float value);

    static int clampChannel(int channel) { return channel < 0 ? 0 : (channel >= kChannels ? kChannels - 1 : channel); }

    std::unique_ptr<SampleAndHoldSettings> holdSettings;
    float bend[kChannels] = {};
    float bendRatio[kChannels] = { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                   1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
};

// Stored under "pluginSettings"; relaxed atomics read live by the voices.
class SampleAndHoldEffect::SampleAndHoldSettings : public VorPlugin::Settings {
public:
    SampleAndHoldSettings() { resetToDefaults(); }

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    // All four false, then every key present as a boolean.
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    std::atomic<bool> oversample;
    std::atomic<bool> followNotesPitch;
    std::atomic<bool> followPitchBend;
    std::atomic<bool> useGlobalTuningScale;
};

// Countdown and period in samples, the held pair, and two half-band stages over (L, R, 0, 0).
// Allocated with 32-byte alignment for its vectors. Audio thread.
class alignas(32) SampleAndHoldEffect::Voice : public VorPlugin::VorVoice {
public:
    static constexpr int kSubSteps = 4;
    static constexpr float kSubStep = 0.25f;
    static constexpr float kInitialBaseFrequency = 440.0f;
    // More than the half-band stages hold of their input.
    static constexpr std::int64_t kStageTailFrames = 64;
    // A hold period this long (a rate near zero) keeps the effect awake.
    static constexpr float kLongestTailFrames = 1.0e12f;

    explicit Voice(Vudarar::VoiceOwner* owner) : VorPlugin::VorVoice(owner) {}

    int getNumChannels() const override { return 2; }
    void setParameter(int index, float value) override;
    bool render(float** inputs, float** outputs, int start, int length) override;
    void noteOn(int channel, int note, int velocity) override;
    void setNoteAndVelocity(std::uint8_t newNote, std::uint8_t newVelocity) override;
    // The stages and held values to 0; countdown and period stay.
    void clear() override;
    // A span skipped asleep: the capture countdown runs on by `frames`, as rendering does.
    void advanceSilent(int frames);
    // Frames after which nothing of the input is left: one hold period and the stages' memory
    // (kNeverSleeps for a period over kLongestTailFrames).
    std::int64_t getTailFrames() const;
    // Ratio and period from the values just applied, then the held values cleared.
    void refreshDerivedValues() override;
    void trigger() override;

    float getPeriod() const { return period; }
    float getCountdown() const { return countdown; }
    float getBaseFrequency() const { return baseFrequency; }
    float getTranspositionRatio() const { return ratio; }
    float getSrcFactor() const { return srcFactor; }

private:
    SampleAndHoldEffect& hold() const { return *static_cast<SampleAndHoldEffect*>(getModule()); }
    const Vudarar::TuningScale& scale() const;
    void followNote(int playedNote);
    void updateRatio();
    void updatePeriod(float bendRatio);
    void recomputeAtStart();
    // The ratio and period from the values and the pitch bend, before a span.
    void updateClock();
    void renderPlain(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int length, float w);
    void renderOversampled(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int length,
                           float w);

    Vudarar::Dsp::Decimator5<Vudarar::Dsp::Float4> stageA;
    Vudarar::Dsp::Decimator5<Vudarar::Dsp::Float4> stageB;
    Vudarar::Dsp::Float4 heldVector {};
    float srcFactor = 1.0f;
    float coarse = 0.0f;
    float fine = 0.0f;
    float shift = 0.0f;
    float baseFrequency = kInitialBaseFrequency;
    float ratio = 1.0f;
    float countdown = 0.0f;
    float period = 1.0f;
    float heldLeft = 0.0f;
    float heldRight = 0.0f;
    bool rateChanged = true;
    bool ratioChanged = true;
};

} // namespace Vor
