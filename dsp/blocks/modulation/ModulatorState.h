#pragma once
// The per-voice runner of a multi-segment modulator over a shared ModulatorParams. The voice
// starts it at note-on, ticks it once per control period, refreshes it per block and releases
// it at note-off, all on the audio thread; nothing allocates.

#include "dsp/blocks/modulation/ModulatorParams.h"

#include <cstdint>

namespace Ysk::Z5M {

class ModulatorState {
public:
    // A held value lasts this many increments before the next segment is looked at.
    static constexpr float kHoldIncrements = 100.0f;
    // advance gives up looking for a segment with time left after this many steps.
    static constexpr int kMaxAdvanceSteps = 4 * ModulatorParams::kCapacity;

    float start(ModulatorParams* params, bool firstNote);

    float tick()
    {
        if (gain < 1.0f) {
            gain += fadeIncrement;
            if (gain < 0.0f)
                return 0.0f;
            if (gain > 1.0f)
                gain = 1.0f;
        }
        remaining -= increment;
        if (remaining < 0.0f)
            advance();
        return (remaining * slope + outputBase) * gain;
    }

    void advance();
    void release();
    void refresh();
    void hold();

    int getSegment() const { return segment; }
    float getGain() const { return gain; }
    // The owner scales this by the rate modulation of its routing.
    float increment = 0.0f;

private:
    void drawFactors();
    void setSegmentOutput(int index);
    void holdAt(int point);

    float outputBase = 0.0f;
    float slope = 0.0f;
    float remaining = 0.0f;
    float gain = 0.0f;
    float fadeIncrement = 0.0f;
    std::int32_t segment = 0;
    double rateFactor = 1.0;
    float levelFactor = 1.0f;
    ModulatorParams* params = nullptr;
    std::int32_t snapshot = 0;
};

} // namespace Ysk::Z5M
