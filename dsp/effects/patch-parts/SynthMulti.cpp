/*
 * Runs a stereo chain of distortion, two modulation stages, pitch shift, delay with a filtered
 * feedback loop, reverb, compressor, EQ and limiter, partly through owned modules and partly in
 * loops here. setParameter stores a value, turns the public index into a chain row and hands it to
 * a section's apply method, which sets a glide target, a module parameter or a request flag for
 * the audio path. process cuts the stream at grid ticks; each piece passes the slots, the pitch
 * module, runDelay, the tank, runOutput, the EQ slots and runLimiter, linked by shared pair
 * buffers. prepare has to come first: it sizes the lines and buffers, replays the stored values
 * and settles the glides. Two layouts share this code and differ in row numbers, channel EQ,
 * meters and where the tail is judged.
 */
#include "dsp/effects/patch-parts/SynthMulti.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/effects/distortion/ProfiledDistortion.h"
#include "dsp/effects/distortion/ProfiledEQ.h"
#include "dsp/effects/dynamics/Compressor.h"
#include "dsp/effects/eq/FourBandEQ.h"
#include "dsp/effects/eq/ThreeBandEQ.h"
#include "dsp/effects/modulation/Chorus.h"
#include "dsp/effects/modulation/DoubleVibrato.h"
#include "dsp/effects/modulation/Flanger.h"
#include "dsp/effects/modulation/MultiChorus.h"
#include "dsp/effects/modulation/Phaser.h"
#include "dsp/effects/modulation/VintageTremolo.h"
#include "dsp/effects/patch-parts/SynthMultiTypes.h"
#include "dsp/effects/pitch/PitchShifter.h"
#include "dsp/host/Z5MidiEvent.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

namespace {

namespace Frame = ModulationFrame;
using SM = SynthMulti;

} // namespace

