/*
 * Plays a monophonic bass voice from MIDI input to stereo output. handleMidi() keeps a note with a
 * frame time in a countdown and passes an immediate one through the event ring; both end in
 * startNote(), which decides between a fresh phrase, a retrigger and a plain glide. renderVoices()
 * runs the countdown and calls renderSample() for oscillators, boost, filter, amplitude and drive.
 * derive() turns the parameters into the coefficients these use. The sum ampDecay + ampSmoothed is
 * the shared measure of whether the voice still sounds, and it decides when the voice grant goes
 * back.
 */
#include "dsp/instruments/bassline/VintageBassline.h"

#include "dsp/base/math/Denormals.h"
#include "dsp/base/math/DspMath.h"
#include "dsp/base/parameters/ValueText.h"
#include "dsp/base/Z5Effect.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/base/parameters/vqSteppedTypes.h"
#include "dsp/filters/sections/BiquadDesign.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/host/Z5Patch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

namespace {

constexpr float kBasslineReleaseRate = 100.12f;
constexpr float kBasslinePitchModRate = 89.38f;
constexpr float kBasslineSmoothingRate = 48.42422f;
constexpr float kBasslineRampsPerSecond = 32.0f;
constexpr float kBasslineStartIncrementHz = 261.62555f;
constexpr float kBasslineReferenceHz = 440.0f;
constexpr int kBasslineReferenceKey = 69;
constexpr float kBasslineFadeFloor = 0.01f;
constexpr float kBasslineTinyOutput = 1e-8f;
constexpr float kBasslineAntiDenormal = Ysk::Z5M::Denormals::kAntiDenormalOffset;
constexpr float kBasslineBoostQ = 5.0f;
constexpr float kBasslineBoostMaxHz = 20000.0f;
constexpr int kBasslineBoostPeriod = 8;
constexpr float kBasslineMaxBoostDb = 48.0f;
constexpr float kBasslineClipKnee = 0.2f;
constexpr float kBasslineDriveKnee = 0.1f;
constexpr float kBasslineOverdriveMix = 0.67f;
constexpr float kBasslineOverdriveGain = 2.4f;
constexpr float kBasslineVelocityCurve = 0.0048664f;
constexpr float kBasslineMaxVelocity = 127.0f;
// Scales the squared controller value so that 127 gives a volume of 1: 127 * 127 * 6.200012e-5 =
// 1.0. A value of 64 gives about 0.25.
constexpr float kBasslineVolumeScale = 6.200012e-5f;
constexpr float kBasslineWheelScale = 20.0f / 127.0f;
constexpr float kBasslineCutoffHz = 220.0f;
constexpr float kBasslineCutoffSpan = 6.0f;
constexpr int kBasslineLowestKey = 2; // keys 0 and 1 play nothing
constexpr std::uint8_t kBasslineStatusMask = 0xF0;
constexpr int kBasslineBendSemitonesMax = 12;
constexpr float kBasslineBendRangeScale = 24.0f;

const VintageBassline::vqParameterTypeWaveform kBasslineWaveType;
const VintageBassline::vqParameterTypeEQEnv kBasslineEQEnvType;
const VintageBassline::vqParameterTypeAttck kBasslineAttackType;
const vqParameterTypePercent kBasslinePercentType;
const vqParameterTypeBiPercent kBasslineBiPercentType;
const vqParameterTypeString kBasslineStartPhaseType("Free|0 Degr|180 Degr", -1);
const vqParameterTypeString kBasslineDriveTypeType("Overdrive|Clip", -1);
const vqParameterTypeExp kBasslineGlideType("s", nullptr, 0.01f, 2.0f);
const vqParameterTypeFloat kBasslineBoostType("dB", "%.1f", 0.0f, 48.0f);
const vqParameterTypeExp kBasslineBoostFreqType("", "* %.1f", 1.0f, 240.0f);
const vqParameterTypeExp kBasslineCutoffType("Hz", nullptr, 20.0f, 20000.0f);
const vqParameterTypeExp kBasslineHighpassType("Hz", nullptr, 10.0f, 500.0f);
const vqParameterTypeOnOff kBasslineOnOffType;
const vqParameterTypeInt kBasslineBendRangeType("%d", nullptr, 0, kBasslineBendSemitonesMax, 1);
const vqParameterTypedB kBasslineLevelType("dB", "%+.1f", -100.0f, 6.0f, nullptr);

// The row order matters: the constructor, resetToDefaults() and prepare() pass the row number to
// derive() as the parameter index.
const auto kBasslineParameters = parameterTable<VintageBassline::kParameterCount>({
    param("Wave").named("Waveform").type(&kBasslineWaveType).byDefault(0.5f),
    param("Sub").named("Sub-Octave").type(&kBasslinePercentType),
    param("Fifth").type(&kBasslinePercentType),
    param("StartPhaseMode").named("Start Phase").type(&kBasslineStartPhaseType),
    param("Glide").named("Glide Time").type(&kBasslineGlideType).byDefault(0.5f),
    param("EQGain").named("Boost").type(&kBasslineBoostType),
    param("EQFreq").named("Boost Freq").type(&kBasslineBoostFreqType).byDefault(0.5f),
    param("EQEnv").named("Boost Env").type(&kBasslineEQEnvType).byDefault(0.5f),
    param("Cutoff").named("LP Cutoff").type(&kBasslineCutoffType).hint(1).byDefault(0.5f),
    param("Reso").type(&kBasslinePercentType).hint(1).byDefault(0.5f),
    param("EnvMod").named("Filter Env").type(&kBasslineBiPercentType).hint(1).byDefault(0.75f),
    param("HPFCutoff").named("HP Cutoff").type(&kBasslineHighpassType).hint(1),
    param("Attack").named("Amp Attack").type(&kBasslineAttackType).hint(2).byDefault(0.5f),
    param("AmpDecay").named("Amp Decay").type(&kBasslinePercentType).hint(2).byDefault(0.88413f),
    param("FilterDecay").named("Filter Decay").type(&kBasslinePercentType).hint(2).byDefault(0.5f),
    param("PitchAttack").named("Pitch Mod").type(&kBasslinePercentType).hint(2),
    param("Drive").type(&kBasslinePercentType).hint(3),
    param("DriveType").named("Drive Type").type(&kBasslineDriveTypeType).hint(3),
    param("VeloToAmp").named("Velo-Amp").type(&kBasslinePercentType).hint(4).byDefault(0.5f),
    param("VeloToFilter").named("Velo-Filter").type(&kBasslinePercentType).hint(4),
    param("VeloToEQ").named("Velo-Boost").type(&kBasslinePercentType).hint(4),
    param("RetriggerEnv").named("Env Retrigger").type(&kBasslineOnOffType).hint(5),
    param("PitchBendRange").named("Bend Range").type(&kBasslineBendRangeType).hint(5).byDefault(0.2f),
    param("Level").named("Global").type(&kBasslineLevelType).hint(5).byDefault(0.7071f),
});

// Takes a phase from -1 to 1 and returns p - 1.5p^3 + 0.5p^5, which is 0 at -1, 0 and 1. The peak
// is only about 0.33, near p = 0.51, which the sine level of up to 2.5 in derive() partly makes up
// for.
float basslinePolynomialSine(float p)
{
    const float p2 = p * p;
    return ((0.5f * p2 - 1.5f) * p2 + 1.0f) * p;
}

// One subtraction is enough because the phase was at most 1 before a step of less than 2 was
// added.
float basslineWrap(float p)
{
    return p > 1.0f ? p - 2.0f : p;
}

} // namespace

