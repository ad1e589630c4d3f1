#pragma once
// Reader of 16-bit sample data (mono or interleaved stereo) at a fractional rate, looping or
// one-shot, and its variant that follows a frequency. Plain value types held by the drum voices'
// sections and advanced once per sample on the audio thread; the data belongs to the caller.

#include <cstdint>

namespace Ysk::Z5M {

struct DrumSampleReader {
    static constexpr float kFullScale = 32768.0f;
    static constexpr float kDither = 1.0e-8f;

    const std::int16_t* data = nullptr;
    std::int32_t frames = 0;
    float position = 0.0f;
    float rate = 1.0f;
    float end = 0.0f;
    std::uint8_t loop = 0;
    std::uint8_t finished = 1;
    std::uint8_t stereo = 0;
    float dither = kDither;

    // Starts reading `frameCount` frames from the first at `framesPerSample` (negative or
    // non-finite rates read as 0). Without data the reader is finished from the start.
    void start(const std::int16_t* samples, std::int32_t frameCount, bool isStereo, bool looping,
               float framesPerSample);

    float readMono()
    {
        if (finished)
            return flipDither();
        const int i = static_cast<int>(position);
        const float f = position - static_cast<float>(i);
        const int next = i + 1 >= frames ? 0 : i + 1;
        const float a = data[stereo ? 2 * i : i];
        const float b = data[stereo ? 2 * next : next];
        const float value = ((1.0f - f) * a + f * b) / kFullScale;
        advance(rate);
        return value;
    }

    // Left and right of interleaved data; mono data gives the same value on both.
    void readStereo(float& left, float& right)
    {
        if (finished) {
            left = right = flipDither();
            return;
        }
        if (!stereo) {
            left = right = readMono();
            return;
        }
        const int i = static_cast<int>(position);
        const float f = position - static_cast<float>(i);
        const int next = i + 1 >= frames ? 0 : i + 1;
        left = ((1.0f - f) * data[2 * i] + f * data[2 * next]) / kFullScale;
        right = ((1.0f - f) * data[2 * i + 1] + f * data[2 * next + 1]) / kFullScale;
        advance(rate);
    }

protected:
    float flipDither()
    {
        dither = -dither;
        return dither;
    }
    void advance(float step);
};

// Advances by frequency / kRecordedPitch frames per sample, so a noise recorded around that pitch
// follows the frequency given. Always loops.
struct DrumPitchedSampleReader : DrumSampleReader {
    static constexpr float kRecordedPitch = 100.0f;

    void start(const std::int16_t* samples, std::int32_t frameCount, bool isStereo)
    {
        DrumSampleReader::start(samples, frameCount, isStereo, true, 0.0f);
    }
    void setFrequency(float hz) { rate = hz > 0.0f && hz < kMaxFrequency ? hz / kRecordedPitch : 0.0f; }

private:
    static constexpr float kMaxFrequency = 1.0e7f;
};

} // namespace Ysk::Z5M
