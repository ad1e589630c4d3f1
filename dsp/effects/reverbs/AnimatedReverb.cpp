/*
 * Runs a stereo reverb whose wet signal is pitch-shifted, sent through a tank, filtered, animated
 * between a plain and a coloured copy, levelled and mixed with the input; one echo line can sit at
 * five places in that chain. The parameter handlers turn knob values into stored settings and
 * glide targets. At each period start of the grid evaluateTargets adds the LFO to those settings,
 * and processPiece then glides towards the result sample by sample. prepare has to run first,
 * since it sizes the buffers and replays the stored values; until then process passes the input
 * through. Atomics carry the meter readings from processing to getData.
 */
#include "dsp/effects/reverbs/AnimatedReverb.h"

#include "dsp/base/math/Denormals.h"
#include "dsp/base/math/DspMath.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/blocks/PreparedChunks.h"
#include "dsp/blocks/SwitchedDescriptor.h"
#include "dsp/effects/delays/SyncedPeriod.h"
#include "dsp/effects/dynamics/Compressor.h"
#include "dsp/effects/pitch/PitchShifter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Ysk::Z5M {

namespace AnimatedReverbHelpers {

constexpr float kFilterQ = 0.7f;
constexpr float kLowShelfHz = 800.0f;
constexpr float kHighShelfHz = 5000.0f;
// A shelf's A is the square root of its plateau gain: 10^(dB / 40).
constexpr float kShelfAmplitudePerDb = 0.025f;
constexpr float kMaxCutoffHz = 20000.0f;
constexpr float kMinPitchCutoffHz = 2000.0f;
constexpr float kPitchCutoffSpanHz = 18000.0f;
constexpr float kTriggerHighpassHz = 800.0f;
constexpr float kCrossfadeSeconds = 0.08f;
constexpr float kHighpassSwapSeconds = 0.01f;
// Samples between two updates of the pitch low-pass cutoffs in processPiece.
constexpr int kControlPeriod = 32;
// The glide takes one step per control period, so its corner is multiplied by the period. At 48000
// Hz, 640 / 48000 equals 20 / 1500, a 20 Hz corner at the 1500 Hz control rate.
constexpr float kPitchCutoffGlideHz = 20.0f * kControlPeriod;
// The shifters' full knob range in semitones, centred on no shift: sendShift maps −24 to 0, 0 to
// 0.5, 12 to 0.75 and 24 to 1.
constexpr float kShiftRange = 48.0f;
// The smallest knob change worth sending, 48 / 960 = 0.05 semitone.
constexpr float kShiftResolution = 1.0f / 960.0f;
// Attack in seconds on an exponential from A to B. The scale stops the knob short of B: full gives
// 0.01 ms · 10^(4 · 0.82525), about 20 ms.
constexpr float kCompAttackA = 1e-5f, kCompAttackB = 0.1f, kCompAttackScale = 0.82525f;
// Release in seconds on an exponential from A to B, of which the knob covers a middle part: 0
// gives 10 ms · 10^(3 · 0.3335), about 100 ms, and 1 gives about 2500 ms.
constexpr float kCompReleaseA = 0.01f, kCompReleaseB = 10.0f, kCompReleaseSlope = 0.4658f, kCompReleaseOffset = 0.3335f;
constexpr float kCompDepthDb = -60.0f;
constexpr float kSidechainMakeupDb = 12.0f, kMakeupDb = 8.0f, kSidechainMakeupMax = 12.0f;
// Rates per second, turned into per-sample coefficients in prepare; the time constants are their
// inverses, about 6.7 ms for attack and 15 ms for release.
constexpr float kLimiterAttackRate = 148.4131622f, kLimiterReleaseRate = 66.6863174f, kLimiterKnee = 0.5f;
// Also rates per second: time constants of about 2.5 ms, 10.5 ms and 91 ms.
constexpr float kTriggerFastRate = 403.4288f, kTriggerSlowRate = 95.58347f, kTriggerReleaseRate = 11.023172f;
// How many reads of the trigger meter see one onset before the flag drops.
constexpr int kTriggerHoldReads = 5;
// Added to what runDelay writes, so the feedback loop settles on a tiny offset instead of decaying
// into slow denormal numbers.
constexpr float kAntiDenormal = Ysk::Z5M::Denormals::kAntiDenormalOffset;
constexpr float kMeterFloorDb = -100.0f;

// The tank's high-pass and low-pass cutoffs, the same in every Space Mode.
constexpr float kSpaceHighpassCutoff = 0.4f, kSpaceLowpassCutoff = 0.75f;
constexpr float kSecondsPerMs = 0.001f;
constexpr float kShifterModeStep = 0.25f; // the shifter's mode value per step of the plain algorithms
// Delay Feedback runs 0.1 % to 100 %; Delay Mix keeps the dry side full to the middle and the wet
// side full from it, each a line to or from the end.
constexpr float kDelayFeedbackSpan = 0.999f, kDelayFeedbackFloor = 0.001f;
constexpr float kDelayMixMiddle = 0.5f, kDelayMixSlope = 2.0f;
// Animation Smooth: the smoothing's corner falls from 500 Hz as exp(−5.52 v), to 2 Hz at full.
constexpr float kAnimationSmoothTopHz = 500.0f, kAnimationSmoothFall = 5.521461f;
// LFO Threshold: the fast to slow detector ratio that triggers, 1 to 5 as a square.
constexpr float kTriggerRatioSpan = 4.0f, kTriggerRatioFloor = 1.0f;
// The compressor's attack and release knobs map into the Compressor's own ranges.
constexpr float kCompAttackKnobSpan = 0.7f, kCompAttackKnobBase = 0.1f;
constexpr float kCompReleaseKnobSpan = 0.4f, kCompReleaseKnobBase = 0.4f;
constexpr float kOutputGainScale = 4.0f; // Output as a square, +12 dB at full

constexpr int kDivisions = 20;
// Lengths in quarter-note beats, in the order of the names in the beats list: entry 0, 4 Bars, is
// 16 beats and entry 10, 1/4, is 1 beat. Changing one means changing the other.
constexpr float kBeatLengths[kDivisions] = {
    16.0f, 12.0f, 8.0f, 6.0f, 4.0f, 3.0f, 2.5f, 2.0f, 1.5f, 4.0f / 3.0f,
    1.0f, 0.75f, 2.0f / 3.0f, 0.5f, 0.375f, 1.0f / 3.0f, 0.25f, 0.1875f, 1.0f / 6.0f, 0.125f,
};
// Lengths in eighth notes, in the order of the names in the eighths list; entry 6, named 8, is 1.
// applyDelayTarget halves them to get beats.
constexpr float kEighthLengths[kDivisions] = {
    0.25f, 1.0f / 3.0f, 0.375f, 0.5f, 2.0f / 3.0f, 0.75f, 1.0f, 4.0f / 3.0f, 1.5f, 2.0f,
    8.0f / 3.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 10.0f, 12.0f, 16.0f,
};

// What each Space Mode gives the tank.
struct SpaceMode {
    // The first four go straight to the tank's setters; feedbackBoost is used in
    // applySpaceFeedback together with Space Time.
    float diffusion, size, tapBalance, lowTilt, feedbackBoost;
};
constexpr int kSpaceModeCount = 8;
// Rows follow the names of the Space Mode list. A boost must stay at 1 or less, or
// applySpaceFeedback could give a feedback above 1.
constexpr SpaceMode kSpaceModes[kSpaceModeCount] = {
    { 1.0f, 0.9f, 1.0f, 0.5f, 0.2f },   { 0.35f, 0.85f, 1.0f, 0.5f, 0.2f }, { 0.0f, 0.8f, 1.0f, 0.5f, 0.2f },
    { 0.4f, 0.42f, 0.45f, 0.5f, 0.4f }, { 0.5f, 0.25f, 0.5f, 0.47f, 0.7f }, { 0.65f, 0.2f, 0.35f, 0.5f, 0.7f },
    { 1.0f, 0.08f, 0.0f, 0.54f, 0.85f }, { 0.1f, 0.08f, 0.0f, 0.54f, 0.85f },
};
static_assert(sizeof(SpaceMode) == 5 * sizeof(float));

// Shape numbers of the plain and the coloured path per Animation Mode.
struct AnimationPair {
    // Shape numbers as shapeValue reads them: number / 2 picks the table in kShapes and an odd
    // number turns it upside down.
    int plain, coloured;
};
constexpr int kAnimationModes = 20;
// Rows follow the Animation Mode list. A pair such as { 12, 13 } is one table and its inverse, so
// the plain and coloured copies take turns; { 0, 2 } sets the square against the pump instead.
constexpr AnimationPair kAnimationPairs[kAnimationModes] = {
    { 0, 1 }, { 12, 13 }, { 4, 5 }, { 14, 15 }, { 8, 9 }, { 8, 5 }, { 6, 7 },
    { 6, 9 }, { 10, 9 }, { 10, 11 }, { 3, 2 }, { 4, 2 }, { 8, 2 }, { 14, 2 },
    { 0, 2 }, { 12, 2 }, { 8, 16 }, { 12, 16 }, { 10, 16 }, { 4, 16 },
};

// The filters of each Animation Color.
struct Colour {
    // Frequencies in Hz and gains in dB. designColourFilters folds outputDb into the shelf, so the
    // colour needs no gain stage of its own.
    float highpassHz, highpassQ, lowpassHz, lowpassQ, shelfHz, shelfQ, shelfDb, outputDb;
};
constexpr int kColourCount = 4;
constexpr Colour kColours[kColourCount] = {
    { 1000.0f, 0.4f, 11000.0f, 0.3f, 1600.0f, 0.7f, 9.0f, 0.0f },
    { 800.0f, 0.4f, 20000.0f, 0.3f, 600.0f, 1.2f, 9.0f, -12.0f },
    { 200.0f, 0.4f, 20000.0f, 0.3f, 3000.0f, 2.0f, -9.0f, 0.0f },
    { 300.0f, 0.4f, 3000.0f, 0.3f, 1500.0f, 0.7f, -6.0f, 3.0f },
};
static_assert(sizeof(Colour) == 8 * sizeof(float));

// The two shifters' semitones of each interval Pitch Mode (the modes before kDetune).
struct IntervalPair {
    int first, second;
};
// Pitch Mode steps below 8 index kIntervals; 8 and 9 are named here, and applyPitchDepth treats
// whatever remains as the low detune.
constexpr int kDetune = 8, kDetuneHigh = 9;
// Semitones for shifter A, then shifter B. Depth brings in A first and moves on to B in its upper
// half, so the second entry is what full depth sounds like.
constexpr IntervalPair kIntervals[kDetune] = { { 12, 24 }, { -12, -24 }, { 3, 15 }, { -9, 3 },
                                               { 4, 16 },  { -8, 4 },    { 7, 19 }, { -5, 7 } };

// x is the phase within one cycle, 0 to 1, and y the value there.
struct ShapePoint {
    float x;
    float y;
};
// Each table needs strictly rising x from 0 to 1, because shapeValue divides by the distance
// between neighbours. A jump is therefore written as two points close together, such as 0.4999 and
// 0.5, and not as two points at one x.
constexpr ShapePoint kSquare[] = { { 0, 1 }, { 0.4999f, 1 }, { 0.5f, 0 }, { 0.9999f, 0 }, { 1, 1 } };
constexpr ShapePoint kPump[] = { { 0, 1 },       { 0.0625f, 0.125f }, { 0.125f, 0 },     { 0.1875f, 0.03f },
                                 { 0.25f, 0.07f }, { 0.3125f, 0.12f }, { 0.375f, 0.18f }, { 0.4375f, 0.25f },
                                 { 0.5f, 0.34f },  { 0.5625f, 0.5f },  { 0.625f, 0.8f },  { 0.6875f, 0.95f },
                                 { 0.75f, 0.98f }, { 0.8125f, 0.99f }, { 0.875f, 1 },     { 0.9375f, 1 },
                                 { 1, 1 } };
constexpr ShapePoint kRamp[] = { { 0, 1 }, { 0.9999f, 0 }, { 1, 1 } };
constexpr ShapePoint kTriangle[] = { { 0, 1 }, { 0.5f, 0 }, { 1, 1 } };
constexpr ShapePoint kExpFall[] = { { 0, 1 },       { 0.05f, 0.76f }, { 0.1f, 0.63f }, { 0.2f, 0.51f }, { 0.3f, 0.4f },
                                    { 0.4f, 0.31f }, { 0.5f, 0.23f },  { 0.6f, 0.165f }, { 0.7f, 0.11f }, { 0.8f, 0.07f },
                                    { 0.9f, 0.03f }, { 0.9999f, 0 },   { 1, 1 } };
// The end point repeats the value at 0 but serves just as the right end of the last segment; at
// phase 1 itself shapeValue answers 1 without reading a table.
constexpr ShapePoint kCosine[] = { { 0, 0.9045f },   { 0.05f, 0.9755f }, { 0.1f, 1 },       { 0.15f, 0.9755f },
                                   { 0.2f, 0.9045f }, { 0.25f, 0.7939f }, { 0.3f, 0.6545f }, { 0.35f, 0.5f },
                                   { 0.4f, 0.3455f }, { 0.45f, 0.2061f }, { 0.5f, 0.0955f }, { 0.55f, 0.0245f },
                                   { 0.6f, 0 },       { 0.65f, 0.0245f }, { 0.7f, 0.0955f }, { 0.75f, 0.2061f },
                                   { 0.8f, 0.3455f }, { 0.85f, 0.5f },    { 0.9f, 0.6545f }, { 0.95f, 0.7939f },
                                   { 1, 0.9045f } };
constexpr ShapePoint kQuarterGate[] = { { 0, 1 }, { 0.2499f, 1 }, { 0.25f, 0 }, { 0.9999f, 0 }, { 1, 1 } };
constexpr ShapePoint kHalfRamp[] = { { 0, 1 }, { 0.5f, 0 }, { 0.9999f, 0 }, { 1, 1 } };
constexpr ShapePoint kEighthGates[] = { { 0, 1 },       { 0.1245f, 1 }, { 0.1255f, 0 }, { 0.2495f, 0 }, { 0.2505f, 1 },
                                        { 0.3745f, 1 }, { 0.3755f, 0 }, { 0.4995f, 0 }, { 0.5005f, 1 }, { 1, 1 } };

// A view of one of the point arrays above, which live as long as the program; it owns nothing.
struct ShapeTable {
    const ShapePoint* points;
    int count;
};
// Takes the point count from the array type, so a table can gain or lose points without a second
// number to keep in step.
template <std::size_t N>
constexpr ShapeTable shapeOf(const ShapePoint (&points)[N])
{
    return { points, static_cast<int>(N) };
}
// The position here is half the shape number, so nine tables serve shape numbers 0 to 17.
// Reordering them changes what each row of kAnimationPairs means.
constexpr ShapeTable kShapes[9] = { shapeOf(kSquare),  shapeOf(kPump),        shapeOf(kRamp),
                                    shapeOf(kTriangle), shapeOf(kExpFall),    shapeOf(kCosine),
                                    shapeOf(kQuarterGate), shapeOf(kHalfRamp), shapeOf(kEighthGates) };

int stepOf(const vqParameterType* type, float v)
{
    return type->toStep(v);
}

// The module's lists, built once: Pitch Algorithm, Pitch Mode, Space Mode, Mod Stages, Delay
// Input, Animation Mode, Animation Color, LFO targets, LFO Trigger, Comp Routing, and the beat and
// eighth-note lists of the synced times.
enum AnimatedList {
    // The values index the array in animatedList, so both have to keep the same order.
    kListAlgorithms = 0, kListPitchModes, kListSpaceModes, kListStages, kListDelayInputs, kListAnimationModes, kListColours, kListLfoTargets,
    kListLfoModes, kListCompRoutings, kListBeats, kListEighths, kNumAnimatedLists
};

const vqParameterTypeString* animatedList(AnimatedList which)
{
    // Built at the first call and shared by all instances. The number of names in a list has to
    // fit the table its steps index, for instance 20 names for the beats and eighths and 8 for the
    // Space Modes.
    static const vqParameterTypeString lists[kNumAnimatedLists] = {
        { "Default|Notes|Bass|Perc|Chords|Textures", -1 },
        { "Oct High|Oct Low|Minor|Minor Low|Major|Major Low|Fifth|Fifth Low|Detune|Detune High|Detune Low", -1 },
        { "Dense|Gritty|Loose|Roomy|Boxy|Cramped|Tiny|Nano", -1 },
        { "1|2|3|4|5|6|7|All|All (inv)", -1 },
        { "Dry|Pitched|Reverb|Reverb Ani.|Mix", -1 },
        { "Rect 1|Rect 2|Saw 1|Saw 2|Exp 1|Exp 2|Tri 1|Tri 2|Sine 1|Sine 2|Pump 1|Pump 2|Pump 3|Pump 4|Pump 5|"
          "Pump 6|Trance 1|Trance 2|Trance 3|Trance 4",
          -1 },
        { "Higher|High|Low|Lower", -1 },
        { "Pitch Depth|Mod Rate|Mod Depth|Ani. Depth|Ani. Balance|Ani. Rate", -1 },
        { "LFO (Free)|LFO (Sync)|LFO (Trig)|Env (Trig)", -1 },
        { "Mix|Sidechain|Reverb", -1 },
        { "4 Bars|3 Bars|2 Bars|1.5 Bars|Bar|3/4|5/8|2/4|1/4D|1/2T|1/4|1/8D|1/4T|1/8|1/16D|1/8T|1/16|1/32D|1/16T|"
          "1/32",
          -1 },
        { "32|16T|32D|16|8T|16D|8|4T|8D|1|2T|4D|2/4|5/8|3/4|7/8|4/4|5/4|6/4|8/4", -1 },
    };
    return &lists[which];
}

const vqParameterTypeFloat* typeEq()
{
    static const vqParameterTypeFloat t("dB", "%.1f", -12.0f, 12.0f);
    return &t;
}
// The module's exponential ranges: High Pass, Low Pass, Mod Rate, and the free Delay Time,
// Animation Rate and LFO Rate.
enum AnimatedRange { kRangeHighPass = 0, kRangeLowPass, kRangeModRate, kRangeDelayMs, kRangeAnimationHz, kRangeLfoHz, kNumAnimatedRanges };

const vqParameterTypeExp* animatedRange(AnimatedRange which)
{
    // In the order of AnimatedRange. The lower ends are above zero, which the divisions by a
    // frequency in applyLfoParameter and evaluateTargets rely on.
    static const vqParameterTypeExp ranges[kNumAnimatedRanges] = {
        { "Hz", "%.0f", 20.0f, 6000.0f }, { "Hz", "%.0f", 200.0f, 20000.0f }, { "Hz", "%.1f", 0.1f, 10.0f },
        { "ms", "%.1f", 1.0f, 4000.0f },  { "Hz", "%.1f", 0.1f, 20.0f },      { "Hz", "%.1f", 0.1f, 2.0f },
    };
    return &ranges[which];
}
const vqParameterTypedB* typeOutput()
{
    static const vqParameterTypedB t("dB", "%+.1f", -100.0f, 12.0f, "-Inf");
    return &t;
}

// Row order is the parameter index: setParameter picks the section by index, and ownStep and
// ownPlain look the type up here. Delay Time, Animation Rate and LFO Rate hold their synced lists
// in this table; the constructor adds the free ranges as second variants.
const vqParameterInfo* parameterInfoTable()
{
    const vqParameterType* onOff = Z5Effect::typeOnOff();
    const vqParameterType* percent = Z5Effect::typePercent();
    const vqParameterType* biPercent = Z5Effect::typeBiPercent();
    static const auto table = parameterTable<AnimatedReverb::kNumParameters>({
        param("PitchOn").named("Pitch On").type(onOff).byDefault(1.0f),
        param("PitchAlgo").named("Pitch Algorithm").type(animatedList(kListAlgorithms)),
        param("PitchMode").named("Pitch Mode").type(animatedList(kListPitchModes)),
        param("PitchDepth").named("Pitch Depth").type(percent).byDefault(0.15f),
        param("SpaceMode").named("Space Mode").type(animatedList(kListSpaceModes)),
        param("SpaceDamp").named("Space Damp").type(biPercent).byDefault(0.5f),
        param("SpaceTime").named("Space Time").type(percent).byDefault(0.6f),
        param("SpacePreDel").named("Space Pre-Del").type(Z5Effect::typeSquared()),
        param("Low").named("EQ Low").type(typeEq()).byDefault(0.5f),
        param("High").named("EQ High").type(typeEq()).byDefault(0.5f),
        param("HP").named("High Pass").type(animatedRange(kRangeHighPass)),
        param("LP").named("Low Pass").type(animatedRange(kRangeLowPass)).byDefault(1.0f),
        param("RevModOn").named("Mod On").type(onOff).byDefault(1.0f),
        param("RevModRate").named("Mod Rate").type(animatedRange(kRangeModRate)).byDefault(0.5f),
        param("RevModDepth").named("Mod Depth").type(percent),
        param("RevModStages").named("Mod Stages").type(animatedList(kListStages)).byDefault(0.9f),
        param("DelayOn").named("Delay On").type(onOff).byDefault(1.0f),
        param("DelayTime").named("Delay Time").type(animatedList(kListEighths)).byDefault(0.4f),
        param("DelayFdbk").named("Delay Fdbk").type(percent).byDefault(0.5f),
        param("DelayMix").named("Delay Mix").type(percent).byDefault(0.25f),
        param("DelaySync").named("Delay Sync").type(onOff),
        param("DelayRouting").named("Delay Input").type(animatedList(kListDelayInputs)).byDefault(0.5f),
        param("DelayCross").named("Delay Cross").type(onOff),
        param("AniOn").named("Animation On").type(onOff).byDefault(1.0f),
        param("AniMode").named("Animation Mode").type(animatedList(kListAnimationModes)).byDefault(0.4f),
        param("AniInv").named("Animation Inv").type(onOff),
        param("AniRate").named("Animation Rate").type(animatedList(kListBeats)).byDefault(1.0f),
        param("AniSync").named("Animation Sync").type(onOff),
        param("AniDepth").named("Animation Depth").type(percent).byDefault(0.6f),
        param("AniColour").named("Animation Color").type(animatedList(kListColours)),
        param("AniBalance").named("Animation Balance").type(biPercent).byDefault(0.5f),
        param("AniSmooth").named("Animation Smooth").type(percent).byDefault(0.5f),
        param("LFOOn").named("LFO On").type(onOff).byDefault(1.0f),
        param("LFOTarget").named("LFO Target 1").type(animatedList(kListLfoTargets)).byDefault(1.0f),
        param("LFOTarget2").named("LFO Target 2").type(animatedList(kListLfoTargets)),
        param("LFODepth").named("LFO Depth 1").type(percent).byDefault(0.8f),
        param("LFODepth2").named("LFO Depth 2").type(percent),
        param("LFOInv").named("LFO Inv 1").type(onOff).byDefault(1.0f),
        param("LFOInv2").named("LFO Inv 2").type(onOff),
        param("LFORate").named("LFO Rate").type(animatedList(kListBeats)).byDefault(0.11f),
        param("LFOSync").named("LFO Notes").type(onOff),
        param("LFOMode").named("LFO Trigger").type(animatedList(kListLfoModes)).byDefault(1.0f),
        param("LFOTriggerThresh").named("LFO Thresh").type(percent).byDefault(0.5f),
        param("CompOn").named("Comp On").type(onOff).byDefault(1.0f),
        param("CompAttack").named("Comp Attack").type(AnimatedReverb::typeCompAttack()).byDefault(0.3f),
        param("CompRelease").named("Comp Release").type(AnimatedReverb::typeCompRelease()).byDefault(0.5f),
        param("CompDepth").named("Comp Depth").type(percent).byDefault(0.6f),
        param("CompRouting").named("Comp Routing").type(animatedList(kListCompRoutings)),
        param("Mix").type(percent).byDefault(0.4f),
        param("Width").type(percent).byDefault(1.0f),
        param("Output").type(typeOutput()).byDefault(0.5f),
    });
    return table.data();
}

// Parses the leading number and ignores what follows, so "20 ms" gives 20. Null text, text without
// a number and infinite or NaN values give the fallback.
float readNumber(const char* text, float fallback)
{
    if (text == nullptr)
        return fallback;
    char* end = nullptr;
    const double x = std::strtod(text, &end);
    // end stays at text when strtod found no number at all.
    return end == text || !std::isfinite(x) ? fallback : static_cast<float>(x);
}

// Raises an atomic to at least x.
void raiseTo(std::atomic<float>& a, float x)
{
    float seen = a.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends as soon as another writer has stored
    // something at least as high. A NaN fails the comparison and is dropped.
    while (x > seen && !a.compare_exchange_weak(seen, x, std::memory_order_relaxed)) {
    }
}

// Answers the value and halves it, unless a writer raised it meanwhile (then the raise stays).
float readAndHalve(std::atomic<float>& a)
{
    float seen = a.load(std::memory_order_relaxed);
    // If the value is raised before the exchange, the exchange fails and reloads seen, so the new
    // peak is the one answered and halved, not lost.
    while (!a.compare_exchange_weak(seen, seen * 0.5f, std::memory_order_relaxed)) {
    }
    return seen;
}

} // namespace AnimatedReverbHelpers

