/*
 * Turns stereo input into a reverb: the input width is set first, then the signal is pre-delayed,
 * fed to early reflections and a feedback tail, mixed, run through an EQ and a compressor, and
 * blended with the untouched input. setParameter translates normalised values into gain targets
 * and module settings, while processPiece glides the gains towards those targets frame by frame.
 * prepare has to run first, because process passes the input through until a block size is known.
 * Peaks for the meters, the damping frequencies and the loop normalisation travel between threads
 * as atomics, and idle does the normalisation work that a damping change asks for.
 */
#include "dsp/effects/reverbs/AlgorithmicReverb.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/blocks/PreparedChunks.h"
#include "dsp/effects/dynamics/Compressor.h"
#include "dsp/effects/eq/FourBandEQ.h"
#include "dsp/effects/modulation/DoubleVibrato.h"
#include "dsp/effects/reverbs/RoomReverbLaws.h"
#include "dsp/effects/reverbs/StereoReverb.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace AlgorithmicReverbHelpers {

// These follow the order of the constructor's addVariant calls, free first and synced second,
// because setParameter selects the Pre-Delay variant by this number.
constexpr int kFreeVariant = 0;
constexpr int kSyncVariant = 1;
constexpr int kMeterFloorDb = -100;
// Maps decibels to a meter position as db × 0.01 + 1, so the floor of -100 dB lands on 0 and 0 dB
// on 1.
constexpr float kMeterScale = 0.01f;
constexpr float kMeterRelax = 0.5f;
// The compressor's fixed settings (ratio, attack, release) and its indices.
constexpr int kCompressorThreshold = 2;
constexpr int kCompressorRatio = 3;
constexpr int kCompressorAttack = 4;
constexpr int kCompressorRelease = 5;
constexpr float kFixedRatio = 0.9f;
constexpr float kFixedAttack = 0.0f;
constexpr float kFixedRelease = 0.8f;
// The first vibrato's fast rate runs at this share of the second's, so their wobbles drift apart.
constexpr float kVibratoARateShare = 0.9f;
constexpr float kCompGainDb = 30.0f;
// These bounds serve both typeUnitSpread and the inverse mapping in applySize, so the two must
// keep using the same pair.
constexpr float kMinSpread = 0.011737143f;
constexpr float kMaxSpread = 0.4317878f;

// Indexed by the same size step as kSizeRows. The first three sizes share identical unit rows, and
// so do the last four, so within those groups this factor alone tells the sizes apart.
constexpr float kSizeFactors[AlgorithmicReverb::kSizes] = { 0.35f, 0.5f, 0.7f, 0.95f, 1.2f, 1.45f, 1.8f, 2.4f, 3.3f };
// Settings of the four tail units for one room size, in plain units: delays in metres as
// typeUnitDelay shows them, spreads within kMinSpread to kMaxSpread.
struct AlgorithmicSizeRow {
    float delays[4];
    float spreads[4];
};
constexpr AlgorithmicSizeRow kSizeRows[AlgorithmicReverb::kSizes] = {
    { { 38.7f, 64.5f, 66.8f, 54.8f }, { 0.0327f, 0.0243f, 0.0285f, 0.0243f } },
    { { 38.7f, 64.5f, 66.8f, 54.8f }, { 0.0327f, 0.0243f, 0.0285f, 0.0243f } },
    { { 38.7f, 64.5f, 66.8f, 54.8f }, { 0.0327f, 0.0243f, 0.0285f, 0.0243f } },
    { { 49.8f, 69.1f, 76.3f, 46.8f }, { 0.0789f, 0.0348f, 0.0327f, 0.0768f } },
    { { 49.8f, 69.1f, 73.8f, 46.8f }, { 0.0873f, 0.0348f, 0.0327f, 0.0768f } },
    { { 49.8f, 69.1f, 73.8f, 46.8f }, { 0.0747f, 0.0348f, 0.0327f, 0.0768f } },
    { { 49.8f, 69.1f, 73.8f, 46.8f }, { 0.0747f, 0.0348f, 0.0327f, 0.0768f } },
    { { 49.8f, 69.1f, 73.8f, 46.8f }, { 0.0747f, 0.0348f, 0.0327f, 0.0768f } },
    { { 49.8f, 69.1f, 73.8f, 46.8f }, { 0.0747f, 0.0348f, 0.0327f, 0.0768f } },
};
// Length of a division in quarter-note beats, in the order of the names in typeSyncDivisions: step
// 7 is "1/8" and gives 0.5, step 8 is "1/4T" and gives 0.6667. A change to one list needs the same
// change in the other.
constexpr float kSyncBeats[] = { 0.0f, 0.125f, 0.16666667f, 0.1875f, 0.25f, 0.33333334f, 0.375f, 0.5f, 0.6666667f, 0.75f, 1.0f };

