/*
 * Runs a stereo echo on one interleaved line, left floats at even indices and right floats at odd
 * ones, and turns parameter, tempo and clear events into gradual changes. Setters write targets
 * and raise changeCount; when process finds it different from latchedCount, it latches the new
 * offsets and crossfades from the old taps to the new ones. prepare has to run with a stream
 * record first, because process returns at once without a line. A clear is spread over process
 * calls, one slice each, while reads of floats not written since it began give silence.
 */
#include "dsp/effects/delays/PlimsyDelay.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/effects/delays/SyncedPeriod.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace PlimsyDelayHelpers {

constexpr float kMaxStoredMs = 12000.0f;
constexpr float kFeedbackCeiling = 0.98f;
// The cuts are exponential in v: the low cut runs from 20 Hz at 0 to 20 * 50 = 1000 Hz at 1, the
// high cut from 1000 Hz to 1000 * 20 = 20000 Hz.
constexpr float kLowCutSpan = 3.912023f;  // ln 50
constexpr float kHighCutSpan = 2.9957323f; // ln 20
constexpr float kLowCutFloorHz = 20.0f;
constexpr float kHighCutFloorHz = 1000.0f;
constexpr float kHighCutOffAbove = 0.99f;
constexpr float kAntiDenormal = ModulationFrame::kDenormalOffset;
constexpr float kSideNarrowing = 0.5f;
constexpr std::uint8_t kControlChangeChannel1 = 0xB0;
constexpr std::uint8_t kAllSoundOff = 120;

const vqParameterInfo* plimsyTable()
{
    // The rows must keep the order of the Parameter enum, which indexes this table. Time carries
    // the sync list because Sync is on by default; the constructor derives the free variant from
    // the same row.
    static const auto table = parameterTable<PlimsyDelay::kNumParameters>({
        param("Mode").named("Ping-Pong").type(Z5Effect::typeOnOff()).byDefault(1.0f),
        param("Sync").type(Z5Effect::typeOnOff()).byDefault(1.0f),
        param("Time").named("Delay").type(PlimsyDelay::typeSyncList()).byDefault(0.44f),
        param("Feedback").type(Z5Effect::typePercent()).byDefault(0.4f),
        param("LowCut").named("Low Cut").type(Z5Effect::typePercent()).byDefault(0.1f),
        param("HighCut").named("High Cut").type(Z5Effect::typePercent()).byDefault(0.7f),
        param("Mix").type(Z5Effect::typePercent()),
    });
    return table.data();
}

// These numbers follow the order of the addVariant calls in the constructor; changing one without
// the other would show the wrong Time type.
constexpr int kSyncedVariant = 0;
constexpr int kFreeVariant = 1;

} // namespace PlimsyDelayHelpers

const PlimsyDelay::ParameterInfoDelayTime* PlimsyDelay::typeTime()
{
    static const ParameterInfoDelayTime type(PlimsyDelayHelpers::kMaxStoredMs);
    return &type;
}

const vqParameterTypeString* PlimsyDelay::typeSyncList()
{
    static const vqParameterTypeString type("32|16T|32D|16|8T|16D|8|4T|8D|1|2T|4D|2/4|5/8|3/4|7/8|4/4|5/4|6/4|8/4",
                                            -1);
    return &type;
}

float PlimsyDelay::syncBeats(int entry)
{
    // The ping-pong delay's divisions name the same internal times, shown halved.
    return 2.0f * FinalDelay::syncBeats(entry);
}

PlimsyDelay::PlimsyDelay(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    vqParameterInfo time = PlimsyDelayHelpers::plimsyTable()[kTime];
    descriptors.addVariant(kTime, time);
    time.type = typeTime();
    descriptors.addVariant(kTime, time);
    declareParameters(PlimsyDelayHelpers::plimsyTable(), kNumParameters, kNumParameters);
    useInstanceDescriptors(descriptors);
}

bool PlimsyDelay::setData(std::uint32_t id, const void*, std::int64_t)
{
    if (id != kClearDataId)
        return false;
    // Only a flag is set here; the line is emptied by later process calls, so a request costs the
    // caller nothing.
    clearRequest = true;
    return true;
}

bool PlimsyDelay::handleMidi(const std::uint8_t* message)
{
    using namespace PlimsyDelayHelpers;
    if (message != nullptr && message[0] == kControlChangeChannel1 && message[1] == kAllSoundOff) {
        // All sound off: the tail restarts and the cuts rest, and the repeats go with the line.
        prepare(nullptr);
        // prepare(nullptr) returns before it reaches the line, so the stored echoes need this
        // separate request.
        clearRequest = true;
    }
    return true;
}

