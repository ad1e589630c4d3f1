#pragma once
// The modern analogue voice oscillator: one output sample per render from 1, 2 or 4
// internal samples of a band-limited kernel chain (phase shaper, kernel, drive, sync sweep,
// quantiser) or an oscillator model, decimated, with a sub-oscillator, noise, a plain sine
// and ring modulation. Two per voice, chained for FM, ring modulation and sync. Voice-local:
// init at voice start and render per sample on the owner's audio thread; no allocation.

#include "dsp/filters/sections/Biquad.h"
#include "dsp/instruments/modernanalog/models/OscillatorModelContext.h"
#include "dsp/instruments/modernanalog/models/WaveKernels.h"

#include <cstdint>

namespace Ysk::Z5M {

struct ModernAnalogOscillatorOutputs {
    float main = 0.0f;
    float left = 0.0f;
    float right = 0.0f;
    float ring = 0.0f;
    float sub = 0.0f;
    float noise = 0.0f;
    float sine = 0.0f;
};

class ModernAnalogOscillator {
public:
    static constexpr int kMaxFactor = 4;
    static constexpr int kMaxTaps = 6;
    enum SubShape : std::int32_t { kSquareDown1 = 0, kPulseDown1, kSquareDown2, kPulseDown2, kSineDown1, kSineDown2 };
    enum FmMode : std::int32_t { kFmOff = 0, kFmLinear, kFmExponential };
    enum NoiseColour : std::int32_t { kPink = 0, kWhite, kBlue, kViolet };
    // FM holds the modulated frequency to this range (Hz).
    static constexpr float kFmLowestHz = 1.0f;
    static constexpr float kFmHighestHz = 20000.0f;
    // A smoothed control lands on its target within this distance.
    static constexpr float kSnap = 0.0001f;
    static constexpr float kSmoothingHz = 10.0f;
    static constexpr float kDcHz = 20.0f;
    static constexpr float kSoftSyncTop = 0.995f;

    // A one-pole glide that lands within kSnap of its target (oscStep); not a LinearGlide, whose
    // linear step and snap rule would move the sound.
    struct Smoothed {
        float target = 0.0f;
        float value = 0.0f;
    };

    // Voice start: the factor actually used (by wave type) is written to factorOut.
    void init(int factorRequest, int waveType, int subShapeStep, int fmModeStep, bool noise, int colour, bool sine,
              int& factorOut, float rate, float startPhase, float startFrequency);
    // One output sample at `frequency` (Hz). syncIndex below 0 on entry makes this oscillator a
    // master that reports its wrap there; 0 or above makes it follow that wrap. A null fmIn or
    // ringIn is set to this oscillator's published sub-samples for the next oscillator.
    void render(ModernAnalogOscillatorOutputs& out, float frequency, int& syncIndex, float& syncPhase,
                const float*& fmIn, const float*& ringIn);

    void setShape(float v) { setControl(0, shape, v); }
    void setSkew(float v) { setControl(1, skew, v); }
    void setSweepRatio(float v) { setControl(2, sweepRatio, v); }
    void setSweepAmount(float v) { setControl(3, sweepAmount, v); }
    void setDrive(float v);
    void setCrush(float v) { setControl(5, crush, v); }
    void setFm(float depth, float offset);
    void setSoftSync(float v);
    void setSubFilter(float hz);
    void setRingFilter(float hz);

    // The exponential FM table's index for a modulation (offset + input) at depth, held to the table.
    static int exponentialFmIndex(float modulation, float depth);
    // The sub's jump fraction for a falling edge `countdown` samples away, held to 0..1.
    static float subFallFraction(float countdown);

    // Stage selection.
    WaveKernel mainKernel = WaveKernels::plainSaw;
    WaveKernel secondKernel = WaveKernels::plainSaw;
    PhaseShaper shaper = WaveKernels::identityShaper;
    Quantiser quantiser = WaveKernels::noQuantiser;
    DriveStage driveStage = WaveKernels::noDrive;
    float kernelParameter[4] = { 1.0f, 0.0f, 0.0f, 0.0f };