// Like the other type functions here, this hands out the address of a function-local static, so
// the pointers stored in the parameter table stay valid and are the same for each instance.
const vqParameterTypedB* typeSendLevel()
{
    static const vqParameterTypedB type("dB", "%+.1f", -100.0f, 0.0f, "-Inf");
    return &type;
}
const vqParameterTypeFloat* typeERScale()
{
    static const vqParameterTypeFloat type("%", "%.2f", -50.0f, 400.0f);
    return &type;
}
const vqParameterTypeString* typeSizes()
{
    // The nine names must match kSizes and the row order of kSizeFactors and kSizeRows, since
    // applySize uses the step as a row index.
    static const vqParameterTypeString type("XXXS|XXS|XS|S|M|L|XL|XXL|XXXL", -1);
    return &type;
}
const vqParameterTypeString* typeSyncDivisions()
{
    static const vqParameterTypeString type("0|1/32|1/16T|1/32D|1/16|1/8T|1/16D|1/8|1/4T|1/8D|1/4", -1);
    return &type;
}
const vqParameterTypeSquared* typeLowDamping()
{
    static const vqParameterTypeSquared type("Hz", "%.0f", 10.0f, 2000.0f);
    return &type;
}
const vqParameterTypeSquared* typeHighDamping()
{
    static const vqParameterTypeSquared type("Hz", "%.0f", 500.0f, 30000.0f);
    return &type;
}
const vqParameterTypeCutBoost* typeEqGain()
{
    static const vqParameterTypeCutBoost type(-15.0f, 15.0f);
    return &type;
}
const vqParameterTypeExp* typeEqLow()
{
    static const vqParameterTypeExp type("Hz", nullptr, 20.0f, 1000.0f);
    return &type;
}
const vqParameterTypeExp* typeEqMid()
{
    static const vqParameterTypeExp type("Hz", nullptr, 40.0f, 16000.0f);
    return &type;
}
const vqParameterTypeExp* typeEqHigh()
{
    static const vqParameterTypeExp type("Hz", nullptr, 2000.0f, 20000.0f);
    return &type;
}
const vqParameterTypeExp* typeEqLowCut()
{
    static const vqParameterTypeExp type("Hz", nullptr, 10.0f, 1000.0f);
    return &type;
}
const vqParameterTypeExp* typeEqHighCut()
{
    static const vqParameterTypeExp type("Hz", nullptr, 200.0f, 20000.0f);
    return &type;
}
const vqParameterTypeQ* typeEqQ()
{
    static const vqParameterTypeQ type;
    return &type;
}
const vqParameterTypeFloat* typeCompGain()
{
    static const vqParameterTypeFloat type("", "%.2f", 0.0f, kCompGainDb);
    return &type;
}
const vqParameterTypeSquared* typeUnitDelay()
{
    static const vqParameterTypeSquared type("m", "%.1f", 1.0f, 500.0f);
    return &type;
}
const vqParameterTypeFloat* typeUnitSpread()
{
    static const vqParameterTypeFloat type("", "%.4f", kMinSpread, kMaxSpread);
    return &type;
}

