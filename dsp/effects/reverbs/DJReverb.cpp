/*
 * Turns stereo input into a tempo-aware reverb with ten modes built on one tank. Parameter changes
 * are decoded into targets, updateMode combines depth, Param1, mode and switch into gains and tank
 * settings, and processPiece glides towards them while one path per mode produces the wet sample.
 * That sample then passes a width stage, an echo ring and the DJ filter before the dry signal is
 * added. A new mode is only requested by setParameter; blockStart takes it up once the old one is
 * off. prepare must run first, since without a prepared block size the input is passed through.
 */
#include "dsp/effects/reverbs/DJReverb.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/blocks/PreparedChunks.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

// Chop lengths, rates and time values in beats; LFO resonances; pump offsets in periods.
constexpr double kChopLengths[] = { 0.0, 1.0 / 32, 1.0 / 16, 1.0 / 8, 1.0 / 4, 1.0 / 3, 1.0 / 2, 3.0 / 4, 1.0 };
// Three lists index this table differently: the pump rates start at entry 0, the reverse rates at
// entry 1 because they have no 1/8, and the drop pump list at k - 1 because its first step means
// off. Inserting an entry shifts all three.
constexpr double kRates[] = { 1.0 / 8, 1.0 / 4, 1.0 / 3, 1.0 / 2, 3.0 / 4, 1.0, 2.0, 4.0 };
constexpr double kTimeValues[] = { 0.12, 0.2, 0.3, 0.7, 1.0, 2.0, 4.0, 8.0 };
constexpr float kLfoResonances[] = { 0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 4.0f, 5.0f, 6.0f };
constexpr double kPumpOffsets[] = { -1.0 / 2, -1.0 / 3, -1.0 / 4, -1.0 / 8, -1.0 / 16, 0.0,
                                    1.0 / 16, 1.0 / 8, 1.0 / 4, 1.0 / 3, 1.0 / 2 };
constexpr int kPumpPoints = 16;
// Seventeen points bound sixteen segments, so interpolation in the last segment can read k + 1 =
// 16. The last point equals the first, which closes the cycle without a jump. The level drops from
// 1 to 0 in the first sixteenth of the period and recovers over the rest.
constexpr float kPumpEnvelope[kPumpPoints + 1] = { 1.0f, 0.0f, 0.02f, 0.04f, 0.06f, 0.09f, 0.13f, 0.2f, 0.29f,
                                                   0.46f, 0.57f, 0.64f, 0.8f, 0.9f, 0.95f, 1.0f, 1.0f };

constexpr float kChopSmoothing = 0.2f;
constexpr float kChopPhaseShift = 0.15f;
constexpr float kDefaultChopHz = 20.0f;
constexpr float kModeFadeHz = 1.0f;
constexpr float kPumpHz = 50.0f;
constexpr float kDuckingFader = 0.05f;
constexpr float kLfoSlowest = 1.0f, kLfoFastest = 30.0f;
constexpr float kLfoLowestCutoff = 300.0f, kLfoHighestCutoff = 20000.0f;
constexpr float kLfoHighpassBase = 250.0f;
constexpr float kLfoUpdatesScale = 32.0f;
constexpr float kDropEchoFeedback = 0.6f;
constexpr float kDropEchoLevel = 0.5f;
constexpr float kClassicLevel = 0.707945f;
constexpr float kClassic2Top = 0.5309588f;
constexpr float kPairBlendFrom = 1.5f;
constexpr float kMonoFrom = 2.0f;
constexpr float kRecordFrom = 2.0f;
constexpr float kFadeFrom = 3.0f;
constexpr float kPlayFrom = 4.0f;
constexpr float kDropSlowBelow = 0.25f;
constexpr float kReverseFadeStep = 0.001f;
constexpr double kReverseCrossfade = 0.05;

// As a function-local static, the type is one object for all calls. The constructor tells lists
// apart by address, so returning a fresh object from one of these functions would stop modes from
// sharing a variant.
const vqParameterTypeString* typeModes()
{
    static const vqParameterTypeString type(
        "Classic 1|Classic 2|Chopped|Pumping|LFO|Reverse|Ducking|Drop|Rise|TR Drop", -1);
    return &type;
}
// Gives the shared table's Param1 row a type. decodeParam1 never reads steps through this list; it
// uses the list that belongs to each setting.
const vqParameterTypeString* typeTable1()
{
    static const vqParameterTypeString type("Time 1/32|Time 1/16|Time 1/8|Time 1/4|Time 1/3|Time 1/2|Time 3/4|Time "
                                            "1|Time 3/2|Time 2|Time 3|Time 4",
                                            -1);
    return &type;
}
const vqParameterTypeString* typeHighpassList()
{
    static const vqParameterTypeString type("HP 1|HP 2|HP 3|HP 4|HP 5|HP 6|HP 7|HP 8|HP 9", -1);
    return &type;
}
const vqParameterTypeString* typeNone()
{
    static const vqParameterTypeString type("--", -1);
    return &type;
}
const vqParameterTypeString* typeDecay()
{
    static const vqParameterTypeString type(
        "Dec 10%|Dec 20%|Dec 30%|Dec 40%|Dec 50%|Dec 60%|Dec 70%|Dec 80%|Dec 90%|Dec 100%", -1);
    return &type;
}
const vqParameterTypeFloat* typeUnit()
{
    static const vqParameterTypeFloat type("", "%.1f", 0.0f, 1.0f);
    return &type;
}
// The step number of a label is used directly as an index into kChopLengths, with no range check,
// so labels and lengths must keep the same count and order. The same bond holds between the other
// lists and their value tables.
const vqParameterTypeString* typeChop()
{
    static const vqParameterTypeString type(
        "Chop Off|Chop 1/32|Chop 1/16|Chop 1/8|Chop 1/4|Chop 1/3|Chop 1/2|Chop 3/4|Chop 1", -1);
    return &type;
}
const vqParameterTypeString* typePumpRate()
{
    static const vqParameterTypeString type("Rate 1/8|Rate 1/4|Rate 1/3|Rate 1/2|Rate 3/4|Rate 1|Rate 2|Rate 4", -1);
    return &type;
}
const vqParameterTypeString* typeReverseRate()
{
    static const vqParameterTypeString type("Rate 1/4|Rate 1/3|Rate 1/2|Rate 3/4|Rate 1|Rate 2|Rate 4", -1);
    return &type;
}
const vqParameterTypeString* djReverbTypeResonance()
{
    static const vqParameterTypeString type("0.5|1.0|1.5|2.0|2.5|3.0|4.0|5.0|6.0", -1);
    return &type;
}
const vqParameterTypeString* typeTime()
{
    static const vqParameterTypeString type("Time 1/8|Time 1/4|Time 1/2|Time 1|Time 2|Time 4|Time 8|Time 16", -1);
    return &type;
}
const vqParameterTypeString* typeOffset()
{
    static const vqParameterTypeString type("Offs -1/2|Offs -1/3|Offs -1/4|Offs -1/8|Offs -1/16|Offs 0|Offs 1/16|Offs "
                                            "1/8|Offs 1/4|Offs 1/3|Offs 1/2",
                                            -1);
    return &type;
}
const vqParameterTypeString* typePumpAmount()
{
    static const vqParameterTypeString type(
        "Pump 0|Pump 1|Pump 2|Pump 3|Pump 4|Pump 5|Pump 6|Pump 7|Pump 8|Pump 9|Pump 10", -1);
    return &type;
}
const vqParameterTypeString* typeDelayList()
{
    static const vqParameterTypeString type("Del 0ms|Del 10ms|Del 20ms|Del 30ms|Del 40ms|Del 50ms|Del 60ms|Del "
                                            "70ms|Del 80ms|Del 90ms|Del 100ms",
                                            -1);
    return &type;
}
const vqParameterTypeString* typeDropPump()
{
    static const vqParameterTypeString type(
        "Pump Off|Pump 1/8|Pump 1/4|Pump 1/3|Pump 1/2|Pump 3/4|Pump 1|Pump 2|Pump 4", -1);
    return &type;
}
const vqParameterTypeFloat* typeLPHP()
{
    static const vqParameterTypeFloat type("", "%.1f", -100.0f, 100.0f);
    return &type;
}

