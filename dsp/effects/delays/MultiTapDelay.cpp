/*
 * Maps the parameters of a five-tap delay onto the loop it inherits from MultiTapLoop, which does
 * the audio work. setParameter stores a value and then passes on what depends on it: Sync leads to
 * Delay, Delay to the tap delays, and a tap delay to From, To and that tap's gains. These steps
 * re-enter setParameter and read the stored values back. Sync also switches the descriptor
 * variants, so that delays show as note values or as times.
 */
#include "dsp/effects/delays/MultiTapDelay.h"

#include "dsp/base/parameters/ValueText.h"
#include "dsp/base/parameters/vqParameterRow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace Ysk::Z5M {

namespace MultiTapDelayHelpers {

constexpr float kPanBump = 0.82843f; // lifts a centred tap to 0.707 per side
constexpr float kSyncedMaximum = 16.0f;

// In the order of the names in typeDivisions: the seventh entry, "1/4", is one beat. A change to
// one list needs the same change in the other.
constexpr float kDivisionBeats[] = { 0.25f, 1.0f / 3.0f, 0.375f, 0.5f, 2.0f / 3.0f, 0.75f, 1.0f, 4.0f / 3.0f, 1.5f,
                                     2.0f,  8.0f / 3.0f, 3.0f,   4.0f, 5.0f,        6.0f,  7.0f, 8.0f };

// A row holds On, Delay, Level and Pan for five taps in turn, and the rows follow the names in
// typePresets. The first row repeats the tap defaults of multiTapTable, so the two have to change
// together.
constexpr MultiTapDelay::TapPreset kPresets[MultiTapDelay::kNumPresets] = {
    { { 1, 0.25f, 1, 0.5f, 1, 0.375f, 1, 0.5f, 1, 0.625f, 1, 0, 1, 0.75f, 1, 1, 1, 1, 1, 0.5f } },
    { { 1, 1, 1, 0.5f, 0, 1, 1, 0.5f, 0, 1, 1, 0.5f, 0, 1, 1, 0.5f, 0, 1, 1, 0.5f } },
    { { 1, 0.5f, 1, 0, 1, 1, 1, 1, 0, 1, 1, 0.5f, 0, 1, 1, 0.5f, 0, 1, 1, 0.5f } },
    { { 1, 0.667f, 1, 0.5f, 1, 1, 1, 0.5f, 0, 1, 1, 0.5f, 0, 1, 1, 0.5f, 0, 1, 1, 0.5f } },
    { { 1, 0.333f, 1, 0, 1, 0.667f, 1, 0.5f, 1, 1, 1, 1, 0, 1, 1, 0.5f, 0, 1, 1, 0.5f } },
    { { 1, 0.25f, 1, 0.5f, 1, 0.5f, 1, 0.5f, 1, 0.75f, 1, 0.5f, 1, 1, 1, 0.5f, 0, 1, 1, 0.5f } },
    { { 1, 0.25f, 0.7f, 0.5f, 1, 0.5f, 1, 0, 1, 0.75f, 1, 0.3f, 1, 0.875f, 1, 0.7f, 1, 1, 1, 1 } },
    { { 1, 0.313f, 0.7f, 0.5f, 1, 0.5f, 1, 0, 1, 0.666f, 1, 0.3f, 1, 0.813f, 0.7f, 0.7f, 1, 1, 1, 1 } },
    { { 1, 0.25f, 1, 0, 1, 0.5f, 1, 0.5f, 1, 0.75f, 1, 1, 0, 1, 1, 0.5f, 1, 1, 1, 0.5f } },
    { { 1, 0.125f, 1, 1, 1, 0.25f, 1, 1, 1, 0.375f, 0.7f, 0.7f, 1, 0.5f, 0.7f, 0.3f, 1, 1, 1, 0.5f } },
    { { 1, 0.125f, 0.7f, 1, 1, 0.25f, 0.7f, 1, 1, 0.375f, 1, 0.5f, 1, 0.75f, 0.7f, 1, 1, 1, 0.7f, 0 } },
    { { 1, 0.25f, 0.7f, 0.5f, 1, 0.5f, 1, 0.7f, 1, 0.625f, 0.7f, 0.5f, 1, 0.875f, 1, 0.3f, 1, 1, 1, 1 } },
    { { 1, 0.438f, 0.7f, 0.5f, 1, 0.6f, 1, 0.7f, 1, 0.775f, 1, 0, 1, 0.888f, 0.7f, 1, 1, 1, 1, 0.2f } },
    { { 1, 0.125f, 1, 1, 1, 0.25f, 1, 1, 0, 0.75f, 1, 0.5f, 0, 1, 1, 0.5f, 1, 1, 1, 0.5f } },
    { { 1, 0.25f, 1, 1, 1, 0.5f, 1, 1, 0, 0.75f, 1, 0.5f, 0, 1, 1, 0.5f, 1, 1, 1, 0.5f } },
    { { 1, 0.25f, 1, 1, 1, 0.75f, 1, 1, 0, 0.75f, 1, 0.5f, 0, 1, 1, 0.5f, 1, 1, 1, 0.5f } },
    { { 1, 0.313f, 1, 1, 1, 0.813f, 1, 1, 0, 0.75f, 1, 0.5f, 0, 1, 1, 0.5f, 1, 1, 1, 0.5f } },
};



const vqParameterTypeString* typePresets()
{
    static const vqParameterTypeString type("Init|One Tap|Ping Pong|Shuffle|L-C-R|Four Taps|Four-And Pan|Four Swing "
                                            "Pan|Four Autopan|Five Fade|Checkin' It Out|House Pattern|Gallop "
                                            "Cloud|Three Fast|Three Slow|Three Early|Three Swung",
                                            -1);
    return &type;
}



// Four parameters per tap, in the order that the division and remainder by kTapFields in
// setParameter count on.
#define MULTITAP_TAP_ROWS(n, delay, pan) \
    param("Tap" #n).named("Tap " #n).type(Z5Effect::typeOnOff()).byDefault(1.0f), \
        param("Tap" #n "Delay").named("Tap " #n " Delay").type(Z5Effect::typePercent()).byDefault(delay), \
        param("Tap" #n "Level").named("Tap " #n " Level").type(Z5Effect::typeLevel()).byDefault(1.0f), \
        param("Tap" #n "Pan").named("Tap " #n " Pan").type(MultiTapDelay::typePan()).byDefault(pan)

const vqParameterInfo* multiTapTable()
{
    static const auto table = parameterTable<MultiTapDelay::kNumParameters>({
        param("Sync").type(Z5Effect::typeOnOff()).byDefault(1.0f),
        param("Delay").type(MultiTapDelay::typeDivisions()).byDefault(0.5f),
        param("Feedback").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("From").type(MultiTapDelay::typeFrom()).byDefault(1.0f),
        param("To").type(MultiTapDelay::typeTo()),
        param("LowCut").named("Low Cut").type(MultiTapDelay::typeLowCut()),
        param("HighCut").named("High Cut").type(Z5Effect::typeHighFreq()).byDefault(1.0f),
        param("Mix").type(Z5Effect::typePercent()).byDefault(0.25f),
        MULTITAP_TAP_ROWS(1, 0.25f, 0.5f),
        MULTITAP_TAP_ROWS(2, 0.375f, 0.5f),
        MULTITAP_TAP_ROWS(3, 0.625f, 0.0f),
        MULTITAP_TAP_ROWS(4, 0.75f, 1.0f),
        MULTITAP_TAP_ROWS(5, 1.0f, 0.5f),
        param("Preset").type(typePresets()),
    });
    return table.data();
}

#undef MULTITAP_TAP_ROWS

// These numbers follow the order of the addVariant calls in the constructor.
constexpr int kSyncedVariant = 0;
constexpr int kFreeVariant = 1;

} // namespace MultiTapDelayHelpers

MultiTapDelay::vqParameterTypeDelay::vqParameterTypeDelay(float maximum, bool synced, bool squared, bool spacedUnits)
    : vqParameterTypeFloat(nullptr, nullptr, 0.0f, maximum), synced(synced), squared(squared), spacedUnits(spacedUnits)
{
}

// Synced values run evenly whatever squared says: 0.25 of 16 is 4 sixteenths. A squared free time
// leaves more travel for short delays, as 0.5 reaches only a quarter of the maximum.
float MultiTapDelay::vqParameterTypeDelay::toPlain(float v) const
{
    return synced || !squared ? v * max : v * v * max;
}

void MultiTapDelay::vqParameterTypeDelay::formatValue(char* out, std::size_t capacity, float v) const
{
    const float t = toPlain(v);
    if (synced)
        ValueText::writeFormatted(out, capacity, "%.2f", static_cast<double>(t));
    else if (t < kSecondsFrom)
        ValueText::writeFormatted(out, capacity, "%.0f", static_cast<double>(t * 1000.0f));
    else
        ValueText::writeFormatted(out, capacity, "%.2f", static_cast<double>(t));
}

// The time units start with a space, and moving one character on drops it for the unspaced form.
// "/16th" has no space to lose, so it is kept whole.
void MultiTapDelay::vqParameterTypeDelay::getUnit(char* out, std::size_t capacity, float v) const
{
    const char* unit = synced ? "/16th" : (toPlain(v) < kSecondsFrom ? " ms" : " s");
    ValueText::copy(out, capacity, spacedUnits || synced ? unit : unit + 1);
}

// Reverses toPlain, with the root undoing the square. Null text, text without a number or a
// non-finite number returns current, and a negative number counts as 0.
float MultiTapDelay::vqParameterTypeDelay::parseValue(const char* text, float current) const
{
    if (text == nullptr)
        return current;
    char* end = nullptr;
    double number = std::strtod(text, &end);
    if (end == text || !std::isfinite(number))
        return current;
    if (number < 0.0)
        number = 0.0;
    // The size of the number decides its unit: above the maximum it is taken as milliseconds. For
    // a squared type with a maximum of 4, "500" becomes 0.5, a share of 0.125 and a value of about
    // 0.354. What is still too large is capped at the maximum.
    if (number > max)
        number *= 0.001;
    const float share = static_cast<float>(std::min(number, static_cast<double>(max))) / max;
    return squared && !synced ? std::sqrt(share) : share;
}

const MultiTapDelay::vqParameterTypeDelay* MultiTapDelay::typeFreeDelay()
{
    static const vqParameterTypeDelay type(kMaxSeconds, false, true);
    return &type;
}

const MultiTapDelay::vqParameterTypeDelay* MultiTapDelay::typeSyncedDelay()
{
    static const vqParameterTypeDelay type(MultiTapDelayHelpers::kSyncedMaximum, true, true);
    return &type;
}

const vqParameterTypeString* MultiTapDelay::typeDivisions()
{
    static const vqParameterTypeString type(
        "1/16|1/8T|1/16D|1/8|1/4T|1/8D|1/4|1/2T|1/4D|1/2|1/1T|3/4|4/4|5/4|6/4|7/4|8/4", -1);
    return &type;
}

const vqParameterTypeString* MultiTapDelay::typeFrom()
{
    static const vqParameterTypeString type("Tap 1|Tap 2|Tap 3|Tap 4|Tap 5", -1);
    return &type;
}

const vqParameterTypeString* MultiTapDelay::typeTo()
{
    static const vqParameterTypeString type("Input|Tap 1|Tap 2|Tap 3|Tap 4|Tap 5", -1);
    return &type;
}

const vqParameterTypeExp* MultiTapDelay::typeLowCut()
{
    static const vqParameterTypeExp type("Hz", nullptr, 20.0f, 1000.0f);
    return &type;
}

const vqParameterTypePan* MultiTapDelay::typePan()
{
    static const vqParameterTypePan type("LCR", 200.0f);
    return &type;
}

// A step outside the list takes the nearest end.
float MultiTapDelay::divisionBeats(int step)
{
    using namespace MultiTapDelayHelpers;
    return kDivisionBeats[std::clamp(step, 0, static_cast<int>(std::size(kDivisionBeats)) - 1)];
}

const MultiTapDelay::TapPreset& MultiTapDelay::preset(int step)
{
    return MultiTapDelayHelpers::kPresets[std::clamp(step, 0, kNumPresets - 1)];
}

MultiTapDelay::MultiTapDelay(vqDSP_Parent* parent, vqStreamInfo* info, bool percentTapDelays)
    : MultiTapLoop(parent, info)
{
    // The synced variant goes in first and the free one second, because setParameter selects them
    // by number. With percentTapDelays the tap delays get no variants here and keep the percent
    // type of the table.
    const vqParameterInfo* table = MultiTapDelayHelpers::multiTapTable();
    vqParameterInfo delay = table[kDelay];
    descriptors.addVariant(kDelay, delay);
    delay.type = typeFreeDelay();
    descriptors.addVariant(kDelay, delay);
    if (!percentTapDelays) {
        for (int tap = 0; tap < kNumTaps; ++tap) {
            vqParameterInfo tapDelay = table[tapIndex(tap, kTapDelay)];
            tapDelay.type = typeSyncedDelay();
            descriptors.addVariant(tapIndex(tap, kTapDelay), tapDelay);
            tapDelay.type = typeFreeDelay();
            descriptors.addVariant(tapIndex(tap, kTapDelay), tapDelay);
        }
    }
    declareParameters(table, kNumVisible, kNumParameters);
    useInstanceDescriptors(descriptors);
}

// Delay and the tap delays are the parameters whose type follows Sync. The remainder picks the
// Delay field out of a tap's group, and the groups end before kPreset.
bool MultiTapDelay::isParameterInfoDynamic(int index)
{
    return index == kDelay
        || (index >= kFirstTap && index < kPreset && (index - kFirstTap) % kTapFields == kTapDelay);
}

// The preset pointer leads into the static table, so the caller must neither free it nor write
// through it, although it is not const. An id that is not handled gives null and a size of 0.
void* MultiTapDelay::getData(std::uint32_t id, std::int64_t* size)
{
    void* answer = nullptr;
    std::int64_t bytes = 0;
    if (id == kPresetDataId) {
        // This is where Preset takes effect: setParameter just stores it, and the matching row is
        // handed out here without touching the taps.
        answer = const_cast<TapPreset*>(&preset(MultiTapDelayHelpers::typePresets()->toStep(readValue(kPreset))));
        bytes = static_cast<std::int64_t>(sizeof(TapPreset));
    } else if (id == kLoopDataId || id == kFitsDataId) {
        return answerData(id == kLoopDataId ? fromTarget > toTarget : fits, size);
    }
    if (size != nullptr)
        *size = bytes;
    return answer;
}

void MultiTapDelay::setParameter(int index, float value)
{
    if (index < 0 || index >= kNumParameters)
        return;
    // Comes before the branches because the nested calls and applyTap fetch their values with
    // readValue and would otherwise work with the previous one.
    storeValue(index, value);
    const float v = value;
    settled = false;
    if (index == kSync) {
        sync = typeOnOff()->toStep(v) != 0;
        setParameter(kDelay, readValue(kDelay));
        const int variant = sync ? MultiTapDelayHelpers::kSyncedVariant : MultiTapDelayHelpers::kFreeVariant;
        // Compared before select runs, as afterwards the two would agree and the observer would
        // not hear of the switch.
        const bool changed = descriptors.selected(kDelay) != variant;
        descriptors.select(kDelay, variant);
        for (int tap = 0; tap < kNumTaps; ++tap)
            descriptors.select(tapIndex(tap, kTapDelay), variant);
        if (changed && observer != nullptr)
            observer->notify(this, ObserverEvent::kDescriptorChanged, kDelay, nullptr, 0, 0.0f);
    } else if (index == kDelay) {
        updateMasterTime();
    } else if (index == kFeedback) {
        setFeedbackValue(v);
    } else if (index == kFrom) {
        // From names a tap, but the loop is given that tap's delay share. The share has to be sent
        // again whenever the tap moves, which the tap delay branch below does.
        setFromShare(readValue(tapIndex(typeFrom()->toStep(readValue(kFrom)), kTapDelay)));
    } else if (index == kTo) {
        // "Input" comes first in the list, so step k means tap index k - 1, and the input itself
        // counts as a share of 0.
        const int k = typeTo()->toStep(readValue(kTo));
        setToShare(k == 0, k == 0 ? 0.0f : readValue(tapIndex(k - 1, kTapDelay)));
    } else if (index == kLowCut) {
        setLowCutHz(typeLowCut()->toPlain(v));
    } else if (index == kHighCut) {
        setHighCut(v, typeHighFreq()->toPlain(v));
    } else if (index == kMix) {
        // wetFactor is part of the tap gains, so a new mix has to be pushed to the five taps as
        // well.
        setMixValue(v);
        for (int tap = 0; tap < kNumTaps; ++tap)
            applyTap(tap);
    } else if (index >= kFirstTap && index < kPreset) {
        // Either end of the loop may sit on the tap that moved, so both are refreshed without
        // asking which. Their branches only read tap delays and set no other parameter, which ends
        // the chain of nested calls.
        if ((index - kFirstTap) % kTapFields == kTapDelay) {
            setParameter(kFrom, readValue(kFrom));
            setParameter(kTo, readValue(kTo));
        }
        // Whole division finds the tap: with four fields per tap, an offset of 9 from kFirstTap is
        // field 1 of tap index 2.
        applyTap((index - kFirstTap) / kTapFields);
    }
    Z5Effect::setParameter(index, value);
}

// Sends one tap's two gains and its delay share to the loop. A tap that is off gets gain 0 but
// keeps its delay target. With level 0.5, wetFactor 1 and pan 0.5, the squared level gives 0.25, f
// is 0.2071 and either side gets 0.7071 * 0.25, about 0.177. At both ends of the pan range f is 0,
// and one side takes the whole gain.
void MultiTapDelay::applyTap(int index)
{
    const float level = readValue(tapIndex(index, kTapLevel));
    const float gain = readValue(tapIndex(index, kTapOn)) >= 0.5f ? wetFactor * level * level : 0.0f;
    const float p = readValue(tapIndex(index, kTapPan));
    const float f = MultiTapDelayHelpers::kPanBump * (p - p * p);
    const float gains[2] = { (1.0f - p + f) * gain, (p + f) * gain };
    setTapTargets(index, gains, 2, readValue(tapIndex(index, kTapDelay)));
}

// Setting the tap delays again to their own stored values looks idle, but it is what carries a new
// master time on to the tap targets, From and To.
void MultiTapDelay::updateMasterTime()
{
    // The floor of 0.01 applies to the step lookup alone; the stored Delay value is passed beside
    // it unchanged.
    setMasterTime(sync, readValue(kDelay), divisionBeats(typeDivisions()->toStep(std::max(0.01f, readValue(kDelay)))));
    for (int tap = 0; tap < kNumTaps; ++tap)
        setParameter(tapIndex(tap, kTapDelay), readValue(tapIndex(tap, kTapDelay)));
}

// Nothing is derived here. The targets come from setParameter, so a change has to pass through it
// to be heard.
void MultiTapDelay::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                            std::int64_t offset)
{
    processLoop(in, out, numFrames, flags, offset, 2, 2);
}

} // namespace Ysk::Z5M