// Milliseconds for the knob, rising exponentially from 0.01 at 0 to about 20 at 1.
float AnimatedReverb::vqParameterTypeCompAttack::toPlain(float v) const
{
    using namespace AnimatedReverbHelpers;
    return 1000.0f * kCompAttackA * std::exp(v * kCompAttackScale * std::log(kCompAttackB / kCompAttackA));
}

// The inverse of toPlain, from milliseconds back to the knob: 20 gives about 1 and 0.01 gives 0.
// Unreadable text falls back to the current value, and times outside the range are clamped to its
// ends.
float AnimatedReverb::vqParameterTypeCompAttack::parseValue(const char* text, float current) const
{
    using namespace AnimatedReverbHelpers;
    const float ms = AnimatedReverbHelpers::readNumber(text, toPlain(current));
    // Keeps zero and negative times away from the logarithm; they mean the shortest attack.
    if (!(ms > 0.0f))
        return 0.0f;
    const float v = std::log(ms / (1000.0f * kCompAttackA)) / (kCompAttackScale * std::log(kCompAttackB / kCompAttackA));
    return std::clamp(v, 0.0f, 1.0f);
}

// Milliseconds for the knob, from about 100 at 0 to about 2500 at 1; the offset sets the lower end
// and the slope the span.
float AnimatedReverb::vqParameterTypeCompRelease::toPlain(float v) const
{
    using namespace AnimatedReverbHelpers;
    return 1000.0f * kCompReleaseA
           * std::exp((kCompReleaseSlope * v + kCompReleaseOffset) * std::log(kCompReleaseB / kCompReleaseA));
}