const vqParameterInfo* djReverbTable()
{
    // The constructor copies the Param1 and Param2 rows for its variants and replaces just the
    // type, so name and default set here hold in each mode. The LP/HP default of 0.5 is the middle
    // of -100 to 100, that is 0.
    static const auto table = parameterTable<DJReverb::kNumParameters>({
        param("Mode").type(typeModes()),
        param("On").type(Z5Effect::typeOnOff()),
        param("Depth").type(Z5Effect::typePercent()),
        param("Param1").type(typeTable1()).byDefault(0.5f),
        param("Param2").type(typeHighpassList()),
        param("LPHP").named("LP/HP").type(typeLPHP()).byDefault(0.5f),
        param("Fader").type(Z5Effect::typePercent()).byDefault(1.0f),
    });
    return table.data();
}

// The value types of Param1 and Param2 by mode; the last row is for no mode yet.
struct DJReverbModeTypes {
    const vqParameterType* param1;
    const vqParameterType* param2;
};
const DJReverbModeTypes& modeTypes(int mode)
{
    // The mode number indexes this array, so the rows must stay in the order of the mode list. A
    // number outside the range, such as -1 before a mode is chosen, lands on the extra last row.
    static const DJReverbModeTypes rows[DJReverb::kModes + 1] = {
        { typeDecay(), typeNone() },         { typeUnit(), typeNone() },         { typeChop(), typeNone() },
        { typePumpRate(), typeOffset() },    { djReverbTypeResonance(), typePumpAmount() }, { typeReverseRate(), typeDelayList() },
        { typeChop(), typeNone() },          { typeTime(), typeDropPump() },     { typeTime(), typeDropPump() },
        { typeTime(), typeDropPump() },      { typeHighpassList(), typeNone() },
    };
    return rows[mode >= 0 && mode < DJReverb::kModes ? mode : DJReverb::kModes];
}

// These modes share the pump list that has an off step, and process keeps running them on silent
// input while they play.
bool isDropMode(int mode)
{
    return mode == DJReverb::kDrop || mode == DJReverb::kRise || mode == DJReverb::kTRDrop;
}

} // namespace

DJReverb::DJReverb(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info), djFilter(new DJFilter())
{
    // One variant per distinct list; modes that share a list share its variant.
    const vqParameterInfo* table = djReverbTable();
    for (int index : { kParam1, kParam2 }) {
        const vqParameterType* added[kModes + 1] = {};
        int count = 0;
        for (int mode = 0; mode <= kModes; ++mode) {
            const vqParameterType* type = index == kParam1 ? modeTypes(mode).param1 : modeTypes(mode).param2;
            int variant = 0;
            while (variant < count && added[variant] != type)
                ++variant;
            // The number stored per mode is the position of its list in the order of the
            // addVariant calls. For Param1, Chopped adds the chop list as variant 2 and Ducking
            // finds it again, so its entry is 2 too; the eleven rows need eight variants.
            if (variant == count) {
                vqParameterInfo row = table[index];
                row.type = type;
                descriptors.addVariant(index, row);
                added[count++] = type;
            }
            (index == kParam1 ? param1Variant : param2Variant)[mode] = variant;
        }
    }
    declareParameters(table, kNumParameters, kNumParameters);
    useInstanceDescriptors(descriptors);
    selectDescriptors();
}

DJReverb::~DJReverb() = default;

// Brings x into 0 up to, but not including, the period: -0.25 with period 1 gives 0.75. A tiny
// negative x can round up to the period itself, which the last line turns into 0 so that callers
// never see a phase of a full cycle. A zero or negative period gives 0.
double DJReverb::wrapPositive(double x, double period)
{
    if (!(period > 0.0) || !std::isfinite(x))
        return 0.0;
    const double r = x - period * std::floor(x / period);
    return r >= period || r < 0.0 ? 0.0 : r;
}

std::int64_t DJReverb::wrapIndex(std::int64_t index, std::int64_t length)
{
    if (length <= 0)
        return 0;
    // The remainder takes the sign of the index in C++, so a read position before the ring's start
    // needs the length added: -3 in a ring of 10 gives -3, then 7.
    const std::int64_t r = index % length;
    return r < 0 ? r + length : r;
}

bool DJReverb::isParameterInfoDynamic(int index)
{
    return index == kOn || index == kParam1 || index == kParam2;
}

// The variants were added in mode order, the row for no mode last.
void DJReverb::selectDescriptors()
{
    // Follows the requested mode, not the active one, so the value lists already match the choice
    // while the audio still finishes the old mode.
    const int row = requestedMode >= 0 && requestedMode < kModes ? requestedMode : kModes;
    descriptors.select(kParam1, param1Variant[row]);
    descriptors.select(kParam2, param2Variant[row]);
}

