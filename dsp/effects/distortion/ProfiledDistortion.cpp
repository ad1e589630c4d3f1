/*
 * Distorts a band of the stereo input through up to three stages in series and blends the result
 * back with the part of the signal outside that band. Parameter changes mostly store targets and
 * set dirty flags; process picks up knees and high shelves at the start of a block, while
 * controlTick handles drive, bias, low shelves, split filters and stage gains at a fixed frame
 * interval. A model change runs through a small fade state machine so that it happens while the
 * effect is faded out. prepare has to come first: it applies the parameters, resets the filters
 * and arms the counters.
 */
#include "dsp/effects/distortion/ProfiledDistortion.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/effects/distortion/ProfiledFilterLimits.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace Ysk::Z5M {

namespace {

namespace Frame = ModulationFrame;
namespace Limits = ProfiledFilterLimits;

// At full Vary the random factor on the drive can fall to 1 - 0.6 = 0.4, but no lower.
constexpr float kProfiledDistVaryShare = 0.6f;
constexpr float kProfiledDistSplitFloorHz = 30.0f;
constexpr float kProfiledDistSplitFadeBelow = 0.05f;
constexpr float kProfiledDistSplitQ = 0.5f;
constexpr float kProfiledDistCompCurve = 100.0f;
constexpr float kProfiledDistCompRangeDb = 24.0f;
constexpr float kProfiledDistShelfRangeDb = 24.0f;
// These three are exponents, not hertz: the envelope speed is exp(top - slope * v) per second, so
// the knob sweeps it from exp(12), about 162755, down to exp(0) = 1 on the left channel.
constexpr float kProfiledDistEnvelopeTop = 12.0f;
constexpr float kProfiledDistEnvelopeTopRight = 13.2f;
constexpr float kProfiledDistEnvelopeSlope = 12.0f;
constexpr float kProfiledDistGainSmoothHz = 5.0f;
constexpr float kProfiledDistRampPerSecond = 4.0f;
constexpr float kProfiledDistDiodeSmoothHz = 100.0f;
constexpr float kProfiledDistDiodeLowHz = 500.0f;
constexpr float kProfiledDistDiodeSpanHz = 11500.0f;
constexpr float kProfiledDistEnvelopeFloor = 1e-8f;
constexpr float kProfiledDistDriveSnap = 1e-8f;
constexpr float kProfiledDistSnap = 1e-6f;
constexpr float kProfiledDistWobbleMin = 0.4f;
constexpr float kProfiledDistWobbleSpan = 0.8f;
// Drive levels under which the matching weight falls in a straight line to 0, so that the effect
// fades in from zero drive instead of switching on.
constexpr float kProfiledDistMixWeightBelow = 0.1f;
constexpr float kProfiledDistWetWeightBelow = 0.2f;
constexpr float kProfiledDistFoldWeightBelow = 0.5f;
constexpr float kProfiledDistDiodeMix = 6.0f;

float expValue(float v, float lo, float hi)
{
    // Equal knob steps multiply the result by equal ratios. With limits 5 and 20000 the middle
    // gives 5 * 4000^0.5, about 316 Hz. lo must not be zero.
    return lo * std::pow(hi / lo, v);
}

float linearValue(float v, float lo, float hi)
{
    return lo + v * (hi - lo);
}

// A percentage shown with two decimals.
class ProfiledDistFinePercent : public vqParameterTypeFloat {
public:
    ProfiledDistFinePercent() : vqParameterTypeFloat("%", "%.2f", 0.0f, 100.0f) {}
    int getKind() const override { return ParameterKind::kPercent; }
};

// Value types that the parameter table points into. Their limits are repeated as literals in
// applyParameter and applyStageParameter, so a range changed here has to be changed there too, or
// the shown value and the sound drift apart.
struct ProfiledDistTypes {
    vqParameterTypeString model { "Amp Classic|Amp Heavy|Tubes|Transformer|Vinyl|Speaker|Diodes|Synth|Digital", -1 };
    vqParameterTypeExp split { "Hz", "%.0f", 5.0f, 20000.0f };
    vqParameterTypeExp smooth { "Hz", "%.0f", 1000.0f, 20000.0f };
    ProfiledDistFinePercent finePercent;
    vqParameterTypeExp stageLowpass { "Hz", "%.0f", 20.0f, 20000.0f };
    vqParameterTypedB stageVolume { "dB", "%+.1f", -100.0f, 0.0f, "-Inf" };
    vqParameterTypeFloat compThreshold { nullptr, "%.2f", -24.0f, 0.0f };
    vqParameterTypeString mode { "BiTube|Sine|Vinyl|Integrate|Differentiate|Uni-Tube+|Wrapped|Diodes", -1 };
    vqParameterTypeExp lowShelfFreq { "Hz", "%.0f", 100.0f, 2000.0f };
    vqParameterTypeFloat shelfGain { "dB", "%.1f", -24.0f, 24.0f };
    vqParameterTypeFloat shelfQ { "Hz", "%.2f", 0.0f, 1.0f };
    vqParameterTypeExp highShelfFreq { "Hz", "%.0f", 500.0f, 10000.0f };
    vqParameterTypeFloat diffHighpass { "Hz", "%.0f", 10.0f, 200.0f };
    vqParameterTypedB outGain { "dB", "%+.1f", -100.0f, 6.0f, "-Inf" };
    vqParameterTypeExp dcFreq { "Hz", "%.0f", 5.0f, 100.0f };
    vqParameterTypeFloat addLowpassFreq { nullptr, "%.2f", 10.0f, 300.0f };
    vqParameterTypeFloat leak { "hz", "%.1f", 1.0f, 100.0f };
};

const ProfiledDistTypes& profiledDistTypes()
{
    // The table keeps addresses of members of this object, so it has to live as long as the table
    // does; a function-local static also makes sure it is built before the table first needs it.
    static const ProfiledDistTypes types;
    return types;
}

// Each column is an offset from the first parameter of its stage, apart from the eighth one of the
// third stage, which is placed elsewhere. The third stage has no ninth parameter, hence the null.
constexpr const char* kProfiledDistStageIds[ProfiledDistortion::kNumStages][9] = {
    { "DistTube1On", "DistTube1Drive", "DistTube1Soft", "DistTube1Bias", "DistTube1VolComp", "DistTube1OutLPFreq",
      "DistTube1OutVol", "DistTube1VolCompThresh", "DistTube1Unused" },
    { "DistTube2On", "DistTube2Drive", "DistTube2Soft", "DistTube2Bias", "DistTube2VolComp", "DistTube2OutLPFreq",
      "DistTube2OutVol", "DistTube2VolCompThresh", "DistTube2Unused" },
    { "DistTube3On", "DistTube3Drive", "DistTube3Soft", "DistTube3Bias", "DistTube3VolComp", "DistTube3OutLPFreq",
      "DistTube3OutVol", "DistTube3VolCompThresh", nullptr },
};
constexpr const char* kProfiledDistPlaceholderIds[] = {
    "DistTube3Dummy6", "DistTube3Dummy7", "DistTube3Dummy8", "DistTube3Dummy9", "DistTube3Dummy10",
};
constexpr const char* kProfiledDistDummyIds[] = {
    "DistDummy6", "DistDummy7", "DistDummy8", "DistDummy9", "DistDummy10", "DistDummy11", "DistDummy12",
    "DistDummy13", "DistDummy14",
};

using ProfiledDistTable = std::array<vqParameterInfo, ProfiledDistortion::kNumParameters>;

ProfiledDistTable buildProfiledDistTable()
{
    const ProfiledDistTypes& t = profiledDistTypes();
    const vqParameterType* percent = Z5Effect::typePercent();
    const vqParameterType* onOff = Z5Effect::typeOnOff();
    ProfiledDistTable table {};
    // The index is both the slot in the table and the number given to the row, so the calls below
    // may stand in any order. A slot that no call fills stays value-initialised.
    auto set = [&table](int index, const char* id, const char* name, const vqParameterType* type, float value) {
        table[static_cast<std::size_t>(index)] = param(id).named(name).type(type).byDefault(value).at(static_cast<std::uint32_t>(index));
    };
    set(0, "DistMasterDrive", "Distortion Depth", percent, 0.0f);
    set(1, "DistVary", "Distortion Vary", percent, 0.0f);
    set(2, "DistModel", "Distortion Model", &t.model, 0.0f);
    set(3, "DistMix", "Distortion Mix", percent, 1.0f);
    set(4, "DistSplitHP", "Distortion Input HP", &t.split, 0.0f);
    set(5, "DistSplitLP", "Distortion Input LP", &t.split, 1.0f);
    set(6, "DistSmooth", "Distortion Smooth", &t.smooth, 1.0f);
    set(7, "DistDepthOffset", "Distortion Depth Offset", percent, 1.0f);
    // The first two stages take nine slots each, 8 to 16 and 17 to 25. The third has just seven in
    // a row, 26 to 32, because slot 33 already belongs to a shelf frequency; its compressor
    // threshold therefore has an index of its own.
    constexpr int firsts[ProfiledDistortion::kNumStages] = { 8, 17, 26 };
    for (int s = 0; s < ProfiledDistortion::kNumStages; ++s) {
        const char* const* ids = kProfiledDistStageIds[s];
        const bool third = s == 2;
        const int first = firsts[s];
        set(first, ids[0], ids[0], onOff, third ? 1.0f : 0.0f);
        set(first + 1, ids[1], third ? ids[1] : "DistTubeDrive", percent, 0.0f);
        set(first + 2, ids[2], third ? ids[2] : "DistTubePoint", &t.finePercent, 0.0f);
        set(first + 3, ids[3], third ? ids[3] : "DistTubeDepth", Z5Effect::typeBiPercent(), 0.5f);
        set(first + 4, ids[4], ids[4], percent, 0.0f);
        set(first + 5, ids[5], ids[5], &t.stageLowpass, 1.0f);
        set(first + 6, ids[6], ids[6], &t.stageVolume, 1.0f);
        set(third ? ProfiledDistortion::kTube3CompThreshold : first + 7, ids[7], ids[7], &t.compThreshold, 0.0f);
        // Also keeps the null ninth id of the third stage from reaching param().
        if (!third)
            set(first + 8, ids[8], ids[8], percent, 1.0f);
    }
    set(33, "DistTube3PreLoShelfFreq", "DistTube3PreLoShelfFreq", &t.lowShelfFreq, 0.5f);
    set(34, "DistTube3PreLoShelfGain", "DistTube3PreLoShelfGain", &t.shelfGain, 0.5f);
    set(35, "DistTube3PreLoShelfQ", "DistTube3PreLoShelfQ", &t.shelfQ, 0.5f);
    set(36, "DistTube3PreHiShelfFreq", "DistTube3PreHiShelfFreq", &t.highShelfFreq, 1.0f);
    set(37, "DistTube3PreHiShelfGain", "DistTube3PreHiShelfGain", &t.shelfGain, 0.5f);
    set(38, "DistTube3PreHiShelfQ", "DistTube3PreHiShelfQ", &t.shelfQ, 0.27f);
    set(39, "DistTube3PostLoShelfFreq", "DistTube3PostLoShelfFreq", &t.lowShelfFreq, 1.0f);
    set(40, "DistTube3PostLoShelfGain", "DistTube3PostLoShelfGain", &t.shelfGain, 0.5f);
    set(41, "DistTube3PostLoShelfQ", "DistTube3PostLoShelfQ", &t.shelfQ, 0.27f);
    set(42, "DistTube3PostHiShelfFreq", "DistTube3PostHiShelfFreq", &t.highShelfFreq, 1.0f);
    set(43, "DistTube3PostHiShelfGain", "DistTube3PostHiShelfGain", &t.shelfGain, 0.5f);
    set(44, "DistTube3PostHiShelfQ", "DistTube3PostHiShelfQ", &t.shelfQ, 0.27f);
    set(46, "DistTube3Mode", "DistTube3Mode", &t.mode, 0.0f);
    set(47, "DistTube3SineStereo", "DistTube3SineStereo", onOff, 0.0f);
    set(48, "DistLowShelfMasterLink", "DistLowShelfMasterLink", percent, 0.0f);
    set(49, "DistTube3DiffHPFreq", "DistTube3DiffHPFreq", &t.diffHighpass, 0.0f);
    for (int i = 0; i < 5; ++i)
        set(ProfiledDistortion::kFirstPlaceholder + i, kProfiledDistPlaceholderIds[i], kProfiledDistPlaceholderIds[i],
            percent, 0.0f);
    set(55, "DistOutGain", "DistOutGain", &t.outGain, 0.708f);
    set(56, "DistDCFreq", "DistDCFreq", &t.dcFreq, 0.0f);
    set(57, "DistOutLPQ", "DistOutLPQ", &t.shelfQ, 0.7f);
    set(58, "DistAddLPFreq", "DistAddLPFreq", &t.addLowpassFreq, 0.0f);
    set(59, "DistAddLPGain", "DistAddLPGain", &t.outGain, 0.0f);
    set(60, "DistIntegratorLeak", "DistIntegratorLeak", &t.leak, 0.0f);
    set(61, "DistOversample", "DistOversample", onOff, 1.0f);
    for (int i = 0; i < 9; ++i)
        set(62 + i, kProfiledDistDummyIds[i], kProfiledDistDummyIds[i], percent, 0.0f);
    set(71, "DistWriteAction", "DistWriteAction", onOff, 0.0f);
    return table;
}

const vqParameterInfo* profiledDistTable()
{
    static const ProfiledDistTable table = buildProfiledDistTable();
    return table.data();
}

// applyParameter subtracts these to find the offset within a stage, so they have to name the same
// slots as firsts in buildProfiledDistTable.
constexpr int kProfiledDistStageFirst[ProfiledDistortion::kNumStages] = { ProfiledDistortion::kTube1On,
                                                                         ProfiledDistortion::kTube2On,
                                                                         ProfiledDistortion::kTube3On };

} // namespace

