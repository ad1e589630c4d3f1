/*
 * Runs a stereo delay whose loop is filtered, clipped, limited, aligned and diffused before it
 * returns to two long lines, with a separate chain for the output. setParameter mostly stores
 * targets, coefficients and change flags; startPeriod takes up times and glides at the ticks of a
 * block grid, and processFrames does the work per sample. Three taps read the long lines, one for
 * feedback and two for output, while a fourth reads the short alignment line. An envelope of the
 * input can shift times, feedback and mix. prepare must supply the lines; until then process
 * passes its input through.
 */
#include "dsp/effects/delays/ProDelay.h"

#include "dsp/base/parameters/ValueText.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/effects/delays/MultiTapDelay.h"
#include "dsp/effects/delays/SyncedPeriod.h"
#include "dsp/effects/dynamics/Compressor.h"
#include "dsp/effects/modulation/DoubleVibrato.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace Ysk::Z5M {

namespace ProDelayHelpers {

constexpr float kMinMs = 1.0f;
constexpr float kMaxMs = 4000.0f;
constexpr float kMsToSeconds = 0.001f;
constexpr float kLfoMinMilliHz = 10.0f;
constexpr float kLfoMaxMilliHz = 5000.0f;
constexpr float kHertzFrom = 1.0f;
constexpr float kLfoSeconds = 0.0007f;
constexpr float kFadeSeconds = 0.02f;
constexpr float kFeedbackRange = 1.5f;
// Together the floor and ceiling give a top gain of 1.5, the same as kFeedbackRange.
constexpr float kLoopGainFloor = 0.001f;
constexpr float kLoopGainCeiling = 1.499f;
// Feedback low-pass: in full up to 6 kHz, half at 12 kHz, bypassed at 20 kHz.
constexpr float kLowpassFullBelow = 6000.0f;
constexpr float kLowpassHalfAt = 12000.0f;
constexpr float kLowpassOffSpan = 8000.0f;
constexpr float kLowpassOpenAbove = 0.999f; // "Delay LP" at the top of its range: no low-pass
constexpr float kResoGainRange = 3.0f;
constexpr float kResoQ = 0.8f;
constexpr float kLfoDepthScale = 0.5f;
constexpr float kClipRange = 3.8f;
constexpr float kClipFloor = 0.2f;
constexpr float kLimitRange = 3.95f;
constexpr float kLimitFloor = 0.05f;
constexpr float kClearRatioRange = 4.0f;
constexpr float kClipKnee = 1.0f;
constexpr float kEnvAmountScale = 2.0f;
constexpr float kEnvReleaseScale = 1.5f;
constexpr float kEnvAttackHz = 50.0f;
constexpr float kEnvPeakScale = 3.0f;
constexpr float kEnvOffset = 1e-8f;
constexpr float kEnvTimeActiveBeyond = 0.01f;
constexpr float kEqGainDivisor = 40.0f;
// At the centre the boost adds 0.82843 * 0.25 = 0.2071 to 0.5, so both sides get 0.7071; at either
// end it adds nothing.
constexpr float kBalanceBoost = 0.82843f;
// The two slopes meet at the knee: 1.6 * 0.5 = 0.8 from below and 0.8 from above, rising to 1.0 at
// the top.
constexpr float kModSlowKnee = 0.5f;
constexpr float kModSlowBelow = 1.6f;
constexpr float kModSlowAt = 0.8f;
constexpr float kModSlowAbove = 0.4f;
// Close to the sum of the stage fractions below, about 2.744 left and 2.754 right, so the
// undiffused signal is held back about as long as the diffuser taps add up to.
constexpr float kAlignFactor = 2.75f;
constexpr float kDiffuserCoefficient = 0.2f;
constexpr float kClearDetectorHz = 800.0f;
constexpr float kClearPeakRate = 11.023172f;
constexpr float kClearFastRate = 403.4288f;
constexpr float kClearSlowRate = 95.58347f;
constexpr float kFeedbackGateHz = 200.0f;
constexpr float kOutputGateHz = 30.0f;
constexpr float kMsPerSecond = 1000.0f;
constexpr float kSpreadShrinkBelowMs = 5.0f;
constexpr float kSpreadShrinkScale = 0.1f;
constexpr int kTapMargin = 2; // a tap stays this many samples short of its line
constexpr std::uint8_t kControlChangeChannel1 = 0xB0;
constexpr std::uint8_t kAllSoundOff = 0x78;

// Limiter settings: threshold 0 dB, immediate attack, release 0.4, ratio 0.7.
constexpr float kLimiterThreshold = 1.0f;
constexpr float kLimiterAttack = 0.0f;
constexpr float kLimiterRelease = 0.4f;
constexpr float kLimiterRatio = 0.7f;
constexpr float kVibratoSlowRate = 0.2f;
constexpr float kVibratoFastRate = 0.45f;

// Beats per division, in the order of the names in typeDivisions; the step found from the text
// indexes this table. Step 9 is 1/4, one beat.
constexpr float kDivisionBeats[ProDelay::kDivisions] = {
    0.125f, 1.0f / 6.0f, 0.1875f, 0.25f, 1.0f / 3.0f, 0.375f, 0.5f, 2.0f / 3.0f, 0.75f, 1.0f,
    4.0f / 3.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f, 5.0f, 6.0f, 8.0f,
};
// Each stage's tap as a fraction of the diffusion size in samples: at 960 samples the first left
// stage gets 16.6 and the last 906.
constexpr float kLeftStages[AllpassDiffuserChain::kStages] = { 0.0173f, 0.13491f, 0.41376f,
                                                                      0.578f, 0.6566666f, 0.943713f };
constexpr float kRightStages[AllpassDiffuserChain::kStages] = { 0.1173f, 0.18491f, 0.31376f,
                                                                       0.538f, 0.6066666f, 0.993713f };

// Variants of the two switched rows.
constexpr int kTimeFree = 0;
// The variant numbers match the order in which the constructor adds the rows, and
// selectDescriptors relies on that.
constexpr int kTimeSynced = 1;
constexpr int kTime2Spread = 0;
constexpr int kTime2Free = 1;
constexpr int kTime2Synced = 2;
constexpr int kTime2None = 3;

const vqParameterTypeFloat* typeFeedback()
{
    static const vqParameterTypeFloat type("%", "%.0f", 0.0f, 150.0f);
    return &type;
}

const vqParameterTypeExp* typeLoopHighpass()
{
    static const vqParameterTypeExp type("Hz", nullptr, 20.0f, 6000.0f);
    return &type;
}

const vqParameterTypeExp* typeLoopLowpass()
{
    static const vqParameterTypeExp type("Hz", nullptr, 200.0f, 20000.0f);
    return &type;
}

const vqParameterTypeExp* typeResoFrequency()
{
    static const vqParameterTypeExp type("Hz", nullptr, 100.0f, 10000.0f);
    return &type;
}

const vqParameterTypeFloat* typeDiffusionSize()
{
    static const vqParameterTypeFloat type("ms", "%.0f", 0.0f, 100.0f);
    return &type;
}

const vqParameterTypeExp* typeEnvRelease()
{
    static const vqParameterTypeExp type("s", nullptr, 0.1f, 20.0f);
    return &type;
}

const vqParameterTypeExp* typeEqFrequency()
{
    static const vqParameterTypeExp type("Hz", "%.0f", 100.0f, 10000.0f);
    return &type;
}

const vqParameterTypeExp* typeEqQ()
{
    static const vqParameterTypeExp type("", "%.1f", 0.3f, 10.0f);
    return &type;
}

const vqParameterTypeFloat* typeEqGain()
{
    static const vqParameterTypeFloat type("dB", "%.1f", -12.0f, 12.0f);
    return &type;
}

const vqParameterInfo* parameterInfoTable()
{
    // The rows must follow the order of the Parameter enum, because both the constructor and
    // setParameter work by index.
    static const auto table = parameterTable<ProDelay::kNumParameters>({
        param("Mode").type(ProDelay::typeModes()).byDefault(1.0f),
        param("TapMode").named("Tap Mode").type(ProDelay::typeTapModes()),
        param("Sync").type(Z5Effect::typeOnOff()),
        param("Time").type(ProDelay::typeTime()).byDefault(0.44f),
        param("Time2").named("Time 2").type(ProDelay::typeSpread()),
        param("TapWidth").named("Tap Width").type(Z5Effect::typePercent()).byDefault(1.0f),
        param("Feedback").type(typeFeedback()).byDefault(0.4f),
        param("FdbkHP").named("Fdbk HP").type(typeLoopHighpass()),
        param("FdbkLP").named("Fdbk LP").type(typeLoopLowpass()).byDefault(1.0f),
        param("FdbkFilterReso").named("Fdbk Reso").type(Z5Effect::typePercent()),
        param("FdbkResoFreq").named("Fdbk Reso Freq").type(typeResoFrequency()).byDefault(0.5f),
        param("FdbkLFO").named("Fdbk Reso LFO").type(Z5Effect::typePercent()),
        param("FdbkLFORate").named("Fdbk Reso LFO Rate").type(ProDelay::typeLfoRate()).byDefault(0.5f),
        param("FdbkDist").named("Fdbk Distort").type(Z5Effect::typePercent()),
        param("FdbkComp").named("Fdbk Limit").type(Z5Effect::typePercent()),
        param("FdbkResetOn").named("Fdbk Auto Clear").type(Z5Effect::typeOnOff()),
        param("FdbkResetThresh").named("Fdbk Clear Thresh").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("DiffOn").named("Diffusion On").type(Z5Effect::typeOnOff()).byDefault(1.0f),
        param("DiffSize").named("Diffusion Size").type(typeDiffusionSize()).byDefault(0.2f),
        param("DiffDepth").named("Diffusion Depth").type(Z5Effect::typePercent()),
        param("DiffStereo").named("Diffusion Stereo").type(Z5Effect::typeOnOff()).byDefault(1.0f),
        param("VibratoOn").named("Mod On").type(Z5Effect::typeOnOff()).byDefault(1.0f),
        param("VibratoMode").named("Mod Mode").type(ProDelay::typeModModes()),
        param("VibratoDepth").named("Mod Depth").type(Z5Effect::typePercent()),
        param("VibratoBalance").named("Mod Fast/Slow").type(DoubleVibrato::typeBalance()).byDefault(0.5f),
        param("EnvRel").named("Env Release").type(typeEnvRelease()).byDefault(0.5f),
        param("EnvMax").named("Env Ceiling").type(Z5Effect::typePercent()).byDefault(1.0f),
        param("EnvTimeOn").named("Time Mod On").type(Z5Effect::typeOnOff()).byDefault(1.0f),
        param("EnvTime").named("Env to Rate").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
        param("EnvFdbkOn").named("Fdbk Mod On").type(Z5Effect::typeOnOff()).byDefault(1.0f),
        param("EnvFdbk").named("Env to Fdbk").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
        param("EnvMixOn").named("Mix Mod On").type(Z5Effect::typeOnOff()).byDefault(1.0f),
        param("EnvMix").named("Env to Mix").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
        param("EQOn").named("EQ On").type(Z5Effect::typeOnOff()).byDefault(1.0f),
        param("EQFreq").named("EQ Freq").type(typeEqFrequency()).byDefault(0.5f),
        param("EQQ").named("EQ Q").type(typeEqQ()).byDefault(0.2f),
        param("EQGain").named("EQ Gain").type(typeEqGain()).byDefault(0.5f),
        param("HP").named("Delay HP").type(typeLoopHighpass()),
        param("LP").named("Delay LP").type(typeLoopLowpass()).byDefault(1.0f),
        param("Balance").named("Delay Balance").type(MultiTapDelay::typePan()).byDefault(0.5f),
        param("Width").named("Delay Width").type(Z5Effect::typePercent()).byDefault(1.0f),
        param("Mix").named("Delay Mix").type(Z5Effect::typePercent()).byDefault(0.5f),
    });
    return table.data();
}

// A number and what follows it (spaces skipped); false when the text starts with none.
bool readNumber(const char* text, double& number, const char*& rest)
{
    if (text == nullptr)
        return false;
    char* end = nullptr;
    number = std::strtod(text, &end);
    // Text without a number and results such as infinity are refused before rest is set, so
    // callers may use rest only after true.
    if (end == text || !std::isfinite(number))
        return false;
    while (*end == ' ')
        ++end;
    rest = end;
    return true;
}

// 2 d² with the sign of d.
float signedSquare(float d)
{
    // Fine steps near zero and a range of -2 to 2: d = 0.5 gives 0.5, d = -1 gives -2.
    return std::copysign(kEnvAmountScale * d * d, d);
}


// The longest tap a line of `length` takes: two samples short, so that an Analog read of the
// sample one further back stays inside it; 0 for a line too short to hold one.
std::int32_t tapLimit(std::int32_t length)
{
    return std::max(length - kTapMargin, 0);
}

std::int32_t clampTap(double samples, std::int32_t length)
{
    const double limit = tapLimit(length);
    // The negated comparison sends NaN to 0 along with zero and negative times, ahead of the
    // conversion to an integer. For a line of 100, 12.7 becomes 12 and 150 becomes 98.
    if (!(samples > 0.0))
        return 0;
    return static_cast<std::int32_t>(std::min(samples, limit));
}

} // namespace ProDelayHelpers