// Row order is the parameter index. setParameter forwards the EQ rows to FourBandEQ by subtracting
// kFirstEQ, so they have to follow that effect's own order, and the last twelve rows must stay in
// threes (delay, spread, level) per tail unit.
const vqParameterInfo* algorithmicTable()
{
    const vqParameterType* percent = Z5Effect::typePercent();
    const vqParameterType* onOff = Z5Effect::typeOnOff();
    const vqParameterType* send = typeSendLevel();
    static const auto table = parameterTable<AlgorithmicReverb::kNumParameters>({
        param("PreDelay").named("Pre-Delay").type(Z5Effect::typeSquared()),
        param("Sync").type(onOff),
        param("InputWidth").named("Input Width").type(percent).byDefault(1.0f),
        param("ERInputDry").named("ER Input Direct").type(send),
        param("ERInputPreDel").named("ER Input Pre-Del").type(send).byDefault(1.0f),
        param("ERType").named("ER Type").type(StereoReverb::typeRoomTypes()).byDefault(0.5f),
        param("ERScale").named("ER Scale").type(typeERScale()).byDefault(0.1111f),
        param("InputDry").named("Tail Input Direct").type(send),
        param("InputPreDel").named("Tail Input Pre-Del").type(send).byDefault(1.0f),
        param("InputER").named("Tail Input ER").type(send),
        param("Size").named("Room Size").type(typeSizes()).byDefault(0.5f),
        param("GlobalFdbk").named("Decay").type(percent).byDefault(0.3f),
        param("APTap").named("Tail Distance").type(percent).byDefault(0.5f),
        param("APInternalFdbk").named("Tail Density").type(percent).byDefault(1.0f),
        param("APHPFreq").named("Tail Low Damping").type(typeLowDamping()).byDefault(0.1f),
        param("APLPFreq").named("Tail Early Damping").type(typeHighDamping()).byDefault(1.0f),
        param("GlobalLP").named("Tail Late Damping").type(typeHighDamping()).byDefault(1.0f),
        param("ModOn").named("Mod On").type(onOff),
        param("ModDepth").named("Mod Depth").type(percent).byDefault(0.5f),
        param("ModRate").named("Mod Rate").type(percent).byDefault(0.5f),
        param("TailMix").named("ER/Tail Mix").type(percent).byDefault(0.7f),
        param("Width").type(percent).byDefault(1.0f),
        param("Mix").type(percent).byDefault(0.3f),
        param("EQOn").named("EQ On").type(onOff),
        param("LowGain").named("EQ Low Gain").type(typeEqGain()).byDefault(0.5f),
        param("LowFreq").named("EQ Low Freq").type(typeEqLow()).byDefault(0.5f),
        param("MidGain").named("EQ Mid Gain").type(typeEqGain()).byDefault(0.5f),
        param("MidFreq").named("EQ Mid Freq").type(typeEqMid()).byDefault(0.5f),
        param("MidQ").named("EQ Mid Q").type(typeEqQ()).byDefault(0.5f),
        param("HiMidGain").named("EQ High Mid Gain").type(typeEqGain()).byDefault(0.5f),
        param("HiMidFreq").named("EQ High Mid Freq").type(typeEqMid()).byDefault(0.5f),
        param("HiMidQ").named("EQ High Mid Q").type(typeEqQ()).byDefault(0.5f),
        param("HighGain").named("EQ High Gain").type(typeEqGain()).byDefault(0.5f),
        param("HighFreq").named("EQ High Freq").type(typeEqHigh()).byDefault(0.5f),
        param("LowCut").named("EQ Low Cut").type(typeEqLowCut()),
        param("HighCut").named("EQ Hig hCut").type(typeEqHighCut()).byDefault(1.0f),
        param("CompOn").named("Comp On").type(onOff),
        param("CompThreshold").named("Comp Threshold").type(Z5Effect::typeFloat()).byDefault(0.5f),
        param("CompOutput").named("Comp Gain").type(typeCompGain()).byDefault(0.5f),
        param("AP_Delay1").type(typeUnitDelay()).byDefault(0.5f),
        param("AP_DelayMin1").type(typeUnitSpread()).byDefault(0.5f),
        param("AP_Level1").type(percent).byDefault(1.0f),
        param("AP_Delay2").type(typeUnitDelay()).byDefault(0.5f),
        param("AP_DelayMin2").type(typeUnitSpread()).byDefault(0.5f),
        param("AP_Level2").type(percent).byDefault(1.0f),
        param("AP_Delay3").type(typeUnitDelay()).byDefault(0.5f),
        param("AP_DelayMin3").type(typeUnitSpread()).byDefault(0.5f),
        param("AP_Level3").type(percent).byDefault(1.0f),
        param("AP_Delay4").type(typeUnitDelay()).byDefault(0.5f),
        param("AP_DelayMin4").type(typeUnitSpread()).byDefault(0.5f),
        param("AP_Level4").type(percent).byDefault(1.0f),
    });
    return table.data();
}

// Leaves the buffer zeroed in both branches. A buffer that already has the right size is cleared
// in place, so preparing again with the same block size and rate does not allocate here.
void resizeZeroed(std::vector<float>& buffer, std::int64_t size)
{
    if (buffer.size() != static_cast<std::size_t>(size))
        buffer.assign(static_cast<std::size_t>(size), 0.0f);
    else
        std::fill(buffer.begin(), buffer.end(), 0.0f);
}

} // namespace AlgorithmicReverbHelpers

// Builds the sub-effects with this object as their parent, then registers the parameters. The
// descriptors belong to the instance because Sync changes the Pre-Delay type of one reverb, while
// the static table is shared.
AlgorithmicReverb::AlgorithmicReverb(vqDSP_Parent* parent, vqStreamInfo* info)
    : Z5Effect(parent, info), eq(new FourBandEQ(this, info)), compressor(new Compressor(this, info)),
      vibratoA(new DoubleVibrato(this, info)), vibratoB(new DoubleVibrato(this, info))
{
    using namespace AlgorithmicReverbHelpers;
    // Driven sample by sample, with the fast rate mapped for that use.
    vibratoA->setData(DoubleVibrato::kExternalRateId, nullptr, 0);
    vibratoB->setData(DoubleVibrato::kExternalRateId, nullptr, 0);
    // The tail gets plain pointers; ownership of both vibratos stays with this object.
    tail.setVibratos(vibratoA.get(), vibratoB.get());
    for (int c = 0; c < 2; ++c) {
        inputPeak[c].store(0.0f, std::memory_order_relaxed);
        outputPeak[c].store(0.0f, std::memory_order_relaxed);
    }
    eqSlot.module = eq.get();
    compressorSlot.module = compressor.get();
    const vqParameterInfo& preDelayRow = algorithmicTable()[kPreDelay];
    descriptors.addVariant(kPreDelay, preDelayRow);
    // A copy of the row with another type, so name and default stay the same when Sync swaps the
    // variant.
    vqParameterInfo synced = preDelayRow;
    synced.type = typeSyncDivisions();
    descriptors.addVariant(kPreDelay, synced);
    declareParameters(algorithmicTable(), kNumVisible, kNumParameters);
    useInstanceDescriptors(descriptors);
}

