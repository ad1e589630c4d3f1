#pragma once
// Three-band equaliser: a low and a high corner with exponential sweeps and three band gains
// on a quadratic law, run as one shelving section per voice, mixed with the dry signal; offers
// its response curve to the panel. Set up on the UI thread, which also builds the curve; its
// voices run on the audio thread.

#include "dsp/filters/C3BandEQ.h"
#include "engine/model/kinds/VorEffect.h"
#include "framework/ui/ISampleDataProviderInterface.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace Vor {

class ThreeBandsEqEffect : public VorEffect, public Vudarar::ISampleDataProviderInterface {
public:
    class ThreeBandEqSettings;
    class Voice;

    static constexpr const char* kTag = "@3BEQ";
    static constexpr int kLowFrequency = 5;
    static constexpr int kHighFrequency = 6;
    static constexpr int kLowGain = 7;
    static constexpr int kMidGain = 8;
    static constexpr int kHighGain = 9;
    static constexpr int kNumParameters = 10;
    static constexpr float kDefaultFrequencyValue = 0.5f;
    // 0 dB on the default gain law.
    static constexpr float kDefaultGainValue = 0.888888896f;

    // UI thread.
    ThreeBandsEqEffect(IVorInstrument* instrument, const std::string& uid);
    ~ThreeBandsEqEffect() override;

    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    // The module base's, then a new curve version for the own parameters.
    void setParameter(int index, float value) override;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;

    // The laws at the current settings (any thread).
    float lowFrequencyOf(float value) const;
    float highFrequencyOf(float value) const;
    float gainOf(float value) const;
    bool usesFastPrewarp() const;
    std::int64_t getAccuracy() const;

    // ---- Response curve (UI thread); index and third argument are not used.
    int getNumWaveforms() override { return 1; }
    std::unique_ptr<Vudarar::SampleProvider> getWaveformProvider(int index, std::size_t numSamples,
                                                                 float cycles) override;
    std::string getName(int index) override;

private:
    // The corners: text, range in Hz and the inverse of their law.
    std::string frequencyText(int index, float value);
    std::pair<float, float> frequencyRange(int index);
    float normalizedFrequency(int index, float plain);
    // The gains: text, range in dB (the law's extremes) and the inverse of their law.
    std::string gainText(int index, float value);
    std::pair<float, float> gainRange(int index);
    float normalizedGain(int index, float plain);

    std::unique_ptr<ThreeBandEqSettings> eqSettings;
};

// Frequency bounds (Hz) and band gains (dB) of the laws and the prewarp choice, stored under
// "pluginSettings"; the gain law's coefficients a, b, c are derived after each read. Relaxed
// atomics written on the UI thread and read by voices.
class ThreeBandsEqEffect::ThreeBandEqSettings : public VorPlugin::Settings {
public:
    static constexpr float kDefaultMinLowFreq = 50.0f;
    static constexpr float kDefaultMaxLowFreq = 750.0f;
    static constexpr float kDefaultMinHiFreq = 2000.0f;
    static constexpr float kDefaultMaxHiFreq = 15000.0f;
    static constexpr float kDefaultMinBandGain = -48.0f;
    static constexpr float kDefaultCenterBandGain = -21.0f;
    static constexpr float kDefaultMaxBandGain = 6.0f;
    // Frequency bounds are held within this range, so the laws stay finite.
    static constexpr float kLowestBound = 1.0f;
    static constexpr float kHighestBound = 100000.0f;
    // Band gains (dB) are held within ±this, so the section's gains stay finite floats.
    static constexpr float kGainBound = 150.0f;
    // Older states kept the highest high corner under this key.
    static constexpr const char* kLegacyMaxHiFreqKey = "_maxHiFreq";

    ThreeBandEqSettings() { resetToDefaults(); }

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    std::atomic<std::int64_t> accuracy;
    std::atomic<float> minLowFreq;
    std::atomic<float> maxLowFreq;
    std::atomic<float> minHiFreq;
    std::atomic<float> maxHiFreq;
    std::atomic<float> minBandGain;
    std::atomic<float> centerBandGain;
    std::atomic<float> maxBandGain;
    // G(v) = a v² + b v + c through the three stored gains.
    std::atomic<float> a;
    std::atomic<float> b;
    std::atomic<float> c;

private:
    void derive();
};

// One shelving section on both channels, recomputed at the start of a span after a parameter
// change; out = x + w (eq(x) − x). Audio thread.
class ThreeBandsEqEffect::Voice : public VorPlugin::VorVoice {
public:
    explicit Voice(Vudarar::VoiceOwner* owner);

    int getNumChannels() const override { return 2; }
    void setParameter(int index, float value) override;
    bool render(float** inputs, float** outputs, int start, int length) override;
    // Clears the states and marks the coefficients out of date.
    void clear() override;
    void settingsChanged() override { clear(); }
    void setSampleRate(float rate) override;

    const Vudarar::Dsp::C3BandEQ<float>& getFilter() const { return filter; }
    bool isOutOfDate() const { return outOfDate.load(std::memory_order_relaxed); }

private:
    void updateCoefficients();

    std::atomic<bool> outOfDate { false };
    Vudarar::Dsp::C3BandEQ<float> filter;
};

} // namespace Vor