void PlimsyDelay::setParameter(int index, float value)
{
    using namespace PlimsyDelayHelpers;
    Z5Effect::setParameter(index, value);
    if (index < 0 || index >= kNumParameters)
        return;
    const float v = value;
    const float rate = getRateOrDefault();
    switch (index) {
    case kMode:
        pingPong = v > 0.5f;
        narrowingTarget = pingPong ? 0.0f : kSideNarrowing;
        // The tap offsets depend on pingPong, so Time is applied again once the new mode is
        // stored.
        setParameter(kTime, values[kTime]);
        break;
    case kSync: {
        sync = values[kSync] >= 0.5f;
        const int variant = sync ? kSyncedVariant : PlimsyDelayHelpers::kFreeVariant;
        // Observers are told only when the variant really changes; setting Sync to its present
        // state again sends nothing.
        const bool changed = descriptors.selected(kTime) != variant;
        descriptors.select(kTime, variant);
        if (changed && observer != nullptr)
            observer->notify(this, ObserverEvent::kDescriptorChanged, kTime, nullptr, 0, 0.0f);
        setParameter(kTime, values[kTime]);
        break;
    }
    case kTime:
        updateTimes();
        break;
    case kFeedback:
        // The curve rises fast and flattens out: v = 0.4 gives (1 - 0.36) * 0.98 = 0.627, and v =
        // 1 stops at 0.98, so the loop gain stays below one.
        feedbackLTarget = feedbackRTarget = (1.0f - (1.0f - v) * (1.0f - v)) * kFeedbackCeiling;
        break;
    case kLowCut:
        lowCutCoef = onePoleCoefficient(std::exp(v * kLowCutSpan) * kLowCutFloorHz / rate);
        break;
    case kHighCut:
        highCutCoef =
            v > kHighCutOffAbove ? 1.0f : onePoleCoefficient(std::exp(v * kHighCutSpan) * kHighCutFloorHz / rate);
        break;
    case kMix:
        // Wet and dry add up to one: v = 0.5 gives 0.25 wet and 0.75 dry.
        dryTarget = 1.0f - v * v;
        wetTarget = v * v;
        break;
    default:
        break;
    }
    ++changeCount;
}

void PlimsyDelay::updateTimes()
{
    const double rate = getRateOrDefault();
    // Before prepare there is no line yet, so the length it would get is worked out from the rate
    // and the offsets are already limited to it.
    const double length = lineLength > 0 ? lineLength : 2.0 * std::floor(kMaxSeconds * rate);
    double t = 0.0;
    if (sync) {
        const double samplesPerBeat = streamInfo != nullptr ? static_cast<float>(streamInfo->samplesPerBeat) : 0.0;
        t = SyncedPeriod::fit(samplesPerBeat * syncBeats(typeSyncList()->toStep(values[kTime])), 2.0, length);
    } else {
        t = static_cast<double>(typeTime()->toPlain(values[kTime])) * 0.001 * rate;
    }
    // At least two frames, so that the shorter tap still reads a frame written before.
    t = std::clamp(std::floor(t), 2.0, std::floor(length / 2.0));
    // Offsets count floats, two per frame. At 48 kHz a T of 1000 ms is 48000 frames: left reads
    // 96000 floats back, an even distance that lands on a left slot, and right reads 2 * 24000 - 1
    // = 47999 back, an odd one that lands on a right slot.
    targetL = 2 * static_cast<std::int32_t>(t);
    targetR = 2 * static_cast<std::int32_t>(std::floor(t / 2.0)) - 1;
    // The odd distance makes the left tap read a right slot, which is how the repeats change
    // sides.
    if (!pingPong)
        targetL = targetR;
}

void PlimsyDelay::tempoChanged(std::uint32_t, double)
{
    if (!sync)
        return;
    updateTimes();
    // process compares the counters, not the offsets, so without this step the new times would
    // never be faded in.
    ++changeCount;
}

