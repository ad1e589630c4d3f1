#pragma once
// Reads a decoded sample's interleaved frames at any speed, forward or backward, with
// linear interpolation, as a one-shot or a loop with no, linear or equal-power
// crossfade. Set up at note start and run once per block on the audio thread.

#include "dsp/base/math/DspMath.h"

#include <cstdint>

namespace Vor {

class SamplePlaybackCursor {
public:
    // A loop spans at least this many frames when the sample allows it.
    static constexpr std::int64_t kMinLoopFrames = 8;
    static constexpr std::int32_t kCrossfadeNone = 0;
    static constexpr std::int32_t kCrossfadeLinear = 1;
    static constexpr std::int32_t kCrossfadeEqualPower = 2;
    // Single-precision pi / 2 of the equal-power weights.

    enum class Kernel { OneShot, Loop, LoopLinear, LoopEqualPower };

    // The sample and where to play. `lowFrame` bounds reverse one-shots from below.
    void setSample(const float* frames, std::int64_t playableFrames, bool isStereo, bool isReverse);
    void setStart(double startPosition, double lowestPosition);
    // The source's loop (start, last frame inclusive, crossfade frames, shape). A loop
    // that does not fit the playable frames plays as a one-shot.
    void setLoop(std::int64_t sourceStart, std::int64_t sourceEnd, std::int64_t sourceCrossfade, std::uint32_t shape);
    void clearLoop() { looped = false; }

    Kernel chooseKernel() const;
    // Adds (or with `write`, stores) the next `frames` output frames scaled by the gains.
    // False when the sample ended before the block was complete.
    bool render(float* left, float* right, int frames, float gainLeft, float gainRight, bool write);

    // The equal-power weights for a crossfade position w in 0 … 1.
    static void equalPowerWeights(float w, float& fadeOut, float& fadeIn);

    bool stereo = false;
    bool reverse = false;
    bool looped = false;
    double position = 0.0;
    double increment = 1.0;
    double lowFrame = 0.0;
    const float* samples = nullptr;
    std::int64_t numFrames = 0;
    std::int64_t loopStart = 0;
    std::int64_t loopEnd = 0;
    float crossfadeFraction = 0.0f;
    std::int64_t crossfadeLength = 0;
    float inverseCrossfadeLength = 1.0f;
    float lastLeft = 0.0f;
    float lastRight = 0.0f;
    std::int32_t crossfadeMode = kCrossfadeLinear;

private:
    template <Kernel K, bool Write, bool Stereo>
    bool run(float* left, float* right, int frames, float gainLeft, float gainRight);
    template <bool Write, bool Stereo>
    bool dispatch(Kernel kernel, float* left, float* right, int frames, float gainLeft, float gainRight);
    template <bool Stereo>
    void read(std::int64_t index, std::int64_t next, float frac, float& outLeft, float& outRight) const;
    template <bool Stereo>
    void readLooped(double at, float& outLeft, float& outRight) const;
    void wrapForward();
    void wrapBackward();
};

} // namespace Vor
