/*
 * Turns the stored fields of modulation rows into routes that run with little work per call.
 * setRowParameter keeps a row's mapped amount, mode and the rows-in-use bound in step with its
 * fields; prepareRoute then resolves the row into an operation pointer and coefficients, and
 * ModRoute::run applies them through the source and destination pointers. Operation rows aimed at
 * kAmp multiply their destination, while other routes add to it. The slots s1 and s2 hold fixed
 * settings for some operations and running state for others. A new control rate reaches timed
 * operations only when their routes are prepared again.
 */
#include "dsp/blocks/modulation/ModMatrix.h"

#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/parameters/ValueText.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

constexpr float kFourLn2 = 2.7725887f;
constexpr float kCutoffScale = 3.80045f;
constexpr float kRateScale = 4.60517f;
constexpr float kLogTimeScale = -9.21034f;
constexpr float kHundred = 100.0f;
constexpr float kInfiniteFrom = 0.99f;
constexpr float kFastKnee = 0.25f;
constexpr float kSwitchScale = 1.98f;
constexpr float kSwitchOffset = 0.99f;
constexpr float kGainSquareScale = 9.0f;
constexpr float kZoneSteps = 19.0f;
constexpr float kZoneHalfWidth = 0.618f;
constexpr float kQuantizeSteps = 30.0f;
constexpr float kQuantizeEpsilon = 1e-6f;
// 101 is 25 periods of 4 plus 1, so a zero input lands mid-slope and gives 0, and fmod sees a
// positive argument down to an input of -101.
constexpr float kWrapBias = 101.0f;
constexpr float kWrapPeriod = 4.0f;
constexpr float kDriftRetarget = 0.1f;
// With a silent source the smoothers settle at this tiny value instead of decaying towards zero
// through denormal numbers.
constexpr float kSmoothBias = 1e-8f;

// y of each operation, as its additive form adds y × a.
float yOffset(ModRoute& r) { return *r.x + r.p; }
float yScale(ModRoute& r) { return *r.x * r.p; }
float yClipPlus(ModRoute& r) { return std::min(*r.x, r.p); }
float yClipMinus(ModRoute& r) { return std::max(*r.x, r.p); }
float yDrive(ModRoute& r) { return std::clamp(*r.x * r.p, -1.0f, 1.0f); }
// Folds the driven source back into -1..1 as a triangle. An input of 1.5 gives fmod(102.5, 4) =
// 2.5 and so 0.5; inputs already within -1..1 come out unchanged. A negative or non-finite
// remainder is taken as 0, which gives -1.
float yWrap(ModRoute& r)
{
    float q = std::fmod(r.p * *r.x + kWrapBias, kWrapPeriod);
    if (q < 0.0f || !std::isfinite(q))
        q = 0.0f;
    return q < 2.0f ? q - 1.0f : 3.0f - q;
}
// A bump of height 1 at the zone centre s1. 1 - |t| - t * t reaches zero at |t| = 0.618, so the
// cut-off there leaves no audible step.
float yCrossfade(ModRoute& r)
{
    const float t = (*r.x - r.s1) * r.p;
    return std::fabs(t) > kZoneHalfWidth ? 0.0f : 1.0f - std::fabs(t) - t * t;
}
// Bends the source while -1, 0 and 1 stay fixed. With r.p at 1, a source of 0.5 becomes 0.875 when
// s1 is set and 0.125 when it is 0.
float yCurve(ModRoute& r)
{
    const float x = *r.x;
    const float c = r.s1 != 0.0f ? (x > 0.0f ? 1.0f : -1.0f) : 0.0f;
    const float d = x - c;
    return x + r.p * (d * d * d - d);
}
float yQuantize(ModRoute& r) { return std::floor(*r.x * r.p + r.s1) + 0.5f - r.s1; }
// s1 counts down by p per call and s2 holds the sample. Adding 1 rather than setting 1 carries the
// remainder over, so the average period stays 1 / p calls. With p at 0 the first sample is held
// for good.
float ySampleHold(ModRoute& r)
{
    r.s1 -= r.p;
    if (r.s1 <= 0.0f) {
        r.s1 += 1.0f;
        r.s2 = *r.x;
    }
    return r.s2;
}
// s2 is the wandering factor and s1 its target; once they are within 0.1 a new random target is
// drawn, so the movement does not come to rest.
float yDrift(ModRoute& r)
{
    onePoleStep(r.s2, r.p, r.s1);
    if (std::fabs(r.s1 - r.s2) < kDriftRetarget)
        r.s1 = randomBipolar();
    return *r.x * r.s2;
}
// Moves towards the source by at most p per call, a straight ramp, whereas ySmooth covers a fixed
// fraction of the remaining distance.
float yLag(ModRoute& r)
{
    const float x = *r.x;
    r.s1 += std::clamp(x - r.s1, -r.p, r.p);
    return r.s1;
}
float ySmooth(ModRoute& r)
{
    r.s1 += (*r.x + kSmoothBias - r.s1) * r.p;
    return r.s1;
}
// Rises to a higher source at once and falls back gradually, by the fraction p of the distance per
// call.
float yPeakHold(ModRoute& r)
{
    const float x = *r.x;
    if (x > r.s1)
        r.s1 = x;
    else
        r.s1 += (x + kSmoothBias - r.s1) * r.p;
    return r.s1;
}

