#pragma once
// An instrument-level effect bus: "Bus Send" effects add into its input buffer while
// the layers render, and its voice runs its effects serially over that buffer and adds
// the result to the instrument's outputs. Set up on the UI thread; cleared, filled and
// rendered on the audio thread.

#include "engine/modules/effects/routing/ParallelEffectChain.h"
#include "framework/plugin/IBlockSizeBuffers.h"

#include <picojson.h>

#include <cstdint>
#include <memory>
#include <string>

class EffectsBus : public ParallelEffectChain {
public:
    class BusVoice;

    static constexpr const char* kTag = "@FxBus";
    static constexpr int kBusChannels = 2;
    // The voice pool: one bus voice at any level.
    static constexpr std::size_t kBusVoices = 1;

    // Keys of the state a legacy bus list entry becomes.
    static constexpr const char* kUidKey = "uid";
    static constexpr const char* kEffectsKey = "fxs";
    static constexpr const char* kModulatorsKey = "mods";
    static constexpr const char* kInstanceNameKey = "instanceName";

    // The summing input: span-relative samples with a filled length per channel.
    class InputBuffer : public Vudarar::IBlockSizeBuffers {
    public:
        using Vudarar::IBlockSizeBuffers::IBlockSizeBuffers;
        void setLength(int channel, std::uint32_t length) { lengths[static_cast<std::size_t>(channel)] = length; }
    };

    EffectsBus(IVorInstrument* instrument, const std::string& uid);

    const VorPluginInfo* getPluginInfo() override;
    // Its sound arrives in its summing input, not in the span it is handed: it never sleeps.
    std::int64_t getSilenceHoldFrames() override { return EffectSilenceSleep::kNeverSleeps; }
    // The chain's start, then the input buffer sized to the longest span, unfilled parts zeroed.
    void start() override;
    // Level 0 becomes 1: the bus always runs one voice.
    void assignProcessingLevel(int level) override;
    // Audio thread, before the layers of each span: zeroes `frames` samples of both
    // channels (at most the buffer) and marks them filled.
    void clearInput(int frames) override;
    // Audio thread: the block position of the instrument rack's span start (0 outside that rack,
    // and after every clear).
    void setSendOrigin(int start) override { sendOrigin = start; }
    int getSendOrigin() const { return sendOrigin; }
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    // UI thread: a bus state without "fxs" or "mods" (a bus declared by hand) restores as a bus
    // with no effects or modulators there, instead of failing and being dropped from its rack.
    bool setProgramStateFromJson(const picojson::value& value, bool fromState) override;

    // UI thread: applies {"uid": name, "fxs": fxs, "mods": [], "instanceName": name}
    // through the module's state reading; answers its result.
    bool setStateFromLegacyList(const picojson::value& fxs, const std::string& name);

    InputBuffer& getInput() { return input; }
    int getInputFrames() const { return input.getBlockSize(); }

private:
    InputBuffer input { kBusChannels, 0 };
    int sendOrigin = 0;
};

// The bus's voice: always serial, over the bus input from its first sample; adds the
// result to the outputs and leaves the input empty for the next span. Audio thread.
class EffectsBus::BusVoice : public ParallelEffectChain::Voice {
public:
    explicit BusVoice(Vudarar::VoiceOwner* owner) : ParallelEffectChain::Voice(owner) {}

    // "Mode" always selects the serial routing.
    void setParameter(int index, float value) override;
    // Ignores the inputs.
    bool render(float** inputs, float** outputs, int start, int length) override;

    EffectsBus* getBus() const { return static_cast<EffectsBus*>(module); }
};
