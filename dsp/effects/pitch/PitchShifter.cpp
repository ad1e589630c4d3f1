/*
 * Shifts pitch in the time domain: the input is written into a short stereo ring, and a read point
 * whose delay shrinks (up) or grows (down) by a fixed amount per sample plays it faster or slower.
 * Before the delay runs out of the ring, the sound is crossfaded to a second read point, placed
 * with the help of a period that a zero-crossing detector measures. A mode change runs through a
 * cycle of states: fade out, silence, reset, fade in, steady. prepare has to come first, and idle
 * touches only an atomic counter that process reads.
 */
#include "dsp/effects/pitch/PitchShifter.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

namespace Frame = ModulationFrame;

} // namespace

namespace PitchShifterHelpers {

constexpr float kSemitoneLog = 0.0577623f; // ln 2 / 12
constexpr float kDetectorOffset = 1e-8f;
constexpr float kSpliceMargin = 0.01f;
constexpr float kLongReachShare = 0.75f;   // of the line: where long-reach modes start grain B
constexpr float kShortSpliceShare = 0.9f;
constexpr float kDownSpliceCap = 0.4f;     // of the line
constexpr float kDownSpliceRoom = 2.1f;    // splice lengths kept free above grain B
constexpr float kRestartShare = 0.8f;      // of the line: both grains after a direction switch
constexpr float kRestartPeriodShare = 0.5f;
constexpr float kMinSplice = 1.0f;         // samples: a splice never shorter (nor of zero length)

// Settings in seconds and Hz, independent of the rate; resetState turns them into samples and a
// filter coefficient.
struct ModeSetup {
    float spliceSeconds;
    float lineSeconds;
    float detectorHz;
    bool longReach;
};

// The mode is the row index, so the first rows must keep the order of the names in typeModes. A
// lineSeconds above kLongestLineSeconds would be cut short by the cap in resetState. The first row
// works out as a 15.25 ms splice and a 665 Hz detector.
constexpr ModeSetup kModeTable[PitchShifter::kModes] = {
    { 0.001f + 0.019f * 0.75f, 0.04f, 175.0f + 1225.0f * 0.4f, false },
    { 0.001f + 0.019f * 0.25f, 0.04f, 175.0f, false },
    { 0.001f + 0.019f * 0.2f, 0.01f, 175.0f + 1225.0f * 0.5f, false },
    { 0.02f, 0.08f, 175.0f + 1225.0f * 0.5f, true },
    { 0.02f, 0.12f, 175.0f + 1225.0f * 0.5f, true },
    { 0.02f, 0.12f, 175.0f, false },
};

const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<PitchShifter::kNumParameters>({
        param("Shift").type(PitchShifter::typeShift()).byDefault(0.5f),
        param("Mode").type(PitchShifter::typeModes()),
        param("Mix").type(Z5Effect::typePercent()).byDefault(1.0f),
    });
    return table.data();
}

} // namespace PitchShifterHelpers

const vqParameterTypeFloat* PitchShifter::typeShift()
{
    static const vqParameterTypeFloat type(nullptr, "%.1f", -24.0f, 24.0f);
    return &type;
}

const vqParameterTypeString* PitchShifter::typeModes()
{
    static const vqParameterTypeString type("Vocal|Bass|Beats|Chords|Textures", -1);
    return &type;
}