// ---- Value texts ----

void VintageBassline::vqParameterTypeWaveform::formatValue(char* out, std::size_t capacity, float v) const
{
    if (v < 0.01f) {
        ValueText::copy(out, capacity, "Saw Oct");
    } else if (v < 0.32f) {
        // The two shares add up to 100 before rounding: v = 0.2 gives a = 39 and the text "39%Oct
        // 61%Sw".
        const float a = (0.33f - v) * 300.0f;
        ValueText::writeFormatted(out, capacity, "%.0f%%Oct %.0f%%Sw", a, 100.0f - a);
    } else if (v < 0.35f) {
        ValueText::copy(out, capacity, "Saw");
    } else if (v < 0.65f) {
        const float b = (v - 0.34f) * 300.0f;
        ValueText::writeFormatted(out, capacity, "%.0f%%Sw %.0f%%Squ", 100.0f - b, b);
    } else if (v < 0.68f) {
        ValueText::copy(out, capacity, "Square");
    } else if (v < 0.99f) {
        const float c = (v - 0.67f) * 300.0f;
        ValueText::writeFormatted(out, capacity, "%.0f%%Sq %.0f%%Sn", 100.0f - c, c);
    } else {
        ValueText::copy(out, capacity, "Sine");
    }
}

void VintageBassline::vqParameterTypeEQEnv::formatValue(char* out, std::size_t capacity, float v) const
{
    // The distance from the centre is doubled into a percentage, so 0.75 reads "Freq 50%" and 0.25
    // reads "Gain 50%". Exactly 0.5 is the off position.
    if (v > 0.5f)
        ValueText::writeFormatted(out, capacity, "Freq %.0f%%", (v - 0.5f) * 200.0f);
    else if (v < 0.5f)
        ValueText::writeFormatted(out, capacity, "Gain %.0f%%", (0.5f - v) * 200.0f);
    else
        ValueText::copy(out, capacity, "Off");
}

void VintageBassline::vqParameterTypeAttck::formatValue(char* out, std::size_t capacity, float v) const
{
    if (v > 0.5f)
        ValueText::writeFormatted(out, capacity, "%.0f%% Hard", (v - 0.5f) * 200.0f);
    else if (v < 0.5f)
        ValueText::writeFormatted(out, capacity, "%.0f%% Soft", (0.5f - v) * 200.0f);
    else
        ValueText::copy(out, capacity, "Neutral");
}

// ---- Soft knee ----

void VintageBassline::Knee::set(float knee, float inputGain)
{
    // Fits a parabola between a straight line of slope 1 and a flat limit of 1, meeting both
    // without a kink at 1 - k and 1 + k. For k = 0.2 the coefficients are a = -1.25, b = 3 and c =
    // -0.8, so a magnitude of 1 comes out as 0.95. k must not be 0, as it is a divisor.
    k = knee;
    a = -0.25f / k;
    b = (1.0f + 1.0f / k) * 0.5f;
    c = (2.0f - k - 1.0f / k) * 0.25f;
    gain = inputGain;
}

float VintageBassline::Knee::apply(float x) const
{
    const float y = gain * x;
    const float m = std::fabs(y);
    // The curve works on the magnitude and the sign is put back afterwards. It is read from x, not
    // y, so the gain has to be positive.
    const float sign = x < 0.0f ? -1.0f : 1.0f;
    if (m > 1.0f + k)
        return sign;
    if (m > 1.0f - k)
        return sign * ((a * m + b) * m + c);
    return y;
}

float VintageBassline::KneeStage::process(const Knee& knee, float x)
{
    // Averages the knee at the midpoint between the last two inputs with the knee at the new
    // input, which softens the aliasing of the clipping. With previous = 0, x = 1, k = 0.2 and
    // gain 1 the result is (0.5 + 0.95) / 2 = 0.725.
    const float y = (knee.apply((previous + x) * 0.5f) + knee.apply(x)) * 0.5f;
    previous = x;
    return y;
}

// ---- Object ----

VintageBassline::VintageBassline(vqDSP_Parent* parent, vqStreamInfo* info) : DAXVoiceManagedDSP(parent, info)
{
    declareParameters(kBasslineParameters.data(), kParameterCount, kParameterCount);
    voiceTag = kVoiceTag;
    eventId = -1;
    // Has to be set before the derive() loop, because the bend range case writes to this patch.
    enclosingPatch = Z5Patch::fromParent(parent);
    clipKnee.set(kBasslineClipKnee, 1.0f);
    driveKnee.set(kBasslineDriveKnee, 1.0f);
    for (int i = 0; i < kParameterCount; ++i)
        derive(i, values[i]);
    setRateConstants();
}

// The coefficients are cached copies of what the parameters mean, so they are worked out again
// once the base class has run.
void VintageBassline::resetToDefaults()
{
    vqDSP::resetToDefaults();
    for (int i = 0; i < kParameterCount; ++i)
        derive(i, values[i]);
}