// Caches the tempo in the forms the sample loop needs. An unusable value becomes 0, which the
// paths read as no tempo: the beat stands still and drops do not advance. The cap on halfBeat
// keeps the conversion to 32 bits in range.
void DJReverb::refreshTempo()
{
    const double spb = streamInfo != nullptr ? streamInfo->samplesPerBeat : 0.0;
    samplesPerBeat = std::isfinite(spb) && spb > 0.0 ? spb : 0.0;
    beatsPerSampleValue = samplesPerBeat > 0.0 ? 1.0 / samplesPerBeat : 0.0;
    halfBeat = static_cast<std::int32_t>(std::min(0.5 * samplesPerBeat, 1.0e9));
}

void DJReverb::tempoChanged(std::uint32_t, double)
{
    refreshTempo();
}

void DJReverb::setParameter(int index, float value)
{
    Z5Effect::setParameter(index, value);
    const float rate = getRateOrDefault();
    switch (index) {
    case kMode: {
        requestedMode = typeModes()->toStep(value);
        selectDescriptors();
        if (observer != nullptr) {
            observer->notify(this, ObserverEvent::kDescriptorChanged, kParam1, nullptr, 0, 0.0f);
            observer->notify(this, ObserverEvent::kDescriptorChanged, kParam2, nullptr, 0, 0.0f);
        }
        // While playing, the switch is turned off here because blockStart waits for onFlag to be
        // false before it takes up the new mode. During prepare no block is running, so the mode
        // is taken at once and the stored On value survives.
        if (requestedMode != activeMode) {
            if (!reapplying) {
                setParameter(kOn, 0.0f);
            } else {
                activeMode = requestedMode;
                updateMode(false);
                setFixedFilters();
            }
        }
        // The same two values mean different things in the new mode, so both are decoded again
        // after the request is in place; pumpPeriod, for one, depends on the requested mode.
        setParameter(kParam1, values[kParam1]);
        setParameter(kParam2, values[kParam2]);
        break;
    }
    case kOn:
        // A mode change waits for the next block; so does the switch, which that block applies
        // once the new mode is active (a restored state sets Mode, then On).
        if (value > 0.0f && requestedMode != activeMode)
            break;
        // Drop and Rise are only armed here; processPiece starts them on the next beat. TR Drop
        // takes the other branch and starts at once.
        if (activeMode == kDrop || activeMode == kRise) {
            if (value > 0.5f) {
                armed = true;
                // A phase of -1 cannot count as the second half of a cycle. Switching on at phase
                // 0.3 therefore does not start the drop at once: a phase above half must be seen
                // first, then the wrap to the next beat.
                lastCyclePhase = -1.0;
            } else {
                onFlag = false;
                armed = false;
                updateMode(false);
                tank.setSampleRate(rate);
                roomSize = -1.0f; // the tank is back at its default voicing
            }
        } else {
            onFlag = value > 0.5f;
            if (onFlag) {
                echoDelay = halfBeat;
                if (activeMode == kTRDrop)
                    startDropOrRise();
            }
            updateMode(true);
        }
        break;
    case kDepth:
        depth = value;
        updateMode(false);
        break;
    case kParam1: decodeParam1(value); break;
    case kParam2: decodeParam2(value); break;
    case kLPHP: djFilter->setPosition(value); break;
    case kFader:
        fader = value;
        // Squaring gives the fader a softer lower range: 0.5 becomes a gain of 0.25. updateMode
        // runs as well because Ducking decides by the raw fader position whether the reverb is
        // heard.
        fadeTarget = value * value;
        fade.target = fadeTarget;
        updateMode(false);
        break;
    default: break;
    }
}

// Decodes the value for all modes at once, so each path finds its own setting ready whichever mode
// runs next. pumpPeriod is guarded by the requested mode because Param2 can set it as well.
void DJReverb::decodeParam1(float v)
{
    const float rate = getRateOrDefault();
    lfoResonance = kLfoResonances[djReverbTypeResonance()->toStep(v)];
    timeValue = kTimeValues[typeTime()->toStep(v)];
    // A drop or rise spans at least one sample, also before the tempo is known.
    const float t = static_cast<float>(std::max(1.0, samplesPerBeat * timeValue));
    chopLength = kChopLengths[typeChop()->toStep(v)];
    param1 = v;
    reverseRate = kRates[1 + typeReverseRate()->toStep(v)];
    speedFactor = std::pow(2.0f, -1.0f / t);
    speedMultiplier = 1.0f;
    speedAccel = 0.0f;
    // The speed is multiplied by a factor that itself shrinks by this step per sample, so it falls
    // slowly at first and then faster. With 24000 samples per beat and a time value of 1, t is
    // 24000: the speed is about 0.71 after t samples and 0.25 after 2t. A rise divides by the same
    // factor and so reaches 4 after about 2t.
    speedAccelStep = (speedFactor - 1.0f) / t;
    // Lowers the gain to a tenth in t / 2 samples, for example 12000 samples when t is 24000.
    riseFade = std::pow(0.1f, 2.0f / t);
    const double tempo = streamInfo != nullptr && streamInfo->tempo > 0.0 ? streamInfo->tempo : vqStreamInfo::kDefaultTempo;
    // The fade of a drop takes at least two seconds to reach a tenth. Long times stretch it: a
    // time value of 8 at tempo 60 gives 0.3 * 8 * 60 / 60 = 2.4 seconds.
    const double dropSeconds = std::max(2.0, 0.3 * timeValue * vqStreamInfo::kSecondsPerMinute / tempo);
    dropFade = static_cast<float>(std::pow(0.1, 1.0 / (rate * dropSeconds)));
    if (requestedMode == kPumping)
        pumpPeriod = kRates[typePumpRate()->toStep(v)];
    updateMode(false);
}

void DJReverb::decodeParam2(float v)
{
    if (requestedMode != kPumping)
        pumpPeriod = kRates[typePumpRate()->toStep(v)];
    lfoPumpAmount = 0.1f * static_cast<float>(typePumpAmount()->toStep(v));
    pumpOffset = activeMode == kPumping ? kPumpOffsets[typeOffset()->toStep(v)] : 0.0;
    // Each step is worth 10 ms: step 3 at 48000 Hz gives 1440 samples. updateReverse adopts the
    // new delay at a crossfade, not here.
    reverseDelay = static_cast<std::int32_t>(static_cast<float>(typeDelayList()->toStep(v)) * 0.01f * getRateOrDefault());
    // Runs after the general pump assignment above and overrides it. Step 0 means off: the amount
    // becomes 0 while the period stays at a valid 1. Step 1 picks the first rate, 1/8.
    if (isDropMode(requestedMode)) {
        const int k = typeDropPump()->toStep(v);
        pumpPeriod = k > 0 ? kRates[k - 1] : 1.0;
        dropPumpAmount = k > 0 ? 1.0f : 0.0f;
    }
    updateMode(false);
    // Must follow updateMode, which works out the high-pass frequency in LFO mode; setWetHighpass
    // keeps that value and restores the fixed one for the other modes.
    setWetHighpass();
}

