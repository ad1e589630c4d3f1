#pragma once
// Raises its input by an octave: a one-second stereo ring written at normal speed and read
// by two or four heads at double speed, each fading out as it nears the write position.
// Set up on the UI thread; its voices run on the audio thread, except construction and
// sample-rate changes (UI thread, which size the ring).

#include "engine/model/kinds/VorEffect.h"
#include "engine/modules/effects/EffectVoiceMemory.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vor {

class GranularShifterEffect : public VorEffect {
public:
    class Voice;

    static constexpr const char* kTag = "@GranularShifter";
    static constexpr int kFadeRange = 5;
    static constexpr int kDelaySize = 6;
    static constexpr int kFourTaps = 7;
    static constexpr int kNumParameters = 8;
    static constexpr float kDefaultFadeRange = 0.5f;
    static constexpr float kDefaultDelaySize = 0.5f;
    static constexpr float kDefaultFourTaps = 1.0f;
    static constexpr float kSwitchThreshold = 0.5f;
    // f = kFadeBase + kFadeSpan v; s = kDelayBase + kDelaySpan v seconds.
    static constexpr float kFadeBase = 0.01f;
    static constexpr float kFadeSpan = 0.499f;
    static constexpr float kDelayBase = 0.01f;
    static constexpr float kDelaySpan = 0.99f;

    // UI thread.
    GranularShifterEffect(IVorInstrument* instrument, const std::string& uid);
    ~GranularShifterEffect() override;

    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;
    // Its tail is the ring; asleep, the write index and heads move on.
    std::int64_t getSilenceHoldFrames() override;
    void advanceAsleep(int start, int length) override;

    static float fadeRangeOf(float value) { return kFadeBase + kFadeSpan * value; }
    static float delaySecondsOf(float value) { return kDelayBase + kDelaySpan * value; }

    EffectVoiceMemory& getVoiceMemory() { return voiceMemory; }

private:
    // The texts of Delay Size (a time) and 4 Taps (a switch).
    static std::string delaySizeText(float value);
    static std::string fourTapsText(float value);

    EffectVoiceMemory voiceMemory;
};

// The ring, its 64-bit write index and the four heads. A voice whose ring was refused
// passes its input through.
class GranularShifterEffect::Voice : public VorPlugin::VorVoice {
public:
    static constexpr int kHeads = 4;
    static constexpr float kInitialFadeRange = 0.125f;

    explicit Voice(Vudarar::VoiceOwner* owner);

    int getNumChannels() const override { return 2; }
    void setParameter(int index, float value) override;
    bool render(float** inputs, float** outputs, int start, int length) override;
    // The ring silent; positions stay.
    void clear() override;
    // The instance prepared again: the write index and the heads where a new voice has them.
    void resetAux() override { position(); }
    // A span skipped asleep: the write index and heads move on by `frames`, as rendering does.
    void advanceSilent(int frames);
    // UI thread: a ring of trunc(rate) frames (content kept), then the base behaviour.
    void setSampleRate(float rate) override;

    // Gain of a head at `tap` with the write index at `write`: 1 past the fade zone, falling
    // linearly to 0 at the write position.
    static float headGain(std::uint64_t tap, std::uint64_t write, std::uint32_t length, float fadeLength);

    std::uint32_t getLength() const { return length; }
    std::uint64_t getWriteIndex() const { return writeIndex; }
    std::uint64_t getTap(int head) const { return taps[head]; }
    float getFadeRange() const { return fadeRange; }
    std::size_t getRingFrames() const { return ringFrames; }
    const std::vector<float>& getRingLeft() const { return ringLeft; }
    std::size_t getMemoryBytes() const { return (ringLeft.capacity() + ringRight.capacity()) * sizeof(float); }

private:
    GranularShifterEffect& shifter() const { return *static_cast<GranularShifterEffect*>(getModule()); }
    void sizeRing(float rate);
    void setDelaySize(float value);
    void position();

    std::vector<float> ringLeft;
    std::vector<float> ringRight;
    std::size_t ringFrames = 0;
    std::uint64_t writeIndex = 0;
    std::uint64_t taps[kHeads] = {};
    float fadeRange = kInitialFadeRange;
    std::uint32_t length = 1;
};

} // namespace Vor