// Undoes toPlain by taking the logarithm, then removing offset and slope. 50 ms lies below the
// knob's range and clamps to 0.
float AnimatedReverb::vqParameterTypeCompRelease::parseValue(const char* text, float current) const
{
    using namespace AnimatedReverbHelpers;
    const float ms = AnimatedReverbHelpers::readNumber(text, toPlain(current));
    if (!(ms > 0.0f))
        return 0.0f;
    const float v = (std::log(ms / (1000.0f * kCompReleaseA)) / std::log(kCompReleaseB / kCompReleaseA) - kCompReleaseOffset)
                    / kCompReleaseSlope;
    return std::clamp(v, 0.0f, 1.0f);
}

// One shared object, built at the first call; callers must not delete it.
const AnimatedReverb::vqParameterTypeCompAttack* AnimatedReverb::typeCompAttack()
{
    static const vqParameterTypeCompAttack t;
    return &t;
}

const AnimatedReverb::vqParameterTypeCompRelease* AnimatedReverb::typeCompRelease()
{
    static const vqParameterTypeCompRelease t;
    return &t;
}

// Value of an animation shape at phase p, by straight lines between the table's points. Shape 6 is
// the triangle: p = 0.25 lies between (0, 1) and (0.5, 0) and gives 0.5. A shape number out of
// range gives 1.
float AnimatedReverb::shapeValue(int shape, float p)
{
    using namespace AnimatedReverbHelpers;
    if (shape < 0 || shape >= kNumShapes)
        return 1.0f;
    // Written as a negation so that NaN also ends here. The early answer of 1 applies to inverted
    // shapes too, which is what animationGain gets when it passes phase 1.
    if (!(p < 1.0f))
        return 1.0f;
    const ShapeTable& table = kShapes[shape / 2];
    float value = 1.0f;
    for (int k = 0; k < table.count; ++k) {
        // The first point to the right of p closes the segment. For a negative p that is point 0,
        // which has no left neighbour, so the value stays 1.
        if (table.points[k].x > p) {
            if (k > 0) {
                const ShapePoint& a = table.points[k - 1];
                const ShapePoint& b = table.points[k];
                value = a.y + (b.y - a.y) * (p - a.x) / (b.x - a.x);
            }
            break;
        }
    }
    return (shape & 1) != 0 ? 1.0f - value : value;
}

// A sine-like wave from two parabolas instead of a call to a sine. p is folded into a triangle and
// u runs from −1 to 1; the wave starts at its lowest point, with p = 0, 0.25, 0.5 and 0.75 giving
// −1, 0, 1 and 0.
float AnimatedReverb::lfoWave(float p)
{
    const float t = p < 0.5f ? 2.0f * p : 2.0f - 2.0f * p;
    const float u = 2.0f * t - 1.0f;
    return u > 0.0f ? 1.0f - (1.0f - u) * (1.0f - u) : (u + 1.0f) * (u + 1.0f) - 1.0f;
}

AnimatedReverb::AnimatedReverb(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    using namespace AnimatedReverbHelpers;
    const vqParameterInfo* table = parameterInfoTable();
    // Parameters with two displays: a list of note lengths while synced and a plain unit while
    // free.
    const std::pair<int, const vqParameterType*> switched[] = { { kDelayTime, animatedRange(kRangeDelayMs) },
                                                                 { kAnimationRate, animatedRange(kRangeAnimationHz) },
                                                                 { kLfoRate, animatedRange(kRangeLfoHz) } };
    for (const auto& s : switched)
        SwitchedDescriptor::addVariants(descriptors, table[s.first], s.second); // the list, then the free value
    declareParameters(table, kNumParameters, kNumParameters);
    useInstanceDescriptors(descriptors);
    for (const auto& s : switched)
        descriptors.select(s.first, SwitchedDescriptor::kSecond); // Sync, Animation Sync and LFO Notes start off
    // The two shifters and the compressor are owned here and run from processPiece, with this
    // effect as their parent.
    shifterA = std::make_unique<PitchShifter>(this, info);
    shifterB = std::make_unique<PitchShifter>(this, info);
    compressor = std::make_unique<Compressor>(this, info);
}

// Defined here, where PitchShifter and Compressor are complete types, because unique_ptr needs
// that to delete them.
AnimatedReverb::~AnimatedReverb() = default;

// Stores the value through the base class, then hands it to the handler of its section. The
// handlers update settings and targets; most of the audible change then follows in processPiece
// through glides or fades.
void AnimatedReverb::setParameter(int index, float value)
{
    Z5Effect::setParameter(index, value);
    const float v = values[index];
    // The sections cover consecutive blocks of rows.
    if (index < kSpaceMode)
        applyPitchParameter(index, v);
    else if (index < kEqLow)
        applySpaceParameter(index, v);
    else if (index < kModOn)
        applyToneParameter(index, v);
    else if (index < kDelayOn)
        applyModulationParameter(index, v);
    else if (index < kAnimationOn)
        applyDelayParameter(index, v);
    else if (index < kLfoOn)
        applyAnimationParameter(index, v);
    else if (index < kCompOn)
        applyLfoParameter(index, v);
    else if (index < kMix)
        applyCompressorParameter(index, v);
    else
        applyOutputParameter(index, v);
}

// Looks in the module's table and not in the instance's descriptors, so the variant shown at the
// moment has no effect on the step.
int AnimatedReverb::ownStep(int index, float v)
{
    return AnimatedReverbHelpers::stepOf(AnimatedReverbHelpers::parameterInfoTable()[index].type, v);
}

float AnimatedReverb::ownPlain(int index, float v)
{
    return AnimatedReverbHelpers::parameterInfoTable()[index].type->toPlain(v);
}

// Runs a stored value through its handler again, after a switch or mode it depends on has changed.
// It goes one level deep: the handlers reached this way do not call it themselves.
void AnimatedReverb::reapplyParameter(int index)
{
    setParameter(index, values[index]);
}

void AnimatedReverb::applyPitchParameter(int index, float v)
{
    using namespace AnimatedReverbHelpers;
    switch (index) {
    case kPitchOn:
        // The switch is kept as a factor of the depth, so turning it off brings the depth to 0
        // while the knob keeps its value for the next time.
        pitchOn = v > 0.5f ? 1.0f : 0.0f;
        reapplyParameter(kPitchDepth);
        break;
    case kPitchAlgorithm: {
        const int step = ownStep(index, v);
        for (vqDSP* shifter : { shifterA.get(), shifterB.get() }) {
            if (shifter == nullptr)
                continue;
            // Step 0 selects the shifter's reverb mode; steps 1 to 5 select the plain mode and
            // spread over its mode values 0, 0.25, 0.5, 0.75 and 1.
            if (step == 0) {
                shifter->setData(kShifterReverbMode, nullptr, 0);
            } else {
                shifter->setData(kShifterPlainMode, nullptr, 0);
                shifter->setParameter(PitchShifter::kMode, static_cast<float>(step - 1) * kShifterModeStep);
            }
        }
        break;
    }
    case kPitchMode: pitchMode = ownStep(index, v); break;
    case kPitchDepth: pitchDepth = pitchOn * v; break;
    default: break;
    }
}