void DJReverb::setWetHighpass()
{
    wetHighpassFrequency = activeMode == kLfo ? wetHighpassFrequency : kWetHighpassHz;
    wetHighpass.setHighpass(false, wetHighpassFrequency, kWetHighpassQ, 1.0f, getRateOrDefault());
}

void DJReverb::setFixedFilters()
{
    const float rate = getRateOrDefault();
    // In LFO mode the frequency set by updateMode is kept, so callers run updateMode before this.
    if (activeMode != kLfo)
        wetHighpassFrequency = kWetHighpassHz;
    wetHighpass.setHighpass(false, wetHighpassFrequency, kWetHighpassQ, 1.0f, rate);
    sendShelf.setHighShelf(false, kSendShelfHz, kSendShelfAmplitude, 1.0f, 1.0f, rate);
    sendLowpass.setOnePoleLowpass(false, kSendLowpassHz, rate);
}

// Recomputes the targets from the active mode, depth, Param1, fader and switch. Defaults come
// first, then two passes over the mode: one for room and decay, one for overrides of the gains.
// The glides are not started here; they move towards new targets after computeRampSteps, so a call
// in mid-block does not make the gains jump.
void DJReverb::updateMode(bool immediate)
{
    const float d = depth;
    const float p1 = param1;
    const float rate = getRateOrDefault();
    const int mode = activeMode;

    lfoCountdown = 1;
    sendGate.target = onFlag ? 1.0f : 0.0f;
    // The wet level rises quickly to 0.75 at half depth and then only to 0.8, while the dry signal
    // fades from 1 to 0 over the upper half. At depth 0.75 with the effect on, wet is 0.775 and
    // dry 0.5.
    wetLevel = d < 0.5f ? 1.5f * d : 0.75f + 0.1f * (d - 0.5f);
    wetMultiplier = 1.0f;
    dryGain.target = d > 0.5f && onFlag ? 1.0f - 2.0f * (d - 0.5f) : 1.0f;
    cycleLength = 1.0;
    pumpShape = 0.0f;
    pumpScale = 1.0f;
    modeFadeTarget = 1.0f;
    echoFeedback.target = 0.0f;
    echoLevel.target = 0.0f;

    float room = 0.5f;
    float decay = 0.5f;
    switch (mode) {
    case kClassic1:
        // Both halves meet at 0.65 for Param1 = 0.5, and the upper one ends at 0.9. The room grows
        // with the decay until the cap of 0.35 is reached at a decay of 0.5.
        decay = p1 < 0.5f ? 1.3f * p1 : 0.65f + 0.5f * (p1 - 0.5f);
        room = std::min(0.35f, 0.3f * decay + 0.2f);
        break;
    case kClassic2:
        room = p1;
        decay = d > 0.5f ? 0.5f + 0.9f * (d - 0.5f) : 0.25f + 0.5f * d;
        break;
    case kReverse:
        room = 0.2f;
        decay = d > 0.5f ? 0.5f - 0.6f * (d - 0.5f) : 0.5f;
        break;
    case kDucking: decay = d > 0.5f ? 0.75f + 0.5f * (d - 0.5f) : 0.75f; break;
    case kDrop:
    case kTRDrop: room = 0.7f; break;
    case kRise: room = 1.0f; break;
    default: break;
    }
    // The room size is sent to the tank only when it changes. Re-applying sends it regardless
    // because prepare has just reset the tank, and the -1 left by switching off a drop matches no
    // size worked out above, so it forces a send too.
    if (room != roomSize || reapplying) {
        roomSize = room;
        tank.setRoomSize(immediate, room);
    }

    // Shorter chops get quicker gate edges, and the closing edge is quicker than the opening one
    // because it uses 0.7 of the length. Length 0 is the off step; the other branch avoids
    // dividing by it and leaves the gate open.
    if (chopLength > 0.0) {
        chopRise = onePoleCoefficient(static_cast<float>(kChopSmoothing / chopLength) / rate);
        chopFall = onePoleCoefficient(static_cast<float>(kChopSmoothing / (0.7 * chopLength)) / rate);
        chopActive = mode == kChopped || mode == kDucking;
    } else {
        chopRise = chopFall = onePoleCoefficient(kDefaultChopHz / rate);
        chopActive = false;
    }
    pumpEnabled = mode == kPumping || mode == kLfo || isDropMode(mode);
    pumpDepth = 0.0f;

    float tankDecay = decay;
    switch (mode) {
    case kClassic1: wetLevel *= kClassicLevel; break;
    case kClassic2: wetLevel = d < 0.5f ? 1.5f * d * kClassicLevel : kClassic2Top; break;
    case kChopped:
        wetLevel = d < 0.5f ? 2.0f * d : 1.0f + 0.6f * (d - 0.5f);
        dryGain.target = std::max(0.0f, d > 0.5f && onFlag ? 1.0f - 4.0f * (d - 0.5f) : 1.0f);
        // Above three quarters depth the closing edge tightens further. The length used falls from
        // half the chop at 0.75 to 0.5 / 6, a twelfth of the chop, at full depth.
        if (d > 0.75f && chopLength > 0.0)
            chopFall = onePoleCoefficient(
                static_cast<float>(kChopSmoothing / (0.5 * chopLength / (1.0 + 20.0 * (d - 0.75)))) / rate);
        break;
    case kPumping:
        wetLevel = d < 0.5f ? 1.8f * d : 0.9f + 0.2f * (d - 0.5f);
        pumpDepth = std::min(1.0f, 2.0f * d);
        pumpScale = 0.7f;
        dryGain.target = std::max(0.0f, d > 0.5f && onFlag ? 1.0f - 4.0f * (d - 0.5f) : 1.0f);
        // Bends the pump curve towards its square, so the quiet part of the cycle lasts longer: no
        // bend at depth 0.75, the full square at 1.
        if (d > 0.75f)
            pumpShape = 4.0f * (d - 0.75f);
        break;
    case kLfo: {
        // The wet level runs ahead of the depth knob: depth 0.2 acts as 0.4, and from 0.35 to 0.7
        // it holds at 0.7. The filter settings use e instead, which stays 0 up to half depth. At
        // depth 0.75, e is 0.5, which gives an LFO rate of about 5.5 Hz and a high-pass at 312.5
        // Hz.
        const float dd = d < 0.7f ? std::min(2.0f * d, 0.7f) : d;
        wetLevel = dd < 0.5f ? 1.5f * dd : 0.75f + 0.1f * (dd - 0.5f);
        dryGain.target = dd > 0.5f && onFlag ? 1.0f - 2.0f * (dd - 0.5f) : 1.0f;
        const float e = std::max(0.0f, 2.0f * (d - 0.5f));
        lfoRate = kLfoSlowest * std::pow(kLfoFastest / kLfoSlowest, e);
        lfoIncrement = 2.0f * lfoRate / (rate / kLfoUpdatesScale);
        lfoQ = lfoResonance * e + 0.5f;
        wetHighpassFrequency = kLfoHighpassBase * e * e + kLfoHighpassBase;
        wetHighpass.setHighpass(false, wetHighpassFrequency, kWetHighpassQ, 1.0f, rate);
        pumpDepth = lfoPumpAmount;
        pumpPeriod = 1.0;
        break;
    }
    case kDucking:
        // The reverb is held back while the fader is above 0.05 or the switch is off: the send
        // feeds the tank, but the wet level is 0. Once the fader is pulled down with the effect
        // on, the send closes, the wet level opens and the tank gets its long decay, so the tail
        // sounds alone.
        if (fader > kDuckingFader || !onFlag) {
            dryGain.target = 1.0f;
            wetLevel = 0.0f;
            sendGate.target = 1.0f;
            tankDecay = 0.0f;
        } else {
            const bool chopped = chopLength > 0.0;
            wetLevel = d < 0.5f ? (chopped ? 2.6f : 1.6f) * d : (chopped ? 1.3f : 0.8f);
            dryGain.target = 0.0f;
            sendGate.target = 0.0f;
        }
        break;
    case kDrop:
    case kRise:
    case kTRDrop:
        pumpDepth = dropPumpAmount;
        // While on, the tank runs at full decay without new input and the echo is added. While
        // off, the open send keeps the tank filled but muted, so there is sound to bend as soon as
        // a drop starts.
        if (onFlag) {
            echoFeedback.target = kDropEchoFeedback;
            echoLevel.target = kDropEchoLevel;
            modeFadeTarget = 1.0f;
            dryGain.target = d < 0.5f ? 1.0f : 1.0f - 2.0f * (d - 0.5f);
            wetLevel = d < 0.5f ? 1.2f * d : 0.6f;
            tankDecay = 1.0f;
        } else {
            wetLevel = 0.0f;
            sendGate.target = 1.0f;
            tankDecay = 0.7f;
            modeFadeTarget = 0.0f;
        }
        break;
    default: break;
    }
    // Sent after the second pass because Ducking and the drop modes replace the decay chosen in
    // the first.
    tank.setDecayTime(tankDecay);
    wetGain.target = wetLevel * wetMultiplier;
}

