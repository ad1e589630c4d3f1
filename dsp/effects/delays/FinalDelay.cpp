/*
 * Runs a stereo delay over one interleaved line, left samples at even indices and right ones at
 * odd, with damping, a resonant peak and a limiter inside the loop and width, low cut and mix
 * behind it. setParameter turns values into targets and coefficients; process cuts the block into
 * chunks, and processPiece glides the working values towards the targets. updateTimes raises
 * changeCount for a new time, and processPiece answers with a crossfade between the old and new
 * taps. prepare has to allocate the line first, since process returns without touching the output
 * until then.
 */
#include "dsp/effects/delays/FinalDelay.h"

#include "dsp/base/math/Denormals.h"
#include "dsp/base/parameters/ValueText.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/blocks/PreparedChunks.h"
#include "dsp/effects/delays/SyncedPeriod.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Ysk::Z5M {

namespace FinalDelayHelpers {

constexpr float kMinStoredMs = 1.0f;
constexpr float kShownScale = 0.5f;
constexpr float kShownFloor = 1.5f;
constexpr float kShownAtFloor = 1.01f;
constexpr float kRatioActiveBeyond = 0.01f;
// Ratios from 0.495 up to 0.505 count as the centre, and kRatioScale stretches what is left on
// either side to meet it: 0.495 * 1.010101 = 0.5.
constexpr float kRatioLow = 0.495f;
constexpr float kRatioHigh = 0.505f;
constexpr float kRatioScale = 1.010101f;
constexpr float kPeakQ = 0.8f;
constexpr float kResoGainRange = 3.0f;
constexpr float kCompensationExponent = 0.75f;
constexpr float kLimiterOffset = 0.01f;
// The envelope relaxes to just under kLimitLevel (0.7), so limiting ends by itself once the loop
// quietens.
constexpr float kLimiterRest = 0.69f;
constexpr float kAttackSeconds = 0.0005f;
constexpr float kReleaseSeconds = 0.1f;
constexpr float kAntiDenormal = Ysk::Z5M::Denormals::kAntiDenormalOffset;
constexpr float kCrossfadeDoneAbove = 0.99f;
constexpr std::int32_t kMinFrames = 2; // the ping-pong tap reads one frame less than the time
constexpr std::uint8_t kControlChangeChannel1 = 0xB0;
constexpr std::uint8_t kAllSoundOff = 120;
// Twice the beats of each division.
constexpr float kSyncTable[FinalDelay::kSyncEntries] = { 0.25f, 1.0f / 3.0f, 0.375f, 0.5f, 2.0f / 3.0f, 0.75f, 1.0f,
                                                         4.0f / 3.0f, 1.5f, 2.0f, 8.0f / 3.0f, 3.0f, 4.0f, 5.0f,
                                                         6.0f, 7.0f, 8.0f, 10.0f, 12.0f, 16.0f };

const vqParameterTypeExp* typeDamping()
{
    static const vqParameterTypeExp type("Hz", "%.0f", 1000.0f, 20000.0f);
    return &type;
}

const vqParameterTypeExp* typeResoFrequency()
{
    static const vqParameterTypeExp type("Hz", "%.0f", 100.0f, 10000.0f);
    return &type;
}

// The rows must keep the order of the Parameter enum, because the constructor indexes the table
// with it.
const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<FinalDelay::kNumParameters>({
        param("Time").type(FinalDelay::typeSyncList()).byDefault(0.44f),
        param("Sync").type(Z5Effect::typeOnOff()).byDefault(1.0f),
        param("Ratio").named("L/R Ratio").type(Z5Effect::typeDelayRatio()).help("Balance of left and right delay times").byDefault(0.5f),
        param("Feedback").type(Z5Effect::typePercent()).byDefault(0.4f),
        param("FdbkFilterFreq").named("Fdbk Damp").type(typeDamping()).byDefault(1.0f),
        param("FdbkFilterReso").named("Fdbk Reso").type(Z5Effect::typePercent()),
        param("FdbkResoFreq").named("Fdbk Reso Freq").type(typeResoFrequency()).byDefault(0.5f),
        param("LowCut").named("HPF").type(Z5Effect::typeLowFreq()),
        param("Width").type(Z5Effect::typePercent()).byDefault(1.0f),
        param("Mix").type(Z5Effect::typePercent()).byDefault(0.5f),
    });
    return table.data();
}


} // namespace FinalDelayHelpers

