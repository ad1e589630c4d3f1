#pragma once
// A playback cursor over a loaded sample: position, pitch step, loop and the two frames the
// owner's reading loop interpolates between. Embedded by value in a voice; audio thread.
// An owning cursor keeps its sample alive with retain/release.

#include "dsp/content/Sample.h"

#include <cstdint>

namespace Ysk::Z5M {

class SamplePlayback {
public:
    static constexpr float kSemitoneLog = 0.057762265f; // ln 2 / 12
    static constexpr float kShortScale = 3.0517578e-5f;  // 1 / 32768
    static constexpr int kShortBits = 16;
    static constexpr int kFloatBits = 32;

    // Starts at frame 0 (position −1, fraction 1, so the first read step lands on it).
    // Answers 1 for 16-bit and float data, 0 for any other format (nothing is read).
    // The end frame is held to the whole frames the data holds; a looping cursor takes the new
    // item's loop as setLooping(true) does, one that does not loop stays so.
    int start(Sample* item, float semitones, float factor);
    void setPitch(float semitones, float factor);
    void setLooping(bool loop);
    // At the end: without a loop everything stops and false is answered; else the position
    // moves back by the loop length.
    bool wrap();
    void stop();
    // Advances by `step` and gives the interpolated frame (mono copied to both sides).
    // False on the call that runs off the end of an unlooped sample (silence afterwards),
    // for data it cannot read (16-bit and float only) and for a non-finite or negative step,
    // which stops the playback.
    bool readFrame(float* left, float* right);

    void setOwnsContent(bool owns) { ownsContent = owns ? 1 : 0; }
    // The output rate the sample's own rate is compared with.
    void setOutputRate(float rate) { outputRate = rate; }
    void setRateScale(float scale)
    {
        rateScale = scale;
        step = rate * rateScale;
    }

    Sample* item = nullptr;
    std::int32_t position = 0;
    std::int32_t end = 0;
    std::int32_t loopLength = 0;
    float fraction = 0.0f;
    float rate = 0.0f;
    float rateScale = 1.0f;
    float step = 0.0f;
    float inverseEnd = 1.0f;
    float previousLeft = 0.0f;
    float currentLeft = 0.0f;
    float previousRight = 0.0f;
    float currentRight = 0.0f;
    std::uint8_t ownsContent = 0;

private:
    float rateRatio() const;
    void halt();
    void loadFrame(std::int32_t frame, float* left, float* right) const;
    std::int32_t advanced(double frames) const;

    // Values per frame of readable data (0: nothing can be read) and its bits.
    std::int32_t readStride = 0;
    std::int8_t readBits = 0;

    float outputRate = Sample::kDefaultSampleRate;
};

} // namespace Ysk::Z5M
