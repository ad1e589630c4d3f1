/*
 * Builds a table of period and confidence, one entry per hop, and reads it back at fractional
 * positions. The sample rate picks one of two analyses; both fill entries in order, look back one
 * entry to mark jumps and repair single outliers, and leave the unanalysed tail to fillFrom. A
 * negative confidence is the jump mark: pitchAt then holds the period instead of gliding to the
 * next entry, and confidenceAt drops the sign. Input that a constructor refuses leaves the track
 * empty, and the readers then return 0.
 */
#include "dsp/blocks/spectral/PitchAnalysis.h"

#include "dsp/filters/sections/CrossoverFilter.h"
#include "dsp/blocks/spectral/PeriodEstimator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

namespace {

// After a period of 100, anything above 125 or below 80 is a jump.
bool isJump(float period, float previous)
{
    return period > PitchAnalysis::kJumpUp * previous || period < PitchAnalysis::kJumpDown * previous;
}

} // namespace

PitchAnalysis::PitchAnalysis(const float* audio, int numFrames, Sample::Metadata* nextRecord, float sampleRate)
    : Sample::Metadata(kId)
{
    next = nextRecord;
    // Written as a negated comparison so that a NaN sample rate is refused as well.
    if (audio == nullptr || numFrames < 0 || !(sampleRate > 0.0f))
        return;
    // 1000 frames give 3 + 1 = 4 entries. The track holds one more, so that interpolating from the
    // last counted entry still has a successor to read.
    count = numFrames / kHop + 1;
    track.assign(static_cast<std::size_t>(count) + 1, Entry{});
    if (sampleRate <= kDirectMaxRate)
        analyseDirect(audio, numFrames, sampleRate);
    else
        analyseDecimated(audio, numFrames, sampleRate);
}

PitchAnalysis::PitchAnalysis(const void* data, int size, bool swap, Sample::Metadata* nextRecord, int numFrames)
    : Sample::Metadata(kId)
{
    next = nextRecord;
    constexpr int kEntryBytes = static_cast<int>(sizeof(Entry));
    // The entry count has to match the audio: 1000 frames need 5 entries, 40 bytes. The division
    // rounds down, so a few bytes too many for a whole entry are ignored.
    if (data == nullptr || size < kEntryBytes || numFrames < 0 || size / kEntryBytes - 1 != numFrames / kHop + 1)
        return;
    count = size / kEntryBytes - 1;
    track.resize(static_cast<std::size_t>(count) + 1);
    auto* bytes = reinterpret_cast<std::uint8_t*>(track.data());
    std::memcpy(bytes, data, track.size() * sizeof(Entry));
    // Each float is reversed on its own four bytes, in the copy, so the caller's data stays as it
    // was.
    if (swap)
        for (std::size_t i = 0; i < track.size() * sizeof(Entry); i += sizeof(float))
            std::reverse(bytes + i, bytes + i + sizeof(float));
}

// Repeats the last analysed entry through index count, the extra one included. analysed must be at
// least 1, which both analyses ensure by writing entry 0 themselves when no frame fitted.
void PitchAnalysis::fillFrom(int analysed)
{
    for (int i = analysed; i <= count; ++i)
        track[static_cast<std::size_t>(i)] = track[static_cast<std::size_t>(analysed - 1)];
}