void AnimatedReverb::applySpaceParameter(int index, float v)
{
    using namespace AnimatedReverbHelpers;
    switch (index) {
    case kSpaceMode: {
        // The mode also carries a feedback boost, so the feedback has to be worked out again along
        // with the tank settings.
        spaceMode = ownStep(index, v);
        const SpaceMode& mode = kSpaceModes[std::clamp(spaceMode, 0, kSpaceModeCount - 1)];
        tank.setDiffusion(mode.diffusion);
        tank.setSize(mode.size);
        tank.setTapBalance(mode.tapBalance);
        tank.setLowTilt(mode.lowTilt);
        tank.setHighpassCutoff(kSpaceHighpassCutoff);
        tank.setLowpassCutoff(kSpaceLowpassCutoff);
        applySpaceFeedback();
        break;
    }
    // More damping means less high tilt; the middle of the knob gives 0.5.
    case kSpaceDamp: tank.setHighTilt(1.0f - v); break;
    case kSpaceTime:
        spaceTime = v;
        applySpaceFeedback();
        break;
    case kSpacePreDelay:
        preDelayTarget =
            static_cast<std::int32_t>(ownPlain(index, v) * getRateOrDefault() * AnimatedReverbHelpers::kSecondsPerMs);
        // processPiece adds the line length once before taking the remainder, so the distance must
        // stay below that length. The inner max keeps the clamp's bounds in order while no line
        // has been allocated; prepare replays the value once there is one.
        preDelayTarget = std::clamp(preDelayTarget, 0, std::max(preDelayLength - 1, 0));
        break;
    default: break;
    }
}

void AnimatedReverb::applyToneParameter(int index, float v)
{
    switch (index) {
    case kEqLow:
        // The shelf's amplitude, so +12 dB gives 10^0.3, about 2.0, and 0 dB gives 1.
        lowGain = std::pow(10.0f, AnimatedReverbHelpers::kShelfAmplitudePerDb * ownPlain(index, v));
        lowShelfGain.target = lowGain;
        break;
    case kEqHigh:
        highGain = std::pow(10.0f, AnimatedReverbHelpers::kShelfAmplitudePerDb * ownPlain(index, v));
        highShelfGain.target = highGain;
        break;
    // Without a glide: processPiece picks the value up at the next swap of its two high-pass
    // filters and fades over to it.
    case kHighPass: highpassHz = ownPlain(index, v); break;
    case kLowPass:
        lowpassHz = ownPlain(index, v);
        lowpassFrequency.target = lowpassHz;
        break;
    default: break;
    }
}

void AnimatedReverb::applyModulationParameter(int index, float v)
{
    switch (index) {
    case kModOn:
        modOn = v > 0.5f ? 1.0f : 0.0f;
        reapplyParameter(kModDepth);
        break;
    // The knob position is kept, not the frequency, because lfoTargetValue adds the LFO to the
    // position and the result is mapped to Hz afterwards.
    case kModRate: modRate = v; break;
    case kModDepth: modDepth = modOn * v; break;
    case kModStages: tank.setModulationRouting(ownStep(index, v)); break;
    default: break;
    }
}

void AnimatedReverb::applyDelayParameter(int index, float v)
{
    using namespace AnimatedReverbHelpers;
    switch (index) {
    case kDelayOn:
        delayOn = v > 0.5f ? 1.0f : 0.0f;
        reapplyParameter(kDelayMix);
        break;
    case kDelayTime: {
        // The free time and the note length are both worked out from the one knob value, so Delay
        // Sync has just to choose between them in applyDelayTarget.
        delayFreeMs = animatedRange(kRangeDelayMs)->toPlain(v);
        const int division = AnimatedReverbHelpers::stepOf(animatedList(kListEighths), v);
        delayEighths = kEighthLengths[std::clamp(division, 0, kDivisions - 1)];
        applyDelayTarget();
        break;
    }
    case kDelayFeedback:
        delayFeedback = kDelayFeedbackSpan * v + kDelayFeedbackFloor;
        delayFeedbackGlide.target = delayFeedback;
        break;
    case kDelayMix: {
        // A position of 0.25 gives dry 1 and wet 0.5; 0.75 gives dry 0.5 and wet 1. Switched off,
        // m is 0 and the echo is silent, though runDelay goes on filling the line.
        const float m = delayOn * v;
        delayDry = m < kDelayMixMiddle ? 1.0f : kDelayMixSlope * (1.0f - m);
        delayWet = m < kDelayMixMiddle ? kDelayMixSlope * m : 1.0f;
        delayDryGlide.target = delayDry;
        delayWetGlide.target = delayWet;
        break;
    }
    case kDelaySync:
        // Has to be set before Delay Time is reapplied, since that ends in applyDelayTarget, which
        // reads it.
        delaySync = v > 0.5f;
        reapplyParameter(kDelayTime);
        SwitchedDescriptor::select(descriptors, this, observer.get(), kDelayTime, !delaySync);
        break;
    case kDelayInput: delayRouting = ownStep(index, v); break;
    case kDelayCross: delayCross = v > 0.5f; break;
    default: break;
    }
}

void AnimatedReverb::applyAnimationParameter(int index, float v)
{
    using namespace AnimatedReverbHelpers;
    switch (index) {
    case kAnimationOn:
        animationOn = v > 0.5f ? 1.0f : 0.0f;
        reapplyParameter(kAnimationDepth);
        break;
    case kAnimationMode: {
        const AnimationPair& pair = kAnimationPairs[std::clamp(ownStep(index, v), 0, kAnimationModes - 1)];
        // Inversion swaps the two shapes between the copies instead of changing them, so a mode
        // whose shapes mirror each other starts on its other half.
        shapeA = animationInverted ? pair.coloured : pair.plain;
        shapeB = animationInverted ? pair.plain : pair.coloured;
        break;
    }
    case kAnimationInv:
        // Set first, because the mode handler reads it when it assigns the shapes.
        animationInverted = v > 0.5f;
        reapplyParameter(kAnimationMode);
        break;
    case kAnimationRate: animationRate = v; break;
    case kAnimationSync:
        reapplyParameter(kAnimationRate);
        animationSync = v > 0.5f;
        SwitchedDescriptor::select(descriptors, this, observer.get(), kAnimationRate, !animationSync);
        break;
    case kAnimationDepth: animationDepth = animationOn * v; break;
    case kAnimationColor:
        colour = std::clamp(ownStep(index, v), 0, kColourCount - 1);
        // Leaves the new design to the next processPiece, which redesigns the filters before it
        // runs any sample through them.
        colourDirty = true;
        break;
    case kAnimationBalance: animationBalance = v; break;
    case kAnimationSmooth:
        // Depends on the sample rate, so it holds for a new rate once prepare has replayed the
        // parameter.
        animationSmoothing =
            onePoleCoefficient(std::exp(-kAnimationSmoothFall * v) * kAnimationSmoothTopHz / getRateOrDefault());
        break;
    default: break;
    }
}

void AnimatedReverb::applyLfoParameter(int index, float v)
{
    using namespace AnimatedReverbHelpers;
    switch (index) {
    case kLfoOn:
        lfoOn = v > 0.5f ? 1.0f : 0.0f;
        reapplyParameter(kLfoDepth1);
        reapplyParameter(kLfoDepth2);
        break;
    case kLfoTarget1:
    // Subtracting the first index makes slots 0 and 1; this needs the indices of each pair, for
    // target, depth and inversion, to be neighbours.
    case kLfoTarget2: lfoTarget[index - kLfoTarget1] = ownStep(index, v); break;
    case kLfoDepth1:
    // The square gives finer control near zero: 0.8 on the knob is a depth of 0.64. With the LFO
    // off both depths become 0.
    case kLfoDepth2: lfoDepth[index - kLfoDepth1] = v * v * lfoOn; break;
    case kLfoInv1:
    case kLfoInv2: lfoSign[index - kLfoInv1] = v > 0.5f ? -1.0f : 1.0f; break;
    case kLfoRate: {
        const int division = AnimatedReverbHelpers::stepOf(animatedList(kListBeats), v);
        // As with the delay, both readings of the knob are kept: beats for LFO Notes and a period
        // in samples for the free rate. At 48000 Hz, 0.1 Hz gives 480000 samples.
        lfoBeats = kBeatLengths[std::clamp(division, 0, kDivisions - 1)];
        const float f = animatedRange(kRangeLfoHz)->toPlain(v);
        lfoPeriodSamples = getRateOrDefault() / f;
        lfoIncrement = 1.0f / lfoPeriodSamples;
        break;
    }
    case kLfoNotes:
        lfoNotes = v > 0.5f;
        reapplyParameter(kLfoRate);
        SwitchedDescriptor::select(descriptors, this, observer.get(), kLfoRate, !lfoNotes);
        break;
    case kLfoTrigger: lfoMode = ownStep(index, v); break;
    // The middle of the knob gives 4 · 0.25 + 1 = 2: the fast detector must reach twice the slow
    // one.
    case kLfoThreshold: triggerThreshold = kTriggerRatioSpan * v * v + kTriggerRatioFloor; break;
    default: break;
    }
}

void AnimatedReverb::applyCompressorParameter(int index, float v)
{
    using namespace AnimatedReverbHelpers;
    switch (index) {
    case kCompOn:
        compOn = v > 0.5f ? 1.0f : 0.0f;
        reapplyParameter(kCompDepth);
        break;
    case kCompAttack:
        // Squeezes the knob into 0.1 to 0.8 of the compressor's own attack range; release below
        // lands in 0.4 to 0.8.
        compressor->setParameter(Compressor::kAttack, kCompAttackKnobSpan * v + kCompAttackKnobBase);
        break;
    case kCompRelease:
        compressor->setParameter(Compressor::kRelease, kCompReleaseKnobSpan * v + kCompReleaseKnobBase);
        break;
    case kCompDepth:
        // Depth does not reach the compressor as a parameter; it sets the gains placed around it.
        compDepth = compOn * v;
        applyCompressorDepth();
        break;
    case kCompRouting:
        compRouting = ownStep(index, v);
        applyCompressorDepth();
        break;
    default: break;
    }
}

void AnimatedReverb::applyOutputParameter(int index, float v)
{
    switch (index) {
    case kMix:
        // Squared, so 0.4 on the knob is a wet gain of 0.16; processPiece gives the input the
        // remainder, 0.84.
        mixGain = v * v;
        mixGlide.target = mixGain;
        break;
    case kWidth:
        width = v;
        widthGlide.target = width;
        break;
    case kOutput:
        // The middle of the knob gives 4 · 0.25 = 1, unity gain.
        outputGain = AnimatedReverbHelpers::kOutputGainScale * v * v;
        outputGlide.target = outputGain;
        break;
    default: break;
    }
}

