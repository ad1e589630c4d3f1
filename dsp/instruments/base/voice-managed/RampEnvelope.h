#pragma once
// The ADSR envelopes of the analogue-style instruments: ramps counted in samples whose step
// shrinks by a curve factor every sample, generated a block at a time. Plain values owned
// by one voice; the thread that renders the voice sets, triggers and generates them.

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace Ysk::Z5M {

// One envelope's settings, as the instruments keep them.
struct RampEnvelopeSettings {
    float attackSeconds;
    float sustainLevel;
    float decaySeconds;
    float releaseSeconds;
    float attackCurveBase;
    float decayCurveBase;
    float releaseCurveBase;
};

// The fields and operations both envelopes share. `Tuning` supplies kRetimeBase (the base
// curve of a re-timed ramp) and kReleaseEnd (the level under which a release has died away).
template <typename Tuning>
struct RampEnvelope {
    enum Stage : std::uint32_t { kAttack = 0, kDecay, kSustain, kRelease };
    static constexpr int kNumStages = 4;

    // The sustain stage is a ramp of this many samples towards the level it holds.
    static constexpr std::int64_t kSustainSamples = 1000000000;
    // Glide of a sustain change, and the tail of a release, in samples.
    static constexpr std::int64_t kGlideSamples = 64;
    static constexpr float kFastReleaseCurve = 0.995f;
    // Stage lengths are held to this many samples (about six hours at 48 kHz).
    static constexpr std::int64_t kMaxStageSamples = std::int64_t { 1 } << 30;

    float level = 0.0f;
    float target = 0.0f;
    float step = 0.0f; // multiplied by `curve` after every sample
    float curve = 1.0f;
    std::int64_t remaining = -1; // below 0: the ramp is over
    std::uint32_t stage = kRelease;
    std::int64_t stageLength[kNumStages] = {}; // [2] is not used
    float sustainLevel = 0.0f;
    float attackCurve = 1.0f;
    float decayCurve = 1.0f;
    float releaseCurve = 1.0f;
    bool finished = true;

    // Whole samples in `seconds` at `sampleRate`, truncated; negative or NaN counts as 0.
    static std::int64_t samplesOf(float seconds, double sampleRate);

    // Arms a ramp to `rampTarget` over `samples` (0 or fewer: jumps there); the stage stays.
    void setRamp(float rampTarget, std::int64_t samples, float rampCurve);
    // Stores a stage length; a ramp running in that stage is re-timed so that the samples
    // already done stay done.
    void setStageTime(int stageIndex, std::int64_t samples);
    // Stores the sustain level; a running decay re-aims at it, a held sustain glides to it.
    void setSustain(float sustain);
    // A hard start of the attack from 0.
    void restart();
    // A release from the current level, from any stage.
    void release();
    // A short release from the current level over `samples`, for a voice taken away.
    void releaseFast(std::int64_t samples);
    // The stage after the one whose ramp has run out.
    void nextStage();
    // Writes `count` samples; once the release has died away the rest of the block is 0.
    void generate(float* out, std::size_t count);

protected:
    // Lengths, sustain and curves from `settings`, each running ramp re-timed.
    void store(const RampEnvelopeSettings& settings, double sampleRate);
};

struct MiniCloneEnvelopeTuning {
    static constexpr float kRetimeBase = 0.95f;
    static constexpr float kReleaseEnd = 1.0e-4f;
};

struct J106EnvelopeTuning {
    static constexpr float kRetimeBase = 0.99f;
    static constexpr float kReleaseEnd = 1.0e-5f;
};

extern template struct RampEnvelope<MiniCloneEnvelopeTuning>;
extern template struct RampEnvelope<J106EnvelopeTuning>;

static_assert(std::is_trivially_copyable_v<RampEnvelope<MiniCloneEnvelopeTuning>>, "voices copy and reset their envelopes freely");
static_assert(std::is_trivially_copyable_v<RampEnvelope<J106EnvelopeTuning>>, "voices copy and reset their envelopes freely");


} // namespace Ysk::Z5M
