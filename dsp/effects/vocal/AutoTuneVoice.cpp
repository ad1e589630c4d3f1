/*
 * Finds the period of a voice in a ring of past input and plays it back at another pitch from two
 * alternating grains. processSample counts down to the next period; nextPeriod then measures the
 * lag with detectPeriod on the quarter-rate ring, optionally refines it at full rate, asks the
 * user for a target frequency and captures one period into the idle grain. The grains swap roles
 * and crossfade while read loops them at their own speeds. prepare and attach must come before
 * sound, and setDetectionRange after a full prepare, because it converts with the sample rate.
 */
#include "dsp/effects/vocal/AutoTuneVoice.h"

#include "dsp/blocks/smoothing/OnePoleStep.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

constexpr float kVoiceReferenceRate = 48000.0f; // the stride bounds are given at this rate
// Bounds are compared in order and the first one exceeded selects the entry of the same index; the
// extra last stride serves lags above none of them.
constexpr int kVoiceStrideBounds[] = { 100, 75, 50, 25, 15 };
constexpr int kVoiceStrides[] = { 12, 9, 6, 3, 2, 1 };
constexpr int kVoiceCoarseSteps[] = { 8, 6, 4, 2 };
// Every range spans a ratio of about 5.5, so up to five periods of a tone fit in the search: each
// multiple that can win the fine pass is checked for the period it repeats.
constexpr int kVoiceOctaveDivisors[] = { 5, 4, 3, 2 };
// One lag in the decimated ring equals four samples at full rate, hence the factors of 4 in
// nextPeriod.
constexpr float kVoiceDecimation = 0.25f;

// f of the parabola through three points around a minimum of 10 − e: the sub-sample offset.
float voiceParabolaOffset(float a, float b, float c)
{
    // The inputs form a peak: the offset leans towards the higher neighbour, scaled by the drop to
    // the lower one. For 0.8, 1.0, 0.6 it is −0.5 × 0.2 / 0.4 = −0.25. Equal neighbours, or a
    // middle no higher than the lower one, give 0.
    float f = 0.0f;
    if (a > c && b > c)
        f = -0.5f * (a - c) / (b - c);
    else if (c > a && b > a)
        f = 0.5f * (c - a) / (b - a);
    return std::clamp(f, -1.0f, 1.0f);
}

} // namespace

// Reads the grain as a loop of `length` samples with linear interpolation, so the buffer must hold
// data beyond the loop end.
float PeriodGrain::read()
{
    if (length <= 0)
        return 0.0f;
    const auto i = static_cast<std::int32_t>(position);
    const float f = position - static_cast<float>(i);
    const float* b = buffer.get();
    float value = b[i] * (1.0f - f) + b[i + 1] * f;
    // After the first wrap, the loop start fades in over the samples that follow the loop end,
    // which hides the seam. At position 0 the output continues from b[length]; a quarter of the
    // way into the overlap the start has weight 0.25.
    if (wrapped && position < static_cast<float>(overlap) && overlap > 0) {
        const float w = 1.0f - (static_cast<float>(overlap) - position) / static_cast<float>(overlap);
        const float after = b[length + i] * (1.0f - f) + b[length + i + 1] * f;
        value = w * value + (1.0f - w) * after;
    }
    position += increment;
    // A loop rather than a single subtraction, since an increment may exceed a short length.
    while (position >= static_cast<float>(length)) {
        position -= static_cast<float>(length);
        wrapped = true;
    }
    return value;
}

// Only stores the pointers: the rings and the owner must outlive their use here, and new ring
// buffers need a new call.
void AutoTuneVoice::attach(int index, AutoTuneVoiceUser* owner, float* fullRing, float* decimatedRing,
                           std::int32_t fullSize, std::int32_t decimatedSize)
{
    voiceIndex = index;
    user = owner;
    full = fullRing;
    decimated = decimatedRing;
    fullCapacity = fullSize;
    decimatedCapacity = decimatedSize;
}

