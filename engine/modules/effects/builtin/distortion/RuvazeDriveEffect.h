#pragma once
// A saturating drive: gain k = 1 … 10 into a rational tanh, scaled down as k rises, run at
// 1, 2, 4 or 8 times the rate with both channels as one two-lane vector; shows its curve.
// Set up on the UI thread, which also builds the curve; its voices run on the audio thread.

#include "dsp/effects/kernels/OversamplingStages.h"
#include "dsp/effects/kernels/RuvazeDriveCurve.h"
#include "engine/model/kinds/VorEffect.h"
#include "engine/modules/effects/builtin/distortion/EffectCurveProvider.h"
#include "framework/ui/ISampleDataProviderInterface.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Vor {

class RuvazeDriveEffect : public VorEffect, public Vudarar::ISampleDataProviderInterface, public ICurveSource {
public:
    class RuvazeDriveSettings;
    template <typename Stage>
    class Voice;
    class PassThroughVoice;

    using Lanes = Vudarar::Dsp::VSimd<float, 2>;
    using Stage1X = Vudarar::OversampleNone<Lanes>;
    using Stage2X = Vudarar::Oversample2X<Lanes, Vudarar::Dsp::Decimator5<Lanes>>;
    using Stage4X = Vudarar::OversampleCombiner<Stage2X, Lanes, Vudarar::Dsp::Decimator5<Lanes>>;
    using Stage8X = Vudarar::OversampleCombiner<Stage4X, Lanes, Vudarar::Dsp::Decimator5<Lanes>>;

    static constexpr const char* kTag = "@VLDRV";
    static constexpr int kDrive = 5;
    static constexpr int kNumParameters = 6;
    // Far longer than the oversampling stages' memory.
    static constexpr std::int64_t kSilenceHoldFrames = 4096;
    static constexpr const char* kDriveName = "Drive";
    static constexpr float kDefaultDrive = 0.5f;
    // "oversample" values: 0 none, 1 twice, 2 four times, 3 eight times.
    static constexpr std::int64_t kMaxOversample = 3;

    // UI thread.
    RuvazeDriveEffect(IVorInstrument* instrument, const std::string& uid);
    ~RuvazeDriveEffect() override;

    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    // The module base's, then a new curve version for "Drive".
    void setParameter(int index, float value) override;
    // The voice type of the current "oversample"; any other value gets voices that pass the signal.
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    // A shaper without memory but its oversampling stages: silent in and out this long, nothing
    // of a sound is left in them.
    std::int64_t getSilenceHoldFrames() override { return kSilenceHoldFrames; }
    const VorPluginInfo* getPluginInfo() override;
    std::int64_t getOversample() const;
    // Outputs that are not the inputs get a copy of them (racks process in place).
    static void copyThrough(float** inputs, float** outputs, int start, int length);

    // ---- Transfer curve (UI thread).
    int getNumWaveforms() override { return 1; }
    std::unique_ptr<Vudarar::SampleProvider> getWaveformProvider(int index, std::size_t numSamples,
                                                                 float cycles) override;
    std::string getName(int index) override { return getInstanceName(); }
    void fillCurve(std::vector<float>& points) override;

private:
    std::unique_ptr<RuvazeDriveSettings> driveSettings;
};

// Stored under "pluginSettings"; the value is kept as read, so an unknown one round-trips.
class RuvazeDriveEffect::RuvazeDriveSettings : public VorPlugin::Settings {
public:
    static constexpr std::int64_t kDefaultOversample = 0;

    RuvazeDriveSettings() { resetToDefaults(); }

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    std::atomic<std::int64_t> oversample;
};

// Reads "Drive" and "Dry/Wet" from its own values each block; the oversampling state is
// cleared on start and rate change. Aligned for the vector state. Audio thread.
template <typename Stage>
class alignas(32) RuvazeDriveEffect::Voice : public VorPlugin::VorVoice {
public:
    explicit Voice(Vudarar::VoiceOwner* owner) : VorPlugin::VorVoice(owner) {}

    int getNumChannels() const override { return 2; }
    void clear() override { stage.reset(); }

    bool render(float** inputs, float** outputs, int start, int length) override
    {
        using Curve = Vudarar::Dsp::RuvazeDriveCurve;
        const float w = getModulationValue(kDryWetParameter);
        const float k = Curve::driveOf(getModulationValue(kDrive));
        if (!Curve::isActive(k)) {
            copyThrough(inputs, outputs, start, length);
            return true;
        }
        const float m = Curve::scaleFor(k);
        const auto shaper = [k, m](Lanes x) { return Curve::tanhApprox(x * k) * m; };
        const float* inLeft = inputs[0] + start;
        const float* inRight = inputs[1] + start;
        float* outLeft = outputs[0] + start;
        float* outRight = outputs[1] + start;
        for (int i = 0; i < length; ++i) {
            const Lanes x { inLeft[i], inRight[i] };
            const Lanes y = stage.process(x, shaper);
            const Lanes out = (y - x) * w + x;
            outLeft[i] = out[0];
            outRight[i] = out[1];
        }
        return true;
    }

    const Stage& getStage() const { return stage; }

private:
    Stage stage;
};

// The voice of an "oversample" outside 0 … 3: the signal passes unprocessed. Audio thread.
class RuvazeDriveEffect::PassThroughVoice : public VorPlugin::VorVoice {
public:
    explicit PassThroughVoice(Vudarar::VoiceOwner* owner) : VorPlugin::VorVoice(owner) {}

    int getNumChannels() const override { return 2; }
    bool render(float** inputs, float** outputs, int start, int length) override
    {
        copyThrough(inputs, outputs, start, length);
        return true;
    }
};

} // namespace Vor