ProfiledDistortion::ProfiledDistortion(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(profiledDistTable(), kNumVisible, kNumParameters);
}

int ProfiledDistortion::listStep(float v, int last)
{
    // Written as a negated comparison so that a NaN also ends here and never reaches the cast to
    // int.
    if (!(v > 0.0f))
        return 0;
    // Rounds to the nearest entry: with last = 7, a value of 0.5 gives floor(3.5 + 0.5) = 4. The
    // line below holds values above 1 at the last entry.
    const auto step = static_cast<int>(std::floor(v * static_cast<float>(last) + 0.5f));
    return step < last ? step : last;
}

void ProfiledDistortion::setParameter(int index, float value)
{
    // The range check comes before the base class call, so a bad index changes neither the stored
    // values nor the derived ones.
    if (index < 0 || index >= numTotal)
        return;
    Z5Effect::setParameter(index, value);
    applyParameter(index, value);
}

void ProfiledDistortion::applyStageParameter(int s, int offset, float v)
{
    TubeStage& stage = stages[s];
    switch (offset) {
    case kStageOn:
        stage.on = v > 0.5f;
        break;
    case kStageDrive:
        stage.drive = v;
        gainsDirty = true;
        break;
    case kStageSoft:
        stage.soft = v;
        // Squaring gives finer control near a hard knee. Under 0.01 the stage is flagged as hard
        // instead of using a tiny width. The knee itself is rebuilt at the start of the next
        // rendered block.
        stage.kneeHalfWidth = v * v;
        stage.hard = v < 0.01f;
        kneesDirty = true;
        if (s == 2) {
            const float sr = getRateOrDefault();
            // Turns a speed per second into a per-frame coefficient. The diode law uses one
            // envelope per channel, and the right one runs exp(1.2), about 3.3 times, faster at
            // any knob position, so the two channels react differently.
            diodeEnvelopeCoef[0] = 1.0f - std::exp(-std::exp(kProfiledDistEnvelopeTop - kProfiledDistEnvelopeSlope * v) / sr);
            diodeEnvelopeCoef[1] =
                1.0f - std::exp(-std::exp(kProfiledDistEnvelopeTopRight - kProfiledDistEnvelopeSlope * v) / sr);
        }
        break;
    case kStageBias:
        // Centres the knob: 0.5 means no bias, and the ends mean -1 and 1. controlTick smooths
        // towards this target.
        stage.biasTarget = 2.0f * v - 1.0f;
        break;
    case kStageVolComp: {
        const float r = 1.0f - v;
        // The cubic puts most of the travel near the top of the knob to use: 0 gives an exponent
        // of 101, 0.5 gives 1 + 100 * 0.125 = 13.5, and 1 gives 1.
        stage.compExponent = 1.0f + kProfiledDistCompCurve * r * r * r;
        gainsDirty = true;
        break;
    }
    case kStageLowpass:
        stage.lowpassFreq = expValue(v, 20.0f, 20000.0f);
        // The filter is designed even at the top position, where lowpassOn turns off and the stage
        // skips it, so its coefficients are current when the knob comes back down.
        designStageLowpass(stage, false);
        stage.lowpassOn = v < 1.0f;
        break;
    case kStageOutVol:
        stage.outVolume = v * v;
        gainsDirty = true;
        break;
    default:
        break;
    }
}