// Value types ------------------------------------------------------------------------------

ProDelay::ParameterInfo_PD_DelayTime::ParameterInfo_PD_DelayTime()
    : vqParameterTypeSquared("ms", "%.1f", ProDelayHelpers::kMinMs, ProDelayHelpers::kMaxMs)
{
}

void ProDelay::ParameterInfo_PD_DelayTime::formatValue(char* out, std::size_t capacity, float v) const
{
    const float plain = toPlain(v);
    // getUnit makes the same comparison on the same plain value, so the number and its unit change
    // over together.
    if (plain < kSecondsFrom)
        ValueText::writeFormatted(out, capacity, "%.1f", static_cast<double>(plain));
    else
        ValueText::writeFormatted(out, capacity, "%.2f", static_cast<double>(plain * ProDelayHelpers::kMsToSeconds));
}

void ProDelay::ParameterInfo_PD_DelayTime::getUnit(char* out, std::size_t capacity, float v) const
{
    ValueText::copy(out, capacity, toPlain(v) < kSecondsFrom ? "ms" : "s");
}

float ProDelay::ParameterInfo_PD_DelayTime::parseValue(const char* text, float current) const
{
    double number = 0.0;
    const char* rest = nullptr;
    if (!ProDelayHelpers::readNumber(text, number, rest))
        return current;
    // Only an s straight after the number means seconds: "1.5 s" is 1500 ms, while "250" and "250
    // ms" are both 250 ms. The result is then held to 1..4000 ms.
    const bool seconds = (rest[0] == 's' || rest[0] == 'S');
    const double ms = seconds ? number * ProDelayHelpers::kMsPerSecond : number;
    const float plain = std::clamp(static_cast<float>(ms), min, max);
    return fromPlain(plain);
}

ProDelay::vqParameterTypeLFORate::vqParameterTypeLFORate()
    : vqParameterTypeExp("mHz", "%.0f", ProDelayHelpers::kLfoMinMilliHz, ProDelayHelpers::kLfoMaxMilliHz)
{
}

void ProDelay::vqParameterTypeLFORate::formatValue(char* out, std::size_t capacity, float v) const
{
    using namespace ProDelayHelpers;
    // The plain value is in mHz: 2500 is written as 2.50 with Hz, 500 as 500 with mHz.
    const float hertz = toPlain(v) * kMsToSeconds;
    if (hertz >= kHertzFrom)
        ValueText::writeFormatted(out, capacity, "%.2f", static_cast<double>(hertz));
    else
        ValueText::writeFormatted(out, capacity, "%.0f", static_cast<double>(hertz * ProDelayHelpers::kMsPerSecond));
}