AlgorithmicReverb::~AlgorithmicReverb() = default;

// The EQ curve reports data after an EQ parameter has changed and until getData fetches it. Other
// ids report true at once, unknown ones included, for which getData then returns null.
bool AlgorithmicReverb::hasData(std::uint32_t id)
{
    return id != kEqCurveId || eqCurveChanged.load(std::memory_order_acquire);
}

// Lock-free maximum. A failed exchange reloads held, so the loop tries again only while value is
// still larger, and a higher peak stored meanwhile is not overwritten. A NaN compares false and
// leaves the peak alone.
void AlgorithmicReverb::raisePeak(std::atomic<float>& peak, float value)
{
    float held = peak.load(std::memory_order_relaxed);
    while (value > held && !peak.compare_exchange_weak(held, value, std::memory_order_relaxed))
        ;
}

// Reading has a side effect, as the held peak decays per read and not per unit of time. A peak of
// 0.1 is -20 dB and returns 0.8, leaving 0.05 behind for the next read.
float AlgorithmicReverb::readMeter(std::atomic<float>& peak, int slot)
{
    using namespace AlgorithmicReverbHelpers;
    // The peak halves at each read: exchanged, so that a block's new peak is never lost.
    float held = peak.load(std::memory_order_relaxed);
    while (!peak.compare_exchange_weak(held, held * kMeterRelax, std::memory_order_relaxed))
        ;
    // Zero has no finite decibel value, so silence goes straight to the floor. There is no upper
    // clamp: a peak above 1.0 gives a meter value above 1.
    const float db = held > 0.0f ? std::max(DspMath::gainToDecibels(held), static_cast<float>(kMeterFloorDb))
                                 : static_cast<float>(kMeterFloorDb);
    meterValues[slot] = db * kMeterScale + 1.0f;
    return meterValues[slot];
}

// Meter ids return a pointer into meterValues, which the next read of the same id overwrites, so
// the caller should copy the float. For an unknown id the size is set to 0 and null is returned.
void* AlgorithmicReverb::getData(std::uint32_t id, std::int64_t* size)
{
    int slot = -1;
    std::atomic<float>* peak = nullptr;
    switch (id) {
    case kEqCurveId:
        // Cleared before the curve is fetched, so that an EQ change arriving during the fetch
        // raises the flag again instead of being lost.
        eqCurveChanged.store(false, std::memory_order_release);
        return eq->getData(id, size);
    case kReductionMeterId: return compressor->getData(id, size);
    case kInputMeterLeftId: slot = 0, peak = &inputPeak[0]; break;
    case kInputMeterRightId: slot = 1, peak = &inputPeak[1]; break;
    case kOutputMeterLeftId: slot = 2, peak = &outputPeak[0]; break;
    case kOutputMeterRightId: slot = 3, peak = &outputPeak[1]; break;
    default:
        if (size != nullptr)
            *size = 0;
        return nullptr;
    }
    readMeter(*peak, slot);
    if (size != nullptr)
        *size = static_cast<std::int64_t>(sizeof(float));
    return &meterValues[slot];
}

// Computes the delay in samples but does not move the read position; processPiece picks the target
// up when its current crossfade ends. Free mode converts milliseconds, so 20 ms at 48 kHz is 960
// samples. Synced to 1/8 with 24000 samples per beat it is 12000, before the limit below. Sync
// without stream info gives 0.
void AlgorithmicReverb::updatePreDelayTarget()
{
    using namespace AlgorithmicReverbHelpers;
    const float rate = getRateOrDefault();
    std::int64_t target = 0;
    if (!syncOn) {
        target = static_cast<std::int64_t>(typeSquared()->toPlain(values[kPreDelay]) * rate * 0.001f);
    } else if (streamInfo != nullptr) {
        const int step = std::clamp(typeSyncDivisions()->toStep(values[kPreDelay]), 0, 10);
        // A tempo that is infinite or NaN counts as no delay, and the cap of 1.0e9 on the next
        // line keeps the product in a range the integer conversion can hold.
        const double spb = std::isfinite(streamInfo->samplesPerBeat) ? streamInfo->samplesPerBeat : 0.0;
        target = static_cast<std::int64_t>(std::min(static_cast<double>(kSyncBeats[step]) * spb, 1.0e9));
    }
    // The ring is read with a single wrap, so the offset has to stay below its length. This is
    // also why prepare sets preDelayLength before it applies the stored values.
    if (preDelayLength > 0 && target >= preDelayLength)
        target = preDelayLength - 1;
    preDelayTarget = static_cast<std::int32_t>(std::max<std::int64_t>(target, 0));
}

// A free pre-delay is given in milliseconds and does not depend on the tempo.
void AlgorithmicReverb::tempoChanged(std::uint32_t, double)
{
    if (syncOn)
        updatePreDelayTarget();
}