// Resets the playback state for a new run. onFlag has to be set before updateMode, which reads it
// to open the wet level and the echo. reverseIndex goes to 0 because a rise records into the
// reverse ring from its start. A dropFactor of 1 means no fade until the path asks for one.
void DJReverb::startDropOrRise()
{
    onFlag = true;
    armed = false;
    reverseIndex = 0;
    dropGain = 1.0f;
    dropFactor = 1.0f;
    position = 0.5f;
    speed = 1.0f;
    speedMultiplier = 1.0f;
    speedAccel = 0.0f;
    const float t = static_cast<float>(std::max(1.0, samplesPerBeat * timeValue));
    speedAccelStep = (speedFactor - 1.0f) / t;
    dropEnded = false;
    risePlaying = false;
    recordedLength = 0;
    // The echo follows the tempo in force when the drop starts.
    echoDelay = halfBeat;
    updateMode(false);
}

bool DJReverb::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    const vqStreamInfo* record = info != nullptr ? info : streamInfo;
    const float rate = getRateOrDefault();
    tank.setSampleRate(rate);
    tank.clear();

    // Without a record the block size of the last prepare stays.
    std::int64_t block = record != nullptr ? record->blockSize : preparedBlock;
    if (block <= 0)
        block = preparedBlock > 0 ? preparedBlock : vqStreamInfo::kDefaultBlockSize;
    // A buffer that already has the right size is only cleared, so preparing again with the same
    // rate and block size does not reallocate.
    const auto resize = [](std::vector<float>& buffer, std::int64_t size) {
        if (buffer.size() != static_cast<std::size_t>(size))
            buffer.assign(static_cast<std::size_t>(size), 0.0f);
        else
            std::fill(buffer.begin(), buffer.end(), 0.0f);
    };
    // At least one sample, so that the ring positions have a valid slot even for a tiny rate.
    const auto reverseLength = std::max<std::int64_t>(1, static_cast<std::int64_t>(kReverseSeconds * rate));
    const auto echoLength = std::max<std::int64_t>(1, static_cast<std::int64_t>(kEchoSeconds * rate));
    resize(reverseLeft, reverseLength);
    resize(reverseRight, reverseLength);
    resize(echoLeft, echoLength);
    resize(echoRight, echoLength);
    for (std::vector<float>* b : { &wetLeft, &wetRight, &dryLeft, &dryRight })
        resize(*b, block);
    preparedBlock = block;
    echoIndex = reverseIndex = 0;

    djFilter->setSampleRate(rate);
    djFilter->setResonance(0.0f);
    djFilter->setBypass(false);
    djFilter->setKeepEngaged(false);

    // The half beat before the echo time that depends on it.
    refreshTempo();
    echoDelay = halfBeat;

    // The flag makes setParameter adopt the stored mode directly instead of switching the effect
    // off, and makes updateMode send the room size to the reset tank.
    reapplying = true;
    applyStoredValues(kNumParameters);
    reapplying = false;

    // Comes after the stored values, which decode reverseDelay; the first reverse pass then starts
    // with the chosen delay. currentRate is set below for the same reason, so no rate crossfade
    // runs at the start.
    currentDelay = reverseDelay;
    tank.setDensity(1.0f);
    tank.setAmbience(1.0f);
    tank.setHighDecayTime(0.5f);
    tank.setLowDecayTime(0.5f);
    tank.setHighCrossover(0.5f);
    tank.setLowCrossover(0.75f);

    chopRise = onePoleCoefficient(kDefaultChopHz / rate);
    for (LinearGlide* r : { &sendGate, &dryGain, &wetGain, &fade, &echoLevel, &echoFeedback }) {
        r->snap();
    }
    modeFadeTarget = modeFadeCurrent = 1.0f;
    chopGate = chopTarget = 1.0f;

    // The fixed filters are designed for this rate (a mode change alone designs them), then
    // their coefficients land and their states clear.
    setFixedFilters();
    for (Biquad* b : { &wetHighpass, &lfoLowpass, &sendShelf, &sendLowpass })
        b->setSmoothingTime(rate);

    previous = current = StereoSample();
    position = speed = 1.0f;
    dropGain = dropFactor = 1.0f;

    lfoInterval = std::max<std::int32_t>(1, static_cast<std::int32_t>(kLfoUpdateSeconds * rate));
    lfoPhase = 0.0f;

    currentRate = reverseRate;
    reverseWindow = reverseRate * samplesPerBeat;
    switching = false;
    offsetA = offsetB = 0;
    reverseFade = 1.0f;

    modeFadeCoefficient = onePoleCoefficient(kModeFadeHz / rate);
    pumpCoefficient = onePoleCoefficient(kPumpHz / rate);
    pumpGain = 1.0f;

    // A module prepared while switched on is heard at once: the mode's targets are set again.
    updateMode(false);
    wetGain.current = wetGain.target;
    return true;
}

