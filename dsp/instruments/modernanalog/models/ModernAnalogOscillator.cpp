/*
 * Produces one sample of every oscillator output per render() call, working internally at one, two
 * or four sub-samples. A waveform kernel or a model fills subSamples; these are DC-blocked,
 * decimated and optionally multiplied by a partner's signal, while the sub, noise and plain sine
 * are made at the outer rate. init() must come first, since the filter setters need its sample
 * rate. Values set between init() and the first render() take effect at once, later ones glide for
 * the kernels. The sync, FM and ring arguments carry data between oscillators rendered in turn.
 */
#include "dsp/instruments/modernanalog/models/ModernAnalogOscillator.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/Z5Effect.h"
#include "dsp/filters/sections/BiquadDesign.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/instruments/modernanalog/models/ModernAnalogTables.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

// The exponential table is addressed over −10 … 10, so zero modulation lands in its middle.
constexpr float kOscExpFmCentre = 10.0f;
constexpr float kOscExpFmSpan = 20.0f;
constexpr float kOscSubQ = 0.7f;
constexpr float kOscSubWrapAbove = 0.9f;

// Decimator coefficients C_k[a] by sub-sample position k and age a (0 newest).
constexpr float kOscDecimator2[2 * 4] = { 0.21932212f, 0.39054409f,  -0.14116994f, 0.029676897f,
                                          0.013112199f, -0.020121576f, 0.020860927f, -0.0078059612f };
// Each row is one sub-sample position and its six columns are ages counted in whole samples. This
// set applies only when the outer rate equals 48000 exactly; other rates use the next table.
constexpr float kOscDecimator4At48k[4 * 6] = {
    0.17147627f,  0.12660269f, -0.077955663f, 0.038956009f,     -0.016257435f, 0.0054394808f,
    0.11017452f,  0.19910778f, -0.080464326f, 0.030874649f,     -0.010354646f, 0.0010131251f,
    0.055517323f, 0.23197541f, -0.039813407f, -0.00027132209f, 0.0062004919f, -0.0048597851f,
    0.019985639f, 0.21907358f, 0.037048832f,  -0.043729257f,    0.026804402f,  -0.012524242f,
};
constexpr float kOscDecimator4[4 * 6] = {
    0.18970871f,  0.099994831f, -0.070212834f, 0.039067362f,  -0.019720685f,  0.0089705773f,
    0.12559755f,  0.18648103f,  -0.090808004f, 0.044148669f,  -0.021277677f,  0.0070862821f,
    0.064974673f, 0.23513706f,  -0.065787032f, 0.021501815f,  -0.0082771573f, 0.0017517746f,
    0.024108829f, 0.23353206f,  0.0048982189f, -0.023603577f, 0.016102502f,   -0.0091567757f,
};
constexpr float kOscDecimatorRate = 48000.0f;

// Pink noise (an economy three-pole filter) and the blue and violet mixes.
constexpr float kOscPinkPole[3] = { 0.99765f, 0.963f, 0.57f };
constexpr float kOscPinkGain[3] = { 0.099046f, 0.2965164f, 1.0526913f };
constexpr float kOscPinkDirect = 0.1848f;
constexpr float kOscPinkScale = 0.312f;
constexpr float kOscBlueDirect = 0.13530478f;
constexpr float kOscBlue414 = 0.16313572f;
constexpr float kOscBlue2570 = 0.34130466f;
constexpr float kOscBlue10900 = 2.0808096f;
constexpr float kOscVioletGain = 5.8f;

// Floor makes negative input land in the cycle too: −0.25 gives 0.75.
float oscFrac(float v) { return v - std::floor(v); }

// One step of a smoothed control; true when its value changed.
bool oscStep(ModernAnalogOscillator::Smoothed& s, float coef, bool jump)
{
    // Reports a change even if the value already matches, so the first render() after init()
    // refreshes every selection.
    if (jump) {
        s.value = s.target;
        return true;
    }
    if (s.value == s.target)
        return false;
    s.value += (s.target - s.value) * coef;
    // An exponential approach may linger near its target; snapping ends it, so that the costly
    // selections in updateControls() stop being recomputed.
    if (std::fabs(s.target - s.value) < ModernAnalogOscillator::kSnap)
        s.value = s.target;
    return true;
}

} // namespace