template <float (*Y)(ModRoute&)>
void additive(ModRoute& r)
{
    *r.dest += Y(r) * r.a;
}

// The gain is held at 0 or above, so a deep amount silences the destination and cannot invert it.
template <float (*Y)(ModRoute&)>
void multiplicative(ModRoute& r)
{
    *r.dest *= std::max(0.0f, Y(r) * r.a + r.b);
}

void switchAdd(ModRoute& r)
{
    if (*r.x > r.p)
        *r.dest += r.a;
}
void switchMul(ModRoute& r) { *r.dest *= std::max(0.0f, *r.x > r.p ? r.b + r.a : r.b); }
// Gains of 1 or more are skipped, so this form can only lower the destination.
void wrapMul(ModRoute& r)
{
    const float g = yWrap(r) * r.a + r.b;
    if (g < 1.0f)
        *r.dest *= std::max(0.0f, g);
}
// Subtracting 1 makes a zero source contribute nothing. With p at ln 10, a source of 1 adds about
// 9 times the amount.
void expAdd(ModRoute& r) { *r.dest += (std::exp(*r.x * r.p) - 1.0f) * r.a; }
void expMul(ModRoute& r) { *r.dest *= std::max(0.0f, (std::exp(*r.x * r.p) - 1.0f) * r.a + 1.0f); }
void fadeInStep(ModRoute& r) { r.s1 = std::min(1.0f, r.s1 + r.p); }
void fadeOutStep(ModRoute& r) { r.s1 = std::max(0.0f, r.s1 - r.p); }
void fadeInAdd(ModRoute& r)
{
    fadeInStep(r);
    *r.dest += r.a * r.s1 * r.s1 * *r.x;
}
void fadeOutAdd(ModRoute& r)
{
    fadeOutStep(r);
    *r.dest += r.a * r.s1 * r.s1 * *r.x;
}
// The squared ramp blends from a gain of 1 at s1 = 0 to the full gain a * x + b at s1 = 1;
// fadeOutMul runs the same blend backwards.
void fadeInMul(ModRoute& r)
{
    fadeInStep(r);
    *r.dest *= std::max(0.0f, (r.a * *r.x + r.b - 1.0f) * r.s1 * r.s1 + 1.0f);
}
void fadeOutMul(ModRoute& r)
{
    fadeOutStep(r);
    *r.dest *= std::max(0.0f, (r.a * *r.x + r.b - 1.0f) * r.s1 * r.s1 + 1.0f);
}
void driftAdd(ModRoute& r) { *r.dest += r.a * yDrift(r); }

constexpr int kOperationCount = ModMatrix::kViaCount - ModMatrix::kSwitch;

