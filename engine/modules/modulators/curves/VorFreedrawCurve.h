#pragma once
// Modulator playing a drawn curve of 512 steps at control rate, with looping, slave mode,
// jump modes, real-time recording of its "Input" and interactive deformers. Editing,
// deformers, playhead requests and the preview run on the UI thread; voices play the same
// steps on the audio thread (relaxed-atomic steps, never reallocated).

#include "engine/model/kinds/VorModulator.h"
#include "engine/modules/modulators/curves/CurveSteps.h"
#include "engine/modules/modulators/curves/VorFreedrawSettings.h"
#include "framework/platform/Clock.h"
#include "framework/ui/ISampleDataProviderInterface.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Vor {

class VorFreedrawCurve : public VorModulator, public Vudarar::ISampleDataProviderInterface {
public:
    class FreeDrawVoice;

    static constexpr const char* kTag = "lFreeDrawStepper";

    static constexpr int kTime = 7;
    static constexpr int kRetrigger = 8;
    static constexpr int kRecord = 9;
    static constexpr int kInput = 10;
    static constexpr int kLoop = 11;
    static constexpr int kPhase = 12;
    static constexpr int kSpeed = 13;
    static constexpr int kUnused = 14;
    static constexpr int kSlave = 15;
    static constexpr int kNumParameters = 16;

    enum LoopMode : std::int32_t { kOff = 0, kPlaythrough = 1, kForward = 2, kPingPong = 3 };
    static constexpr int kNumLoopModes = 4;

    static constexpr int kValueOutput = 0;
    static constexpr int kPlayheadOutput = 1;
    static constexpr int kNumDeformerKinds = 3;
    enum DeformerKind : std::int32_t { kPwmDeformer = 0, kSyncDeformer = 1, kClipDeformer = 2 };

    static constexpr double kLength = static_cast<double>(CurveSteps::kCount);
    static constexpr double kInvLength = 1.0 / kLength;
    // "Record" records while exactly this; "Retrigger", "Slave Mode" switch above kOnThreshold.
    static constexpr float kRecordOn = 1.0f;
    static constexpr float kOnThreshold = 0.5f;
    // A tick never moves more than this share of the curve.
    static constexpr float kMaxRate = 0.5f;
    // The most steps one recorded value may fill (the rest of the curve).
    static constexpr double kMaxRecordSteps = static_cast<double>(CurveSteps::kCount);

    // UI thread.
    VorFreedrawCurve(IVorInstrument* instrument, const std::string& uid);
    ~VorFreedrawCurve() override;

    VorFreedrawSettings& getFreedrawSettings() { return *freedrawSettings; }
    CurveSteps& getSteps() { return steps; }
    const CurveSteps& getSteps() const { return steps; }

    // The cycle time in seconds of a "Time" value: the tempo-synced time when tempo sync is on,
    // else minTime + (maxTime − minTime) t². Any thread.
    float timeFor(float value) const;
    // What a jump mode makes of `current` (0 current, 1 zero, 2 one, 3 first step, 4 last
    // step, 5 and 6 the curve at "Phase" and "Phase" + 1 taken as step positions). Any thread.
    float applyJumpMode(std::int64_t mode, float current) const;
    // A position in steps brought into 0 … 512 (not finite: 0). Any thread.
    static double wrapPosition(double position);

    // ---- Editing (UI thread).
    void clear() { steps.clear(); }
    void smooth() { steps.smooth(); }
    void normalize() { steps.normalize(); }
    void fractalize(float amount) { steps.fractalize(amount); }
    void randomize();
    // A random number of whole sine cycles reshaped by random smooth, fractalize and
    // self-composition passes, then normalized.
    void surpriseMe();
    // Every step replaced by the curve read at that step's value × 511.
    void composeWithItself();
    void drawStart(float x, float y) { steps.drawStart(x, y); }
    void drawMove(float x, float y) { steps.drawMove(x, y); }
    void drawEnd() { bumpWaveformVersion(); }

    // ---- Playhead (UI thread): output 1 of the first active voice; a write moves only it.
    float getPlayhead();
    void setPlayhead(float value);

    std::uint64_t getRecordedSteps() const { return recordIndex; }

