#pragma once
// The stereo echo: two interpolated lines with a four-gain feedback matrix (cross-mixed,
// linked or free), a four-pole damping filter in the loop or only in the feedback path, the
// custom feedback module's voice run inside the loop, a clip on what the lines take in, an
// input balance, tempo-synced times, and the "Capture Only" and "Frozen" modes. Set up on
// the UI thread; its voices run on the audio thread.

#include "dsp/filters/DelayDampingFilter.h"
#include "engine/model/voices/DryWetDezipper.h"
#include "engine/model/kinds/VorEffect.h"
#include "engine/modules/effects/builtin/time/StereoDelayLines.h"
#include "framework/threading/MainTimer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace Vor {

class VorDelay : public VorEffect {
public:
    class DelaySettings;
    class Voice;

    static constexpr const char* kTag = "@Delay";

    // ---- Own parameters.
    static constexpr int kLeftDelay = 5;
    static constexpr int kRightDelay = 6;
    static constexpr int kFeedbackLeft = 7;
    static constexpr int kDamping = 8;
    static constexpr int kFilterType = 9;
    static constexpr int kCrossMix = 10;
    static constexpr int kPostFeedbackFilter = 11;
    static constexpr int kProcessMode = 12;
    static constexpr int kLeftEnabled = 13;
    static constexpr int kRightEnabled = 14;
    static constexpr int kFeedbackRight = 15;
    static constexpr int kFeedbackLeftToRight = 16;
    static constexpr int kFeedbackRightToLeft = 17;
    static constexpr int kInputBalance = 18;
    static constexpr int kNumParameters = 19;
    static constexpr int kNumOwnParameters = kNumParameters - kNumEffectParameters;

    // ---- Process modes ("Process Mode" v gives trunc(2v + 0.5)).
    static constexpr int kNormalMode = 0;
    static constexpr int kCaptureOnlyMode = 1;
    static constexpr int kFrozenMode = 2;
    static constexpr float kModeScale = 2.0f;
    static constexpr float kModeRounding = 0.5f;

    // ---- Feedback modes ("feedbackMode").
    static constexpr std::int64_t kCrossMixFeedback = 0;
    static constexpr std::int64_t kLinkedFeedback = 1;
    static constexpr std::int64_t kMatrixFeedback = 2;

    // ---- Laws.
    static constexpr float kMillisecondsToSeconds = 0.001f;
    static constexpr float kSwitchThreshold = 0.5f;
    static constexpr float kBipolarRange = 100.0f;
    // "Damping" maps to a note of the default tuning: 127 × (0.7 + 0.3 v) for the low-pass,
    // 127 × (0.3 + 0.7 (1 − v)) for the high-pass.
    static constexpr float kHighestNote = 127.0f;
    static constexpr float kLowPassNoteBase = 0.7f;
    static constexpr float kLowPassNoteSpan = 0.3f;
    static constexpr float kHighPassNoteBase = 0.3f;
    static constexpr float kHighPassNoteSpan = 0.7f;

    static int processModeOf(float value);

    // UI thread.
    VorDelay(IVorInstrument* instrument, const std::string& uid);
    ~VorDelay() override;

    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    bool isParameterBipolar(int index) override;
    // The two times: their range and text follow the settings' times (synced: the division),
    // and a time in ms normalises by inverting that law.
    std::pair<float, float> delayTimeRange(int index);
    float normalizedDelayTime(int index, float value);
    std::string delayTimeText(int index, float value);
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    bool shouldClearOnTransportStart() override;
    bool shouldClearOnTransportStop() override;
    // Audio thread: the longest line of the voices; never in the capture and frozen modes,
    // whose lines hold what they keep without passing it to the output.
    std::int64_t getSilenceHoldFrames() override;
    const VorPluginInfo* getPluginInfo() override;
    float getDryWetDezipperTime() override;

    // UI thread: a started delay has the main timer grow its voices' lines to the synced times.
    void start() override;
    void stop() override;

    DelaySettings& getDelaySettings() { return *delaySettings; }
    // The time in seconds of a "Left delay"/"Right delay" value without tempo sync.
    float getUnsyncedTime(float value) const;
    // The longest time in seconds a synced side reaches at the host's tempo: the longest
    // division of the table in use (0 without one).
    float getLongestSyncedTime() const;

private:
    // Main timer (UI thread): with tempo sync on, grows every voice's lines to the synced times.
    bool growLinesForTempo(void*&);

    std::unique_ptr<DelaySettings> delaySettings;
    Vudarar::MainTimer::CallID linesCall;
};