// Indexed by via - kSwitch, so both tables must keep the order of the operation vias; a swapped
// entry would run the wrong operation without any error.
constexpr ModOperation kAdditive[kOperationCount] = {
    switchAdd,           additive<yOffset>,    additive<yScale>,      additive<yClipPlus>, additive<yClipMinus>,
    additive<yDrive>,    additive<yWrap>,      additive<yCrossfade>,  additive<yCurve>,    expAdd,
    additive<yQuantize>, additive<ySampleHold>, driftAdd,             fadeInAdd,           fadeOutAdd,
    additive<yLag>,      additive<ySmooth>,    additive<yPeakHold>,
};

constexpr ModOperation kMultiplicativeForms[kOperationCount] = {
    switchMul,                 multiplicative<yOffset>,    multiplicative<yScale>,     multiplicative<yClipPlus>,
    multiplicative<yClipMinus>, multiplicative<yDrive>,    wrapMul,                    multiplicative<yCrossfade>,
    multiplicative<yCurve>,    expMul,                     multiplicative<yQuantize>,  multiplicative<ySampleHold>,
    multiplicative<yDrift>,    fadeInMul,                  fadeOutMul,                 multiplicative<yLag>,
    multiplicative<ySmooth>,   multiplicative<yPeakHold>,
};

// Stands in for an absent via, so run can read *w without a test and the direct form reduces to a
// * x.
const float kNoVia = 0.0f;

} // namespace

// Without an operation the via scales the depth: a is the fixed part and p the part that follows
// *w.
void ModRoute::run()
{
    if (operation != nullptr) {
        operation(*this);
        return;
    }
    *dest += (*w * p + a) * *x;
}

// The infinite end of the time range goes with opRate, which returns 0 above the same threshold,
// so the operation stops moving.
void ModMatrixRow::vqParameterTypeExpInf::formatValue(char* out, std::size_t capacity, float v) const
{
    if (v >= kInfiniteFrom) {
        ValueText::copy(out, capacity, "inf");
        return;
    }
    vqParameterTypeExp::formatValue(out, capacity, v);
}

void ModMatrixRow::vqParameterTypeExpInf::getUnit(char* out, std::size_t capacity, float v) const
{
    if (v >= kInfiniteFrom) {
        ValueText::copy(out, capacity, "");
        return;
    }
    vqParameterTypeExp::getUnit(out, capacity, v);
}

const vqParameterTypeString* ModMatrix::typeSources()
{
    static const vqParameterTypeString type(
        "-|LFO 1|LFO 2|LFO 3|LFO 4|Filt Env|Amp Env|Pitch Bend|Aftertouch|Poly Press|Mod Wheel|Breath Ctl|Wheel 3|"
        "Foot Ctl|Sustain|Soft Pedal|Knob 1|Knob 2|Knob 3|Knob 4|Knob 5|Knob 6|Bus A|Bus B|Gate|Legato|Vel|Off Vel|"
        "Key|Pitch|Constant|Alternate|Random",
        -1);
    return &type;
}

// The entries before Switch repeat the source list in the same order, because updateMode passes a
// via below kSwitch to classOf as a source number.
const vqParameterTypeString* ModMatrix::typeVias()
{
    static const vqParameterTypeString type(
        "-|LFO 1|LFO 2|LFO 3|LFO 4|Filt Env|Amp Env|Pitch Bend|Aftertouch|Poly Press|Mod Wheel|Breath Ctl|Wheel 3|"
        "Foot Ctl|Sustain|Soft Pedal|Knob 1|Knob 2|Knob 3|Knob 4|Knob 5|Knob 6|Bus A|Bus B|Gate|Legato|Vel|Off Vel|"
        "Key|Pitch|Constant|Alternate|Random|Switch|Offset|Scale|Clip +|Clip -|Drive|Wrap|X-Fade|Curve|Exp|Quantize|"
        "S&H|Drift|Fade In|Fade Out|Lag|Smooth|Peak Hold",
        -1);
    return &type;
}

const vqParameterTypeString* ModMatrix::typeDestinations()
{
    static const vqParameterTypeString type(
        "-|Delay|Pitch|Cutoff|Reso|Amp|Pan|Filt Attack|Filt Hold|Filt Decay|Filt Release|Amp Attack|Amp Hold|"
        "Amp Decay|Amp Release|LFO 3 Rate|LFO 4 Rate|Bus A|Bus B",
        -1);
    return &type;
}