void ProfiledDistortion::applyParameter(int index, float v)
{
    for (int s = 0; s < kNumStages; ++s) {
        const int offset = index - kProfiledDistStageFirst[s];
        // Takes the offsets the three stages have in common. Offset 7, the compressor threshold,
        // lies outside this range and is handled by the switch below.
        if (offset >= kStageOn && offset <= kStageOutVol) {
            applyStageParameter(s, offset, v);
            return;
        }
    }
    switch (index) {
    case kDepth:
        masterDrive = v * depthOffset;
        break;
    case kVary:
        varyDepth = kProfiledDistVaryShare * v;
        break;
    case kModel:
        requestedModel = listStep(v, kNumModels - 1);
        break;
    case kMix:
        mix = v;
        break;
    case kSplitHighpass: {
        const float hz = expValue(v, 5.0f, 20000.0f);
        // The corner never goes under 30 Hz, so the last part of the travel is a crossfade to the
        // unfiltered input instead: at 0.025 the bypass is 1 - 0.025 / 0.05 = 0.5, at 0 it is
        // complete. The floor already holds at 0.05, where the knob alone would give about 7.6 Hz,
        // so the corner stands still during the crossfade.
        splitHighpassTarget = hz > kProfiledDistSplitFloorHz ? hz : kProfiledDistSplitFloorHz;
        splitBypassTarget = v < kProfiledDistSplitFadeBelow ? 1.0f - v / kProfiledDistSplitFadeBelow : 0.0f;
        break;
    }
    case kSplitLowpass:
        splitLowpassTarget = expValue(v, 5.0f, 20000.0f);
        break;
    case kSmooth:
        smoothCoefTarget = onePole(expValue(v, 1000.0f, 20000.0f));
        break;
    case kDepthOffset:
        depthOffset = v;
        // Reads the stored depth again, since masterDrive is a product of two knobs. This also
        // makes prepare independent of the fact that it applies the depth before the offset.
        masterDrive = values[kDepth] * depthOffset;
        break;
    case 15:
    case 24:
    case kTube3CompThreshold: {
        // 15 is 8 + 7 and 24 is 17 + 7, the thresholds of the first and second stage; what remains
        // is the third. The value maps to -24 dB at 0 and 0 dB at 1.
        TubeStage& stage = stages[index == 15 ? 0 : index == 24 ? 1 : 2];
        stage.compThreshold = DspMath::decibelsToGain(-kProfiledDistCompRangeDb + kProfiledDistCompRangeDb * v);
        gainsDirty = true;
        break;
    }
    case kPreLowShelfFreq:
        preLowFreq = expValue(v, 100.0f, 2000.0f);
        lowShelvesDirty = true;
        break;
    case kPostLowShelfFreq:
        postLowFreq = expValue(v, 100.0f, 2000.0f);
        // The post shelf frequency also sets the corner of the DC filter on the diode path, which
        // doesn't use the post shelves.
        diodeDcCoef = onePole(postLowFreq);
        lowShelvesDirty = true;
        break;
    case kPreLowShelfGain:
        // Kept in decibels, unlike the high shelf gain, because updateLowShelves scales it by a
        // drive-dependent factor before converting. The middle of the knob is -24 + 48 * 0.5 = 0
        // dB.
        preLowGainDb = -kProfiledDistShelfRangeDb + 2.0f * kProfiledDistShelfRangeDb * v;
        lowShelvesDirty = true;
        break;
    case kPostLowShelfGain:
        postLowGainDb = -kProfiledDistShelfRangeDb + 2.0f * kProfiledDistShelfRangeDb * v;
        lowShelvesDirty = true;
        break;
    case kPreLowShelfQ:
        preLowQ = v;
        lowShelvesDirty = true;
        break;
    case kPostLowShelfQ:
        postLowQ = v;
        lowShelvesDirty = true;
        break;
    case kPreHighShelfFreq:
        preHighFreq = expValue(v, 500.0f, 10000.0f);
        highShelvesDirty = true;
        break;
    case kPostHighShelfFreq:
        postHighFreq = expValue(v, 500.0f, 10000.0f);
        highShelvesDirty = true;
        break;
    case kPreHighShelfGain:
        preHighFactor = DspMath::decibelsToGain(-kProfiledDistShelfRangeDb + 2.0f * kProfiledDistShelfRangeDb * v);
        highShelvesDirty = true;
        break;
    case kPostHighShelfGain:
        postHighFactor = DspMath::decibelsToGain(-kProfiledDistShelfRangeDb + 2.0f * kProfiledDistShelfRangeDb * v);
        highShelvesDirty = true;
        break;
    case kPreHighShelfQ:
        preHighQ = v;
        highShelvesDirty = true;
        break;
    case kPostHighShelfQ:
        postHighQ = v;
        highShelvesDirty = true;
        break;
    case kTube3Mode:
        stages[2].mode = listStep(v, kNumLaws - 1);
        break;
    case kTube3SineStereo:
        stereoSine = v > 0.5f;
        gainsDirty = true;
        break;
    case kLowShelfLink:
        lowShelfLink = v;
        break;
    case kDiffHighpass:
        diffCoef = onePole(linearValue(v, 10.0f, 200.0f));
        break;
    case kOutGain:
        // Full travel is a gain of 2, about +6 dB. The default of 0.708 gives 2 * 0.501, close to
        // unity.
        outGain = 2.0f * v * v;
        break;
    case kDcFreq:
        dcCoef = onePole(expValue(v, 5.0f, 100.0f));
        break;
    case kOutLowpassQ:
        outLowpassQ = v;
        // The three output lowpasses share this one Q, so a change has to redesign them all.
        for (TubeStage& stage : stages)
            designStageLowpass(stage, false);
        break;
    case kAddLowpassFreq:
        addLowpassCoef = onePole(linearValue(v, 10.0f, 300.0f));
        break;
    case kAddLowpassGain:
        addLowpassGain = 2.0f * v * v;
        break;
    case kIntegratorLeak:
        leakFactor = 1.0f - onePole(linearValue(v, 1.0f, 100.0f));
        break;
    case kOversample:
        oversampleSwitch = v > 0.5f;
        break;
    case kWriteAction:
        writeLatch = v > 0.5f;
        break;
    default:
        break;
    }
}