FinalDelay::ParameterInfoDelayTime::ParameterInfoDelayTime(float maxStoredMs)
    : vqParameterTypeSquared("ms", "%.0f", FinalDelayHelpers::kMinStoredMs, maxStoredMs)
{
}

void FinalDelay::ParameterInfoDelayTime::formatValue(char* out, std::size_t capacity, float v) const
{
    using namespace FinalDelayHelpers;
    float shown = toPlain(v) * kShownScale;
    // The smallest stored time, 1 ms, halves to 0.5, which "%.0f" would print as 0; the floor
    // makes it print 1.
    if (shown < kShownFloor)
        shown = kShownAtFloor;
    // From 999.5 up "%.0f" would round to 1000, so seconds take over there: 999.4 prints 999 and
    // 999.5 prints 1.00.
    if (shown < kSecondsFrom)
        ValueText::writeFormatted(out, capacity, "%.0f", static_cast<double>(shown));
    else
        ValueText::writeFormatted(out, capacity, "%.2f", static_cast<double>(shown * 0.001f));
}

// Tests the same unrounded time against the same limit as formatValue, so number and unit switch
// together.
void FinalDelay::ParameterInfoDelayTime::getUnit(char* out, std::size_t capacity, float v) const
{
    using namespace FinalDelayHelpers;
    ValueText::copy(out, capacity, toPlain(v) * kShownScale < kSecondsFrom ? "ms" : "s");
}

// Undoes formatValue: the shown time is doubled back to stored milliseconds, clamped to the range
// and put through the root that reverses the square curve. "1.5 s" gives 1500 shown, 3000 stored
// and sqrt(2999 / 3999), about 0.866. Null text, text without a number or a non-finite number
// leaves current as it is.
float FinalDelay::ParameterInfoDelayTime::parseValue(const char* text, float current) const
{
    using namespace FinalDelayHelpers;
    if (text == nullptr)
        return current;
    char* end = nullptr;
    const double number = std::strtod(text, &end);
    if (end == text || !std::isfinite(number))
        return current;
    while (*end == ' ')
        ++end;
    const bool seconds = (end[0] == 's' || end[0] == 'S') && std::strncmp(end, "ms", 2) != 0;
    const double shownMs = seconds ? number * 1000.0 : number;
    const float stored = std::clamp(static_cast<float>(shownMs / kShownScale), min, max);
    return std::sqrt((stored - min) / (max - min));
}

const FinalDelay::ParameterInfoDelayTime* FinalDelay::typeTime()
{
    static const ParameterInfoDelayTime type;
    return &type;
}

const vqParameterTypeString* FinalDelay::typeSyncList()
{
    static const vqParameterTypeString type(
        "1/32|1/16T|1/32D|1/16|1/8T|1/16D|1/8|1/4T|1/8D|1/4|2/4T|1/4D|2/4|5/8|3/4|7/8|4/4|5/4|6/4|8/4", -1);
    return &type;
}

// The table holds doubled beats, so entry 9, "1/4", gives 0.5 * 2 = 1 beat. An entry outside the
// list takes the nearest end.
float FinalDelay::syncBeats(int entry)
{
    using namespace FinalDelayHelpers;
    return 0.5f * kSyncTable[std::clamp(entry, 0, kSyncEntries - 1)];
}

