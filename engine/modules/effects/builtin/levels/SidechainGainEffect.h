#pragma once
// The applying half of a sidechain pair: multiplies its signal by the per-sample gains of one
// linked sidechain compressor of the same instrument, "Dry/Wet" setting how much. Linked by
// uid on the UI thread; its one global voice reads the link once per span on the audio thread.

#include "engine/model/kinds/VorEffect.h"
#include "framework/events/PicoEvents.h"

#include <atomic>
#include <memory>
#include <string>

namespace Vor {

class SidechainCompressorEffect;

class SidechainGainEffect : public VorEffect {
public:
    class Voice;

    static constexpr const char* kTag = "@SidechainGain";
    static constexpr const char* kSourceKey = "sidechainUid";
    static constexpr int kNumParameters = 5;

    // UI thread.
    SidechainGainEffect(IVorInstrument* instrument, const std::string& uid);
    ~SidechainGainEffect() override;

    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    int getNumParameters() override { return kNumParameters; }
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;

    // The base start, then (once, for the module's life) the removal subscription.
    void start() override;
    // "sidechainUid": the linked compressor's uid, else a restored uid still waiting for its link.
    void getState(picojson::value& object) override;
    // Stores the uid and drops the link; the link comes with refreshParameterValues(true).
    bool setState(const picojson::value& value) override;
    void refreshParameterValues(bool keepVoices) override;
    // An unknown uid keeps the link; a module that is not a sidechain compressor removes it.
    void setSource(const std::string& uid);

    // Audio thread, once per span.
    SidechainCompressorEffect* getSource() const { return source.load(std::memory_order_acquire); }

private:
    void onPluginRemoved(const std::string& uid);

    std::atomic<SidechainCompressorEffect*> source { nullptr };
    // UI thread: the uid the source was linked under.
    std::string sourceUid;
    std::string pendingUid;
    picoevents::ScopedCallbackID removalSubscription;
};

// k = 1 + w (g − 1) per sample, g the compressor's gains of its last span (1.0 beyond them). Audio thread.
class SidechainGainEffect::Voice : public VorPlugin::VorVoice {
public:
    explicit Voice(Vudarar::VoiceOwner* owner) : VorPlugin::VorVoice(owner) {}

    int getNumChannels() const override { return 2; }
    bool render(float** inputs, float** outputs, int start, int length) override;
};

} // namespace Vor