void ProDelay::vqParameterTypeLFORate::getUnit(char* out, std::size_t capacity, float v) const
{
    using namespace ProDelayHelpers;
    ValueText::copy(out, capacity, toPlain(v) * kMsToSeconds >= kHertzFrom ? "Hz" : "mHz");
}

float ProDelay::vqParameterTypeLFORate::parseValue(const char* text, float current) const
{
    double number = 0.0;
    const char* rest = nullptr;
    if (!ProDelayHelpers::readNumber(text, number, rest))
        return current;
    // A leading H marks hertz, so "2 Hz" becomes 2000. "500 mHz" starts with m and is taken as it
    // stands, as is a bare number.
    const bool hertz = rest[0] == 'H' || rest[0] == 'h';
    const double milliHertz = hertz ? number * ProDelayHelpers::kMsPerSecond : number;
    return fromPlain(std::clamp(static_cast<float>(milliHertz), min, max));
}

const ProDelay::ParameterInfo_PD_DelayTime* ProDelay::typeTime()
{
    static const ParameterInfo_PD_DelayTime type;
    return &type;
}

const ProDelay::vqParameterTypeLFORate* ProDelay::typeLfoRate()
{
    static const vqParameterTypeLFORate type;
    return &type;
}

const vqParameterTypeString* ProDelay::typeDivisions()
{
    static const vqParameterTypeString type(
        "1/32|1/16T|1/32D|1/16|1/8T|1/16D|1/8|1/4T|1/8D|1/4|1/2T|1/4D|2/4|5/8|3/4|7/8|4/4|5/4|6/4|8/4", -1);
    return &type;
}

const vqParameterTypeString* ProDelay::typeModes()
{
    static const vqParameterTypeString type("Digital|Analog", -1);
    return &type;
}

const vqParameterTypeString* ProDelay::typeTapModes()
{
    static const vqParameterTypeString type("Single|Dual|Cross", -1);
    return &type;
}

const vqParameterTypeString* ProDelay::typeModModes()
{
    static const vqParameterTypeString type("Wobble|Chorus|Stereo", -1);
    return &type;
}

const vqParameterTypeString* ProDelay::typeNoTime()
{
    static const vqParameterTypeString type("-", -1);
    return &type;
}

const vqParameterTypeFloat* ProDelay::typeSpread()
{
    // The value is the full distance between the two output taps; updateDelayTimes puts half of it
    // on each side of the delay time.
    static const vqParameterTypeFloat type("ms", "%.0f", 0.0f, 50.0f);
    return &type;
}

float ProDelay::divisionBeats(int step)
{
    return ProDelayHelpers::kDivisionBeats[std::clamp(step, 0, kDivisions - 1)];
}

// Construction and control -------------------------------------------------------------------

ProDelay::ProDelay(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    const vqParameterInfo* table = ProDelayHelpers::parameterInfoTable();
    vqParameterInfo row = table[kTime];
    // Each addVariant call takes the next number, so the order here must stay in step with the
    // variant constants.
    descriptors.addVariant(kTime, row); // ProDelayHelpers::kTimeFree
    row.type = typeDivisions();
    descriptors.addVariant(kTime, row); // ProDelayHelpers::kTimeSynced
    row = table[kTime2];
    descriptors.addVariant(kTime2, row); // ProDelayHelpers::kTime2Spread
    row.type = typeTime();
    descriptors.addVariant(kTime2, row); // ProDelayHelpers::kTime2Free
    row.type = typeDivisions();
    descriptors.addVariant(kTime2, row); // ProDelayHelpers::kTime2Synced
    row.type = typeNoTime();
    descriptors.addVariant(kTime2, row); // ProDelayHelpers::kTime2None
    declareParameters(table, kNumParameters, kNumParameters);
    useInstanceDescriptors(descriptors);
    clearRequested = false;
    // One limiter per channel, so a peak on one side does not turn the other side down.
    leftLimiter = std::make_unique<Compressor>(parent, info);
    rightLimiter = std::make_unique<Compressor>(parent, info);
    vibrato = std::make_unique<DoubleVibrato>(parent, info);
}

ProDelay::~ProDelay() = default;

bool ProDelay::setData(std::uint32_t id, const void*, std::int64_t)
{
    if (id != kClearDataId)
        return false;
    clearRequested = true;
    return true;
}

void* ProDelay::getData(std::uint32_t id, std::int64_t* size)
{
    if (id == MeterId::kOutputLeft || id == MeterId::kOutputRight) {
        // Reading a meter also halves what it holds, so polling is what makes it fall.
        PeakHold& meter = id == MeterId::kOutputLeft ? meterLeft : meterRight;
        dataCell = MeterScale::levelValue(meter.takeAndHalve());
    } else if (id == kEnvelopeDataId) {
        dataCell = envelopeShown.load(std::memory_order_relaxed);
    } else if (id == kTriggerDataId) {
        // Counts the reads down; the trigger reads 1 while reads were left.
        int reads = triggerReads.load(std::memory_order_relaxed);
        // A failed exchange reloads reads, so a new trigger stored by the audio thread between
        // load and exchange is not overwritten by an old count. The count does not go below zero.
        while (reads > 0 && !triggerReads.compare_exchange_weak(reads, reads - 1, std::memory_order_relaxed)) {
        }
        dataCell = reads > 0 ? 1.0f : 0.0f;
    } else {
        return nullptr;
    }
    if (size != nullptr)
        *size = static_cast<std::int64_t>(sizeof dataCell);
    // All ids share this one cell; the value has to be taken before the next call overwrites it.
    return &dataCell;
}

bool ProDelay::handleMidi(const std::uint8_t* message)
{
    using namespace ProDelayHelpers;
    if (message != nullptr && message[0] == kControlChangeChannel1 && message[1] == kAllSoundOff)
        clearRequested = true;
    return true;
}

void ProDelay::tempoChanged(std::uint32_t, double)
{
    // The beat length is kept up to date even while the times are free, so that turning Sync on
    // later starts from the current tempo.
    if (streamInfo != nullptr)
        samplesPerBeat = static_cast<float>(streamInfo->samplesPerBeat);
    if (sync)
        timesChanged = true;
}

void ProDelay::selectDescriptors()
{
    using namespace ProDelayHelpers;
    const int timeVariant = sync ? kTimeSynced : kTimeFree;
    int time2Variant = kTime2Spread;
    // Time 2 changes its meaning with the tap mode: a spread in Single, a delay of its own in Dual
    // and nothing in Cross.
    if (tapMode == kDual)
        time2Variant = sync ? kTime2Synced : kTime2Free;
    else if (tapMode == kCross)
        time2Variant = kTime2None;
    const int wanted[2] = { timeVariant, time2Variant };
    const int indices[2] = { kTime, kTime2 };
    for (int i = 0; i < 2; ++i) {
        if (descriptors.selected(indices[i]) == wanted[i])
            continue;
        descriptors.select(indices[i], wanted[i]);
        if (observer != nullptr)
            observer->notify(this, ObserverEvent::kDescriptorChanged, indices[i], nullptr, 0, 0.0f);
    }
}

void ProDelay::applyEnvelopeAmount(int onIndex, int amountIndex, float& onFlag, float& amount)
{
    onFlag = values[onIndex] > 0.5f ? 1.0f : 0.0f;
    // The switch scales the amount before the square, so off gives exactly 0. A value of 0.75
    // gives d = 0.5 and an amount of 0.5; the centre gives 0.
    amount = ProDelayHelpers::signedSquare((2.0f * values[amountIndex] - 1.0f) * onFlag);
}