// Leaves the normalisation to idle. The release store pairs with the exchange there, so idle sees
// the frequency that was stored just before this call.
void AlgorithmicReverb::dampingChanged()
{
    dampingPending.store(true, std::memory_order_release);
}

// Choosing a size writes the twelve unit parameters through setParameter, so values and the tail
// stay in step, and any unit settings made before are replaced, with the levels going back to 1.
void AlgorithmicReverb::applySize(float v)
{
    using namespace AlgorithmicReverbHelpers;
    const int row = std::clamp(typeSizes()->toStep(v), 0, kSizes - 1);
    sizeFactor = kSizeFactors[row];
    tail.setSizeFactor(sizeFactor);
    for (int k = 0; k < 4; ++k) {
        const int first = kFirstUnit + 3 * k;
        setParameter(first, typeUnitDelay()->fromPlain(kSizeRows[row].delays[k]));
        // Inverse of the linear range of typeUnitSpread: a spread of 0.0327 becomes 0.02096 /
        // 0.42005, about 0.0499.
        setParameter(first + 1, (kSizeRows[row].spreads[k] - kMinSpread) / (kMaxSpread - kMinSpread));
        setParameter(first + 2, 1.0f);
        // The observer hears about a unit after its three values are stored, because these
        // parameters changed without its asking.
        if (observer != nullptr)
            for (int index = first; index < first + 3; ++index)
                observer->notify(this, ObserverEvent::kParameterChanged, index, nullptr, 0, values[index]);
    }
    lengthsChanged = true;
}

// The base class stores the value first and the rest works from values[index]. Gains get only a
// target here, so a change is heard as a glide in processPiece and not as a jump.
void AlgorithmicReverb::setParameter(int index, float value)
{
    using namespace AlgorithmicReverbHelpers;
    Z5Effect::setParameter(index, value);
    if (index < 0 || index >= kNumParameters)
        return;
    const float v = values[index];
    // The flag is raised after the EQ has the new value, so whoever sees it fetches a curve that
    // includes the change.
    if (index >= kFirstEQ && index <= kLastEQ) {
        eq->setParameter(index - kFirstEQ, v);
        eqCurveChanged.store(true, std::memory_order_release);
        return;
    }
    // Splits the offset into unit and field: offset 7 is unit 2, field 1, its spread. setUnit
    // takes delay and spread together, so changing one reads the other from its neighbouring slot.
    // Metres divided by the speed of sound give seconds.
    if (index >= kFirstUnit) {
        const int k = (index - kFirstUnit) / 3;
        switch ((index - kFirstUnit) % 3) {
        case 0: tail.setUnit(k, typeUnitDelay()->toPlain(v) / kSpeedOfSound, typeUnitSpread()->toPlain(values[index + 1])); break;
        case 1: tail.setUnit(k, typeUnitDelay()->toPlain(values[index - 1]) / kSpeedOfSound, typeUnitSpread()->toPlain(v)); break;
        default: tail.setTapLevel(k, v * v); break;
        }
        // The lengths are applied at the start of the next process, so the many writes of one size
        // change cost a single applyUnitLengths.
        lengthsChanged = true;
        return;
    }
    switch (index) {
    case kPreDelay: updatePreDelayTarget(); break;
    case kSync: {
        const bool sync = v > 0.5f;
        // The descriptor switch and the notification happen on a real change of state only, not
        // when the same value is set again.
        if (sync != syncOn) {
            syncOn = sync;
            descriptors.select(kPreDelay, syncOn ? kSyncVariant : kFreeVariant);
            if (observer != nullptr)
                observer->notify(this, ObserverEvent::kDescriptorChanged, kPreDelay, nullptr, 0, 0.0f);
        }
        updatePreDelayTarget();
        break;
    }
    case kInputWidth: gains[kInputWidthGain].target = v; break;
    // Send levels are squared, so a control at 0.5 sends a gain of 0.25 and the low end gets finer
    // steps.
    case kERInputDry: gains[kErDirectGain].target = v * v; break;
    case kERInputPreDel: gains[kErPreDelayGain].target = v * v; break;
    case kERType: reflections.setRoomType(StereoReverb::typeRoomTypes()->toStep(v)); break;
    // The plain value is a percentage added to normal size: -50 gives a factor of 0.5, 0 gives 1
    // and 400 gives 5.
    case kERScale: reflections.setSize(1.0f + typeERScale()->toPlain(v) / 100.0f); break;
    case kInputDry: gains[kTailDirectGain].target = v * v; break;
    case kInputPreDel: gains[kTailPreDelayGain].target = v * v; break;
    case kInputER: gains[kTailErGain].target = v * v; break;
    case kSize: applySize(v); break;
    // Two slopes that meet at 0.7. The lower half rises by 1.4 per unit, the upper half by 0.6,
    // giving finer control of long decays: 0.3 gives 0.42, 0.5 gives 0.7 and 1 gives 1.0.
    case kDecay: tail.setDecayGain(v <= 0.5f ? 1.4f * v : 0.7f + 0.6f * (v - 0.5f)); break;
    case kTailDistance: tail.setTapTarget(v); break;
    case kTailDensity: tail.setDensity(v); break;
    // The three damping frequencies are kept as atomics besides being passed to the tail, because
    // updateLoopNormalisation may read them from idle.
    case kLowDamping:
        lowCutHz.store(typeLowDamping()->toPlain(v), std::memory_order_relaxed);
        tail.setLowCut(lowCutHz.load(std::memory_order_relaxed));
        dampingChanged();
        break;
    case kEarlyDamping:
        highCutHz.store(typeHighDamping()->toPlain(v), std::memory_order_relaxed);
        tail.setHighCut(highCutHz.load(std::memory_order_relaxed));
        dampingChanged();
        break;
    case kLateDamping:
        lateDampingHz.store(typeHighDamping()->toPlain(v), std::memory_order_relaxed);
        tail.setLateDamping(lateDampingHz.load(std::memory_order_relaxed), false);
        dampingChanged();
        break;
    case kModOn: gains[kModulationMix].target = v > 0.5f ? 1.0f : 0.0f; break;
    case kModDepth:
        vibratoA->setParameter(DoubleVibrato::kDepth, v);
        vibratoB->setParameter(DoubleVibrato::kDepth, v);
        break;
    case kModRate:
        vibratoA->setParameter(DoubleVibrato::kFastRate, kVibratoARateShare * v);
        vibratoB->setParameter(DoubleVibrato::kFastRate, v);
        break;
    case kTailMix:
        // Both levels use the same law read from opposite ends, so at 0.5 reflections and tail get
        // equal gain.
        gains[kErLevel].target = RoomReverbLaws::mix(v);
        gains[kTailLevel].target = RoomReverbLaws::mix(1.0f - v);
        break;
    case kWidth: gains[kOutputWidth].target = v; break;
    case kMix:
        // The two curves mirror each other: 0 is fully dry, 1 fully wet, and 0.5 gives 0.75 for
        // both. The default of 0.3 gives 0.91 dry and 0.51 wet.
        gains[kDryGain].target = 1.0f - v * v;
        gains[kWetGain].target = 2.0f * v - v * v;
        break;
    case kEQOn: eqSlot.on = v > 0.5f; break;
    case kCompOn: compressorSlot.on = v > 0.5f; break;
    case kCompThreshold: compressor->setParameter(kCompressorThreshold, v); break;
    case kCompOutput: compressor->setFixedOutputGain(DspMath::decibelsToGain(typeCompGain()->toPlain(v))); break;
    default: break;
    }
}