void VintageBassline::setParameter(int index, float value)
{
    if (index < 0 || index >= kParameterCount)
        return;
    vqDSP::setParameter(index, value);
    derive(index, value);
}

// Turns one parameter value into the coefficients used while rendering. Several cases depend on a
// field another case writes, such as the level on sawAmount and the cutoff on cutoffOffset; those
// end by reapplying the dependent parameter. Most rates are divided by `rate`, so prepare() has to
// run all of this again when the sample rate changes.
void VintageBassline::derive(int index, float v)
{
    const float sr = rate;
    switch (index) {
    case kWave:
        // sawAmount falls from 1.5 at v = 0 through 1 at 0.375 to 0 at 0.75. The mid-cycle edge in
        // renderSample() has the height sawAmount - 1, so these points give a second upward step,
        // no step and a full downward step. Above 0.75 the sine fades in while the edge oscillator
        // fades out by a squared curve.
        if (v >= 0.75f) {
            const float t = (v - 0.75f) * 4.0f;
            sawAmount = 0.0f;
            sineLevel = 2.5f * t;
            oscillatorLevel = (1.0f - t) * (1.0f - t);
        } else {
            const float w = v * 4.0f / 3.0f;
            sawAmount = w < 0.5f ? 1.5f - w : 2.0f - 2.0f * w;
            sineLevel = 0.0f;
            oscillatorLevel = 1.0f;
        }
        reapply(kLevel);
        break;
    case kSub: subLevel = 0.71f * v; break;
    case kFifth: fifthLevel = v; break;
    case kStartPhaseMode: startPhaseMode = kBasslineStartPhaseType.toStep(v); break;
    // The inner exponential is a rate per second: about 245 at v = 0, a time constant of 4 ms, and
    // about 4.5 at v = 1, or 220 ms.
    case kGlide: glideCoeff = 1.0f - std::exp(-std::exp(5.5f - 4.0f * v) / sr); break;
    case kEQGain: boostGainDb = kBasslineMaxBoostDb * std::clamp(v + boostGainOffset, 0.0f, 1.0f); break;
    case kEQFreq: boostMultiplier = kBasslineBoostFreqType.toPlain(std::clamp(v + boostFreqOffset, 0.0f, 1.0f)); break;
    case kEQEnv: {
        // One half of the range sweeps the frequency and the other the gain. Both amounts are
        // computed on each change, so crossing the centre puts the unused one back to 0. The
        // resting value is lowered as the sweep grows: v = 0.75 gives f = 0.5, an offset of -0.125
        // and a start at 7.25 times the resting frequency.
        const float f = v > 0.5f ? 2.0f * (v - 0.5f) : 0.0f;
        boostFreqOffset = -0.5f * f * f;
        boostFreqEnvAmount = 100.0f * f * f * f * f;
        reapply(kEQFreq);
        const float g = v < 0.5f ? 2.0f * (0.5f - v) : 0.0f;
        boostGainOffset = -0.5f * g;
        boostGainEnvAmount = kBasslineMaxBoostDb * g;
        reapply(kEQFreq);
        reapply(kEQGain);
        break;
    }
    // The cutoff is kept as a fraction of the sample rate. With v = 0.5 and no offset it is 220 *
    // e^3, about 4419 Hz, or 0.092 at 48 kHz.
    case kCutoff: cutoff = kBasslineCutoffHz * std::exp(kBasslineCutoffSpan * (v + cutoffOffset)) / sr; break;
    // Resonance runs backwards as damping, from 1.5 at v = 0 down to 0.02 at v = 1; the constant
    // keeps it above 0.
    case kReso: damping = 1.48f * (1.0f - v) * (1.0f - v) + 0.02f; break;
    case kEnvMod: {
        // Above the centre the envelope starts over the cutoff and falls, below it starts under
        // the cutoff and rises. The factor -0.99 keeps filterEnvAmount + 1 at 0.01 or more, so
        // envStart stays positive and can be divided by in renderSample().
        const float f = 2.0f * std::fabs(v - 0.5f);
        cutoffOffset = v < 0.5f ? 0.5f * f * f : -0.5f * f * f;
        filterEnvAmount = v < 0.5f ? -0.99f * f : 100.0f * f * f * f * f;
        reapply(kCutoff);
        break;
    }
    case kHPFCutoff: {
        const float x = kBasslineHighpassType.toPlain(v) / sr;
        // The same coefficient serves the oscillator's integrator and the DC blocker at the
        // output, so both move with this parameter.
        leak = Z5Effect::onePoleCoefficient(x);
        break;
    }
    case kAttack:
        if (v < 0.5f) {
            attackStartLevel = 0.0f;
            // The ramp climbs from 0 to 1 in 50 ms at v = 0 and in 25 ms at v = 0.25.
            attackStepParameter = 1.0f / (0.05f * (1.0f - 2.0f * v) * sr);
        } else if (v > 0.5f) {
            attackStartLevel = 7.0f * 2.0f * (v - 0.5f) + 1.0f;
            // Only the sign counts: trigger() replaces a negative value with a step that depends
            // on the note's pitch.
            attackStepParameter = -0.1f; // worked out per note
        } else {
            attackStartLevel = 1.0f;
            attackStepParameter = 0.0f;
        }
        break;
    // Beyond 0.995 the factor is exactly 1 and the note holds its level until it is released. The
    // default of 0.88413 gives a rate of about 0.58 per second, a time constant of 1.7 s.
    case kAmpDecay: ampDecayCoeff = v <= 0.995f ? std::exp(-std::exp(4.5f - 5.7f * v) / sr) : 1.0f; break;
    // This is the complementary form, a share of the remaining distance per sample, so 0 is the
    // value that freezes the envelope.
    case kFilterDecay: filterDecayCoeff = v <= 0.995f ? 1.0f - std::exp(-std::exp(4.8f - 4.6f * v) / sr) : 0.0f; break;
    case kPitchAttack: pitchModAmount = 7.0f * v * v; break;
    case kDrive: {
        overdriveGainTarget = 8.0f * v * v + 1.0f;
        // The limit of 40 keeps the overdrive's clamp out of reach of ordinary levels when the
        // drive is practically off.
        overdriveClamp = v < 0.01f ? 40.0f : 4.0f;
        driveGainTarget = 20.0f * v * v * v + 0.125f;
        // The two branches meet: at v = 0.21 the drive gain is 0.3102 and 2.5 / 0.3102 is 8.0588.
        // Below that point the product of drive gain and makeup stays at 2.5.
        clipMakeupTarget = v < 0.21f ? 2.5f / driveGainTarget : 8.0588f;
        break;
    }
    case kDriveType: clipDrive = v > 0.5f; break;
    case kVeloToAmp: veloToAmp = v; break;
    case kVeloToFilter: veloToFilter = v; break;
    case kVeloToEQ: veloToBoost = v; break;
    case kRetriggerEnv: retrigger = v > 0.5f; break;
    case kPitchBendRange:
        if (enclosingPatch != nullptr) {
            const float range = static_cast<float>(kBasslineBendRangeType.toStep(v)) / kBasslineBendRangeScale;
            enclosingPatch->setParameter(Z5Patch::kBendRangeDown, range);
            enclosingPatch->setParameter(Z5Patch::kBendRangeUp, range);
        }
        break;
    // The saw share lifts the level a little: the factor in brackets is 0.8 for a square, 1 for a
    // saw and 1.1 at sawAmount = 1.5.
    case kLevel: levelGain = (0.2f * sawAmount + 0.8f) * 0.075f * v * v; break;
    default: break;
    }
}