// A full prepare derives sizes from the rate and reallocates a buffer only when its size has
// changed; a rate that is not positive keeps the old one. Both kinds clear the playing state.
void AutoTuneVoice::prepare(bool fullPrepare, float rate, float humanizePeriod)
{
    if (fullPrepare) {
        sampleRate = rate > 0.0f ? rate : sampleRate;
        for (PeriodGrain& g : grains) {
            g.capacity = static_cast<std::int32_t>(kGrainSeconds * sampleRate);
            if (g.allocated != g.capacity + 2 || g.buffer == nullptr) {
                g.buffer.reset(new float[static_cast<std::size_t>(g.capacity + 2)]);
                g.allocated = g.capacity + 2;
            }
            g.overlap = static_cast<std::int32_t>(kOverlapSeconds * sampleRate);
        }
        minCaptureDistance = static_cast<std::int32_t>(kOverlapSeconds * sampleRate);
        const auto size = static_cast<std::int32_t>(sampleRate / kLowestRangeHz) + kLagTableSpare;
        if (size != lagTableSize || lagTable == nullptr) {
            lagTable.reset(new LagEntry[static_cast<std::size_t>(size)]);
            lagTableSize = size;
        }
        // Scales the stride bounds with the rate: 100 becomes 200 at 96 kHz and 91 at 44.1 kHz,
        // after truncation.
        std::int32_t* bounds[] = { &b100, &b75, &b50, &b25, &b15 };
        for (int k = 0; k < 5; ++k)
            *bounds[k] = static_cast<std::int32_t>(sampleRate / kVoiceReferenceRate * static_cast<float>(kVoiceStrideBounds[k]));
    }
    for (PeriodGrain& g : grains) {
        if (g.buffer != nullptr)
            std::fill(g.buffer.get(), g.buffer.get() + g.allocated, 0.0f);
        g.position = 0.0f;
        g.ratio = 1.0f;
        g.increment = 1.0f;
        g.length = 0;
        g.wrapped = false;
        g.voiced = false;
    }
    if (lagTable != nullptr)
        std::fill(lagTable.get(), lagTable.get() + lagTableSize, LagEntry());
    // No fade is pending and the countdown is 0, so the first processed sample starts a period.
    currentGrain = 0;
    otherGrain = 1;
    crossfadePosition = 1.0f;
    crossfadeIncrement = 0.0f;
    countdown = 0;
    periodLength = 0;
    refineRatio = 1.0f;
    lockCount = 0;
    baseDelay = targetDelay = captureDelay;
    humanizePhase = 0.0f;
    humanizePhaseIncrement = humanizePeriod > 0.0f ? 1.0f / (humanizePeriod * sampleRate) : 0.0f;
    humanizeDepth = kHumanizeDepthSeconds * sampleRate;
    searchHigh = maxLag;
    searchLow = minLag;
}

void AutoTuneVoice::setDetection(int step)
{
    if (step < 0 || step >= kDetections)
        return;
    thresholdLow = kDetectionRows[step].thresholdLow;
    thresholdHigh = kDetectionRows[step].thresholdHigh;
    lockTarget = kLockTarget;
}

// The lowest note gives the longest lag. At 48 kHz a low of 100 Hz yields maxLag = 0.25 × 48000 /
// 100 = 120 and baseDelay = 970, two full-rate periods plus 10. Both frequencies must be above
// zero. Any narrowing of the search by earlier periods is undone.
void AutoTuneVoice::setDetectionRange(float low, float high)
{
    maxLag = searchHigh = kVoiceDecimation * sampleRate / low;
    minLag = searchLow = kVoiceDecimation * sampleRate / high;
    baseDelay = 2.0f * sampleRate / low + 10.0f;
}

// m measures the shift alike in both directions, so 0.5 and 2 both give 2. Small shifts leave the
// reading speed at 1; beyond the free ratio it moves gradually towards x. x must be positive.
float AutoTuneVoice::formantSpeed(float x)
{
    const float m = std::max(x, 1.0f / x);
    if (m <= kFormantFreeRatio)
        return 1.0f;
    return 1.0f + (x - 1.0f) * std::min(1.0f, (m - kFormantFreeRatio) * kFormantSlope);
}

// A lag outside the table gets a freshly cleared spare entry, so it reads as score 0 and writes to
// it are lost. detectPeriod relies on this when it probes neighbours at the edges.
AutoTuneVoice::LagEntry* AutoTuneVoice::entry(int lag)
{
    if (lag < 0 || lag >= lagTableSize || lagTable == nullptr) {
        spareEntry = LagEntry();
        return &spareEntry;
    }
    return &lagTable[static_cast<std::size_t>(lag)];
}

// The remainder keeps the sign of i, hence the correction for negative offsets. The capacity must
// be positive, which measureLag checks beforehand.
float AutoTuneVoice::decimatedAt(int i) const
{
    int k = i % decimatedCapacity;
    if (k < 0)
        k += decimatedCapacity;
    return decimated[k];
}