FinalDelay::FinalDelay(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    // The variants go in by the order of kSyncVariant and kFreeVariant, note list first and
    // milliseconds second, because setParameter selects them by number.
    vqParameterInfo time = FinalDelayHelpers::parameterInfoTable()[kTime];
    descriptors.addVariant(kTime, time);
    time.type = typeTime();
    descriptors.addVariant(kTime, time);
    declareParameters(FinalDelayHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
    useInstanceDescriptors(descriptors);
}

// Only raises a flag; the next process call wipes the line before it renders.
bool FinalDelay::setData(std::uint32_t id, const void*, std::int64_t)
{
    if (id != kClearDataId)
        return false;
    clearRequest = true;
    return true;
}

// Looks at two bytes, so a non-null message must hold that many. The answer is true for other
// messages and for null as well.
bool FinalDelay::handleMidi(const std::uint8_t* message)
{
    using namespace FinalDelayHelpers;
    if (message != nullptr && message[0] == kControlChangeChannel1 && message[1] == kAllSoundOff)
        clearRequest = true;
    return true;
}

// A hard reset goes through prepare, which empties the line and snaps the glides when there is a
// streamInfo; a soft one changes nothing.
void FinalDelay::reset(bool hard)
{
    if (hard)
        prepare(streamInfo);
}

// Sync and Ratio re-enter through kTime, so that times and output gains are worked out in one
// place. The nesting ends there, as the kTime case calls only the two update methods.
void FinalDelay::setParameter(int index, float value)
{
    using namespace FinalDelayHelpers;
    Z5Effect::setParameter(index, value);
    const float v = value;
    const float rate = getRateOrDefault();
    switch (index) {
    case kTime:
        updateTimes();
        updateOutputGains();
        break;
    case kSync: {
        sync = values[kSync] > 0.5f;
        setParameter(kTime, values[kTime]);
        const int variant = sync ? kSyncVariant : kFreeVariant;
        const bool changed = descriptors.selected(kTime) != variant;
        descriptors.select(kTime, variant);
        if (changed && observer != nullptr)
            observer->notify(this, ObserverEvent::kDescriptorChanged, kTime, nullptr, 0, 0.0f);
        break;
    }
    case kRatio:
        // Within 0.01 of the centre the delay plays as ping-pong; beyond it the two taps get their
        // own times and share one feedback.
        ratioActive = std::fabs(v - 0.5f) > kRatioActiveBeyond;
        setParameter(kTime, values[kTime]);
        break;
    case kFeedback:
        feedback = v;
        updateOutputGains();
        break;
    case kFdbkFilterFreq:
        dampCoefficient = onePoleCoefficient(typeDamping()->toPlain(v) / rate);
        break;
    case kFdbkFilterReso:
        // The gain rises from 1 to 4 with the square of the value, and the compensation lowers the
        // loop feedback against it: at full resonance (1 / 4)^0.75 is about 0.35.
        resoGain = 1.0f + kResoGainRange * v * v;
        applyPeak(false);
        resoCompensation = std::pow(1.0f / resoGain, kCompensationExponent);
        break;
    case kFdbkResoFreq:
        resoFrequency = typeResoFrequency()->toPlain(v);
        applyPeak(false);
        break;
    case kLowCut:
        lowCutCoefficient = onePoleCoefficient(typeLowFreq()->toPlain(v) / rate);
        break;
    case kWidth:
        // Full width gives 0. Zero width gives 0.5, where processPiece takes half the difference
        // from both sides and leaves the mean on each.
        narrowing = 0.5f - 0.5f * v;
        updateOutputGains();
        break;
    case kMix:
        // One part holds full level while the other follows a square: at 0.25 dry is 1 and wet
        // 0.25, at 0.75 wet is 1 and dry 0.25. Both are 1 in the middle.
        if (v > 0.5f) {
            dry = (2.0f - 2.0f * v) * (2.0f - 2.0f * v);
            wet = 1.0f;
        } else {
            dry = 1.0f;
            wet = 4.0f * v * v;
        }
        break;
    default:
        break;
    }
}

void FinalDelay::applyPeak(bool resetState)
{
    const float rate = getRateOrDefault();
    // The peak stays below Nyquist at any rate.
    const float frequency = std::min(resoFrequency, 0.45f * rate);
    peak.setPeaking(resetState, frequency, std::sqrt(resoGain), FinalDelayHelpers::kPeakQ, 1.0f, rate);
}

// Turns Time and Ratio into line offsets counted in floats, not frames. One tap keeps the full
// time and Ratio shortens the other, down to half. With 24000 frames and a ratio of 0.25, k is
// 0.2525, so left gets 18060 frames (offset 36120) and right 24000 (offset 47999).
void FinalDelay::updateTimes()
{
    using namespace FinalDelayHelpers;
    const double rate = getRateOrDefault();
    // Before the line exists, the length it would have at this rate serves as the upper limit.
    const double lengthFrames = lineLength > 0 ? lineLength / 2 : std::floor(kMaxSeconds * rate);
    double t = 0.0;
    if (sync) {
        const double samplesPerBeat = streamInfo != nullptr ? static_cast<float>(streamInfo->samplesPerBeat) : 0.0;
        t = samplesPerBeat * syncBeats(typeSyncList()->toStep(values[kTime]));
        t = SyncedPeriod::fit(t, 1.0, lengthFrames);
    } else {
        // The factor 0.0005 halves the stored value and turns milliseconds into seconds: 2000
        // stored is one second.
        t = static_cast<double>(typeTime()->toPlain(values[kTime])) * 0.0005 * rate;
    }
    const float r = values[kRatio];
    const double k = r < kRatioLow ? kRatioScale * r : (r >= kRatioHigh ? 1.0 - kRatioScale * (1.0 - r) : 0.5);
    // An offset of the whole line is allowed, because processPiece reads the oldest frame just
    // before overwriting it.
    const auto frames = [lengthFrames](double f) {
        return static_cast<std::int32_t>(std::clamp(std::floor(f), static_cast<double>(kMinFrames), lengthFrames));
    };
    targetL = 2 * frames(k > 0.5 ? t : (k + 0.5) * t);
    targetR = 2 * frames(k < 0.5 ? t : (1.5 - k) * t) - 1;
    // Equal offsets are how processPiece recognises ping-pong. They cannot arise with the ratio
    // active, as left is then even and right odd.
    if (!ratioActive)
        targetL = targetR;
    // Counted even when the offsets come out unchanged, so a crossfade may run between equal taps.
    ++changeCount;
}

// Turns down the side with the longer time, less so with more feedback or less width. For offsets
// 36120 and 47999 at full width and feedback 0.4, the right gain is 1 - 0.3289 * 0.6, about 0.80.
void FinalDelay::updateOutputGains()
{
    outGainL = outGainR = 1.0f;
    if (!ratioActive || targetL < 1 || targetR < 1)
        return;
    const float q = static_cast<float>(targetL) / static_cast<float>(targetR);
    const float fade = values[kWidth] * (1.0f - values[kFeedback]);
    if (q >= 1.0f)
        outGainL = 1.0f - (q - 1.0f) * fade;
    else
        outGainR = 1.0f - (1.0f / q - 1.0f) * fade;
}

void FinalDelay::tempoChanged(std::uint32_t, double)
{
    if (sync)
        updateTimes();
}

bool FinalDelay::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    dampL = dampR = lowL = lowR = 0.0f;
    const float rate = getRateOrDefault();
    if (info != nullptr) {
        writePos = 0;
        // Two floats per frame, 384000 at 48000 Hz. The length is even, so a position keeps its
        // channel when it wraps.
        const std::int32_t wanted = 2 * static_cast<std::int32_t>(kMaxSeconds * rate);
        if (wanted > 0 && (wanted != lineSize || line == nullptr)) {
            line.reset(new float[static_cast<std::size_t>(wanted)]);
            lineSize = wanted;
        }
        lineLength = line != nullptr ? wanted : 0;
        if (line != nullptr)
            std::fill(line.get(), line.get() + lineSize, 0.0f);
        tailLength = static_cast<std::int64_t>(kMaxSeconds * rate);
        preparedBlock = info->blockSize;
        applyStoredValues(kNumParameters);
        // The stored values have just been applied, so the working values jump to their targets
        // and the first block does not glide from an earlier run. feedbackNow has to wait for this
        // point, as it needs both Feedback and the resonance compensation.
        newL = oldL = targetL;
        newR = oldR = targetR;
        crossfadePosition = 0.0f;
        // What is written into the emptied line fades in from zero.
        writeGain = 0.0f;
        wetNow = wet;
        dryNow = dry;
        narrowingNow = narrowing;
        feedbackNow = feedback * resoCompensation;
        // Drops the changes counted so far. If the second pass counts another, the crossfade it
        // starts runs between equal offsets and is not heard.
        latchedCount = changeCount = 0;
        applyStoredValues(kNumParameters);
        oldL = newL;
        oldR = newR;
        crossfadePosition = 0.0f;
        limiterEnvelope = 0.0f;
        // One-pole steps for 0.5 ms and 100 ms: about 0.041 and 0.00021 per frame at 48000 Hz.
        attackCoefficient = 1.0f - std::exp(-1.0f / (FinalDelayHelpers::kAttackSeconds * rate));
        releaseCoefficient = 1.0f - std::exp(-1.0f / (FinalDelayHelpers::kReleaseSeconds * rate));
    }
    applyPeak(true);
    return true;
}

