/*
 * Runs a mono delay loop and mixes five taps of it into the outputs. The setters store targets or
 * coefficients and clear settled; the audio pass then glides or crossfades towards the targets,
 * while a block skipped as silent jumps to them through settle. Until prepare has built the two
 * lines, processLoop does nothing. Each piece first writes the filtered input and the feedback,
 * then lets the taps read the same stretch from the write position where the piece began. That
 * position walks downwards, so a frame written d frames ago lies d places above it.
 */
#include "dsp/effects/delays/MultiTapLoop.h"

#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/blocks/PreparedChunks.h"
#include "dsp/effects/delays/SyncedPeriod.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Ysk::Z5M {

namespace MultiTapLoopHelpers {

// Keeps a free time above zero: 4 * 0.01 * 0.01 s is 0.4 ms, about 19 frames at 48 kHz.
constexpr float kMinDelayValue = 0.01f;
// Full feedback still loses one percent per pass, so the repeats die away.
constexpr float kLoopGain = 0.99f;
constexpr float kWetScale = 0.6675f;
constexpr float kHighCutOffAbove = 0.99f;
constexpr float kAntiDenormal = ModulationFrame::kDenormalOffset;

} // namespace MultiTapLoopHelpers

void MultiTapLoop::setFeedbackValue(float v)
{
    feedbackTarget = MultiTapLoopHelpers::kLoopGain * v;
    settled = false;
}

void MultiTapLoop::setLowCutHz(float hz)
{
    lowCutCoef = onePoleCoefficient(hz / getRateOrDefault());
    settled = false;
}

void MultiTapLoop::setHighCut(float v, float hz)
{
    highCutCoef = v > MultiTapLoopHelpers::kHighCutOffAbove ? 1.0f : onePoleCoefficient(hz / getRateOrDefault());
    settled = false;
}

// Dry falls slowly at first while wet rises quickly: v = 0.5 gives dry 0.75 and wet 0.6675 * 0.75,
// about 0.5.
void MultiTapLoop::setMixValue(float v)
{
    dryTarget = 1.0f - v * v;
    wetFactor = MultiTapLoopHelpers::kWetScale * (2.0f * v - v * v);
    settled = false;
}

void MultiTapLoop::setFromShare(float tapShare)
{
    // The extra frame keeps From at 1 or more, so the loop reads a finished frame and not the one
    // just written.
    fromTarget = static_cast<std::int64_t>(masterTime * tapShare + 1.0f);
    settled = false;
}

void MultiTapLoop::setToShare(bool input, float tapShare)
{
    toTarget = input ? 0 : static_cast<std::int64_t>(masterTime * tapShare);
    settled = false;
}

// A pendingDelay of 0 or more is the request for a fade, so a change of gain alone has to pass
// through here too. The delay is floored because the taps read whole frames.
void MultiTapLoop::setTapTargets(int index, const float* gains, int count, float delayShare)
{
    Tap& tap = taps[index];
    for (int c = 0; c < kMaxOutputs; ++c)
        tap.target[c] = c < count ? gains[c] : 0.0f;
    tap.pendingDelay = std::floor(delayShare * masterTime);
    settled = false;
}

// A free value of 0.5 gives 4 * 0.25 = 1 s, or 48000 frames at 48 kHz. The floor on v acts on the
// free time alone; a synced caller must bound its beats itself.
void MultiTapLoop::setMasterTime(bool synced, float value, double beats)
{
    const float v = std::max(MultiTapLoopHelpers::kMinDelayValue, value);
    const double rate = getRateOrDefault();
    fits = true;
    if (!synced) {
        masterTime = static_cast<float>(kMaxSeconds * v * v * rate);
    } else {
        const float samplesPerBeat = streamInfo != nullptr ? static_cast<float>(streamInfo->samplesPerBeat) : 0.0f;
        const double wanted = static_cast<double>(samplesPerBeat) * beats;
        const double fitted = SyncedPeriod::fit(wanted, 1.0, kMaxSeconds * rate);
        fits = fitted == wanted;
        masterTime = static_cast<float>(fitted);
    }
    settled = false;
}

void* MultiTapLoop::answerData(bool yes, std::int64_t* size)
{
    if (size != nullptr)
        *size = yes ? static_cast<std::int64_t>(sizeof(dataAnswer)) : 0;
    return yes ? &dataAnswer : nullptr;
}

bool MultiTapLoop::isLoopPending() const
{
    return fromOld != fromTarget || toOld != toTarget || crossfadePosition != 0.0f;
}

// Goes through the virtual setParameter, so that the owner also recomputes what hangs on the
// master time. A free time doesn't depend on the tempo.
void MultiTapLoop::tempoChanged(std::uint32_t, double)
{
    if (sync)
        setParameter(kMasterTimeIndex, values[kMasterTimeIndex]);
}