// Turns modulation times depth into a table index, limited at both ends: a product of 5 gives (5 +
// 10) / 20, or three quarters of kExpSteps. The negated test sends NaN to index 0. The last index
// is kExpSteps itself, so the table needs one entry more than its step count.
int ModernAnalogOscillator::exponentialFmIndex(float modulation, float depth)
{
    const float q = (modulation * depth + kOscExpFmCentre) / kOscExpFmSpan * static_cast<float>(ModernAnalogTables::kExpSteps);
    if (!(q > 0.0f))
        return 0;
    return q < static_cast<float>(ModernAnalogTables::kExpSteps) ? static_cast<int>(q) : ModernAnalogTables::kExpSteps;
}

// Gives the share of the sample left after the fall: a countdown of 0.25 yields 0.75. The result
// is held to 0 … 1.
float ModernAnalogOscillator::subFallFraction(float countdown)
{
    const float f = 1.0f - countdown;
    return f < 1.0f ? (f > 0.0f ? f : 0.0f) : 1.0f;
}

// Prepares a reused object for a new note. Rate-dependent coefficients survive if the
// configuration is unchanged, while filter states, histories and phases are always reset. The
// factor really used goes back through factorOut, since the wave type may lower the request.
void ModernAnalogOscillator::init(int factorRequest, int wave, int subShapeStep, int fmModeStep, bool noise, int colour,
                                  bool sine, int& factorOut, float rate, float startPhase, float startFrequency)
{
    // Requests are rounded down to a supported factor: 3 becomes 2, and anything from 4 up becomes
    // 4.
    const int request = factorRequest >= 4 ? 4 : (factorRequest >= 2 ? 2 : 1);
    const int type = std::clamp(wave, 0, WaveType::kCount - 1);
    int newFactor = request;
    stereo = 0;
    switch (type) {
    case 10:
    // These types run at half the requested factor: 4 becomes 2, while 2 and 1 both become 1.
    case 11:
        newFactor = request >= 2 ? request / 2 : 1;
        break;
    case 9:
    case 14:
    case 15:
    case 16:
    case 18:
        newFactor = 1;
        break;
    case 12:
    case 13:
    case 17:
    case 19:
        newFactor = 1;
        // Stereo types always use factor 1, so render() can pass modelLeft and modelRight on
        // without decimating them.
        stereo = 1;
        break;
    default:
        break;
    }
    factorOut = newFactor;

    const int newColour = std::clamp(colour, 0, static_cast<int>(kViolet));
    // Comparing the configuration first spares the coefficient work for repeated notes. Everything
    // derived from the rate or the factor must be set inside this block.
    if (!initialised || rate != sampleRate || newFactor != factor || newColour != noiseColour) {
        initialised = 1;
        sampleRate = rate;
        factor = newFactor;
        internalRate = static_cast<float>(factor) * rate;
        smoothCoef = Z5Effect::onePoleCoefficient(kSmoothingHz / rate);
        dcCoef = Z5Effect::onePoleCoefficient(kDcHz / rate);
        subSampleDcCoef = Z5Effect::onePoleCoefficient(kDcHz / internalRate);
        noiseCoef10900 = Z5Effect::onePoleCoefficient(10900.0f / rate);
        noiseCoef2570 = Z5Effect::onePoleCoefficient(2570.0f / rate);
        noiseCoef414 = Z5Effect::onePoleCoefficient(414.0f / rate);
        noiseCoef20000 = Z5Effect::onePoleCoefficient(20000.0f / rate);
        if (factor == 2) {
            taps = 4;
            coefficients = kOscDecimator2;
        } else if (factor == 4) {
            taps = 6;
            coefficients = rate == kOscDecimatorRate ? kOscDecimator4At48k : kOscDecimator4;
        } else {
            taps = 1;
            coefficients = nullptr;
        }
        ringHistoryIndex = 0;
    }
    noiseColour = newColour;
    std::fill(&history[0][0], &history[0][0] + kMaxFactor * kMaxTaps, 0.0f);
    std::fill(&ringHistory[0][0], &ringHistory[0][0] + kMaxFactor * kMaxTaps, 0.0f);
    // The index survives from the previous note, and the tap count may have dropped from 6 to 4.
    // An index of 5 becomes 3, inside the part of the row that decimate() cycles through.
    historyIndex = std::min(historyIndex, taps - 1);
    ringHistoryIndex = std::min(ringHistoryIndex, taps - 1);
    dcMain = dcRing = dcSub = dcNoise = dcSubSamples = 0.0f;
    ringState = 0.0f;
    std::fill(noiseState, noiseState + 3, 0.0f);
    subLowpass[0].resetState();
    subLowpass[1].resetState();

    waveType = type;
    if (type >= WaveType::kFirstModel) {
        isModel = 1;
        // Models receive the internal rate because renderModel() is called once per sub-sample.
        models.initModel(type - WaveType::kFirstModel, internalRate, startPhase);
        modelPhase = startPhase;
    } else {
        isModel = 0;
        mainState.reset();
        sweepState.reset();
    }

    fmMode = std::clamp(fmModeStep, 0, static_cast<int>(kFmExponential));
    noiseOn = noise ? 1 : 0;
    sineOn = sine ? 1 : 0;
    subShape = std::clamp(subShapeStep, 0, static_cast<int>(kSineDown2));
    startFreq = startFrequency;
    phase = lastShapedPhase = sinePhase = startPhase;
    // Marks the first sample as the start of a cycle, so the shaped phase may lie below the
    // unshaped start phase without being held up.
    wrapped = 1;
    subAbove = phase > subThreshold ? 1 : 0;
    subWriteIndex = 0;
    std::fill(subRing, subRing + BlepRing::kSlots, 0.0f);
    subLevel = 0.0f;
    subSum = 0.0f;
    subSinePhase = 0.0f;
    // One master cycle covers half or a quarter of the sub sine's cycle, which puts it one or two
    // octaves down.
    subSineInc = subShape == kSineDown2 ? 0.25f : 0.5f;
    lastMasterPhase = startPhase;
    subSinceStart = 0.0f;
    subFallCountdown = -1.0f;
    subState = 0;
    subToggle = 0;
    // Makes the setters write values as well as targets until the first render() has finished.
    immediate = 1;
    modelDirty = 1;
}

