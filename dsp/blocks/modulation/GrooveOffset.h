#pragma once
// A 16-step groove: a timing offset in beats for each sixteenth-note step of a bar, which
// rhythmic modules add to their step boundaries. Embedded by value; its owner fills it from
// the parent's groove block on the idle call and reads it on the audio thread.

#include <cstddef>
#include <cstdint>

namespace Ysk::Z5M {

class GrooveOffset {
public:
    static constexpr int kSteps = 16;
    static constexpr std::size_t kBlockBytes = kSteps * sizeof(float);
    static constexpr double kStepsPerBeat = 4.0;
    static constexpr double kStepRounding = 0.1;

    virtual ~GrooveOffset() = default;

    // stepCount = (int)(beats × 4 + 0.1): 16 for a 4/4 bar, 12 for 3/4.
    void setLengthInBeats(double beats);
    // Copies sixteen offsets when the block holds at least 64 bytes; anything else changes nothing.
    void setOffsets(const float* block, std::size_t sizeInBytes);
    // Offset in beats at a position in beats, interpolated between steps.
    double getOffsetAt(double positionInBeats) const;

    int getStepCount() const { return stepCount; }

private:
    std::int32_t stepCount = kSteps;
    float offsets[kSteps + 1] = {};
};

} // namespace Ysk::Z5M