void ProfiledDistortion::designStageLowpass(TubeStage& stage, bool reset)
{
    const float sr = getRateOrDefault();
    // The Limits functions bound frequency and Q before the design, as the knobs don't know the
    // sample rate. Live changes pass reset as false; prepare passes true.
    stage.lowpass.setLowpass(reset, Limits::frequency(stage.lowpassFreq, sr), Limits::quality(outLowpassQ), 1.0f, sr);
}

void ProfiledDistortion::updateHighShelves(bool reset)
{
    highShelvesDirty = false;
    const float sr = getRateOrDefault();
    preHighShelf.setHighShelf(reset, Limits::frequency(preHighFreq, sr), preHighFactor, Limits::quality(preHighQ), 1.0f, sr);
    postHighShelf.setHighShelf(reset, Limits::frequency(postHighFreq, sr), postHighFactor, Limits::quality(postHighQ),
                               1.0f, sr);
}

void ProfiledDistortion::updateLowShelves(bool reset)
{
    lowShelvesDirty = false;
    const float sr = getRateOrDefault();
    // The factor scales decibels, not gain: at 0.5 a 12 dB shelf becomes 6 dB, and at 0 both
    // shelves are flat at a gain of 1.
    const float aPre = DspMath::decibelsToGain(lowShelfFactor * preLowGainDb);
    const float aPost = DspMath::decibelsToGain(lowShelfFactor * postLowGainDb);
    const float preFreq = Limits::frequency(preLowFreq, sr);
    const float preQ = Limits::quality(preLowQ);
    preLowShelf.setLowShelf(reset, preFreq, aPre, preQ, 1.0f, sr);
    postLowShelf.setLowShelf(reset, Limits::frequency(postLowFreq, sr), aPost, Limits::quality(postLowQ), 1.0f, sr);
    // The diode highpass borrows the frequency and Q of the pre shelf. Outside that mode the
    // redesign is skipped, except on a reset, which gives the filter valid coefficients from the
    // start.
    if (stages[2].mode == kDiodesLaw || reset)
        diodeHighpass.setHighpass(reset, preFreq, preQ, 1.0f, sr);
}