// Space Time plus part of the room left up to 1, sized by the mode's boost. Time 0.6 with boost
// 0.2 gives 0.6 + 0.4 · 1 · 0.2 = 0.68. The factor 4t brings the boost in over the first quarter,
// so time 0 still means no feedback.
void AnimatedReverb::applySpaceFeedback()
{
    using namespace AnimatedReverbHelpers;
    const float t = spaceTime;
    const float boost = kSpaceModes[std::clamp(spaceMode, 0, kSpaceModeCount - 1)].feedbackBoost;
    tank.setFeedback(t + (1.0f - t) * std::min(1.0f, 4.0f * t) * boost);
}

// Lowers the threshold in effect while the compressor's own stays put: the signal is raised by
// compBoost, compressed, and brought back by compAttenuation. Depth 0.6 gives −36 dB, a boost of
// about 63 and an attenuation of about 0.016.
void AnimatedReverb::applyCompressorDepth()
{
    using namespace AnimatedReverbHelpers;
    const float g = kCompDepthDb * compDepth;
    compAttenuation = std::pow(10.0f, 0.05f * g);
    compBoost = 1.0f / compAttenuation;
    // The margin delays the make-up: outside sidechain routing it starts once the depth passes 8 /
    // 60, about 0.13. This is why a change of routing calls this method too.
    const float x = g + (compRouting == kCompSidechain ? kSidechainMakeupDb : kMakeupDb);
    if (x < 0.0f) {
        // Depth 0.6 outside sidechain routing gives x = −28 dB, k = 0.96 and a make-up of about
        // 12.8. As x is finite, k stays below 1 and the divisor above 0. In sidechain routing full
        // depth would give about 126 and is held at 12.
        const float k = 1.0f - std::pow(10.0f, 0.05f * x);
        compMakeup = 1.0f / (1.0f - k * k);
        if (compRouting == kCompSidechain)
            compMakeup = std::min(kSidechainMakeupMax, compMakeup);
    } else {
        compMakeup = 1.0f;
    }
    makeupGlide.target = compMakeup;
}

void AnimatedReverb::applyDelayTarget()
{
    const double rate = getRateOrDefault();
    // Two eighths make a beat: 3 eighths at 24000 samples per beat are 36000 samples.
    const double samples = delaySync ? delayEighths * 0.5 * samplesPerBeat : delayFreeMs * 0.001 * rate;
    // Before prepare has allocated the line, the length it would get at this rate stands in.
    const double line = delayLength > 0 ? delayLength : std::floor(kDelaySeconds * rate);
    // Longer than the line: halved until it fits.
    delayTarget = static_cast<std::int32_t>(SyncedPeriod::fit(std::floor(samples), 1.0, line - 1.0));
    // Silence is reported only once an echo still on its way can no longer come.
    tailLength = static_cast<std::int64_t>(delayTarget) + static_cast<std::int64_t>(kTailSeconds * rate);
}

// Takes over the host's tempo figures and recomputes the echo distance, which follows the tempo
// while Delay Sync is on.
void AnimatedReverb::tempoChanged(std::uint32_t, double)
{
    if (streamInfo != nullptr) {
        // A figure that is not finite becomes 0, which keeps infinities and NaN out of the song
        // position and the beat lengths derived from it.
        beatsPerSample = std::isfinite(streamInfo->beatsPerSample) ? streamInfo->beatsPerSample : 0.0;
        samplesPerBeat = std::isfinite(streamInfo->samplesPerBeat) ? streamInfo->samplesPerBeat : 0.0;
        tempo = streamInfo->tempo;
    }
    applyDelayTarget();
}

const PitchShifter* AnimatedReverb::getShifter(int k) const
{
    return static_cast<const PitchShifter*>(k == 0 ? shifterA.get() : shifterB.get());
}

void AnimatedReverb::idle()
{
    if (shifterA != nullptr)
        shifterA->idle();
    if (shifterB != nullptr)
        shifterB->idle();
    compressor->idle();
    Z5Effect::idle();
}

// Brings everything to a defined start, and the order matters. Children and line lengths come
// first, then the stored values, which are clamped to those lengths; then the targets that depend
// on them; last the filters and glides, which start at these targets. Buffers are allocated here,
// not in process.
bool AnimatedReverb::prepare(vqStreamInfo* info)
{
    using namespace AnimatedReverbHelpers;
    const bool withRecord = info != nullptr;
    Z5Effect::prepare(info);
    for (vqDSP* shifter : { shifterA.get(), shifterB.get() })
        if (shifter != nullptr)
            shifter->prepare(info);
    compressor->prepare(info);
    // Ratio, output, threshold and knee keep these settings, as the parameter handlers touch just
    // attack and release.
    compressor->setParameter(Compressor::kRatio, 1.0f);
    compressor->setParameter(Compressor::kOutput, 0.5f);
    compressor->setParameter(Compressor::kThreshold, 1.0f);
    compressor->setParameter(Compressor::kAttack, 0.3f);
    compressor->setParameter(Compressor::kKnee, 0.2f);
    const float rate = getRateOrDefault();
    const std::int64_t block = streamInfo != nullptr ? std::max<std::int64_t>(streamInfo->blockSize, 1)
                                                     : std::max<std::int64_t>(bufferSize, vqStreamInfo::kDefaultBlockSize);
    // The work buffers are replaced when the block size changes; otherwise they are kept and
    // cleared below.
    if (block != bufferSize || mainLeft == nullptr) {
        for (auto* b : { &mainLeft, &mainRight, &pitchALeft, &pitchARight, &pitchBLeft, &pitchBRight, &sideLeft, &sideRight })
            b->reset(new float[static_cast<std::size_t>(block)]);
        bufferSize = block;
    }
    for (auto* b : { &mainLeft, &mainRight, &pitchALeft, &pitchARight, &pitchBLeft, &pitchBRight, &sideLeft, &sideRight })
        std::fill(b->get(), b->get() + bufferSize, 0.0f);
    preparedBlock = bufferSize;
    const auto wantedDelay = static_cast<std::int32_t>(kDelaySeconds * rate);
    if (wantedDelay != delayLength || delayLeft == nullptr) {
        delayLeft.reset(new float[static_cast<std::size_t>(wantedDelay)]);
        delayRight.reset(new float[static_cast<std::size_t>(wantedDelay)]);
        delayLength = wantedDelay;
    }
    std::fill(delayLeft.get(), delayLeft.get() + delayLength, 0.0f);
    std::fill(delayRight.get(), delayRight.get() + delayLength, 0.0f);
    // One sample more than the longest pre-delay, so that a distance of the full time still stays
    // below the line length.
    const auto wantedPre = static_cast<std::int32_t>(kPreDelaySeconds * rate) + 1;
    if (wantedPre != preDelayLength || preDelayLeft == nullptr) {
        preDelayLeft.reset(new float[static_cast<std::size_t>(wantedPre)]);
        preDelayRight.reset(new float[static_cast<std::size_t>(wantedPre)]);
        preDelayLength = wantedPre;
    }
    if (withRecord) {
        std::fill(preDelayLeft.get(), preDelayLeft.get() + preDelayLength, 0.0f);
        std::fill(preDelayRight.get(), preDelayRight.get() + preDelayLength, 0.0f);
    }
    // Without a record the previous tempo stays.
    if (streamInfo != nullptr) {
        beatsPerSample = std::isfinite(streamInfo->beatsPerSample) ? streamInfo->beatsPerSample : 0.0;
        samplesPerBeat = std::isfinite(streamInfo->samplesPerBeat) ? streamInfo->samplesPerBeat : 0.0;
        tempo = streamInfo->tempo;
    }
    // Comes before the stored values, so that the tank knows its rate when the Space and Mod
    // handlers set it up.
    tank.setSampleRate(rate);
    // Needs the rate, both line lengths and the tempo from above: the handlers turn knobs into
    // sample counts and per-sample coefficients.
    applyStoredValues(kNumParameters);
    lfoPhase = 0.0f;
    animationPhase = 0.0f;
    // Fills in the pitch cutoffs, gains and weights for phase 0; the filter designs and the glide
    // snap below start from them.
    evaluateTargets(0.0, 0.0f);
    for (Biquad* f : { &pitchLowpassA, &pitchLowpassB }) {
        // Cutoffs are held to 0.45 of the rate, below its half. At 44100 Hz the 20000 Hz top
        // becomes 19845 Hz.
        const float target = f == &pitchLowpassA ? pitchCutoffATarget : pitchCutoffBTarget;
        f->setLowpass(true, std::min(target, 0.45f * rate), kFilterQ, 1.0f, rate);
    }
    pitchCutoffA = pitchCutoffATarget;
    pitchCutoffB = pitchCutoffBTarget;
    triggerHighpass.setOnePoleLowpass(true, kTriggerHighpassHz, rate);
    triggerState = 0.0f;
    triggerCoefficient = onePoleCoefficient(kTriggerHighpassHz / rate);
    designColourFilters();
    colourDirty = false;
    tank.clear();
    // Includes the filter glides, because the shelves and the low-pass are designed from those
    // same targets next.
    snapGlidesToTargets(true);
    lowShelf.setLowShelf(true, kLowShelfHz, lowGain, kFilterQ, 1.0f, rate);
    highShelf.setHighShelf(true, kHighShelfHz, highGain, kFilterQ, 1.0f, rate);
    highpassNew.setHighpass(true, std::min(highpassHz, 0.45f * rate), kFilterQ, 1.0f, rate);
    // Both filters start equal, so the first fade between them changes nothing.
    highpassOld.copyCoefficients(highpassNew, true);
    highpassPosition = 0.0f;
    // Reaches 1 after 10 ms, which is 480 samples at 48000 Hz.
    highpassStep = 1.0f / (kHighpassSwapSeconds * rate);
    lowpass.setOnePoleLowpass(true, std::min(lowpassHz, 0.45f * rate), rate);
    for (Biquad* f : { &colourHighpass, &colourLowpass, &colourShelf, &pitchLowpassB })
        f->setSmoothingTime(0.0f);
    gainStateA = gainStateB = 1.0f;
    limiterAttack = 1.0f - std::exp(-kLimiterAttackRate / rate);
    limiterRelease = 1.0f - std::exp(-kLimiterReleaseRate / rate);
    limiterEnvelope = 0.0f;
    // Shared by the echo and pre-delay fades: 80 ms, or 3840 samples at 48000 Hz.
    crossfadeStep = 1.0f / (kCrossfadeSeconds * rate);
    delayPosition = preDelayPosition = 0.0f;
    // Both taps start at the target, so no fade from an old distance is heard after a restart.
    delayPrevious = delayCurrent = delayTarget;
    preDelayPrevious = preDelayCurrent = preDelayTarget;
    delayWrite = preDelayWrite = 0;
    triggerFastCoefficient = 1.0f - std::exp(-kTriggerFastRate / rate);
    triggerSlowCoefficient = 1.0f - std::exp(-kTriggerSlowRate / rate);
    triggerPeakRelease = 1.0f - std::exp(-kTriggerReleaseRate / rate);
    triggerPeak = 1.0f;
    triggerFast = triggerSlow = 0.0f;
    triggerFlag.store(0.0f, std::memory_order_relaxed);
    triggerHold.store(0, std::memory_order_relaxed);
    // At 1, the first processed sample already runs the cutoff update.
    controlCountdown = 1;
    grid.reset(preparedBlock);
    pitchCutoffSmoothing = onePoleCoefficient(kPitchCutoffGlideHz / rate);
    peakLeft.store(0.0f, std::memory_order_relaxed);
    peakRight.store(0.0f, std::memory_order_relaxed);
    triggerRatioMeter.store(0.0f, std::memory_order_relaxed);
    applyDelayTarget();
    return true;
}