namespace SynthMultiHelpers {

// An input fade step below this ends the fade at exactly 1, because a step that is a share of the
// remaining distance shrinks with it.
constexpr float kSnap = 1e-6f;
constexpr std::uint32_t kEnvelopeTag = fourCharCode("envF");
constexpr std::uint32_t kTriggerTag = fourCharCode("trig");

// Module stages.
constexpr int kMod1Modes = 4, kMod2Modes = 4;
constexpr int kIntervals = 8, kPitchModes = 5;
// Indexed by the position in the intervals list. In the last three pairs the second entry is the
// same note an octave lower: 3 and -9, 4 and -8, 7 and -5.
constexpr float kSemitones[kIntervals] = { 12.0f, -12.0f, 3.0f, -9.0f, 4.0f, -8.0f, 7.0f, -5.0f };
// The shift row spans 48 semitones around 0.5, so an octave up lands on 0.75 and an octave down on
// 0.25.
constexpr float kShiftSpan = 48.0f;
// Spreads the five modes over 0 to 1: mode 4 gives 4 * 0.25 = 1.
constexpr float kPitchModeStep = 0.25f;
constexpr float kProfileStep = 0.032258f;
// Mod 2 Stereo moves the chorus', phaser's and flanger's LFO phase rows over their upper half.
constexpr float kStereoPhaseBase = 0.5f, kStereoPhaseSpan = 0.5f;
// Mod 2 Feedback moves the flanger's bipolar feedback row over its upper (positive) half.
constexpr float kFlangerFeedbackBase = 0.5f, kFlangerFeedbackSpan = 0.5f;

// Delay and feedback path.
constexpr double kDivisionBeats[SM::kNumDivisions] = {
    0.125, 1.0 / 6.0, 0.1875, 0.25, 1.0 / 3.0, 0.375, 0.5, 2.0 / 3.0, 0.75, 1.0,
    4.0 / 3.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 5.0, 6.0, 8.0,
};
constexpr int kTapModes = 3;
constexpr float kMaxFeedback = 1.5f;
// Cap and floor add up to 1.5, so the gain from feedbackGain stays between 0.001 and 1.5.
constexpr float kFeedbackCap = 1.499f;
constexpr float kFeedbackFloor = 0.001f;
constexpr float kEnvelopeScale = 3.0f;
// Keeps the follower's input above zero in silence: the smallest value it sees is 3 * 1e-8.
constexpr float kEnvelopeOffset = 1e-8f;
constexpr float kEnvAttackHz = 30.0f;
constexpr float kEnvReleaseSeconds = 1.24883f;
constexpr float kGateHz = 200.0f;
constexpr float kDetectorHz = 800.0f;
// These three rates are per second and enter as 1 - exp(-rate / sr), which makes time constants of
// about 2.5 ms, 10.5 ms and 91 ms.
constexpr float kDetectorFastRate = 403.4288f;
constexpr float kDetectorSlowRate = 95.58347f;
constexpr float kLevelRate = 11.023172f;
// The slow detector must stand above this before the ratio is tested, so a faint sound after
// silence does not count as an attack and the division never meets a near-zero value.
constexpr float kDetectorFloor = 0.0001f;
// Auto-Clear's threshold: the fast to slow detector ratio that clears, 1 to 5 as a square.
constexpr float kClearRatioSpan = 4.0f, kClearRatioFloor = 1.0f;
constexpr float kResonanceQ = 0.8f;
// Corner points of the feedback low-pass blend: 1 up to 6 kHz, 0.5 at 12 kHz and 0 at 20 kHz
// (12000 + 8000), so the filter drops out of the path at the top of its row.
constexpr float kLowpassFlatHz = 6000.0f;
constexpr float kLowpassHalfHz = 12000.0f;
constexpr float kLowpassTopSpan = 8000.0f;
constexpr float kLowpassHalfBlend = 0.5f; // the blend at kLowpassHalfHz
// The feedback path's Reso (gain 1 to 4 as a square), LFO depth, Distort and Limit scales.
constexpr float kResonanceGainSpan = 3.0f, kResonanceGainFloor = 1.0f;
constexpr float kLfoDepthScale = 0.5f;
constexpr double kLfoTravelPerHz = 2.0; // the triangle's phase travel per second per hertz
constexpr double kHzPerMilliHz = 0.001;
constexpr float kDriveSpan = 3.95f, kDriveFloor = 0.05f;
// Like the drive, this runs from 4 down to 0.05; the set-ups' Limit of 0.88 gives 3.95 * 0.12 +
// 0.05 = 0.524.
constexpr float kLimitSpan = 3.95f, kLimitFloor = 0.05f;
constexpr float kClipKnee = 1.0f;
// Coefficients of the parabola that joins the straight part to the flat part: slope 1 at 1 - knee,
// value 1 with slope 0 at 1 + knee. With the knee at 1 they come to -0.25, 1 and 0, which leaves
// no straight part.
constexpr float kClipA = -1.0f / (4.0f * kClipKnee);
constexpr float kClipB = (1.0f + 1.0f / kClipKnee) / 2.0f;
constexpr float kClipC = (2.0f - kClipKnee - 1.0f / kClipKnee) / 4.0f;
constexpr float kSpreadMaxMs = 50.0f;

// A feedback set-up: the values it gives the feedback path's controls (HP, LP, Reso, Reso Freq,
// LFO, LFO Rate, Distort, Limit, in their rows' order) and the scale of its feedback amount.
constexpr int kSetups = 24;
constexpr int kSetupColumns = 8;
struct Setup {
    float controls[kSetupColumns];
    // Scales the feedback amount before the envelope is added. The resonant and distorted set-ups
    // use less: a Feedback of 0.4 gives 0.6 at scale 1 but 0.42 at scale 0.7.
    float feedbackScale;
};
// Rows stand in the order of the setups string list, whose position is the row index, so an entry
// has to be added to both. Within a family only the frequency columns move: HP, LP and Reso Freq
// in the tape rows, Reso Freq alone in the EQ, Reso and Dist rows, HP alone in the last three.
constexpr Setup kSetupTable[kSetups] = {
    { { 0.0f, 1.0f, 0.0f, 0.5f, 0.0f, 0.5f, 0.0f, 0.88f }, 1.0f },
    { { 0.15f, 0.65f, 0.05f, 0.3f, 0.0f, 0.5f, 0.15f, 0.88f }, 1.0f },
    { { 0.2f, 0.7f, 0.05f, 0.4f, 0.0f, 0.5f, 0.15f, 0.88f }, 1.0f },
    { { 0.25f, 0.75f, 0.05f, 0.5f, 0.0f, 0.5f, 0.15f, 0.88f }, 1.0f },
    { { 0.3f, 0.8f, 0.05f, 0.6f, 0.0f, 0.5f, 0.15f, 0.88f }, 1.0f },
    { { 0.35f, 0.85f, 0.05f, 0.7f, 0.0f, 0.5f, 0.15f, 0.88f }, 1.0f },
    { { 0.25f, 0.8f, 0.3f, 0.3f, 0.25f, 0.5f, 0.15f, 0.88f }, 0.9f },
    { { 0.25f, 0.8f, 0.3f, 0.4f, 0.25f, 0.5f, 0.15f, 0.88f }, 0.9f },
    { { 0.25f, 0.8f, 0.3f, 0.5f, 0.25f, 0.5f, 0.15f, 0.88f }, 0.9f },
    { { 0.25f, 0.8f, 0.3f, 0.6f, 0.25f, 0.5f, 0.15f, 0.88f }, 0.9f },
    { { 0.25f, 0.8f, 0.3f, 0.7f, 0.25f, 0.5f, 0.15f, 0.88f }, 0.9f },
    { { 0.25f, 0.9f, 0.6f, 0.3f, 0.45f, 0.5f, 0.15f, 0.88f }, 0.8f },
    { { 0.25f, 0.9f, 0.6f, 0.4f, 0.45f, 0.5f, 0.15f, 0.88f }, 0.8f },
    { { 0.25f, 0.9f, 0.6f, 0.5f, 0.45f, 0.5f, 0.15f, 0.88f }, 0.8f },
    { { 0.25f, 0.9f, 0.6f, 0.6f, 0.45f, 0.5f, 0.15f, 0.88f }, 0.8f },
    { { 0.25f, 0.9f, 0.6f, 0.7f, 0.45f, 0.5f, 0.15f, 0.88f }, 0.8f },
    { { 0.35f, 0.9f, 0.8f, 0.3f, 0.8f, 0.5f, 0.6f, 0.88f }, 0.7f },
    { { 0.35f, 0.9f, 0.8f, 0.4f, 0.8f, 0.5f, 0.6f, 0.88f }, 0.7f },
    { { 0.35f, 0.9f, 0.8f, 0.5f, 0.8f, 0.5f, 0.6f, 0.88f }, 0.7f },
    { { 0.35f, 0.9f, 0.8f, 0.6f, 0.8f, 0.5f, 0.6f, 0.88f }, 0.7f },
    { { 0.35f, 0.9f, 0.8f, 0.7f, 0.8f, 0.5f, 0.6f, 0.88f }, 0.7f },
    { { 0.4f, 1.0f, 0.0f, 0.5f, 0.0f, 0.5f, 0.0f, 0.88f }, 1.0f },
    { { 0.5f, 1.0f, 0.0f, 0.5f, 0.0f, 0.5f, 0.0f, 0.88f }, 1.0f },
    { { 0.6f, 1.0f, 0.0f, 0.5f, 0.0f, 0.5f, 0.0f, 0.88f }, 1.0f },
};
// applyFeedbackSetup writes column j to row kFdbkHP + j, so these rows must stay consecutive and
// in column order; the check covers their number.
static_assert(SM::kFdbkLimit - SM::kFdbkHP + 1 == kSetupColumns, "a set-up gives every feedback control");
static_assert(sizeof(Setup) == (kSetupColumns + 1) * sizeof(float));

// Reverb modes: density, size, ambience, low decay, decay extra.
struct ReverbMode {
    // The first four go straight to the tank. decayExtra does not: applyReverbDecay uses it to
    // lengthen the decay set by the Time row.
    float density, size, ambience, lowDecay, decayExtra;
};
constexpr int kReverbModeCount = 8;
// Same order as the reverbModes string list. Size falls steadily down the table, from 0.9 to 0.05.
constexpr ReverbMode kReverbModes[kReverbModeCount] = {
    { 1.0f, 0.9f, 1.0f, 0.5f, 0.2f },    { 0.6f, 0.8f, 1.0f, 0.5f, 0.2f },   { 0.3f, 0.7f, 1.0f, 0.5f, 0.2f },
    { 0.7f, 0.42f, 0.45f, 0.5f, 0.4f },  { 0.5f, 0.25f, 0.5f, 0.47f, 0.7f }, { 0.65f, 0.2f, 0.35f, 0.5f, 0.7f },
    { 1.0f, 0.08f, 0.0f, 0.54f, 0.85f }, { 0.1f, 0.05f, 0.0f, 0.54f, 0.85f },
};
constexpr float kHighCrossover = 0.4f;
constexpr float kLowCrossover = 0.75f;

// Reverb, compressor and output stages.
constexpr float kCompDb = 60.0f;
constexpr int kRoutings = 3;
constexpr double kSecondsPerMs = 0.001;
constexpr float kMakeUpKneeDb = 8.0f;
constexpr float kSideMakeUpKneeDb = 12.0f;
constexpr float kSideMakeUpCap = 12.0f;
// Per second, used as 1 - exp(-rate / sr): the sidechain peak follower rises with a time constant
// of about 6.7 ms and falls with about 15 ms.
constexpr float kSideAttackRate = 148.41316f;
constexpr float kSideReleaseRate = 66.68632f;
constexpr float kSideCeiling = 0.5f;
// The attack and release rows reach only part of the compressor module's range: attack 0.1 to 0.8,
// release 0.4 to 0.8.
constexpr float kAttackBase = 0.1f, kAttackSpan = 0.7f;
constexpr float kReleaseBase = 0.4f, kReleaseSpan = 0.4f;
// About 2 * sqrt(2) - 2, which puts both sides at 0.707 when the balance is centred, before the
// halving below.
constexpr float kBalanceBow = 0.82843f;
constexpr float kBalanceSideScale = 0.5f; // each side's level, bow included, is halved
constexpr float kEqGainCentre = 0.5f;     // a band gain's 0 dB, which EQ Depth scales around
constexpr float kMixHz = 50.0f;
constexpr float kLowShelfHz = 800.0f;
constexpr float kHighShelfHz = 5000.0f;
constexpr float kShelfQ = 0.25f;
constexpr float kShelfAmplitudeDbDivisor = 40.0f;
constexpr float kHighpassQ = 0.7f;
constexpr float kHighpassFadeSeconds = 0.01f;
constexpr float kWetEqDb = 12.0f;
constexpr float kLimiterOffsetDb = 0.05f;
constexpr float kLimiterReleaseSeconds = 0.1f;
constexpr float kLimiterFloor = 0.01f;
// The limiter's envelope releases towards this value just under 1, so it crosses 1 and gain
// reduction ends after a finite time instead of only approaching unity.
constexpr float kLimiterRest = 0.99f;

// Variants of the switched descriptors.
constexpr int kTableVariant = 0;
// Variant numbers are the order of the addVariant calls for a row in the constructor. Moving a
// call there changes which descriptor a select call shows.
constexpr int kPlaceholderVariant = 1;
constexpr int kTimeVariant = 0, kDivisionVariant = 1;
constexpr int kSpreadVariant = 2, kTime2Placeholder = 3;

float clampUnit(float v)
{
    return v >= 0.0f ? std::min(v, 1.0f) : 0.0f; // NaN lands on 0
}

// The list index of v on a type: the type's step mapping, kept inside the list.
int listIndex(const vqParameterType* type, float v, int count)
{
    return std::clamp(type->toStep(clampUnit(v)), 0, count - 1);
}

float dbToGain(float db)
{
    // 20 dB is a factor of 10; -36 dB gives 0.0158.
    return std::pow(10.0f, db / 20.0f);
}

// A shelf's A: the square root of its plateau gain, 10^(dB / 40).
float shelfAmplitude(float db)
{
    return std::pow(10.0f, db / kShelfAmplitudeDbDivisor);
}

// The dry and wet gains of a mix amount u: the dry side full up to the middle, the wet side full
// from it, each falling off as a square.
struct MixGains {
    float dry, wet;
};
MixGains mixGainsAt(float u)
{
    // A mix of 0.3 gives dry 1 and wet 4 * 0.09 = 0.36; a mix of 0.75 gives dry 0.25 and wet 1.
    // Both sides are full at 0.5, so the two formulas meet there without a step.
    if (u <= 0.5f)
        return { 1.0f, 4.0f * u * u };
    return { (2.0f - 2.0f * u) * (2.0f - 2.0f * u), 1.0f };
}

// A bipolar depth v (0..1, 0.5 none) times an on factor, as a signed square from −2 to 2.
float signedSquare(float v, float onFactor)
{
    // v = 0.75 gives s = 0.5 and a depth of 0.5, v = 0.25 gives -0.5. An on factor of 0 makes the
    // result zero whatever v is, which is how the envelope switches work.
    const float s = (2.0f * v - 1.0f) * onFactor;
    return s > 0.0f ? 2.0f * s * s : -2.0f * s * s;
}

// The value types the parameter rows point to. The list types also supply the step mapping that
// listIndex uses, so the order of names in a string must match the constants or the table it
// selects from.
struct ValueTypes {
    vqParameterTypeString distModels { "Amp Classic|Amp Heavy|Tubes|Transformer|Vinyl|Speaker|Diodes|Synth|Digital", -1 };
    vqParameterTypeString mod1Modes { "Flutter|Wow|Tremolo|Auto-Pan", -1 };
    vqParameterTypeString mod2Modes { "Chorus|Multi-Chorus|Phaser|Flanger", -1 };
    vqParameterTypeString intervals { "Oct High|Oct Low|Minor|Minor Low|Major|Major Low|Fifth|Fifth Low", -1 };
    vqParameterTypeString pitchModes { "Notes|Bass|Perc|Chords|Textures", -1 };
    vqParameterTypeString pitchTargets { "Reverb|Del & Rev", -1 };
    vqParameterTypeString tapModes { "Single|Dual|Cross", -1 };
    vqParameterTypeString reverbModes { "Dense|Gritty|Loose|Roomy|Boxy|Cramped|Tiny|Nano", -1 };
    vqParameterTypeString routings { "Mix|Sidechain|Del+Rev", -1 };
    vqParameterTypeString setups { "Flat|Tape Low|Tape Low Mid|Tape Mid|Tape High Mid|Tape High|EQ Low|EQ Low Mid|EQ Mid|"
                                   "EQ High Mid|EQ High|Reso Low|Reso Low Mid|Reso Mid|Reso High Mid|Reso High|Dist Low|"
                                   "Dist Low Mid|Dist Mid|Dist High Mid|Dist High|Highpass Low|Highpass Mid|Highpass High",
                                   -1 };
    vqParameterTypeString eqModes { "MANUAL|Amp Bass 1|Amp Bass 2|Amp Guitar 1|Amp Guitar 2|Dance Mix|Earbuds New|"
                                    "Earbuds Old|Boom Box 1|Boom Box 2|Gramophone 1|Gramophone 2|Headphones 1|"
                                    "Headphones 2|Into The Pale|Low & Soft|Megaphone 1|Megaphone 2|Phone Handset|"
                                    "Phone Mobile|Radio Transistor 1|Radio Transistor 2|Radio Tube 1|Radio Tube 2|"
                                    "Speaker Old 1|Speaker Old 2|Speaker Old 3|Studio Large|Studio Medium|Studio Old|"
                                    "Studio Small|Studio Tiny",
                                    -1 };
    vqParameterTypeString divisions { "32|16T|32D|16|8T|16D|8|4T|8D|1|2T|4D|2/4|5/8|3/4|7/8|4/4|5/4|6/4|8/4", -1 };
    // Stands in for a row's real type while the current mode makes no use of the row.
    vqParameterTypeString placeholder { "-", -1 };
    vqParameterTypeCompAttackSM compAttack;
    vqParameterTypeCompReleaseSM compRelease;
    ParameterInfo_SM_DelayTime delayTime;
    vqParameterTypeSMLFORate lfoRate;
    vqParameterTypeSMQ midQ;
    vqParameterTypeLimThresh limiter;
    vqParameterTypeExp reso { "Hz", nullptr, 100.0f, 10000.0f };
    vqParameterTypeExp hp { "Hz", nullptr, 20.0f, 6000.0f };
    vqParameterTypeExp lp { "Hz", nullptr, 200.0f, 20000.0f };
    vqParameterTypeExp split { "Hz", "%.0f", 5.0f, 20000.0f };
    vqParameterTypeExp smooth { "Hz", "%.0f", 1000.0f, 20000.0f };
    vqParameterTypeExp lowFreq { "Hz", nullptr, 20.0f, 1000.0f };
    vqParameterTypeExp midFreq { "Hz", nullptr, 40.0f, 16000.0f };
    vqParameterTypeExp highFreq { "Hz", nullptr, 2000.0f, 20000.0f };
    vqParameterTypeFloat flutterRate { "Hz", "%.2f", 0.5f, 20.0f };
    vqParameterTypeFloat wowRate { "Hz", "%.2f", 0.1f, 4.0f };
    vqParameterTypeFloat spread { "ms", "%.0f", 0.0f, kSpreadMaxMs };
    // Shows the row's share of kMaxFeedback, 0 to 150 %, before the set-up's scale is applied.
    vqParameterTypeFloat feedback { "%", "%.0f", 0.0f, 150.0f };
    vqParameterTypeFloat wetEqGain { "dB", "%.1f", -kWetEqDb, kWetEqDb };
    vqParameterTypeCutBoost cutBoost { -15.0f, 15.0f };
    vqParameterTypedB outGain { "dB", "%+.1f", -100.0f, 6.0f, "-Inf" };
    vqParameterTypePan pan { "LCR", 200.0f };
};

const ValueTypes& valueTypes()
{
    // Built on the first call and shared by every instance. The static parameter table keeps
    // pointers into it, so it has to be one object that is built before the table and never
    // replaced.
    static const ValueTypes types;
    return types;
}

const vqParameterInfo* parameterInfoTable()
{
    const ValueTypes& t = valueTypes();
    const vqParameterType* onOff = Z5Effect::typeOnOff();
    const vqParameterType* percent = Z5Effect::typePercent();
    const vqParameterType* bipercent = Z5Effect::typeBiPercent();
    // Rows stand in chain order, because the default layout uses the chain row number as the
    // public index. A new row in the middle would shift the numbers of those after it.
    static const auto table = parameterTable<SM::kNumParameters>({
        param("DriveOn").named("Dist On").type(onOff),
        param("DistModel").named("Dist Model").type(&t.distModels),
        param("DistMasterDrive").named("Dist Depth").type(percent).byDefault(0.5f),
        param("DistMix").named("Dist Mix").type(percent).byDefault(1.0f),
        param("DistSplitHP").named("Dist In HP").type(&t.split),
        param("DistSplitLP").named("Dist In LP").type(&t.split).byDefault(1.0f),
        param("DistSmooth").named("Dist Smooth").type(&t.smooth).byDefault(1.0f),
        param("Mod1On").named("Mod 1 On").type(onOff),
        param("Mod1Mode").named("Mod 1 Mode").type(&t.mod1Modes),
        param("Mod1Rate").named("Mod 1 Rate").type(&t.flutterRate).byDefault(0.5f),
        param("Mod1Drift").named("Mod 1 Drift").type(&t.placeholder).byDefault(0.5f),
        param("Mod1Stereo").named("Mod 1 Stereo").type(percent),
        param("Mod1Depth").named("Mod 1 Depth").type(percent).byDefault(0.5f),
        param("Mod2On").named("Mod 2 On").type(onOff),
        param("Mod2Mode").named("Mod 2 Mode").type(&t.mod2Modes),
        param("Mod2Rate").named("Mod 2 Rate").type(Z5Effect::typeLfoRate()).byDefault(0.5f),
        param("Mod2Mix").named("Mod 2 Mix").type(percent).byDefault(0.5f),
        param("Mod2Stereo").named("Mod 2 Stereo").type(percent),
        param("Mod2Fdbk").named("Mod 2 Fdbk").type(percent),
        param("Mod2Depth").named("Mod 2 Depth").type(percent).byDefault(0.5f),
        param("PitchOn").named("Pitch On").type(onOff).byDefault(1.0f),
        param("PitchInterval").named("Pitch Interval").type(&t.intervals),
        param("PitchMode").named("Pitch Mode").type(&t.pitchModes),
        param("PitchDepth").named("Pitch Depth").type(percent).byDefault(0.15f),
        param("PitchPosition").named("Pitch Target").type(&t.pitchTargets),
        param("DelOn").named("Delay On").type(onOff).byDefault(1.0f),
        param("TapMode").named("Del Tap Mode").type(&t.tapModes),
        param("Sync").named("Del Sync").type(onOff),
        param("Time").named("Del Time").type(&t.delayTime).byDefault(0.44f),
        param("Time2").named("Del Time 2").type(&t.delayTime),
        param("TapWidth").named("Del Tap Width").type(percent).byDefault(1.0f),
        param("Feedback").named("Del Feedback").type(&t.feedback).byDefault(0.4f),
        param("FdbkSetup").named("Fdbk Setup").type(&t.setups),
        param("FdbkResetOn").named("Fdbk Auto-Clear").type(onOff),
        param("FdbkResetThresh").named("Fdbk Clear-Thresh").type(percent).byDefault(0.5f),
        param("RevOn").named("Reverb On").type(onOff).byDefault(1.0f),
        param("SpaceMode").named("Reverb Mode").type(&t.reverbModes),
        param("SpaceTime").named("Reverb Time").type(percent).byDefault(0.6f),
        param("SpaceDamp").named("Reverb Damp").type(bipercent).byDefault(0.5f),
        param("SpacePreDel").named("Reverb Pre-Del").type(Z5Effect::typeSquared()),
        param("EnvFdbkOn").named("Env Fdbk On").type(onOff).byDefault(1.0f),
        param("EnvFdbk").named("Env Fdbk Depth").type(bipercent).byDefault(0.5f),
        param("EnvMixOn").named("Env Mix On").type(onOff).byDefault(1.0f),
        param("EnvMix").named("Env Mix Depth").type(bipercent).byDefault(0.5f),
        param("WetEQOn").named("Del/Rev EQ On").type(onOff).byDefault(1.0f),
        param("Low").named("Del/Rev EQ Low").type(&t.wetEqGain).byDefault(0.5f),
        param("High").named("Del/Rev EQ High").type(&t.wetEqGain).byDefault(0.5f),
        param("HP").named("Del/Rev High Pass").type(&t.hp),
        param("LP").named("Del/Rev Low Pass").type(&t.lp).byDefault(1.0f),
        param("Balance").named("Del/Rev Balance").type(&t.pan).byDefault(0.5f),
        param("Width").named("Del/Rev Width").type(percent).byDefault(1.0f),
        param("CompOn").named("Comp On").type(onOff).byDefault(1.0f),
        param("CompAttack").named("Comp Attack").type(&t.compAttack).byDefault(0.3f),
        param("CompRelease").named("Comp Release").type(&t.compRelease).byDefault(0.5f),
        param("CompDepth").named("Comp Depth").type(percent).byDefault(0.6f),
        param("CompRouting").named("Comp Routing").type(&t.routings),
        param("DelOutMix").named("Delay").type(percent).byDefault(0.3f),
        param("RevOutMix").named("Reverb").type(percent).byDefault(0.2f),
        param("CombinedMix").named("Mix").type(percent).byDefault(0.5f),
        param("EQOn").named("EQ On").type(onOff),
        param("EQMode").named("EQ Mode").type(&t.eqModes),
        param("EQDepth").named("EQ Depth").type(percent).byDefault(1.0f),
        param("EQLowGain").named("Low Gain").type(&t.cutBoost).byDefault(0.5f),
        param("EQLowFreq").named("Low Freq").type(&t.lowFreq).byDefault(0.5f),
        param("EQMidGain").named("Mid Gain").type(&t.cutBoost).byDefault(0.5f),
        param("EQMidFreq").named("Mid Freq").type(&t.midFreq).byDefault(0.5f),
        param("EQMidQ").named("Mid Q").type(&t.midQ).byDefault(0.5f),
        param("EQHighGain").named("High Gain").type(&t.cutBoost).byDefault(0.5f),
        param("EQHighFreq").named("High Freq").type(&t.highFreq).byDefault(0.5f),
        param("OutWidth").named("Out Width").type(percent).byDefault(1.0f),
        param("OutGain").named("Out Gain").type(&t.outGain).byDefault(0.707f),
        param("OutLimit").named("Out Limiter").type(&t.limiter).byDefault(1.0f),
        param("FdbkHP").named("Fdbk HP").type(&t.hp),
        param("FdbkLP").named("Fdbk LP").type(&t.lp).byDefault(1.0f),
        param("FdbkFilterReso").named("Fdbk Reso").type(percent),
        param("FdbkResoFreq").named("Fdbk Reso Freq").type(&t.reso).byDefault(0.5f),
        param("FdbkLFO").named("Fdbk LFO").type(percent),
        param("FdbkLFORate").named("Fdbk LFO Rate").type(&t.lfoRate).byDefault(0.5f),
        param("FdbkDist").named("Fdbk Distort").type(percent),
        param("FdbkComp").named("Fdbk Limit").type(percent),
    });
    return table.data();
}

const SM::Layout& defaultLayout()
{
    static const SM::Layout layout = [] {
        SM::Layout l {};
        l.table = parameterInfoTable();
        l.numVisible = SM::kNumVisible;
        l.numTotal = SM::kNumParameters;
        // The public index equals the chain row here. Rows beyond this layout's table get -1, so
        // the constructor leaves them out of the reverse map.
        for (int c = 0; c < SM::kNumChainParameters; ++c)
            l.index[c] = c < SM::kNumParameters ? c : -1;
        l.firstBand = SM::kEqLowGain;
        l.lastBand = SM::kEqHighFreq;
        l.clearDataId = SM::kClearDataId;
        l.secondVersion = false;
        return l;
    }();
    return layout;
}

float blockPeak(const float* channel, std::int64_t n)
{
    float most = 0.0f;
    // An empty block gives 0. A NaN sample is passed over, because std::max keeps its first
    // argument when the comparison fails.
    for (std::int64_t i = 0; i < n; ++i)
        most = std::max(most, std::fabs(channel[i]));
    return most;
}

// Soft clip of z with the fixed knee: sign(z)·(|z| − z²/4) up to |z| = 2, ±1 beyond.
float clip(float z)
{
    // With the knee at 1 the parabola takes each non-zero size up to 2: z = 1 gives 0.75, z = 2
    // gives 1. Only zero and NaN reach the last return unchanged.
    const float a = std::fabs(z);
    if (a > 1.0f + kClipKnee)
        return z > 0.0f ? 1.0f : -1.0f;
    if (a > 1.0f - kClipKnee) {
        const float y = (kClipA * a + kClipB) * a + kClipC;
        return z > 0.0f ? y : -y;
    }
    return z;
}

} // namespace SynthMultiHelpers