void ProfiledDistortion::designSplit(bool reset)
{
    const float sr = getRateOrDefault();
    splitHighpass.setHighpass(reset, Limits::frequency(splitHighpassCurrent, sr), kProfiledDistSplitQ, 1.0f, sr);
    splitLowpass.setLowpass(reset, Limits::frequency(splitLowpassCurrent, sr), kProfiledDistSplitQ, 1.0f, sr);
}

int ProfiledDistortion::stagesOn() const
{
    int n = 0;
    for (const TubeStage& stage : stages)
        n += stage.on ? 1 : 0;
    // Never less than 1, because controlTick divides by the result.
    return n > 0 ? n : 1;
}

bool ProfiledDistortion::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    writeLatch = true;
    const float sr = getRateOrDefault();
    // Derived values depend on the sample rate, so they are computed again for every parameter,
    // after the base class has prepared and before the model and the filters make use of them.
    for (int i = 0; i < kNumParameters; ++i)
        applyParameter(i, values[i]);
    for (TubeStage& stage : stages) {
        stage.biasNorm = 1.0f;
        stage.biasSmoothed = 0.0f;
    }
    // Matching the two here keeps the first block from starting a fade-out for a model that is
    // already in place.
    currentModel = requestedModel;
    applyModel();

    fadeUnit = 1.0f / (kFadeSeconds * sr);
    // Starts silent on the wet side and fades in by kFadeInSpeedUp times the normal step, while
    // the fade-in after a model change uses the plain one.
    fadeStep = static_cast<float>(kFadeInSpeedUp) * fadeUnit;
    fadeState = 4;
    modelCountdown = 0;
    fadeGain = 0.0f;

    smoothState[0] = smoothState[1] = 0.0f;
    highShelvesDirty = false;
    for (auto& stageDc : dcState)
        stageDc[0] = stageDc[1] = 0.0f;
    diodeLowpassState[0] = diodeLowpassState[1] = 0.0f;

    updateHighShelves(true);
    updateLowShelves(true);
    for (TubeStage& stage : stages)
        designStageLowpass(stage, true);

    smoothCoef = smoothCoefTarget;
    // The current corners have to be on their targets before designSplit, which reads the current
    // values and not the targets.
    splitHighpassCurrent = splitHighpassTarget;
    splitLowpassCurrent = splitLowpassTarget;
    splitBypass = splitBypassTarget;
    designSplit(true);

    for (auto& stageBlocks : stageState)
        for (auto& block : stageBlocks)
            for (float& v : block)
                v = 0.0f;
    previousInput[0] = previousInput[1] = 0.0f;
    driveWobbled = masterDrive;
    wobble = 1.0f;
    driveSmoothed = 0.0f;
    driveRamp = 0.0f;

    for (TubeStage& stage : stages) {
        updateKnee(stage);
        updateStageGains(stage, 0.0f);
        // The running gains are put on the values just computed, so no glide is left over from an
        // earlier run.
        stage.driveGainCurrent = stage.driveGain;
        stage.driveGainStereoCurrent = stage.driveGainStereo;
        stage.makeupCurrent = stage.makeup;
        stage.smoothing = false;
    }

    addLowpassState[0] = addLowpassState[1] = 0.0f;
    stages[0].mode = 0;
    stages[1].mode = 0;
    // With both counters at 1, the first rendered frame runs a control tick and draws a wobble.
    // The tick comes first in that frame, which is why driveWobbled was given a value above.
    wobbleCountdown = 1;
    controlCountdown = 1;
    controlPeriod = static_cast<int>(kControlSeconds * sr);
    if (controlPeriod < 1)
        controlPeriod = 1;
    // Forces the first control tick through its drive branch even when the drive target is 0 and
    // equals driveSmoothed. Without it the shelf factor would not be applied until the drive
    // moved.
    lowShelvesDirty = true;
    controlCoef = onePole(static_cast<float>(controlPeriod));
    gainSmoothCoef = onePole(kProfiledDistGainSmoothHz);
    rampRate = kProfiledDistRampPerSecond / sr;
    gainsDirty = true;
    kneesDirty = false;

    diodeSmoothed[0] = diodeSmoothed[1] = 0.0f;
    diodeSmoothCoef = kProfiledDistDiodeSmoothHz / sr;
    // The envelope starts at its floor and not at 0, in line with the floor that is added to its
    // input for each frame.
    diodeEnvelope[0] = diodeEnvelope[1] = kProfiledDistEnvelopeFloor;
    prepared = true;
    return true;
}