float AutoTuneVoice::fullAt(int i) const
{
    int k = i % fullCapacity;
    if (k < 0)
        k += fullCapacity;
    return full[k];
}

// Scores how well the signal repeats after `lag`, from 0 to 1, by comparing one lag's worth of
// samples with the next. A mean difference of 0.1 at a mean level of 0.5 gives d = 0.2 and a score
// of 0.9 before the division by k.
float AutoTuneVoice::measureLag(int lag, int expectedLag, float position)
{
    if (lag < 1 || decimated == nullptr || decimatedCapacity < 1)
        return 0.0f;
    float k = 1.0f;
    // While locked, lags far from the previous one score less: twice or half the expected lag is
    // divided by √2 unless the limit is lower. An expected lag outside the search bounds has no
    // influence.
    if (expectedLag > 0 && static_cast<int>(searchHigh) > expectedLag && static_cast<int>(searchLow) < expectedLag) {
        const auto longer = static_cast<float>(std::max(lag, expectedLag));
        const auto shorter = static_cast<float>(std::min(lag, expectedLag));
        k = std::min(kContinuityLimit, std::sqrt(longer / shorter));
    }
    // Longer lags are sampled more sparsely to bound the work: at 48 kHz a lag of 60 exceeds 50,
    // takes stride 6 and compares 10 pairs.
    const std::int32_t bounds[] = { b100, b75, b50, b25, b15 };
    int stride = kVoiceStrides[5];
    for (int b = 0; b < 5; ++b)
        if (lag > bounds[b]) {
            stride = kVoiceStrides[b];
            break;
        }
    const int n = lag / stride;
    if (n < 1)
        return 0.0f;
    const auto i0 = static_cast<int>(kVoiceDecimation * position + 0.5f);
    float sumAbs = 0.0f, sumDiff = 0.0f;
    for (int i = i0; i < i0 + lag; i += stride) {
        const float a = decimatedAt(i + decimatedWrite);
        const float b = decimatedAt(i + lag + decimatedWrite);
        sumAbs += std::fabs(a) + std::fabs(b);
        sumDiff += std::fabs(a - b);
    }
    const float mean = sumAbs / static_cast<float>(2 * n);
    // Near silence the division would be meaningless, so a fixed difference stands in.
    const float d = mean > kSilentMean ? (sumDiff / static_cast<float>(n)) / mean : kSilentDifference;
    return (2.0f - std::min(2.0f, d)) * 0.5f / k;
}