// For a model, only the slot at index is used and the smoothed control stays untouched; for a
// kernel, index is ignored. Comparing first avoids a model update when the same value is set
// again.
void ModernAnalogOscillator::setControl(int index, Smoothed& control, float v)
{
    if (isModel) {
        if (modelControls[index] != v) {
            modelControls[index] = v;
            modelDirty = 1;
        }
        return;
    }
    control.target = v;
    if (immediate)
        control.value = v;
}

void ModernAnalogOscillator::setDrive(float v)
{
    if (isModel) {
        setControl(4, drive, v);
        return;
    }
    // The curve rises fast and flattens toward 1: 0.5 becomes 0.75. A model gets the plain value
    // in slot 4 instead.
    drive.target = 1.0f - (1.0f - v) * (1.0f - v);
    knee.target = 1.0f;
    if (immediate) {
        drive.value = drive.target;
        knee.value = knee.target;
    }
}

// The depth is smoothed, whereas the offset acts from the next render() on.
void ModernAnalogOscillator::setFm(float depth, float offset)
{
    fmDepth.target = depth;
    fmOffset = offset;
    if (immediate)
        fmDepth.value = depth;
}

// Sets the lowest phase at which a sync may reset the cycle. At 0 the threshold is 0 and each sync
// resets; at 0.5 it is 0.875 of kSoftSyncTop.
void ModernAnalogOscillator::setSoftSync(float v)
{
    const float w = 1.0f - v;
    softSync = (1.0f - w * w * w) * kSoftSyncTop;
}

void ModernAnalogOscillator::setSubFilter(float hz)
{
    // An unchanged cutoff is skipped except right after init(), when the sample rate may be new
    // and the old coefficients would no longer fit.
    if ((hz == subFreq && !immediate) || !(sampleRate > 0.0f))
        return;
    subFreq = hz;
    const float w = 2.0f * DspMath::kPi * hz / sampleRate;
    const BiquadCoefficients<float> c =
        BiquadDesign::lowpass(std::cos(w), BiquadDesign::alphaOf(std::sin(w), kOscSubQ)).scaledByInverseA0();
    // Both sections take the same coefficients; renderSub() runs them in series for a steeper
    // slope.
    for (Biquad& b : subLowpass) {
        b.b0 = c.b0;
        b.b2 = c.b2;
        b.b1 = c.b1;
        b.a1 = c.a1;
        b.a2 = c.a2;
    }
}

