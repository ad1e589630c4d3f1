#pragma once
// The "Formant" oscillator model: at twice the note frequency a windowed sine grain starts, its
// own frequency (the formant) a ratio of 100 Hz or of the note and falling within the grain if
// asked; alternate grains may be weighted and amplitude-modulated at the note frequency. Grain
// starts are smoothed by a polyBLEP step. Plain data inside the oscillator's model context;
// audio thread.

#include <cstdint>

namespace Ysk::Z5M {

struct FormantModel {
    static constexpr float kSmoothingHz = 20.0f;
    static constexpr float kDcHz = 10.0f;
    static constexpr float kFixedHz = 100.0f;
    static constexpr float kHighestNoteInc = 0.125f;
    static constexpr float kHighestGrainInc = 0.25f;
    static constexpr float kOutputGain = 0.5f;

    float phaseA = 0.0f;
    float phaseB = 0.0f;
    float formantPhase = 0.0f;
    float pending = 0.0f;
    float grainInc = 0.0f;
    std::uint8_t firstSample = 1;
    float prevShape = 0.0f, prevOffset = 0.0f, prevAm = 0.0f;
    float rate = 48000.0f;
    float smoothCoef = 1.0f;
    float dcCoef = 1.0f;
    float dcState = 0.0f;
    float ratio = 1.0f, ratioTarget = 1.0f;
    float fixedInc = 0.0f, fixedIncTarget = 0.0f;
    float track = 0.0f, trackTarget = 0.0f;
    float shape = 0.5f, shapeTarget = 0.5f;
    float offset = 0.0f, offsetTarget = 0.0f;
    float amDepth = 0.0f, amDepthTarget = 0.0f;
    float decay = 1.0f;

    void init(float sampleRate, float startPhase);
    void update(bool immediate, const float* controls);
    float render(float frequency);

    // One grain sample: note phase a, grain phase b (0..1 over the grain), formant phase fp.
    static float grainShape(float a, float b, float fp, float c3, float c4, float c5);
};

} // namespace Ysk::Z5M
