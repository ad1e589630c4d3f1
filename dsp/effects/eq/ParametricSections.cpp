/*
 * Turns normalised equaliser parameters into filter band settings and draws the response they
 * give. The owner stores a value, calls selectShape to choose the gain and Q ranges, then apply,
 * which sets up the whole section the parameter belongs to and publishes a snapshot of the bands.
 * computeCurve works from the latest snapshot rather than the live bands, so it can run on another
 * thread than apply. Between beginPrepare and endPrepare smoothing is off and nothing is
 * published.
 */
#include "dsp/effects/eq/ParametricSections.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/base/Z5Effect.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/effects/eq/EqValueTypes.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Ysk::Z5M {

namespace {

namespace Types = EqValueTypes;

constexpr std::uint32_t kListFlag = 2;

// Low and high cut designs per slope: section A and B types (first order, second order) and dampings.
struct CutDesign {
    // False makes section A first order; its damping is still passed to setup.
    bool aSecondOrder;
    float aDamping;
    // Section B runs only for the two steeper slopes and is second order whenever it runs.
    bool bOn;
    float bDamping;
};
constexpr float kSecondOrderDamping = 1.414f;
// Indexed by the step of the slope parameter. A first-order section gives 6 dB per octave and a
// second-order one 12, so 18 dB is first order plus second order and 24 dB is two second orders.
constexpr CutDesign kCutDesigns[4] = {
    {false, kSecondOrderDamping, false, kSecondOrderDamping}, // 6 dB
    {true, kSecondOrderDamping, false, kSecondOrderDamping},  // 12 dB
    {false, kSecondOrderDamping, true, 1.111f},               // 18 dB
    {true, 1.847759f, true, 0.7653669f},                      // 24 dB: 2 cos(π/8), 2 cos(3π/8)
};

struct TableSet {
    std::array<vqParameterInfo, ParametricSections::kNumParameters> rows;
};

// The two layouts differ only in the on/off type and the list flags. Rows must follow the
// parameter enum, since they are looked up by parameter number.
TableSet buildTable(bool surround)
{
    const vqParameterType* onOff = surround ? static_cast<const vqParameterType*>(Z5Effect::typeOutIn())
                                            : Types::offOn();
    const std::uint32_t listFlags = surround ? 0 : kListFlag;
    TableSet t { parameterTable<ParametricSections::kNumParameters>({
        param("LowCutFreq").named("Low Cut Freq").type(Types::frequency20To8000()),
        param("LowCutType").named("Low Cut Type").type(Types::slopes()).byDefault(0.4f).flags(listFlags),
        param("LowCutIn").named("Low Cut").type(onOff),
        param("LowFreq").named("Low Freq").type(Types::frequency20To1000()).byDefault(0.4114f),
        param("LowGain").named("Low Gain").type(Types::gain12()).byDefault(0.5f),
        param("LowQ").named("Low Q").type(Types::shelfQ()).byDefault(0.57f),
        param("LowType").named("Low Type").type(Types::shapes()).flags(listFlags),
        param("LowIn").named("Low").type(onOff).byDefault(1.0f),
        param("LowMidFreq").named("Low Mid Freq").type(Types::frequency40To8000()).byDefault(0.3038f),
        param("LowMidGain").named("Low Mid Gain").type(Types::gain18()).byDefault(0.5f),
        param("LowMidQ").named("Low Mid Q").type(Types::bellQ()).byDefault(0.2839f),
        param("LowMidIn").named("Low Mid").type(onOff).byDefault(1.0f),
        param("HighMidFreq").named("High Mid Freq").type(Types::frequency120To16000()).byDefault(0.575f),
        param("HighMidGain").named("High Mid Gain").type(Types::gain18()).byDefault(0.5f),
        param("HighMidQ").named("High Mid Q").type(Types::bellQ()).byDefault(0.2839f),
        param("HighMidIn").named("High Mid").type(onOff).byDefault(1.0f),
        param("HighFreq").named("High Freq").type(Types::frequency1200To20000()).byDefault(0.5721f),
        param("HighGain").named("High Gain").type(Types::gain12()).byDefault(0.5f),
        param("HighQ").named("High Q").type(Types::shelfQ()).byDefault(0.57f),
        param("HighType").named("High Type").type(Types::shapes()).flags(listFlags),
        param("HighIn").named("High").type(onOff).byDefault(1.0f),
        param("HighCutFreq").named("High Cut Freq").type(Types::frequency120To20000()).byDefault(1.0f),
        param("HighCutType").named("High Cut Type").type(Types::slopes()).byDefault(0.4f).flags(listFlags),
        param("HighCutIn").named("High Cut").type(onOff),
        param("Gain").named("Output").type(Types::gain20()).byDefault(0.5f),
    }) };
    return t;
}

// The threshold itself counts as on.
bool isOn(float v)
{
    return v >= ParametricSections::kOnThreshold;
}

} // namespace