SynthMulti::SynthMulti(vqDSP_Parent* parent, vqStreamInfo* info)
    : SynthMulti(parent, info, SynthMultiHelpers::defaultLayout()) {}

const vqParameterInfo* SynthMulti::table()
{
    return SynthMultiHelpers::parameterInfoTable();
}

// Creates the modules, fills the slot table, inverts layout.index into chainOf and registers the
// descriptor variants before the parameters are declared. The layout decides which channel EQ
// class is made, and bandInner relies on that same choice when it numbers the EQ's parameters.
SynthMulti::SynthMulti(vqDSP_Parent* parent, vqStreamInfo* info, const Layout& layout)
    : Z5Effect(parent, info), layout(layout)
{
    limiterModule = std::make_unique<Compressor>(this, info);
    compressorModule = std::make_unique<Compressor>(this, info);
    pitchModule = std::make_unique<PitchShifter>(parent, info);
    distortionModule = std::make_unique<ProfiledDistortion>(parent, info);
    vibratoModule = std::make_unique<DoubleVibrato>(parent, info);
    tremoloModule = std::make_unique<VintageTremolo>(parent, info);
    chorusModule = std::make_unique<Chorus>(parent, info);
    multiChorusModule = std::make_unique<MultiChorus>(parent, info);
    phaserModule = std::make_unique<Phaser>(parent, info);
    flangerModule = std::make_unique<Flanger>(parent, info);
    profiledEqModule = std::make_unique<ProfiledEQ>(parent, info);
    if (layout.secondVersion)
        channelEqModule = std::make_unique<FourBandEQ>(parent, info);
    else
        channelEqModule = std::make_unique<ThreeBandEQ>(parent, info);
    // The order must match the slot constants. processPiece runs slots by number, so this is also
    // the signal order, and applyMod2 addresses kChorusSlot + mode, so the four Mod 2 modules must
    // follow the order of the mode list.
    vqDSP* const modules[kNumSlots] = { distortionModule.get(), vibratoModule.get(), tremoloModule.get(),
                                        chorusModule.get(), multiChorusModule.get(), phaserModule.get(),
                                        flangerModule.get(), profiledEqModule.get(), channelEqModule.get() };
    // Slots only borrow the modules; the unique_ptr members own them.
    for (int s = 0; s < kNumSlots; ++s)
        slots[s].module = modules[s];

    // Inverse of layout.index: from public index to chain row, with -1 for a public row the chain
    // does not use. Entries are int8_t, so chain row numbers must stay below 128.
    std::fill(std::begin(chainOf), std::end(chainOf), static_cast<std::int8_t>(-1));
    for (int c = 0; c < kNumChainParameters; ++c)
        if (layout.index[c] >= 0)
            chainOf[layout.index[c]] = static_cast<std::int8_t>(c);

    // The descriptors that follow the modes, variant numbers as the select calls use them.
    const SynthMultiHelpers::ValueTypes& t = SynthMultiHelpers::valueTypes();
    const vqParameterInfo* table = layout.table;
    // Copies the row of the layout's table and swaps only the type, so name and default stay the
    // same in each variant.
    auto variant = [&](int chain, const vqParameterType* type) {
        vqParameterInfo row = table[at(chain)];
        row.type = type;
        switched.addVariant(at(chain), row);
    };
    // Three variants in mode order: Flutter, Wow, then one LFO rate shared by Tremolo and
    // Auto-Pan. applyMod1 uses the mode number, held at kTremolo, as the variant number.
    variant(kMod1Rate, &t.flutterRate);
    variant(kMod1Rate, &t.wowRate);
    variant(kMod1Rate, Z5Effect::typeLfoRate());
    // Variant 0 is the live percent row and variant 1 the placeholder, for the rows that some
    // modes do not use.
    for (int index : { int(kMod1Drift), int(kMod1Stereo), int(kMod2Fdbk) }) {
        variant(index, Z5Effect::typePercent());
        variant(index, &t.placeholder);
    }
    variant(kDelTime, &t.delayTime);
    variant(kDelTime, &t.divisions);
    // Time 2 means different things by tap mode, hence four variants: a time, a note division, the
    // spread of the single tap, and the placeholder for Cross.
    variant(kDelTime2, &t.delayTime);
    variant(kDelTime2, &t.divisions);
    variant(kDelTime2, &t.spread);
    variant(kDelTime2, &t.placeholder);
    // For the EQ bands variant 0 is the table's own row, whatever its type; variant 1 is shown
    // while a profile replaces the manual bands.
    for (int index = layout.firstBand; index <= layout.lastBand; ++index) {
        vqParameterInfo row = table[index];
        switched.addVariant(index, row);
        row.type = &t.placeholder;
        switched.addVariant(index, row);
    }
    useInstanceDescriptors(switched);
    declareParameters(table, layout.numVisible, layout.numTotal);
    selectDelayDescriptors();
}

SynthMulti::~SynthMulti()
{
    // The modules are destroyed here, before the members go and while this object, the parent of
    // the limiter and compressor, is still whole. The slots' pointers are dangling afterwards and
    // must not be used.
    limiterModule.reset();
    compressorModule.reset();
    pitchModule.reset();
    distortionModule.reset();
    vibratoModule.reset();
    tremoloModule.reset();
    chorusModule.reset();
    multiChorusModule.reset();
    phaserModule.reset();
    flangerModule.reset();
    profiledEqModule.reset();
    channelEqModule.reset();
}

const vqParameterInfo* SynthMulti::getParameterInfo(int index)
{
    // Checks the layout's own total, so an index outside it gives null here and 0 in getParameter.
    return index >= 0 && index < layout.numTotal ? vqDSP::getParameterInfo(index) : nullptr;
}

float SynthMulti::getParameter(int index)
{
    return index >= 0 && index < layout.numTotal ? vqDSP::getParameter(index) : 0.0f;
}

bool SynthMulti::isParameterInfoDynamic(int index)
{
    // Must name the same rows that receive variants in the constructor: the EQ bands and the six
    // rows below. A row left out would not be reported as one whose descriptor can change.
    if (index >= layout.firstBand && index <= layout.lastBand)
        return true;
    for (const int chain : { int(kMod1Rate), int(kMod1Drift), int(kMod1Stereo), int(kMod2Fdbk), int(kDelTime), int(kDelTime2) })
        if (index == at(chain))
            return true;
    return false;
}

int SynthMulti::bandInner(int chain) const
{
    // Translates a chain row into the parameter number of the EQ class that the constructor picked
    // for this layout, or -1 for a row that EQ does not have.
    if (layout.secondVersion) {
        switch (chain) {
        case kEqLowGain: return FourBandEQ::kLowGain;
        case kEqLowFreq: return FourBandEQ::kLowFreq;
        case kEqMidGain: return FourBandEQ::kMidGain;
        case kEqMidFreq: return FourBandEQ::kMidFreq;
        case kEqMidQ: return FourBandEQ::kMidQ;
        case kEqHiMidGain: return FourBandEQ::kHiMidGain;
        case kEqHiMidFreq: return FourBandEQ::kHiMidFreq;
        case kEqHiMidQ: return FourBandEQ::kHiMidQ;
        case kEqHighGain: return FourBandEQ::kHighGain;
        case kEqHighFreq: return FourBandEQ::kHighFreq;
        case kEqLowCut: return FourBandEQ::kLowCut;
        case kEqHighCut: return FourBandEQ::kHighCut;
        default: return -1;
        }
    }
    switch (chain) {
    case kEqLowGain: return ThreeBandEQ::kLowGain;
    case kEqLowFreq: return ThreeBandEQ::kLowFreq;
    case kEqMidGain: return ThreeBandEQ::kMidGain;
    case kEqMidFreq: return ThreeBandEQ::kMidFreq;
    case kEqMidQ: return ThreeBandEQ::kMidQ;
    case kEqHighGain: return ThreeBandEQ::kHighGain;
    case kEqHighFreq: return ThreeBandEQ::kHighFreq;
    default: return -1;
    }
}

float SynthMulti::feedbackGain(float fb)
{
    using namespace SynthMultiHelpers;
    // An envelope with negative depth can push the sum below zero; that gives the floor of 0.001
    // rather than an inverted signal. 0.6 gives 0.601, and values from 1.499 up give 1.5.
    return fb < 0.0f ? kFeedbackFloor : std::min(kFeedbackCap, fb) + kFeedbackFloor;
}

SynthMulti::Taps SynthMulti::getTaps() const
{
    // Reports targets, not the positions being read: after a change they differ until the
    // crossfade in runDelay has taken the new taps over.
    return { feedbackTap.target, tapA.target, tapB.target, holdLength,
             tapGain[0].target, tapGain[1].target, tapGain[2].target, tapGain[3].target };
}