// Hands over the targets that evaluateTargets has just computed. The other glides get theirs
// straight from the parameter handlers.
void AnimatedReverb::aimGlides()
{
    dryGain.target = dryGainTarget;
    pitchGainA.target = pitchGainATarget;
    pitchGainB.target = pitchGainBTarget;
    plainGlide.target = plainWeight;
    colourGlide.target = colourWeight;
}

// Ends the glides at once, for a restart or a skipped silent block.
void AnimatedReverb::snapGlidesToTargets(bool withFilters)
{
    aimGlides();
    for (LinearGlide* g : { &dryGain, &pitchGainA, &pitchGainB, &mixGlide, &plainGlide, &colourGlide, &makeupGlide,
                            &widthGlide, &outputGlide, &delayFeedbackGlide, &delayDryGlide, &delayWetGlide })
        g->snap();
    // processPiece redesigns the shelves and the low-pass while current and target differ.
    // Snapping these glides without a design to go with it would leave the filters on their old
    // coefficients, so just prepare asks for it.
    if (withFilters)
        for (LinearGlide* g : { &lowShelfGain, &highShelfGain, &lowpassFrequency })
            g->snap();
}

void AnimatedReverb::designColourFilters()
{
    using namespace AnimatedReverbHelpers;
    const float rate = getRateOrDefault();
    const Colour& c = kColours[colour];
    const float top = 0.45f * rate;
    colourHighpass.setHighpass(false, std::min(c.highpassHz, top), c.highpassQ, 1.0f, rate);
    colourLowpass.setLowpass(false, std::min(c.lowpassHz, top), c.lowpassQ, 1.0f, rate);
    colourShelf.setHighShelf(false, std::min(c.shelfHz, top), std::pow(10.0f, c.shelfDb / 20.0f), c.shelfQ,
                             std::pow(10.0f, c.outputDb / 20.0f), rate);
}

// Adds each LFO slot aimed at this target to the knob position. Clamping follows each slot, so
// order counts: 0.9 with +0.3 and then −0.3 goes to 1 and ends at 0.7. A section that is switched
// off gets its base back, so the LFO cannot bring it to life.
float AnimatedReverb::lfoTargetValue(int target, float base, bool enabled, float value, float unsignedValue) const
{
    float v = base;
    if (!enabled)
        return v;
    for (int k = 0; k < 2; ++k)
        if (lfoTarget[k] == target)
            v = std::clamp(v + lfoSign[k] * lfoDepth[k] * (target == kTargetModRate ? unsignedValue : value), 0.0f, 1.0f);
    return v;
}

// Turns knob positions and the LFO into the values for the coming grid period. position is the
// song position in beats and phase the free LFO phase; which one counts depends on the trigger
// mode.
void AnimatedReverb::evaluateTargets(double position, float phase)
{
    using namespace AnimatedReverbHelpers;
    float value = 0.0f;
    if (lfoMode == kLfoSync) {
        double x = position;
        double length = lfoBeats;
        // Without notes the period is in samples, so the position is converted to samples as well.
        // With notes both are in beats: position 9 in a cycle of 4 gives phase 0.25.
        if (!lfoNotes) {
            x = position * samplesPerBeat;
            length = lfoPeriodSamples;
        }
        double p = length > 0.0 ? std::fmod(x, length) / length : 0.0;
        if (!(p >= 0.0))
            p = 0.0; // a negative position reads as the start of the cycle
        value = lfoWave(static_cast<float>(p));
    } else if (lfoMode == kEnvTrig) {
        // The envelope is the phase itself: a straight rise from 0 after an onset to 1, where
        // processPiece holds it.
        value = phase;
    } else {
        value = lfoWave(phase);
    }
    lfoValue = value;
    // 0 to 1 in every mode. lfoTargetValue uses it for Mod Rate, so one slot moves that rate to
    // one side of the knob.
    const float unsignedValue = lfoMode == kEnvTrig ? value : (value + 1.0f) * 0.5f;
    const bool animating = animationOn != 0.0f;
    const float aniDepth = lfoTargetValue(kTargetAniDepth, animationDepth, animating, value, unsignedValue);
    animationDepthA = aniDepth;
    // The coloured copy is animated half as deep again, up to full: 0.6 gives 0.9.
    animationDepthB = std::min(1.0f, 1.5f * aniDepth);
    const float rateValue = lfoTargetValue(kTargetAniRate, animationRate, animating, value, unsignedValue);
    animationBeats = kBeatLengths[std::clamp(AnimatedReverbHelpers::stepOf(animatedList(kListBeats), rateValue), 0, 19)];
    const float rate = getRateOrDefault();
    const float f = animatedRange(kRangeAnimationHz)->toPlain(rateValue);
    animationPeriodSamples = rate / f;
    animationIncrement = f / rate;
    // Locked, the animation phase comes from the song position. When LFO slot 1 drives the rate
    // from a trigger, the running animationPhase is used instead, so the cycle length can change
    // without the phase jumping along the song.
    transportLock = animationSync && !(lfoTarget[0] == kTargetAniRate && (lfoMode == kLfoTrig || lfoMode == kEnvTrig));
    const float balance = lfoTargetValue(kTargetAniBalance, animationBalance, animating, value, unsignedValue);
    // Each half of the knob holds one copy at full and moves the other: 0.25 gives plain 1 and
    // colour 0.5, while 0.75 gives plain 0.5 and colour 1.
    if (balance < 0.5f) {
        plainWeight = 1.0f;
        colourWeight = 2.0f * balance;
    } else {
        colourWeight = 1.0f;
        plainWeight = 2.0f * (1.0f - balance);
        // The coloured gain shrinks with the depth, so a balance far to the colour side would fall
        // silent at low depth. The plain copy is lifted to fill in: balance 1 and depth 0.25 raise
        // it from 0 to 0.5, and depth 0 gives 1.
        if (animationDepthA < 0.5f) {
            const float e = 1.0f - 2.0f * animationDepthA;
            plainWeight = plainWeight * (1.0f - e) + e;
        }
    }
    const bool modulating = modOn != 0.0f;
    const float depth = lfoTargetValue(kTargetModDepth, modDepth, modulating, value, unsignedValue);
    // Squared and scaled, so half depth is 0.0025 and full depth 0.01.
    modDepthValue = 0.01f * depth * depth;
    const float modRateValue = lfoTargetValue(kTargetModRate, modRate, modulating, value, unsignedValue);
    modRateHz = animatedRange(kRangeModRate)->toPlain(modRateValue);
    tank.setModulation(modRateHz, modDepthValue);
    applyPitchDepth(lfoTargetValue(kTargetPitchDepth, pitchDepth, pitchOn != 0.0f, value, unsignedValue));
}

// Sends a shift in semitones as the shifter's knob value, +12 as 0.75. Changes within the
// resolution are dropped. last holds the value last sent, so slow movement adds up until it is
// large enough to go out.
void AnimatedReverb::sendShift(vqDSP* shifter, float& last, float semitones)
{
    const float value = semitones / AnimatedReverbHelpers::kShiftRange + 0.5f;
    if (std::fabs(value - last) <= AnimatedReverbHelpers::kShiftResolution)
        return;
    last = value;
    if (shifter != nullptr)
        shifter->setParameter(0, value);
}

// Turns Pitch Depth into the gains of the dry path and both shifters, their shifts and their
// low-pass cutoffs. The interval modes fade from dry through A to B; the detune modes run both
// shifters at equal gain and use the depth as spread.
void AnimatedReverb::applyPitchDepth(float p)
{
    using namespace AnimatedReverbHelpers;
    pitchCutoffATarget = pitchCutoffBTarget = kMaxCutoffHz;
    const int m = pitchMode;
    // Stays at 2000 Hz up to q = 0.25, then opens as a square: 0.375 gives 6500 Hz and 0.5 the
    // full 20000 Hz.
    const auto curve = [](float q) {
        const float f = std::min(1.0f, q > 0.25f ? 4.0f * (q - 0.25f) : 0.0f);
        return kMinPitchCutoffHz + kPitchCutoffSpanHz * f * f;
    };
    if (m >= 0 && m < kDetune) {
        sendShift(shifterA.get(), shiftA, static_cast<float>(kIntervals[m].first));
        sendShift(shifterB.get(), shiftB, static_cast<float>(kIntervals[m].second));
        // The lower half fades from dry to shifter A: p = 0.25 gives 0.5 each, with B silent.
        if (p <= 0.5f) {
            const float q = 2.0f * p;
            dryGainTarget = 1.0f - q;
            pitchGainATarget = q;
            pitchGainBTarget = 0.0f;
            // Opens from 2000 Hz at depth 0.25 to 20000 Hz at 0.5: the curve of the depth itself.
            pitchCutoffATarget = curve(p);
            pitchCutoffBTarget = kMinPitchCutoffHz;
        } else {
            // The upper half fades from A to B: p = 0.75 gives 0.5 each, and by then B's low-pass
            // is already fully open.
            const float e = 2.0f * (p - 0.5f);
            dryGainTarget = 0.0f;
            pitchGainATarget = 1.0f - e;
            pitchGainBTarget = e;
            pitchCutoffATarget = kMaxCutoffHz;
            pitchCutoffBTarget = curve(e);
        }
        return;
    }
    const float x = 0.5f * p;
    // No dry signal here: the two voices sit x below and above the pitch, half a semitone each way
    // at full depth.
    if (m == kDetune) {
        dryGainTarget = 0.0f;
        pitchGainATarget = pitchGainBTarget = 0.7f;
        sendShift(shifterA.get(), shiftA, -x);
        sendShift(shifterB.get(), shiftB, x);
        return;
    }
    // The dry signal is gone at a quarter of the depth and the voices come in as it leaves: p =
    // 0.1 gives dry 0.6 and 0.28 for each voice.
    dryGainTarget = std::max(0.0f, 1.0f - 4.0f * p);
    pitchGainATarget = pitchGainBTarget = 0.7f * (1.0f - dryGainTarget);
    // An octave up or down; the voices then spread around it as in plain detune, from 11.5 to 12.5
    // at full depth.
    const float centre = m == kDetuneHigh ? 12.0f : -12.0f;
    sendShift(shifterA.get(), shiftA, centre - x);
    sendShift(shifterB.get(), shiftB, centre + x);
}

// Finds onsets in the input. The mono sum minus its own low-pass is a high-pass; a peak follower
// tracks that, and a fast and a slow smoother track the peak. An onset is the moment the fast one
// exceeds the slow one by the threshold ratio. highest collects the largest ratio for the meter.
bool AnimatedReverb::detectTrigger(float left, float right, float& highest)
{
    const float s = (left + right) * 0.5f;
    onePoleStep(triggerState, triggerCoefficient, s);
    const float h = s - triggerState;
    // The peak jumps up at once and falls back slowly, so gaps between the waves of one note do
    // not look like new onsets.
    if (h > triggerPeak)
        triggerPeak = h;
    else
        onePoleStep(triggerPeak, triggerPeakRelease, h);
    onePoleStep(triggerFast, triggerFastCoefficient, triggerPeak);
    onePoleStep(triggerSlow, triggerSlowCoefficient, triggerPeak);
    // The test for a positive slow value protects the division.
    if (triggerFast > triggerSlow && triggerSlow > 0.0f) {
        const float ratio = triggerFast / triggerSlow;
        highest = std::max(highest, ratio);
        if (ratio > triggerThreshold) {
            // Puts the ratio back to 1, so the same onset does not trigger again on the next
            // sample.
            triggerSlow = triggerFast;
            triggerFlag.store(1.0f, std::memory_order_relaxed);
            triggerHold.store(AnimatedReverbHelpers::kTriggerHoldReads, std::memory_order_relaxed);
            return true;
        }
    }
    return false;
}