const vqParameterInfo* ParametricSections::table(bool surround)
{
    // Both tables are built on the first call, guarded by the language against concurrent first
    // calls, and live until the program ends, so callers may keep the pointers.
    static const TableSet plain = buildTable(false);
    static const TableSet fiveChannel = buildTable(true);
    return surround ? fiveChannel.rows.data() : plain.rows.data();
}

void ParametricSections::addShapeVariants(InstanceDescriptors& holder, const vqParameterInfo* rows)
{
    for (int index : {kLowGain, kHighGain, kLowQ, kHighQ}) {
        const bool isGain = index == kLowGain || index == kHighGain;
        // Both variants start as copies of the row, so only the value type differs between them.
        // Shelf goes in before bell because selectShape uses the shape step as the variant number.
        vqParameterInfo shelf = rows[index];
        shelf.type = isGain ? static_cast<const vqParameterType*>(Types::gain12()) : Types::shelfQ();
        vqParameterInfo bell = rows[index];
        bell.type = isGain ? static_cast<const vqParameterType*>(Types::gain18()) : Types::bellQ();
        holder.addVariant(index, shelf); // variant kShelf
        holder.addVariant(index, bell);  // variant kBell
    }
}

bool ParametricSections::selectShape(InstanceDescriptors& holder, int index, const float* values)
{
    // Checks the whole band range, not just the type, so a gain or Q that arrives before the type
    // is already read in the range of the stored shape.
    if (index >= kLowFreq && index <= kLowIn) {
        const int shape = Types::shapes()->toStep(values[kLowType]);
        holder.select(kLowGain, shape);
        holder.select(kLowQ, shape);
    } else if (index >= kHighFreq && index <= kHighIn) {
        const int shape = Types::shapes()->toStep(values[kHighType]);
        holder.select(kHighGain, shape);
        holder.select(kHighQ, shape);
    }
    // True for any write to a shape parameter, even one that leaves the shape as it was.
    return index == kLowType || index == kHighType;
}

void ParametricSections::beginPrepare(float sampleRate)
{
    // Zero, negative and NaN rates all fail the comparison and fall back to the default, which
    // keeps the division by rate in apply valid.
    rate = sampleRate > 0.0f ? sampleRate : EQBand::kDefaultSampleRate;
    // Holds back publishing while the parameters are applied one by one, so a curve reader does
    // not see a half-prepared set of bands.
    preparing = true;
    gain.prepare(rate);
    gain.setSmooth(false);
    for (EQBand& band : bands) {
        band.prepare(rate);
        band.setSmooth(false);
    }
}

void ParametricSections::endPrepare()
{
    gain.setSmooth(true);
    for (EQBand& band : bands)
        band.setSmooth(true);
    // Must be cleared before publishing, because publishResponse returns at once while it is set.
    preparing = false;
    publishResponse();
}

void ParametricSections::publishResponse()
{
    if (preparing)
        return;
    Response& next = responses.spare();
    next.rate = rate;
    // Every band is copied, not only the changed one, since the spare may hold an older state. The
    // rate goes along because the curve needs the one the bands were set up for.
    std::copy(std::begin(bands), std::end(bands), std::begin(next.bands));
    responses.publish();
}