// Flutter and Wow share the vibrato module, Tremolo and Auto-Pan the tremolo, so the mode picks
// both the slot that is on and a setting inside its module. When the stage is off both slots are
// off, but the descriptors still follow the mode.
void SynthMulti::applyMod1()
{
    using namespace SynthMultiHelpers;
    const bool on = value(kMod1On) > 0.5f;
    mod1Mode = listIndex(&valueTypes().mod1Modes, value(kMod1Mode), kMod1Modes);
    slots[kVibratoSlot].on = on && mod1Mode < kTremolo;
    slots[kTremoloSlot].on = on && mod1Mode >= kTremolo;
    // The Rate row feeds both of the vibrato's rates, and this balance selects between them: 1 for
    // Wow, 0 for Flutter.
    vibratoModule->setParameter(DoubleVibrato::kBalance, mod1Mode == kWow ? 1.0f : 0.0f);
    tremoloModule->setParameter(VintageTremolo::kMode, mod1Mode == kAutoPan ? 1.0f : 0.0f);
    // Auto-Pan is held down to Tremolo's variant, since both show the same LFO rate.
    switched.select(at(kMod1Rate), std::min(mod1Mode, int(kTremolo)));
    const int greyed = mod1Mode >= kTremolo ? kPlaceholderVariant : kTableVariant;
    switched.select(at(kMod1Drift), greyed);
    switched.select(at(kMod1Stereo), greyed);
    reapply(kMod1Drift);
    reapply(kMod1Rate);
    reapply(kMod1Stereo);
}

void SynthMulti::applyMod2()
{
    using namespace SynthMultiHelpers;
    const bool on = value(kMod2On) > 0.5f;
    mod2Mode = listIndex(&valueTypes().mod2Modes, value(kMod2Mode), kMod2Modes);
    // Leaves at most one of the four slots on, so a mode change turns one slot off and another on
    // in the same call.
    for (int m = 0; m < kMod2Modes; ++m)
        slots[kChorusSlot + m].on = on && m == mod2Mode;
    // Mod 2 Feedback is not passed to the multi-chorus, so its row shows the placeholder in that
    // mode.
    switched.select(at(kMod2Fdbk), mod2Mode == kMultiChorusMode ? kPlaceholderVariant : kTableVariant);
    reapply(kMod2Fdbk);
}

// Mode 0 is the manual band EQ and higher modes are profiles; only one of the two slots is on at a
// time. resendBands is set when the mode row itself changed, and not for the on switch, which
// leaves the bands as they are.
void SynthMulti::applyEqMode(bool resendBands)
{
    using namespace SynthMultiHelpers;
    const bool on = value(kEqOn) > 0.5f;
    eqMode = listIndex(&valueTypes().eqModes, value(kEqMode), ProfiledEQ::kNumProfiles);
    slots[kProfiledEqSlot].on = on && eqMode > 0;
    slots[kBandEqSlot].on = on && eqMode == 0;
    profiledEqModule->setParameter(ProfiledEQ::kProfile, static_cast<float>(eqMode) * kProfileStep);
    for (int index = layout.firstBand; index <= layout.lastBand; ++index)
        switched.select(index, eqMode > 0 ? kPlaceholderVariant : kTableVariant);
    if (resendBands)
        for (int index = layout.firstBand; index <= layout.lastBand; ++index)
            setParameter(index, values[index]);
}

void SynthMulti::applyPitchWeights()
{
    using namespace SynthMultiHelpers;
    // Sets only the shift: a fifth up gives 7 / 48 + 0.5 = 0.646. The wet and dry weights of the
    // pitch stage are taken from pitchWet in runDelay.
    pitchModule->setParameter(PitchShifter::kShift, kSemitones[pitchInterval] / kShiftSpan + 0.5f);
}

void SynthMulti::applyReverbDecay()
{
    const SynthMultiHelpers::ReverbMode& r = SynthMultiHelpers::kReverbModes[reverbMode];
    // Adds a share of the range left above the time, by mode. Time 0.6 with an extra of 0.2 gives
    // 0.6 + 0.4 * 0.2 = 0.68. Below 0.25 the extra is scaled down by 4 * time, so time 0 stays 0,
    // and the result never passes 1.
    tank.setDecayTime(reverbTime + (1.0f - reverbTime) * std::min(1.0f, 4.0f * reverbTime) * r.decayExtra);
}

// Estimates the level lost to compression from depth and routing, then multiplies in the manual
// make-up. Depth 0.6 is -36 dB; with the 8 dB knee that leaves -28 dB, a gain of 0.0398, so r =
// 0.960 and m = 12.8. The sidechain's 12 dB knee gives 8.2 for the same depth. It has to run again
// whenever depth, routing or manual make-up changes.
void SynthMulti::updateMakeUp()
{
    using namespace SynthMultiHelpers;
    const float level = -kCompDb * compDepth;
    float m = 1.0f;
    if (routing == kRouteSidechain) {
        // A depth that stays inside the knee needs no make-up and keeps m at 1; for the sidechain
        // that is up to 12 / 60 = 0.2.
        if (level + kSideMakeUpKneeDb < 0.0f) {
            const float r = 1.0f - dbToGain(level + kSideMakeUpKneeDb);
            // Without the cap a full depth of -60 dB would ask for a factor of about 126.
            m = std::min(kSideMakeUpCap, 1.0f / (1.0f - r * r));
        }
    } else if (level + kMakeUpKneeDb < 0.0f) {
        const float r = 1.0f - dbToGain(level + kMakeUpKneeDb);
        m = 1.0f / (1.0f - r * r);
    }
    makeUp.target = m * manualMakeUp;
}

void SynthMulti::selectDelayDescriptors()
{
    using namespace SynthMultiHelpers;
    switched.select(at(kDelTime), sync ? kDivisionVariant : kTimeVariant);
    // Time 2 is the spread in Single, unused in Cross, and a second time in Dual, where it follows
    // the Sync switch just as the first time does.
    const int second = tapMode == kSingle ? kSpreadVariant
                       : tapMode == kCross ? kTime2Placeholder
                       : sync              ? kDivisionVariant
                                           : kTimeVariant;
    switched.select(at(kDelTime2), second);
}

void SynthMulti::setParameter(int index, float value)
{
    if (index < 0 || index >= layout.numTotal)
        return;
    // Stores first, because the apply methods read other rows, and sometimes this one, back
    // through value(). An index outside the layout is ignored; a row without a chain number is
    // stored and nothing more.
    vqDSP::setParameter(index, value);
    if (chainOf[index] >= 0)
        apply(chainOf[index], value);
}

void SynthMulti::apply(int chain, float v)
{
    // The sections cover consecutive chain rows; the second version's rows join their sections.
    if (chain <= kDistSmooth)
        applyDistortionParameter(chain, v);
    else if (chain <= kMod2Depth)
        applyModulationParameter(chain, v);
    else if (chain <= kPitchTarget)
        applyPitchParameter(chain, v);
    else if (chain <= kClearThresh)
        applyDelayParameter(chain, v);
    else if (chain <= kEnvMix)
        applyReverbParameter(chain, v);
    else if (chain <= kWetWidth)
        applyWetParameter(chain, v);
    else if (chain <= kCompRouting || chain == kCompMakeUp)
        applyCompressorParameter(chain, v);
    else if (chain <= kMix)
        applyMixParameter(chain, v);
    else if (chain <= kEqHighFreq || chain >= kEqHiMidGain)
        applyEqParameter(chain, v);
    else if (chain <= kOutLimit)
        applyOutputParameter(chain, v);
    else
        applyFeedbackPathParameter(chain, v);
}

// Values reach the module even while its slot is off, so it already holds the current settings
// when it is switched on again.
void SynthMulti::applyDistortionParameter(int chain, float v)
{
    switch (chain) {
    case kDistOn: slots[kDistSlot].on = v > 0.5f; break;
    case kDistModel: distortionModule->setParameter(ProfiledDistortion::kModel, v); break;
    case kDistDepth: distortionModule->setParameter(ProfiledDistortion::kDepth, v); break;
    case kDistMix: distortionModule->setParameter(ProfiledDistortion::kMix, v); break;
    case kDistInHP: distortionModule->setParameter(ProfiledDistortion::kSplitHighpass, v); break;
    case kDistInLP: distortionModule->setParameter(ProfiledDistortion::kSplitLowpass, v); break;
    case kDistSmooth: distortionModule->setParameter(ProfiledDistortion::kSmooth, v); break;
    default: break;
    }
}

// Sends each value to every module of the stage that uses it, not just the one that is on, so a
// mode change finds the other modules already set.
void SynthMulti::applyModulationParameter(int chain, float v)
{
    using namespace SynthMultiHelpers;
    switch (chain) {
    case kMod1On:
    case kMod1Mode: applyMod1(); break;
    case kMod1Rate:
        // Both rates get the same value; the balance set in applyMod1 decides which of them is
        // heard.
        vibratoModule->setParameter(DoubleVibrato::kFastRate, v);
        vibratoModule->setParameter(DoubleVibrato::kSlowRate, v);
        tremoloModule->setParameter(VintageTremolo::kRate, v);
        break;
    case kMod1Drift: vibratoModule->setParameter(DoubleVibrato::kDrift, v); break;
    case kMod1Stereo: vibratoModule->setParameter(DoubleVibrato::kStereo, v); break;
    case kMod1Depth:
        vibratoModule->setParameter(DoubleVibrato::kDepth, v);
        tremoloModule->setParameter(VintageTremolo::kDepth, v);
        break;
    case kMod2On:
    case kMod2Mode: applyMod2(); break;
    case kMod2Rate:
        chorusModule->setParameter(Chorus::kRate, v);
        multiChorusModule->setParameter(MultiChorus::kRate, v);
        phaserModule->setParameter(Phaser::kRate, v);
        flangerModule->setParameter(Flanger::kRate, v);
        break;
    case kMod2Mix:
        chorusModule->setParameter(Chorus::kMix, v);
        multiChorusModule->setParameter(MultiChorus::kMix, v);
        phaserModule->setParameter(Phaser::kMix, v);
        flangerModule->setParameter(Flanger::kMix, v);
        break;
    case kMod2Stereo: {
        // Stereo 0 gives phase 0.5 and stereo 1 gives 1.0. The multi-chorus takes the plain value
        // as a width instead.
        const float phase = kStereoPhaseBase + kStereoPhaseSpan * v;
        chorusModule->setParameter(Chorus::kLfoPhase, phase);
        multiChorusModule->setParameter(MultiChorus::kWidth, v);
        phaserModule->setParameter(Phaser::kOffset, phase);
        flangerModule->setParameter(Flanger::kLfoPhase, phase);
        break;
    }
    case kMod2Fdbk:
        chorusModule->setParameter(Chorus::kFeedback, v);
        phaserModule->setParameter(Phaser::kFeedback, v);
        flangerModule->setParameter(Flanger::kFeedback,
                                    kFlangerFeedbackBase + kFlangerFeedbackSpan * v);
        break;
    case kMod2Depth:
        chorusModule->setParameter(Chorus::kDepth, v);
        multiChorusModule->setParameter(MultiChorus::kDepth, v);
        phaserModule->setParameter(Phaser::kDepth, v);
        flangerModule->setParameter(Flanger::kDepth, v);
        break;
    default: break;
    }
}

void SynthMulti::applyPitchParameter(int chain, float v)
{
    using namespace SynthMultiHelpers;
    const ValueTypes& t = valueTypes();
    switch (chain) {
    case kPitchOn:
        // The switch only changes a factor; re-running the depth row turns it into pitchWet. Off
        // means a wet share of 0, while the pitch module itself keeps running.
        pitchOnFactor = v > 0.5f ? 1.0f : 0.0f;
        reapply(kPitchDepth);
        break;
    case kPitchInterval:
        pitchInterval = listIndex(&t.intervals, v, SynthMultiHelpers::kIntervals);
        applyPitchWeights();
        break;
    case kPitchMode: {
        const int mode = listIndex(&t.pitchModes, v, kPitchModes);
        pitchModule->setParameter(PitchShifter::kMode, static_cast<float>(mode) * kPitchModeStep);
        break;
    }
    case kPitchDepth:
        pitchWet = v * pitchOnFactor;
        applyPitchWeights();
        break;
    // When set, the shifted sound is mixed in ahead of the delay line and so repeats with the
    // echoes. When clear it joins only the signal on its way to the reverb.
    case kPitchTarget: pitchBoth = v > 0.5f; break;
    default: break;
    }
}

void SynthMulti::applyDelayParameter(int chain, float v)
{
    using namespace SynthMultiHelpers;
    const ValueTypes& t = valueTypes();
    switch (chain) {
    case kDelayOn:
        // The on switch works as a mix of 0, so turning the delay off glides its wet gain down
        // instead of cutting it.
        delayOnFactor = v > 0.5f ? 1.0f : 0.0f;
        reapply(kDelayMix);
        break;
    case kTapMode:
        tapMode = listIndex(&t.tapModes, v, kTapModes);
        // The new mode gives both time rows another meaning, so they run again, and the lines are
        // emptied so that echoes written under the old routing do not sound through the new taps.
        reapply(kDelTime);
        reapply(kDelTime2);
        clearRequest = true;
        break;
    case kSync:
        sync = v >= 0.5f;
        reapply(kDelTime);
        reapply(kDelTime2);
        break;
    case kDelTime:
    case kDelTime2:
        selectDelayDescriptors();
        // Only asks for new taps. processPiece works them out once before its next samples,
        // however many rows changed in between.
        retapRequest = true;
        break;
    case kTapWidth: retapRequest = true; break;
    case kFeedback:
        // With scale 1 the default of 0.4 gives 0.6, which the row shows as 60 %.
        feedbackAmount.target = kSetupTable[setupIndex].feedbackScale * kMaxFeedback * v;
        break;
    case kFdbkSetup: applyFeedbackSetup(v); break;
    case kAutoClearOn: autoClearOn = v > 0.5f; break;
    // The default of 0.5 gives 4 * 0.25 + 1 = 2: the fast detector must reach twice the slow one.
    case kClearThresh: ratioThreshold = kClearRatioSpan * v * v + kClearRatioFloor; break;
    default: break;
    }
}