// Derives the per-sample factors from one release constant. r is the share lost per sample, about
// 0.0021 at 48 kHz, and the other factors take multiples of it: 25r for a fast attack, 8r for a
// release, 2r for a fade. prepare() calls this after `rate` has been set.
void VintageBassline::setRateConstants()
{
    const float sr = rate;
    releaseConstant = std::exp(-kBasslineReleaseRate / sr);
    const float r = 1.0f - releaseConstant;
    fastAttack = 1.0f - 25.0f * r;
    releaseMultiplier = 1.0f - 0.01f * r;
    fade = 1.0f - 2.0f * r;
    releaseSmoothing = 1.0f - 8.0f * r;
    tailFactor = 1.0f - 0.2f * r;
    pitchModDecay = std::exp(-kBasslinePitchModRate / sr);
    smoothing = 1.0f - std::exp(-kBasslineSmoothingRate / sr);
    const int block = streamInfo != nullptr ? streamInfo->blockSize : vqStreamInfo::kDefaultBlockSize;
    rampRate = kBasslineRampsPerSecond / sr;
    // The gain steps are fixed for a whole block, so a block longer than a 32nd of a second would
    // run past the goal. At 48 kHz that is 1500 samples; for a longer block the ramp is made to
    // end with the block.
    if (block > 0 && kBasslineRampsPerSecond * static_cast<float>(block) / sr > 1.0f)
        rampRate = 1.0f / static_cast<float>(block);
}

// Clears the running signal state and leaves the parameters alone. inverseRate must already be up
// to date, because the starting increment is computed from it.
void VintageBassline::resetGenerator()
{
    accumulatorA.clear();
    accumulatorB.clear();
    phaseA = phaseB = 0.5f;
    passedA = passedB = false;
    sinePhase = fifthPhase = subPhase = 0.0f;
    subState = 0.0f;
    integrator = 0.0f;
    targetIncrement = currentIncrement = kBasslineStartIncrementHz * inverseRate;
    lastIncrement = currentIncrement;
    pitchMod = 0.0f;
    envValue = envStart = envTarget = cutoffRatio = 0.0f;
    s1 = s2 = previousInput = pole = 0.0f;
    boostState1 = boostState2 = 0.0f;
    boostCounter = 0;
    boostReady = false;
    std::fill(std::begin(delta), std::end(delta), 0.0f);
    attackRamp = 1.0f;
    attackStep = 0.0f;
    driveKnee.set(kBasslineDriveKnee, driveGain);
    ampDecay = ampSmoothed = 0.0f;
    dcState = 0.0f;
    velocityGain = 1.0f;
    clipStage.previous = driveClipStage.previous = overdrivePrevious = 0.0f;
}

bool VintageBassline::prepare(vqStreamInfo* info)
{
    vqDSP::prepare(info);
    if (observer != nullptr)
        observer->notify(this, ObserverEvent::kVoicesReset, -1, nullptr, 0, 0.0f);
    // Has to come before the ring is processed, since handleQueuedEvent() drops events by
    // comparing their id with this one.
    eventId = -1;
    processQueuedEvents(); // no id matches any more: empties the ring without a start
    pendingCountdown = 0;
    rate = streamInfo != nullptr && streamInfo->sampleRate > 0.0f ? streamInfo->sampleRate : vqStreamInfo::kDefaultSampleRate;
    inverseRate = 1.0f / rate;
    heldNotes.clear();
    bendRatio = 1.0f;
    modWheel = 0.0f;
    grantedTag = 0;
    resetGenerator();
    // The coefficients contain the sample rate, so all of them are set again now that `rate` is
    // known. The smoothed fields below are copied from the targets this produces.
    for (int i = 0; i < kParameterCount; ++i)
        setParameter(i, values[i]);
    setRateConstants();
    factorMultiplier = 1.0f;
    // The smoothed values jump to their targets, so the first note does not begin with a ramp left
    // over from an earlier state.
    outputGain = levelGain * volume;
    thresholdA = thresholdB = 0.5f;
    driveGain = driveGainTarget;
    clipMakeup = clipMakeupTarget;
    overdriveGain = overdriveGainTarget;
    modWheelSmoothed = modWheel;
    clipKnee.set(kBasslineClipKnee, 1.0f);
    for (int i = 0; i < 5; ++i)
        current[i] = target[i];
    lastOutput = 0.0f;
    attacking = false;
    heldFlag = false;
    decayFactor = ampDecayCoeff;
    ampSmoothing = releaseConstant;
    return true;
}

// ---- MIDI ----