    // Phase.
    float phase = 0.0f;
    float lastShapedPhase = 0.0f;
    std::uint8_t wrapped = 1;
    float sinePhase = 0.0f;

    // Rates and configuration.
    float sampleRate = 0.0f;
    float internalRate = 0.0f;
    std::int32_t factor = 1;
    std::int32_t fmMode = kFmOff;
    std::uint8_t stereo = 0;
    std::int32_t waveType = WaveType::kSaw;
    std::int32_t subShape = kSquareDown1;
    std::uint8_t noiseOn = 0;
    std::uint8_t sineOn = 0;
    std::int32_t noiseColour = kPink;
    std::uint8_t isModel = 0;
    std::uint8_t initialised = 0;

    float subSamples[kMaxFactor] = {};

    // Smoothed controls.
    Smoothed shape, skew, fmDepth, crush, sweepRatio, sweepAmount, drive, knee;
    float smoothCoef = 1.0f;
    std::uint8_t immediate = 1;

    // Stage values.
    FmDepths fmDepths;
    float fmOffset = 0.0f;
    float softSync = 0.0f;
    ShaperCoefficients shaperCoefficients;
    DriveCoefficients driveCoefficients;
    QuantiserCoefficients quantiserCoefficients;
    SweepSettings sweep;
    float subThreshold = 0.5f;
    float gain = 1.0f;
    std::uint8_t subAbove = 0;

    // DC blockers.
    float dcMain = 0.0f, dcRing = 0.0f, dcSub = 0.0f, dcNoise = 0.0f, dcSubSamples = 0.0f;
    float dcCoef = 0.0f;
    float subSampleDcCoef = 0.0f;

    // Decimator.
    std::int32_t taps = 1;
    const float* coefficients = nullptr; // factor × taps, position-major
    float history[kMaxFactor][kMaxTaps] = {};
    std::int32_t historyIndex = 0;
    float ringHistory[kMaxFactor][kMaxTaps] = {};
    std::int32_t ringHistoryIndex = 0;

    // Ring modulation.
    float ringCoef = 1.0f;
    float ringState = 0.0f;
    float fmOut[kMaxFactor] = {};
    float ringOut[kMaxFactor] = {};

    // Noise.
    float noiseState[3] = {};
    float noiseCoef10900 = 0.0f, noiseCoef2570 = 0.0f, noiseCoef414 = 0.0f, noiseCoef20000 = 0.0f;

    // Sub-oscillator.
    Biquad subLowpass[2];
    float subFreq = -1.0f;
    std::int32_t subWriteIndex = 0;
    float subRing[BlepRing::kSlots] = {};
    float subLevel = 0.0f;
    float subSum = 0.0f;
    float subSinePhase = 0.0f;
    float subSineInc = 0.5f;
    float lastMasterPhase = 0.0f;
    float subSinceStart = 0.0f;
    float subFallCountdown = -1.0f;
    std::int32_t subState = 0;
    std::int32_t subToggle = 0;

    // Kernels.
    WaveKernelState mainState;
    WaveKernelState sweepState;

    // Models.
    float modelPhase = 0.0f;
    float startFreq = 0.0f;
    float modelControls[OscillatorModelContext::kControls] = {};
    std::uint8_t modelDirty = 1;
    float modelLeft = 0.0f;
    float modelRight = 0.0f;
    OscillatorModelContext models;

    // One output sample of the decimator from this call's `factor` sub-samples, through the
    // history rings and index given (factor 1 passes its one sub-sample).
    float decimate(const float* input, float (*rings)[kMaxTaps], std::int32_t& index) const;

private:
    void setControl(int index, Smoothed& control, float v);
    void updateControls();
    void renderKernel(float frequency, int& syncIndex, float& syncPhase, const float* fmIn, int& crossing);
    void renderModels(float frequency, const float* fmIn, int& crossing);
    float modulatedFrequency(float frequency, const float* fmIn, int i) const;
    void subJump(float size, float fraction);
    void subPulseStep(int crossing);
    float renderSub(int crossing);
    float renderNoise();
    void noteCrossing(float p, int i, int& crossing);
};

} // namespace Ysk::Z5M