// A set-up sets the feedback path's own rows, which the observer hears.
void SynthMulti::applyFeedbackSetup(float v)
{
    using namespace SynthMultiHelpers;
    setupIndex = listIndex(&valueTypes().setups, v, kSetups);
    // Goes through the public setParameter, so the stored rows change too and the set-up
    // overwrites what they held. The new values then pass through applyFeedbackPathParameter like
    // those set by hand.
    for (int j = 0; j < kSetupColumns; ++j)
        setParameter(at(kFdbkHP + j), kSetupTable[setupIndex].controls[j]);
    // setupIndex has changed, and with it the scale of the feedback amount.
    reapply(kFeedback);
    if (observer != nullptr)
        for (int j = kFdbkHP; j <= kFdbkLimit; ++j)
            observer->notify(this, ObserverEvent::kParameterChanged, at(j), nullptr, 0, value(j));
}

void SynthMulti::applyReverbParameter(int chain, float v)
{
    using namespace SynthMultiHelpers;
    switch (chain) {
    case kReverbOn:
        reverbOnFactor = v > 0.5f ? 1.0f : 0.0f;
        reapply(kReverbMix);
        break;
    case kReverbMode: applyReverbMode(v); break;
    case kReverbTime:
        reverbTime = SynthMultiHelpers::clampUnit(v);
        applyReverbDecay();
        break;
    // Damping is turned round into a high-frequency decay: full damping gives 0.
    case kReverbDamp: tank.setHighDecayTime(1.0f - SynthMultiHelpers::clampUnit(v)); break;
    case kPreDelay: {
        const float sr = getRateOrDefault();
        const double samples =
            static_cast<double>(Z5Effect::typeSquared()->toPlain(SynthMultiHelpers::clampUnit(v))) * sr * SynthMultiHelpers::kSecondsPerMs;
        // The tap may be at most one less than the line, because a tap equal to the length would
        // wrap round to the sample just written. Before the line exists the limit comes from its
        // planned length.
        const int longest = preDelayLength > 0 ? preDelayLength - 1 : static_cast<int>(kPreDelaySeconds * sr);
        preDelayTap.target = std::clamp(static_cast<int>(samples), 0, longest);
        break;
    }
    case kEnvFdbkOn:
        envFeedbackFactor = v > 0.5f ? 1.0f : 0.0f;
        reapply(kEnvFdbk);
        break;
    case kEnvFdbk: envFeedbackAmount = signedSquare(v, envFeedbackFactor); break;
    case kEnvMixOn:
        envMixFactor = v > 0.5f ? 1.0f : 0.0f;
        reapply(kEnvMix);
        break;
    case kEnvMix: envMixAmount = signedSquare(v, envMixFactor); break;
    default: break;
    }
}

void SynthMulti::applyReverbMode(float v)
{
    using namespace SynthMultiHelpers;
    reverbMode = listIndex(&valueTypes().reverbModes, v, kReverbModeCount);
    const ReverbMode& r = kReverbModes[reverbMode];
    tank.setDensity(r.density);
    tank.setRoomSize(r.size);
    tank.setAmbience(r.ambience);
    tank.setLowDecayTime(r.lowDecay);
    tank.setHighCrossover(kHighCrossover);
    tank.setLowCrossover(kLowCrossover);
    // Each mode has its own decay extra, so the decay must be worked out again from the stored
    // time.
    applyReverbDecay();
}

void SynthMulti::applyWetParameter(int chain, float v)
{
    using namespace SynthMultiHelpers;
    const ValueTypes& t = valueTypes();
    switch (chain) {
    // The wet EQ is faded in and out by a blend; its filters run either way and need no restart
    // when it comes back.
    case kWetEqOn: wetEqBlend.target = v > 0.5f ? 1.0f : 0.0f; break;
    // The shelves take the square root of the plateau gain, so +12 dB becomes 10^0.3, about 2.0,
    // and not 4.0.
    case kWetLow: wetLowGain.target = shelfAmplitude(t.wetEqGain.toPlain(SynthMultiHelpers::clampUnit(v))); break;
    case kWetHigh: wetHighGain.target = shelfAmplitude(t.wetEqGain.toPlain(SynthMultiHelpers::clampUnit(v))); break;
    // Has no glide: runOutput picks the frequency up at its next high-pass crossfade.
    case kWetHighPass: wetHighpassHz = t.hp.toPlain(SynthMultiHelpers::clampUnit(v)); break;
    case kWetLowPass: wetLowpassHz.target = t.lp.toPlain(SynthMultiHelpers::clampUnit(v)); break;
    case kWetBalance: {
        // At the centre f = 0.207, so each side gets 0.707 * 0.5 = 0.354; at v = 0 the left gets
        // 0.5 and the right 0. runOutput multiplies these by an unhalved sum, which brings them
        // back to 0.707 and 1.
        const float f = kBalanceBow * (v - v * v);
        balanceLeft.target = ((1.0f - v) + f) * kBalanceSideScale;
        balanceRight.target = (f + v) * kBalanceSideScale;
        break;
    }
    case kWetWidth: wetWidth.target = v; break;
    default: break;
    }
}

void SynthMulti::applyCompressorParameter(int chain, float v)
{
    using namespace SynthMultiHelpers;
    const ValueTypes& t = valueTypes();
    switch (chain) {
    case kCompOn:
        // Off means depth 0 and a manual make-up of 1. The drive, its inverse and the automatic
        // make-up then all come to 1, so the fixed gains in runOutput need no test of compOn.
        compOn = v > 0.5f;
        reapply(kCompDepth);
        reapply(kCompMakeUp);
        break;
    case kCompMakeUp:
        manualMakeUp = compOn ? dbToGain(t.cutBoost.toPlain(SynthMultiHelpers::clampUnit(v))) : 1.0f;
        updateMakeUp();
        break;
    case kCompAttack:
        compressorModule->setParameter(Compressor::kAttack, kAttackBase + kAttackSpan * v);
        break;
    case kCompRelease:
        compressorModule->setParameter(Compressor::kRelease, kReleaseBase + kReleaseSpan * v);
        break;
    case kCompDepth:
        compDepth = compOn ? SynthMultiHelpers::clampUnit(v) : 0.0f;
        // Depth works as drive: the level goes up by compIn before the module and back down by
        // compOut after it, while the module's threshold stays where prepare set it. Depth 0.6
        // gives compOut 0.0158 and compIn 63.1.
        compOut = dbToGain(-kCompDb * compDepth);
        compIn = 1.0f / compOut;
        updateMakeUp();
        break;
    case kCompRouting:
        routing = listIndex(&t.routings, v, kRoutings);
        updateMakeUp();
        break;
    default: break;
    }
}

void SynthMulti::applyMixParameter(int chain, float v)
{
    using namespace SynthMultiHelpers;
    switch (chain) {
    case kDelayMix: {
        const MixGains g = mixGainsAt(v * delayOnFactor);
        delayDry.target = g.dry;
        delayWet.target = g.wet;
        break;
    }
    case kReverbMix: {
        const MixGains g = mixGainsAt(v * reverbOnFactor);
        // The Reverb row also controls how much of the delay's own sound stays beside the reverb:
        // full up to 0.5, then falling, so 0.75 leaves 0.25 of it.
        keptDelay.target = g.dry;
        reverbGain.target = g.wet;
        break;
    }
    default: break; // kMix: read by the mix loop
    }
}

void SynthMulti::applyEqParameter(int chain, float v)
{
    using namespace SynthMultiHelpers;
    switch (chain) {
    case kEqOn:
    case kEqMode: applyEqMode(chain == kEqMode); break;
    case kEqDepth:
        // Depth scales both kinds of EQ: the profile takes it as a parameter, while the manual
        // gains have to be sent again because they are stored unscaled.
        eqDepth = v;
        profiledEqModule->setParameter(ProfiledEQ::kDepth, v);
        reapply(kEqLowGain);
        reapply(kEqMidGain);
        reapply(kEqHiMidGain);
        reapply(kEqHighGain);
        break;
    case kEqLowGain:
    case kEqMidGain:
    case kEqHiMidGain:
    case kEqHighGain:
        // Shrinks the gain towards its 0 dB centre: 0.9 at depth 0.5 becomes 0.4 * 0.5 + 0.5 =
        // 0.7. Depth 0 makes the bands flat.
        channelEqModule->setParameter(bandInner(chain),
                                      (v - kEqGainCentre) * eqDepth + kEqGainCentre);
        break;
    case kEqLowFreq:
    case kEqMidFreq:
    case kEqMidQ:
    case kEqHiMidFreq:
    case kEqHiMidQ:
    case kEqHighFreq:
    case kEqLowCut:
    case kEqHighCut: channelEqModule->setParameter(bandInner(chain), v); break;
    default: break;
    }
}

void SynthMulti::applyOutputParameter(int chain, float v)
{
    using namespace SynthMultiHelpers;
    switch (chain) {
    case kOutWidth: outWidth.target = v; break;
    // The default 0.707 gives 0.5, which is unity, since runOutput multiplies by an unhalved sum
    // and difference. The top of the row gives 1, a gain of 2 or about 6 dB.
    case kOutGain: outGain.target = v * v; break;
    case kOutLimit: {
        const float db = valueTypes().limiter.toPlain(SynthMultiHelpers::clampUnit(v));
        // The working threshold lies 0.05 dB under the value shown. Only the very top of the row
        // turns the limiter off.
        limiterThreshold = dbToGain(db - kLimiterOffsetDb);
        limiterActive = v < 1.0f;
        break;
    }
    default: break;
    }
}

void SynthMulti::applyFeedbackPathParameter(int chain, float v)
{
    using namespace SynthMultiHelpers;
    const ValueTypes& t = valueTypes();
    const float sr = getRateOrDefault();
    switch (chain) {
    case kFdbkHP: feedbackHighpass.setOnePoleHighpass(false, t.hp.toPlain(SynthMultiHelpers::clampUnit(v)), sr); break;
    case kFdbkLP: {
        const float f = t.lp.toPlain(SynthMultiHelpers::clampUnit(v));
        lowpassCoefficient = onePoleCoefficient(f / sr);
        constexpr float half = kLowpassHalfBlend;
        // At 9 kHz the blend is 1 - 0.5 * 3000 / 6000 = 0.75, at 16 kHz it is 0.5 - 0.5 * 4000 /
        // 8000 = 0.25, and from 20 kHz the loop runs without this low-pass.
        lowpassBlend = f <= kLowpassFlatHz ? 1.0f
                       : f <= kLowpassHalfHz
                           ? 1.0f - half * (f - kLowpassFlatHz) / kLowpassFlatHz
                           : std::max(0.0f, half - half * (f - kLowpassHalfHz) / kLowpassTopSpan);
        break;
    }
    case kFdbkReso: resonanceGain = kResonanceGainSpan * v * v + kResonanceGainFloor; break;
    // Kept as a row position, not in hertz, because the LFO in runDelay adds to it before the type
    // maps the sum to a frequency.
    case kFdbkResoFreq: resonanceCentre = v; break;
    // At most 0.5, so with the centre at 0.5 a full depth sweeps the whole 0 to 1 range.
    case kFdbkLfo: lfoDepth = kLfoDepthScale * v * v; break;
    case kFdbkLfoRate: {
        // The LFO moves once per control tick, so its step covers a whole period of samples. This
        // must be the same period that prepare stores in controlPeriod, or the LFO runs at the
        // wrong speed.
        const int period = std::max(1, static_cast<int>(kControlSeconds * sr));
        lfoRateIncrement = static_cast<double>(t.lfoRate.toPlain(SynthMultiHelpers::clampUnit(v))) * kLfoTravelPerHz * period
                           * kHzPerMilliHz / sr;
        break;
    }
    // Falls from 4 to 0.05 as Distort rises. runDelay divides by it, clips and multiplies back, so
    // it is also the clip's ceiling: a low drive holds the loop to a low peak.
    case kFdbkDistort: drive = kDriveSpan * (1.0f - v) * (1.0f - v) + kDriveFloor; break;
    case kFdbkLimit: limitScale = kLimitSpan * (1.0f - SynthMultiHelpers::clampUnit(v)) + kLimitFloor; break;
    default: break;
    }
}

double SynthMulti::freeSamples(float u) const
{
    const float w = SynthMultiHelpers::clampUnit(u);
    // 1 ms to 4 s along a square curve, in samples: the default 0.44 gives 1 + 3999 * 0.1936,
    // about 775 ms.
    return (1.0 + 3999.0 * static_cast<double>(w) * w) * 0.001 * getRateOrDefault();
}

// A synced time that fits (its whole samples plus guard at most the line), halved at most
// kMaxHalvings times; false when samples per beat give no usable time.
bool SynthMulti::syncedSamples(float u, double fitInto, double guard, double& samples) const
{
    using namespace SynthMultiHelpers;
    const int k = listIndex(&valueTypes().divisions, u, kNumDivisions);
    double t = SynthMultiHelpers::kDivisionBeats[k] * samplesPerBeat;
    // A tempo that is zero, negative or not finite ends here. samples is left untouched and the
    // caller keeps its old taps.
    if (!std::isfinite(t) || t <= 0.0)
        return false;
    // Halving rather than clamping keeps an overlong time on a division of the beat.
    for (int h = 0; h < kMaxHalvings && std::floor(t + guard) > fitInto; ++h)
        t *= 0.5;
    if (std::floor(t + guard) > fitInto)
        return false;
    samples = t;
    return true;
}