void ModernAnalogOscillator::setRingFilter(float hz)
{
    if (sampleRate > 0.0f)
        ringCoef = Z5Effect::onePoleCoefficient(hz / sampleRate);
}

// Steps each smoothed control once per output sample and reselects the stage that depends on it
// only when its value moved. It runs for models as well, because render() uses the gain and
// noteCrossing() the threshold set here.
void ModernAnalogOscillator::updateControls()
{
    const bool jump = immediate != 0;
    bool driveMoved = oscStep(drive, smoothCoef, jump);
    // While the drive is gliding, the knee waits; it starts to move once the drive has reached its
    // target. A jump sets both together. The sweep ratio and amount below follow the same scheme.
    if (!driveMoved)
        driveMoved = oscStep(knee, smoothCoef, false);
    else if (jump)
        knee.value = knee.target;
    if (driveMoved) {
        const DriveSelection d = WaveSelection::selectDrive(drive.value, knee.value);
        driveStage = d.stage;
        driveCoefficients = d.coefficients;
    }
    if (oscStep(skew, smoothCoef, jump)) {
        const ShaperSelection s = WaveSelection::selectShaper(skew.value);
        shaper = s.shaper;
        shaperCoefficients = s.coefficients;
    }
    if (oscStep(shape, smoothCoef, jump)) {
        const KernelSelection k = WaveSelection::selectKernel(waveType, shape.value);
        // A selection without a main kernel keeps the kernels in use, though its parameters,
        // threshold and gain still apply. A pulse ratio that is not positive likewise leaves the
        // old one.
        if (k.main != nullptr) {
            mainKernel = k.main;
            secondKernel = k.second;
        }
        std::copy(k.parameter, k.parameter + 4, kernelParameter);
        if (k.pulseRatio > 0.0f)
            mainState.pulseRatio = sweepState.pulseRatio = k.pulseRatio;
        subThreshold = k.subThreshold;
        gain = k.gain;
    }
    if (oscStep(fmDepth, smoothCoef, jump))
        fmDepths = WaveSelection::setFmDepth(fmDepth.value);
    bool sweepMoved = oscStep(sweepRatio, smoothCoef, jump);
    if (!sweepMoved)
        sweepMoved = oscStep(sweepAmount, smoothCoef, false);
    else if (jump)
        sweepAmount.value = sweepAmount.target;
    if (sweepMoved)
        sweep = WaveSelection::setSweep(sweepRatio.value, sweepAmount.value);
    if (oscStep(crush, smoothCoef, jump)) {
        const QuantiserSelection q = WaveSelection::selectQuantiser(crush.value);
        quantiser = q.stage;
        quantiserCoefficients = q.coefficients;
    }
}

// Answers the frequency for sub-sample i, so fmIn must hold an entry for each sub-sample of this
// oscillator.
float ModernAnalogOscillator::modulatedFrequency(float frequency, const float* fmIn, int i) const
{
    const float m = fmOffset + fmIn[i];
    float f;
    if (fmMode == kFmExponential)
        f = frequency * ModernAnalogTables::get().exponential[exponentialFmIndex(m, fmDepths.exponential)];
    else
        f = frequency * (m * fmDepths.linear + 1.0f);
    // NaN fails the first comparison and also ends at the lowest frequency.
    return f > kFmLowestHz ? (f < kFmHighestHz ? f : kFmHighestHz) : kFmLowestHz;
}

// Records where the phase rises past subThreshold. Falling back below it only rearms the test, and
// if several crossings occur in one call, the last one stands.
void ModernAnalogOscillator::noteCrossing(float p, int i, int& crossing)
{
    const bool above = p > subThreshold;
    if (above && !subAbove)
        crossing = i;
    subAbove = above ? 1 : 0;
}