float VintageBassline::incrementFor(int key, int transpose) const
{
    // Equal temperament around key 69: key 57 gives 220 Hz, or about 0.0046 cycles per sample at
    // 48 kHz. The result is capped at kMaxFrequency before it is scaled.
    const float hz = kBasslineReferenceHz * std::exp2(static_cast<float>(key + transpose - kBasslineReferenceKey) / 12.0f);
    return std::min(hz, kMaxFrequency) * inverseRate;
}

// Returns true if this voice holds a grant, asking the observer for one if needed. The event space
// is checked before asking, so no voice is taken for a note that could not be queued; a note
// handled from the MIDI queue skips the ring and needs no space.
bool VintageBassline::takeVoice()
{
    if (grantedTag != 0)
        return true;
    if ((!hasEventSpace() && !isHandlingQueuedMidi()) || observer == nullptr)
        return false;
    std::uint32_t answer = 0;
    observer->notify(this, ObserverEvent::kVoiceRequest, voiceTag, &answer, sizeof(answer), 0.0f);
    if (answer != 1)
        return false;
    grantedTag = voiceTag;
    const std::int32_t tagValue = grantedTag;
    observer->notify(this, ObserverEvent::kVoiceAllocated, 0, &tagValue, sizeof(tagValue), 0.0f);
    return true;
}

void VintageBassline::grantedVoiceEnded()
{
    if (grantedTag == 0)
        return;
    const std::int32_t tagValue = grantedTag;
    // Cleared before the observer is told, so a call that comes back in here finds no grant and
    // the end is reported once.
    grantedTag = 0;
    if (observer != nullptr)
        observer->notify(this, ObserverEvent::kSynthEvent, 0, &tagValue, sizeof(tagValue), 0.0f);
}

// Accepts either a raw three-byte message or a Z5MidiEvent passed as bytes, told apart by the high
// half of the first byte. Returns false for null and for types outside the handled range, and true
// once a message is accepted, even if the note is then ignored for its key or for want of a voice.
bool VintageBassline::handleMidi(const std::uint8_t* message)
{
    if (message == nullptr)
        return false;
    Z5MidiEvent e;
    const std::uint8_t status = message[0] & kBasslineStatusMask;
    const bool raw = status == 0x80 || status == 0x90 || status == 0xB0;
    if (raw) {
        e.data1 = message[1];
        e.data2 = message[2];
        e.code = status == 0xB0 ? MidiEventCode::kController
                                : (status == 0x90 && e.data2 > 0 ? MidiEventCode::kNoteOn : MidiEventCode::kNoteOff);
        e.gain = 1.0f;
    } else {
        std::memcpy(&e, message, sizeof(e));
    }
    const std::uint8_t type = e.code & kBasslineStatusMask;
    if (type < MidiEventCode::kNoteOn || type > 0xB0)
        return false;
    const int time = e.frame;
    switch (type) {
    case MidiEventCode::kNoteOn: {
        if (e.data2 == 0) {
            // A note-on of velocity 0 is a note-off.
            e.code = MidiEventCode::kNoteOff;
            return handleMidi(reinterpret_cast<const std::uint8_t*>(&e));
        }
        if (e.data1 < kBasslineLowestKey || !takeVoice())
            return true;
        if (time >= 0) {
            // The extra 1 leaves 0 free to mean that no note is waiting. renderVoices() counts
            // down after a frame is done, so a time of 0 takes the note at the end of the first
            // frame.
            pendingCountdown = time + 1;
            pendingNote = e;
        } else {
            heldNotes.noteOn(e);
            // While queued MIDI is being handled the note can start at once. Otherwise it travels
            // through the event ring and starts when handleQueuedEvent() receives it.
            if (isHandlingQueuedMidi()) {
                startNote(e);
            } else {
                DAXVoiceEvent event;
                event.voice = this;
                static_assert(sizeof(Z5MidiEvent) <= DAXVoiceEvent::kDataBytes, "a note fits a voice event");
                std::memcpy(event.data, &e, sizeof(e));
                queueEvent(&event, false);
            }
        }
        return true;
    }
    case MidiEventCode::kNoteOff:
        if (time > 0) {
            queueMidi(time, &e, sizeof(e));
            return true;
        }
        // A note still waiting for its sample is dropped with its key, so nothing hangs.
        if (pendingCountdown > 0 && pendingNote.data1 == e.data1)
            pendingCountdown = 0;
        // If another key is still held, only the pitch target moves, so the sound glides back to
        // that key without a new attack. The release begins when no note is left.
        if (const Z5MidiEvent* held = heldNotes.noteOff(e.data1))
            targetIncrement = incrementFor(held->data1, held->word.transposition);
        else
            releaseAmplitude();
        return true;
    case MidiEventCode::kPitchBend:
        if (time > 0) {
            queueMidi(time, &e, sizeof(e));
            return true;
        }
        {
            // The bend value is scaled by data1 semitones upwards and data2 downwards. A value of
            // 0.5 with data1 = 2 is one semitone, a ratio of about 1.059.
            const float bend = e.word.value;
            const float semitones = bend * static_cast<float>(bend > 0.0f ? e.data1 : e.data2) + e.fineTranspose;
            bendRatio = std::exp2(semitones / 12.0f);
        }
        return true;
    case MidiEventCode::kController:
        if (time > 0) {
            // Controller 123 is queued one sample early, which puts it ahead of other messages
            // carrying the same time.
            queueMidi(e.data1 == 123 ? time - 1 : time, &e, sizeof(e));
            return true;
        }
        switch (e.data1) {
        // Runs from 0 to 20 and is used as modWheel + 1 on the cutoff, so a full wheel multiplies
        // it by 21.
        case 1: modWheel = static_cast<float>(e.data2) * kBasslineWheelScale; break;
        case 7:
        case 11: volume = static_cast<float>(e.data2) * static_cast<float>(e.data2) * kBasslineVolumeScale; break;
        case 120:
        case 123: killNotes(); break;
        case 121:
            volume = 1.0f;
            modWheel = 0.0f;
            break;
        default: break;
        }
        return true;
    default:
        return true;
    }
}

// Fades the sound with a time constant of about 10 ms instead of cutting it, and drops both kinds
// of waiting note. eventId must be changed before the ring is processed, or the queued notes would
// start.
void VintageBassline::killNotes()
{
    heldNotes.clear();
    decayFactor = releaseConstant;
    ampSmoothing = releaseConstant;
    attacking = false;
    heldFlag = false;
    eventId = -1;
    pendingCountdown = 0;
    processQueuedEvents(); // the pending id no longer matches: the ring empties without a start
}