void ProDelay::setParameter(int index, float value)
{
    using namespace ProDelayHelpers;
    Z5Effect::setParameter(index, value);
    if (index < 0 || index >= kNumParameters)
        return;
    const float v = value;
    const float rate = getRateOrDefault();
    const auto plain = [&](const vqParameterType* type) { return type->toPlain(v); };
    switch (index) {
    case kMode:
        analog = v > 0.5f;
        // Digital and Analog read from different tap positions. Emptying the lines keeps the jump
        // between the two from replaying old sound at another place.
        clearRequested = true;
        break;
    case kTapMode:
        tapMode = typeTapModes()->toStep(v);
        // The row types are switched before both times are applied again, because the same stored
        // value means something else under the new type.
        selectDescriptors();
        setParameter(kTime, values[kTime]);
        setParameter(kTime2, values[kTime2]);
        clearRequested = true;
        break;
    case kSync:
        sync = values[kSync] >= 0.5f;
        selectDescriptors();
        setParameter(kTime, values[kTime]);
        setParameter(kTime2, values[kTime2]);
        break;
    case kTime:
        time1 = v;
        timesChanged = true;
        break;
    case kTime2:
        time2 = v;
        timesChanged = true;
        break;
    case kTapWidth:
        // The width sets the tap gains in updateDelayTimes, which reads the stored value itself.
        timesChanged = true;
        break;
    case kFeedback:
        feedbackLevel.target = ProDelayHelpers::kFeedbackRange * v;
        break;
    case kFeedbackHighpass:
        feedbackHighpass.setOnePoleHighpass(false, plain(typeLoopHighpass()), rate);
        break;
    case kFeedbackLowpass: {
        const float f = plain(typeLoopLowpass());
        // The blend between filtered and plain signal makes the filter fade out towards the top:
        // 9000 Hz gives 1 - 0.5 * 3000 / 6000 = 0.75, 12000 Hz gives 0.5 and 20000 Hz gives 0.
        if (f <= kLowpassFullBelow)
            feedbackLowpassBlend = 1.0f;
        else if (f <= kLowpassHalfAt)
            feedbackLowpassBlend = 1.0f - 0.5f * (f - kLowpassFullBelow) / kLowpassFullBelow;
        else
            feedbackLowpassBlend = 0.5f - 0.5f * (f - kLowpassHalfAt) / kLowpassOffSpan;
        feedbackLowpassCoef = onePoleCoefficient(f / rate);
        break;
    }
    case kFeedbackReso:
        // Ranges from 1 to 4. The filter is not touched here; the LFO step in processFrames sees
        // that the gain differs from the applied one and updates it.
        resonanceGain = 1.0f + ProDelayHelpers::kResoGainRange * v * v;
        break;
    case kFeedbackResoFreq:
        resonanceValue = v;
        break;
    case kFeedbackLfo:
        lfoDepth = kLfoDepthScale * v * v;
        break;
    case kFeedbackLfoRate:
        // The phase moves once per lfoInterval samples, so the interval is part of the increment.
        // prepare sets it before it applies the stored values for this reason.
        lfoIncrement = static_cast<double>(plain(typeLfoRate())) * kMsToSeconds * 2.0 * lfoInterval / rate;
        break;
    case kFeedbackDistort:
        // The clip level falls from 4.0 at v = 0 through 1.15 at 0.5 to 0.2 at 1; a lower level
        // distorts more.
        clipLevel = kClipRange * (1.0f - v) * (1.0f - v) + kClipFloor;
        break;
    case kFeedbackLimit:
        limitLevel = kLimitRange * (1.0f - v) + kLimitFloor;
        break;
    case kAutoClear:
        autoClear = v > 0.5f;
        break;
    case kClearThreshold:
        // How many times the fast follower must exceed the slow one to count as an attack: 1 + 4 *
        // 0.25 = 2 at the default of 0.5.
        clearRatio = 1.0f + kClearRatioRange * v * v;
        break;
    case kDiffusionOn:
        diffuseOn = v > 0.5f ? 1.0f : 0.0f;
        // The depth is multiplied by the switch, so it is applied again whenever the switch moves.
        // Mod On and EQ On work in the same way.
        setParameter(kDiffusionDepth, values[kDiffusionDepth]);
        break;
    case kDiffusionSize:
        // Only a target in samples. startPeriod and the diffusion fade decide when the diffusers
        // may take it over.
        diffuseSizeTarget = plain(typeDiffusionSize()) * kMsToSeconds * rate;
        break;
    case kDiffusionDepth:
        diffuseDepth = v * diffuseOn;
        // In Single mode the depth also enters the tap gains, so the layout has to be worked out
        // again.
        timesChanged = true;
        break;
    case kDiffusionStereo:
        diffuseStereoTarget = v > 0.5f;
        break;
    case kModOn:
        vibratoOn = v > 0.5f ? 1.0f : 0.0f;
        setParameter(kModDepth, values[kModDepth]);
        break;
    case kModMode:
        // The left vibrato signal is always heard in full; these factors choose the rest. Wobble
        // has vibrato alone on both sides, Chorus adds the plain signal to both, and Stereo puts
        // vibrato on the left against the plain signal on the right.
        switch (typeModModes()->toStep(v)) {
        case kChorus:
            vibratoDryLeft = vibratoDryRight = vibratoWetRight = 1.0f;
            break;
        case kStereo:
            vibratoDryLeft = 0.0f;
            vibratoDryRight = 1.0f;
            vibratoWetRight = 0.0f;
            break;
        default:
            vibratoDryLeft = vibratoDryRight = 0.0f;
            vibratoWetRight = 1.0f;
            break;
        }
        break;
    case kModDepth:
        vibrato->setParameter(DoubleVibrato::kDepth, v * vibratoOn);
        break;
    case kModBalance:
        vibrato->setParameter(DoubleVibrato::kBalance,
                              v <= kModSlowKnee ? kModSlowBelow * v
                                                        : kModSlowAt + kModSlowAbove * (v - kModSlowKnee));
        break;
    case kEnvRelease:
        envReleaseCoef = onePoleCoefficient((1.0f / rate) / (kEnvReleaseScale * plain(typeEnvRelease())));
        break;
    case kEnvCeiling:
        envCeiling = v;
        break;
    case kEnvTimeOn:
    case kEnvTime:
        applyEnvelopeAmount(kEnvTimeOn, kEnvTime, envTimeOn, envToTime);
        break;
    case kEnvFeedbackOn:
    case kEnvFeedback:
        applyEnvelopeAmount(kEnvFeedbackOn, kEnvFeedback, envFeedbackOn, envToFeedback);
        break;
    case kEnvMixOn:
    case kEnvMix:
        applyEnvelopeAmount(kEnvMixOn, kEnvMix, envMixOn, envToMix);
        break;
    case kEqOn:
        eqOn = v > 0.5f ? 1.0f : 0.0f;
        setParameter(kEqGain, values[kEqGain]);
        break;
    case kEqFreq:
        eqFrequency = plain(typeEqFrequency());
        eqChanged = true;
        break;
    case kEqQ:
        eqQ = plain(ProDelayHelpers::typeEqQ());
        eqChanged = true;
        break;
    case kEqGain:
        // Dividing by 40 gives the square root of the amplitude gain: 12 dB becomes 1.995, whose
        // square is 3.98. applyResonance passes a root to the same kind of filter. With the EQ off
        // the exponent is 0 and the factor 1.
        eqGainFactor = std::pow(10.0f, plain(ProDelayHelpers::typeEqGain()) * eqOn / kEqGainDivisor);
        eqChanged = true;
        break;
    case kHighpass:
        outputHighpassCoef = onePoleCoefficient(plain(typeLoopHighpass()) / rate);
        break;
    case kLowpass:
        outputLowpassCoef = v > kLowpassOpenAbove ? 1.0f
                                                          : onePoleCoefficient(plain(typeLoopLowpass()) / rate);
        break;
    case kBalance: {
        const float g = kBalanceBoost * (v - v * v);
        balanceLeft.target = (1.0f - v) + g;
        balanceRight.target = v + g;
        break;
    }
    case kWidth:
        // The share of the side difference taken away from each channel: 0 at full width, 0.5 at v
        // = 0, where both channels become their mean.
        widthAmount.target = 0.5f - 0.5f * v * v;
        break;
    case kMix:
        mixLevel.target = v;
        break;
    default:
        break;
    }
}

