#pragma once
// Analysis effects: leave the audio untouched and publish one modulation output each,
// written once per rendered span as a relaxed atomic. The envelope follower ("Env"), the RMS
// estimation ("RMS") and the zero-crossing extractor ("ZeroCrossings"). Set up on the UI
// thread; their single global voice runs on the audio thread.

#include "dsp/effects/kernels/AnalysisSource.h"
#include "dsp/effects/kernels/EnvelopeFollower.h"
#include "dsp/effects/kernels/RmsEstimator.h"
#include "engine/model/kinds/VorEffect.h"
#include "engine/modules/midiplayers/VorZmodSource.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace Vor {

// The input an analysis effect reads, stored as "sourceSelection": 0 left, 1 right, 2 both.
class AnalysisSourceSettings : public VorPlugin::Settings {
public:
    static constexpr const char* kSourceKey = "sourceSelection";
    static constexpr std::int64_t kDefaultSource = Vudarar::Dsp::AnalysisSource::kLeft;

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    std::int64_t getSource() const { return source.load(std::memory_order_relaxed); }

    std::atomic<std::int64_t> source { kDefaultSource };

protected:
    // Kinds add and read their own keys.
    virtual void writeOwn(picojson::value&) {}
    virtual void readOwn(const picojson::value&) {}
    virtual void resetOwn() {}
};

// What the three kinds share: stereo pass-through, one Zmod output and settings that hold
// the source. UI thread for the module; getSource answers on any thread.
class AnalysisEffect : public VorEffect, public VorZmodSource {
public:
    ~AnalysisEffect() override;

    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    int getNumParameters() override { return numParameters; }
    std::int64_t getSource() const { return sourceSettings->getSource(); }

protected:
    // Adds the output (at 0) and takes `kindSettings` as the module's settings.
    AnalysisEffect(IVorInstrument* instrument, const std::string& uid, const char* outputName, int parameterCount,
                   std::unique_ptr<AnalysisSourceSettings> kindSettings);

    AnalysisSourceSettings& getSourceSettings() const { return *sourceSettings; }

private:
    std::unique_ptr<AnalysisSourceSettings> sourceSettings;
    int numParameters;
};

// The peak envelope of the selected input as "Env". UI thread for the module.
class EnvelopeFollowerEffect : public AnalysisEffect {
public:
    class EnvelopeFollowerSettings;
    class Voice;

    static constexpr const char* kTag = "@ENVFL";
    static constexpr const char* kOutputName = "Env";
    static constexpr int kAttack = 5;
    static constexpr int kRelease = 6;
    static constexpr int kPreGain = 7;
    static constexpr int kNumParameters = 8;

    EnvelopeFollowerEffect(IVorInstrument* instrument, const std::string& uid);

    const VorParameterTable& getParameterTable() override;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;

    // Plain values of the own parameters, from the current settings. Any thread.
    float attackMs(float value) const;
    float releaseMs(float value) const;
    float preGainDb(float value) const;
    // The rows' texts, and the ranges the settings give them.
    std::string timeText(int index, float value);
    std::string preGainText(int index, float value);
    std::pair<float, float> settingsRange(int index);

private:
    const EnvelopeFollowerSettings& followerSettings() const;
};

class EnvelopeFollowerEffect::EnvelopeFollowerSettings : public AnalysisSourceSettings {
public:
    static constexpr float kDefaultMinAttack = 0.0f;
    static constexpr float kDefaultMaxAttack = 150.0f;
    static constexpr float kDefaultMinRelease = 10.0f;
    static constexpr float kDefaultMaxRelease = 300.0f;
    static constexpr float kDefaultMaxGain = 24.0f;

    EnvelopeFollowerSettings() { resetToDefaults(); }

    std::atomic<float> minAttack;
    std::atomic<float> maxAttack;
    std::atomic<float> minRelease;
    std::atomic<float> maxRelease;
    std::atomic<float> maxGain;

protected:
    void writeOwn(picojson::value& value) override;
    void readOwn(const picojson::value& value) override;
    void resetOwn() override;
};

// Follows the selected input and publishes the envelope after each span. Audio thread.
class EnvelopeFollowerEffect::Voice : public VorPlugin::VorVoice {
public:
    explicit Voice(Vudarar::VoiceOwner* owner) : VorPlugin::VorVoice(owner) {}

    int getNumChannels() const override { return 2; }
    void setParameter(int index, float value) override;
    bool render(float** inputs, float** outputs, int start, int length) override;
    // The envelope and the output go back to 0.
    void clear() override;

    const Vudarar::Dsp::EnvelopeFollower& getFollower() const { return follower; }

private:
    Vudarar::Dsp::EnvelopeFollower follower;
};

// The windowed RMS level of the selected input as "RMS". UI thread for the module.
class RmsEstimationEffect : public AnalysisEffect {
public:
    class RmsEstimationSettings;
    class Voice;

    static constexpr const char* kTag = "@RMSEST";
    static constexpr const char* kOutputName = "RMS";
    static constexpr int kWindow = 5;
    static constexpr int kNumParameters = 6;

    RmsEstimationEffect(IVorInstrument* instrument, const std::string& uid);

    const VorParameterTable& getParameterTable() override;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;

    float windowMs(float value) const;
    std::string windowText(int index, float value);

private:
    const RmsEstimationSettings& rmsSettings() const;
};

class RmsEstimationEffect::RmsEstimationSettings : public AnalysisSourceSettings {
public:
    static constexpr float kDefaultMinWindow = 1.0f;
    static constexpr float kDefaultMaxWindow = 10.0f;

    RmsEstimationSettings() { resetToDefaults(); }

    std::atomic<float> minWindow;
    std::atomic<float> maxWindow;

protected:
    void writeOwn(picojson::value& value) override;
    void readOwn(const picojson::value& value) override;
    void resetOwn() override;
};

class RmsEstimationEffect::Voice : public VorPlugin::VorVoice {
public:
    explicit Voice(Vudarar::VoiceOwner* owner) : VorPlugin::VorVoice(owner) {}

    int getNumChannels() const override { return 2; }
    void setParameter(int index, float value) override;
    bool render(float** inputs, float** outputs, int start, int length) override;
    // The mean square goes back to its floor.
    void clear() override { estimator.reset(); }

    const Vudarar::Dsp::RmsEstimator& getEstimator() const { return estimator; }

private:
    Vudarar::Dsp::RmsEstimator estimator;
};

// The sign of the selected input at the start of each span as "ZeroCrossings" (1 above 0).
class ZeroCrossingExtractorEffect : public AnalysisEffect {
public:
    class Voice;

    static constexpr const char* kTag = "@ZCEXT";
    static constexpr const char* kOutputName = "ZeroCrossings";
    static constexpr int kNumParameters = 5;

    ZeroCrossingExtractorEffect(IVorInstrument* instrument, const std::string& uid);

    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;
};

// An empty span keeps the previous value. Audio thread.
class ZeroCrossingExtractorEffect::Voice : public VorPlugin::VorVoice {
public:
    explicit Voice(Vudarar::VoiceOwner* owner) : VorPlugin::VorVoice(owner) {}

    int getNumChannels() const override { return 2; }
    bool render(float** inputs, float** outputs, int start, int length) override;
};

} // namespace Vor