PitchShifter::PitchShifter(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(PitchShifterHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
}

bool PitchShifter::setData(std::uint32_t id, const void*, std::int64_t)
{
    // Only the mode is noted here. takeStateChanges sees that it differs from previousMode and
    // starts the fade, and resetState loads the new row. While reverb is set, kMode leaves the
    // mode alone.
    if (id == kReverbOn) {
        reverb = true;
        mode = kReverbMode;
        return true;
    }
    if (id == kReverbOff) {
        reverb = false;
        return true;
    }
    return false;
}

void PitchShifter::setParameter(int index, float value)
{
    using namespace PitchShifterHelpers;
    Z5Effect::setParameter(index, value);
    switch (index) {
    case kShift:
        // The shift is the speed ratio minus 1, which is also the change of delay per sample: +12
        // semitones give 1, −12 give −0.5, and 0 leaves the delay still.
        shiftTarget = std::exp(typeShift()->toPlain(value) * kSemitoneLog) - 1.0f;
        break;
    case kMode:
        if (!reverb)
            mode = std::clamp(typeModes()->toStep(value), 0, static_cast<int>(kTextures));
        break;
    case kMix:
        // wet ends at 0.5, not 1, because readLine returns twice the signal level. Example: a
        // value of 0.5 gives dry 0.75 and wet 0.375.
        dryTarget = 1.0f - value * value;
        wetTarget = value - 0.5f * value * value;
        break;
    default:
        break;
    }
}

void PitchShifter::idle()
{
    // Only a count: the reset it asks for runs in process, whichever thread calls this.
    int calls = idleCountdown.load(std::memory_order_relaxed);
    // The exchange never takes the count below zero. If process stores a new count in between, the
    // exchange fails, reloads `calls` and tests it again.
    while (calls > 0 && !idleCountdown.compare_exchange_weak(calls, calls - 1, std::memory_order_acq_rel))
        ;
}

void PitchShifter::resetState()
{
    const float rate = getRateOrDefault();
    const PitchShifterHelpers::ModeSetup& m = PitchShifterHelpers::kModeTable[mode];
    spliceLength = m.spliceSeconds * rate;
    // The ring is entries 0 to lineLength. Two more entries follow it, which hold copies of
    // entries 0 and 1 for readLine.
    lineLength = std::min(static_cast<int>(m.lineSeconds * rate), lines[0].length - 1);
    longReach = m.longReach;
    detector = m.detectorHz / rate;
    // The lines are never cleared as a whole here: entry 0 and the top entries now, the rest
    // lazily, ahead of the reads.
    const int top = lineLength + 2;
    const int count = std::min(kTopEntriesCleared, top + 1);
    for (DelayBuffer& line : lines) {
        line.data[0] = 0.0f;
        for (int k = 0; k < count; ++k)
            line.data[top - k] = 0.0f;
    }
    // Counts the entries zeroed so far, from the top down; clearAhead goes on from here.
    cleared = count;
    tailLength = lineLength;
    lastDelay = static_cast<float>(lineLength - 1);
    write = 0;
    wet = wetTarget;
    dry = dryTarget;
    band = low = smoothed = 0.0f;
    period = sinceCrossing = kStartPeriod;
    minPeriod = kMinPeriodSeconds * rate;
    delayA = delayB = 0.0f;
    spliceStep = 0.0f;
    switching = false;
    switchPosition = 0.0f;
    heldShift = 0.0f;
    shift = shiftTarget;
    splice = 1.0f;
}

bool PitchShifter::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    const float rate = getRateOrDefault();
    // Both lines take the longest mode's length once, so no later mode change allocates.
    const auto capacity = static_cast<std::int32_t>(kLongestLineSeconds * rate) + 1;
    for (DelayBuffer& line : lines)
        line.resize(capacity, 2);
    write = 0;
    // This comes before resetState, which reads the mode and the targets.
    applyStoredValues(numVisible);
    resetState();
    shift = shiftTarget;
    wet = wetTarget;
    dry = dryTarget;
    state = kSteady;
    previousMode = mode;
    fadeStep = 0.0f;
    fadeGain = 1.0f;
    fadeRate = 1.0f / (kFadeSeconds * rate);
    idleCountdown.store(0, std::memory_order_relaxed);
    silentFrames = 0;
    grid.reset(streamInfo != nullptr ? streamInfo->blockSize : vqStreamInfo::kDefaultBlockSize);
    wetStep = dryStep = 0.0f;
    renderShift = shift;
    silentPeriod = false;
    prepared = true;
    return true;
}

void PitchShifter::enterSilence()
{
    state = kSilent;
    idleCountdown.store(kIdleCallsToReset, std::memory_order_release);
    silentFrames = 0;
    fadeStep = 0.0f;
    fadeGain = 0.0f;
}

void PitchShifter::countSilence(std::int64_t numFrames)
{
    if (state != kSilent)
        return;
    silentFrames += numFrames;
    // The reset waits for enough idle calls, but the time limit makes it happen even if idle is
    // not called. takeStateChanges then starts the fade-in at the next period.
    if (idleCountdown.load(std::memory_order_acquire) == 0
        || static_cast<float>(silentFrames) >= kLongestSilenceSeconds * getRateOrDefault()) {
        idleCountdown.store(0, std::memory_order_relaxed);
        resetState();
        state = kResetDone;
    }
}

