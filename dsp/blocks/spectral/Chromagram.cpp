/*
 * Sums spectrum bins into pitch classes and matches the result against six triad patterns. Either
 * add method refills the values from zero, normalize and keepPeaks then reshape them in place, and
 * detectChord reads whatever they hold at that moment. The classes form a ring, so neighbours and
 * chord notes wrap past the last one.
 */
#include "dsp/blocks/spectral/Chromagram.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

struct TriadTemplate {
    // Semitones from the triad's root up to the strongest class; the weights are indexed from that
    // strongest class, not from the root.
    int offset;
    float weights[Chromagram::kClasses];
};

// With C strongest at 1 and E present, C major beats A minor unless A exceeds G by more than 0.1.
constexpr float R = Chromagram::kMajorRootWeight;

// The strongest class taken as root, third and fifth of a major, then of a minor triad.
constexpr TriadTemplate kTriads[Chromagram::kTemplates] = {
    {0, {R, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0}},
    {4, {1, 0, 0, 1, 0, 0, 0, 0, R, 0, 0, 0}},
    {7, {1, 0, 0, 0, 0, R, 0, 0, 0, 1, 0, 0}},
    {0, {1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0}},
    {3, {1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0}},
    {7, {1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0}},
};

} // namespace

Chromagram::Chromagram(int classCount) : count(std::clamp(classCount, 1, kClasses)) {}

void Chromagram::clear()
{
    std::fill(values, values + count, 0.0f);
}

int Chromagram::classOf(double frequency)
{
    // The negated test also rejects NaN. Above the limit the expression below exceeds -1, so the
    // cast truncates to 0 or more and the class is never negative.
    if (!(frequency > kLowestFrequency))
        return -1;
    // For 440 Hz: 6.087 × 17.31234 − 35.8763 is about 69.5, cut to 69, and 69 % 12 is 9, the class
    // of A.
    return static_cast<int>(std::log(frequency) * kClassesPerLog - kClassOffset) % kClasses;
}

template <typename Weight>
void Chromagram::accumulate(const float* mag, int lo, int hi, float binWidth, Weight weight)
{
    clear();
    if (mag == nullptr)
        return;
    double frequency = static_cast<double>(lo) * binWidth;
    for (int k = lo; k <= hi; ++k, frequency += binWidth) {
        const int pitchClass = classOf(frequency);
        // Tested before weight(k) runs, so a negative lo never indexes the spectrum.
        if (k < 0 || pitchClass < 0 || pitchClass >= count)
            continue;
        values[pitchClass] += weight(k);
    }
}

void Chromagram::addSpectrum(const float* mag, int lo, int hi, float binWidth)
{
    accumulate(mag, lo, hi, binWidth, [mag](int k) { return mag[k]; });
}

void Chromagram::addSpectrumProduct(const float* mag, int lo, int hi, float binWidth)
{
    // Bin 40 is multiplied by bins 20 and 10, so mag must be readable below lo too.
    accumulate(mag, lo, hi, binWidth, [mag](int k) { return mag[k] * mag[k / 2] * mag[k / 4]; });
}

float Chromagram::normalize()
{
    float largest = 0.0f;
    for (int i = 0; i < count; ++i)
        largest = std::max(largest, values[i]);
    if (largest > 0.0f) {
        const float scale = 1.0f / largest;
        for (float& value : values)
            value *= scale;
    }
    return largest;
}

void Chromagram::keepPeaks()
{
    // Comparing against a copy keeps a value zeroed earlier in the loop from turning its neighbour
    // into a peak. Two equal neighbours remove each other.
    float copy[kClasses];
    std::copy(values, values + count, copy);
    for (int i = 0; i < count; ++i) {
        const float next = copy[(i + 1) % count];
        const float previous = copy[(i + count - 1) % count];
        if (!(copy[i] > next && copy[i] > previous))
            values[i] = 0.0f;
    }
}

int Chromagram::detectChord(bool* minorOut)
{
    int peak = 0;
    if (count >= 2)
        for (int i = 1; i < count; ++i)
            if (values[i] > values[peak])
                peak = i;
    int best = 0;
    float bestScore = 0.0f;
    for (int t = 0; t < kTemplates; ++t) {
        float score = 0.0f;
        for (int i = 0; i < kClasses; ++i)
            score += values[(peak + i) % count] * kTriads[t].weights[i];
        // The first template sets the score to beat; later ones must be strictly higher, so ties
        // keep the earlier template and an all-zero chromagram yields class 0, major.
        if (t == 0)
            bestScore = std::max(score, 0.0f);
        else if (score > bestScore) {
            bestScore = score;
            best = t;
        }
    }
    // If E (4) is strongest and matches as a major third (offset 4), the root is (4 − 4 + 12) % 12
    // = 0, C.
    const int root = (peak - kTriads[best].offset + kClasses) % count;
    if (minorOut != nullptr) {
        *minorOut = best >= kFirstMinorTemplate;
        return root;
    }
    return (root + kRootFromA) % kClasses;
}

float Chromagram::getValue(int pitchClass) const
{
    return pitchClass >= 0 && pitchClass < count ? values[pitchClass] : 0.0f;
}

} // namespace Ysk::Z5M