// Sizes and clears the buffers, prepares the modules, then replays the stored parameters and snaps
// the gains, so the first block starts at the current settings. It allocates when sizes change and
// rewrites state that process uses, so the two must not overlap.
bool AlgorithmicReverb::prepare(vqStreamInfo* info)
{
    using namespace AlgorithmicReverbHelpers;
    // Without a record the rate and block size of the last prepare stay.
    Z5Effect::prepare(info);
    const float rate = getRateOrDefault();
    std::int64_t block = info != nullptr ? info->blockSize : preparedBlock;
    if (block <= 0)
        block = preparedBlock > 0 ? preparedBlock : vqStreamInfo::kDefaultBlockSize;
    vqStreamInfo* record = info != nullptr ? info : streamInfo;

    compressor->setParameter(kCompressorRatio, kFixedRatio);
    compressor->setParameter(kCompressorAttack, kFixedAttack);
    compressor->setParameter(kCompressorRelease, kFixedRelease);
    // One pair of scratch buffers serves both slots, which works because processPiece runs the EQ
    // slot to its end before the compressor slot.
    for (std::vector<float>& s : slotScratch)
        resizeZeroed(s, block);
    eqSlot.prepare(rate, slotScratch[0].data(), slotScratch[1].data(), block);
    compressorSlot.prepare(rate, slotScratch[0].data(), slotScratch[1].data(), block);
    if (record != nullptr) {
        compressor->prepare(record);
        eq->prepare(record);
    }

    for (int c = 0; c < 2; ++c) {
        resizeZeroed(widened[c], block + 1);
        resizeZeroed(delayed[c], block + 1);
        resizeZeroed(wet[c], block + 1);
    }
    preparedBlock = block;
    // At least one sample, since the ring is written and read on each frame even with no
    // pre-delay.
    preDelayLength = std::max<std::int32_t>(1, static_cast<std::int32_t>(kPreDelayRingSeconds * rate));
    for (std::vector<float>& line : preDelayLine)
        resizeZeroed(line, preDelayLength);
    preDelayWrite = 0;

    if (record != nullptr) {
        vibratoA->prepare(record);
        vibratoB->prepare(record);
    }
    reflections.setSampleRate(rate, true);
    // Replaying the stored room type and size should not start a crossfade from the settings
    // before, so fading is off for the replay and on again for later changes.
    reflections.fadeChanges = false;
    applyStoredValues(kNumParameters);
    reflections.fadeChanges = true;
    // The replay above only set targets; without the snap the first block would glide from old
    // gains.
    for (LinearGlide& g : gains) {
        g.snap();
    }
    lengthsChanged = false;
    tail.prepare(rate);
    // Has to follow applyStoredValues, which sets the damping frequencies the result depends on.
    // The replay also raised dampingPending, and clearing it below spares idle the same
    // calculation.
    tail.setLoopNormalisation(updateLoopNormalisation(rate));
    dampingPending.store(false, std::memory_order_release);

    preDelayFade = 0.0f;
    // Both read offsets start on the target, so playback does not open with a crossfade from an
    // old delay. At 48 kHz a 10 ms fade has a step of 1/480.
    preDelayOld = preDelayNew = preDelayTarget;
    preDelayFadeStep = 1.0f / (rate * kPreDelayFadeSeconds);
    for (int c = 0; c < 2; ++c) {
        inputPeak[c].store(0.0f, std::memory_order_relaxed);
        outputPeak[c].store(0.0f, std::memory_order_relaxed);
    }
    return true;
}