// Works out new tap targets from the stored rows; the crossfade in runDelay brings them in. The
// request is cleared first, and without a line or a usable tempo the old targets and tap gains
// stay in force. holdLength always follows the feedback tap, since the auto-clear mutes for that
// long.
void SynthMulti::updateDelayTaps()
{
    using namespace SynthMultiHelpers;
    retapRequest = false;
    if (delayLength <= 0)
        return;
    const double len = delayLength;
    const float tw = value(kTapWidth);
    const double sr = getRateOrDefault();
    // Only synced times can fail. The guard is extra room the longest read needs beyond the time
    // itself, so a division that would just fit without it is halved.
    auto timeOf = [&](float u, double guard, double& samples) {
        if (!sync) {
            samples = freeSamples(u);
            return true;
        }
        return syncedSamples(u, len, guard, samples);
    };
    auto clampTap = [&](double x) { return static_cast<int>(std::clamp(x, 0.0, len)); };
    double t1 = 0.0, t2 = 0.0;
    switch (tapMode) {
    case kCross:
        if (!timeOf(value(kDelTime), 0.0, t1))
            return;
        // Both lines are read at the same time through tap A, left to left and right to right. Tap
        // B is silenced, and the side-to-side motion comes from the crossed feedback in runDelay.
        feedbackTap.target = tapA.target = holdLength = std::max(1, clampTap(t1));
        tapB.target = 0;
        tapGain[0].target = tapGain[1].target = 1.0f;
        tapGain[2].target = tapGain[3].target = 0.0f;
        return;
    case kDual:
        if (!timeOf(value(kDelTime), 0.0, t1) || !timeOf(value(kDelTime2), 0.0, t2))
            return;
        feedbackTap.target = tapA.target = holdLength = std::max(1, clampTap(t1));
        tapB.target = std::max(1, clampTap(t2));
        break;
    default: {
        // The guard leaves room for tap B, which lies half a spread behind the time.
        if (!timeOf(value(kDelTime), kSpreadGuardSeconds * sr + 0.5, t1))
            return;
        // Half the spread on each side of the time: 20 ms at 48 kHz moves the taps 480 samples
        // apart from the centre each. The feedback tap stays at the time itself, so the spread
        // does not change the echo period.
        const double s = valueTypes().spread.toPlain(SynthMultiHelpers::clampUnit(value(kDelTime2))) * 0.5 * 0.001 * sr;
        feedbackTap.target = holdLength = std::max(1, clampTap(t1));
        // A spread wider than the time would reach ahead of the write position: tap A keeps one sample.
        tapA.target = std::max(1, clampTap(t1 - s));
        tapB.target = std::max(1, clampTap(t1 + s));
        break;
    }
    }
    // The gains are A to left, A to right, B to left and B to right. At full width each tap is
    // heard on one side only; at width 0 both taps sound equally on both sides.
    tapGain[0].target = 1.0f;
    tapGain[1].target = 1.0f - tw;
    tapGain[2].target = 1.0f - tw;
    tapGain[3].target = 1.0f;
}

void SynthMulti::allocate(std::int64_t block)
{
    const float sr = getRateOrDefault();
    const int length = static_cast<int>(kDelayLineSeconds * sr) + 1;
    // A line is replaced only when the sample rate changes its length. The contents are zeroed at
    // the end in either case.
    if (length != delayLength) {
        for (auto& line : delayLine)
            line = std::make_unique<float[]>(static_cast<std::size_t>(length));
        delayLength = length;
    }
    const int preLength = static_cast<int>(kPreDelaySeconds * sr) + 1;
    if (preLength != preDelayLength) {
        for (auto& line : preDelayLine)
            line = std::make_unique<float[]>(static_cast<std::size_t>(preLength));
        preDelayLength = preLength;
    }
    if (block != cachedBlock) {
        // Six stereo pairs and the envelope buffer share one allocation. The fill further down
        // covers the same 13 blocks, so both numbers must change together.
        constexpr int kBuffers = 13;
        blockStorage = std::make_unique<float[]>(static_cast<std::size_t>(kBuffers * block));
        float* at = blockStorage.get();
        float** pairs[6] = { pitchPair, dryPair, scratchPair, throughPair, delayOutPair, reverbPair };
        for (float** pair : pairs) {
            // The pairs point into blockStorage, so a new block size moves them; prepare therefore
            // hands the scratch pair to the slots after this call.
            pair[0] = at;
            pair[1] = at + block;
            at += 2 * block;
        }
        envelopeBuffer = at;
        cachedBlock = block;
    }
    std::fill(blockStorage.get(), blockStorage.get() + 13 * cachedBlock, 0.0f);
    clearLines();
}

// Empties the contents only. Write positions, taps and filter states stay, so a clear during
// playback goes on from the same place.
void SynthMulti::clearLines()
{
    for (int c = 0; c < 2; ++c) {
        if (delayLine[c] != nullptr)
            std::fill(delayLine[c].get(), delayLine[c].get() + delayLength, 0.0f);
        if (preDelayLine[c] != nullptr)
            std::fill(preDelayLine[c].get(), preDelayLine[c].get() + preDelayLength, 0.0f);
    }
}

void SynthMulti::zeroMeters()
{
    for (int c = 0; c < 2; ++c) {
        inputPeak[c].reset();
        outputPeak[c].reset();
    }
}

// Order matters: buffers first because the slots take the scratch pair, then the rate-based
// coefficients, then the stored values, and only then the snaps, which make the targets current so
// that playback does not start with a glide from old settings. Calling it with null keeps existing
// buffers and settings of the inner modules and resets the running state.
bool SynthMulti::prepare(vqStreamInfo* info)
{
    using namespace SynthMultiHelpers;
    Z5Effect::prepare(info);
    if (info == nullptr) {
        limiterModule->prepare(nullptr);
        compressorModule->prepare(nullptr);
        pitchModule->prepare(nullptr);
        distortionModule->prepare(nullptr);
        // allocate, which empties the lines, is skipped when buffers already exist, so the first
        // piece is asked to do it.
        clearRequest = true;
        if (cachedBlock <= 0)
            allocate(streamInfo != nullptr && streamInfo->blockSize > 0 ? streamInfo->blockSize : kDefaultBlock);
    } else {
        allocate(info->blockSize > 0 ? info->blockSize : (cachedBlock > 0 ? cachedBlock : kDefaultBlock));
    }
    const float sr = getRateOrDefault();
    setTail(static_cast<std::int64_t>(kTailSecondsChain * sr));
    // The delay line's input starts at zero and is faded in by beginBlock and runDelay.
    inputFade = 0.0f;
    limiterRelease = 1.0f - std::exp(-1.0f / (kLimiterReleaseSeconds * sr));
    limiterEnvelope = 0.0f;
    tapFadeStep = 1.0f / (kTapFadeSeconds * sr);
    if (info != nullptr) {
        limiterModule->prepare(info);
        // Fixed settings. The Limit row never reaches this module: it scales the signal before and
        // after it instead.
        limiterModule->setParameter(Compressor::kThreshold, 1.0f);
        limiterModule->setParameter(Compressor::kAttack, 0.0f);
        limiterModule->setParameter(Compressor::kRelease, 0.4f);
        limiterModule->setParameter(Compressor::kRatio, 0.7f);
        pitchModule->prepare(info);
        compressorModule->prepare(info);
        // Full ratio and a fixed threshold; Depth drives the signal into them, as
        // applyCompressorParameter sets out.
        compressorModule->setParameter(Compressor::kRatio, 1.0f);
        compressorModule->setParameter(Compressor::kOutput, 0.5f);
        compressorModule->setParameter(Compressor::kThreshold, 1.0f);
        compressorModule->setParameter(Compressor::kAttack, 0.3f);
        compressorModule->setParameter(Compressor::kKnee, 0.2f);
    }
    for (FadingEffectSlot& slot : slots) {
        // The slots share one scratch pair, which works because they run one after another.
        slot.prepare(sr, scratchPair[0], scratchPair[1], cachedBlock);
        slot.module->prepare(info);
    }
    distortionModule->setParameter(ProfiledDistortion::kOversample, 0.0f);
    distortionModule->setParameter(ProfiledDistortion::kVary, 0.0f);
    distortionModule->setParameter(ProfiledDistortion::kDepthOffset, 1.0f);
    tremoloModule->setParameter(VintageTremolo::kShape, 0.0f);

    gateCoefficient = onePoleCoefficient(kGateHz / sr);
    envAttack = onePoleCoefficient(kEnvAttackHz / sr);
    // The release is given in seconds, so its reciprocal stands in for the frequency: about 0.8
    // Hz.
    envRelease = onePoleCoefficient(1.0f / (kEnvReleaseSeconds * sr));
    clearFastCoefficient = 1.0f - std::exp(-kDetectorFastRate / sr);
    clearSlowCoefficient = 1.0f - std::exp(-kDetectorSlowRate / sr);
    clearLevelRelease = 1.0f - std::exp(-kLevelRate / sr);
    controlPeriod = std::max(1, static_cast<int>(kControlSeconds * sr));
    highpassFadeStep = 1.0f / (kHighpassFadeSeconds * sr);
    sideAttack = 1.0f - std::exp(-kSideAttackRate / sr);
    sideRelease = 1.0f - std::exp(-kSideReleaseRate / sr);
    mixCoefficient = onePoleCoefficient(kMixHz / sr);
    if (streamInfo != nullptr && std::isfinite(streamInfo->samplesPerBeat) && streamInfo->samplesPerBeat > 0.0)
        samplesPerBeat = streamInfo->samplesPerBeat;
    else if (!(samplesPerBeat > 0.0))
        samplesPerBeat = 0.5 * sr; // 120 BPM until the record says otherwise
    tank.setSampleRate(sr);

    // Re-applying the stored Tap Mode is no change of it: it asks for no clear of its own.
    const bool clearPending = clearRequest;
    applyStoredValues(layout.numTotal);
    clearRequest = clearPending;

    // Delay stage.
    updateDelayTaps();
    // Settling after the taps were worked out starts reading at the new positions, without a
    // crossfade from those of an earlier run.
    feedbackTap.settle();
    tapA.settle();
    tapB.settle();
    for (LinearGlide& g : tapGain)
        g.snap();
    feedbackAmount.snap();
    delayDry.snap();
    delayWet.snap();
    tapFade = 0.0f;
    writeIndex = 0;
    lfoPhase = 0.0;
    lfoIncrement = lfoRateIncrement;
    // Makes the first sample a control tick, so the resonance follows the stored values at once.
    controlCountdown = 1;
    grid.reset(cachedBlock);
    const ValueTypes& t = valueTypes();
    resonanceFrequency = t.reso.toPlain(std::clamp(resonanceCentre, 0.0f, 1.0f));
    resonanceDesignGain = resonanceGain;
    resonance.setPeaking(true, resonanceFrequency, std::sqrt(resonanceGain), kResonanceQ, 1.0f, sr);
    feedbackHighpass.setSmoothingTime(0.0f);
    lowpassState[0] = lowpassState[1] = 0.0f;
    envPeak = envSmooth = 0.0f;
    // The gate starts open, with no mute pending from an earlier detection.
    gate = gateTarget = 1.0f;
    holdCountdown = 0;
    clearDetector.setOnePoleHighpass(true, kDetectorHz, sr);
    // The detector starts from silence: a prepare is no attack.
    clearLevel = clearFast = clearSlow = 0.0f;
    trigger.store(0.0f, std::memory_order_relaxed);
    triggerReads.store(0, std::memory_order_relaxed);
    envelopeMeter.store(0.0f, std::memory_order_relaxed);

    // Reverb and output stages.
    preDelayTap.settle();
    preDelayFade = 0.0f;
    preDelayWrite = 0;
    for (LinearGlide* s : { &keptDelay, &reverbGain, &wetWidth, &balanceLeft, &balanceRight, &makeUp, &outGain, &outWidth,
                         &wetLowGain, &wetHighGain, &wetLowpassHz, &wetEqBlend })
        s->snap();
    // With both delay and reverb off, Mix is ignored and the dry sound stays at full level.
    // runOutput applies the same rule to each sample.
    const bool anyWet = delayOnFactor > 0.0f || reverbOnFactor > 0.0f;
    const MixGains mixGains =
        anyWet ? mixGainsAt(std::clamp(value(kMix), 0.0f, 1.0f)) : MixGains { 1.0f, 0.0f };
    dryMixTarget = mixGains.dry;
    wetMixTarget = mixGains.wet;
    dryMix = dryMixTarget;
    wetMix = wetMixTarget;
    sideEnvelope = 0.0f;
    lowShelf.setLowShelf(true, SynthMultiHelpers::kLowShelfHz, wetLowGain.current, kShelfQ, 1.0f, sr);
    highShelf.setHighShelf(true, SynthMultiHelpers::kHighShelfHz, wetHighGain.current, kShelfQ, 1.0f, sr);
    lowShelfGain = wetLowGain.current;
    highShelfGain = wetHighGain.current;
    highpassOld.setHighpass(true, wetHighpassHz, SynthMultiHelpers::kHighpassQ, 1.0f, sr);
    // Both sections start with the same design and state, so the first crossfade between them
    // changes nothing.
    highpassNew = highpassOld;
    highpassFade = 0.0f;
    wetLowpass.setOnePoleLowpass(true, wetLowpassHz.current, sr);
    wetLowpassDesigned = wetLowpassHz.current;
    // The tank's lines, line outputs and tone filters: nothing of the sound before the prepare stays.
    tank.silence();
    zeroMeters();
    prepared = true;
    return true;
}

