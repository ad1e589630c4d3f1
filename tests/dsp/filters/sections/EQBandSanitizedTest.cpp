/*
 * Queries a band's magnitudes into heap arrays sized exactly for the n + 1 values, so that a write
 * past the end is caught and a missing one shows.
 */
#include "dsp/filters/sections/EQBand.h"

#include <gtest/gtest.h>

#include <vector>

using Ysk::Z5M::EQBand;

// Run under AddressSanitizer: arrays of exactly n + 1 floats on the heap.
TEST(EQBandSanitized, ResponseQueryWritesExactlyNPlusOneValues)
{
    for (int n : {0, 1, 7, 128}) {
        EQBand band;
        band.prepare(44100.0f);
        band.setup(EQBand::kHighShelf, true, 0.3f, 1.0f, 6.0f);
        std::vector<float> x(static_cast<std::size_t>(n) + 1);
        for (int i = 0; i <= n; ++i)
            x[static_cast<std::size_t>(i)] = static_cast<float>(i) / static_cast<float>(n + 1);
        // Magnitudes are positive, so an entry still at -1 was not written.
        std::vector<float> out(static_cast<std::size_t>(n) + 1, -1.0f);
        band.getMagnitudes(x.data(), out.data(), n);
        for (float v : out)
            EXPECT_GT(v, 0.0f) << n;
    }
}