// The smoothed gain of one copy for sample i of the piece. It moves that copy's state, so it must
// be called once per sample for each of them.
float AnimatedReverb::animationGain(int shape, float depth, std::int64_t i, double position, bool coloured)
{
    float phase = animationPhase;
    if (transportLock && animationBeats > 0.0f) {
        // Position 5.5 beats with a length of 4 gives 1.5 / 4 = 0.375.
        const double x = std::fmod(position + static_cast<double>(i) * beatsPerSample, animationBeats) / animationBeats;
        phase = std::isfinite(x) ? static_cast<float>(x) : 1.0f;
        if (phase < 0.0f)
            phase = 1.0f; // a negative position holds the shape's value at 1
    }
    const float value = phase < 0.0f ? 1.0f : shapeValue(shape, phase);
    // The plain copy dips from full by the depth, while the coloured copy rises from silence. At
    // depth 0.6 a shape value of 0 gives 0.4 and 0; a value of 1 gives 1 and 0.6.
    const float gain = coloured ? depth * value : 1.0f - depth + depth * value;
    float& state = coloured ? gainStateB : gainStateA;
    // Rounds off the steps of square and gate shapes, which would click if applied directly.
    state += (gain - state) * animationSmoothing;
    (coloured ? lastColourGain : lastPlainGain) = gain;
    return state;
}

// Runs one stereo sample through the echo line. With side pointers the echo goes there and x keeps
// its dry share, so the echo can bypass the tank; without them the echo is mixed into x.
// delayRouting picks one call place, which keeps the line and its glides at one step per sample.
void AnimatedReverb::runDelay(float& xL, float& xR, float* sideL, float* sideR)
{
    using namespace AnimatedReverbHelpers;
    delayFeedbackGlide.advance();
    delayDryGlide.advance();
    delayWetGlide.advance();
    delayPosition += crossfadeStep;
    // The fade runs all the time and takes up a new distance when it wraps. At that point just the
    // current tap is heard, so turning it into the previous one makes no jump. A change thus waits
    // up to 80 ms and then fades in over 80 ms.
    if (delayPosition > 1.0f) {
        delayPosition = 0.0f;
        delayPrevious = delayCurrent;
        delayCurrent = delayTarget;
    }
    const std::int32_t n = delayLength;
    // Wraps once, which suffices as long as the distance is below the line length.
    const auto at = [n](std::int32_t p) { return p < 0 ? p + n : p; };
    const std::int32_t rp = at(delayWrite - delayPrevious);
    const std::int32_t rc = at(delayWrite - delayCurrent);
    // Both taps are read before this sample is written, so a distance of 0 would find the oldest
    // sample rather than the newest; distances have to start at 1.
    const float dL = (1.0f - delayPosition) * delayLeft[rp] + delayPosition * delayLeft[rc];
    const float dR = (1.0f - delayPosition) * delayRight[rp] + delayPosition * delayRight[rc];
    const float fb = delayFeedbackGlide.current;
    if (!delayCross) {
        delayLeft[delayWrite] = xL + fb * dL + AnimatedReverbHelpers::kAntiDenormal;
        delayRight[delayWrite] = xR + fb * dR + AnimatedReverbHelpers::kAntiDenormal;
    } else {
        // Crossed, the left line takes the left input and the right echo, and the right line is
        // fed from the left echo alone, so repeats alternate between the sides.
        delayLeft[delayWrite] = xL + fb * dR + AnimatedReverbHelpers::kAntiDenormal;
        // With the dry routing the step from left to right is not reduced, so feedback applies
        // once per round trip; in the other routings it applies on both steps.
        delayRight[delayWrite] = (delayRouting == kDelayDry ? dL : fb * dL) + AnimatedReverbHelpers::kAntiDenormal;
    }
    if (++delayWrite >= n)
        delayWrite = 0;
    const float dry = delayDryGlide.current;
    const float wet = delayWetGlide.current;
    if (sideL != nullptr) {
        *sideL = wet * dL;
        *sideR = wet * dR;
        // In this branch the echo is not added back to x; processPiece adds it in the final mix.
        xL *= dry;
        xR *= dry;
    } else {
        xL = dry * xL + wet * dL;
        xR = dry * xR + wet * dR;
    }
}

void AnimatedReverb::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (numFrames <= 0)
        return;
    // The work buffers double as the mark that prepare has run.
    if (mainLeft == nullptr) {
        // Not prepared yet: the input passes unchanged.
        for (int c = 0; c < 2; ++c)
            if (in[c] != out[c])
                std::copy(in[c] + offset, in[c] + offset + numFrames, out[c] + offset);
        return;
    }
    // After the tail, a silent block leaves the outputs as they are, unless the tank still has a
    // retune to carry out.
    const bool tankBusy = tank.hasPendingChange() || tank.isFading();
    // During a skip the grid still moves on by the block, and glides and delay taps jump to their
    // targets, so returning sound does not start with a fade left over from before the silence.
    if (silenceTailSkips(flags, numFrames, tankBusy)) {
        grid.pass(numFrames);
        snapGlidesToTargets(false);
        delayPrevious = delayCurrent = delayTarget;
        preDelayPrevious = preDelayCurrent = preDelayTarget;
        peakLeft.store(0.0f, std::memory_order_relaxed);
        peakRight.store(0.0f, std::memory_order_relaxed);
        return;
    }
    // The stream runs in pieces cut at the grid's ticks, each within one period: the LFO, the
    // targets and the glide starts are taken at the ticks, wherever the host cuts the stream.
    grid.forEachPiece(numFrames, offset, [&](std::int64_t n, std::int64_t at, bool startsPeriod, bool endsPeriod) {
        // at is an index into the host's buffers; less offset it counts frames since the block
        // began, which the song position is worked out from.
        processPiece(in, out, n, at, at - offset, startsPeriod, endsPeriod);
    });
    keepTailWhileRinging(flags, out, numFrames, offset);
}