// Returns the period in decimated samples, or a value below 1 when no peak was found. A coarse
// scan flags peaks, a fine scan picks the best lag around them, and the octave check may replace
// it with a fraction.
int AutoTuneVoice::detectPeriod(int expectedLag, float position, float& quality)
{
    const auto lo = static_cast<int>(searchLow);
    const int range = static_cast<int>(searchHigh) - lo;
    const std::int32_t bounds[] = { b100, b75, b50 };
    int s = kVoiceCoarseSteps[3];
    for (int b = 0; b < 3; ++b)
        if (range > bounds[b]) {
            s = kVoiceCoarseSteps[b];
            break;
        }
    // One coarse step past the bound, so that a period at the bound is a peak with a lag on
    // either side; what lies beyond the range is refused by the caller.
    const int hi = static_cast<int>(searchHigh) + s;
    // The coarse pass can end as far as hi + s − 1. Peaks and scores left from the previous call
    // would mislead the later passes, so that whole span is cleared.
    for (int lag = lo - s; lag <= hi + s - 1; ++lag)
        *entry(lag) = LagEntry();

    // Coarse pass, up to and including the first lag that reaches hi.
    for (int lag = lo - s;; lag += s) {
        const float score = measureLag(lag, expectedLag, position);
        entry(lag)->score = score;
        // A lag is judged one step later, when both neighbours have scores; the first one judged
        // is lo.
        if (lag > lo) {
            LagEntry* middle = entry(lag - s);
            if (middle->score > entry(lag - 2 * s)->score && middle->score > score
                && middle->score > kPeakShare * thresholdLow)
                middle->peak = 1;
        }
        if (lag >= hi)
            break;
    }

    // Fine pass around every flagged lag.
    float best = 0.0f;
    int bestLag = -1;
    for (int lag0 = lo; lag0 < hi; lag0 += s) {
        if (entry(lag0)->peak == 0)
            continue;
        // With s = 4, a peak at 40 rescans 37 to 43. On equal scores the shorter lag stays,
        // because only a greater score replaces it.
        for (int lag = lag0 - s + 1; lag <= lag0 + s - 1; ++lag) {
            const float score = measureLag(lag, expectedLag, position);
            entry(lag)->score = score;
            if (score > best) {
                best = score;
                bestLag = lag;
            }
        }
    }

    // Octave check: the shortest period scoring 80 % of the best wins.
    int chosen = bestLag;
    quality = best;
    for (const int q : kVoiceOctaveDivisors) {
        // The divisors fall from 5 to 2, so the shortest candidate is tried first. A best lag of
        // 120 tests 39 to 41 for q = 3; lags that neither pass measured hold 0 and cannot win.
        const int c = bestLag / q;
        if (!(searchLow < static_cast<float>(c)) || best <= 0.0f)
            continue;
        float score = 0.0f;
        int at = 0;
        const float left = entry(c - 1)->score;
        if (left > 0.0f) {
            score = left;
            at = c - 1;
        }
        for (const int lag : { c, c + 1 })
            if (entry(lag)->score > score) {
                score = entry(lag)->score;
                at = lag;
            }
        const float ratio = score / best;
        if (ratio > kOctaveShare) {
            chosen = at;
            quality = ratio;
            break;
        }
    }

    float f = 0.0f;
    if (!refineAtFullRate && quality > 0.0f)
        f = voiceParabolaOffset(entry(chosen - 1)->score + kRefineOffset, entry(chosen)->score + kRefineOffset,
                                entry(chosen + 1)->score + kRefineOffset);
    // Longer periods gain up to double quality across the range: a lag midway between minLag and
    // maxLag is multiplied by 1.5. The thresholds in nextPeriod apply to this weighted value.
    if (maxLag > minLag)
        quality *= 1.0f + (static_cast<float>(chosen) - minLag) / (maxLag - minLag);
    return refineAtFullRate ? chosen : static_cast<int>(static_cast<float>(chosen) + f + 0.5f);
}

// Compares the signal with itself at full rate for lags within kRefineReach of the estimate and
// returns the whole lag with the smallest mean difference. `ratio` carries the fraction: lag 480
// with f = 0.25 gives 480 / 480.25 ≈ 0.9995.
int AutoTuneVoice::refinePeriod(int lagFull, float position, float& ratio)
{
    const auto j0 = static_cast<int>(position + 0.5f);
    float values[2 * kRefineReach + 1];
    for (int c = 0; c <= 2 * kRefineReach; ++c) {
        const int L = lagFull - kRefineReach + c;
        if (L <= 0 || full == nullptr || fullCapacity < 1) {
            values[c] = kRefineOffset;
            continue;
        }
        float sum = 0.0f;
        for (int j = j0; j < j0 + L; ++j)
            sum += std::fabs(fullAt(j + fullWrite) - fullAt(j + L + fullWrite));
        values[c] = sum / static_cast<float>(L);
    }
    int m = 0;
    // The last candidate is left out so that values[m + 1] exists for the interpolation.
    for (int c = 1; c < 2 * kRefineReach; ++c)
        if (values[c] < values[m])
            m = c;
    const float before = m > 0 ? values[m - 1] : kRefineOffset;
    const float f = voiceParabolaOffset(kRefineOffset - before, kRefineOffset - values[m], kRefineOffset - values[m + 1]);
    const int lag = lagFull - kRefineReach + m;
    ratio = lag + f != 0.0f ? static_cast<float>(lag) / (static_cast<float>(lag) + f) : 1.0f;
    return lag;
}

void AutoTuneVoice::capture(PeriodGrain& grain, int lag)
{
    // Beyond the loop itself, read needs the overlap for its seam and a sample for interpolation;
    // the count is capped at the allocation.
    const std::int32_t count = std::min(grain.overlap + lag + 2, grain.capacity + 2);
    float* b = grain.buffer.get();
    for (std::int32_t k = 0; k < count; ++k) {
        const float d = captureDelay - static_cast<float>(k);
        const auto whole = static_cast<std::int32_t>(d);
        std::int32_t j = whole + fullWrite;
        if (j >= fullCapacity)
            j -= fullCapacity;
        std::int32_t previous = j - 1;
        if (j <= 0)
            previous += fullCapacity;
        // The wrap above covers one turn of the ring; the clamps keep the index valid for offsets
        // beyond that.
        j = std::clamp(j, 0, fullCapacity - 1);
        previous = std::clamp(previous, 0, fullCapacity - 1);
        const float f = d - static_cast<float>(whole);
        b[k] = f * full[j] + (1.0f - f) * full[previous];
    }
    grain.length = lag;
    grain.sourceFrequency = sampleRate / static_cast<float>(lag);
    grain.position = 0.0f;
    grain.ratio = 1.0f;
    grain.increment = 1.0f;
    grain.wrapped = false;
}

