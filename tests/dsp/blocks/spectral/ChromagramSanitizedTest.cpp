#include "dsp/blocks/spectral/Chromagram.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Ysk::Z5M;

// Bins at or below 7.5 Hz have no class; from bin 0 on, nothing outside the twelve values is touched.
TEST(ChromagramSanitized, BinsFromZeroTouchOnlyTheTwelveValues)
{
    constexpr float kBinWidth = 2.5f; // bins 0..3 lie at or below 7.5 Hz
    std::vector<float> mag(64, 1.0f);
    struct Guarded {
        float before[4] = {};
        Chromagram chroma{Chromagram::kClasses};
        float after[4] = {};
    };
    auto guarded = std::make_unique<Guarded>();
    for (const bool product : {false, true}) {
        if (product)
            guarded->chroma.addSpectrumProduct(mag.data(), 0, 63, kBinWidth);
        else
            guarded->chroma.addSpectrum(mag.data(), 0, 63, kBinWidth);
        float total = 0.0f;
        for (int i = 0; i < Chromagram::kClasses; ++i)
            total += guarded->chroma.getValue(i);
        EXPECT_FLOAT_EQ(total, 60.0f) << (product ? "product" : "plain");
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(guarded->before[i], 0.0f);
            EXPECT_EQ(guarded->after[i], 0.0f);
        }
    }
}