void ProfiledDistortion::controlTick(float target, float shelfFactor)
{
    for (TubeStage& stage : stages) {
        stage.biasSmoothed += (stage.biasTarget - stage.biasSmoothed) * controlCoef;
        // Shrinks as the bias grows in either direction: no bias gives 1, a full bias of 1 or -1
        // gives 0.5.
        stage.biasNorm = 1.0f / (1.0f + std::fabs(stage.biasSmoothed));
    }
    // A changed low shelf also enters here, so shelf knobs take effect at the next tick even while
    // the drive rests. The snap ends the approach, which would otherwise creep towards the target
    // and keep redesigning the shelves.
    if (driveSmoothed != target || lowShelvesDirty) {
        if (std::fabs(target - driveSmoothed) < kProfiledDistSnap)
            driveSmoothed = target;
        else
            driveSmoothed += (target - driveSmoothed) * controlCoef;
        lowShelfFactor = shelfFactor;
        updateLowShelves(false);
        gainsDirty = true;
    }
    if (gainsDirty) {
        const float d = driveSmoothed;
        // The corner rises with the fourth power of the drive: 0.5 gives 11500 * 0.0625 + 500 =
        // 1218.75 Hz, and full drive gives 12000 Hz.
        diodeLowpassCoef = onePole(kProfiledDistDiodeSpanHz * d * d * d * d + kProfiledDistDiodeLowHz);
        gainsDirty = false;
        // Spreads the drive over the active stages so that the product of their shares is the
        // drive again: with two stages on and a drive of 0.25, each gets 0.25^0.5 = 0.5.
        const float share = std::pow(d, 1.0f / static_cast<float>(stagesOn()));
        for (TubeStage& stage : stages)
            updateStageGains(stage, share);
    }
    bool splitMoved = false;
    // Moves both corners first and redesigns once afterwards, and not at all when neither has
    // moved.
    for (auto [current, goal] : { std::pair<float*, float>(&splitHighpassCurrent, splitHighpassTarget),
                                  std::pair<float*, float>(&splitLowpassCurrent, splitLowpassTarget) }) {
        if (*current == goal)
            continue;
        if (std::fabs(goal - *current) < kProfiledDistSnap)
            *current = goal;
        else
            *current += (goal - *current) * controlCoef;
        splitMoved = true;
    }
    if (splitMoved)
        designSplit(false);
    for (TubeStage& stage : stages) {
        auto snap = [](float& current, float goal) {
            if (std::fabs(goal - current) < kProfiledDistSnap)
                current = goal;
            return current != goal;
        };
        // Three separate calls, because joining them with || would stop at the first true result
        // and leave the other gains unsnapped. process glides the gains per frame for as long as
        // smoothing stays set.
        const bool a = snap(stage.driveGainCurrent, stage.driveGain);
        const bool b = snap(stage.driveGainStereoCurrent, stage.driveGainStereo);
        const bool c = snap(stage.makeupCurrent, stage.makeup);
        stage.smoothing = a || b || c;
    }
}

void ProfiledDistortion::processStage(int index, float& left, float& right)
{
    TubeStage& stage = stages[index];
    // Left and right keep their own shaper state and DC memory. Subtracting the slow one-pole
    // removes the offset that an asymmetric curve adds, before the lowpass and the next stage see
    // it.
    left = processTubeStage(stage, stageState[index][0], 0, left);
    right = processTubeStage(stage, stageState[index][1], 1, right);
    float* dc = dcState[index];
    onePoleStep(dc[0], dcCoef, left);
    left -= dc[0];
    onePoleStep(dc[1], dcCoef, right);
    right -= dc[1];
    if (stage.lowpassOn)
        stage.lowpass.processStereo(left, right, left, right);
}