    // ---- Module operations.
    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    // The base's, then recording: "Record" arms, "Input" records while "Record" is 1.0.
    void setParameter(int index, float value) override;
    void getProgramState(picojson::value& object, bool forState) override;
    // Zeroes the steps, takes "steps", then the base; raises the version and turns "Record" off.
    bool setProgramStateFromJson(const picojson::value& value, bool fromState) override;
    bool wantsParametersInProgramState() override { return false; }
    bool wantsParametersInState() override { return true; }
    int getNumModulationOutputs() override { return 2; }
    std::string getDefaultOutputName(int output) override;
    bool hasCustomOutputNames() override { return true; }
    void renderSubBlockReplacing(float**, float**, int, int) override {}
    void renderSubBlock(float**, float**, int, int) override {}
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;

    // ---- Preview and deformers (UI thread).
    int getNumWaveforms() override { return 1; }
    std::unique_ptr<Vudarar::SampleProvider> getWaveformProvider(int index, std::size_t numSamples,
                                                                 float cycles) override;
    std::string getName(int index) override;
    int getNumDeformers() override { return kNumDeformerKinds; }
    std::string getDeformerName(int index) override;
    int setCurrentDeformer(int index) override;
    int getCurrentDeformer() override { return deformerType; }
    bool createDeformer() override;
    void deleteDeformer() override { deformer.reset(); }
    void applyDeformer() override;
    bool deformStart(float x, float y) override;
    bool deformMove(float x, float y) override;
    bool deformEnd() override;
    bool isDeforming() override { return deformer != nullptr && deforming; }
    float getDeformedValue(const Vudarar::ICurveDisplayer::Curve& f, float x) override;

private:
    // The texts of Time (a duration, or a tempo division when synced) and Loop.
    std::string timeText(int index, float value);
    std::string loopText(int index, float value);

    void record(float value);

    std::unique_ptr<VorFreedrawSettings> freedrawSettings;
    CurveSteps steps;
    // Recording: on whichever thread sets "Input", one at a time.
    std::atomic<bool> recordArmed { false };
    Vudarar::SteadyClock::TimePoint lastRecordTime;
    std::uint64_t recordIndex = 0;
    float recordValue = 0.0f;
    // UI thread.
    std::int32_t deformerType = kPwmDeformer;
    std::unique_ptr<Vudarar::ICurveDisplayer::Deformer> deformer;
    bool deforming = false;
    std::array<float, CurveSteps::kCount> scratch {};
};

// One playback of the curve. Audio thread (built on the UI thread); a playhead request from
// the UI thread stores the seek, position and value and sets seekPending last.
class VorFreedrawCurve::FreeDrawVoice : public VorModulator::ModulatorVoice {
public:
    explicit FreeDrawVoice(Vudarar::VoiceOwner* owner) : ModulatorVoice(owner) {}

    void setParameter(int index, float value) override;
    void start() override;
    // The instance prepared again: the playback starts over from step 0 at the rate of the
    // current values, with the start value, as at the voice's start.
    void resetAux() override;
    // The trigger: playback from step 0, or held stopped without triggerAtStartup.
    void noteOn(int channel, int note, int velocity) override;
    void setBypassed(bool bypassed) override;
    void setTempo(float bpm) override;
    void setTempoSync(bool on) override;
    // New time ranges reach the rate before the next tick.
    void settingsChanged() override { rateDirty = true; }
    void refreshDerivedValues() override {}
    void processControlRate() override;
    float getOutputValue(int output) override;

    // UI thread: moves the playhead to `value` (a fraction of the curve) at the next tick.
    void requestSeek(float value);

    bool isStopped() const { return stopped; }
    bool isSlave() const { return slave; }
    std::int32_t getLoopMode() const { return loopMode; }
    float getRate() const { return rate; }
    double getIncrement() const { return increment; }
    double getPosition() const { return position.load(std::memory_order_relaxed); }
    float getValue() const { return value.load(std::memory_order_relaxed); }

private:
    VorFreedrawCurve* freedraw() const { return static_cast<VorFreedrawCurve*>(module); }
    float curveAt(double position) const;
    void computeRate();
    void restartFromZero(float newValue);

    float rate = 1.0f;
    std::atomic<double> position { 0.0 };
    double increment = 0.0;
    const CurveSteps* curve = nullptr;
    std::atomic<float> value { 0.0f };
    bool rateDirty = false;
    std::int32_t loopMode = kOff;
    bool stopped = false;
    bool slave = false;
    // "Retrigger" was above the threshold at its last notification.
    bool gateOn = false;
    std::atomic<bool> seekPending { false };
    std::atomic<float> seekPosition { 0.0f };
};

} // namespace Vor