// Aims the glides at the targets in force now. A target changed later waits for the next call,
// unless its glide is begun again by hand as processPiece does when a drop starts.
void DJReverb::computeRampSteps()
{
    for (LinearGlide* r : { &fade, &sendGate, &dryGain, &wetGain, &echoLevel, &echoFeedback })
        r->begin(rampStep);
}

void DJReverb::blockStart()
{
    // Catches a tempo that changed in the stream record without a call to tempoChanged.
    if (streamInfo != nullptr && streamInfo->samplesPerBeat != samplesPerBeat)
        refreshTempo();
    // Takes up a requested mode once the old one is off. updateMode goes first because
    // setFixedFilters uses the high-pass frequency it sets. An On value that setParameter held
    // back during the change is applied now, when it reaches the right mode. The ramps are
    // computed last so that they include all these new targets.
    if (requestedMode != activeMode && !onFlag) {
        activeMode = requestedMode;
        modeFadeCurrent = 1.0f;
        updateMode(false);
        setFixedFilters();
        if (values[kOn] > 0.0f)
            setParameter(kOn, values[kOn]);
    }
    computeRampSteps();
}

float DJReverb::pumpStep(double beat)
{
    float target = 1.0f;
    if (pumpEnabled && pumpPeriod > 0.0) {
        const double x = beat - pumpOffset * pumpPeriod;
        const double q = kPumpPoints * wrapPositive(x, pumpPeriod) / pumpPeriod;
        // Rounding could bring q up to 16; the limit keeps k + 1 inside the table.
        const int k = std::clamp(static_cast<int>(q), 0, kPumpPoints - 1);
        const float f = std::clamp(static_cast<float>(q - k), 0.0f, 1.0f);
        const float env = kPumpEnvelope[k] * (1.0f - f) + kPumpEnvelope[k + 1] * f;
        const float s = (1.0f - pumpShape) * env + pumpShape * env * env;
        target = 1.0f - pumpDepth + pumpDepth * pumpScale * s;
    }
    pumpGain += (target - pumpGain) * pumpCoefficient;
    return pumpGain;
}

float DJReverb::chopStep(double beat)
{
    chopTarget = 1.0f;
    if (chopActive && chopLength > 0.0) {
        // The shift opens the gate ahead of the beat. It is open while the shifted phase is below
        // 0.5, so from 0.85 of one cycle to 0.35 of the next, which leaves the slow opening edge
        // time to rise before the beat.
        double ph = wrapPositive(beat, chopLength) / chopLength + kChopPhaseShift;
        if (ph > 1.0)
            ph -= 1.0;
        chopTarget = ph < 0.5 ? 1.0f : 0.0f;
    }
    chopGate += (chopTarget - chopGate) * (chopGate > chopTarget ? chopFall : chopRise);
    return chopGate;
}

DJReverb::StereoSample DJReverb::defaultPath(float l, float r, double beat)
{
    float wl = l * sendGate.current;
    float wr = r * sendGate.current;
    tank.processStereo(wl, wr);
    wetHighpass.processStereoSmoothed(wl, wr, wl, wr);
    const float g = chopStep(beat) * pumpStep(beat);
    return { wl * g, wr * g };
}

DJReverb::StereoSample DJReverb::lfoPath(float l, float r, double beat)
{
    // Designing the filter for each sample would be costly, so it is done every lfoInterval
    // samples. updateMode sets the countdown to 1, which brings a changed setting in on the next
    // sample.
    if (--lfoCountdown <= 0) {
        lfoPhase += lfoIncrement;
        if (lfoPhase > 2.0f)
            lfoPhase -= 2.0f;
        // The phase runs from 0 to 2 and gives a triangle: -1 at 0, 1 at 1, -1 again at 2. The
        // cutoff follows it on an exponential scale, so the midpoint is about 2450 Hz. The limit
        // of 0.45 of the sample rate keeps the design below half the rate.
        const float tri = lfoPhase < 1.0f ? 2.0f * lfoPhase - 1.0f : 1.0f - 2.0f * (lfoPhase - 1.0f);
        const float x = 0.5f + 0.5f * tri;
        const float cutoff = kLfoLowestCutoff * std::pow(kLfoHighestCutoff / kLfoLowestCutoff, x);
        lfoLowpass.setLowpass(false, std::min(cutoff, 0.45f * getRateOrDefault()), lfoQ, 1.0f, getRateOrDefault());
        lfoCountdown = lfoInterval;
    }
    float wl = l * sendGate.current;
    float wr = r * sendGate.current;
    tank.processStereo(wl, wr);
    wetHighpass.processStereoSmoothed(wl, wr, wl, wr);
    lfoLowpass.processStereoSmoothed(wl, wr, wl, wr);
    const float g = pumpStep(beat);
    return { wl * g, wr * g };
}

// Moves the two read offsets behind the write position. An offset grows by 2 per sample while the
// writer moves by 1, so the read position steps back by 1 and the sound plays in reverse. A is the
// current pass, B the previous one, and reverseFade is the share of A.
void DJReverb::updateReverse(double beat)
{
    reverseWindow = reverseRate * samplesPerBeat;
    const double ph = currentRate > 0.0 ? wrapPositive(beat, currentRate) / currentRate : 0.0;
    const auto windowOffset = [&] { return 2 * static_cast<std::int64_t>(ph * reverseWindow) + currentDelay; };
    // A new rate is taken only in the first half of a cycle and after the last crossfade has
    // finished. The old pass carries on as B while A restarts in the new window; at 0.001 per
    // sample the change takes about 1000 samples.
    if (currentRate != reverseRate && ph < 0.5 && reverseFade >= 1.0f && !switching) {
        currentDelay = reverseDelay;
        currentRate = reverseRate;
        offsetB = offsetA;
        reverseFade = 0.0f;
        switching = true;
    } else if (switching) {
        offsetB += 2;
        reverseFade += kReverseFadeStep;
        offsetA = windowOffset();
        if (reverseFade > 1.0f) {
            reverseFade = 1.0f;
            switching = false;
        }
    } else {
        offsetA = windowOffset();
        // At the start of a cycle A jumps back to the newest sound. B continues the old pass and
        // is faded out over the first 5 percent, 1200 samples for a cycle of 24000, which hides
        // the jump. Afterwards B follows A, ready to carry the pass on at the next wrap.
        if (ph < kReverseCrossfade) {
            currentDelay = reverseDelay;
            offsetB += 2;
            reverseFade = static_cast<float>(ph / kReverseCrossfade);
        } else {
            offsetB = offsetA;
            reverseFade = 1.0f;
        }
    }
    // Offsets stay within one ring so that they never grow without bound.
    const auto length = static_cast<std::int64_t>(reverseLeft.size());
    offsetA = wrapIndex(offsetA, length);
    offsetB = wrapIndex(offsetB, length);
}