// Runs from processQueuedEvents(). An event whose id differs from eventId is out of date and is
// skipped, which is what prepare() and killNotes() rely on.
void VintageBassline::handleQueuedEvent(DAXVoiceEvent* event)
{
    if (event == nullptr || static_cast<std::int32_t>(event->id) != eventId)
        return;
    Z5MidiEvent note;
    std::memcpy(&note, event->data, sizeof(note));
    startNote(note);
}

// Urgency below 3 is ignored unless forced. From 3 up the voice fades with a time constant of
// about 5 ms and gives its grant back later from renderVoices(); a forced steal silences it and
// returns the grant at once.
void VintageBassline::stealVoice(int urgency, bool force)
{
    if (urgency < 3 && !force)
        return;
    if (!force) {
        attacking = false;
        heldFlag = false;
        decayFactor = fade;
        ampSmoothing = fade;
        return;
    }
    attackStep = 0.0f;
    ampDecay = 0.0f;
    ampSmoothed = 0.0f;
    pendingCountdown = 0;
    grantedVoiceEnded();
}

void VintageBassline::takePendingNote()
{
    // Cleared first, so the slot counts as empty. The note then joins heldNotes before
    // startNote(), which reads the list's size to tell a first note from an overlapping one.
    pendingCountdown = 0;
    heldNotes.noteOn(pendingNote);
    startNote(pendingNote);
}

// ---- Notes ----

void VintageBassline::startNote(const Z5MidiEvent& note)
{
    // The waiting event has now been used, so it no longer keeps renderVoices() from giving the
    // grant back.
    hasEvents = false;
    targetIncrement = incrementFor(note.data1, note.word.transposition);
    if (heldNotes.size() <= 1) {
        factorMultiplier = 1.0f;
        const bool silent = ampDecay + ampSmoothed < kSilence;
        // A phrase from silence starts the oscillator and the filter afresh; a sounding one is
        // left running, so that it does not click.
        if (silent) {
            phaseA = phaseB = 0.5f;
            accumulatorA.clear();
            accumulatorB.clear();
            dcState = 0.0f;
            integrator = 0.0f;
            if (startPhaseMode != kFreePhase) {
                const float p = startPhaseMode == kZeroDegrees ? 0.5f : 0.0f;
                phaseA = phaseB = sinePhase = fifthPhase = subPhase = p;
                // A phase of 0 already lies below the mid-cycle threshold, so that edge is marked
                // as done; otherwise the first sample would insert it.
                passedA = passedB = startPhaseMode == kHalfTurn;
                subState = 0.0f;
            }
            s1 = s2 = 0.0f;
            modWheelSmoothed = modWheel;
        }
        // targetIncrement must be set before this call, as a hard attack takes its length from the
        // pitch. Copying it to currentIncrement afterwards makes a first note start on pitch with
        // no glide.
        trigger(note);
        currentIncrement = targetIncrement;
        heldFlag = true;
        attacking = false;
        if (silent) {
            // The smoothed level starts where the attack ramp does, so a hard attack is heard at
            // its full height from the first sample and a soft one from 0.
            ampSmoothed = attackStartLevel;
            boostState1 = boostState2 = 0.0f;
            std::fill(std::begin(delta), std::end(delta), 0.0f);
            for (int i = 0; i < 5; ++i)
                current[i] = target[i];
            clipStage.previous = driveClipStage.previous = overdrivePrevious = 0.0f;
            driveGain = driveGainTarget;
            clipMakeup = clipMakeupTarget;
        }
    } else if (retrigger) {
        // An overlapping note restarts the envelopes but keeps the phases and the glide.
        // `attacking` selects the faster coefficient in renderSample() while the level climbs.
        // Without retrigger only the pitch target has changed.
        factorMultiplier = 1.0f;
        trigger(note);
        heldFlag = true;
        attacking = true;
    }
}

void VintageBassline::trigger(const Z5MidiEvent& note)
{
    attackRamp = attackStartLevel;
    attackStep = attackStepParameter;
    if (attackStepParameter < 0.0f) {
        // Back to 1 within a third of the note's period.
        const float period = 1.0f / std::max(targetIncrement, 1e-9f);
        // A start level of 8 at an increment of 0.01 gives a period of 100 samples and a step of
        // -0.21, which covers the 7 down to 1 in about 33 samples.
        attackStep = -3.0f * (attackStartLevel - 1.0f) / period;
    }
    const float v = static_cast<float>(note.data2);
    // Bends velocity into a curve from 0 to 1: 127 gives 0.618 * 1.618 = 1.0 and 64 gives about
    // 0.41.
    const float q = (kBasslineVelocityCurve * v + 1.0f) * kBasslineVelocityCurve * v;
    velocityGain = veloToAmp * q + (1.0f - veloToAmp);
    // Scales the cutoff's position, not its frequency. At full sensitivity k runs from 0.2 at
    // velocity 0 to 1 at 127; with no sensitivity it is 1.
    const float k = ((1.0f - veloToFilter) + v * veloToFilter / kBasslineMaxVelocity) * 0.8f + 0.2f;
    cutoff = kBasslineCutoffHz * std::exp(kBasslineCutoffSpan * (k * values[kCutoff] + cutoffOffset)) * inverseRate;
    decayFactor = ampDecayCoeff;
    envValue = envStart = (filterEnvAmount + 1.0f) * cutoff;
    envTarget = cutoff;
    // The ratio climbs from 0 with a time constant of about 20 ms, so the filter opens smoothly at
    // a new note.
    cutoffRatio = 0.0f;
    boostFreq = (boostFreqEnvAmount + 1.0f) * boostMultiplier;
    const float u = (1.0f - veloToBoost) + q * veloToBoost;
    boostGainTarget = boostGainDb * u;
    boostGain = std::min(kBasslineMaxBoostDb, boostGainTarget + u * boostGainEnvAmount);
    pitchMod = pitchModAmount;
    // Makes the next sample compute the boost coefficients and take them over directly, not glide
    // there from the previous note's.
    boostReady = false;
    ampDecay = 1.0f;
    ampSmoothing = releaseConstant;
}

