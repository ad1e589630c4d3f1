/*
 * Maps the normalised parameters of a delay with up to five channels onto the shared loop engine,
 * and supplies their table, presets and value texts. A change runs downhill through setParameter:
 * Sync re-sends Delay, Delay sets the master time and re-sends the tap delays, and each of those
 * re-sends From and To and then its tap's gains. The order matters, since the later steps read the
 * master time and wet factor that earlier ones have set. The audio call chooses how many channels
 * pass dry and leaves the sound to processLoop. Text for the tap delays depends on the master
 * time, which tapTime holds in atomics.
 */
#include "dsp/effects/delays/MultiTapSurround.h"

#include "dsp/base/parameters/ValueText.h"
#include "dsp/base/parameters/vqParameterRow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Ysk::Z5M {

namespace MultiTapSurroundHelpers {

constexpr float kPanBump = 0.82843f; // lifts a centred tap to 0.707 per side
constexpr float kSecondsFrom = MultiTapDelay::vqParameterTypeDelay::kSecondsFrom;
constexpr float kBeatsPerDelay = 4.0f;
constexpr float kMinDelayValue = 0.01f;
constexpr int kFiveChannels = 5;
constexpr int kStereo = 2;

// Each run of five values is one tap: on, delay, level, pan, rear, in the order of the tap's
// parameter rows. The rows must also stay in the order of the preset names below, as the step
// picks the row.
constexpr MultiTapSurround::TapPreset kSurroundPresets[MultiTapSurround::kNumPresets] = {
    { { 1, 0.25f, 1, 0.5f, 0.5f, 1, 0.375f, 1, 0.5f, 0.5f, 1, 0.625f, 1, 0, 0.5f, 1, 0.75f, 1, 1, 0.5f, 1, 1, 1, 0.5f,
        0.5f } },
    { { 1, 1, 1, 0.5f, 0.5f, 0, 1, 1, 0.5f, 0.5f, 0, 1, 1, 0.5f, 0.5f, 0, 1, 1, 0.5f, 0.5f, 0, 1, 1, 0.5f, 0.5f } },
    { { 1, 0.5f, 1, 0, 0.5f, 1, 1, 1, 1, 0.5f, 0, 1, 1, 0.5f, 0.5f, 0, 1, 1, 0.5f, 0.5f, 0, 1, 1, 0.5f, 0.5f } },
    { { 1, 0.667f, 1, 0.5f, 0.5f, 1, 1, 1, 0.5f, 0.5f, 0, 1, 1, 0.5f, 0.5f, 0, 1, 1, 0.5f, 0.5f, 0, 1, 1, 0.5f,
        0.5f } },
    { { 1, 0.25f, 1, 0, 0, 1, 0.5f, 1, 0.5f, 0, 1, 0.75f, 1, 1, 0, 0, 1, 1, 0.5f, 0.5f, 0, 1, 1, 0.5f, 0.5f } },
    // The second tap's pan of 1.1 is kept as it stands; the patch host holds values to 0..1.
    { { 1, 0.25f, 1, 0, 0, 1, 0.5f, 1, 1.1f, 0, 1, 0.75f, 1, 0, 1, 1, 1, 1, 1, 1, 0, 1, 1, 0.5f, 0.5f } },
};

const vqParameterTypeString* typeSurroundPresets()
{
    static const vqParameterTypeString type("Init|One Tap|Ping-Pong|Shuffle|L-C-R|Four Taps", -1);
    return &type;
}

// Declares one tap's rows. setParameter finds tap and field by dividing by kTapFields, so each tap
// needs the same number of rows in the same order.
#define SURROUND_TAP_ROWS(n, delay, pan) \
    param("Tap" #n).named("Tap " #n).type(Z5Effect::typeOnOff()).byDefault(1.0f), \
        param("Tap" #n "Delay").named("Tap " #n " Delay").type(Z5Effect::typePercent()).byDefault(delay), \
        param("Tap" #n "Level").named("Tap " #n " Level").type(Z5Effect::typeLevel()).byDefault(1.0f), \
        param("Tap" #n "Pan").named("Tap " #n " Pan").type(MultiTapDelay::typePan()).byDefault(pan), \
        param("Tap" #n "Rear").named("Tap " #n " Rear").type(Z5Effect::typePercent())

// A row's place is its parameter index. Delay has to stay at index 1, because the engine re-sends
// that index when the tempo changes. Built once, on the first call.
const vqParameterInfo* surroundTable()
{
    static const auto table = parameterTable<MultiTapSurround::kNumParameters>({
        param("Sync").type(Z5Effect::typeOnOff()).byDefault(1.0f),
        param("Delay").type(MultiTapSurround::typeSyncedDelay()).byDefault(0.5f),
        param("Feedback").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("From").type(MultiTapDelay::typeFrom()).byDefault(1.0f),
        param("To").type(MultiTapDelay::typeTo()),
        param("LowCut").named("Low Cut").type(MultiTapDelay::typeLowCut()),
        param("HighCut").named("High Cut").type(Z5Effect::typeHighFreq()).byDefault(1.0f),
        param("CentreOutput").named("Center Output").type(Z5Effect::typePercent()),
        param("Mix").type(Z5Effect::typePercent()).byDefault(0.25f),
        SURROUND_TAP_ROWS(1, 0.25f, 0.5f),
        SURROUND_TAP_ROWS(2, 0.375f, 0.5f),
        SURROUND_TAP_ROWS(3, 0.625f, 0.0f),
        SURROUND_TAP_ROWS(4, 0.75f, 1.0f),
        SURROUND_TAP_ROWS(5, 1.0f, 0.5f),
        param("Preset").type(typeSurroundPresets()),
    });
    return table.data();
}

#undef SURROUND_TAP_ROWS

// These follow the order of the addVariant calls in the constructor: the table's synced row first,
// then the free one.
constexpr int kSyncedVariant = 0;
constexpr int kFreeVariant = 1;

} // namespace MultiTapSurroundHelpers

// Atomic, so that the texts can be read on another thread. Each value is whole by itself, but the
// two are not published as a pair.
void MultiTapSurround::TapTimeType::set(bool isSynced, float newMaximum)
{
    synced.store(isSynced, std::memory_order_relaxed);
    maximum.store(newMaximum, std::memory_order_relaxed);
}

// Free times switch to seconds at 0.9995 because whole milliseconds would round to 1000 from
// there: 0.9994 s shows as 999, 0.9995 s as 1.00. getUnit must use the same limit, or number and
// unit would disagree.
void MultiTapSurround::TapTimeType::formatValue(char* out, std::size_t capacity, float v) const
{
    using namespace MultiTapSurroundHelpers;
    const float t = toPlain(v);
    if (synced.load(std::memory_order_relaxed))
        ValueText::writeFormatted(out, capacity, "%.2f", static_cast<double>(t));
    else if (t < kSecondsFrom)
        ValueText::writeFormatted(out, capacity, "%.0f", static_cast<double>(t * 1000.0f));
    else
        ValueText::writeFormatted(out, capacity, "%.2f", static_cast<double>(t));
}

void MultiTapSurround::TapTimeType::getUnit(char* out, std::size_t capacity, float v) const
{
    using namespace MultiTapSurroundHelpers;
    const bool isSynced = synced.load(std::memory_order_relaxed);
    ValueText::copy(out, capacity, isSynced ? "/16th" : (toPlain(v) < kSecondsFrom ? "ms" : "s"));
}

// Returns the typed time as a share of the current maximum. With a maximum of 2 s, "1.5" gives
// 0.75, while "250" lies above it, counts as milliseconds and gives 0.125. Text after the number
// is ignored, negative numbers become 0, and too large a result is held at 1.
float MultiTapSurround::TapTimeType::parseValue(const char* text, float current) const
{
    const float top = maximum.load(std::memory_order_relaxed);
    // Written as a negated comparison so that a NaN maximum is refused as well as zero, before it
    // can be divided by.
    if (text == nullptr || !(top > 0.0f))
        return current;
    char* end = nullptr;
    double number = std::strtod(text, &end);
    if (end == text || !std::isfinite(number))
        return current;
    number = std::max(number, 0.0);
    if (number > top)
        number *= 0.001;
    return static_cast<float>(std::min(number, static_cast<double>(top))) / top;
}

// The last argument leaves out the space before the unit, to match the units TapTimeType writes.
const MultiTapSurround::vqParameterTypeDelay* MultiTapSurround::typeFreeDelay()
{
    static const vqParameterTypeDelay type(kMaxSeconds, false, true, false);
    return &type;
}

const MultiTapSurround::vqParameterTypeDelay* MultiTapSurround::typeSyncedDelay()
{
    static const vqParameterTypeDelay type(kSixteenthsPerDelay, true, true, false);
    return &type;
}

const MultiTapSurround::TapPreset& MultiTapSurround::preset(int step)
{
    return MultiTapSurroundHelpers::kSurroundPresets[std::clamp(step, 0, kNumPresets - 1)];
}

// The variants are copies of the table rows with just the type exchanged, so names and defaults
// stay the same.
MultiTapSurround::MultiTapSurround(vqDSP_Parent* parent, vqStreamInfo* info) : MultiTapLoop(parent, info)
{
    const vqParameterInfo* table = MultiTapSurroundHelpers::surroundTable();
    vqParameterInfo delay = table[kDelay];
    descriptors.addVariant(kDelay, delay);
    delay.type = typeFreeDelay();
    descriptors.addVariant(kDelay, delay);
    for (int tap = 0; tap < kNumTaps; ++tap) {
        vqParameterInfo tapDelay = table[tapIndex(tap, kTapDelay)];
        // All five tap delays point at the one tapTime member, so a single set changes the range
        // of each, and these descriptors are valid only as long as this object.
        tapDelay.type = &tapTime;
        descriptors.addVariant(tapIndex(tap, kTapDelay), tapDelay);
    }
    declareParameters(table, kNumVisible, kNumParameters);
    useInstanceDescriptors(descriptors);
}

// Delay changes its type with Sync, and the tap delays change their range with the master time.
bool MultiTapSurround::isParameterInfoDynamic(int index)
{
    return index == kDelay
        || (index >= kFirstTap && index < kPreset && (index - kFirstTap) % kTapFields == kTapDelay);
}

void* MultiTapSurround::getData(std::uint32_t id, std::int64_t* size)
{
    if (id == kPresetDataId) {
        if (size != nullptr)
            *size = static_cast<std::int64_t>(sizeof(TapPreset));
        // Points into the constant preset table, so the caller must not write through it despite
        // the cast.
        return const_cast<TapPreset*>(&preset(MultiTapSurroundHelpers::typeSurroundPresets()->toStep(readValue(kPreset))));
    }
    // A loop needs From beyond To. At a master time of 48000 frames, From at 0.25 and To at 0.5
    // give 12001 and 24000, so the answer is no.
    if (id == kLoopDataId || id == kFitsDataId)
        return answerData(id == kLoopDataId ? fromTarget > toTarget : fits, size);
    return answerData(false, size);
}

void MultiTapSurround::setParameter(int index, float value)
{
    if (index < 0 || index >= kNumParameters)
        return;
    if (index == kPreset) {
        storeValue(kPreset, value); // stored only; the owner applies the pattern
        settled = false;
        return;
    }
    // Comes before the branches, because they read values back with readValue.
    Z5Effect::setParameter(index, value);
    const float v = value;
    if (index == kSync) {
        sync = typeOnOff()->toStep(v) != 0;
        const int variant = sync ? MultiTapSurroundHelpers::kSyncedVariant : MultiTapSurroundHelpers::kFreeVariant;
        // Compared before selecting, so that sending the same Sync value again does not notify the
        // observer.
        const bool changed = descriptors.selected(kDelay) != variant;
        descriptors.select(kDelay, variant);
        if (changed && observer != nullptr)
            observer->notify(this, ObserverEvent::kDescriptorChanged, kDelay, nullptr, 0, 0.0f);
        // The stored Delay value means another length in the other mode, so it is applied anew.
        setParameter(kDelay, readValue(kDelay));
    } else if (index == kDelay) {
        updateMasterTime();
    } else if (index == kFeedback) {
        setFeedbackValue(v);
    } else if (index == kFrom) {
        setFromShare(readValue(tapIndex(MultiTapDelay::typeFrom()->toStep(readValue(kFrom)), kTapDelay)));
    } else if (index == kTo) {
        // Step 0 is the input and step k is tap k - 1, whereas a From step is the tap index
        // itself.
        const int k = MultiTapDelay::typeTo()->toStep(readValue(kTo));
        setToShare(k == 0, k == 0 ? 0.0f : readValue(tapIndex(k - 1, kTapDelay)));
    } else if (index == kLowCut) {
        setLowCutHz(MultiTapDelay::typeLowCut()->toPlain(v));
    } else if (index == kHighCut) {
        setHighCut(v, typeHighFreq()->toPlain(v));
    } else if (index == kCentreOutput) {
        // Kept for the owner: no tap feeds the centre output.
        for (int tap = 0; tap < kNumTaps; ++tap)
            applyTap(tap);
    } else if (index == kMix) {
        // Must come before the taps, whose gains are multiplied by the new wet factor.
        setMixValue(v);
        for (int tap = 0; tap < kNumTaps; ++tap)
            applyTap(tap);
    } else if (index >= kFirstTap) {
        // From or To may sit on this tap, so both are worked out again from its new delay.
        if ((index - kFirstTap) % kTapFields == kTapDelay) {
            setParameter(kFrom, readValue(kFrom));
            setParameter(kTo, readValue(kTo));
        }
        applyTap((index - kFirstTap) / kTapFields);
    }
    settled = false;
}

// Turns one tap's switch, level, pan and rear share into output gains and hands them on with its
// delay. The level is squared, so 0.5 gives a quarter of the gain. With Mix at 0.25 the wet factor
// is about 0.292; a tap at full level with pan and rear at 0.5 then gets 0.292 * 0.707 * 0.5,
// about 0.103, in each of the first four outputs.
void MultiTapSurround::applyTap(int index)
{
    const float level = readValue(tapIndex(index, kTapLevel));
    const float gain = readValue(tapIndex(index, kTapOn)) >= 0.5f ? wetFactor * level * level : 0.0f;
    const float p = readValue(tapIndex(index, kTapPan));
    // The lift is zero at both ends, so a hard-panned tap keeps its full gain on one side and has
    // none on the other.
    const float f = MultiTapSurroundHelpers::kPanBump * (p - p * p);
    const float left = (1.0f - p + f) * gain;
    const float right = (p + f) * gain;
    const float rear = readValue(tapIndex(index, kTapRear));
    const float gains[kMaxOutputs] = { (1.0f - rear) * left, (1.0f - rear) * right, rear * left, rear * right, 0.0f };
    setTapTargets(index, gains, kMaxOutputs, readValue(tapIndex(index, kTapDelay)));
}

void MultiTapSurround::updateMasterTime()
{
    using namespace MultiTapSurroundHelpers;
    // A synced Delay of 0 still gives 0.04 beat; 0.5 gives 2 beats.
    const float v = std::max(kMinDelayValue, readValue(kDelay));
    setMasterTime(sync, readValue(kDelay), static_cast<double>(v) * kBeatsPerDelay);
    // Free, a Delay of 0.5 makes this maximum 1 s, so a tap at 0.5 shows 500 ms. A Delay of 0
    // makes it 0, where parseValue keeps the current value.
    tapTime.set(sync, sync ? kSixteenthsPerDelay * readValue(kDelay) : kMaxSeconds * readValue(kDelay) * readValue(kDelay));
    // Tap delays are shares of the master time, so each is sent again, after setMasterTime has
    // stored the new one.
    for (int tap = 0; tap < kNumTaps; ++tap)
        setParameter(tapIndex(tap, kTapDelay), readValue(tapIndex(tap, kTapDelay)));
}

void MultiTapSurround::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                               std::int64_t offset)
{
    using namespace MultiTapSurroundHelpers;
    // Only the channels the stream record declares are read and written.
    const int inputs = streamInfo != nullptr ? std::clamp(streamInfo->numInputs, 1, kFiveChannels) : MultiTapSurroundHelpers::kStereo;
    const int outputs = streamInfo != nullptr ? std::clamp(streamInfo->numOutputs, 1, kFiveChannels) : MultiTapSurroundHelpers::kStereo;
    const std::uint64_t layout = ProcessFlags::kLayout4 | ProcessFlags::kLayout5;
    // Without a layout flag only the first two channels pass dry, except while the loop points are
    // moving. The taps go to all declared outputs in either case.
    const bool fiveChannelBlock = isLoopPending() || (flags != nullptr && (*flags & layout) != 0);
    // The smallest count wins: two inputs and five outputs in a five-channel block give two dry
    // channels and taps in five.
    const int dryChannels = std::min({ fiveChannelBlock ? kFiveChannels : MultiTapSurroundHelpers::kStereo, inputs, outputs });
    // A block skipped as silent leaves the layout flags as they came.
    if (processLoop(in, out, numFrames, flags, offset, dryChannels, outputs) && flags != nullptr)
        *flags |= layout;
}

} // namespace Ysk::Z5M