DJReverb::StereoSample DJReverb::reversePath(float l, float r, double beat)
{
    float wl = l * sendGate.current;
    float wr = r * sendGate.current;
    tank.processStereo(wl, wr);
    const auto length = static_cast<std::int64_t>(reverseLeft.size());
    // Written before the offsets are read back, so an offset of 0 yields this very sample and not
    // one from a full ring ago.
    reverseLeft[static_cast<std::size_t>(reverseIndex)] = wl;
    reverseRight[static_cast<std::size_t>(reverseIndex)] = wr;
    updateReverse(beat);
    const auto a = static_cast<std::size_t>(wrapIndex(reverseIndex - offsetA, length));
    const auto b = static_cast<std::size_t>(wrapIndex(reverseIndex - offsetB, length));
    wl = reverseLeft[a] * reverseFade + reverseLeft[b] * (1.0f - reverseFade);
    wr = reverseRight[a] * reverseFade + reverseRight[b] * (1.0f - reverseFade);
    reverseIndex = wrapIndex(reverseIndex + 1, length);
    wetHighpass.processStereoSmoothed(wl, wr, wl, wr);
    return { wl, wr };
}

// Applies the fade and the pump to a drop or rise. Once the gain falls below kEndGain the run is
// marked as ended; the paths stay silent until startDropOrRise clears the mark.
bool DJReverb::endTest(StereoSample& wet, double beat)
{
    const float g = dropGain * pumpStep(beat);
    wet.l *= g;
    wet.r *= g;
    dropGain *= dropFactor;
    if (dropGain < kEndGain) {
        dropGain = 0.0f;
        dropFactor = 1.0f;
        dropEnded = true;
    }
    return dropEnded;
}

DJReverb::StereoSample DJReverb::dropPath(float l, float r, double beat)
{
    // While off, the input still feeds the tank but nothing is heard.
    if (!onFlag) {
        float wl = l * sendGate.current;
        float wr = r * sendGate.current;
        tank.processStereo(wl, wr);
        return {};
    }
    if (dropEnded)
        return {};
    if (samplesPerBeat > 0.0) {
        // The tank is stepped only when position passes 1, and the output is blended between its
        // last two samples. At speed 0.5 it steps every second sample, so the tail sounds an
        // octave lower. Below a quarter of the speed the fade sets in.
        position += speed;
        if (position > 1.0f) {
            previous = current;
            current = StereoSample();
            tank.processStereo(current.l, current.r);
            position -= 1.0f;
        }
        const float m = speedMultiplier + speedAccel;
        speed *= m;
        if (m > 0.0f)
            speedAccel += speedAccelStep;
        if (speed < kDropSlowBelow)
            dropFactor = dropFade;
    }
    StereoSample wet{ previous.l * (1.0f - position) + current.l * position,
                      previous.r * (1.0f - position) + current.r * position };
    endTest(wet, beat);
    return wet;
}

// Runs the tank as often as position demands, several times per sample at high speed, and averages
// the steps into one output value. The cheaper mono step takes over from speed 2; between 1.5 and
// 2 the pair step is given a weight that rises to 1, so speed 1.75 gives 0.5.
DJReverb::StereoSample DJReverb::tankStepsForRise(float speedNow)
{
    StereoSample sum;
    int count = 0;
    while (position > 1.0f) {
        previous = current;
        current = StereoSample();
        if (speedNow >= kMonoFrom) {
            tank.processMono(current.l, current.r);
        } else {
            const float w = speedNow < kPairBlendFrom ? 0.0f : 2.0f * (speedNow - kPairBlendFrom);
            tank.processPair(current.l, current.r, w);
        }
        sum.l += current.l;
        sum.r += current.r;
        ++count;
        position -= 1.0f;
    }
    // Without a step this sample the last value stays.
    if (count > 0)
        current = { sum.l / static_cast<float>(count), sum.r / static_cast<float>(count) };
    return current;
}

DJReverb::StereoSample DJReverb::risePath(float l, float r, double beat, float& width)
{
    if (!onFlag || dropEnded)
        return dropPath(l, r, beat);
    position += speed;
    // The image narrows as the rise speeds up: 0.4 at speed 1 and mono from speed 2, where the
    // tank steps turn mono as well.
    width = std::max(0.0f, 0.8f - 0.4f * speed);
    StereoSample wet;
    const auto length = static_cast<std::int64_t>(reverseLeft.size());
    if (!risePlaying) {
        tankStepsForRise(speed);
        // Recording starts at speed 2. Below that, or once the ring is full, the index goes back
        // to 0.
        if (speed >= kRecordFrom && reverseIndex < length) {
            reverseLeft[static_cast<std::size_t>(reverseIndex)] = current.l;
            reverseRight[static_cast<std::size_t>(reverseIndex)] = current.r;
            ++reverseIndex;
        } else {
            reverseIndex = 0;
        }
        if (samplesPerBeat > 0.0) {
            const float m = speedMultiplier + speedAccel;
            if (speed < kPlayFrom && m > 0.0f)
                speed = std::min(speed / m, kMaxRiseSpeed);
            if (m > 0.0f)
                speedAccel += speedAccelStep;
            else
                dropFactor = riseFade; // the speed-up has stalled: the rise fades out and ends
            if (speed > kFadeFrom)
                dropFactor = riseFade;
            // From speed 4 on, the recording replaces the live tank, so the number of tank steps
            // per sample stops growing.
            if (speed > kPlayFrom) {
                risePlaying = true;
                recordedLength = reverseIndex;
                reverseIndex = 0;
            }
        }
        wet = { previous.l * (1.0f - position) + current.l * position,
                previous.r * (1.0f - position) + current.r * position };
    } else {
        // The blend from the tank into the replay spans what was recorded, 500 samples at most.
        const std::int64_t blend = std::min<std::int64_t>(kRiseBlend, recordedLength);
        // An empty recording gives a blend of 0, so this branch is not entered and the division by
        // blend is never by zero.
        if (reverseIndex < blend) {
            tankStepsForRise(kMonoFrom);
            const float x = static_cast<float>(reverseIndex) / static_cast<float>(blend);
            const auto at = static_cast<std::size_t>(reverseIndex);
            wet = { (previous.l * (1.0f - position) + current.l * position) * (1.0f - x) + reverseLeft[at] * x,
                    (previous.r * (1.0f - position) + current.r * position) * (1.0f - x) + reverseRight[at] * x };
        } else if (reverseIndex < recordedLength) {
            const auto at = static_cast<std::size_t>(reverseIndex);
            wet = { reverseLeft[at], reverseRight[at] };
        }
        // Reading every second sample doubles the recorded speed. The recording begins at speed 2
        // and so replays at about 4, just where the live rise left off. Past its end the wet
        // signal is silent while the fade runs out.
        reverseIndex += 2;
    }
    endTest(wet, beat);
    return wet;
}