const vqParameterTypeString* ModMatrix::typeZones()
{
    static const vqParameterTypeString type(
        "1/2|2/2|1/3|2/3|3/3|1/4|2/4|3/4|4/4|1/5|2/5|3/5|4/5|5/5|1/6|2/6|3/6|4/6|5/6|6/6", -1);
    return &type;
}

const ModMatrixRow::vqParameterTypeExpInf* ModMatrix::typeTime()
{
    static const ModMatrixRow::vqParameterTypeExpInf type;
    return &type;
}

namespace {

const vqParameterTypeSquared* typeGain()
{
    static const vqParameterTypeSquared type("x", "%.2f", 1.0f, 10.0f);
    return &type;
}

const vqParameterTypeInt* typeSteps()
{
    static const vqParameterTypeInt type("%d", "steps", 2, 30, 1);
    return &type;
}

const vqParameterTypeFloat* typeBipolarPercent()
{
    static const vqParameterTypeFloat type("%", "%+.1f", -100.0f, 100.0f);
    return &type;
}

const vqParameterTypeBiSquared* typeSemitones()
{
    static const vqParameterTypeBiSquared type("semi", "%+.2f", -12.0f, 12.0f);
    return &type;
}

} // namespace

ModMatrix::SourceClass ModMatrix::classOf(int source)
{
    switch (source) {
    case kLfo1: case kLfo2: case kLfo3: case kLfo4: case kBusA: case kBusB: case kRandom: return kBipolar;
    case kPitchBend: case kKey: case kPitch: return kPitchLike;
    default: return kUnipolar;
    }
}

// Square law around the centre, for fine control near zero. The ends give 0.25 * 4 ln 2 = ln 2,
// one octave as a log ratio; v = 0.75 gives a quarter of that, 3 semitones.
float ModMatrix::pitchAmount(float v)
{
    const float d = v - 0.5f;
    return d * std::fabs(d) * kFourLn2;
}

// The signed fourth power leaves the middle nearly linear and steepens the ends: v = 0.75 gives
// about 2.14, v = 1 about 7.6.
float ModMatrix::cutoffAmount(float v)
{
    const float x = 2.0f * v - 1.0f;
    const float x4 = x * x * x * x;
    return kCutoffScale * (x + (x < 0.0f ? -x4 : x4));
}

float ModMatrix::bipolarAmount(float v)
{
    return 2.0f * v - 1.0f;
}

// Spans about -2.3 to 2.3, which is ln 0.1 to ln 10.
float ModMatrix::rateAmount(float v)
{
    return (v - 0.5f) * kRateScale;
}

float ModMatrix::mapAmount(int destination, float v)
{
    switch (destination) {
    case kPitchDest: return pitchAmount(v);
    case kCutoff: return cutoffAmount(v);
    case kLfo3Rate: case kLfo4Rate: return rateAmount(v);
    default: return bipolarAmount(v);
    }
}

// A zero, negative or non-finite rate is ignored and the previous one stays. The logarithm is
// stored so that opRate needs a single exp.
void ModMatrix::setControlRate(float rate)
{
    if (!(rate > 0.0f) || !std::isfinite(rate))
        return;
    controlRate = rate;
    logRateBase = std::log(kHundred / rate);
}

// Step per call, equal to (100 / rate) * 0.0001^v. At a rate of 1000, v = 0.5 gives 0.001, so a
// ramp from 0 to 1 takes 1000 calls.
float ModMatrix::opRate(float v) const
{
    if (v > kInfiniteFrom)
        return 0.0f;
    return std::exp(kLogTimeScale * v + logRateBase);
}

// Below 0.25 the setting counts double, which meets opRate at the knee and reaches ten times its
// fastest step at v = 0.
float ModMatrix::opRateFast(float v) const
{
    if (v < kFastKnee)
        v = 2.0f * v - kFastKnee;
    return opRate(v);
}