// Tap layout --------------------------------------------------------------------------------

double ProDelay::delayOf(float t, double previous) const
{
    const double rate = getRateOrDefault();
    if (!sync)
        return static_cast<double>(typeTime()->toPlain(t)) * ProDelayHelpers::kMsToSeconds * rate;
    double x = static_cast<double>(divisionBeats(typeDivisions()->toStep(t))) * samplesPerBeat;
    // A tempo too slow for a finite beat length keeps the delay as it was.
    if (!(x >= 0.0) || !std::isfinite(x))
        return previous;
    // A synced time too long for the line drops by octaves and so stays on the beat: 384000
    // samples on a line of 200000 become 192000. If the permitted halvings are not enough, the
    // previous delay stays.
    for (int i = 0; i < SyncedPeriod::kMaxHalvings && lineLength != 0 && std::trunc(x) > lineLength; ++i)
        x *= 0.5;
    if (lineLength != 0 && std::trunc(x) > lineLength)
        return previous;
    return std::trunc(x);
}

void ProDelay::updateDelayTimes()
{
    using namespace ProDelayHelpers;
    timesChanged = false;
    ++layoutCount;
    const float w = values[kTapWidth];
    tapWidth = w;
    const double rate = getRateOrDefault();
    // Rounded to whole samples: a size of 960 gives 2640. Each layout takes this off its long-line
    // taps and gives it to the alignment tap, so the total delay stays the same.
    alignComp = static_cast<std::int32_t>(diffuseSize * kAlignFactor + 0.5f);
    const std::int32_t comp = alignComp;
    const double d1 = delayOf(time1Effective, lastDelay1);
    lastDelay1 = d1;
    double feedback = 0.0, out1 = 0.0, out2 = 0.0, c = 0.0, main = 0.0;
    switch (tapMode) {
    case kDual: {
        const double d2 = std::trunc(delayOf(time2Effective, lastDelay2));
        lastDelay2 = d2;
        const double whole1 = std::trunc(d1);
        // The alignment may not exceed either delay, or a tap would go negative. With delays of
        // 24000 and 36000 and 2640 of alignment, the long-line taps are 21360 and 33360.
        c = std::min({ static_cast<double>(comp), whole1, d2 });
        feedback = out1 = whole1 - c;
        out2 = d2 - c;
        main = whole1;
        // At full width tap 1 is heard only on the left and tap 2 only on the right; at zero width
        // both sides carry both taps.
        gain1L.target = 1.0f;
        gain1R.target = 1.0f - w;
        gain2L.target = 1.0f - w;
        gain2R.target = 1.0f;
        break;
    }
    case kCross: {
        const double whole1 = std::trunc(d1);
        c = std::min(static_cast<double>(comp), whole1);
        feedback = out1 = whole1 - c;
        // Cross uses a single output tap; the second one is silenced by its gains and rests at 0.
        out2 = 0.0;
        main = whole1;
        gain1L.target = gain1R.target = 1.0f;
        gain2L.target = gain2R.target = 0.0f;
        break;
    }
    default: {
        const double halfSpreadMs = 0.5 * static_cast<double>(typeSpread()->toPlain(time2Effective));
        const double s = halfSpreadMs * kMsToSeconds * rate;
        const double whole = std::trunc(d1);
        // A delay of 4800 samples with a half spread of 480 puts the taps at 4320 and 5280. Less
        // 2640 of alignment, the long line is read at 1680 and 2640, and the feedback tap at 2160.
        const double l1 = std::trunc(d1 - s);
        const double l2 = std::trunc(d1 + s);
        // When the alignment is longer than the nearer tap, it is cut so that one sample of that
        // tap stays in the long line.
        c = comp <= l1 ? comp : l1 - 1.0;
        // A spread wider than the delay leaves no room for the alignment.
        c = std::max(c, 0.0);
        feedback = whole - c;
        out1 = l1 - c;
        out2 = l2 - c;
        main = whole;
        float k = 1.0f;
        // Taps close together add up, so their gains shrink with diffusion and falling width. With
        // no spread, full depth and zero width k = 1 - 0.1 * 5 = 0.5, and two taps at one place
        // sum to 1 again.
        if (halfSpreadMs < kSpreadShrinkBelowMs)
            k = 1.0f - kSpreadShrinkScale * static_cast<float>(kSpreadShrinkBelowMs - halfSpreadMs) *
                           diffuseDepth * (1.0f - w);
        gain1L.target = k;
        gain1R.target = (1.0f - w) * k;
        gain2L.target = (1.0f - w) * k;
        gain2R.target = k;
        break;
    }
    }
    // Every tap stays inside its line, whatever the layout asked for.
    feedbackTap.target = clampTap(feedback, lineLength);
    outputTap1.target = clampTap(out1, lineLength);
    outputTap2.target = clampTap(out2, lineLength);
    alignTap.target = clampTap(c, alignLength);
    // The full delay including the alignment, which sets how long the gates stay closed. The upper
    // limit keeps the conversion to 32 bits in range.
    mainDelay = static_cast<std::int32_t>(std::min(main, static_cast<double>(std::numeric_limits<std::int32_t>::max())));
    applyDiffuserTaps();
}

void ProDelay::applyDiffuserTaps()
{
    using namespace ProDelayHelpers;
    const float s = diffuseSize;
    for (int stage = 0; stage < AllpassDiffuserChain::kStages; ++stage) {
        leftDiffuser.setTap(stage, s * kLeftStages[stage]);
        // Without diffusion stereo the right channel takes the left fractions, so both sides are
        // diffused alike; with it the differing taps spread the sound.
        rightDiffuser.setTap(stage, s * (diffuseStereo ? kRightStages[stage] : kLeftStages[stage]));
        leftDiffuser.setCoefficient(stage, kDiffuserCoefficient);
        rightDiffuser.setCoefficient(stage, kDiffuserCoefficient);
    }
}

ProDelay::TapTimes ProDelay::getTapTargets() const
{
    return { feedbackTap.target, outputTap1.target, outputTap2.target, alignTap.target };
}

void ProDelay::snapTaps()
{
    for (Tap* tap : { &feedbackTap, &outputTap1, &outputTap2, &alignTap })
        tap->snap();
}

void ProDelay::applyResonance(bool reset, float frequency)
{
    using namespace ProDelayHelpers;
    // Remembering what was applied lets the LFO step skip the coefficient work while neither
    // frequency nor gain moves.
    appliedResonanceFrequency = frequency;
    appliedResonanceGain = resonanceGain;
    resonanceFilter.setPeaking(reset, frequency, std::sqrt(resonanceGain), kResoQ, 1.0f, getRateOrDefault());
}

void ProDelay::clearLines()
{
    if (leftLine != nullptr) {
        // Uses the current lengths, so prepare has to settle them first; new buffers hold
        // undefined values until this runs. The diffusers are cleared separately.
        std::fill(leftLine.get(), leftLine.get() + lineLength, 0.0f);
        std::fill(rightLine.get(), rightLine.get() + lineLength, 0.0f);
    }
    if (leftAlign != nullptr) {
        std::fill(leftAlign.get(), leftAlign.get() + alignLength, 0.0f);
        std::fill(rightAlign.get(), rightAlign.get() + alignLength, 0.0f);
    }
}

// Preparation -------------------------------------------------------------------------------