// The exchange takes the request before the work starts. Several damping changes between two calls
// cost one calculation, and one that arrives during it raises the flag again for the next call.
void AlgorithmicReverb::idle()
{
    if (!dampingPending.exchange(false, std::memory_order_acq_rel))
        return;
    updateLoopNormalisation(getRateOrDefault());
}

// Publishes the result for process to hand to the tail at its next block, so idle itself does not
// touch the tail. prepare uses the returned value directly.
float AlgorithmicReverb::updateLoopNormalisation(float rate)
{
    const float n = AlgorithmicTailNetwork::loopNormalisationFor(
        rate, lowCutHz.load(std::memory_order_relaxed), highCutHz.load(std::memory_order_relaxed),
        lateDampingHz.load(std::memory_order_relaxed));
    pendingNormalisation.store(n, std::memory_order_release);
    return n;
}

void AlgorithmicReverb::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                                std::int64_t offset)
{
    if (preparedBlock <= 0) {
        ModulationFrame::passThrough(in, out, numFrames, offset);
        return;
    }
    // Done before the silence check, so a length change made during silence is in place when sound
    // returns.
    if (lengthsChanged) {
        tail.applyUnitLengths();
        lengthsChanged = false;
    }
    tail.setLoopNormalisation(pendingNormalisation.load(std::memory_order_acquire));
    // A pending change of the reflections is passed into the decision to skip. On a skipped block
    // processPiece does not run, so the peaks are zeroed here or the meters would keep showing old
    // sound.
    if (silenceTailSkips(flags, numFrames, RoomReverbLaws::changePending(reflections))) {
        for (int c = 0; c < 2; ++c) {
            inputPeak[c].store(0.0f, std::memory_order_relaxed);
            outputPeak[c].store(0.0f, std::memory_order_relaxed);
        }
        return;
    }
    // A block longer than the prepared size runs in prepared-size pieces.
    forEachPreparedChunk(numFrames, offset, preparedBlock,
                         [&](std::int64_t n, std::int64_t at) { processPiece(in, out, n, at); });
    keepTailWhileRinging(flags, out, numFrames, offset);
}