// Stored under "pluginSettings"; relaxed atomics that the voices read at each span.
class VorDelay::DelaySettings : public VorPlugin::Settings {
public:
    static constexpr float kDefaultMinDelayTime = 1.0f;
    static constexpr float kDefaultMaxDelayTime = 500.0f;
    // Longest time the lines are sized for, in ms.
    static constexpr float kLongestDelayTime = 60000.0f;
    // Samples the lines hold beyond the longest synced time, so that it is reached uncapped.
    static constexpr double kSyncedHeadroomSamples = 2.0;
    static constexpr float kDefaultDryWetDezipperTime = 50.0f;
    static constexpr float kDefaultDelayDezipperTime = 0.0f;
    static constexpr float kDefaultCrossMixDezipperTime = 0.0f;
    static constexpr float kDefaultFeedbackLimit = 0.98f;
    static constexpr float kDefaultClippingValueDb = 6.0206f;
    static constexpr float kMinClippingValueDb = -60.0f;
    static constexpr float kMaxClippingValueDb = 24.0f;
    // e^(dB × this) is the linear gain of a level in dB.
    static constexpr float kDbToGainExponent = 0.115129255f;

    DelaySettings() { resetToDefaults(); }

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    // Keys absent, of another type or not finite keep their defaults; the times, the limit
    // and the clipping level are held to their ranges. Always true.
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    std::atomic<bool> clearOnTransportStop;
    std::atomic<bool> clearOnTransportStart;
    std::atomic<float> minDelayTime;
    std::atomic<float> maxDelayTime;
    std::atomic<float> dryWetDezipperTime;
    std::atomic<float> delayDezipperTime;
    std::atomic<float> crossMixDezipperTime;
    std::atomic<float> feedbackLimit;
    std::atomic<float> clippingValueDb;
    // Derived from clippingValueDb, never stored: the bound C of every line write.
    std::atomic<float> clippingGain;
    std::atomic<bool> hasFilter;
    std::atomic<std::int64_t> feedbackMode;

private:
    void updateClippingGain();
};

// Two lines read d + 1 samples behind their write position. Allocated with 32-byte alignment
// for the filter's vectors. Audio thread, except settingsChanged and setSampleRate (UI thread).
class alignas(32) VorDelay::Voice : public VorEffect::VoiceWithDryWetDezipper<VorPlugin::VorVoice> {
public:
    using Base = VorEffect::VoiceWithDryWetDezipper<VorPlugin::VorVoice>;
    using DampingFilter = Vudarar::Dsp::DelayDampingFilter;

    explicit Voice(Vudarar::VoiceOwner* owner);

    int getNumChannels() const override { return 2; }
    // Always true.
    bool render(float** inputs, float** outputs, int start, int length) override;
    void setParameter(int index, float value) override;
    // UI thread: lines grown for the settings, targets, coefficients and jumps.
    void settingsChanged() override;
    // UI thread: lines grown for the new rate before the base re-applies every parameter.
    void setSampleRate(float rate) override;
    void setTempo(float bpm) override;
    void setTempoSync(bool on) override;
    // Smoothers jump to their targets, lines and filter states go silent; never allocates.
    void clear() override;
    // UI thread: the lines grow to hold "maxDelayTime" and, with tempo sync on, the longest
    // synced time at the host's tempo (both at most kLongestDelayTime).
    void growLines(float rate);

    // ---- Read by tests and benchmarks.
    StereoDelayLines& getLines() { return lines; }
    const DryWetDezipper& getLeftDelay() const { return leftDelay; }
    const DryWetDezipper& getRightDelay() const { return rightDelay; }
    const DampingFilter& getFilter() const { return filter; }
    int getProcessMode() const { return processMode; }
    struct Gains {
        float ll = 0.0f;
        float rr = 0.0f;
        float lr = 0.0f;
        float rl = 0.0f;
    };
    const Gains& getFeedbackGains() const { return gains; }
    struct Balance {
        float ll = 1.0f;
        float rl = 0.0f;
        float lr = 0.0f;
        float rr = 1.0f;
    };
    const Balance& getBalance() const { return balance; }

private:
    struct Span;
    template <bool Frozen, bool PostFeedbackFilter, bool Filtered>
    void renderLoop(const Span& span);
    void renderCaptureOnly(float** inputs, float** outputs, int start, int length);

    VorDelay& delay() const { return *static_cast<VorDelay*>(getModule()); }
    void updateDelayTarget(bool left);
    void updateDelayTargets();
    void updateDelayCoefficient();
    void updateFilterFrequency();
    void updateBalance(float value);
    void updateFeedbackGains();
    float valueOf(int index) const { return getModulationValue(index); }

    DampingFilter filter;
    Gains gains;
    Balance balance;
    DryWetDezipper leftDelay;
    DryWetDezipper rightDelay;
    StereoDelayLines lines;
    std::atomic<bool> gainsDirty { true };
    bool highPass = false;
    std::int32_t processMode = kNormalMode;
};

} // namespace Vor