bool MultiTapLoop::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    step = rampStep;
    if (info != nullptr && sampleRate > 0.0f) {
        // The extra block is needed because taps read after a whole piece is written: a tap at the
        // full 4 s would otherwise find its oldest frames overwritten.
        const std::int64_t length = static_cast<std::int64_t>(kMaxSeconds * sampleRate) + std::max(info->blockSize, 1);
        if (loopLine == nullptr || length != lineSize) {
            loopLine.reset(new float[static_cast<std::size_t>(length)]);
            cleanLine.reset(new float[static_cast<std::size_t>(length)]);
            lineSize = length;
        }
        lineLength = lineSize;
        std::fill(loopLine.get(), loopLine.get() + lineSize, 0.0f);
        std::fill(cleanLine.get(), cleanLine.get() + lineSize, 0.0f);
        writePosition = 0;
        tailLength = lineLength;
        preparedBlock = info->blockSize;
    }
    inputLow = inputHigh = loopLow = loopHigh = 0.0f;
    // Comes after the sample rate and the lines are set, since the cuts and the master time are
    // computed from the rate.
    applyStoredValues(numVisible);
    settle();
    // Undoes the full gain that settle has just set, so that the first input fades into the
    // cleared lines.
    writeGain = 0.0f;
    settled = false;
    return true;
}

void MultiTapLoop::settle()
{
    crossfadePosition = 0.0f;
    fromOld = fromNew = fromTarget;
    toOld = toNew = toTarget;
    feedback = feedbackTarget;
    dry = dryTarget;
    writeGain = 1.0f;
    for (Tap& tap : taps) {
        if (tap.pendingDelay >= 0.0f) {
            tap.delay = tap.nextDelay = tap.pendingDelay;
            tap.pendingDelay = -1.0f;
        }
        tap.fadePosition = 0.0f;
        tap.fadeStep = step;
        std::copy(std::begin(tap.target), std::end(tap.target), std::begin(tap.gain));
        std::copy(std::begin(tap.target), std::end(tap.target), std::begin(tap.next));
    }
}

bool MultiTapLoop::processLoop(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                               std::int64_t offset, int dryChannels, int tapChannels)
{
    if (loopLine == nullptr || numFrames <= 0)
        return false;
    // Its own silence protocol: no flags word counts as sound, and a skip settles the taps.
    const bool silentInput = ModulationFrame::inputSilent(flags);
    // Sound refills the counter with the line's length and silent blocks use it up: 192512 frames
    // at 48 kHz with blocks of 512. Skipping starts once it has reached zero.
    if (!silentInput || tailCounter > 0) {
        tailCounter = silentInput ? tailCounter - numFrames : tailLength;
        if (flags != nullptr)
            *flags &= ~ProcessFlags::kOutputSilent;
        settled = false;
    } else {
        // Silent: what changed meanwhile applies at once, without crossfades.
        *flags |= ProcessFlags::kOutputSilent;
        // One settle serves a whole run of silence; a setter called meanwhile clears the flag and
        // brings on another.
        if (!settled) {
            settle();
            settled = true;
        }
        return false;
    }
    // Pieces must not exceed the prepared block, the headroom the lines were given.
    forEachPreparedChunk(numFrames, offset, preparedBlock, [&](std::int64_t n, std::int64_t at) {
        processPiece(in, out, n, at, dryChannels, tapChannels);
    });
    // The outputs it wrote whole tell whether it still rings (the others hold what the host put
    // there, with the taps added).
    keepTailWhileRinging(flags, out, numFrames, offset, dryChannels);
    return true;
}