// Reads the ring d samples behind the newest entry. Writing runs downwards, so older samples lie
// at higher indices. The weights widen with sr and always sum to 2, in both branches, which meet
// without a step at a + f = 1. Since i can equal lineLength, x[i + 1] and x[i + 2] may fall on the
// two copied entries.
float PitchShifter::readLine(const float* x, int lineLength, int write, float d, float sr)
{
    const auto whole = static_cast<int>(d);
    int i = write + whole;
    while (i > lineLength)
        i -= lineLength + 1;
    while (i < 0)
        i += lineLength + 1;
    const float f = d - static_cast<float>(whole);
    const float a = 0.5f + 0.5f * sr;
    if (a + f <= 1.0f)
        return 2.0f * (x[i] + (x[i + 1] - x[i]) * (f + 0.5f * a));
    return (1.0f - f) * x[i] + (2.0f - a) * x[i + 1] + (a + f - 1.0f) * x[i + 2];
}

void PitchShifter::crossfade(float sr, const float yA[2], float y[2])
{
    if (splice < 1.0f && spliceStep > 0.0f) {
        delayB -= sr;
        const float k = 1.0f - splice;
        // A smooth S-curve for the weight of grain A, falling from 1 to 0. Example: splice 0.25
        // gives k = 0.75 and w2 = 0.84, so A still dominates.
        const float w2 = (3.0f - 2.0f * k) * k * k;
        for (int c = 0; c < 2; ++c) {
            const float yB = readLine(lines[c].data.get(), lineLength, write, delayB, sr);
            y[c] = yB + w2 * (yA[c] - yB);
        }
    } else {
        y[0] = yA[0];
        y[1] = yA[1];
    }
}

// Grain A's delay shrinks by sr per sample. Near zero a splice starts to grain B, further back in
// the ring; when it ends, A takes over B's place.
void PitchShifter::renderUpward(float sr, float y[2])
{
    using namespace PitchShifterHelpers;
    delayA -= sr;
    splice += spliceStep;
    if (spliceStep != 0.0f && (delayA < 0.0f || splice >= 1.0f)) {
        // crossfade moves delayB only while a splice runs, so on this closing sample the step is
        // taken here.
        delayA = delayB - sr;
        spliceStep = 0.0f;
        splice = 1.0f;
        // A finished splice lets the shift jump to its target. The local sr is unchanged, so this
        // is heard from the next period on.
        shift = shiftTarget;
    }
    float yA[2];
    for (int c = 0; c < 2; ++c)
        yA[c] = readLine(lines[c].data.get(), lineLength, write, delayA, sr);
    // During a splice delayA falls by sr × spliceLength, so the splice has to begin while that
    // much delay is left.
    if (sr > 0.0f && spliceStep == 0.0f && delayA < (sr + kSpliceMargin) * spliceLength) {
        // The extra sr cancels the step that crossfade takes at once, leaving B exactly one period
        // behind A. The loops below add whole periods to keep the waveforms aligned, and they end
        // only because period is above zero.
        delayB = delayA + period + sr;
        if (longReach)
            while (delayB < kLongReachShare * static_cast<float>(lineLength))
                delayB += period;
        // With too little delay left the splice is shortened. Example: delayA 50, sr 0.5 and
        // spliceLength 200 give 90 samples, in which A uses 45 of its 50.
        float length = delayA < sr * spliceLength ? kShortSpliceShare * delayA / sr : spliceLength;
        // Right after a reset delayA steps from 0 to −sr, which makes the length −0.9; the floor
        // turns that into one sample.
        length = std::max(length, kMinSplice);
        // B also shrinks during the splice, so it gets twice the delay the splice uses up, as far
        // as lastDelay allows.
        while (delayB < 2.0f * length * sr)
            delayB += period;
        delayB = std::min(delayB, lastDelay);
        spliceStep = splice = 1.0f / length;
    }
    crossfade(sr, yA, y);
}