void FinalDelay::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (line == nullptr)
        return;
    if (clearRequest) {
        clearRequest = false;
        std::fill(line.get(), line.get() + lineSize, 0.0f);
    }
    const bool pending = changeCount != latchedCount || crossfadePosition != 0.0f;
    if (silenceTailSkips(flags, numFrames, pending)) {
        // Silence needs no fade-in: the first sound after a silent start is written whole.
        writeGain = 1.0f;
        return;
    }
    forEachPreparedChunk(numFrames, offset, preparedBlock,
                         [&](std::int64_t n, std::int64_t at) { processPiece(in, out, n, at); });
    keepTailWhileRinging(flags, out, numFrames, offset);
}

void FinalDelay::processPiece(float** in, float** out, std::int64_t n, std::int64_t offset)
{
    using namespace FinalDelayHelpers;
    // The glides and the crossfade move frame by frame, so that they run alike however the
    // stream is cut.
    const float step = rampStep;
    const float feedbackTarget = feedback * resoCompensation;

    // A change that arrives during a crossfade waits. Targets are latched only at position 0, and
    // the counts that still differ start another fade once this one is done.
    const bool crossfading = changeCount != latchedCount || crossfadePosition != 0.0f;
    float position = crossfadePosition;
    if (crossfading) {
        if (position == 0.0f) {
            latchedCount = changeCount;
            newL = targetL;
            newR = targetR;
        }
    } else {
        newL = oldL;
        newR = oldR;
    }
    const std::int32_t length = lineLength;
    const auto wrap = [length](std::int32_t p) { return p < 0 ? p + length : p; };
    // The right tap of a ping-pong pair (equal offsets) reads the left channel one frame later.
    std::int32_t oldReadL = wrap(writePos - oldL);
    std::int32_t oldReadR = wrap(writePos - oldR + (oldL == oldR ? 1 : 0));
    std::int32_t newReadL = wrap(writePos - newL);
    std::int32_t newReadR = wrap(writePos - newR + (newL == newR ? 1 : 0));
    // With the ratio active the longer tap feeds the loop; these two flags show whether that side
    // changes with the new times.
    const bool oldTakesLeft = oldL > oldR;
    const bool newTakesLeft = newL > newR;

    const float* inLeft = in[0] + offset;
    const float* inRight = in[1] + offset;
    float* outLeft = out[0] + offset;
    float* outRight = out[1] + offset;
    float* buffer = line.get();
    const auto advance = [length](std::int32_t& p) {
        p += 2;
        if (p >= length)
            p -= length;
    };
    for (std::int64_t i = 0; i < n; ++i) {
        float tapL = buffer[oldReadL];
        float tapR = buffer[oldReadR];
        if (crossfading) {
            position = ModulationFrame::crossfadeFrame(position, step);
            tapL += (buffer[newReadL] - tapL) * position;
            tapR += (buffer[newReadR] - tapR) * position;
        }
        onePoleStep(dampL, dampCoefficient, tapL);
        onePoleStep(dampR, dampCoefficient, tapR);
        float pL = 0.0f, pR = 0.0f;
        peak.processStereoSmoothed(pL, pR, dampL, dampR);
        // One envelope serves both channels, so limiting keeps their balance. It is smoothed, so a
        // short peak can still pass above 0.7. An envelope of 1.4 gives a gain of 0.5.
        const float e = std::max(std::fabs(pR), std::fabs(pL) + kLimiterOffset);
        if (e > limiterEnvelope)
            onePoleStep(limiterEnvelope, attackCoefficient, e);
        else
            onePoleStep(limiterEnvelope, releaseCoefficient, kLimiterRest);
        if (limiterEnvelope > kLimitLevel) {
            const float g = kLimitLevel / limiterEnvelope;
            pL *= g;
            pR *= g;
        }
        ModulationFrame::glideFrame(writeGain, 1.0f, step);
        const float inL = inLeft[i];
        const float inR = inRight[i];
        if (ratioActive) {
            float source = oldTakesLeft ? pL : pR;
            // When the longer side changes, the feedback source moves over with the taps' own
            // crossfade instead of switching at once.
            if (crossfading && newTakesLeft != oldTakesLeft)
                source += ((newTakesLeft ? pL : pR) - source) * position;
            const float f = source * feedbackNow;
            buffer[writePos] = (inL + f) * writeGain + kAntiDenormal;
            buffer[writePos + 1] = (f + inR) * writeGain + kAntiDenormal;
        } else {
            // Equal offsets make the left tap read right samples and the right tap left ones, so
            // writing each back to its own side swaps the channels from one pass to the next.
            buffer[writePos] = (pL * feedbackNow + inL) * writeGain + kAntiDenormal;
            buffer[writePos + 1] = (pR * feedbackNow + inR) * writeGain + kAntiDenormal;
        }
        advance(writePos);
        advance(oldReadL);
        advance(oldReadR);
        if (crossfading) {
            advance(newReadL);
            advance(newReadR);
        }
        ModulationFrame::glideFrame(wetNow, wet, step);
        ModulationFrame::glideFrame(dryNow, dry, step);
        ModulationFrame::glideFrame(feedbackNow, feedbackTarget, step);
        ModulationFrame::glideFrame(narrowingNow, narrowing, step);
        // Width and low cut come after the line is written, so repeats are not narrowed or thinned
        // further as they go round.
        const float side = narrowingNow * (pL - pR);
        const float wideL = pL - side;
        const float wideR = pR + side;
        onePoleStep(lowL, lowCutCoefficient, wideL);
        onePoleStep(lowR, lowCutCoefficient, wideR);
        // Taking the low-passed signal away from the full one leaves a high-pass.
        outLeft[i] = wetNow * outGainL * (wideL - lowL) + inL * dryNow;
        outRight[i] = wetNow * outGainR * (wideR - lowR) + inR * dryNow;
    }
    if (!crossfading)
        return;
    crossfadePosition = position;
    // Tested once per piece. The new taps become the old ones, and position 0 lets the next change
    // be latched.
    if (position > kCrossfadeDoneAbove) {
        oldL = newL;
        oldR = newR;
        crossfadePosition = 0.0f;
    }
}

} // namespace Ysk::Z5M