void ProfiledDistortion::processThirdStage(float& left, float& right, float w02, float f50)
{
    TubeStage& stage = stages[2];
    float* dc = dcState[2];
    auto dcFilter = [dc](float& l, float& r, float coef) {
        onePoleStep(dc[0], coef, l);
        l -= dc[0];
        onePoleStep(dc[1], coef, r);
        r -= dc[1];
    };
    auto postFilters = [this, &stage](float& l, float& r) {
        postHighShelf.processStereo(l, r, l, r);
        postLowShelf.processStereo(l, r, l, r);
        if (stage.lowpassOn)
            stage.lowpass.processStereo(l, r, l, r);
    };
    // The diode law is a parallel path: its input is kept and the processed signal is added on
    // top. It returns early and so passes neither the shelves nor the stage lowpass.
    if (stage.mode == kDiodesLaw) {
        const float preL = left;
        const float preR = right;
        float h[2];
        diodeHighpass.processStereo(h[0], h[1], left, right);
        for (int c = 0; c < 2; ++c) {
            // The envelope follows the rectified highpass output, while the shaper below gets a
            // smoothed copy of the same output. The added floor keeps the envelope's input above
            // zero in silence.
            onePoleStep(diodeEnvelope[c], diodeEnvelopeCoef[c], std::fabs(h[c]) + kProfiledDistEnvelopeFloor);
            diodeSmoothed[c] += (h[c] - diodeSmoothed[c]) * diodeSmoothCoef;
            stage.channelEnvelope[c] = diodeEnvelope[c];
        }
        float y[2] = { diodeSmoothed[0], diodeSmoothed[1] };
        processThirdStageStereo(y[0], y[1]);
        dcFilter(y[0], y[1], diodeDcCoef);
        // With the stage drive or w02 at 0 the scale is 0, and the input passes through unchanged.
        const float scale = kProfiledDistDiodeMix * stage.outVolume * stage.drive * w02;
        for (int c = 0; c < 2; ++c)
            onePoleStep(diodeLowpassState[c], diodeLowpassCoef, y[c]);
        left = diodeLowpassState[0] * scale + preL;
        right = diodeLowpassState[1] * scale + preR;
        return;
    }
    preLowShelf.processStereo(left, right, left, right);
    preHighShelf.processStereo(left, right, left, right);
    if (stage.mode == kDifferentiate) {
        // Taken after the pre shelves, so the blend below mixes the shaped signal with the shelved
        // one. At a smoothed drive of 0.25, f50 is 0.5 and both halves count equally.
        const float preL = left;
        const float preR = right;
        processThirdStageStereo(left, right);
        dcFilter(left, right, dcCoef);
        postFilters(left, right);
        left = f50 * left + (1.0f - f50) * preL;
        right = f50 * right + (1.0f - f50) * preR;
        return;
    }
    if (stage.mode == kVinylLaw) {
        float mid = 0.5f * (left + right);
        // Adds a squared copy of mid that keeps its sign, so the bias widens the signal: the term
        // is added to the left and taken from the right. With bias 0.5, drive and ramp at 1 and
        // mid at 0.5, it is 2 * 0.5 * 0.5 * 0.5 = 0.25.
        float side = 0.5f * (left - right) + 2.0f * stage.biasSmoothed * stage.drive * driveRamp * mid * std::fabs(mid);
        processThirdStageStereo(mid, side);
        left = mid + side;
        right = mid - side;
    } else {
        processThirdStageStereo(left, right);
    }
    dcFilter(left, right, dcCoef);
    postFilters(left, right);
}