// Renders one piece of at most preparedBlock frames, the length the work buffers are sized for.
// widened holds the input after the width control, delayed the pre-delayed signal, and wet first
// the reflections and then the mixed reverb.
void AlgorithmicReverb::processPiece(float** in, float** out, std::int64_t n, std::int64_t offset)
{
    // Sets up the glide of each gain for this piece; the loops below must then advance each one
    // once per frame, or it would fall short of its target.
    for (LinearGlide& g : gains)
        g.begin(rampStep);
    LinearGlide& inputWidth = gains[kInputWidthGain];
    const float* inL = in[0] + offset;
    const float* inR = in[1] + offset;
    float* wL = widened[0].data();
    float* wR = widened[1].data();
    float peakL = 0.0f, peakR = 0.0f;
    for (std::int64_t i = 0; i < n; ++i) {
        inputWidth.advance();
        peakL = std::max(peakL, std::fabs(inL[i]));
        peakR = std::max(peakR, std::fabs(inR[i]));
        const float s = inL[i] + inR[i];
        const float d = inL[i] - inR[i];
        // Scales the side signal against the sum. Width 1 returns the input and width 0 gives
        // mono; with left 1, right 0 and width 0.5 the result is 0.75 and 0.25.
        wL[i] = (inputWidth.current * d + s) * 0.5f;
        wR[i] = (s - d * inputWidth.current) * 0.5f;
    }
    raisePeak(inputPeak[0], peakL);
    raisePeak(inputPeak[1], peakR);

    // Pre-delay: two read offsets crossfaded every 10 ms towards the target.
    float* dL = delayed[0].data();
    float* dR = delayed[1].data();
    float* lineL = preDelayLine[0].data();
    float* lineR = preDelayLine[1].data();
    const std::int32_t length = preDelayLength;
    for (std::int64_t i = 0; i < n; ++i) {
        const std::int32_t w = preDelayWrite;
        // Written before reading, so a pre-delay of 0 returns the current frame and not one from a
        // full ring ago.
        lineL[w] = wL[i];
        lineR[w] = wR[i];
        // One added length is enough to wrap, as updatePreDelayTarget keeps the offsets below the
        // ring length.
        std::int32_t oldAt = w - preDelayOld;
        if (oldAt < 0)
            oldAt += length;
        std::int32_t newAt = w - preDelayNew;
        if (newAt < 0)
            newAt += length;
        dL[i] = (1.0f - preDelayFade) * lineL[oldAt] + preDelayFade * lineL[newAt];
        dR[i] = (1.0f - preDelayFade) * lineR[oldAt] + preDelayFade * lineR[newAt];
        preDelayFade += preDelayFadeStep;
        // By now the output comes almost wholly from the new offset, so making it the old one and
        // restarting at 0 causes no jump. A target that changes in mid-fade waits for this point.
        // While the target stays put, both offsets are equal and the fade has no effect.
        if (preDelayFade > 1.0f) {
            preDelayOld = preDelayNew;
            preDelayNew = preDelayTarget;
            preDelayFade = 0.0f;
        }
        preDelayWrite = w + 1 >= length ? 0 : w + 1;
    }

    LinearGlide& erDirect = gains[kErDirectGain];
    LinearGlide& erPreDelay = gains[kErPreDelayGain];
    float* eL = wet[0].data();
    float* eR = wet[1].data();
    for (std::int64_t i = 0; i < n; ++i) {
        erDirect.advance();
        erPreDelay.advance();
        eL[i] = erPreDelay.current * dL[i] + erDirect.current * wL[i];
        eR[i] = erPreDelay.current * dR[i] + erDirect.current * wR[i];
    }
    // Runs in place: wet goes in as the reflections' feed and comes out as their output.
    reflections.process(eL, eR, eL, eR, n);

    LinearGlide& tailDirect = gains[kTailDirectGain];
    LinearGlide& tailEr = gains[kTailErGain];
    LinearGlide& tailPreDelay = gains[kTailPreDelayGain];
    LinearGlide& tailLevel = gains[kTailLevel];
    LinearGlide& erLevel = gains[kErLevel];
    LinearGlide& outputWidth = gains[kOutputWidth];
    LinearGlide& modulationMix = gains[kModulationMix];
    for (std::int64_t i = 0; i < n; ++i) {
        for (LinearGlide* g : { &tailDirect, &tailEr, &tailPreDelay, &tailLevel, &erLevel, &outputWidth, &modulationMix })
            g->advance();
        // The tail is fed from three points: the widened input, the reflections and the
        // pre-delayed signal. eL and eR must be read here and for the mix below before the end of
        // the loop body overwrites them.
        const float tl = tailDirect.current * wL[i] + tailEr.current * eL[i] + tailPreDelay.current * dL[i];
        const float tr = tailDirect.current * wR[i] + tailEr.current * eR[i] + tailPreDelay.current * dR[i];
        float tailL = 0.0f, tailR = 0.0f;
        tail.step(tl, tr, modulationMix.current, &tailL, &tailR);
        const float l = erLevel.current * eL[i] + tailLevel.current * tailL;
        const float r = erLevel.current * eR[i] + tailLevel.current * tailR;
        const float s = l + r;
        const float d = l - r;
        // The same width law as at the input, applied to reflections and tail together but not to
        // the dry signal.
        eL[i] = (outputWidth.current * d + s) * 0.5f;
        eR[i] = (s - d * outputWidth.current) * 0.5f;
    }

    float* pair[2] = { eL, eR };
    // The slots get flags of their own, reset in between, so the caller's flags stay untouched and
    // whatever the EQ slot sets does not reach the compressor.
    std::uint64_t slotFlags = 0;
    eqSlot.process(pair, pair, n, &slotFlags, 0);
    slotFlags = 0;
    compressorSlot.process(pair, pair, n, &slotFlags, 0);

    LinearGlide& dry = gains[kDryGain];
    LinearGlide& wetGain = gains[kWetGain];
    float* outL = out[0] + offset;
    float* outR = out[1] + offset;
    peakL = peakR = 0.0f;
    for (std::int64_t i = 0; i < n; ++i) {
        dry.advance();
        wetGain.advance();
        // Dry is the raw input, without width or pre-delay. Both sums are formed before either
        // output is written, and nothing earlier writes to out, so out may be the same buffers as
        // in.
        const float l = wetGain.current * eL[i] + dry.current * inL[i];
        const float r = wetGain.current * eR[i] + dry.current * inR[i];
        outL[i] = l;
        outR[i] = r;
        peakL = std::max(peakL, std::fabs(l));
        peakR = std::max(peakR, std::fabs(r));
    }
    // Raised once per piece and not stored, so a block split into several pieces keeps its highest
    // peak for the meter.
    raisePeak(outputPeak[0], peakL);
    raisePeak(outputPeak[1], peakR);
}

} // namespace Ysk::Z5M