// The mirror of renderUpward: sr is negative, so delayA grows towards lastDelay and a splice jumps
// forward to a short delay. `check` lets a new splice start on the very sample that ends the old
// one.
void PitchShifter::renderDownward(float sr, float y[2])
{
    using namespace PitchShifterHelpers;
    delayA -= sr;
    splice += spliceStep;
    bool check = spliceStep == 0.0f;
    if (spliceStep != 0.0f && (splice >= 1.0f || delayA > lastDelay)) {
        splice = 1.0f;
        delayA = delayB - sr;
        spliceStep = 0.0f;
        shift = shiftTarget;
        check = true;
    }
    if (check && delayA >= lastDelay - spliceLength) {
        float length = std::min(kDownSpliceCap * static_cast<float>(lineLength), spliceLength);
        // sr is negative, so this asks whether A would pass lastDelay during a full splice.
        // Example: lastDelay 1000, delayA 990 and sr −0.5 give 0.9 × 10 / 0.5 = 18 samples.
        if (spliceLength * sr + lastDelay < delayA)
            length = kShortSpliceShare * (delayA - lastDelay) / sr;
        length = std::max(length, kMinSplice);
        delayB = delayA + sr;
        // Whole periods come off until at most one is left. Example: delayA 1000, period 300 and
        // sr −0.5 go from 999.5 to 99.5, and crossfade's first step makes it 100, three periods
        // ahead of A.
        while (delayB > period)
            delayB -= period;
        if (static_cast<float>(lineLength) - delayB < kDownSpliceRoom * length)
            delayB = static_cast<float>(lineLength) - kDownSpliceRoom * length;
        if (delayB <= 0.0f)
            delayB = minPeriod;
        spliceStep = splice = 1.0f / length;
    }
    float yA[2];
    for (int c = 0; c < 2; ++c)
        yA[c] = readLine(lines[c].data.get(), lineLength, write, delayA, sr);
    crossfade(sr, yA, y);
}

void PitchShifter::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    if (numFrames <= 0)
        return;
    if (silenceTailSkips(flags, numFrames)) {
        clearAhead(numFrames);
        takeStateChanges();
        grid.pass(numFrames);
        wet = wetTarget;
        dry = dryTarget;
        // A skipped call renders no samples, so a fade-out could not advance in it. It goes to
        // silence at once, and later calls count towards the reset.
        if (state == kFadingOut)
            enterSilence();
        else
            countSilence(numFrames);
        return;
    }
    // A mode change, the end of a reset, the glides, the shift and a change of direction are
    // taken at the grid's ticks, so that they move alike however the host cuts the stream; a
    // period that starts silent stays silent.
    grid.forEachPiece(numFrames, offset, [&](std::int64_t n, std::int64_t at, bool startsPeriod, bool) {
        if (startsPeriod) {
            clearAhead(grid.period());
            takeStateChanges();
            silentPeriod = state == kSilent;
            if (!silentPeriod)
                startPeriod();
        }
        if (silentPeriod) {
            countSilence(n);
            for (int c = 0; c < 2; ++c)
                std::fill(out[c] + at, out[c] + at + n, 0.0f);
            return;
        }
        renderFrames(in, out, n, at);
    });
}

// Zeroes old audio in pieces instead of all at once. Each call clears at least numFrames + 1
// entries while writing moves down one per frame; a slower pace would wipe fresh input. Example:
// 64 frames at a target of 0.5 clear 98 entries, until all lineLength + 3 are done.
void PitchShifter::clearAhead(std::int64_t numFrames)
{
    const std::int64_t ahead = shiftTarget > 0.0f
                                   ? static_cast<std::int64_t>(static_cast<float>(numFrames) * (1.0f + shiftTarget)) + 2
                                   : numFrames + 1;
    for (std::int64_t k = 0; k < ahead && cleared < lineLength + 3; ++k, ++cleared) {
        lines[0].data[lineLength + 2 - cleared] = 0.0f;
        lines[1].data[lineLength + 2 - cleared] = 0.0f;
    }
}

void PitchShifter::takeStateChanges()
{
    // A mode change that arrives during a fade or silence waits here until the state is steady
    // again.
    if (mode != previousMode && state == kSteady) {
        state = kFadingOut;
        fadeStep = -fadeRate;
        fadeGain = 1.0f;
        previousMode = mode;
    }
    if (state == kResetDone) {
        state = kFadingIn;
        fadeStep = fadeRate;
        fadeGain = 0.0f;
    }
}