bool ProDelay::prepare(vqStreamInfo* info)
{
    using namespace ProDelayHelpers;
    Z5Effect::prepare(info);
    const float rate = getRateOrDefault();
    if (info != nullptr) {
        const auto wantedLine = static_cast<std::int32_t>(kLineSeconds * rate);
        // Buffers are replaced only when the length changes, so preparing again at the same rate
        // allocates no new lines.
        if (wantedLine >= 1 && (wantedLine != lineLength || leftLine == nullptr)) {
            leftLine.reset(new float[static_cast<std::size_t>(wantedLine)]);
            rightLine.reset(new float[static_cast<std::size_t>(wantedLine)]);
        }
        lineLength = leftLine != nullptr ? wantedLine : 0;
        const auto wantedAlign = static_cast<std::int32_t>(kAlignSeconds * rate);
        if (wantedAlign >= 1 && (wantedAlign != alignLength || leftAlign == nullptr)) {
            leftAlign.reset(new float[static_cast<std::size_t>(wantedAlign)]);
            rightAlign.reset(new float[static_cast<std::size_t>(wantedAlign)]);
        }
        alignLength = leftAlign != nullptr ? wantedAlign : 0;
        if (wantedLine < 1 || wantedAlign < 1) {
            // No rate: nothing to delay with; process passes its input through.
            lineLength = alignLength = 0;
        }
        clearLines();
        tailLength = static_cast<std::int64_t>(kLineSeconds * rate);
        inputFade = 0.0f;
        crossfadeStep = 1.0f / (kFadeSeconds * rate);
        for (Compressor* limiter : { leftLimiter.get(), rightLimiter.get() }) {
            limiter->prepare(info);
            // Set after the limiter's own prepare and in the same way each time; these settings
            // belong to no parameter of the delay.
            limiter->setParameter(Compressor::kThreshold, kLimiterThreshold);
            limiter->setParameter(Compressor::kAttack, kLimiterAttack);
            limiter->setParameter(Compressor::kRelease, kLimiterRelease);
            limiter->setParameter(Compressor::kRatio, kLimiterRatio);
        }
        vibrato->prepare(info);
        vibrato->setParameter(DoubleVibrato::kSlowRate, kVibratoSlowRate);
        vibrato->setParameter(DoubleVibrato::kFastRate, kVibratoFastRate);
        // These parts of the vibrato are held at 0, so only its depth and balance follow the user.
        for (int index : { DoubleVibrato::kDrift, DoubleVibrato::kStereo, DoubleVibrato::kCrossMod,
                           DoubleVibrato::kVary, DoubleVibrato::kMix })
            vibrato->setParameter(index, 0.0f);
    } else {
        leftLimiter->prepare(nullptr);
        rightLimiter->prepare(nullptr);
        vibrato->prepare(nullptr);
        // A prepare without a record keeps the buffers and leaves the emptying to the next process
        // call.
        clearRequested = true;
    }

    // A corner of 1 Hz, so in Analog mode the taps slide slowly to new times and bend the pitch on
    // the way.
    glideCoef = static_cast<double>(onePoleCoefficient(1.0f / rate));
    envAttackCoef = onePoleCoefficient(kEnvAttackHz / rate);
    if (streamInfo != nullptr)
        samplesPerBeat = static_cast<float>(streamInfo->samplesPerBeat);
    // A count of 1 makes the very first sample take an LFO step.
    lfoCountdown = 1;
    grid.reset(streamInfo != nullptr ? streamInfo->blockSize : vqStreamInfo::kDefaultBlockSize);
    lfoInterval = static_cast<std::int32_t>(kLfoSeconds * rate);

    // Everything setParameter and delayOf rely on has to be in place by now: the rate, the line
    // lengths, the beat length and lfoInterval.
    applyStoredValues(kNumParameters);

    // Nothing is sounding yet, so the targets are taken at once, without the fades that process
    // would use. The size must be set before updateDelayTimes, which derives the alignment from
    // it.
    diffuseSize = diffuseSizeTarget;
    diffuseStereo = diffuseStereoTarget;
    time1Effective = time1;
    time2Effective = time2;
    updateDelayTimes();

    diffuseFade = 1.0f;
    diffuseFadeRate = 1.0f / (kFadeSeconds * rate);
    diffuseFadeStep = 0.0f;
    // With a knee of 1 these come to -0.25, 1 and 0, so the curve is q - q * q / 4. It reaches 1
    // at q = 2 with zero slope and joins the flat part without a corner.
    clipA = -0.25f / ProDelayHelpers::kClipKnee;
    clipB = (1.0f / ProDelayHelpers::kClipKnee + 1.0f) * 0.5f;
    clipC = ((2.0f - ProDelayHelpers::kClipKnee) - 1.0f / ProDelayHelpers::kClipKnee) * 0.25f;
    // The glides jump to the targets just set, so the first block does not fade over from the
    // levels of an earlier run.
    for (LinearGlide* r : { &mixLevel, &feedbackLevel, &widthAmount, &gain1L, &gain1R, &gain2L, &gain2R, &balanceLeft,
                       &balanceRight })
        r->snap();
    snapTaps();

    // The rates are per second: the peak falls with a time constant of about 91 ms, the fast
    // follower moves in about 2.5 ms and the slow one in about 10.5 ms. An attack is found from
    // the gap between the last two.
    clearPeakCoef = 1.0f - std::exp(-kClearPeakRate / rate);
    clearFastCoef = 1.0f - std::exp(-kClearFastRate / rate);
    clearSlowCoef = 1.0f - std::exp(-kClearSlowRate / rate);
    clearDetectorFilter.setOnePoleHighpass(true, kClearDetectorHz, rate);
    // The detector starts from silence: a prepare is no attack.
    clearPeak = clearFast = clearSlow = 0.0f;
    triggerReads.store(0, std::memory_order_relaxed);
    feedbackGate = Gate {};
    outputGate = Gate {};
    feedbackGate.coef = onePoleCoefficient(kFeedbackGateHz / rate);
    outputGate.coef = onePoleCoefficient(kOutputGateHz / rate);

    crossfade = 0.0f;
    writeIndex = 0;
    alignWriteIndex = 0;
    lfoPhase = 0.0;
    lfoStep = lfoIncrement;

    // Comes after the stored values, which supply the gain and the resonance position; reset is
    // true so that the filter starts afresh.
    applyResonance(true, ProDelayHelpers::typeResoFrequency()->toPlain(resonanceValue));
    feedbackHighpass.setSmoothingTime(0.0f);
    eqFilter.setPeaking(true, eqFrequency, eqGainFactor, eqQ, 1.0f, rate);
    eqChanged = false;

    // The diffusers take their length from a record; without one they keep the one they have.
    const int diffuserLength = static_cast<int>(kDiffuserSeconds * rate);
    for (AllpassDiffuserChain* chain : { &leftDiffuser, &rightDiffuser }) {
        if (info != nullptr || chain->getLength() == std::max(diffuserLength, 2)) {
            chain->setLength(diffuserLength);
            chain->allocateBuffers();
        }
        chain->clear();
    }

    envLevel = envPeak = envSmoothed = 0.0f;
    envelopeShown.store(0.0f, std::memory_order_relaxed);
    highL = highR = lowL = lowR = 0.0f;
    lowpassL = lowpassR = 0.0f;
    meterLeft.reset();
    meterRight.reset();
    loopPeak = loopGainPeak = 0.0f;
    return true;
}

// Processing --------------------------------------------------------------------------------

ProDelay::TapRead ProDelay::locateTap(const Tap& tap, std::int32_t length, std::int32_t w) const
{
    const auto wrap = [length](std::int32_t p) { return p < 0 ? p + length : p; };
    if (!analog) {
        assert(tap.current >= 0 && tap.current < length && tap.previous >= 0 && tap.previous < length);
        // Digital reads two whole positions and mixes the old into the new as crossfade goes from
        // 0 to 1, so a time change does not bend the pitch.
        return { wrap(w - tap.current), wrap(w - tap.previous), crossfade, 1.0f - crossfade };
    }
    // Analog reads between samples: a glide of 100.25 takes 0.75 of the sample 100 back and 0.25
    // of the one 101 back. The second read is why taps stop two samples short of the line.
    const auto k = static_cast<std::int32_t>(tap.glide);
    const auto f = static_cast<float>(tap.glide - k);
    assert(k >= 0 && k + 1 < length);
    const std::int32_t first = wrap(w - k);
    return { first, wrap(first - 1), 1.0f - f, f };
}