void MultiTapLoop::processPiece(float** in, float** out, std::int64_t n, std::int64_t offset, int dryChannels,
                                int tapChannels)
{
    // The glides and crossfades move frame by frame, so the output is the same at any block size.
    const bool changing = isLoopPending();
    // New points are taken up only between crossfades; a target that moves during one waits for
    // the next.
    if (changing && crossfadePosition == 0.0f) {
        fromNew = fromTarget;
        toNew = toTarget;
    }
    const auto clampDelay = [this](std::int64_t d) { return std::clamp<std::int64_t>(d, 0, lineLength - 1); };
    std::int64_t w = writePosition;
    const std::int64_t startWrite = w;
    // A single wrap is enough, because the write position and the clamped delay are both below the
    // line length.
    std::int64_t fromOldRead = wrap(w + clampDelay(fromOld));
    std::int64_t toOldPoint = wrap(w + clampDelay(toOld));
    std::int64_t fromNewRead = wrap(w + clampDelay(fromNew));
    std::int64_t toNewPoint = wrap(w + clampDelay(toNew));
    const auto down = [this](std::int64_t& p) { p = p == 0 ? lineLength - 1 : p - 1; };
    float* loop = loopLine.get();
    float* clean = cleanLine.get();
    float position = crossfadePosition;
    for (std::int64_t i = offset; i < offset + n; ++i) {
        if (changing)
            position = ModulationFrame::crossfadeFrame(position, step);
        ModulationFrame::glideFrame(dry, dryTarget, step);
        float x = MultiTapLoopHelpers::kAntiDenormal;
        for (int c = 0; c < dryChannels; ++c) {
            const float input = in[c][i];
            x += input;
            out[c][i] = dry * input;
        }
        onePoleStep(inputHigh, highCutCoef, x);
        // The low cut is the signal minus its slow average; a coefficient of 0 leaves that average
        // where it is.
        const float y = inputHigh - inputLow;
        inputLow += lowCutCoef * y;
        ModulationFrame::glideFrame(writeGain, 1.0f, step);
        // This write must come before the feedback is added below: with To at 0 both hit the same
        // frame, and the write would erase the feedback.
        loop[w] = clean[w] = y * writeGain;
        float r = loop[fromOldRead];
        if (changing)
            r += (loop[fromNewRead] - r) * position;
        r += MultiTapLoopHelpers::kAntiDenormal;
        onePoleStep(loopHigh, highCutCoef, r);
        onePoleStep(loopLow, lowCutCoef, loopHigh);
        const float f = (loopHigh - loopLow) * feedback;
        // The two weights add up to 1, so the feedback keeps its level while it moves from the old
        // To point to the new one.
        if (changing) {
            loop[toOldPoint] += (1.0f - position) * f;
            loop[toNewPoint] += position * f;
        } else {
            loop[toOldPoint] += f;
        }
        ModulationFrame::glideFrame(feedback, feedbackTarget, step);
        down(w);
        down(fromOldRead);
        down(toOldPoint);
        down(fromNewRead);
        down(toNewPoint);
    }
    writePosition = w;
    if (changing) {
        crossfadePosition = position;
        if (position >= 1.0f) {
            fromOld = fromNew;
            toOld = toNew;
            crossfadePosition = 0.0f;
        }
    }
    // Run last, with the starting position, because the loop above has already moved the write
    // position on.
    for (Tap& tap : taps)
        processTap(tap, out, n, offset, startWrite, tapChannels);
}

// Reads one tap over the piece and adds it to the outputs. tapChannels must not exceed
// kMaxOutputs, the length of the gain arrays.
void MultiTapLoop::processTap(Tap& tap, float** out, std::int64_t n, std::int64_t offset, std::int64_t startWrite,
                              int tapChannels)
{
    const bool fading = tap.fadePosition != 0.0f;
    float gainSum = 0.0f;
    for (float g : tap.gain)
        gainSum += std::fabs(g);
    if (!fading && tap.pendingDelay < 0.0f && gainSum == 0.0f)
        return;
    if (!fading && tap.pendingDelay >= 0.0f) {
        tap.nextDelay = tap.pendingDelay;
        tap.pendingDelay = -1.0f;
        // The gains are latched with the delay, so targets that change during the fade wait for
        // the next one.
        std::copy(std::begin(tap.target), std::end(tap.target), std::begin(tap.next));
        // Starts one step in, because a position of 0 means that no fade is running.
        tap.fadePosition = tap.fadeStep;
    }
    // Taps before the To point read the clean line, so only the taps after it repeat.
    const float* line = static_cast<float>(toOld) < tap.delay ? loopLine.get() : cleanLine.get();
    const auto at = [this](float delay) {
        return std::clamp<std::int64_t>(static_cast<std::int64_t>(delay), 0, lineLength - 1);
    };
    const auto down = [this](std::int64_t& p) { p = p == 0 ? lineLength - 1 : p - 1; };
    std::int64_t read = wrap(startWrite + at(tap.delay));
    if (tap.fadePosition == 0.0f) {
        for (std::int64_t i = offset; i < offset + n; ++i) {
            const float s = line[read];
            for (int c = 0; c < tapChannels; ++c)
                out[c][i] += tap.gain[c] * s;
            down(read);
        }
        return;
    }
    std::int64_t nextRead = wrap(startWrite + at(tap.nextDelay));
    float position = tap.fadePosition;
    for (std::int64_t i = offset; i < offset + n; ++i) {
        const float old = line[read];
        // Delay and gain share one position: halfway, a gain going from 0.2 to 0.4 is 0.3, on an
        // even mix of both reads.
        const float s = old + (line[nextRead] - old) * position;
        for (int c = 0; c < tapChannels; ++c)
            out[c][i] += (tap.gain[c] + (tap.next[c] - tap.gain[c]) * position) * s;
        position = ModulationFrame::crossfadeFrame(position, tap.fadeStep);
        down(read);
        down(nextRead);
    }
    tap.fadePosition = position;
    if (position >= 1.0f) {
        tap.delay = tap.nextDelay;
        std::copy(std::begin(tap.next), std::end(tap.next), std::begin(tap.gain));
        tap.fadePosition = 0.0f;
    }
}

} // namespace Ysk::Z5M
