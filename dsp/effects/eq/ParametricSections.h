#pragma once
// The filter side of the parametric equalisers: the 25-parameter table, the output gain stage,
// the eight glided sections with the mapping from parameters to section set-ups, and the
// response curve. Owned by value by ParametricEQ and SurroundParametricEQ; their audio thread
// sets it up and runs it, the curve is drawn on the thread that asks for it.

#include "dsp/base/parameters/vqParameterType.h"
#include "dsp/filters/sections/EQBand.h"
#include "dsp/filters/sections/EQGain.h"
#include "dsp/blocks/SnapshotHandOver.h"
#include "dsp/blocks/InstanceDescriptors.h"

namespace Ysk::Z5M {

class ParametricSections {
public:
    enum Parameter {
        kLowCutFreq, kLowCutType, kLowCutIn,
        kLowFreq, kLowGain, kLowQ, kLowType, kLowIn,
        kLowMidFreq, kLowMidGain, kLowMidQ, kLowMidIn,
        kHighMidFreq, kHighMidGain, kHighMidQ, kHighMidIn,
        kHighFreq, kHighGain, kHighQ, kHighType, kHighIn,
        kHighCutFreq, kHighCutType, kHighCutIn,
        kGain,
        kNumParameters
    };
    // Sections in processing order.
    enum Section { kLowCutA, kLowCutB, kLowBand, kLowMidBand, kHighMidBand, kHighBand, kHighCutA, kHighCutB, kSections };
    enum Shape { kShelf = 0, kBell = 1 };

    static constexpr int kMaxCurvePoints = 512;
    static constexpr int kMinCurveLast = 10;
    static constexpr float kCurveLowHz = 20.0f;
    static constexpr float kCurveHighHz = 20000.0f;
    static constexpr float kCurveFloorHz = 10.0f;
    static constexpr float kCurveTopOfRate = 0.4995f;
    static constexpr float kMagnitudeFloor = 1e-15f;
    static constexpr float kOnThreshold = 0.5f;

    // The descriptor table: "Off|On" lists with list flags on the choices, or (surround) "Out|In"
    // lists and no flags.
    static const vqParameterInfo* table(bool surround);

    // Adds the shelf and bell variants of parameters 4, 5, 17 and 18 to `holder`.
    static void addShapeVariants(InstanceDescriptors& holder, const vqParameterInfo* table);
    // Points the variants of the band that `index` belongs to at its shape; answers true when
    // index is a shape parameter (its gain and Q then show under new types).
    static bool selectShape(InstanceDescriptors& holder, int index, const float* values);

    // What the curve is drawn from: the rate and the sections as last set up.
    struct Response {
        float rate = EQBand::kDefaultSampleRate;
        EQBand bands[kSections];
    };

    // Identity sections and unity gain for the rate, set-ups take effect at once until endPrepare,
    // which hands the curve reader the prepared sections.
    void beginPrepare(float sampleRate);
    void endPrepare();
    // Sets up what the parameter `index` drives from the stored values and hands the curve
    // reader the new set-ups; lowMidType maps the low-mid frequency, the gain and Q of the low
    // and high bands map through `holder`.
    void apply(int index, const float* values, const InstanceDescriptors& holder, const vqParameterType* lowMidType);

    // True when the gain stage or a section has a change to start or a glide running.
    bool hasPendingWork() const;
    bool hasPendingWork(const int* sections, int count) const;

    // Curve reader (one thread): last + 1 values in dB (last clamped to 10..511) from fLow to
    // fHigh, drawn from the newest set-ups the audio thread handed over; grid gets the
    // frequencies as fractions of Nyquist.
    void computeCurve(float* curve, float* grid, int last, float fLow = kCurveLowHz, float fHigh = kCurveHighHz);

    EQGain gain;
    EQBand bands[kSections];

private:
    // Audio thread: copies the rate and the sections for the curve reader, outside a prepare.
    void publishResponse();

    float rate = EQBand::kDefaultSampleRate;
    bool preparing = false;
    SnapshotHandOver<Response> responses;
    float magnitudes[kMaxCurvePoints] = {}; // the curve reader's own
};

} // namespace Ysk::Z5M
