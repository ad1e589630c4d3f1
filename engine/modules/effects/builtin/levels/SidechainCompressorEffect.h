#pragma once
// The detector half of a sidechain pair: computes a compressor gain for every sample of its
// rack's signal and leaves the audio unchanged. The gains go to linked sidechain gain effects
// through `gainBuffer`, the detector level and the reduction to two modulation outputs, and
// the static curve to panel displays. Set up on the UI thread; its one global voice runs on
// the audio thread.

#include "dsp/effects/kernels/SidechainGainComputer.h"
#include "engine/model/voices/DryWetDezipper.h"
#include "engine/model/kinds/VorEffect.h"
#include "engine/modules/midiplayers/VorZmodSource.h"
#include "framework/ui/ISampleDataProviderInterface.h"

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Vor {

class SidechainCompressorEffect : public VorEffect, public VorZmodSource, public Vudarar::ISampleDataProviderInterface {
public:
    class VorSidechainCompressorSettings;
    class Voice;

    static constexpr const char* kTag = "@SidechainCompressor";
    static constexpr const char* kCurveName = "Sidechain Compressor";
    enum Parameter { kAttack = 5, kRelease, kWindow, kThreshold, kRatio, kAutogain, kRange, kUpwards, kKneeWidth };
    static constexpr int kNumParameters = 14;
    static constexpr int kRmsOutput = 0;
    static constexpr int kReductionOutput = 1;
    static constexpr float kUpwardsAbove = 0.5f;
    static constexpr float kNeperPerDb = Vudarar::Dsp::SidechainGainComputer::kNeperPerDb;

    // UI thread: the gain buffer is sized here, once, to the longest span, all 1.0.
    SidechainCompressorEffect(IVorInstrument* instrument, const std::string& uid);
    ~SidechainCompressorEffect() override;

    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    // The base's, then a new curve version for the parameters that shape it.
    void setParameter(int index, float value) override;
    // The base start, then every gain back to 1.0 while no block renders.
    void start() override;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;

    int getNumWaveforms() override { return 1; }
    std::unique_ptr<Vudarar::SampleProvider> getWaveformProvider(int index, std::size_t numSamples,
                                                                 float cycles) override;
    std::string getName(int) override { return kCurveName; }
    // Point `index` of `numPoints` of the static curve at the stored values, within 0..1.
    float curvePoint(std::size_t index, std::size_t numPoints);

    // Plain values of the own parameters from the settings. Any thread.
    float attackMs(float value) const;
    float releaseMs(float value) const;
    float windowMs(float value) const;
    float thresholdDb(float value) const;
    float slopeOf(float value) const;
    float makeupFactorOf(float value) const;
    float rangeDb(float value) const;
    float kneeDb(float value) const;
    // The rows' texts, and the ranges and normalisation the settings give the times, the
    // threshold, the range, the knee and (by the direction) the ratio.
    std::string timeText(int index, float value);
    std::string thresholdText(int index, float value);
    std::string ratioText(int index, float value);
    std::string rangeText(int index, float value);
    std::string kneeText(int index, float value);
    std::pair<float, float> settingsRange(int index);
    float normalizedBySettings(int index, float value);
    VorSidechainCompressorSettings& getCompressorSettings() { return *compressorSettings; }

    // Audio thread: the gains of the last span, from index 0; entries beyond getGainCount() are stale.
    const float* getGains() const { return gainBuffer.data(); }
    int getGainCount() const { return gainCount.load(std::memory_order_acquire); }
    int getGainCapacity() const { return static_cast<int>(gainBuffer.size()); }

private:
    friend class Voice;

    std::unique_ptr<VorSidechainCompressorSettings> compressorSettings;
    std::vector<float> gainBuffer;
    std::atomic<int> gainCount { 0 };
};

// The 22 stored settings; "legacyRatio" is true after a restore without the key.
class SidechainCompressorEffect::VorSidechainCompressorSettings : public VorPlugin::Settings {
public:
    VorSidechainCompressorSettings() { resetToDefaults(); }

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    float get(const std::atomic<float>& field) const { return field.load(std::memory_order_relaxed); }

    // The slopes at the ends of the ratio range, of the default ratios.
    static constexpr float kDefaultMinSlope = 1.0f;
    static constexpr float kDefaultMaxSlope = 0.25f;

    std::atomic<bool> legacyRatio;
    std::atomic<float> minAttack, maxAttack, minRelease, maxRelease, minWindow, maxWindow, minThreshold, gainScale,
        autogainDezipper, ratioDezipper, minRatio, maxRatio, minMakeupGain, maxMakeupGain, minRange, maxRange,
        maxKneeDb, rmsZmodScale, uiLowRange, uiHighRange;
    std::atomic<float> minSlope;
    std::atomic<float> maxSlope;
};

// Per sample: the slope smoother, the gain law, the makeup smoother; writes the gains of the
// span from index 0 and publishes the outputs after it. Audio thread.
class SidechainCompressorEffect::Voice : public VorPlugin::VorVoice {
public:
    explicit Voice(Vudarar::VoiceOwner* owner);

    int getNumChannels() const override { return 2; }
    void setParameter(int index, float value) override;
    bool render(float** inputs, float** outputs, int start, int length) override;
    // The detector as new (the envelope back to 0 dB, the RMS window empty), both smoothers at
    // their targets.
    void clear() override;
    void settingsChanged() override;
    void setSampleRate(float rate) override;

    const Vudarar::Dsp::SidechainGainComputer& getComputer() const { return computer; }
    float getMakeup() const { return makeup.currentMix; }

private:
    void updateMakeup();
    void updateCoefficients();
    SidechainCompressorEffect* compressor() const { return static_cast<SidechainCompressorEffect*>(module); }

    Vudarar::Dsp::SidechainGainComputer computer;
    float threshold = 0.0f;
    float makeupFactor = 1.0f;
    DryWetDezipper makeup;
    DryWetDezipper slope;
};

} // namespace Vor
