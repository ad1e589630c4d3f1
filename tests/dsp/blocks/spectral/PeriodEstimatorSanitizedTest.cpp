#include "dsp/blocks/spectral/PeriodEstimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Ysk::Z5M;

// Lags below 1 or above the size given to setSize act as the nearest valid lag; nothing is
// written or read outside the detector's arrays or the frame (exact-size input).
TEST(PeriodEstimatorSanitized, OutOfRangeLagsActAsTheNearestValidLag)
{
    constexpr int kFrame = 85;
    constexpr int kMaxLag = 75;
    PeriodEstimator detector;
    detector.setSize(kFrame, kMaxLag);
    std::vector<float> x(kFrame + kMaxLag);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(std::sin(6.28318530717958647692 * static_cast<double>(i) / 17.0));
    struct Case {
        int minLag, maxLag;
        int sameMinLag, sameMaxLag;
    };
    const Case cases[] = {{0, 75, 1, 75}, {-5, 75, 1, 75}, {1, 500, 1, 75}, {90, 400, 75, 75}, {3, 0, 1, 1}};
    for (const auto& c : cases) {
        float confidence = -1.0f, expectedConfidence = -1.0f;
        const float period = detector.analyse(x.data(), c.minLag, c.maxLag, &confidence);
        const float expected = detector.analyse(x.data(), c.sameMinLag, c.sameMaxLag, &expectedConfidence);
        EXPECT_EQ(period, expected) << c.minLag << ".." << c.maxLag;
        EXPECT_EQ(confidence, expectedConfidence) << c.minLag << ".." << c.maxLag;
    }
    float confidence = 0.0f;
    EXPECT_NEAR(detector.analyse(x.data(), 0, kMaxLag, &confidence), 17.0f, 0.2f);
}