void VintageBassline::releaseAmplitude()
{
    decayFactor = releaseConstant;
    // A multiplier below 1 makes decayFactor itself shrink with each sample, so the release gets
    // steeper as it goes.
    factorMultiplier = releaseMultiplier;
    ampSmoothing = releaseSmoothing;
    attacking = false;
    // Must be cleared, or renderVoices() would put the held decay back at the next block.
    heldFlag = false;
}

// ---- Rendering ----

void VintageBassline::updateBoostCoefficients(float centre)
{
    const float w = 2.0f * DspMath::kPi * centre * inverseRate;
    // The square root of the linear gain is the amplitude a peaking section is designed with. The
    // result goes to `target` only; renderSample() moves `current` towards it.
    const float a = std::sqrt(DspMath::decibelsToGain(boostGain));
    BiquadDesign::peaking(std::cos(w), BiquadDesign::alphaOf(std::sin(w), kBasslineBoostQ), a)
        .dividedByA0()
        .copyTo(target);
}

// Computes one sample and adds it to both channels. The order is fixed by the signal path: pitch
// and phases, edge impulses, integrator, boost, clip, filter, amplitude, drive and DC blocker.
// Values used here are advanced here as well, so it has to run exactly once per output frame.
void VintageBassline::renderSample(float* left, float* right)
{
    driveGain += (driveGainTarget - driveGain) * smoothing;
    clipMakeup += (clipMakeupTarget - clipMakeup) * smoothing;
    driveKnee.set(kBasslineDriveKnee, driveGain);

    attackRamp += attackStep;
    if ((attackStep > 0.0f && attackRamp > 1.0f) || (attackStep < 0.0f && attackRamp < 1.0f)) {
        attackRamp = 1.0f;
        attackStep = 0.0f;
    }

    currentIncrement += (targetIncrement - currentIncrement) * glideCoeff;
    const float x = std::min((pitchMod + 1.0f) * bendRatio * currentIncrement, kMaxIncrement);
    lastIncrement = x;
    pitchMod *= pitchModDecay;

    // phaseA counts down from 1 to 0. The sine phases span 2 per cycle, so adding 2x keeps the
    // main pitch, 3x gives the fifth and x the octave below.
    phaseA -= x;
    phaseB -= 1.5f * x;
    sinePhase = basslineWrap(sinePhase + 2.0f * x);
    fifthPhase = basslineWrap(fifthPhase + 3.0f * x);
    subPhase = basslineWrap(subPhase + x);

    // Edges: the mid-cycle step of the square or octave, then the saw's wrap.
    if (!passedA && phaseA <= thresholdA) {
        // The overshoot divided by the step is the time since the edge in samples, and 64 turns it
        // into a table position. With a threshold of 0.5, a phase of 0.4975 and x = 0.01 that is
        // 0.25 samples, or position 16.
        accumulatorA.insert(sawAmount - 1.0f, 64.0f * (thresholdA - phaseA) / x);
        passedA = true;
    } else if (phaseA < 0.0f) {
        accumulatorA.insert(1.0f + subState, -64.0f * phaseA / x);
        // Changing sign at each wrap adds a square at half the pitch. With subLevel = 0.71 the
        // wrap impulses alternate between 1.71 and 0.29 once running.
        subState = subState <= 0.0f ? subLevel : -subState;
        phaseA += 1.0f;
        // For a pure saw the mid-cycle step has height 0, so it is marked as done.
        passedA = sawAmount == 1.0f;
        thresholdA = sawAmount < 1.0f ? 0.5f - 0.1f * sawAmount * sawAmount : 0.5f;
    }
    if (!passedB && phaseB <= thresholdB) {
        accumulatorB.insert(sawAmount - 1.0f, 64.0f * (thresholdB - phaseB) / (1.5f * x));
        passedB = true;
    } else if (phaseB < 0.0f) {
        accumulatorB.insert(1.0f, -64.0f * phaseB / (1.5f * x));
        phaseB += 1.0f;
        passedB = sawAmount == 1.0f;
        thresholdB = sawAmount < 1.0f ? 0.5f - 0.1f * sawAmount * sawAmount : 0.5f;
    }
    const float outA = accumulatorA.take();
    const float outB = accumulatorB.take();
    // The impulses of one cycle sum to about sawAmount, and taking off sawAmount * x over 1/x
    // samples balances them. The integrator turns the impulses into steps and this constant into
    // the saw's slope.
    const float raw = (outA - sawAmount * x) + fifthLevel * (outB - 1.5f * sawAmount * x);
    integrator = raw + integrator - leak * integrator;
    float y = integrator;

    if (sineLevel > 0.0f) {
        y = sineLevel * basslinePolynomialSine(sinePhase) + oscillatorLevel * y;
        if (subLevel + fifthLevel > 0.0f)
            y += sineLevel * (fifthLevel * basslinePolynomialSine(fifthPhase) + subLevel * basslinePolynomialSine(subPhase));
    }

    // Keytracked peaking boost, coefficients every eight samples and interpolated between.
    onePoleStep(boostFreq, filterDecayCoeff, boostMultiplier);
    boostGain += (boostGainTarget - boostGain) * filterDecayCoeff;
    // On a recalculation the counter restarts at 1 with one delta already added; seven more
    // samples bring it to 8 and `current` onto `target`. A new note jumps instead and leaves the
    // counter at 8, so the next sample recalculates too.
    if (!boostReady || boostCounter == kBasslineBoostPeriod) {
        updateBoostCoefficients(std::min(kBasslineBoostMaxHz, x * boostFreq * rate));
        if (!boostReady) {
            for (int i = 0; i < 5; ++i) {
                current[i] = target[i];
                delta[i] = 0.0f;
            }
            boostCounter = kBasslineBoostPeriod;
        } else {
            for (int i = 0; i < 5; ++i) {
                delta[i] = (target[i] - current[i]) / static_cast<float>(kBasslineBoostPeriod);
                current[i] += delta[i];
            }
            boostCounter = 1;
        }
    } else {
        for (int i = 0; i < 5; ++i)
            current[i] += delta[i];
        ++boostCounter;
    }
    boostReady = true;
    // The first three coefficients weight the feed-forward path and the last two the feedback,
    // with both delays shared.
    const float w0 = y - current[3] * boostState1 - current[4] * boostState2;
    const float boosted = current[0] * w0 + current[1] * boostState1 + current[2] * boostState2;
    boostState2 = boostState1;
    boostState1 = w0;

    const float clipped = clipStage.process(clipKnee, boosted);

    // Two-pole lowpass with its decaying envelope and a third smoothing pole.
    modWheelSmoothed += (modWheel - modWheelSmoothed) * smoothing;
    envValue += (envTarget - envValue) * filterDecayCoeff;
    // While the settings stay as they were at the trigger the quotient is 1. Moving the cutoff or
    // envelope amount during a note changes it, which rescales the running envelope without
    // restarting it.
    if (envStart > 0.0f)
        cutoffRatio += ((filterEnvAmount + 1.0f) * cutoff / envStart - cutoffRatio) * smoothing;
    // The upper limit depends on the damping: 0.75 at a damping of 1.5 and about 1.93 at 0.02.
    const float g = std::min((modWheelSmoothed + 1.0f) * cutoffRatio * envValue, 1.95f - 0.8f * damping);
    const float u = clipped + previousInput;
    previousInput = clipped;
    s1 += g * ((u - s1) * damping + u - s2);
    s2 += g * s1;
    // From g = 0.5 up the factor is 1, and the third pole simply follows s2.
    pole += (s2 - pole) * (g < 0.5f ? 2.0f * g : 1.0f);

    // Amplitude.
    const float ampTarget = attackRamp * ampDecay;
    // A smaller coefficient moves faster. The fast one applies only while a retriggered note is
    // below its target; after that the ordinary smoothing takes over.
    const float coefficient = attacking && ampSmoothed < ampTarget ? fastAttack : ampSmoothing;
    ampSmoothed = (ampSmoothed - ampTarget) * coefficient + ampTarget;
    const float signal = pole * ampSmoothed;
    ampDecay *= decayFactor;
    decayFactor *= factorMultiplier;

    float driven = 0.0f;
    if (clipDrive) {
        driven = driveClipStage.process(driveKnee, signal) * clipMakeup;
    } else {
        const float m = (overdrivePrevious + signal) * 0.5f;
        overdrivePrevious = signal;
        const float h = overdriveGain * m;
        const float d = overdriveClamp;
        // The difference of the two magnitudes is twice h limited to the range -d to d: with d =
        // 4, h = 10 gives 14 - 6 = 8 and h = 1 gives 5 - 3 = 2.
        driven = ((m + std::fabs(d + h) - std::fabs(h - d)) * kBasslineOverdriveMix + driveKnee.apply(signal)) * 0.5f *
                 kBasslineOverdriveGain;
    }

    // The small constant keeps the recursive state away from denormal numbers, and dcState
    // gradually follows it and takes it off again.
    const float v = driven * outputGain + kBasslineAntiDenormal - dcState;
    dcState += leak * v;
    *left += v;
    *right += v;
    lastOutput = v;
    outputGain += outputGainStep;
    overdriveGain += overdriveGainStep;
}