// Processes one piece, which must fit the work buffers; they are filled from index 0 each time. in
// and out may be the same buffers, since the input sample at an index is last read before the
// output there is written.
void AnimatedReverb::processPiece(float** in, float** out, std::int64_t n, std::int64_t offset, std::int64_t blockIndex,
                                  bool startsPeriod, bool endsPeriod)
{
    using namespace AnimatedReverbHelpers;
    const float rate = getRateOrDefault();
    const float* inL = in[0] + offset;
    const float* inR = in[1] + offset;
    if (colourDirty) {
        colourDirty = false;
        designColourFilters();
    }
    // In beats at the piece's first sample: the record's position belongs to the block start, so
    // the frames already done are added.
    const double position = streamInfo != nullptr
                                ? streamInfo->songPosition + static_cast<double>(blockIndex) * beatsPerSample
                                : static_cast<double>(blockIndex) * beatsPerSample;
    // Targets change just here, and each glide then moves by equal steps; doing this per piece
    // would make the sound depend on the host's block sizes.
    if (startsPeriod) {
        evaluateTargets(position, lfoPhase);
        aimGlides();
        for (LinearGlide* g : { &dryGain, &pitchGainA, &pitchGainB, &mixGlide, &plainGlide, &colourGlide, &makeupGlide,
                                &widthGlide, &outputGlide, &delayFeedbackGlide, &delayDryGlide, &delayWetGlide,
                                &lowShelfGain, &highShelfGain, &lowpassFrequency })
            g->begin(rampStep);
    }

    float* mL = mainLeft.get();
    float* mR = mainRight.get();
    std::copy(inL, inL + n, mL);
    std::copy(inR, inR + n, mR);
    // The final mix adds these in every routing, but just the dry and pitched routings fill them.
    std::fill(sideLeft.get(), sideLeft.get() + n, 0.0f);
    std::fill(sideRight.get(), sideRight.get() + n, 0.0f);
    if (delayRouting == kDelayDry)
        for (std::int64_t i = 0; i < n; ++i)
            runDelay(mL[i], mR[i], &sideLeft[i], &sideRight[i]);
    // Each shifter works in place, so each needs a copy of its own; the main buffers keep the
    // unshifted signal for the dry share.
    std::copy(mL, mL + n, pitchALeft.get());
    std::copy(mR, mR + n, pitchARight.get());
    std::copy(mL, mL + n, pitchBLeft.get());
    std::copy(mR, mR + n, pitchBRight.get());
    if (shifterA != nullptr) {
        float* pair[2] = { pitchALeft.get(), pitchARight.get() };
        std::uint64_t shifterFlags = 0;
        shifterA->process(pair, pair, n, &shifterFlags, 0);
    }
    if (shifterB != nullptr) {
        float* pair[2] = { pitchBLeft.get(), pitchBRight.get() };
        std::uint64_t shifterFlags = 0;
        shifterB->process(pair, pair, n, &shifterFlags, 0);
    }
    for (std::int64_t i = 0; i < n; ++i) {
        float aL, aR, bL, bR;
        pitchLowpassA.processStereoSmoothed(aL, aR, pitchALeft[i], pitchARight[i]);
        pitchLowpassB.processStereoSmoothed(bL, bR, pitchBLeft[i], pitchBRight[i]);
        dryGain.advance();
        pitchGainA.advance();
        pitchGainB.advance();
        mL[i] = dryGain.current * mL[i] + pitchGainA.current * aL + pitchGainB.current * bL;
        mR[i] = dryGain.current * mR[i] + pitchGainA.current * aR + pitchGainB.current * bR;
        if (delayRouting == kDelayPitched)
            runDelay(mL[i], mR[i], &sideLeft[i], &sideRight[i]);
    }

    // Replaces the main buffers with the tank's output. The clean input for the final mix still
    // comes from inL and inR.
    tank.process(mL, mR, n, endsPeriod);

    // Phase per sample: 120 beats per minute over 4 beats at 48000 Hz gives 120 / (4 · 60 ·
    // 48000), one cycle in 96000 samples or 2 seconds.
    const float lfoStep = lfoNotes ? static_cast<float>(tempo / (lfoBeats * 60.0 * rate)) : lfoIncrement;
    const float animationStep = animationSync ? static_cast<float>(tempo / (animationBeats * 60.0 * rate)) : animationIncrement;
    float* outL = out[0] + offset;
    float* outR = out[1] + offset;
    float peakL = 0.0f, peakR = 0.0f;
    const std::int32_t p = preDelayLength;
    const bool triggered = lfoMode == kLfoTrig || lfoMode == kEnvTrig;
    float highestRatio = 0.0f;
    for (std::int64_t i = 0; i < n; ++i) {
        // The countdown is a member, so the 32-sample rhythm carries on across pieces and blocks.
        if (--controlCountdown <= 0) {
            controlCountdown = kControlPeriod;
            for (int k = 0; k < 2; ++k) {
                float& cutoff = k == 0 ? pitchCutoffA : pitchCutoffB;
                const float target = k == 0 ? pitchCutoffATarget : pitchCutoffBTarget;
                // Skips the costly filter design once a cutoff has arrived; the small tolerance
                // below lets it arrive exactly.
                if (cutoff != target) {
                    cutoff += (target - cutoff) * pitchCutoffSmoothing;
                    if (std::fabs(cutoff - target) < 1e-6f)
                        cutoff = target;
                    (k == 0 ? pitchLowpassA : pitchLowpassB)
                        .setLowpass(false, std::min(cutoff, 0.45f * rate), kFilterQ, 1.0f, rate);
                }
            }
        }
        // An onset restarts the LFO as from the period's tick: the LFO steps on the grid.
        if (triggered && detectTrigger(inL[i], inR[i], highestRatio))
            lfoPhase = static_cast<float>(grid.framesIntoPeriod() + i) * lfoStep;
        lfoPhase += lfoStep;
        // In envelope mode the phase stops at 1 until the next onset; otherwise it wraps and keeps
        // the part beyond 1, so the cycle length stays exact.
        if (lfoPhase > 1.0f)
            lfoPhase = lfoMode == kEnvTrig ? 1.0f : lfoPhase - 1.0f;
        animationPhase += animationStep;
        if (animationPhase > 1.0f)
            animationPhase -= 1.0f;
        mixGlide.advance();
        plainGlide.advance();
        colourGlide.advance();
        makeupGlide.advance();
        outputGlide.advance();
        widthGlide.advance();
        // Redesigned per sample just while the gain moves. The step test leaves the filter alone
        // while a fresh target still waits for begin at the next period start.
        if (lowShelfGain.current != lowShelfGain.target && lowShelfGain.step != 0.0f) {
            lowShelfGain.advance();
            lowShelf.setLowShelf(false, kLowShelfHz, lowShelfGain.current, kFilterQ, 1.0f, rate);
        }
        if (highShelfGain.current != highShelfGain.target && highShelfGain.step != 0.0f) {
            highShelfGain.advance();
            highShelf.setHighShelf(false, kHighShelfHz, highShelfGain.current, kFilterQ, 1.0f, rate);
        }
        highpassPosition += highpassStep;
        // When the fade has reached the new filter, that one becomes the old filter and a fresh
        // design takes its place. Until the knob moves both are the same and the fade is not
        // heard.
        if (highpassPosition > 1.0f) {
            highpassOld.copyCoefficients(highpassNew, false);
            // The filter memory has to move with the coefficients, otherwise the old filter would
            // carry on from a different signal and click.
            highpassOld.z1L = highpassNew.z1L;
            highpassOld.z2L = highpassNew.z2L;
            highpassOld.z1R = highpassNew.z1R;
            highpassOld.z2R = highpassNew.z2R;
            highpassNew.setHighpass(false, std::min(highpassHz, 0.45f * rate), kFilterQ, 1.0f, rate);
            highpassPosition = 0.0f;
        }
        if (lowpassFrequency.current != lowpassFrequency.target && lowpassFrequency.step != 0.0f) {
            lowpassFrequency.advance();
            lowpass.setOnePoleLowpass(false, std::min(lowpassFrequency.current, 0.45f * rate), rate);
        }
        // Pre-delay.
        preDelayPosition += crossfadeStep;
        // The same fade between two distances as in runDelay. The pre-delay comes after the tank
        // here, so it holds back the tank's output rather than its input.
        if (preDelayPosition > 1.0f) {
            preDelayPosition = 0.0f;
            preDelayPrevious = preDelayCurrent;
            preDelayCurrent = preDelayTarget;
        }
        const std::int32_t w = preDelayWrite;
        // Written before it is read, so a pre-delay of 0 gives this very sample.
        preDelayLeft[w] = mL[i];
        preDelayRight[w] = mR[i];
        // Adding p keeps the left side from going negative, where the remainder would be negative
        // too.
        const std::int32_t rp = (w - preDelayPrevious + p) % p;
        const std::int32_t rc = (w - preDelayCurrent + p) % p;
        float yL = (1.0f - preDelayPosition) * preDelayLeft[rp] + preDelayPosition * preDelayLeft[rc];
        float yR = (1.0f - preDelayPosition) * preDelayRight[rp] + preDelayPosition * preDelayRight[rc];
        preDelayWrite = (w + 1) % p;
        // Filters.
        highShelf.processStereoSmoothed(yL, yR, yL, yR);
        lowShelf.processStereoSmoothed(yL, yR, yL, yR);
        float oL, oR, nL, nR;
        // Both filters run on each sample, whatever the fade position, so that each has a valid
        // memory when its share grows.
        highpassOld.processStereo(oL, oR, yL, yR);
        highpassNew.processStereo(nL, nR, yL, yR);
        yL = (1.0f - highpassPosition) * oL + highpassPosition * nL;
        yR = (1.0f - highpassPosition) * oR + highpassPosition * nR;
        lowpass.processOnePoleStereoSmoothed(yL, yR, yL, yR);
        if (delayRouting == kDelayReverb)
            runDelay(yL, yR, nullptr, nullptr);
        // Animation between the plain and the coloured copy.
        float cL, cR;
        // The coloured copy starts from the same signal as the plain one, after the common filters
        // and any echo placed there.
        colourHighpass.processStereoSmoothed(cL, cR, yL, yR);
        colourLowpass.processStereoSmoothed(cL, cR, cL, cR);
        colourShelf.processStereoSmoothed(cL, cR, cL, cR);
        const float gA = animationGain(shapeA, animationDepthA, i, position, false);
        const float gB = animationGain(shapeB, animationDepthB, i, position, true);
        // Each copy's gain is its animation times its share of the balance.
        yL = yL * (gA * plainGlide.current) + cL * (gB * colourGlide.current);
        yR = yR * (gA * plainGlide.current) + cR * (gB * colourGlide.current);
        if (delayRouting == kDelayReverbAnimated)
            runDelay(yL, yR, nullptr, nullptr);
        // Width.
        yL *= mixGlide.current;
        yR *= mixGlide.current;
        // Width scales just the difference of the channels: 1 gives both back unchanged and 0 puts
        // their mean on each side.
        const float mid = (yL + yR) * 0.5f;
        const float side = (yL - yR) * 0.5f * widthGlide.current;
        yL = mid + side;
        yR = mid - side;
        if (compRouting == kCompSidechain) {
            // The raised input acts as the key, while the wet signal passes at its own level, so
            // nothing has to be brought down afterwards as in the other two routings.
            compressor->processStereoSampleKeyed(&yL, &yR, inL[i] * compBoost, inR[i] * compBoost);
            yL *= makeupGlide.current;
            yR *= makeupGlide.current;
            const float peak = std::max(std::fabs(yL), std::fabs(yR));
            limiterEnvelope += (peak - limiterEnvelope) * (peak > limiterEnvelope ? limiterAttack : limiterRelease);
            // A limiter for the make-up gain. At an envelope of 0.5 the divisor is 1, so it sets
            // in without a step; at 1 it halves the signal and brings the peak back to 0.5.
            if (limiterEnvelope > kLimiterKnee) {
                yL /= 2.0f * limiterEnvelope;
                yR /= 2.0f * limiterEnvelope;
            }
        } else if (compRouting == kCompReverb) {
            // Just the wet signal is compressed here. Raising and lowering cancel out, leaving the
            // compressor's reduction and the make-up.
            yL *= compBoost;
            yR *= compBoost;
            compressor->processStereoSample(&yL, &yR);
            yL *= compAttenuation * makeupGlide.current;
            yR *= compAttenuation * makeupGlide.current;
        }
        // yL already carries the mix gain, but the separate echoes do not, so they get it here.
        // They have passed neither the tank, the width stage nor a compressor working on the
        // reverb alone.
        float xL = (1.0f - mixGlide.current) * inL[i] + yL + mixGlide.current * sideLeft[i];
        float xR = (1.0f - mixGlide.current) * inR[i] + yR + mixGlide.current * sideRight[i];
        // In this routing the compressor acts on input, reverb and separate echoes together.
        if (compRouting == kCompMix) {
            xL *= compBoost;
            xR *= compBoost;
            compressor->processStereoSample(&xL, &xR);
            xL *= compAttenuation * makeupGlide.current;
            xR *= compAttenuation * makeupGlide.current;
        }
        // Last in the chain, so the echo repeats the finished mix, dry input included, and the
        // compressor no longer touches the repeats.
        if (delayRouting == kDelayMixed)
            runDelay(xL, xR, nullptr, nullptr);
        outL[i] = xL * outputGlide.current;
        outR[i] = xR * outputGlide.current;
        peakL = std::max(peakL, std::fabs(outL[i]));
        peakR = std::max(peakR, std::fabs(outR[i]));
    }
    // Peaks are gathered in local variables and published once per piece, which keeps atomic
    // operations out of the sample loop.
    raiseTo(peakLeft, peakL);
    raiseTo(peakRight, peakR);
    if (highestRatio > 0.0f)
        raiseTo(triggerRatioMeter, highestRatio);
}

// Answers one meter value as a pointer into meterResult, which the next read of the same meter
// overwrites. An id not handled here gives null and size 0. Reading has side effects: peaks are
// halved and the trigger hold counts down.
void* AnimatedReverb::getData(std::uint32_t id, std::int64_t* size)
{
    using namespace AnimatedReverbHelpers;
    float* result = nullptr;
    if (id == kMeterLeft || id == kMeterRight) {
        const float x = readAndHalve(id == kMeterLeft ? peakLeft : peakRight);
        result = &meterResult[id == kMeterLeft ? 0 : 1];
        // Maps decibels to a bar: 0 dB gives 1, −50 dB gives 0.5 and −100 dB or silence gives 0.
        // Levels above 0 dB go past 1. Halving makes the bar fall about 6 dB per read.
        const float db = x > 0.0f ? std::max(kMeterFloorDb, 20.0f * std::log10(x)) : kMeterFloorDb;
        *result = db * 0.01f + 1.0f;
    } else if (id == kMeterPluck) {
        // The result undoes the curve of LFO Threshold, so meter and knob share one scale: a ratio
        // of 2 shows as 0.5, the knob position that triggers at 2.
        const float x = readAndHalve(triggerRatioMeter);
        result = &meterResult[2];
        *result = x < 1.0f ? 0.0f : (x > 5.0f ? 1.0f : std::sqrt((x - 1.0f) * 0.25f));
    } else if (id == kMeterTrigger) {
        result = &meterResult[3];
        *result = triggerFlag.load(std::memory_order_relaxed);
        // Lowers the count by one per read. A new onset stored meanwhile makes the exchange fail
        // and reload, so its full count is not overwritten by an older one.
        int hold = triggerHold.load(std::memory_order_relaxed);
        while (hold > 0 && !triggerHold.compare_exchange_weak(hold, hold - 1, std::memory_order_relaxed)) {
        }
        // hold keeps the count from before the decrement. Starting at 5, the reads seeing 5, 4, 3,
        // 2 and 1 answer the flag, and the last of them clears it, so a short onset is visible to
        // a slow display.
        if (hold <= 1)
            triggerFlag.store(0.0f, std::memory_order_relaxed);
    }
    if (size != nullptr)
        *size = result != nullptr ? static_cast<std::int64_t>(sizeof(float)) : 0;
    return result;
}

} // namespace Ysk::Z5M