void PitchAnalysis::analyseDirect(const float* audio, int numFrames, float sampleRate)
{
    // The highest pitch gives the shortest lag: at 11000 Hz the lags run from 10 up to, but not
    // including, 157.
    const int minLag = static_cast<int>(sampleRate / kDirectHighestPitch);
    const int maxLag = static_cast<int>(sampleRate / kDirectLowestPitch);
    std::vector<float> window(kDirectFrame), windowed(kDirectFrame);
    std::vector<float> r(static_cast<std::size_t>(std::max(maxLag, 1)) + 1, 0.0f);
    // Twice the height of a usual Hann window; the factor cancels because energy and correlation
    // both use the windowed values.
    for (int k = 0; k < kDirectFrame; ++k)
        window[static_cast<std::size_t>(k)] = static_cast<float>(1.0 - std::cos((k + 1) * kDirectWindowStep));

    int f = 0;
    // Stops while the longest shifted frame still lies inside the audio. The 64-bit product keeps
    // the frame offset from overflowing an int.
    for (; f < count && static_cast<std::int64_t>(kHop) * f + maxLag + kDirectFrame < numFrames; ++f) {
        const float* x = audio + static_cast<std::int64_t>(kHop) * f;
        float energy = 0.0f;
        for (int k = 0; k < kDirectFrame; ++k) {
            windowed[static_cast<std::size_t>(k)] = window[static_cast<std::size_t>(k)] * x[k];
            energy += windowed[static_cast<std::size_t>(k)] * x[k];
        }
        const float inverseEnergy = energy > 0.0f ? 1.0f / energy : 0.0f;

        int candidate = -1;
        int firstStored = maxLag;
        double bestScore = 0.0;
        for (int lag = std::max(minLag, 0); lag < maxLag; ++lag) {
            float c = 0.0f;
            for (int k = 0; k < kDirectFrame; ++k)
                c += windowed[static_cast<std::size_t>(k)] * x[lag + k];
            // firstStored equal to maxLag means that no negative correlation has been met yet.
            // Until then lags are skipped, so the slope falling from lag 0 can't win.
            if (firstStored == maxLag) {
                if (!(c < 0.0f))
                    continue;
                firstStored = lag;
            }
            r[static_cast<std::size_t>(lag)] = c;
            // The bias gently favours short lags: 200 needs a correlation about 4.8 percent higher
            // than 100 to win, as 2200 / 2100 shows.
            const double score = c / (lag + kDirectLagBias);
            if (candidate < 0 || score > bestScore) {
                bestScore = score;
                candidate = lag;
            }
        }

        Entry entry;
        // The correlation never went negative, so the previous period is carried on with
        // confidence 0.
        if (candidate < 0) {
            entry.period = f > 0 ? track[static_cast<std::size_t>(f - 1)].period : static_cast<float>(minLag);
        } else {
            entry.period = static_cast<float>(candidate);
            // Refine only between neighbours computed in this frame.
            if (candidate - 1 >= firstStored && candidate + 1 < maxLag) {
                const float before = r[static_cast<std::size_t>(candidate - 1)];
                const float at = r[static_cast<std::size_t>(candidate)];
                const float after = r[static_cast<std::size_t>(candidate + 1)];
                // Curvature of the parabola through the three points. For 2, 4, 3 it is -3, and
                // the peak moves by 0.5 * (2 - 3) / -3, about 0.17 of a sample, towards the higher
                // neighbour.
                const float den = before - 2.0f * at + after;
                if (den != 0.0f)
                    entry.period += 0.5f * (before - after) / den;
            }
            entry.confidence = inverseEnergy * r[static_cast<std::size_t>(candidate)];
        }
        track[static_cast<std::size_t>(f)] = entry;
        // Runs before the repair below, so the jump is judged on the period as first measured.
        flagJumpBefore(f);
        if (f >= 2) {
            Entry& previous = track[static_cast<std::size_t>(f - 1)];
            const float before = track[static_cast<std::size_t>(f - 2)].period;
            // A dip lies below 0.55 times both neighbours, as 50 does between 100 and 100; the
            // repair makes it their mean.
            const bool dip = entry.period * kDipFactor > previous.period && before * kDipFactor > previous.period;
            const bool peak = previous.period > kDirectPeakFactor * entry.period
                && previous.period > kDirectPeakFactor * before;
            if (dip || peak)
                previous.period = (entry.period + before) * 0.5f;
        }
    }
    if (f == 0) {
        track[0] = Entry{static_cast<float>(maxLag), 0.0f};
        f = 1;
    }
    fillFrom(f);
}

void PitchAnalysis::flagJumpBefore(int f)
{
    if (f < 1)
        return;
    Entry& previous = track[static_cast<std::size_t>(f - 1)];
    // The mark goes on the earlier entry because pitchAt interpolates forward from there.
    if (isJump(track[static_cast<std::size_t>(f)].period, previous.period))
        previous.confidence = -previous.confidence;
}