// ratio sets how often periods follow each other, increment how fast the grain is read. In formant
// mode they part, so the pitch can change while the timbre moves less or separately.
void AutoTuneVoice::retune(PeriodGrain& grain, float target) const
{
    grain.ratio = grain.increment = target / grain.sourceFrequency;
    if (formantMode)
        grain.increment = formantSpeed(grain.ratio) * formantFactor;
}

void AutoTuneVoice::nextPeriod()
{
    const bool wasLocked = lockCount == lockTarget;
    PeriodGrain& G = grains[currentGrain];
    const auto L = static_cast<float>(G.length);
    // The last grain consumed periodLength × ratio samples of source while periodLength new ones
    // arrived. With 400 samples at ratio 1.1, the capture point moves 40 samples closer to the
    // write position.
    captureDelay -= static_cast<float>(periodLength) * G.ratio - static_cast<float>(periodLength);
    bool jumped = false;
    // Once the drift exceeds a period, the capture point jumps by one whole period so that the
    // waveform still lines up. Dividing by refineRatio restores the fractional length lag + f. If
    // that is not enough, it returns straight to the target.
    if (captureDelay > targetDelay + L) {
        captureDelay -= L / refineRatio;
        jumped = true;
        if (captureDelay > targetDelay + L)
            captureDelay = targetDelay;
    }
    if (captureDelay < targetDelay - L) {
        captureDelay += L / refineRatio;
        jumped = true;
        if (captureDelay < targetDelay - L)
            captureDelay = targetDelay;
    }

    float quality = 0.0f;
    const int p = detectPeriod(wasLocked ? G.length / 4 : -1, captureDelay, quality);
    float r = 1.0f;
    int lag = 0;
    bool locked = false;
    // A period longer than the range's lowest note is none; the lowest note itself is tracked.
    if (p < 1 || static_cast<float>(p) > maxLag) {
        lockCount = 0;
        lag = static_cast<int>(sampleRate / kUnvoicedHz);
    } else {
        lag = 4 * p;
        if (refineAtFullRate)
            lag = refinePeriod(lag, captureDelay, r);
        // The period and its overlap must fit in the grain buffer together.
        lag = std::clamp(lag, 1, grains[otherGrain].capacity - grains[otherGrain].overlap);
        // capture reads forward by the overlap plus the lag, so a capture point too close to the
        // write position steps back one period.
        if (captureDelay - static_cast<float>(minCaptureDistance + lag) < 0.0f) {
            captureDelay += static_cast<float>(lag) / refineRatio;
            jumped = true;
        }
        if (captureDelay > static_cast<float>(fullCapacity)) {
            captureDelay -= static_cast<float>(lag) / refineRatio;
            jumped = true;
        }
        // Quality above the low threshold must persist for lockTarget periods, while quality above
        // the high one locks at once. At or below the low one the lock is lost immediately.
        if (quality <= thresholdLow) {
            lockCount = 0;
        } else {
            lockCount = std::min(lockCount + 1, lockTarget);
            if (quality > thresholdHigh)
                lockCount = lockTarget;
        }
        locked = lockCount == lockTarget;
    }
    lastQuality = quality;
    lastPeriod = p;

    const float source = sampleRate / static_cast<float>(lag);
    const float periodMs = static_cast<float>(lag) * 1000.0f / sampleRate;
    float target = source;
    if (locked) {
        // A locked voice narrows the search around its period, and an unlocked one lets the bounds
        // drift back; the clamps afterwards keep them inside the chosen range.
        searchLow += kBoundDrift * (kLowBoundShare * static_cast<float>(p) - searchLow);
        searchHigh += kBoundDrift * (kHighBoundShare * static_cast<float>(p) - searchHigh);
        // source × r is the frequency of the fractional period. The humanize phase maps to −1..1,
        // so a tuneHumanize of 0.01 at phase 0.75 raises the pitch by 0.5 %.
        const float humanized = source * (1.0f + (2.0f * humanizePhase - 1.0f) * tuneHumanize) * r;
        target = user != nullptr ? user->targetFrequency(voiceIndex, true, humanized, periodMs) : humanized;
    } else {
        // Tells the user that the note has ended; its answer is not used.
        if (user != nullptr)
            user->targetFrequency(voiceIndex, false, -1.0f, periodMs);
        onePoleStep(searchLow, kBoundDrift, minLag);
        onePoleStep(searchHigh, kBoundDrift, maxLag);
    }
    searchLow = std::max(searchLow, minLag);
    searchHigh = std::min(searchHigh, maxLag);

    PeriodGrain& N = grains[otherGrain];
    capture(N, lag);
    N.voiced = locked;
    // Without a lock or a usable target, the new grain keeps the ratio of 1 that capture set. The
    // outgoing grain follows the new target only for a small change, so that both agree in pitch
    // during the fade.
    if (locked && target > 0.0f && std::isfinite(target)) {
        retune(N, target);
        if (G.voiced && G.sourceFrequency > 0.0f
            && std::fabs((target / G.sourceFrequency) / G.ratio - 1.0f) < kRetuneLimit)
            retune(G, target);
    }
    std::swap(currentGrain, otherGrain);
    const PeriodGrain& now = grains[currentGrain];
    // A lag of 480 at ratio 1.2 gives an output period of 400 samples. The ratio must be set by
    // retune before this point.
    countdown = periodLength = locked ? static_cast<std::int32_t>(static_cast<float>(lag) / now.ratio + 0.5f)
                                      : static_cast<std::int32_t>(kLongestPeriodShare * static_cast<float>(lag));
    countdown = periodLength = std::max<std::int32_t>(periodLength, 1);
    refineRatio = r;
    crossfadePosition = 0.0f;

    const bool nowLocked = lockCount == lockTarget;
    const auto shortest = static_cast<std::int32_t>(kMinFadeSeconds * sampleRate);
    const auto atLeastShortest = [shortest](std::int32_t n) { return std::max(n, shortest); };
    std::int32_t n = 1;
    // An unlocked stream at ratio 1 has not moved its capture point, so the new grain takes over
    // without a fade. Jumps and lock changes need longer fades to hide the mismatch; in the branch
    // for a changed lock, a nonzero lockCount means it has just been gained.
    if (!wasLocked && !nowLocked && !jumped) {
        n = 1;
    } else if (wasLocked == nowLocked) {
        if (jumped)
            n = atLeastShortest(countdown / 2);
        else if (grains[0].ratio == 1.0f && grains[1].ratio == 1.0f)
            n = static_cast<std::int32_t>(kShortFadeSeconds * sampleRate);
        else if (formantMode)
            n = static_cast<std::int32_t>(static_cast<float>(countdown) * crossfadeFraction);
        else
            n = atLeastShortest(countdown / 4);
    } else if (lockCount != 0) {
        n = static_cast<std::int32_t>(kLockFadeShare * sampleRate / kLockFadeHz);
    } else {
        n = atLeastShortest(countdown / 2);
    }
    crossfadeLength = std::max<std::int32_t>(n, 1);
    // A length of 1 completes the fade on the same sample, so the old grain is not heard again.
    crossfadeIncrement = 1.0f / static_cast<float>(crossfadeLength);
}

float AutoTuneVoice::processSample(std::int32_t fullWriteIndex, std::int32_t decimatedWriteIndex)
{
    fullWrite = fullWriteIndex;
    decimatedWrite = decimatedWriteIndex;
    if (full == nullptr || decimated == nullptr || grains[0].buffer == nullptr || lagTable == nullptr)
        return 0.0f;
    humanizePhase += humanizePhaseIncrement;
    if (humanizePhase > 1.0f)
        humanizePhase -= 1.0f;
    targetDelay = humanizeDepth * timeHumanize * humanizePhase + baseDelay;
    // nextPeriod runs before the grains are read, so this sample already comes from the new pair.
    if (countdown-- < 1)
        nextPeriod();
    // The gains are linear and sum to 1. Once the fade ends, the old grain is no longer read and
    // is free for the next capture.
    crossfadePosition += crossfadeIncrement;
    if (crossfadePosition >= 1.0f) {
        crossfadePosition = 1.0f;
        crossfadeIncrement = 0.0f;
        return grains[currentGrain].read();
    }
    const float a = grains[currentGrain].read();
    const float b = grains[otherGrain].read();
    return a * crossfadePosition + b * (1.0f - crossfadePosition);
}

} // namespace Ysk::Z5M
