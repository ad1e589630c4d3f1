#pragma once
// Pass-through chord follower of the patch host: analyses the decimated input in two
// half-overlapping 2048-point frames and writes one line per frame (a 12-step pitch-class
// profile, the root and "m" for minor) to the library log. process runs on the patch's audio
// thread and only publishes the line; idle, on the editing thread, logs it.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/spectral/Chromagram.h"
#include "dsp/filters/sections/CrossoverFilter.h"
#include "dsp/blocks/SnapshotHandOver.h"

#include <cstdint>

namespace Ysk::Z5M {

class ChordDisplay : public Z5Effect {
public:
    static constexpr int kFrameSize = 2048;
    static constexpr int kHighestBin = 819;
    static constexpr float kAnalysisRate = 8000.0f; // the decimated rate aimed at
    static constexpr float kLowpass = 0.47f;        // of the decimated Nyquist
    static constexpr float kSilentPeak = 0.001f;
    static constexpr float kLowestHz = 70.0f;
    static constexpr int kLineCapacity = 32;

    struct Line {
        char text[kLineCapacity] = {};
        std::uint32_t serial = 0;
    };

    ChordDisplay(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    void idle() override;

    int getDecimation() const { return decimation; }
    std::int32_t getFrameCounter() const { return frameCounter; }

private:
    struct Frame {
        float data[2 * kFrameSize] = {}; // windowed samples as complex values, imaginary parts 0
        std::int32_t position = 0;
        float peak = 0.0f;
    };

    void feed(Frame& frame, float v);
    void analyse(Frame& frame);

    CrossoverFilter filter;
    std::int32_t decimation = 6;
    std::int32_t countdown = 6;
    float decimatedRate = 7350.0f;
    float window[kFrameSize] = {};
    Frame frames[2];
    float spectrum[2 * kFrameSize] = {}; // a full frame's transform, then its magnitudes
    Chromagram chroma { Chromagram::kClasses };
    std::int32_t frameCounter = 0;
    std::uint32_t lineSerial = 0;
    SnapshotHandOver<Line> lines;
    std::uint32_t loggedSerial = 0; // editing thread only
};

} // namespace Ysk::Z5M
