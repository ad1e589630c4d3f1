#pragma once
// Rotating-loudspeaker effect: the mono sum split into a low band and a horn band, each sent
// to two pickups whose gain and delay are swept by triangle LFOs, two fixed echoes, and a
// cross-mixed stereo pair blended by "Dry/Wet". Set up on the UI thread; its voices run on
// the audio thread, except construction and sample-rate changes (UI thread, which size the lines).

#include "dsp/effects/kernels/ClampedSvfLowPass.h"
#include "dsp/effects/kernels/TriangleLfo.h"
#include "engine/model/kinds/VorEffect.h"
#include "engine/modules/effects/EffectVoiceMemory.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vor {

class VorRotarySpeaker : public VorEffect {
public:
    class RotarySpeakerSettings;
    class Voice;

    static constexpr const char* kTag = "@RotarySpeaker";
    static constexpr int kBottomSpeed = 5;
    static constexpr int kTopSpeed = 6;
    static constexpr int kSplitFrequency = 7;
    static constexpr int kSplitRez = 8;
    static constexpr int kHornFrequency = 9;
    static constexpr int kHornRez = 10;
    static constexpr int kNumParameters = 11;
    // Hz per rotation per minute.
    static constexpr float kRpmToHz = 0.0166666675f;
    // The frequency display switches to kHz from here.
    static constexpr float kKiloHertzFrom = 1000.0f;

    // UI thread.
    VorRotarySpeaker(IVorInstrument* instrument, const std::string& uid);
    ~VorRotarySpeaker() override;

    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;
    // Its tail is the one-second tap lines; asleep, the rotors turn on.
    std::int64_t getSilenceHoldFrames() override;
    void advanceAsleep(int start, int length) override;

    // Any thread: the parameter laws at the current settings.
    float bottomRpmOf(float value) const;
    float topRpmOf(float value) const;
    float splitFrequencyOf(float value) const;
    float hornFrequencyOf(float value) const;

    RotarySpeakerSettings& getRotarySettings() { return *rotarySettings; }
    EffectVoiceMemory& getVoiceMemory() { return voiceMemory; }

private:
    // The texts of the speeds (RPM) and of the split and horn frequencies.
    std::string bottomSpeedText(int index, float value);
    std::string topSpeedText(int index, float value);
    std::string splitText(int index, float value);
    std::string hornText(int index, float value);

    std::unique_ptr<RotarySpeakerSettings> rotarySettings;
    EffectVoiceMemory voiceMemory;
};

// Stored under "pluginSettings"; relaxed atomics read by voices and displays.
class VorRotarySpeaker::RotarySpeakerSettings : public VorPlugin::Settings {
public:
    static constexpr float kDefaultMinLowSpeedRpm = 40.0f;
    static constexpr float kDefaultMaxLowSpeedRpm = 342.0f;
    static constexpr float kDefaultMinUpSpeedRpm = 48.0f;
    static constexpr float kDefaultMaxUpSpeedRpm = 400.0f;
    static constexpr float kDefaultMinSplitFrequency = 100.0f;
    static constexpr float kDefaultMaxSplitFrequency = 400.0f;
    static constexpr float kDefaultMinHornFrequency = 500.0f;
    static constexpr float kDefaultMaxHornFrequency = 1700.0f;

    RotarySpeakerSettings() { resetToDefaults(); }

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    // Defaults first, then every key present as a finite number.
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    std::atomic<float> minLowSpeedRpm;
    std::atomic<float> maxLowSpeedRpm;
    std::atomic<float> minUpSpeedRpm;
    std::atomic<float> maxUpSpeedRpm;
    std::atomic<float> minSplitFrequency;
    std::atomic<float> maxSplitFrequency;
    std::atomic<float> minHornFrequency;
    std::atomic<float> maxHornFrequency;
};

// Four LFOs, the split and horn low-passes, two echo lines (delay = their length, so one
// position serves read and write) and four one-second tap lines sharing a write position.
// A voice whose lines were refused passes its input through.
class VorRotarySpeaker::Voice : public VorPlugin::VorVoice {
public:
    static constexpr int kLfos = 4;
    static constexpr int kTapLines = 4;

    explicit Voice(Vudarar::VoiceOwner* owner);

    int getNumChannels() const override { return 2; }
    void setParameter(int index, float value) override;
    bool render(float** inputs, float** outputs, int start, int length) override;
    // LFO positions 0, 0.5, 0, 0.5 (steps kept); filters and lines silent.
    void clear() override;
    // A span skipped asleep: the LFOs step on by `frames`, from where the last rendered span left
    // them when the effect was cleared on falling asleep.
    void advanceSilent(int frames);
    // UI thread: the lines sized for `rate`, then the base behaviour.
    void setSampleRate(float rate) override;

    const Vudarar::Dsp::TriangleLfo& getLfo(int index) const { return lfos[index]; }
    const Vudarar::Dsp::ClampedSvfLowPass& getSplitFilter() const { return splitFilter; }
    const Vudarar::Dsp::ClampedSvfLowPass& getHornFilter() const { return hornFilter; }
    std::size_t getFirstEchoLength() const { return echo1.size(); }
    std::size_t getSecondEchoLength() const { return echo2.size(); }
    std::size_t getTapLineLength() const { return tapLength; }
    bool hasLines() const { return tapLength > 0; }
    std::size_t getMemoryBytes() const;

private:
    VorRotarySpeaker& rotary() const { return *static_cast<VorRotarySpeaker*>(getModule()); }
    void sizeLines(float rate);
    float readTap(int line, double delay) const;

    Vudarar::Dsp::TriangleLfo lfos[kLfos];
    // Where the LFOs stood after the last rendered span (a clear keeps their steps), and whether
    // a clear has reset them since.
    float renderedPositions[kLfos] = {};
    bool lfosResetSinceRender = false;
    Vudarar::Dsp::ClampedSvfLowPass splitFilter;
    Vudarar::Dsp::ClampedSvfLowPass hornFilter;
    std::vector<float> echo1;
    std::vector<float> echo2;
    std::vector<float> taps[kTapLines];
    std::size_t echo1Position = 0;
    std::size_t echo2Position = 0;
    std::size_t tapLength = 0;
    std::size_t tapPosition = 0;
};

} // namespace Vor