void PitchAnalysis::analyseDecimated(const float* audio, int numFrames, float sampleRate)
{
    // 44100 Hz gives a factor of 6 and a working rate of 7350 Hz.
    const int factor = std::max(1, static_cast<int>(sampleRate / kDecimatedRate));
    const int decimatedLength = numFrames / factor + 1;
    std::vector<float> decimated(static_cast<std::size_t>(decimatedLength), 0.0f);
    CrossoverFilter lowpass;
    lowpass.setFrequency(1.0f / static_cast<float>(factor));
    for (int i = 0; i < numFrames; ++i) {
        // Every frame passes through the lowpass though only one in factor is kept; otherwise high
        // frequencies would fold down into the decimated signal.
        const double y = lowpass.processLowBand(audio[i]);
        if (i % factor == 0)
            decimated[static_cast<std::size_t>(i / factor)] = static_cast<float>(y);
    }

    PeriodEstimator longDetector, shortDetector;
    longDetector.setSize(kLongFrame, kLongMaxLag);
    shortDetector.setSize(kShortFrame, kShortMaxLag);
    // Half the longest period the short detector covers, in source samples: 225 for a factor of 6.
    const float threshold = 0.5f * static_cast<float>(kShortMaxLag * factor);
    bool useLong = true;

    int f = 0;
    for (; f < count; ++f) {
        const int d = static_cast<int>(static_cast<std::int64_t>(kHop) * f / factor);
        float period = 0.0f;
        float confidence = 0.0f;
        // Every eighth entry the long detector runs again and decides which detector serves until
        // the next check. If it picks the short one, that result replaces its own.
        const bool check = f % kLongCheckInterval == 0;
        if (useLong || check) {
            if (d + kLongFrame + kLongMaxLag >= decimatedLength)
                break;
            period = longDetector.analyse(decimated.data() + d, kMinLag, kLongMaxLag, &confidence) * factor;
            if (check)
                useLong = period > threshold;
        }
        if (!useLong) {
            if (d + kShortFrame + kShortMaxLag >= decimatedLength)
                break;
            period = shortDetector.analyse(decimated.data() + d, kMinLag, kShortMaxLag, &confidence) * factor;
        }

        Entry entry{period, confidence};
        // Too weak to trust: keep the previous period and store confidence 0, so noise doesn't
        // move the track.
        if (confidence < kMinConfidence)
            entry = Entry{f > 0 ? track[static_cast<std::size_t>(f - 1)].period : kFirstDecimatedPeriod, 0.0f};
        track[static_cast<std::size_t>(f)] = entry;
        flagJumpBefore(f);
        if (f >= 2) {
            Entry& previous = track[static_cast<std::size_t>(f - 1)];
            const float before = track[static_cast<std::size_t>(f - 2)].period;
            const bool dip = entry.period * kDipFactor > previous.period && before * kDipFactor > previous.period;
            const bool peak = previous.period > kDecimatedPeakFactor * entry.period
                && previous.period > kDecimatedPeakFactor * before;
            // Unlike the direct analysis, this takes over the earlier period rather than a mean:
            // 100, 200, 100 becomes 100, 100, 100. fabs is needed because flagJumpBefore may just
            // have negated the confidence.
            if ((dip || peak) && std::fabs(previous.confidence) > kRepairConfidence)
                previous.period = before;
        }
    }
    if (f == 0) {
        track[0] = Entry{static_cast<float>(kShortMaxLag * factor), 0.0f};
        f = 1;
    }
    fillFrom(f);
}

int PitchAnalysis::entryIndex(double position) const
{
    // The negated test sends NaN the same way as negative positions.
    if (!(position >= 0.0))
        return -1;
    const double index = std::trunc(position / kHop);
    // Compared as a double before the cast, since a huge position would not fit an int.
    return index <= static_cast<double>(count) ? static_cast<int>(index) : -1;
}

float PitchAnalysis::pitchAt(double position) const
{
    if (track.empty())
        return 0.0f;
    const int i = entryIndex(position);
    if (i < 0)
        return track[0].period;
    const Entry& here = track[static_cast<std::size_t>(i)];
    // A marked entry is held up to the next one, and the last entry has no successor to glide to.
    if (here.confidence < 0.0f || i >= count)
        return here.period;
    // Position 384 lies in entry 1 with fraction 0.5, so the result is midway between entries 1
    // and 2.
    const float fraction = static_cast<float>(position / kHop - i);
    return here.period + (track[static_cast<std::size_t>(i) + 1].period - here.period) * fraction;
}

float PitchAnalysis::confidenceAt(double position) const
{
    if (track.empty())
        return 0.0f;
    const int i = entryIndex(position);
    return std::fabs(track[static_cast<std::size_t>(std::max(i, 0))].confidence);
}

// Hands out the track in the layout the second constructor adopts. The pointer refers to this
// object's own storage, so it is good only as long as the object.
const void* PitchAnalysis::getData(std::uint32_t* idOut, std::uint32_t* sizeOut)
{
    if (idOut != nullptr)
        *idOut = id;
    if (sizeOut != nullptr)
        *sizeOut = track.empty() ? 0u : static_cast<std::uint32_t>(count) * sizeof(Entry) + sizeof(Entry);
    return track.empty() ? nullptr : track.data();
}

} // namespace Ysk::Z5M