void PitchShifter::startPeriod()
{
    const float ramp = Frame::blockRamp(rampStep, grid.period());
    wetStep = Frame::rampStep(wet, wetTarget, ramp);
    dryStep = Frame::rampStep(dry, dryTarget, ramp);
    // The shift glides by the share of the line that one period covers: 64 frames against a
    // lastDelay of 640 move it a tenth of the way. The cap at lineLength holds that share to about
    // 1. From exactly 0 it jumps to the target.
    if (shift != 0.0f || std::isnan(shift) || shiftTarget == 0.0f)
        shift += (shiftTarget - shift) * static_cast<float>(std::min<std::int64_t>(grid.period(), lineLength)) / lastDelay;
    else
        shift = shiftTarget;
    const bool up = shift >= 0.0f;
    renderShift = shift;
    if (!switching && up == processedUp) {
        heldShift = shift;
        // When the sign of the shift changes, the old direction keeps running at heldShift while
        // renderFrames fades to the dry input, because each render method suits only one sign.
        renderedUp = processedUp;
    } else if (!switching) {
        switching = true;
        switchPosition = 0.0f;
        switchStep = kSwitchShare * fadeRate;
        renderedUp = processedUp;
    }
    if (switching)
        renderShift = heldShift;
}

void PitchShifter::renderFrames(float** in, float** out, std::int64_t numFrames, std::int64_t offset)
{
    using namespace PitchShifterHelpers;
    const bool up = shift >= 0.0f;
    float sr = renderShift;
    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        fadeGain += fadeStep;
        if (state == kFadingIn && fadeGain >= 1.0f) {
            state = kSteady;
            fadeStep = 0.0f;
            fadeGain = 1.0f;
        } else if (state == kFadingOut && fadeGain <= 0.0f) {
            enterSilence();
        }
        float x[2] = { in[0][i], in[1][i] };

        const float mono = (x[0] + x[1]) * 0.5f + kDetectorOffset;
        const float h = mono - band - low;
        const float next = smoothed + (h - smoothed) * detector;
        band += detector * h;
        low += detector * band;
        // Only upward crossings count, and one that comes within minPeriod of the last is ignored,
        // so overtones do not shorten the period so easily. f places the crossing between two
        // samples: smoothed −1 and next 3 give 0.25, and counting restarts at −0.25 to keep the
        // fraction.
        if (smoothed < 0.0f && smoothed * next < 0.0f && sinceCrossing > minPeriod) {
            const float f = smoothed / (smoothed - next);
            period = sinceCrossing + f;
            sinceCrossing = -f;
        }
        smoothed = next;
        sinceCrossing += 1.0f;

        if (write >= 1) {
            --write;
        } else {
            write = lineLength;
            // Entries 0 and 1 are copied at the wrap, when both hold their newest values, so reads
            // across the end of the ring stay continuous.
            for (DelayBuffer& line : lines) {
                line.data[lineLength + 1] = line.data[0];
                line.data[lineLength + 2] = line.data[1];
            }
        }
        // The fade gain acts on what is recorded and again on the output.
        lines[0].data[write] = x[0] * fadeGain;
        lines[1].data[write] = x[1] * fadeGain;

        float y[2];
        if (renderedUp)
            renderUpward(sr, y);
        else
            renderDownward(sr, y);

        if (switching) {
            switchPosition += switchStep;
            for (int c = 0; c < 2; ++c)
                y[c] += (x[c] - y[c]) * switchPosition;
            if (switchStep > 0.0f && switchPosition >= 1.0f) {
                // Faded to the dry input: restart both grains in the new direction.
                switchStep = -switchStep;
                switchPosition = 1.0f;
                renderedUp = !renderedUp;
                heldShift = shift;
                // The new shift applies from the next sample, in the middle of a piece.
                sr = heldShift;
                sinceCrossing = period = kRestartPeriodShare * static_cast<float>(lineLength);
                delayA = delayB = kRestartShare * static_cast<float>(lineLength);
                processedUp = up;
                spliceStep = 0.0f;
            } else if (switchStep < 0.0f && switchPosition <= 0.0f) {
                switching = false;
            }
        }
        out[0][i] = (y[0] * wet + x[0] * dry) * fadeGain;
        out[1][i] = (y[1] * wet + x[1] * dry) * fadeGain;
        wet += wetStep;
        dry += dryStep;
    }
    // Carries a shift changed by a direction switch into the period's remaining pieces, since
    // startPeriod runs only once per period.
    renderShift = sr;
}

} // namespace Ysk::Z5M
