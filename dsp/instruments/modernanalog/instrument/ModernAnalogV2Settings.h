#pragma once
// The settings the ModernAnalogV2 parameters turn into: what its voices and modulators read,
// including the pre-classified modulation matrix rows. Plain data written by the instrument's
// setParameter and read by its audio thread.

#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2Matrix.h"

#include <cstdint>

namespace Ysk::Z5M {

// The matrix rows (switches, sources, depths, destinations, kinds, control sources and the change
// count) are the base's fields, the one copy setParameter writes and every voice's matrix reads.
struct ModernAnalogV2Settings : ModernAnalogV2MatrixRows {
    static constexpr int kMatrixSlots = kRowCount;
    // What a matrix slot does, by destination and source.
    enum SlotKind : std::int32_t {
        kSlotPlain = 0,
        kSlotLevel = 1,
        kSlotPitch = 2,
        kSlotPitchBySlope = 3,
        kSlotCutoff = 5,
        kSlotRate = 6,
        kSlotLevelByMacro = 7,
        kSlotPitchBySequencer = 8
    };
    // The shared numbering of the wheel, aftertouch and MPE targets.
    enum ControlTarget : std::int32_t { kTargetVolume = 0, kTargetPan, kTargetMatrix, kTargetVibrato };
    static constexpr std::int32_t kElectricShape = 15;

    // Oscillators.
    std::int32_t oscShape[2] = {};
    std::uint8_t initPhaseAllowed[2] = { 1, 1 };
    float oscParam[2][6] = {};
    float initPhase[2] = {};
    float tuneRatio[2] = { 1.0f, 1.0f };
    std::int32_t tuneSemitones[2] = {};
    float fineRatio[2] = { 1.0f, 1.0f };
    float pitchTrack[2] = { 1.0f, 1.0f };
    std::uint8_t hardSync = 0;
    float softSync = 0.0f;
    std::uint8_t fmOn = 0;
    std::uint8_t fmExponential = 0;
    float fmAmount = 0.0f;
    float fmOffset = 0.0f;
    // Mixer.
    float oscGain[2] = {};
    float subGain[2] = {};
    float ringGain = 0.0f;
    float noiseGain = 0.0f;
    float feedbackGain = 0.0f;
    float pan[7] = {}; // osc 1, sub 1, ring, noise, osc 2, sub 2, feedback
    std::uint8_t wide[3] = {}; // osc 1, ring, osc 2
    float subLowpassHz[2] = {};
    std::int32_t subShape[2] = {};
    float ringLowpassHz = 0.0f;
    std::int32_t noiseColour = 0;
    std::uint8_t noiseStereo = 0;
    std::int32_t feedbackSource = 0;
    std::uint8_t feedbackInvert = 0;
    float feedbackHighpass = 0.0f;
    float driveGain = 0.0f, driveExtra = 0.0f, driveMix = 0.0f;
    std::uint8_t drivePre = 1;
    float veloToAmp = 0.0f;
    float masterGain = 0.0f;
    // Filters and post section.
    std::int32_t filterInput[2] = {};
    std::int32_t filterMode[2] = {};
    std::uint8_t filter2Sallen = 0;
    float filterCutoff[2] = {};
    float filterKeyTrack[2] = {};
    float filterReso[2] = {};
    float filterEnv[2] = {};
    float filterVelocity[2] = {};
    std::uint8_t filterEnvInvert[2] = {};
    std::int32_t filterEnvSelect[2] = {};
    float filter1SvfMode = 0.0f, filter1SvfBandpass = 0.0f, filter1Click = 0.0f;
    float filter1AnalogA = 1.0f, filter1AnalogB = 1.0f;
    float bellQ = 1.0f, bellRange = 2.0f;
    std::uint8_t invertedBell = 0;
    float filter2Dist = 0.0f, filter2DistDrive = 0.05f;
    std::int32_t filter2DistStages = 5;
    float filter2DistCoef = 0.8f;
    float filterOutGain[2] = {};
    float filterPostGain[2] = {};
    float filterPan[2] = {};
    std::int32_t postSelect = 0;
    float postGain = 0.0f;
    // Envelopes kept as destinations.
    float envAttack[3] = {}, envDecay[3] = {}, envRelease[3] = {};
    float envDelay1 = 0.0f, envDelay3 = 0.0f;
    // Slope and spike.
    float slopeInitLevel = 0.0f;
    float slopeAttackMs = 0.1f;
    float slopeTime[2] = {};
    std::int32_t slopeFalling[2] = {};
    std::int32_t spikeMode = 0;
    float spikeTime = 0.0f;
    // Performance.
    float macro[4] = {};
    std::uint8_t wheelOn = 0, aftertouchOn = 0;
    std::int32_t wheelTarget = kTargetMatrix, aftertouchTarget = kTargetMatrix;
    float wheelDepth = 0.0f, aftertouchDepth = 0.0f;
    std::uint8_t mpeOn = 0, mpeUpperZone = 0;
    std::int32_t mpeChannels = 15;
    std::uint8_t mpePressOn = 0, mpeCcOn = 0;
    std::int32_t mpePressTarget = 0, mpeCcTarget = 0;
    float mpePressDepth = 0.0f, mpeCcDepth = 0.0f;
    std::uint8_t monoMode = 0, monoRetrigger = 0;
    std::int32_t glideMode = 0;
    float glideTime = 0.0f;
    float glideRate = 0.0f;
    float glideCoef = 1.0f;
    std::int32_t glideShape = 0;
    std::uint8_t glideByRate = 0;
    float glideMaxSemitones = 1089.0f;
    std::int32_t globalPitchShift = 0;
    std::int32_t oversampling = 4;
    std::uint8_t unisonOn = 0, autoRandomPhase = 1;
    std::int32_t unisonVoices = 11;
    float unisonDetune = 0.0f, unisonSpread = 0.0f, unisonDelay = 0.0f, unisonRandomDelay = 0.0f;
    std::uint8_t randomGlobal[2] = {};

    // The kind of a slot with destination step `dest` and source step `source`, given the
    // oscillators' shapes (the matrix's own row kind).
    static std::int32_t classify(std::int32_t dest, std::int32_t source, std::int32_t shape1, std::int32_t shape2);
    // The internal target of an MPE list step (steps 0 and 1 as they are, the others one up).
    static std::int32_t mpeTarget(std::int32_t step) { return step < 2 ? step : step + 1; }
    // The largest glide interval of a "Glide Max" step.
    static float glideMaximum(std::int32_t step);
};

} // namespace Ysk::Z5M
