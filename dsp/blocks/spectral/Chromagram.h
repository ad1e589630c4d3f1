#pragma once
// Folds a magnitude spectrum into twelve pitch-class energies (C = 0 .. B = 11) and guesses the
// major or minor triad they form. Embedded by the chord display; runs on its analysis thread
// without allocating.

namespace Ysk::Z5M {

class Chromagram {
public:
    static constexpr int kClasses = 12;
    // Class of f = (int)(ln f × kClassesPerLog − kClassOffset) mod 12; only defined above kLowestFrequency.
    static constexpr double kClassesPerLog = 17.31234;
    static constexpr double kClassOffset = 35.8763;
    static constexpr double kLowestFrequency = 7.5;
    static constexpr float kMajorRootWeight = 1.1f;
    static constexpr int kTemplates = 6;
    static constexpr int kFirstMinorTemplate = 3;
    static constexpr int kRootFromA = 3;

    // `count` classes, held to 1..kClasses; values are not cleared.
    explicit Chromagram(int count);
    virtual ~Chromagram() = default;

    void clear();
    // Clears, then adds mag[k] to the class of k × binWidth for lo <= k <= hi; bins at or below
    // kLowestFrequency are skipped.
    void addSpectrum(const float* mag, int lo, int hi, float binWidth);
    // As addSpectrum with mag[k] × mag[k / 2] × mag[k / 4], favouring fundamentals.
    void addSpectrumProduct(const float* mag, int lo, int hi, float binWidth);
    // Scales the values so that the largest is 1 (when it is above 0) and returns that largest.
    float normalize();
    // Zeroes every value not strictly greater than both neighbouring classes.
    void keepPeaks();
    // The triad's root (C = 0) with *minorOut set; without a flag pointer the root counted from A.
    int detectChord(bool* minorOut);
    float getValue(int pitchClass) const;

    // The class of frequency f, or -1 at or below kLowestFrequency.
    static int classOf(double frequency);

private:
    template <typename Weight>
    void accumulate(const float* mag, int lo, int hi, float binWidth, Weight weight);

    int count = kClasses;
    float values[kClasses] = {};
};

} // namespace Ysk::Z5M