void SynthMulti::tempoChanged(std::uint32_t, double)
{
    if (streamInfo != nullptr)
        samplesPerBeat = streamInfo->samplesPerBeat;
    // The value is taken over as it comes, because syncedSamples rejects one it cannot use. Free
    // times do not depend on the tempo and need no new taps.
    if (sync)
        retapRequest = true;
}

bool SynthMulti::handleMidi(const std::uint8_t* message)
{
    if (message == nullptr)
        return false;
    // Controller 120 as a MIDI status byte or as the patch's own controller event.
    if ((message[0] == 0xB0 || message[0] == MidiEventCode::kController) && message[1] == kAllSoundOff)
        clearRequest = true;
    return true;
}

void SynthMulti::idle()
{
    pitchModule->idle();
    distortionModule->idle();
    vqDSP::idle();
}

bool SynthMulti::setData(std::uint32_t id, const void*, std::int64_t)
{
    // The id alone is the command; any data sent with it is ignored.
    if (id != layout.clearDataId)
        return false;
    clearRequest = true;
    return true;
}

// A detection lasts only a moment, so it stays readable for kTrigReads reads, and the last of them
// sets the value back to 0. Relaxed order is enough, since no other data is published through
// these two atomics.
float SynthMulti::readTrigger()
{
    const float shown = trigger.load(std::memory_order_relaxed);
    int reads = triggerReads.load(std::memory_order_relaxed);
    // Takes one read off the count, trying again if another thread changed it in between.
    // compare_exchange_weak reloads reads on failure, so the count never drops below zero.
    while (reads > 0 && !triggerReads.compare_exchange_weak(reads, reads - 1, std::memory_order_relaxed)) {
    }
    if (reads == 1) {
        // Only the reader that took the count from 1 to 0 clears the indicator, and only if it
        // still holds the value that was read.
        float expected = shown;
        trigger.compare_exchange_strong(expected, 0.0f, std::memory_order_relaxed);
    }
    return shown;
}

void* SynthMulti::getData(std::uint32_t id, std::int64_t* size)
{
    using namespace SynthMultiHelpers;
    // Answers through the single member meterValue, so the returned pointer holds this answer only
    // until the next call. An unknown id gives null and size 0; the size pointer may be null.
    bool known = true;
    if (layout.secondVersion) {
        // No meters: the left output id reads the envelope, the right one the auto-clear indicator.
        if (id == MeterId::kOutputLeft)
            meterValue = envelopeMeter.load(std::memory_order_relaxed);
        else if (id == MeterId::kOutputRight || id == kTriggerTag || id == kTriggerNumberId)
            meterValue = readTrigger();
        else
            known = false;
    } else {
        PeakHold* peak = id == MeterId::kInputLeft     ? &inputPeak[0]
                         : id == MeterId::kInputRight  ? &inputPeak[1]
                         : id == MeterId::kOutputLeft  ? &outputPeak[0]
                         : id == MeterId::kOutputRight ? &outputPeak[1]
                                                       : nullptr;
        if (peak != nullptr) {
            // Halve what was read; a peak processing raised meanwhile is kept.
            meterValue = MeterScale::levelValue(peak->takeAndHalve());
        } else if (id == kEnvelopeTag) {
            meterValue = envelopeMeter.load(std::memory_order_relaxed);
        } else if (id == kTriggerTag) {
            meterValue = readTrigger();
        } else {
            known = false;
        }
    }
    if (size != nullptr)
        *size = known ? static_cast<std::int64_t>(sizeof(float)) : 0;
    return known ? &meterValue : nullptr;
}

// Starts a glide period: each glide gets the same ramp towards its target. processPiece passes the
// grid's period instead of the piece length, so glide times do not depend on how the host cuts its
// blocks.
void SynthMulti::beginBlock(std::int64_t n)
{
    const float ramp = Frame::blockRamp(rampStep, n);
    for (LinearGlide* s : { &feedbackAmount, &tapGain[0], &tapGain[1], &tapGain[2], &tapGain[3], &wetWidth, &balanceLeft,
                         &balanceRight, &delayDry, &delayWet, &keptDelay, &reverbGain, &makeUp, &outGain, &outWidth,
                         &wetLowGain, &wetHighGain, &wetLowpassHz, &wetEqBlend })
        s->begin(ramp);
    // The step is a share of the distance left, so the fade slows as it nears 1; the test below
    // then ends it.
    inputFadeStep = ramp * (1.0f - inputFade);
    if (inputFadeStep < SynthMultiHelpers::kSnap) {
        inputFade = 1.0f;
        inputFadeStep = 0.0f;
    }
}

// Used while the chain is skipped in silence: nothing is heard, so the values jump to their
// targets and sound starts again with the current settings.
void SynthMulti::snapAll()
{
    for (LinearGlide* s : { &tapGain[0], &tapGain[1], &tapGain[2], &tapGain[3], &wetWidth, &balanceLeft, &balanceRight,
                         &delayDry, &delayWet, &keptDelay, &reverbGain, &makeUp, &outGain, &outWidth, &wetLowGain,
                         &wetHighGain, &wetLowpassHz, &wetEqBlend })
        s->snap();
    dryMix = dryMixTarget;
    wetMix = wetMixTarget;
}

void SynthMulti::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    if (in == nullptr || out == nullptr || numFrames <= 0)
        return;
    // The stream runs in pieces cut at the grid's ticks, each within one period (never longer
    // than the prepared block): the glides take their steps at the ticks, however the host cuts
    // the stream.
    grid.forEachPiece(numFrames, offset, [&](std::int64_t n, std::int64_t at, bool startsPeriod, bool endsPeriod) {
        processPiece(in, out, n, flags, at, startsPeriod, endsPeriod);
    });
}

void SynthMulti::processPiece(float** in, float** out, std::int64_t n, std::uint64_t* flags, std::int64_t offset,
                              bool startsPeriod, bool endsPeriod)
{
    // Runs one piece through the whole chain. Requests left by parameter, MIDI and data calls are
    // carried out here, between samples, so the lines and tap targets never change inside the
    // loops.
    if (clearRequest) {
        clearRequest = false;
        clearLines();
    }
    // Its own silence protocol: no flags word counts as sound, and a skip also retaps and snaps.
    std::uint64_t noFlags = 0;
    std::uint64_t* f = flags != nullptr ? flags : &noFlags;
    const bool inputSilent = (*f & ProcessFlags::kInputSilent) != 0;
    if (!inputSilent) {
        // Any piece with sound rearms the full tail. During silent input the counter runs down by
        // the piece length, and once it falls below 1 the chain is skipped.
        tailCounter = tailLength;
    } else if (tailCounter < 1) {
        *f |= ProcessFlags::kOutputSilent;
        // Nothing is written to the output on this path; it is only flagged silent. Pending taps
        // are still worked out, so they are ready when sound returns.
        if (retapRequest)
            updateDelayTaps();
        snapAll();
        zeroMeters();
        return;
    } else {
        tailCounter -= n;
    }
    *f &= ~ProcessFlags::kOutputSilent;
    if (retapRequest)
        updateDelayTaps();
    // Comes after the new taps, so that their gains start gliding in this same period.
    if (startsPeriod)
        beginBlock(grid.period());

    const std::size_t bytes = sizeof(float) * static_cast<std::size_t>(n);
    for (int c = 0; c < 2; ++c) {
        if (!layout.secondVersion)
            inputPeak[c].offer(SynthMultiHelpers::blockPeak(in[c] + offset, n));
        // The chain works on its own copy, so in and out may be the same buffers and the dry
        // signal is still there when runOutput mixes.
        std::memmove(dryPair[c], in[c] + offset, bytes);
    }
    for (int s = kDistSlot; s <= kFlangerSlot; ++s) {
        // A fresh flags word for each stage hides the host's silence flag, so the stages treat the
        // tail as sound.
        std::uint64_t stageFlags = 0;
        slots[s].process(dryPair, dryPair, n, &stageFlags, 0);
    }
    // The shifter works on a copy, because runDelay needs the unshifted signal too for the pitch
    // blend.
    for (int c = 0; c < 2; ++c)
        std::memcpy(pitchPair[c], dryPair[c], bytes);
    std::uint64_t pitchFlags = 0;
    pitchModule->process(pitchPair, pitchPair, n, &pitchFlags, 0);

    runDelay(n);
    for (int c = 0; c < 2; ++c)
        std::memcpy(reverbPair[c], delayOutPair[c], bytes);
    tank.processCrossOutput(reverbPair[0], reverbPair[1], n, endsPeriod);
    runOutput(out, n, offset);
    // The block sounds: a tail still heard after the input fell silent runs on.
    const auto judgeTail = [&] {
        *f &= ~(ProcessFlags::kOutputSilent | ProcessFlags::kOutputsInvalid);
        // Output still heard after the input fell silent rearms the whole tail, so long echoes and
        // high feedback run until they have really died away.
        if (inputSilent && !isSilent(out, n, offset, 2))
            tailCounter = tailLength;
    };
    // The second version judges the tail before the channel EQ, and the EQ never sees the
    // input-silent flag; the first judges the limited output.
    if (layout.secondVersion) {
        judgeTail();
        *f &= ~ProcessFlags::kInputSilent;
    }
    slots[kProfiledEqSlot].process(out, out, n, f, offset);
    slots[kBandEqSlot].process(out, out, n, f, offset);
    runLimiter(out, n, offset);
    if (!layout.secondVersion)
        judgeTail();
}