// Encodes how the row acts. Operation rows carry their via number, raised by kMultiplicative for
// kAmp and by a second kMultiplicative when a bipolar or pitch-like signal is involved;
// prepareRoute tests these thresholds. Rows without an operation get 0, 1 or 2 from their signal
// classes, and prepareRoute gives them the direct form whichever it is.
void ModMatrix::updateMode(ModMatrixRow& row)
{
    row.mode = row.via >= kSwitch ? row.via : 0;
    if (row.destination != kAmp)
        return;
    const SourceClass sourceClass = classOf(row.source);
    const bool viaIsSource = row.via > kNoSource && row.via < kSwitch;
    // Without a source as via, the row's own class is used, so the comparison further down cannot
    // report a mismatch.
    const SourceClass viaClass = viaIsSource ? classOf(row.via) : sourceClass;
    const bool bipolar = sourceClass == kBipolar || viaClass == kBipolar;
    const bool pitchLike = sourceClass == kPitchLike || viaClass == kPitchLike;
    if (row.via >= kSwitch) {
        row.mode = row.via + kMultiplicative + (bipolar || pitchLike ? kMultiplicative : 0);
        return;
    }
    if (bipolar || sourceClass != viaClass)
        row.mode = 1;
    else if (sourceClass == kUnipolar)
        row.mode = 2;
    else
        row.mode = 0;
}

// Keeps rowsInUse one past the last row that has a destination. With rows 0 and 3 assigned it is
// 4; clearing row 3 walks back over the empty rows 2 and 1 and leaves 1. Clearing a row in the
// middle changes nothing.
void ModMatrix::updateRowsInUse(int r)
{
    if (rows[r].destination != kNoDestination) {
        rowsInUse = std::max(rowsInUse, r + 1);
        return;
    }
    if (r + 1 != rowsInUse)
        return;
    int used = r;
    while (used > 0 && rows[used - 1].destination == kNoDestination)
        --used;
    rowsInUse = used;
}

// The index is row * kFieldsPerRow + field. List fields take step, clamped to their range, and the
// others take v. An index out of range is ignored.
void ModMatrix::setRowParameter(int index, int step, float v)
{
    if (index < 0 || index >= kParameterCount)
        return;
    const int r = index / kFieldsPerRow;
    ModMatrixRow& row = rows[r];
    switch (index % kFieldsPerRow) {
    case kSourceField: row.source = std::clamp(step, 0, kSourceCount - 1); break;
    case kViaField: row.via = std::clamp(step, 0, kViaCount - 1); break;
    case kViaParameterField: row.viaParameter = v; break;
    case kDestinationField:
        row.destination = std::clamp(step, 0, destinationCount - 1);
        // The amount's curve depends on the destination, so the stored raw amount is mapped again
        // here, after the new destination is set.
        row.mappedAmount = mapAmount(row.destination, row.amount);
        updateRowsInUse(r);
        break;
    case kAmountField:
        row.amount = v;
        row.mappedAmount = mapAmount(row.destination, v);
        break;
    default: break;
    }
    updateMode(row);
    ++changeCounter;
}

// The type of the via parameter depends on the row's via, and that of the amount on its
// destination, so an answer holds only until those fields change. A bad index still gets a valid
// type.
const vqParameterType* ModMatrix::getParameterType(int index) const
{
    if (index < 0 || index >= kParameterCount)
        return typeBipolarPercent();
    const ModMatrixRow& row = rows[index / kFieldsPerRow];
    switch (index % kFieldsPerRow) {
    case kSourceField: return typeSources();
    case kViaField: return typeVias();
    case kViaParameterField:
        switch (row.via) {
        case kScale: case kDrive: case kWrap: return typeGain();
        case kCrossfade: return typeZones();
        case kQuantize: return typeSteps();
        default: return row.via >= kSampleHold ? typeTime() : typeBipolarPercent();
        }
    case kDestinationField: return typeDestinations();
    default: return row.destination == kPitchDest ? typeSemitones() : typeBipolarPercent();
    }
}

void ModMatrix::setDestinationCount(int count)
{
    destinationCount = std::clamp(count, static_cast<int>(kDestinationCount), kDestinationCount + 1);
}

void ModMatrix::prepareRoute(ModRoute& route, int r, float scaledAmount, const float* x, const float* w,
                             float* destination) const
{
    prepareRoute(route, rows[r], scaledAmount, x, w, destination);
}

