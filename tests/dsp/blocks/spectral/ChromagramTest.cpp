/*
 * Checks the folding of a magnitude spectrum into twelve pitch classes, counted from C, and the
 * chord guess made from them. A helper places energy at class centres and returns the filled
 * chromagram, on which the tests then call detectChord, normalize or keepPeaks. The product
 * variant and the class lookup are given frequencies directly.
 */
#include "dsp/blocks/spectral/Chromagram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

using namespace Ysk::Z5M;

namespace {

struct ClassEnergy {
    int pitchClass;
    float energy;
};

// A chromagram filled from a spectrum whose bins sit on the requested class centres.
Chromagram fromClasses(std::initializer_list<ClassEnergy> energies)
{
    constexpr float kBinWidth = 1.0f;
    std::vector<float> mag(2000, 0.0f);
    for (const auto& e : energies) {
        // With bins 1 Hz wide the index is the frequency: class 9 gives 261.63 * 2^(9/12) = 440.0,
        // so bin 440. Adding 0.5 rounds to the nearest bin. A class listed twice keeps its last
        // energy, as the bin is overwritten.
        const int bin = static_cast<int>(261.63 * std::pow(2.0, e.pitchClass / 12.0) + 0.5);
        mag[static_cast<std::size_t>(bin)] = e.energy;
    }
    Chromagram chroma(Chromagram::kClasses);
    chroma.addSpectrum(mag.data(), 0, 1999, kBinWidth);
    return chroma;
}

} // namespace

TEST(Chromagram, DetectsTheRootAndModeOfSimpleTriads)
{
    struct Case {
        const char* name;
        std::initializer_list<ClassEnergy> energies;
        int root;
        bool minor;
    };
    const Case cases[] = {
        {"C E G", {{0, 1.0f}, {4, 1.0f}, {7, 1.0f}}, 0, false},
        {"A C E", {{9, 1.0f}, {0, 1.0f}, {4, 1.0f}}, 9, true},
        {"E G B, E strongest", {{4, 1.0f}, {7, 0.8f}, {11, 0.8f}}, 4, true},
    };
    for (const auto& c : cases) {
        Chromagram chroma = fromClasses(c.energies);
        for (const auto& e : c.energies)
            EXPECT_FLOAT_EQ(chroma.getValue(e.pitchClass), e.energy) << c.name;
        // Starts as the opposite of the expected answer, so a detectChord that left the flag alone
        // would fail.
        bool minor = !c.minor;
        EXPECT_EQ(chroma.detectChord(&minor), c.root) << c.name;
        EXPECT_EQ(minor, c.minor) << c.name;
    }
}

TEST(Chromagram, AllZeroGivesCMajorAndNormaliseLeavesIt)
{
    Chromagram chroma(Chromagram::kClasses);
    chroma.clear();
    bool minor = true;
    EXPECT_EQ(chroma.detectChord(&minor), 0);
    EXPECT_FALSE(minor);
    // A largest value of 0 must not be divided by: the classes have to stay 0 and not become NaN.
    EXPECT_EQ(chroma.normalize(), 0.0f);
    for (int i = 0; i < Chromagram::kClasses; ++i)
        EXPECT_EQ(chroma.getValue(i), 0.0f);
}

TEST(Chromagram, NormaliseScalesTheLargestToOne)
{
    Chromagram chroma = fromClasses({{2, 4.0f}, {5, 1.0f}});
    EXPECT_FLOAT_EQ(chroma.normalize(), 4.0f);
    EXPECT_FLOAT_EQ(chroma.getValue(2), 1.0f);
    EXPECT_FLOAT_EQ(chroma.getValue(5), 0.25f);
}

TEST(Chromagram, KeepPeaksKeepsOnlyStrictLocalMaxima)
{
    Chromagram chroma = fromClasses({{0, 1.0f}, {1, 3.0f}, {2, 2.0f}});
    chroma.keepPeaks();
    // Class 2 is above class 3 but below class 1, so it is dropped along with class 0.
    const float expected[Chromagram::kClasses] = {0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < Chromagram::kClasses; ++i)
        EXPECT_EQ(chroma.getValue(i), expected[i]) << i;
}

TEST(Chromagram, WithoutAMinorFlagTheRootIsCountedFromA)
{
    Chromagram chroma = fromClasses({{0, 1.0f}, {4, 1.0f}, {7, 1.0f}});
    // The same chord gives 0 when a flag is passed; here C is three semitones above A.
    EXPECT_EQ(chroma.detectChord(nullptr), 3);
}

TEST(Chromagram, ClassesOfKnownFrequencies)
{
    struct Case {
        double frequency;
        int pitchClass;
    };
    const Case cases[] = {{440.0, 9}, {261.63, 0}, {130.81, 0}, {329.63, 4}, {7.5, -1}, {0.0, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(Chromagram::classOf(c.frequency), c.pitchClass) << c.frequency;
}

TEST(Chromagram, SpectrumProductFavoursFundamentalsWithLowerOctaves)
{
    constexpr float kBinWidth = 1.0f;
    std::vector<float> mag(1000, 0.0f);
    mag[440] = 1.0f;
    mag[220] = 1.0f;
    mag[110] = 1.0f; // A with two lower octaves
    mag[659] = 1.0f; // a lone E without them
    Chromagram chroma(Chromagram::kClasses);
    chroma.addSpectrumProduct(mag.data(), 70, 999, kBinWidth);
    // Bin 440 counts 1 * 1 * 1 with its lower octaves 220 and 110. Bins 220 and 110 add nothing
    // because 55 Hz is empty.
    EXPECT_FLOAT_EQ(chroma.getValue(9), 1.0f);
    EXPECT_EQ(chroma.getValue(4), 0.0f);
}
