#pragma once
// The OB synth's five-stage envelope (delay, attack, decay, sustain, release): straight ramps
// bent by one of two curves ("OB8" or "OBX"), stage lengths in samples of the voice's rendered
// rate. A plain value object embedded in the voice; audio thread only, nothing allocates.

#include <cstdint>

namespace Ysk::Z5M {

class SegmentEnvelope {
public:
    enum Stage : std::uint32_t { kDelay = 0, kAttack, kDecay, kSustain, kRelease, kStages };
    enum Mode : std::uint32_t { kDadsr = 0, kLoop = 1, kOneShot = 2 };
    enum Model : std::uint32_t { kOb8 = 0, kObx = 1 };
    static constexpr std::int64_t kSustainLength = 1000000000;
    static constexpr float kSustainIncrement = 1e-9f;

    // What the voice hands over: times in seconds, scaled by timeFactor (1 unless tempo-synced).
    struct Record {
        std::uint32_t mode = kDadsr;
        float delay = 0.0f;
        float attack = 0.0f;
        float sustain = 1.0f;
        float decay = 0.0f;
        float release = 0.0f;
        float timeFactor = 1.0f;
        std::uint32_t division = 0;
    };

    // Starts from 0 at the delay (or the attack when there is no delay).
    void trigger(const Record& record, float rate);
    // New times and sustain; a stage under way bends to its new length without a jump.
    void setParameters(const Record& record, float rate);
    // Enters the release unless the mode is one-shot.
    void release();
    // Enters the release over samples (the stored release length when 0), whatever the mode.
    void releaseOver(std::int64_t samples);
    // Writes n samples; after the end of the release the rest is 0.
    void render(float* out, std::int64_t n);

    static float curve(std::uint32_t model, float p)
    {
        return model == kObx ? p * p * (3.0f - 2.0f * p) : p * (2.0f - p);
    }

    std::uint32_t model = kOb8;
    std::uint32_t getStage() const { return stage; }
    std::uint32_t getMode() const { return mode; }
    bool isFinished() const { return finished != 0; }
    bool isGated() const { return gate != 0; }
    float getLastLevel() const { return lastLevel; }
    float getSustain() const { return sustain; }
    std::int64_t getRemaining() const { return remaining; }
    std::int64_t getLength(std::uint32_t s) const { return lengths[s]; }

private:
    void enterStage(std::uint32_t next);
    void nextStage();

    float position = 0.0f;
    float target = 1.0f;
    float increment = 0.0f;
    std::int64_t remaining = 0;
    std::uint32_t stage = kRelease;
    std::uint32_t mode = kDadsr;
    std::int64_t lengths[kStages] = {};
    float sustain = 1.0f;
    std::uint8_t gate = 0;
    std::uint8_t finished = 1;
    float scale = 0.0f;
    float offset = 0.0f;
    float lastLevel = 0.0f;
};

} // namespace Ysk::Z5M