void DJReverb::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (preparedBlock <= 0) {
        ModulationFrame::passThrough(in, out, numFrames, offset);
        return;
    }
    // An armed or running drop must be processed even when the input is silent: it waits for its
    // beat or plays from the tank, not from the input.
    if (silenceTailSkips(flags, numFrames, armed || (onFlag && isDropMode(activeMode) && !dropEnded)))
        return;
    // A block longer than the prepared size runs in prepared-size pieces.
    forEachPreparedChunk(numFrames, offset, preparedBlock, [&](std::int64_t n, std::int64_t at) {
        // The last argument is the distance from the start of the whole block, so the beat runs on
        // without a break from one piece to the next.
        processPiece(in, out, n, at, at - offset);
    });
    keepTailWhileRinging(flags, out, numFrames, offset);
}

void DJReverb::processPiece(float** in, float** out, std::int64_t n, std::int64_t offset, std::int64_t fromBlockStart)
{
    blockStart();
    const float* inL = in[0] + offset;
    const float* inR = in[1] + offset;
    const double blockBeat = streamInfo != nullptr ? streamInfo->songPosition : 0.0;
    const auto echoLength = static_cast<std::int64_t>(echoLeft.size());
    for (std::int64_t i = 0; i < n; ++i) {
        for (LinearGlide* r : { &fade, &sendGate, &dryGain, &wetGain, &echoLevel, &echoFeedback })
            r->advance();
        // Without a tempo the beat stands still.
        const double beat =
            samplesPerBeat > 0.0 ? blockBeat + static_cast<double>(fromBlockStart + i) * beatsPerSampleValue : blockBeat;
        if (armed && samplesPerBeat > 0.0) {
            const double ph = wrapPositive(beat, cycleLength);
            // A fall from the second half of the cycle to the first marks the beat. The drop
            // starts in the middle of a block here, so the dry and wet glides are begun again for
            // their new targets instead of waiting for the next blockStart.
            if (ph < 0.5 * cycleLength && lastCyclePhase > 0.5 * cycleLength) {
                startDropOrRise();
                for (LinearGlide* r : { &dryGain, &wetGain })
                    r->begin(rampStep);
            }
            lastCyclePhase = ph;
        }
        // The fader acts ahead of the split, so it lowers both the dry signal and what enters the
        // tank, while a tail already in the tank rings on.
        const float l0 = inL[i] * fade.current;
        const float r0 = inR[i] * fade.current;
        float l = 0.0f, r = 0.0f;
        sendShelf.processStereo(l, r, l0, r0);
        sendLowpass.processOnePoleStereo(l, r, l, r);

        float width = kSendWidth;
        StereoSample wet;
        switch (activeMode) {
        case kLfo: wet = lfoPath(l, r, beat); break;
        case kReverse: wet = reversePath(l, r, beat); break;
        case kDrop:
        case kTRDrop:
            modeFadeCurrent += (modeFadeTarget - modeFadeCurrent) * modeFadeCoefficient;
            wet = dropPath(l, r, beat);
            break;
        case kRise:
            modeFadeCurrent += (modeFadeTarget - modeFadeCurrent) * modeFadeCoefficient;
            wet = risePath(l, r, beat, width);
            break;
        default: wet = defaultPath(l, r, beat); break;
        }
        // Splits the wet sample into middle and side and scales the side: width 0 gives the same
        // signal left and right.
        const float m = 0.5f * (wet.l + wet.r);
        const float s = 0.5f * (wet.l - wet.r) * width;
        float wl = m + s;
        float wr = m - s;

        // The ring is read before it is written. It is fed in each mode, but feedback and level
        // have targets above 0 only while a drop or rise is on, so elsewhere the echo fades to
        // nothing.
        const auto read = static_cast<std::size_t>(wrapIndex(echoIndex - echoDelay, echoLength));
        const float dl = echoLeft[read];
        const float dr = echoRight[read];
        echoLeft[static_cast<std::size_t>(echoIndex)] = echoFeedback.current * dl + wl;
        echoRight[static_cast<std::size_t>(echoIndex)] = echoFeedback.current * dr + wr;
        echoIndex = echoIndex + 1 >= echoLength ? 0 : echoIndex + 1;
        wl += echoLevel.current * dl;
        wr += echoLevel.current * dr;

        const float wetScale = modeFadeCurrent * wetGain.current;
        wetLeft[static_cast<std::size_t>(i)] = wetScale * wl;
        wetRight[static_cast<std::size_t>(i)] = wetScale * wr;
        // As the wet signal of a drop mode fades out, the dry one returns at least as fast: with a
        // mode fade of 0.25 and a dry gain of 0, the dry signal is at 0.75.
        const float g = std::max(dryGain.current, 1.0f - modeFadeCurrent);
        dryLeft[static_cast<std::size_t>(i)] = l0 * g;
        dryRight[static_cast<std::size_t>(i)] = r0 * g;
    }
    float* wet[2] = { wetLeft.data(), wetRight.data() };
    // Filters the wet signal alone, in place. The dry part waits in its own buffers, so the sum
    // below also works when input and output are the same memory.
    djFilter->process(wet, wet, n);
    float* outL = out[0] + offset;
    float* outR = out[1] + offset;
    for (std::int64_t i = 0; i < n; ++i) {
        outL[i] = wetLeft[static_cast<std::size_t>(i)] + dryLeft[static_cast<std::size_t>(i)];
        outR[i] = wetRight[static_cast<std::size_t>(i)] + dryRight[static_cast<std::size_t>(i)];
    }
}

} // namespace Ysk::Z5M