void ProDelay::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (lineLength <= 0 || alignLength <= 0) {
        ModulationFrame::passThrough(in, out, numFrames, offset);
        return;
    }
    // Requests from setParameter, setData and handleMidi meet here, ahead of the silence check, so
    // a clear is carried out even in a block that is then skipped.
    if (clearRequested) {
        clearRequested = false;
        clearLines();
        leftDiffuser.clear();
        rightDiffuser.clear();
    }
    if (silenceTailSkips(flags, numFrames)) {
        // The grid must count skipped frames too, or its ticks would shift against the stream
        // after a silence.
        grid.pass(numFrames);
        meterLeft.reset();
        meterRight.reset();
        return;
    }
    // The settings, the delay times and the glide steps are taken at the grid's ticks, so that
    // they move alike however the host cuts the stream.
    grid.forEachPiece(numFrames, offset, [&](std::int64_t n, std::int64_t at, bool startsPeriod, bool) {
        if (startsPeriod)
            startPeriod();
        processFrames(in, out, n, at);
    });

    envelopeShown.store(envLevel, std::memory_order_relaxed);
    keepTailWhileRinging(flags, out, numFrames, offset);
}

void ProDelay::startPeriod()
{
    const float rate = getRateOrDefault();
    if (eqChanged)
        eqFilter.setPeaking(false, eqFrequency, eqGainFactor, eqQ, 1.0f, rate);

    // The envelope shifts the normalised value, not the time itself, so it acts along the curve of
    // the type, or steps through the divisions when synced. Time 2 follows only in Dual, where it
    // is a delay.
    const float m = envLevel * envToTime;
    time1Effective = std::clamp(time1 + m, 0.0f, 1.0f);
    time2Effective = tapMode == kDual ? std::clamp(time2 + m, 0.0f, 1.0f) : time2;
    // While the envelope drives the time, the layout is worked out every period, as the envelope
    // can move without a parameter change.
    if (timesChanged || std::fabs(envToTime) > ProDelayHelpers::kEnvTimeActiveBeyond)
        updateDelayTimes();

    // A new change waits until the running fade is over, when diffuseFade is back at exactly 1.
    // With no depth the diffusers are not heard, so the new size is taken without a fade.
    if ((diffuseSize != diffuseSizeTarget || diffuseStereo != diffuseStereoTarget) && diffuseFade == 1.0f) {
        if (diffuseDepth <= 0.0f) {
            diffuseSize = diffuseSizeTarget;
            diffuseStereo = diffuseStereoTarget;
            updateDelayTimes();
        } else {
            diffuseFadeStep = -diffuseFadeRate;
        }
    }

    const float ramp = ModulationFrame::blockRamp(rampStep, grid.period());
    for (LinearGlide* r : { &widthAmount, &gain1L, &gain1R, &gain2L, &gain2R, &balanceLeft, &balanceRight, &mixLevel,
                       &feedbackLevel })
        r->begin(ramp);
    // Each period covers a share of what is left, so the input fade approaches 1 ever more slowly;
    // the snap below ends it.
    inputFadeStep = ramp * (1.0f - inputFade);
    if (std::fabs(inputFadeStep) < ModulationFrame::kSnapBelow) {
        inputFade = 1.0f;
        inputFadeStep = 0.0f;
    }
}