void VintageBassline::renderVoices(float**, float** out, std::int64_t frames, std::uint64_t* flags, std::int64_t offset)
{
    if (areEventsPending())
        processQueuedEvents();
    // Once the level is under 0.01 the rest is faded quickly, even for a held key. Clearing
    // heldFlag stops the next lines from restoring the slow decay.
    if (attackStep == 0.0f && ampDecay + ampSmoothed < kBasslineFadeFloor) {
        attacking = false;
        heldFlag = false;
        decayFactor = fade;
        ampSmoothing = fade;
    }
    // Refreshed per block, so a change of the decay setting is heard on a note still held.
    if (heldFlag)
        decayFactor = ampDecayCoeff;
    float* left = out[0] + offset;
    float* right = out[1] + offset;
    std::int64_t i = 0;
    if (attackStep == 0.0f && ampDecay + ampSmoothed < kSilence) {
        // The grant goes back once the sound has ended, but not from under a note about to start.
        if (pendingCountdown == 0 && !hasEvents)
            grantedVoiceEnded();
        // With nothing sounding, the gains can jump to their goals without a click.
        outputGain = volume * levelGain * velocityGain;
        overdriveGain = overdriveGainTarget;
        heldNotes.clear();
        bool tail = false;
        bool started = false;
        for (; i < frames && !started; ++i) {
            if (lastOutput != 0.0f) {
                // Lets the last output value die away with a time constant of about 50 ms, so the
                // end of a sound leaves no step.
                lastOutput *= tailFactor;
                left[i] += lastOutput;
                right[i] += lastOutput;
                tail = true;
            }
            if (pendingCountdown > 0 && --pendingCountdown == 0) {
                takePendingNote();
                // Ends the loop after this frame; the normal rendering below continues with the
                // next one in the same block.
                started = true;
            }
        }
        if (std::fabs(lastOutput) < kBasslineTinyOutput)
            lastOutput = 0.0f;
        // The silent flag is cleared only if a tail was written, so an idle block leaves it as the
        // caller set it.
        if (tail && flags != nullptr)
            *flags &= ~ProcessFlags::kOutputSilent;
        if (!started)
            return;
    }
    const float goal = volume * levelGain * velocityGain;
    // The step is worked out once per block, after any note start above, so it already includes
    // that note's velocity. At 48 kHz with short blocks it covers 1/1500 of the distance per
    // sample.
    outputGainStep = std::fabs(goal - outputGain) < kBasslineTinyOutput ? 0.0f : (goal - outputGain) * rampRate;
    overdriveGainStep = std::fabs(overdriveGainTarget - overdriveGain) < kBasslineTinyOutput
                            ? 0.0f
                            : (overdriveGainTarget - overdriveGain) * rampRate;
    for (; i < frames; ++i) {
        renderSample(left + i, right + i);
        if (pendingCountdown > 0 && --pendingCountdown == 0)
            takePendingNote();
    }
    if (flags != nullptr)
        *flags &= ~ProcessFlags::kOutputSilent;
}

} // namespace Ysk::Z5M