bool PlimsyDelay::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    lowL = lowR = highL = highR = 0.0f;
    // Without a record the line, the offsets and the write position are kept.
    if (info == nullptr)
        return true;
    const float rate = getRateOrDefault();
    writePos = 0;
    const std::int32_t wanted = 2 * static_cast<std::int32_t>(kMaxSeconds * rate);
    if (wanted > 0 && (wanted != lineSize || line == nullptr)) {
        line.reset(new float[static_cast<std::size_t>(wanted)]);
        lineSize = wanted;
        std::fill(line.get(), line.get() + lineSize, 0.0f);
        clearRequest = false;
        clearRemaining = 0;
    } else if (line != nullptr) {
        // An unchanged line is emptied in slices, as a clear request does.
        startClear();
    }
    // Must be set before the stored values are applied, because updateTimes limits the offsets by
    // it.
    lineLength = line != nullptr ? wanted : 0;
    applyStoredValues(kNumParameters);
    // Old and new offsets start out equal, so the first block does not slide in from the times of
    // an earlier run.
    newL = oldL = targetL;
    newR = oldR = targetR;
    takeTargets();
    crossfadePosition = 0.0f;
    latchedCount = changeCount = 0;
    tailLength = static_cast<std::int64_t>(kMaxSeconds * rate);
    applyStoredValues(kNumParameters);
    takeTargets();
    oldL = newL;
    oldR = newR;
    crossfadePosition = 0.0f;
    // What is written to the line fades in from zero after a prepare.
    writeGain = 0.0f;
    return true;
}

void PlimsyDelay::takeTargets()
{
    wet = wetTarget;
    dry = dryTarget;
    feedbackL = feedbackLTarget;
    feedbackR = feedbackRTarget;
    narrowing = narrowingTarget;
}

void PlimsyDelay::startClear()
{
    // The stale part is the whole ring at first. It shrinks from both ends: zeroSlice works
    // backwards from sweepEnd while new frames overwrite it forwards from writePos.
    clearRemaining = lineLength > 0 ? lineLength : lineSize;
    sweepEnd = writePos;
    freshSpan = 0;
}

void PlimsyDelay::zeroSlice()
{
    // At 48 kHz the line holds 1152000 floats. With blocks of 512 frames each call removes 32768
    // by zeroing and 1024 by writing, so a clear takes 35 calls.
    const std::int64_t k = std::min(kClearSliceFloats, clearRemaining);
    const std::int32_t length = lineLength > 0 ? lineLength : lineSize;
    std::int64_t start = sweepEnd - k;
    float* buffer = line.get();
    // A slice that passes the start of the ring is zeroed in two parts. With sweepEnd = 0 and k =
    // 32768 the first fill takes the last 32768 floats and the second is empty.
    if (start < 0) {
        std::fill(buffer + start + length, buffer + length, 0.0f);
        std::fill(buffer, buffer + sweepEnd, 0.0f);
        start += length;
    } else {
        std::fill(buffer + start, buffer + sweepEnd, 0.0f);
    }
    sweepEnd = static_cast<std::int32_t>(start);
    clearRemaining -= k;
    lastZeroed += k;
}

void PlimsyDelay::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    lastZeroed = 0;
    if (line == nullptr || lineLength <= 0)
        return;
    if (clearRequest) {
        // The loop's filters hold the last of the echoes too.
        clearRequest = false;
        lowL = lowR = highL = highR = 0.0f;
        startClear();
    }
    // Runs ahead of the silence check, so a clear goes on while the input is silent.
    if (clearRemaining > 0)
        zeroSlice();
    const bool pending = changeCount != latchedCount || crossfadePosition != 0.0f;
    if (silenceTailSkips(flags, numFrames, pending)) {
        // Silence needs no fade-in: the first sound after a silent start is written whole.
        writeGain = 1.0f;
        return;
    }
    processPiece(in, out, numFrames, offset);
    keepTailWhileRinging(flags, out, numFrames, offset);
}

