#pragma once
// A convolver impulse prepared at the processing rate (trimmed, stretched, resampled, shaped
// by the envelope, with its normalisation gains), and the preparation that builds it from a
// sample source. Preparation allocates and reads files: UI or loading thread, never audio.
// A prepared impulse is only read afterwards, by any thread that holds it.

#include <cstdint>
#include <memory>
#include <string>

namespace Vor {

// Where preparation reads a sample from: a content file or, in tests, memory. One thread.
class ImpulseSampleSource {
public:
    virtual ~ImpulseSampleSource() = default;
    // False when the path does not open.
    virtual bool open(const std::string& path) = 0;
    virtual std::uint64_t getNumFrames() const = 0;
    virtual std::uint32_t getNumChannels() const = 0;
    virtual float getSampleRate() const = 0;
    // Up to `frames` frames of channel 0 into left and, when right is not null, of channel 1 into
    // right; returns the frames read. Never writes beyond `frames`.
    virtual std::uint64_t read(float* left, float* right, std::uint64_t frames) = 0;
};

// The settings and parameter values that shape one preparation. The autofit rewrites the five
// maximum times here; the module stores them back into its settings.
struct ImpulseShaping {
    float sampleRate = 44100.0f;
    float stretchValue = 0.5f;
    std::int64_t maxStretch = 400;
    bool linearStretch = false;
    float trimValueDB = 0.0f;
    bool useEnvelope = false;
    bool autofitEnvelope = true;
    bool pitchPreservingStretch = false;
    std::int64_t normalizeMode = 1;
    bool rmsNormalization = true;
    float attackCurve = 0.0f;
    float decayReleaseCurve = 0.0f;
    float holdTime = 0.0f;
    float attackTime = 0.0f;
    float decayTime = 0.0f;
    float sustainTime = 1.0f;
    float sustainLevel = 1.0f;
    float releaseTime = 1.0f;
    float holdMaxTime = 10.0f;
    float attackMaxTime = 10.0f;
    float decayMaxTime = 10.0f;
    float sustainMaxTime = 10.0f;
    float releaseMaxTime = 10.0f;
};

class ConvolverImpulse {
public:
    // Longest source read and longest prepared impulse, in frames.
    static constexpr std::uint64_t kMaxFrames = std::uint64_t { 1 } << 24;
    static constexpr float kMinFileRate = 1000.0f;
    static constexpr float kMaxFileRate = 768000.0f;
    static constexpr float kDefaultFileRate = 44100.0f;
    static constexpr std::int64_t kDefaultMaxStretch = 400;
    static constexpr std::int64_t kPitchFrameSize = 1024;
    static constexpr std::int64_t kPitchOversampling = 32;

    ConvolverImpulse() = default;
    ~ConvolverImpulse() = default;
    ConvolverImpulse(const ConvolverImpulse&) = delete;
    ConvolverImpulse& operator=(const ConvolverImpulse&) = delete;

    // The stretch law: base = maxStretch / 100 (a maxStretch below 1 reads as the default);
    // base^(2v − 1), or (base − 1) v + 1 when linear. A factor that is not finite and positive is 1.
    static float stretchFactor(float value, std::int64_t maxStretch, bool linear);
    // The normalisation factor of one channel: 6 / Σx² (RMS) or 1 / peak; 0 for silence and for
    // an RMS sum at or below the quiet limit.
    static float normalizationGain(const float* samples, std::uint64_t n, bool rms);
    // Six-point quintic interpolation of n source samples onto m target samples.
    static void resampleImpulse(const float* source, float* target, std::uint64_t n, std::uint64_t m);
    // Segment shape: the linear ramp blended (by c) with a twice-applied cubic ease-out.
    static float variableShaper(float x, float c);
    // Sum of the five envelope times in seconds.
    static float envelopeDuration(const ImpulseShaping& shaping);
    // Scales the five maximum times so that the envelope spans `length` frames.
    static void autofitEnvelope(ImpulseShaping& shaping, std::uint64_t length);

    // Rebuilds from `path` through `source` (none: the impulse stays empty). False when the
    // path is the one already prepared; true otherwise, also for a file that cannot be read,
    // which leaves the impulse empty (a log line says why).
    bool prepare(const std::string& path, ImpulseSampleSource* source, ImpulseShaping& shaping);

    const std::string& getPath() const { return path; }
    // Whether the source opened the path's file at the last preparation.
    bool wasOpened() const { return opened; }
    std::uint64_t getLength() const { return length; }
    const float* getLeft() const { return left; }
    const float* getRight() const { return right; }
    float getLeftGain() const { return leftGain; }
    float getRightGain() const { return rightGain; }
    bool isStereo() const { return rightData != nullptr; }

private:
    void clear();

    std::string path;
    bool opened = false;
    std::uint64_t length = 0;
    float* left = nullptr;
    float* right = nullptr;
    float leftGain = 0.0f;
    float rightGain = 0.0f;
    std::unique_ptr<float[]> leftData;
    std::unique_ptr<float[]> rightData;
};

// The envelope generator of the preparation: attack, hold, decay, sustain until release() and
// release, each segment bent by ConvolverImpulse::variableShaper. One sample per next().
class ConvolverEnvelope {
public:
    enum Stage { kAttack = 0, kHold, kDecay, kSustain, kRelease, kOff };

    std::int32_t attackLength = 0;
    std::int32_t holdLength = 0;
    std::int32_t decayLength = 0;
    float sustainLevel = 1.0f;
    std::int32_t releaseLength = 0;
    float attackCurve = 0.0f;
    float decayReleaseCurve = 0.0f;

    void trigger();
    float next();
    void release();
    int getStage() const { return stage; }

private:
    // Enters the stage after the one that ended; returns what next() hands out.
    float advance();

    int stage = kOff;
    float segmentStart = 0.0f;
    float segmentEnd = 0.0f;
    float step = 0.0f;
    float value = 0.0f;
    float position = 0.0f;
    float segmentCurve = 1.0f;
    std::int32_t remaining = 0;
};

} // namespace Vor