void ModMatrix::prepareRoute(ModRoute& route, const ModMatrixRow& row, float scaledAmount, const float* x,
                             const float* w, float* destination) const
{
    route.x = x;
    route.w = w != nullptr ? w : &kNoVia;
    route.dest = destination;
    route.a = scaledAmount;
    const float v = row.viaParameter;
    // Running state is reset only when the via differs from the last preparation, so changing a
    // setting does not restart a fade or jump a smoother. The direct form is recorded too, so
    // returning from it to an operation starts afresh.
    const bool switched = route.preparedVia != row.via;
    route.preparedVia = row.via;

    if (row.via < kSwitch) {
        route.operation = nullptr;
        route.p = bipolarAmount(v);
        route.b = 0.0f;
        return;
    }
    const int op = row.via - kSwitch;
    const bool multiply = row.mode >= kMultiplicative;
    route.operation = multiply ? kMultiplicativeForms[op] : kAdditive[op];
    const bool extra = row.mode >= 2 * kMultiplicative;
    // Keeps the gain at 1 for its strongest source value. An amount of 0.5 gives b = 0.5, so a
    // source of 1 yields 1. A negative amount uses b = 1, where a source of 0 yields 1, unless the
    // source can swing below zero.
    route.b = route.a >= 0.0f || extra ? 1.0f - std::fabs(route.a) : 1.0f;

    const float source = x != nullptr ? *x : 0.0f;
    switch (row.via) {
    // The threshold stops at 0.99 either way, so a source at full scale can still cross it.
    case kSwitch: route.p = kSwitchScale * v - kSwitchOffset; break;
    case kOffset: case kClipPlus: case kClipMinus: route.p = bipolarAmount(v); break;
    case kScale: case kDrive: case kWrap: route.p = kGainSquareScale * v * v + 1.0f; break;
    case kCrossfade: {
        const int zone = std::clamp(static_cast<int>(kZoneSteps * v + 0.5f), 0, kZoneCount - 1);
        route.s1 = kZoneCentres[zone];
        // The factor 0.618 cancels against the cut-off in yCrossfade, so the bump ends at a
        // distance of 1 / kZoneWidths[zone] from its centre.
        route.p = kZoneHalfWidth * kZoneWidths[zone];
        break;
    }
    case kCurve:
        route.p = std::fabs(2.0f * v - 1.0f);
        route.s1 = v >= 0.5f ? 1.0f : 0.0f;
        break;
    case kExp: route.p = rateAmount(v); break;
    case kQuantize: {
        const int k = static_cast<int>(kQuantizeSteps * v + 0.5f);
        // Gives k + 2 levels over -1..1. The epsilon keeps a source of exactly 1 from opening an
        // extra level: for k = 0, floor(0.999999) is 0, not 1.
        route.p = static_cast<float>(k + 2) * 0.5f - kQuantizeEpsilon;
        route.s1 = (k % 2) != 0 ? 0.5f : 0.0f;
        // The outermost level is (k + 1) / 2, so this brings it back to the original amount. b was
        // taken from the unscaled amount before this and still matches.
        route.a *= 2.0f / static_cast<float>(k + 1);
        break;
    }
    case kSampleHold:
        route.p = opRate(v);
        // An expired counter makes the first call take a sample at once.
        if (switched)
            route.s1 = 0.0f;
        break;
    case kDrift:
        route.p = opRateFast(v);
        if (switched)
            route.s1 = route.s2 = randomBipolar();
        break;
    case kFadeIn:
        route.p = opRate(v);
        if (switched)
            route.s1 = 0.0f;
        break;
    case kFadeOut:
        route.p = opRate(v);
        if (switched)
            route.s1 = 1.0f;
        break;
    case kLag: case kSmooth:
        route.p = opRateFast(v);
        // Starting at the present source value avoids a glide from whatever the previous operation
        // left in s1.
        if (switched)
            route.s1 = source;
        break;
    case kPeakHold:
        route.p = 2.0f * opRateFast(v);
        if (switched)
            route.s1 = source;
        break;
    default: break;
    }
}

} // namespace Ysk::Z5M