void PlimsyDelay::processPiece(float** in, float** out, std::int64_t n, std::int64_t offset)
{
    using namespace PlimsyDelayHelpers;
    // The write gain and the crossfade move frame by frame, so the output is the same at any
    // block size.
    const bool crossfading = changeCount != latchedCount || crossfadePosition != 0.0f;
    float position = crossfadePosition;
    if (crossfading) {
        // Offsets are latched only at the start of a fade. A change that arrives during one leaves
        // the counters unequal, so another fade follows when this one ends.
        if (position == 0.0f) {
            latchedCount = changeCount;
            newL = targetL;
            newR = targetR;
        }
        feedbackR = feedbackRTarget;
    } else {
        newL = oldL;
        newR = oldR;
    }
    const std::int32_t length = lineLength;
    const auto wrap = [length](std::int32_t p) { return p < 0 ? p + length : p; };
    const auto advance = [length](std::int32_t& p) {
        p += 2;
        if (p >= length)
            p -= length;
    };
    // Distances back from the write position: ping-pong reads the left slot T back and the right
    // slot T/2 back; the side-changing mode reads the right slot k frames and the left k − 1 back.
    const std::int32_t oldDistL = oldL, newDistL = newL;
    const std::int32_t oldDistR = pingPong ? oldR : oldL - 1;
    const std::int32_t newDistR = pingPong ? newR : newL - 1;
    std::int32_t oldReadL = wrap(writePos - oldDistL), oldReadR = wrap(writePos - oldDistR);
    std::int32_t newReadL = wrap(writePos - newDistL), newReadR = wrap(writePos - newDistR);
    // True only for offsets of the side-changing mode, where both are equal; in ping-pong the left
    // offset is the longer one. It picks the tap that feeds the ping-pong loop.
    const bool oldTakesRight = oldL <= oldR;
    const bool newTakesRight = newL <= newR;
    float* buffer = line.get();
    const float* inLeft = in[0] + offset;
    const float* inRight = in[1] + offset;
    float* outLeft = out[0] + offset;
    float* outRight = out[1] + offset;
    for (std::int64_t i = 0; i < n; ++i) {
        // While a clear is under way, what was not written since reads as silence.
        const bool masked = clearRemaining > 0;
        const auto read = [&](std::int32_t index, std::int32_t distance) {
            return masked && distance > freshSpan ? 0.0f : buffer[index];
        };
        float tapL = read(oldReadL, oldDistL);
        float tapR = read(oldReadR, oldDistR);
        if (crossfading) {
            // The levels glide linearly with the crossfade and reach their targets as it ends.
            const float before = position;
            position = ModulationFrame::crossfadeFrame(position, rampStep);
            // The part of the remaining way covered by this frame: moving from 0.5 to 0.75 gives
            // 0.25 / 0.5 = 0.5, half of what is left. Once the position is at 1 the share is 1,
            // which also avoids dividing by zero.
            const float share = before < 1.0f ? (position - before) / (1.0f - before) : 1.0f;
            tapL += (read(newReadL, newDistL) - tapL) * position;
            tapR += (read(newReadR, newDistR) - tapR) * position;
            wet += (wetTarget - wet) * share;
            dry += (dryTarget - dry) * share;
            feedbackL += (feedbackLTarget - feedbackL) * share;
            narrowing += (narrowingTarget - narrowing) * share;
        }
        onePoleStep(highL, highCutCoef, tapL);
        onePoleStep(lowL, lowCutCoef, highL);
        const float yL = highL - lowL;
        onePoleStep(highR, highCutCoef, tapR);
        onePoleStep(lowR, lowCutCoef, highR);
        const float yR = highR - lowR;
        ModulationFrame::glideFrame(writeGain, 1.0f, rampStep);
        const float inL = inLeft[i];
        const float inR = inRight[i];
        if (pingPong) {
            float source = oldTakesRight ? yR : yL;
            if (crossfading && newTakesRight != oldTakesRight)
                source += ((newTakesRight ? yR : yL) - source) * position;
            const float written = (feedbackL * source + (inL + inR) * 0.5f) * writeGain + kAntiDenormal;
            // Both slots hold the same mono value. The right tap gives it back at T / 2 and the
            // left at T, and since the loop is fed from the left tap the next pair comes at 3T / 2
            // and 2T.
            buffer[writePos] = written;
            buffer[writePos + 1] = written;
            // narrowing is 0 once ping-pong has settled. Coming from the other mode it starts at
            // 0.5, where both sides give the mean of the taps, and the image opens with the fade.
            const float side = (yL - yR) * narrowing;
            outLeft[i] = (yL - side) * wet + inL * dry;
            outRight[i] = (yR + side) * wet + inR * dry;
        } else {
            buffer[writePos] = (feedbackL * yL + inL) * writeGain + kAntiDenormal;
            buffer[writePos + 1] = (feedbackR * yR + inR) * writeGain + kAntiDenormal;
            outLeft[i] = yL * wet + inL * dry;
            outRight[i] = yR * wet + inR * dry;
        }
        if (clearRemaining > 0) {
            // This frame has just overwritten two stale floats, so they no longer need zeroing and
            // may be read again.
            clearRemaining = std::max<std::int64_t>(clearRemaining - 2, 0);
            freshSpan += 2;
        }
        advance(writePos);
        advance(oldReadL);
        advance(oldReadR);
        advance(newReadL);
        advance(newReadR);
    }
    if (!crossfading)
        return;
    crossfadePosition = position;
    // A fade that ends inside a block is closed here, after its last frame; until then the
    // position of 1 keeps the new taps at full weight.
    if (position >= 1.0f) {
        takeTargets();
        oldL = newL;
        oldR = newR;
        crossfadePosition = 0.0f;
    }
}

} // namespace Ysk::Z5M