// Fills subSamples from the kernels and handles sync in both roles. A negative syncIndex on entry
// makes this oscillator the master, which reports its wrap; otherwise it follows the wrap it is
// given.
void ModernAnalogOscillator::renderKernel(float frequency, int& syncIndex, float& syncPhase, const float* fmIn,
                                          int& crossing)
{
    const ModernAnalogTables& tables = ModernAnalogTables::get();
    const bool fmOn = fmMode != kFmOff && fmIn != nullptr;
    // The role is taken from the value on entry, so a master that writes syncIndex during the loop
    // does not reset itself.
    const int entryIndex = syncIndex;
    float u = frequency / internalRate;
    const bool sweeping = sweep.amount > 0.0f;
    float phase2 = sweeping ? oscFrac(sweep.ratio * phase) : 0.0f;
    for (int i = 0; i < factor; ++i) {
        if (fmOn) {
            u = modulatedFrequency(frequency, fmIn, i) / internalRate;
            if (sweeping)
                phase2 = oscFrac(sweep.ratio * phase);
        }
        float shaped = shaper(phase, shaperCoefficients);
        // The shaped phase may not fall within a cycle, as a change of skew could otherwise push
        // it back and the kernel would see a false wrap.
        if (shaped < lastShapedPhase && !wrapped)
            shaped = lastShapedPhase;
        lastShapedPhase = shaped;
        float s = mainKernel(mainState, kernelParameter, shaped, u);
        driveStage(s, driveCoefficients);
        if (sweeping) {
            // The swept partial is scaled by a window read at the master phase, with the index
            // clamped to the table. The drive acts on the main kernel alone, while the quantiser
            // acts on the sum.
            const int w = std::clamp(static_cast<int>(phase * ModernAnalogTables::kWindowSize), 0,
                                     ModernAnalogTables::kWindowSize - 1);
            s += sweep.amount * tables.window[w] * secondKernel(sweepState, kernelParameter, phase2, sweep.ratio * u);
            // Without FM the second phase is stepped here; with FM it is derived from the master
            // phase at the top of each round.
            if (!fmOn)
                phase2 = oscFrac(phase2 + sweep.ratio * u);
        }
        quantiser(s, quantiserCoefficients);
        subSamples[i] = s;

        wrapped = 0;
        phase += u;
        if (phase >= 1.0f) {
            // A cycle per sample or more keeps only its fraction, so the phase stays in the cycle.
            phase = oscFrac(phase);
            wrapped = 1;
            if (entryIndex < 0) {
                // Later wraps in the same call overwrite earlier ones, so a follower sees the
                // last.
                syncIndex = i;
                syncPhase = phase;
            }
        }
        // The follower adopts the master's phase remainder instead of 0, which keeps the timing of
        // the wrap within the sub-sample. The test uses the phase after its advance.
        if (entryIndex >= 0 && i == entryIndex && phase >= softSync) {
            phase = syncPhase;
            wrapped = 1;
        }
        // Restarts the second phase with the new cycle: a ratio of 2.5 and a phase of 0.02 give
        // 0.05.
        if (wrapped && sweeping && !fmOn)
            phase2 = oscFrac(sweep.ratio * phase);
        noteCrossing(phase, i, crossing);
    }
}

void ModernAnalogOscillator::renderModels(float frequency, const float* fmIn, int& crossing)
{
    // Control changes are gathered until here, so several setters cost one model update. The
    // immediate flag must still be set for the first one.
    if (modelDirty) {
        models.updateModel(immediate != 0, modelControls[0], modelControls[1], modelControls[2], modelControls[3],
                           modelControls[4], modelControls[5], startFreq);
        modelDirty = 0;
    }
    const bool fmOn = fmMode != kFmOff && fmIn != nullptr;
    for (int i = 0; i < factor; ++i) {
        const float f = fmOn ? modulatedFrequency(frequency, fmIn, i) : frequency;
        subSamples[i] = models.renderModel(f, modelLeft, modelRight);
        // The model's own phases are hidden from this class, so a separate note phase drives the
        // sub oscillator's crossings.
        modelPhase += f / internalRate;
        if (modelPhase > 1.0f)
            modelPhase = oscFrac(modelPhase);
        noteCrossing(modelPhase, i, crossing);
    }
}

// Keeps one history row per sub-sample position and sums the rows, each with its own coefficients.
// The caller supplies rows and index, so the main signal and the ring products share the code but
// not the state. Factor 1 passes the input through and stores nothing.
float ModernAnalogOscillator::decimate(const float* input, float (*rings)[kMaxTaps], std::int32_t& index) const
{
    if (factor == 1)
        return input[0];
    float y = 0.0f;
    for (int k = 0; k < factor; ++k) {
        rings[k][index] = input[k];
        const float* c = coefficients + k * taps;
        int at = index;
        for (int a = 0; a < taps; ++a) {
            y += c[a] * rings[k][at];
            // Walks from the newest entry to older ones: with four taps and index 1, the order is
            // 1, 0, 3, 2.
            at = at == 0 ? taps - 1 : at - 1;
        }
    }
    index = index + 1 < taps ? index + 1 : 0;
    // The factor-2 coefficients sum to about 0.504, so doubling brings the gain near 1; the 48 kHz
    // set for factor 4 already sums to about 0.99.
    return factor == 2 ? 2.0f * y : y;
}

