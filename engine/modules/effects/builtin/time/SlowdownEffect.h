#pragma once
// Records its input into a long stereo ring and, while "Engaged", plays it back from the
// moment of engagement at a constant speed between the minimum playback speed and 1;
// otherwise passes the input through. Set up on the UI thread; its voices run on the
// audio thread, except construction and sample-rate changes (UI thread, which size the rings).

#include "engine/model/kinds/VorEffect.h"
#include "engine/modules/effects/EffectVoiceMemory.h"
#include "engine/modules/effects/builtin/time/RingChunkPool.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vor {

class SlowdownEffect : public VorEffect {
public:
    class VorSlowdownSettings;
    class Voice;

    static constexpr const char* kTag = "@Slowdown";
    static constexpr int kSpeed = 5;
    static constexpr int kEngaged = 6;
    static constexpr int kNumParameters = 7;
    static constexpr float kDefaultSpeed = 0.5f;
    static constexpr float kDefaultEngaged = 0.0f;
    static constexpr float kSwitchThreshold = 0.5f;

    // UI thread.
    SlowdownEffect(IVorInstrument* instrument, const std::string& uid);
    ~SlowdownEffect() override;

    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;
    // Not engaged it only passes its input (nothing recorded then can be heard), so it may sleep
    // at once; engaged it never does, and an engagement while asleep wakes it.
    std::int64_t getSilenceHoldFrames() override;
    void advanceAsleep(int start, int length) override;

    // Any thread: the current settings.
    float getMaxLengthSeconds() const;
    float getMinPlaybackSpeed() const;
    // speed = v (1 − minimum) + minimum, in double narrowed to float.
    float speedOf(float value) const;
    // "x0.50": the speed a value plays at.
    std::string speedText(int index, float value);
    // Samples per ring at `rate` with the current maximum length.
    std::size_t ringLengthFor(float rate) const;

    EffectVoiceMemory& getVoiceMemory() { return voiceMemory; }
    // The chunks the voices' rings are made of, shared with the voices.
    const std::shared_ptr<RingChunkPool>& getChunkPool() const { return chunkPool; }
    // UI thread, before the voices are built: another pool (tests hold its worker).
    void setChunkPool(std::shared_ptr<RingChunkPool> pool) { chunkPool = std::move(pool); }

private:
    std::unique_ptr<VorSlowdownSettings> slowdownSettings;
    EffectVoiceMemory voiceMemory;
    std::shared_ptr<RingChunkPool> chunkPool;
};

// Stored under "pluginSettings"; relaxed atomics read by voices and displays.
class SlowdownEffect::VorSlowdownSettings : public VorPlugin::Settings {
public:
    static constexpr float kDefaultMaxLengthSeconds = 20.0f;
    static constexpr float kMinMaxLengthSeconds = 0.1f;
    static constexpr float kMaxMaxLengthSeconds = 60.0f;
    static constexpr float kDefaultMinPlaybackSpeed = 0.25f;
    static constexpr float kLowestMinPlaybackSpeed = 0.01f;
    static constexpr float kHighestMinPlaybackSpeed = 1.0f;

    VorSlowdownSettings() { resetToDefaults(); }

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    // Defaults first; the keys present and finite are taken and held to their ranges.
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    std::atomic<float> maxLengthSeconds;
    std::atomic<float> minPlaybackSpeed;
};

// Two rings of n samples, a write position and a read position in double precision. Only the
// audio between the read and the write head can still be heard, so the rings hold chunks only
// there: none while not engaged, and while engaged the chunks from the read head's to the write
// head's, taken from the module's pool as the write head enters them and handed back as the read
// head leaves them. A voice whose chunk table was refused passes its input through; one that
// finds no spare chunk passes its input through until it is engaged again.
class SlowdownEffect::Voice : public VorPlugin::VorVoice {
public:
    explicit Voice(Vudarar::VoiceOwner* owner);
    ~Voice() override;

    int getNumChannels() const override { return 2; }
    bool render(float** inputs, float** outputs, int start, int length) override;
    // Positions 0 and both rings silent (their chunks go back).
    void clear() override;
    // UI thread: the rings sized for `rate`, then the base behaviour.
    void setSampleRate(float rate) override;

    std::size_t getRingLength() const { return ringLength; }
    std::uint64_t getWritePosition() const { return writePosition; }
    double getReadPosition() const { return readPosition; }
    bool hasRings() const { return ringLength > 0; }
    // Whether "Engaged", modulated, is on now.
    bool isEngagedNow() const;
    // What the voice holds now: its chunk table, the chunks in its rings and its one spare.
    std::size_t getMemoryBytes() const;
    std::size_t getChunksInRings() const { return chunksInRings; }
    bool isStarved() const { return starved; }

private:
    using Chunk = RingChunkPool::Chunk;

    SlowdownEffect& slowdown() const { return *static_cast<SlowdownEffect*>(getModule()); }
    void sizeRings(float rate);
    // Ring position → position from the engagement, where chunk 0 begins.
    std::uint64_t fromBase(std::uint64_t position) const
    {
        return position >= base ? position - base : position + ringLength - base;
    }
    Chunk* takeChunk();
    void dropChunk(std::size_t index);
    // Every chunk out of the rings; one stays with the voice, the rest go back to the pool.
    void releaseChunks();
    // The engagement ends: its chunks go and the pool stops counting the ring.
    void endEngagement();
    void renderEngaged(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int length);

    std::shared_ptr<RingChunkPool> pool;
    std::vector<Chunk*> chunks;
    Chunk* spare = nullptr;
    std::size_t chunksInRings = 0;
    std::size_t ringLength = 0;
    std::uint64_t writePosition = 0;
    double readPosition = 0.0;
    std::uint64_t base = 0;
    std::size_t readChunk = 0;
    bool engagedBefore = false;
    bool starved = false;
};

} // namespace Vor