void ParametricSections::apply(int index, const float* v, const InstanceDescriptors& holder,
                               const vqParameterType* lowMidType)
{
    // Converts Hz to a fraction of Nyquist: at 48000 Hz, 1000 Hz becomes 1000 × 2 / 48000 ≈ 0.042.
    const float toNyquist = 2.0f / rate;
    // Reads through the selected variant, so the same normalised gain gives a different plain gain
    // for a shelf and a bell.
    const auto plain = [&](int i) { return holder.find(i)->type->toPlain(v[i]); };
    const auto setupCut = [&](Section a, Section b, int freq, int slope, int in, bool low) {
        // The clamp keeps the step inside the four designs.
        const CutDesign& design = kCutDesigns[std::clamp(Types::slopes()->toStep(v[slope]), 0, 3)];
        const bool on = isOn(v[in]);
        const float f = (low ? Types::frequency20To8000() : Types::frequency120To20000())->toPlain(v[freq]) * toNyquist;
        const int firstOrder = low ? EQBand::kFirstOrderHighpass : EQBand::kFirstOrderLowpass;
        const int secondOrder = low ? EQBand::kHighpass : EQBand::kLowpass;
        bands[a].setup(design.aSecondOrder ? secondOrder : firstOrder, on, f, design.aDamping, 0.0f);
        // Section B is set up on every call, so going from 24 dB to 12 dB switches it off instead
        // of leaving it in the signal.
        bands[b].setup(secondOrder, on && design.bOn, f, design.bDamping, 0.0f);
    };
    const auto setupBell = [&](Section s, int freq, const vqParameterType* freqType) {
        // Relies on the row order frequency, gain, Q, in: freq + 1, + 2 and + 3. Damping is the
        // inverse of Q, so a Q of 2 gives 0.5.
        bands[s].setup(EQBand::kPeaking, isOn(v[freq + 3]), freqType->toPlain(v[freq]) * toNyquist,
                       1.0f / Types::bellQ()->toPlain(v[freq + 2]), Types::gain18()->toPlain(v[freq + 1]));
    };
    const auto setupShelfOrBell = [&](Section s, int freq, int gainIndex, int q, int shape, int in, int shelfType,
                                      const vqParameterType* freqType) {
        // A bell uses the peaking type in either band; otherwise the caller's low or high shelf
        // type applies.
        const bool bell = Types::shapes()->toStep(v[shape]) == kBell;
        bands[s].setup(bell ? static_cast<int>(EQBand::kPeaking) : shelfType, isOn(v[in]), freqType->toPlain(v[freq]) * toNyquist,
                       1.0f / plain(q), plain(gainIndex));
    };

    // Each group of parameters is contiguous, so a range test finds the section. The whole section
    // is then rebuilt from the value array, which must already hold the new value.
    if (index >= kLowCutFreq && index <= kLowCutIn)
        setupCut(kLowCutA, kLowCutB, kLowCutFreq, kLowCutType, kLowCutIn, true);
    else if (index >= kHighCutFreq && index <= kHighCutIn)
        setupCut(kHighCutA, kHighCutB, kHighCutFreq, kHighCutType, kHighCutIn, false);
    else if (index >= kLowFreq && index <= kLowIn)
        setupShelfOrBell(kLowBand, kLowFreq, kLowGain, kLowQ, kLowType, kLowIn, EQBand::kLowShelf,
                         Types::frequency20To1000());
    else if (index >= kHighFreq && index <= kHighIn)
        setupShelfOrBell(kHighBand, kHighFreq, kHighGain, kHighQ, kHighType, kHighIn, EQBand::kHighShelf,
                         Types::frequency1200To20000());
    else if (index >= kLowMidFreq && index <= kLowMidIn)
        setupBell(kLowMidBand, kLowMidFreq, lowMidType);
    else if (index >= kHighMidFreq && index <= kHighMidIn)
        setupBell(kHighMidBand, kHighMidFreq, Types::frequency120To16000());
    else if (index == kGain)
        gain.setGain(Types::gain20()->toPlain(v[kGain]));
    publishResponse();
}

bool ParametricSections::hasPendingWork() const
{
    // A change counts from the moment it is waiting, not only once its ramp has begun.
    if (gain.isRamping() || gain.hasPendingChange())
        return true;
    for (const EQBand& band : bands)
        if (band.isRamping() || band.hasPendingChange())
            return true;
    return false;
}

// The entries are indices into bands; the gain stage is not asked.
bool ParametricSections::hasPendingWork(const int* sections, int count) const
{
    for (int i = 0; i < count; ++i) {
        const EQBand& band = bands[sections[i]];
        if (band.isRamping() || band.hasPendingChange())
            return true;
    }
    return false;
}

void ParametricSections::computeCurve(float* curve, float* grid, int last, float fLow, float fHigh)
{
    // Takes over the latest published snapshot, which then serves the whole drawing, so rate and
    // bands belong together.
    responses.adopt();
    const Response& response = responses.current();
    // Both arrays are written from 0 to last inclusive and need room for last + 1 values.
    last = std::clamp(last, kMinCurveLast, kMaxCurvePoints - 1);
    const float top = std::min(kCurveTopOfRate * response.rate, std::max(kCurveFloorHz, fHigh));
    // Raised to the floor, then held to top, so the ratio below cannot fall under 1. If the two
    // meet, every point has the same frequency.
    const float bottom = std::min(std::max(kCurveFloorHz, fLow), top);
    // Even steps on a logarithmic axis: with top at 1000 times bottom and last = 100, each point
    // is 1000^(1/100) ≈ 1.072 times the one before.
    const double ratio = std::exp(std::log(static_cast<double>(top) / bottom) / last);
    double x = 2.0 * bottom / response.rate;
    for (int i = 0; i <= last; ++i) {
        grid[i] = static_cast<float>(x);
        x *= ratio;
    }
    // Starts at unity because the bands multiply: magnitudes of 2 and 0.5 give 1, or 0 dB. With no
    // active band the curve is flat. The output gain is not part of the snapshot and does not
    // shift the curve.
    std::fill(curve, curve + last + 1, 1.0f);
    for (const EQBand& band : response.bands) {
        if (!band.isActiveTarget())
            continue;
        band.getMagnitudes(grid, magnitudes, last);
        for (int i = 0; i <= last; ++i)
            curve[i] *= magnitudes[i];
    }
    // The floor keeps the logarithm finite where a cut brings the product to zero.
    for (int i = 0; i <= last; ++i)
        curve[i] = DspMath::gainToDecibels(std::max(kMagnitudeFloor, curve[i]));
}

} // namespace Ysk::Z5M