void ModernAnalogOscillator::subJump(float size, float fraction)
{
    BlepRing::addJump(subRing, subWriteIndex, size, fraction);
}

// Uses one crossing to start a measurement and the next to raise the pulse, with half the measured
// period as the countdown to its fall. Crossings that arrive while the fall is pending are
// ignored.
void ModernAnalogOscillator::subPulseStep(int crossing)
{
    const float q = static_cast<float>(crossing) / static_cast<float>(factor);
    if (subState == 0) {
        // Starting at −q counts from the crossing itself, as renderSub() adds a whole sample at
        // the end of each call.
        subSinceStart = -q;
        subState = 1;
    } else if (subState == 1) {
        subJump(1.0f - subLevel, 1.0f - q);
        subLevel = 1.0f;
        // With q = 0.25 and the next crossing 100 samples later, subSinceStart is 99.75, so the
        // countdown is 100 · 0.5 − 0.75 = 49.25.
        subFallCountdown = (q + subSinceStart) * 0.5f - (1.0f - q);
        subState = 2;
    }
}

// Makes the sub oscillator from the note phase, or from crossings of it. The sine shapes return
// early, unfiltered; the square and pulse shapes pass jumps through a ring, a running sum, two
// low-passes and a DC blocker.
float ModernAnalogOscillator::renderSub(int crossing)
{
    const ModernAnalogTables& tables = ModernAnalogTables::get();
    const float master = isModel ? modelPhase : phase;
    if (subShape == kSineDown1 || subShape == kSineDown2) {
        // A phase lower than last time means a new master cycle, after which the sine continues
        // from the next half or quarter.
        if (master < lastMasterPhase) {
            subSinePhase += subSineInc;
            // The offset is a sum of halves or quarters, so the first value above 0.9 is 1, which
            // restarts at 0.
            if (subSinePhase > kOscSubWrapAbove)
                subSinePhase = 0.0f;
        }
        lastMasterPhase = master;
        return ModernAnalogTables::sineInterpolated(tables, subSineInc * master + subSinePhase);
    }
    lastMasterPhase = master;
    if (crossing >= 0) {
        const float g = 1.0f - static_cast<float>(crossing) / static_cast<float>(factor);
        auto flip = [&]() {
            // The level starts at 0, so the first flip is a jump of 1 and later ones are jumps of
            // 2.
            const float next = subLevel > 0.0f ? -1.0f : 1.0f;
            subJump(next - subLevel, g);
            subLevel = next;
        };
        switch (subShape) {
        case kSquareDown1:
            flip();
            break;
        case kPulseDown1:
            subPulseStep(crossing);
            break;
        case kSquareDown2:
            // The two-octave square flips at each second crossing and borrows subState as its
            // toggle. It never reaches state 2, which belongs to the pulses.
            if (subState == 0)
                flip();
            subState = subState == 0 ? 1 : 0;
            break;
        case kPulseDown2:
            // Passing on every other crossing doubles the period of the pulse shape.
            if (subToggle == 0)
                subPulseStep(crossing);
            subToggle = subToggle == 0 ? 1 : 0;
            break;
        default:
            break;
        }
    }
    // The fall is due within this sample once less than one sample remains. Returning to state 0
    // lets the next crossing start a new measurement.
    if (subState == 2 && subFallCountdown < 1.0f) {
        subJump(-1.0f - subLevel, subFallFraction(subFallCountdown));
        subLevel = -1.0f;
        subFallCountdown = -2.0f;
        subState = 0;
    }
    // The ring delivers smoothed pieces of each jump, and their running sum rebuilds the level.
    subSum += BlepRing::take(subRing, subWriteIndex);
    subSinceStart += 1.0f;
    subFallCountdown -= 1.0f;
    const float filtered = subLowpass[1].processSample(subLowpass[0].processSample(subSum));
    const float y = filtered - dcSub;
    onePoleStep(dcSub, dcCoef, filtered);
    return y;
}