// For each sample it reads the taps, follows the input level, checks for an attack, then filters,
// clips and limits the input plus feedback and writes it back to the lines. It leaves three things
// for later stages: the through signal, the through signal plus echoes (the reverb's input) and
// the envelope that moves the mix.
void SynthMulti::runDelay(std::int64_t n)
{
    using namespace SynthMultiHelpers;
    const ValueTypes& t = valueTypes();
    const float sr = getRateOrDefault();
    const int len = delayLength;
    float* lineL = delayLine[0].get();
    float* lineR = delayLine[1].get();
    const float tw = value(kTapWidth);
    const float wetPitch = pitchWet;
    const float dryPitch = 1.0f - pitchWet;
    for (std::int64_t i = 0; i < n; ++i) {
        // Control tick: the resonance LFO and its design.
        if (--controlCountdown <= 0) {
            controlCountdown = controlPeriod;
            // Takes up a changed rate while keeping the direction of travel. The phase is a
            // triangle between -1 and 1: each end is clamped and turns the sign round.
            lfoIncrement = std::copysign(lfoRateIncrement, lfoIncrement);
            lfoPhase += lfoIncrement;
            if (lfoPhase > 1.0) {
                lfoPhase = 1.0;
                lfoIncrement = -lfoRateIncrement;
            } else if (lfoPhase < -1.0) {
                lfoPhase = -1.0;
                lfoIncrement = lfoRateIncrement;
            }
            const float at = std::clamp(static_cast<float>(lfoPhase) * lfoDepth + resonanceCentre, 0.0f, 1.0f);
            const float f = t.reso.toPlain(at);
            // The filter is designed again only when its frequency or gain moved, which with an
            // LFO depth of 0 is after a parameter change.
            if (f != resonanceFrequency || resonanceGain != resonanceDesignGain) {
                resonanceFrequency = f;
                resonanceDesignGain = resonanceGain;
                resonance.setPeaking(false, f, std::sqrt(resonanceGain), kResonanceQ, 1.0f, sr);
            }
        }
        // Tap crossfade.
        tapFade += tapFadeStep;
        if (tapFade > 1.0f) {
            tapFade = 0.0f;
            feedbackTap.swap();
            tapA.swap();
            tapB.swap();
        }
        const float x = tapFade;
        auto read = [&](const float* line, const Tap& tap) {
            // Adding len before the modulo keeps the index from going negative for taps up to the
            // line's length.
            return line[(writeIndex - tap.now + len) % len] * x + line[(writeIndex - tap.old + len) % len] * (1.0f - x);
        };
        const float fbL = read(lineL, feedbackTap);
        const float fbR = read(lineR, feedbackTap);
        float outL = read(lineL, tapA) * tapGain[0].next() + read(lineL, tapB) * tapGain[2].next();
        float outR = read(lineR, tapA) * tapGain[1].next() + read(lineR, tapB) * tapGain[3].next();
        // The reads above used the index of the sample written last, so tap 0 is one sample back.
        // The write at the end of the loop goes to the index advanced here.
        writeIndex = (writeIndex + 1) % len;
        if (tapMode == kCross) {
            // In Cross the tap gains are fixed, so Tap Width acts on the side signal instead: 0
            // gives mono echoes.
            const float mid = (outL + outR) * 0.5f;
            const float side = (outL - outR) * 0.5f * tw;
            outL = mid + side;
            outR = mid - side;
        }
        float inL = dryPair[0][i];
        float inR = dryPair[1][i];
        if (pitchBoth) {
            inL = inL * dryPitch + pitchPair[0][i] * wetPitch;
            inR = inR * dryPitch + pitchPair[1][i] * wetPitch;
        }
        // Envelope of the delay input.
        const float e = kEnvelopeScale * std::max(std::fabs(inL) + kEnvelopeOffset, std::fabs(inR));
        if (e > envPeak)
            envPeak = e;
        else
            onePoleStep(envPeak, envRelease, e);
        envSmooth += (envPeak - envSmooth) * (envPeak > envSmooth ? envAttack : envRelease);
        envelopeBuffer[i] = envSmooth;
        // Auto-clear: a new attack mutes the feedback for one delay period.
        if (autoClearOn) {
            // Listens to the mono input above about 800 Hz, where attacks stand out. Only positive
            // swings can raise clearLevel, because y is not rectified.
            const float y = clearDetector.processOnePole((inL + inR) * 0.5f).first;
            if (y > clearLevel)
                clearLevel = y;
            else
                onePoleStep(clearLevel, clearLevelRelease, y);
            onePoleStep(clearFast, clearFastCoefficient, clearLevel);
            onePoleStep(clearSlow, clearSlowCoefficient, clearLevel);
            // The fast detector outruns the slow one at an attack, and their ratio measures how
            // sudden it is. Steady sound brings both together and the ratio to 1.
            if (clearFast > clearSlow && clearSlow > kDetectorFloor && clearFast / clearSlow > ratioThreshold) {
                // Makes the ratio 1 again, so the same attack does not trigger on each of the
                // following samples.
                clearSlow = clearFast;
                trigger.store(1.0f, std::memory_order_relaxed);
                triggerReads.store(kTrigReads, std::memory_order_relaxed);
                gateTarget = 0.0f;
                // In Cross a sound needs two delay times to come back to its own side, so the mute
                // lasts twice as long.
                holdCountdown = tapMode == kCross ? 2 * holdLength : holdLength;
            }
        }
        // The gate moves through a 200 Hz one-pole, so muting and reopening do not click.
        gate += (gateTarget - gate) * gateCoefficient;
        // The envelope can raise or lower the feedback: with an amount of -0.5 and an envelope of
        // 0.4, a feedback of 0.6 drops to 0.4. feedbackGain then keeps the sum in range.
        const float fb = (envSmooth * envFeedbackAmount + feedbackAmount.current) * gate;
        if (holdCountdown > 0 && --holdCountdown == 0)
            gateTarget = 1.0f;
        const float g = feedbackGain(fb);
        inputFade = std::min(1.0f, inputFade + inputFadeStep);
        float dL, dR;
        if (tapMode == kCross) {
            // In Cross the lines feed each other. The gain is applied only on the way from right
            // to left, so it counts once per round trip.
            dL = (fbR * g + inL) * inputFade;
            dR = fbL * inputFade;
        } else {
            dL = (fbL * g + inL) * inputFade;
            dR = (fbR * g + inR) * inputFade;
        }
        // Feedback filters: low-pass blend, resonance, high-pass.
        onePoleStep(lowpassState[0], lowpassCoefficient, dL);
        onePoleStep(lowpassState[1], lowpassCoefficient, dR);
        dL = lowpassState[0] * lowpassBlend + dL * (1.0f - lowpassBlend);
        dR = lowpassState[1] * lowpassBlend + dR * (1.0f - lowpassBlend);
        resonance.processStereoSmoothed(dL, dR, dL, dR);
        feedbackHighpass.processOnePoleStereoSmoothed(dL, dR, dL, dR);
        // Dividing first sets where the clip bends and multiplying restores the level: above twice
        // the drive the result stays at the drive.
        dL = clip(dL / drive) * drive;
        dR = clip(dR / drive) * drive;
        // The same idea for the limiter: its fixed threshold acts as one scaled by limitScale,
        // which is multiplied back in at the write below.
        dL /= limitScale;
        dR /= limitScale;
        limiterModule->processStereoSample(&dL, &dR);
        // Values too small to matter are cut to zero before they enter the loop, where they would
        // otherwise go on circulating.
        lineL[writeIndex] = Frame::flushTiny(dL * limitScale);
        lineR[writeIndex] = Frame::flushTiny(dR * limitScale);
        feedbackAmount.next();
        const float gd = delayDry.next();
        float throughL, throughR;
        if (pitchBoth) {
            throughL = inL * gd;
            throughR = inR * gd;
        } else {
            // The shifted sound joins only the through signal here and never the line. runOutput
            // takes the through signal out again, so it is heard by way of the reverb alone.
            throughL = (dryPair[0][i] * dryPitch + pitchPair[0][i] * wetPitch) * gd;
            throughR = (dryPair[1][i] * dryPitch + pitchPair[1][i] * wetPitch) * gd;
        }
        throughPair[0][i] = throughL;
        throughPair[1][i] = throughR;
        const float gw = delayWet.next();
        delayOutPair[0][i] = throughL + outL * gw;
        delayOutPair[1][i] = throughR + outR * gw;
    }
    envelopeMeter.store(envSmooth, std::memory_order_relaxed);
}

// Builds the wet signal from the delayed reverb and the echoes, passes it through the wet EQ,
// balance and width, and mixes it with the dry signal. The compressor sits at one of three places,
// chosen by the routing; each branch steps the make-up glide once per sample, so moving or
// repeating that call would change its speed.
void SynthMulti::runOutput(float** out, std::int64_t n, std::int64_t offset)
{
    using namespace SynthMultiHelpers;
    const float sr = getRateOrDefault();
    const int len2 = preDelayLength;
    float* preL = preDelayLine[0].get();
    float* preR = preDelayLine[1].get();
    const bool anyWet = delayOnFactor > 0.0f || reverbOnFactor > 0.0f;
    const float mix = value(kMix);
    for (std::int64_t i = 0; i < n; ++i) {
        const float e = wetEqBlend.next();
        // Pre-delay after the reverb.
        preDelayFade += tapFadeStep;
        if (preDelayFade > 1.0f) {
            preDelayFade = 0.0f;
            preDelayTap.swap();
        }
        // Written before it is read, so a pre-delay of 0 passes the current sample with no delay.
        preL[preDelayWrite] = reverbPair[0][i];
        preR[preDelayWrite] = reverbPair[1][i];
        const int oldAt = (preDelayWrite - preDelayTap.old + len2) % len2;
        const int newAt = (preDelayWrite - preDelayTap.now + len2) % len2;
        const float revL = preL[oldAt] * (1.0f - preDelayFade) + preL[newAt] * preDelayFade;
        const float revR = preR[oldAt] * (1.0f - preDelayFade) + preR[newAt] * preDelayFade;
        preDelayWrite = (preDelayWrite + 1) % len2;

        const float dryL = dryPair[0][i];
        const float dryR = dryPair[1][i];
        const float k = keptDelay.next();
        const float r = reverbGain.next();
        // delayOutPair holds the through signal plus the echoes. Subtracting the through part
        // leaves the echoes, so the dry sound is not added twice in the final mix.
        float wetL = revL * r + (delayOutPair[0][i] - throughPair[0][i]) * k;
        float wetR = revR * r + (delayOutPair[1][i] - throughPair[1][i]) * k;
        if (routing == kRouteSidechain) {
            if (compOn)
                compressorModule->processStereoSampleKeyed(&wetL, &wetR, dryL * compIn, dryR * compIn);
            const float m = makeUp.next();
            wetL *= m;
            wetR *= m;
            const float q = std::max(std::fabs(wetL), std::fabs(wetR));
            sideEnvelope += (q - sideEnvelope) * (q > sideEnvelope ? sideAttack : sideRelease);
            // Holds the made-up wet level at about 0.5: an envelope of 1 gives a scale of 0.5. The
            // follower needs a few milliseconds, so a short peak can still pass.
            if (sideEnvelope > kSideCeiling) {
                const float scale = 1.0f / (2.0f * sideEnvelope);
                wetL *= scale;
                wetR *= scale;
            }
        } else if (routing == kRouteDelRev) {
            wetL *= compIn;
            wetR *= compIn;
            if (compOn)
                compressorModule->processStereoSample(&wetL, &wetR);
            const float m = makeUp.next() * compOut;
            wetL *= m;
            wetR *= m;
        }

        // Wet EQ: designs only while a value moves.
        if (wetLowGain.current != wetLowGain.target)
            wetLowGain.next();
        if (wetLowGain.current != lowShelfGain) {
            lowShelfGain = wetLowGain.current;
            lowShelf.setLowShelf(false, SynthMultiHelpers::kLowShelfHz, lowShelfGain, kShelfQ, 1.0f, sr);
        }
        if (wetHighGain.current != wetHighGain.target)
            wetHighGain.next();
        if (wetHighGain.current != highShelfGain) {
            highShelfGain = wetHighGain.current;
            highShelf.setHighShelf(false, SynthMultiHelpers::kHighShelfHz, highShelfGain, kShelfQ, 1.0f, sr);
        }
        // The two high-passes crossfade without pause every 10 ms, and a new frequency is taken up
        // at the next turn. When it has not moved both give the same output and the fade is not
        // heard.
        highpassFade += highpassFadeStep;
        if (highpassFade > 1.0f) {
            highpassOld = highpassNew;
            // The new section carries on from the state it shares with the old one.
            highpassNew.setHighpass(false, wetHighpassHz, SynthMultiHelpers::kHighpassQ, 1.0f, sr);
            highpassFade = 0.0f;
        }
        if (wetLowpassHz.current != wetLowpassHz.target)
            wetLowpassHz.next();
        if (wetLowpassHz.current != wetLowpassDesigned) {
            wetLowpassDesigned = wetLowpassHz.current;
            wetLowpass.setOnePoleLowpass(false, wetLowpassDesigned, sr);
        }
        float eqL, eqR, oldL, oldR, newL, newR;
        highShelf.processStereoSmoothed(eqL, eqR, wetL, wetR);
        lowShelf.processStereoSmoothed(eqL, eqR, eqL, eqR);
        highpassOld.processStereo(oldL, oldR, eqL, eqR);
        highpassNew.processStereo(newL, newR, eqL, eqR);
        eqL = oldL * (1.0f - highpassFade) + newL * highpassFade;
        eqR = oldR * (1.0f - highpassFade) + newR * highpassFade;
        wetLowpass.processOnePoleStereoSmoothed(eqL, eqR, eqL, eqR);
        // The filters run even when the EQ is off, so their states are current as the blend comes
        // up.
        wetL = wetL * (1.0f - e) + eqL * e;
        wetR = wetR * (1.0f - e) + eqR * e;

        // Balance and width of the wet signal.
        const float m = wetL + wetR;
        const float s = (wetL - wetR) * wetWidth.next();
        wetL = balanceLeft.next() * (m + s);
        wetR = balanceRight.next() * (m - s);

        // Envelope-driven dry/wet mix.
        const float a = std::clamp(envelopeBuffer[i] * envMixAmount + mix, 0.0f, 1.0f);
        const MixGains mixGains = anyWet ? mixGainsAt(a) : MixGains { 1.0f, 0.0f };
        dryMixTarget = mixGains.dry;
        wetMixTarget = mixGains.wet;
        // The envelope makes the targets change from sample to sample, so a 50 Hz one-pole smooths
        // them instead of a glide.
        dryMix += (dryMixTarget - dryMix) * mixCoefficient;
        wetMix += (wetMixTarget - wetMix) * mixCoefficient;
        float outL = dryL * dryMix + wetL * wetMix;
        float outR = dryR * dryMix + wetR * wetMix;
        if (routing == kRouteMix) {
            // This routing compresses the finished mix, dry sound included. With the compressor
            // off compIn and compOut are both 1.
            outL *= compIn;
            outR *= compIn;
            if (compOn)
                compressorModule->processStereoSample(&outL, &outR);
            const float mk = makeUp.next() * compOut;
            outL *= mk;
            outR *= mk;
        }

        // Output width and gain.
        const float om = outL + outR;
        const float os = outL - outR;
        const float g = outGain.next();
        const float w = outWidth.next();
        // Unhalved sum and difference again: at width 1 the left side becomes 2 * outL * g, which
        // is why the default gain is 0.5. Width 0 gives the same mono signal on both sides.
        out[0][offset + i] = (w * os + om) * g;
        out[1][offset + i] = (om - w * os) * g;
    }
}

void SynthMulti::runLimiter(float** out, std::int64_t n, std::int64_t offset)
{
    using namespace SynthMultiHelpers;
    float* left = out[0] + offset;
    float* right = out[1] + offset;
    if (limiterActive) {
        // Levels are measured against the threshold, so an envelope above 1 means too loud. With a
        // threshold of 0.5, a right-hand peak of 1.0 gives q = 2 and both sides are halved,
        // landing on 0.5.
        const float inverse = 1.0f / limiterThreshold;
        for (std::int64_t i = 0; i < n; ++i) {
            const float q = std::max(std::fabs(left[i]) + kLimiterFloor, std::fabs(right[i])) * inverse;
            // The envelope jumps to a new peak at once, so the sample that caused it is already
            // held to the threshold. Both sides share one gain, which keeps the stereo image
            // still.
            if (q > limiterEnvelope)
                limiterEnvelope = q;
            else
                onePoleStep(limiterEnvelope, limiterRelease, SynthMultiHelpers::kLimiterRest);
            if (limiterEnvelope > 1.0f) {
                const float scale = 1.0f / limiterEnvelope;
                left[i] *= scale;
                right[i] *= scale;
            }
        }
    }
    // The second version offers no level meters, so the peaks are not measured for it.
    if (layout.secondVersion)
        return;
    outputPeak[0].offer(SynthMultiHelpers::blockPeak(left, n));
    outputPeak[1].offer(SynthMultiHelpers::blockPeak(right, n));
}

} // namespace Ysk::Z5M