// fadeState runs through a model change in this order: 0 is steady, 1 fades out, 2 passes the
// input through while modelCountdown runs, 3 marks the new model as applied, and 4 fades in and
// returns to 0. Gains and fades move per frame, but the countdown counts calls.
void ProfiledDistortion::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                                 std::int64_t offset)
{
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    if (numFrames <= 0)
        return;
    // The weights that follow the smoothed drive, which moves at the control ticks.
    const auto shelfFactorNow = [this] {
        const float d = driveSmoothed;
        // Under the link level the low shelves shrink with the drive: drive 0.25 against a link of
        // 0.5 gives 0.5. The test for a link of 0 avoids dividing by zero when the drive is 0 too.
        return (d > lowShelfLink || lowShelfLink == 0.0f) ? 1.0f : d / lowShelfLink;
    };

    if (modelCountdown > 0) {
        --modelCountdown;
        if (modelCountdown == 0) {
            applyModel();
            fadeState = 3;
        }
    }
    // Skipping is limited to the steady state, so silence can't hold up a fade that is under way.
    if (fadeState == 0 && silenceTailSkips(flags, numFrames)) {
        // Counts skipped blocks here, not frames, so parameters still move towards their targets
        // during silence. The ramps below may jump because nothing is being rendered.
        if (--controlCountdown <= 0) {
            controlCountdown = controlPeriod;
            controlTick(masterDrive, shelfFactorNow());
        }
        driveRamp = masterDrive;
        splitBypass = splitBypassTarget;
        smoothCoef = smoothCoefTarget;
        return;
    }
    if (highShelvesDirty)
        updateHighShelves(false);
    if (kneesDirty) {
        for (TubeStage& stage : stages)
            updateKnee(stage);
        kneesDirty = false;
    }
    // A request that arrives during a fade waits, since currentModel is compared again only in
    // state 0; the latest request then starts a new fade.
    if (requestedModel != currentModel && fadeState == 0) {
        fadeState = 1;
        fadeStep = -fadeUnit;
        fadeGain = 1.0f;
        currentModel = requestedModel;
    } else if (fadeState == 3) {
        fadeState = 4;
        fadeStep = fadeUnit;
        fadeGain = 0.0f;
    }
    oversampling = oversampleSwitch && modelAllowsOversampling;

    const float sr = getRateOrDefault();
    const auto wetWeightNow = [this] {
        return driveSmoothed > kProfiledDistWetWeightBelow ? 1.0f : driveSmoothed / kProfiledDistWetWeightBelow;
    };
    const auto foldWeightNow = [this] {
        return driveSmoothed > kProfiledDistFoldWeightBelow ? 1.0f : driveSmoothed / kProfiledDistFoldWeightBelow;
    };
    float w02 = wetWeightNow();
    float f50 = foldWeightNow();

    // The ramps glide frame by frame and the drive weights follow the control ticks, so the
    // output is the same at any block size.
    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        Frame::glideFrame(driveRamp, masterDrive, rampRate, kProfiledDistDriveSnap);
        Frame::glideFrame(splitBypass, splitBypassTarget, rampStep, kProfiledDistSnap);
        Frame::glideFrame(smoothCoef, smoothCoefTarget, rampStep, kProfiledDistDriveSnap);
        // At this point the fade gain is 0 and the output already equals the input, so copying the
        // rest continues without a jump. A channel processed in place needs no copy.
        if (fadeState == 2) {
            const auto rest = static_cast<std::size_t>(offset + numFrames - i);
            for (int c = 0; c < 2; ++c)
                if (in[c] != out[c])
                    std::copy(in[c] + i, in[c] + i + static_cast<std::int64_t>(rest), out[c] + i);
            return;
        }
        fadeGain += fadeStep;
        if (fadeState == 4 && fadeGain >= 1.0f) {
            fadeState = 0;
            fadeStep = 0.0f;
            fadeGain = 1.0f;
        } else if (fadeState == 1 && fadeGain <= 0.0f) {
            fadeState = 2;
            modelCountdown = kWaitBlocks;
            fadeStep = 0.0f;
            fadeGain = 0.0f;
        }
        if (--controlCountdown <= 0) {
            controlCountdown = controlPeriod;
            // The tick uses the wobbled drive of the previous frame. The two weights depend on
            // driveSmoothed, which changes nowhere else in this loop, so once per tick is enough
            // to refresh them.
            controlTick(driveWobbled, shelfFactorNow());
            w02 = wetWeightNow();
            f50 = foldWeightNow();
        }
        if (--wobbleCountdown <= 0) {
            wobble = 1.0f - randomUnipolar() * varyDepth;
            // A new random level is held for 0.4 to 1.2 seconds, counted in frames. The steps are
            // smoothed by controlTick on the way to driveSmoothed.
            wobbleCountdown =
                static_cast<std::int64_t>((randomUnipolar() * kProfiledDistWobbleSpan + kProfiledDistWobbleMin) * sr);
            if (wobbleCountdown < 1)
                wobbleCountdown = 1;
        }
        driveWobbled = masterDrive * wobble;
        for (TubeStage& stage : stages)
            if (stage.smoothing) {
                // Glides run while controlTick reports a remaining distance; its snap is what ends
                // them.
                stage.driveGainCurrent += (stage.driveGain - stage.driveGainCurrent) * gainSmoothCoef;
                stage.driveGainStereoCurrent += (stage.driveGainStereo - stage.driveGainStereoCurrent) * gainSmoothCoef;
                stage.makeupCurrent += (stage.makeup - stage.makeupCurrent) * gainSmoothCoef;
            }

        // Copied first because the output is written at the end of the frame, possibly to the same
        // memory, and the dry value is needed until then.
        const float dry[2] = { in[0][i], in[1][i] };
        for (int c = 0; c < 2; ++c)
            onePoleStep(addLowpassState[c], addLowpassCoef, dry[c]);
        float l = 0.0f;
        float r = 0.0f;
        splitHighpass.processStereo(l, r, dry[0], dry[1]);
        l = (1.0f - splitBypass) * l + splitBypass * dry[0];
        r = (1.0f - splitBypass) * r + splitBypass * dry[1];
        splitLowpass.processStereo(l, r, l, r);
        // What the split took away, including phase differences. It is added back undistorted
        // below, so just the selected band passes through the stages.
        const float residual[2] = { dry[0] - l, dry[1] - r };

        if (stages[0].on)
            processStage(0, l, r);
        if (stages[1].on)
            processStage(1, l, r);
        if (stages[2].on)
            processThirdStage(l, r, w02, f50);

        smoothState[0] += (l - smoothState[0]) * smoothCoef;
        smoothState[1] += (r - smoothState[1]) * smoothCoef;
        const float m = driveRamp;
        // A ramp of 0.05 gives 0.5. At zero drive the weight is 0, and the output is exactly the
        // dry input whatever the filters hold.
        const float w10 = m > kProfiledDistMixWeightBelow ? 1.0f : m / kProfiledDistMixWeightBelow;
        const float weight = w10 * fadeGain * mix;
        for (int c = 0; c < 2; ++c) {
            // The additional lowpass is fed by the dry input, not by the split band, so its
            // contribution bypasses the stages and the output gain.
            const float wet = residual[c] + smoothState[c] * outGain + addLowpassState[c] * addLowpassGain;
            out[c][i] = dry[c] + weight * (wet - dry[c]);
        }
    }
}

} // namespace Ysk::Z5M