// The three state variables serve whichever colour is chosen and hold different things for each,
// so init() clears them.
float ModernAnalogOscillator::renderNoise()
{
    const float r = randomBipolar();
    float y;
    switch (noiseColour) {
    case kPink:
        for (int i = 0; i < 3; ++i)
            noiseState[i] = kOscPinkPole[i] * noiseState[i] + kOscPinkGain[i] * r;
        y = (noiseState[0] + noiseState[1] + noiseState[2] + kOscPinkDirect * r) * kOscPinkScale;
        break;
    case kBlue:
        onePoleStep(noiseState[0], noiseCoef414, r);
        onePoleStep(noiseState[1], noiseCoef2570, r);
        onePoleStep(noiseState[2], noiseCoef10900, r);
        // Each bracket is white noise minus its low-passed copy, a high-pass, and the largest
        // weight goes to the highest corner, which tilts the spectrum upward.
        y = kOscBlueDirect * r + kOscBlue414 * (r - noiseState[0]) + kOscBlue2570 * (r - noiseState[1])
            + kOscBlue10900 * (r - noiseState[2]);
        break;
    case kViolet:
        onePoleStep(noiseState[0], noiseCoef20000, r);
        y = kOscVioletGain * (r - noiseState[0]);
        break;
    default:
        y = r;
        break;
    }
    const float out = y - dcNoise;
    onePoleStep(dcNoise, dcCoef, y);
    return out;
}

// Runs the whole chain for one sample. The crossing found by the kernel or model is needed by
// renderSub(), so the main signal comes first.
void ModernAnalogOscillator::render(ModernAnalogOscillatorOutputs& out, float frequency, int& syncIndex,
                                    float& syncPhase, const float*& fmIn, const float*& ringIn)
{
    updateControls();
    int crossing = -1;
    if (isModel)
        renderModels(frequency, fmIn, crossing);
    else
        renderKernel(frequency, syncIndex, syncPhase, fmIn, crossing);

    float blocked[kMaxFactor];
    for (int i = 0; i < factor; ++i) {
        const float x = subSamples[i];
        blocked[i] = x - dcSubSamples;
        onePoleStep(dcSubSamples, subSampleDcCoef, x);
        // A partner receives the DC-free sub-samples, since an offset in them would shift its
        // frequency.
        fmOut[i] = blocked[i];
    }
    const float decimated = decimate(blocked, history, historyIndex);

    float ring = 0.0f;
    if (ringIn != nullptr) {
        float products[kMaxFactor];
        // Multiplying before decimation lets the decimator filter the sum frequencies that the
        // product creates.
        for (int i = 0; i < factor; ++i)
            products[i] = blocked[i] * ringIn[i];
        // The factor-2 doubling of the decimator comes before the low-pass here; the filter is
        // linear, so that equals doubling after it.
        const float y = decimate(products, ringHistory, ringHistoryIndex);
        onePoleStep(ringState, ringCoef, y);
        ring = ringState;
    } else {
        for (int i = 0; i < factor; ++i)
            ringOut[i] = blocked[i];
    }

    const float y = decimated * gain;
    out.main = y - dcMain;
    onePoleStep(dcMain, dcCoef, y);
    // Stereo models bypass the gain and the DC blocker; the other types send the main signal left
    // and its negative right.
    if (isModel && stereo) {
        out.left = modelLeft;
        out.right = modelRight;
    } else {
        out.left = out.main;
        out.right = -out.main;
    }
    out.sub = renderSub(crossing);
    out.noise = noiseOn ? renderNoise() : 0.0f;
    if (sineOn) {
        out.sine = ModernAnalogTables::sineInterpolated(ModernAnalogTables::get(), sinePhase);
        // The plain sine follows the given frequency at the outer rate and ignores FM and sync.
        sinePhase += frequency / sampleRate;
        if (sinePhase >= 1.0f)
            sinePhase = oscFrac(sinePhase);
    } else {
        out.sine = 0.0f;
    }
    out.ring = ring - dcRing;
    onePoleStep(dcRing, dcCoef, ring);

    // An empty input pointer is replaced by this oscillator's own buffer, so the one rendered next
    // can read it. This must follow the rendering above, or the oscillator would modulate itself.
    // The buffers belong to this object and are overwritten by later calls.
    if (fmIn == nullptr)
        fmIn = fmOut;
    if (ringIn == nullptr)
        ringIn = ringOut;
    // Cleared last, because updateControls() and renderModels() both read it during the first
    // call.
    immediate = 0;
}

} // namespace Ysk::Z5M
