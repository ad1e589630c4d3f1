#pragma once
// Reduces the amplitude resolution: a pre-gain, then a quantiser of 1 to 24 bits, directly or
// at eight times the rate, mixed with the dry input through a smoothed "Dry/Wet". Set up on the
// UI thread; its voices run on the audio thread.

#include "dsp/effects/kernels/OversamplingStages.h"
#include "engine/model/voices/DryWetDezipper.h"
#include "engine/model/kinds/VorEffect.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Vor {

class BitCrushEffect : public VorEffect {
public:
    class BitCrushSettings;
    class Voice;

    static constexpr const char* kTag = "@Bitcrush";
    static constexpr int kBits = 5;
    static constexpr int kGain = 6;
    static constexpr int kNumParameters = 7;
    // Far longer than the oversampling cascades' memory.
    static constexpr std::int64_t kSilenceHoldFrames = 4096;
    static constexpr float kDefaultBits = 0.5f;
    static constexpr float kDefaultGain = 0.0f;
    // log2 24: bits = 2^(u × this) runs from 1 to 24.
    static constexpr float kLog2MaxBits = 4.58496237f;

    // UI thread.
    BitCrushEffect(IVorInstrument* instrument, const std::string& uid);
    ~BitCrushEffect() override;

    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    // A quantizer without memory but its oversampling cascades: silent in and out this long,
    // nothing of a sound is left in them.
    std::int64_t getSilenceHoldFrames() override { return kSilenceHoldFrames; }
    const VorPluginInfo* getPluginInfo() override;
    float getDryWetDezipperTime() override;

    // Mappings at the current settings (any thread).
    float bitsOf(float value) const;
    float gainOf(float value) const;
    bool isOversampled() const;

private:
    // The texts of Bits (the bit depth) and Gain (dB).
    std::string bitsText(int index, float value);
    std::string gainText(int index, float value);

    std::unique_ptr<BitCrushSettings> crushSettings;
};

// Stored under "pluginSettings"; relaxed atomics read by voices.
class BitCrushEffect::BitCrushSettings : public VorPlugin::Settings {
public:
    static constexpr float kDefaultMaxGainDb = 18.0f;
    static constexpr float kDefaultDezipperTime = 50.0f;
    // "maxGain" is held inside this range so the gain and its inverse stay finite.
    static constexpr float kMaxGainLimitDb = 96.0f;

    BitCrushSettings() { resetToDefaults(); }

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    std::atomic<bool> lowresScaling;
    std::atomic<float> maxGain;
    std::atomic<bool> oversample;
    std::atomic<float> dryWetDezipperTime;
};

// wet = q(x g) / g, directly or through the 8x cascade of q on x g. Audio thread.
class BitCrushEffect::Voice : public VorEffect::VoiceWithDryWetDezipper<VorPlugin::VorVoice> {
public:
    using Base = VorEffect::VoiceWithDryWetDezipper<VorPlugin::VorVoice>;
    static constexpr float kInitialLevels = 2.0f;

    explicit Voice(Vudarar::VoiceOwner* owner) : Base(owner) {}

    int getNumChannels() const override { return 2; }
    void setParameter(int index, float value) override;
    bool render(float** inputs, float** outputs, int start, int length) override;
    // Zeroes the cascades; the mix jumps to the voice's "Dry/Wet".
    void clear() override;
    void settingsChanged() override;

    float getLevels() const { return levels; }
    float getGain() const { return gain; }

private:
    void renderDirect(float** inputs, float** outputs, int start, int length);
    void renderOversampled(float** inputs, float** outputs, int start, int length);

    float levels = kInitialLevels;
    float inverseLevels = 1.0f / kInitialLevels;
    float gain = 1.0f;
    float inverseGain = 1.0f;
    Vudarar::Oversample8X<float> stages[2];
};

} // namespace Vor