void ProDelay::processFrames(float** in, float** out, std::int64_t n, std::int64_t offset)
{
    using namespace ProDelayHelpers;
    const std::int32_t N = lineLength;
    const std::int32_t M = alignLength;
    float* lineL = leftLine.get();
    float* lineR = rightLine.get();
    float* alignL = leftAlign.get();
    float* alignR = rightAlign.get();
    const float* inL = in[0] + offset;
    const float* inR = in[1] + offset;
    float* outL = out[0] + offset;
    float* outR = out[1] + offset;
    const bool cross = tapMode == kCross;
    // In Cross the echoes need two passes, left line and then right, to come round, so the
    // feedback gate stays closed for twice the delay.
    const std::int32_t gateSpan = cross ? 2 * mainDelay : mainDelay;
    float peakL = 0.0f, peakR = 0.0f;
    float loopMax = loopPeak, gainMax = loopGainPeak;

    for (std::int64_t i = 0; i < n; ++i) {
        gain1L.advance();
        gain1R.advance();
        gain2L.advance();
        gain2R.advance();
        balanceLeft.advance();
        balanceRight.advance();

        // A pending diffusion change: fade out, apply it to cleared diffusers, fade back in.
        diffuseFade += diffuseFadeStep;
        if (diffuseFade > 1.0f) {
            diffuseFade = 1.0f;
            diffuseFadeStep = 0.0f;
        } else if (diffuseFade < 0.0f) {
            // The change falls where nothing is written to the lines, so moved taps and emptied
            // diffusers cause no click. The fade back in starts from exactly 0.
            diffuseSize = diffuseSizeTarget;
            diffuseStereo = diffuseStereoTarget;
            updateDelayTimes();
            leftDiffuser.clear();
            rightDiffuser.clear();
            diffuseFade = 0.0f;
            diffuseFadeStep = diffuseFadeRate;
        }

        // The resonance LFO, a triangle stepped every lfoInterval samples.
        if (--lfoCountdown <= 0) {
            lfoCountdown = lfoInterval;
            // The sign of lfoStep holds the direction; taking the size afresh each time lets a new
            // rate apply without turning the triangle round.
            lfoStep = lfoStep > 0.0 ? lfoIncrement : -lfoIncrement;
            lfoPhase += lfoStep;
            if (lfoPhase > 1.0) {
                lfoPhase = 1.0;
                lfoStep = -lfoIncrement;
            } else if (lfoPhase < -1.0) {
                lfoPhase = -1.0;
                lfoStep = lfoIncrement;
            }
            // At full depth, 0.5, and a centre of 0.5 the sweep covers the whole range; off-centre
            // settings flatten out at its end.
            const float u = std::clamp(static_cast<float>(lfoPhase) * lfoDepth + resonanceValue, 0.0f, 1.0f);
            const float f = ProDelayHelpers::typeResoFrequency()->toPlain(u);
            if (f != appliedResonanceFrequency || resonanceGain != appliedResonanceGain)
                applyResonance(false, f);
        }

        // The fade runs round all the time, 960 samples per turn at 48 kHz, and new targets are
        // taken only when it wraps. At that moment the former current position becomes the
        // previous one at full weight, so the sound continues without a step.
        crossfade += crossfadeStep;
        if (crossfade > 1.0f) {
            crossfade = 0.0f;
            for (Tap* tap : { &feedbackTap, &outputTap1, &outputTap2, &alignTap }) {
                tap->previous = tap->current;
                tap->current = tap->target;
            }
        }

        // Taps of the long lines at the write position.
        const std::int32_t w = writeIndex;
        if (analog)
            for (Tap* tap : { &feedbackTap, &outputTap1, &outputTap2 })
                tap->glide += (tap->target - tap->glide) * glideCoef;
        const TapRead feedbackRead = locateTap(feedbackTap, N, w);
        const TapRead read1 = locateTap(outputTap1, N, w);
        const TapRead read2 = locateTap(outputTap2, N, w);
        const float fL = feedbackRead.from(lineL);
        const float fR = feedbackRead.from(lineR);
        float oL = gain1L.current * read1.from(lineL) + gain2L.current * read2.from(lineL);
        float oR = gain1R.current * read1.from(lineR) + gain2R.current * read2.from(lineR);
        writeIndex = w + 1 == N ? 0 : w + 1;
        // Advanced before use: the alignment line is written first and read afterwards, so an
        // alignment of 0 returns this very sample.
        alignWriteIndex = alignWriteIndex + 1 == M ? 0 : alignWriteIndex + 1;

        if (cross) {
            // The tap gains do not depend on the width in Cross, so the width scales the side
            // signal here.
            const float mid = (oL + oR) * 0.5f;
            const float side = (oL - oR) * 0.5f * tapWidth;
            oL = mid + side;
            oR = mid - side;
        }

        const float xL = inL[i];
        const float xR = inR[i];

        // Input envelope.
        const float e = kEnvPeakScale * std::max(std::fabs(xR), std::fabs(xL) + kEnvOffset);
        // The peak jumps up at once and falls with the release; the second stage rounds off the
        // rise. The ceiling cuts the result only, so the followers go on tracking louder input.
        envPeak = e > envPeak ? e : envPeak + (e - envPeak) * envReleaseCoef;
        envSmoothed += (envPeak - envSmoothed) * (envPeak > envSmoothed ? envAttackCoef : envReleaseCoef);
        envLevel = std::min(envSmoothed, envCeiling);

        // A new attack mutes the old echoes for one main delay.
        if (autoClear) {
            const float y = clearDetectorFilter.processOnePole((xL + xR) * 0.5f).first;
            clearPeak = y > clearPeak ? y : clearPeak + (y - clearPeak) * clearPeakCoef;
            onePoleStep(clearFast, clearFastCoef, clearPeak);
            onePoleStep(clearSlow, clearSlowCoef, clearPeak);
            if (clearFast > clearSlow && clearFast / clearSlow > clearRatio) {
                // Lifting the slow follower to the fast one brings the ratio back to 1, so one
                // attack does not trigger again on every following sample.
                clearSlow = clearFast;
                triggerReads.store(kTriggerReads, std::memory_order_relaxed);
                feedbackGate.close(gateSpan);
                outputGate.close(mainDelay);
            }
        }
        feedbackGate.smooth();

        // The envelope adds to the feedback setting or takes from it, and the gate scales the sum,
        // so a closed gate holds back the modulated part as well.
        const float g = (envToFeedback * envLevel + feedbackLevel.current) * feedbackGate.value;
        const float mix = envLevel * envToMix + mixLevel.current;
        feedbackGate.countDown();
        outputGate.countDown();
        // The loop gain stays between 0.001 and 1.5 however far the envelope pushes it: a g of 0.6
        // gives 0.601, a negative one 0.001.
        const float gc = g < 0.0f ? kLoopGainFloor : std::min(g, kLoopGainCeiling) + kLoopGainFloor;
        gainMax = std::max(gainMax, gc);
        inputFade += inputFadeStep;

        float aL = 0.0f, aR = 0.0f;
        if (cross) {
            // Cross forms one loop through both lines: the left line feeds the right at full level
            // and the right returns to the left through gc, so the feedback gain counts once per
            // round trip.
            aL = (xL + gc * fR) * inputFade;
            aR = fL * inputFade;
        } else {
            aL = (xL + gc * fL) * inputFade;
            aR = (xR + gc * fR) * inputFade;
        }

        // The loop chain.
        onePoleStep(lowpassL, feedbackLowpassCoef, aL);
        onePoleStep(lowpassR, feedbackLowpassCoef, aR);
        aL = lowpassL * feedbackLowpassBlend + aL * (1.0f - feedbackLowpassBlend);
        aR = lowpassR * feedbackLowpassBlend + aR * (1.0f - feedbackLowpassBlend);
        resonanceFilter.processStereoSmoothed(aL, aR, aL, aR);
        feedbackHighpass.processOnePoleStereoSmoothed(aL, aR, aL, aR);
        for (float* a : { &aL, &aR }) {
            // The sample is measured against clipLevel and scaled back afterwards. With a level of
            // 4 a sample of 1.0 gives q = 0.25, which the curve turns into 0.234, or 0.94 after
            // scaling.
            const float u = *a / clipLevel;
            const float s = u >= 0.0f ? 1.0f : -1.0f;
            const float q = std::fabs(u);
            float clipped = u;
            if (q > 1.0f + ProDelayHelpers::kClipKnee)
                clipped = s;
            else if (q > 1.0f - ProDelayHelpers::kClipKnee)
                clipped = s * ((clipA * q + clipB) * q + clipC);
            *a = clipped * clipLevel;
        }
        // Scaling by limitLevel on the way in and out moves the limiter's fixed threshold to that
        // level without changing its settings.
        aL = leftLimiter->processSample(aL / limitLevel) * limitLevel;
        aR = rightLimiter->processSample(aR / limitLevel) * limitLevel;
        // The envelope can push the mix past either end, and the mixing law below holds only for
        // 0..1.
        const float mixC = std::clamp(mix, 0.0f, 1.0f);

        // Alignment and diffusion.
        const std::int32_t a = alignWriteIndex;
        alignL[a] = aL * diffuseFade;
        alignR[a] = aR * diffuseFade;
        loopMax = std::max(loopMax, std::max(std::fabs(aL), std::fabs(aR)));
        if (analog)
            alignTap.glide += (alignTap.target - alignTap.glide) * glideCoef;
        const TapRead alignRead = locateTap(alignTap, M, a);
        const float pL = alignRead.from(alignL);
        const float pR = alignRead.from(alignR);
        // The diffusers run even at zero depth, so they hold current sound when the depth is
        // turned up.
        const float dL = leftDiffuser.process(aL * diffuseFade);
        const float dR = rightDiffuser.process(aR * diffuseFade);
        // The fade acts both on what enters and on what leaves, so sound already inside the
        // diffusers and the alignment line fades as well. At 0 nothing reaches the long lines.
        lineL[writeIndex] = ((1.0f - diffuseDepth) * pL + diffuseDepth * dL) * diffuseFade;
        lineR[writeIndex] = ((1.0f - diffuseDepth) * pR + diffuseDepth * dR) * diffuseFade;

        widthAmount.advance();
        mixLevel.advance();
        feedbackLevel.advance();

        // The output chain.
        float qL = 0.0f, qR = 0.0f;
        eqFilter.processStereoSmoothed(qL, qR, oL, oR);
        // The vibrato works in place on copies, since the plain EQ output is still needed for the
        // mix below.
        float vL = qL, vR = qR;
        vibrato->processStereoSample(vL, vR);
        oL = (qL * vibratoDryLeft + vL) * balanceLeft.current;
        oR = (qR * vibratoDryRight + vibratoWetRight * vR) * balanceRight.current;
        // Half the difference taken from one side and added to the other would give the mean on
        // both; a width amount of 0 leaves the image as it is.
        const float d = (oL - oR) * widthAmount.current;
        oL -= d;
        oR += d;
        onePoleStep(highL, outputHighpassCoef, oL);
        onePoleStep(highR, outputHighpassCoef, oR);
        // The filter state holds the low part, and subtracting it leaves the high-pass output.
        oL -= highL;
        oR -= highR;
        onePoleStep(lowL, outputLowpassCoef, oL);
        onePoleStep(lowR, outputLowpassCoef, oR);
        outputGate.smooth();
        float wet = outputGate.value;
        float dry = 1.0f;
        // Up to the middle the dry signal stays full and the wet one rises as a square; beyond it
        // the wet stays full and the dry one falls. A mix of 0.25 gives 0.25 wet, 0.75 gives 0.25
        // dry, and 0.5 gives both in full.
        if (mixC <= 0.5f) {
            const float twice = 2.0f * mixC;
            wet *= twice * twice;
        } else {
            const float rest = 2.0f - 2.0f * mixC;
            dry = rest * rest;
        }
        const float yL = lowL * wet + xL * dry;
        const float yR = lowR * wet + xR * dry;
        outL[i] = yL;
        outR[i] = yR;
        peakL = std::max(peakL, std::fabs(yL));
        peakR = std::max(peakR, std::fabs(yR));
    }
    // The peaks are gathered in locals and offered once per piece, so the shared meters are not
    // touched for every sample.
    meterLeft.offer(peakL);
    meterRight.offer(peakR);
    // Both maxima carry on from piece to piece and start again only in prepare.
    loopPeak = loopMax;
    loopGainPeak = gainMax;
}

} // namespace Ysk::Z5M
