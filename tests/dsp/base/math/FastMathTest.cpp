#include "dsp/base/math/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace Ysk::Z5M;

namespace {
namespace FastMathTestHelpers {
constexpr double kPi = DspMath::kPiDouble;

// One approximation against its library function over its domain, by absolute or relative error.
struct Case {
    const char* name;
    std::function<double(float)> fast;
    std::function<double(double)> exact;
    double low;
    double high;
    bool relative;
    double bound;
};

double error(const Case& c, float x)
{
    const double exact = c.exact(static_cast<double>(x));
    const double difference = c.fast(x) - exact;
    return c.relative ? std::fabs(difference / exact) : std::fabs(difference);
}
} // namespace FastMathTestHelpers

} // namespace

TEST(FastMath, EachApproximationStaysWithinItsStatedErrorOverItsDomain)
{
    using FastMathTestHelpers::Case;
    using FastMathTestHelpers::error;
    using FastMathTestHelpers::kPi;
    const Case cases[] = {
        { "fastTanPi to 0.3", [](float w) { return FastMath::fastTanPi(w); },
          [](double w) { return 3.0 / kPi * std::tan(kPi * w); }, 1e-4, 0.3, true, 0.0035 },
        { "tanApprox", [](float v) { return FastMath::tanApprox(v); }, [](double v) { return std::tan(kPi * v); },
          1e-4, 0.25, true, 0.0022 },
        { "fastSinQuarterWave7", [](float y) { return FastMath::fastSinQuarterWave7(y); },
          [](double y) { return std::sin(kPi * y / 2.0); }, 0.0, 1.0, false, 1e-5 },
        { "shortSine", [](float t) { return FastMath::shortSine(t); }, [](double t) { return std::sin(t); }, 1e-4,
          kPi / 2.0, true, 0.0046 },
        { "tanhApprox to 1", [](float u) { return FastMath::tanhApprox(u); }, [](double u) { return std::tanh(u); },
          -1.0, 1.0, false, 1e-5 },
        { "tanhApprox to 5", [](float u) { return FastMath::tanhApprox(u); }, [](double u) { return std::tanh(u); },
          -5.0, 5.0, false, 4e-4 },
        { "tanhApprox to 10", [](float u) { return FastMath::tanhApprox(u); }, [](double u) { return std::tanh(u); },
          -10.0, 10.0, false, 0.02 },
        { "log2", [](float x) { return FastMath::log2(x); }, [](double x) { return std::log2(x); }, 1e-30, 1e30, false,
          2e-4 },
        { "exp2", [](float p) { return FastMath::exp2(p); }, [](double p) { return std::exp2(p); }, -126.0, 127.0, true,
          1e-4 },
        { "inverseSqrt", [](float x) { return FastMath::inverseSqrt(x); }, [](double x) { return 1.0 / std::sqrt(x); },
          1e-30, 1e30, true, 0.0018 },
    };
    constexpr int kSteps = 20000;
    for (const Case& c : cases) {
        // Spans across decades are walked geometrically, the others evenly.
        const bool geometric = c.low > 0.0 && c.high / c.low > 1e3;
        double worst = 0.0;
        for (int i = 0; i <= kSteps; ++i) {
            const double t = static_cast<double>(i) / kSteps;
            const double x = geometric ? c.low * std::pow(c.high / c.low, t) : c.low + (c.high - c.low) * t;
            worst = std::fmax(worst, error(c, static_cast<float>(x)));
        }
        EXPECT_LE(worst, c.bound) << c.name;
    }
}

TEST(FastMath, TheApproximationsKeepTheirShapeAtTheEdgesOfTheirDomains)
{
    // The rational tangent is 3/π of tan as w → 0, falls further below towards 0.5 and stays positive.
    EXPECT_NEAR(FastMath::fastTanPi(0.001f) / std::tan(FastMathTestHelpers::kPi * 0.001), 3.0 / FastMathTestHelpers::kPi, 1e-4);
    EXPECT_NEAR(FastMath::fastTanPi(0.4f) / std::tan(FastMathTestHelpers::kPi * 0.4), 0.94, 0.005);
    EXPECT_GT(FastMath::fastTanPi(0.499f), 0.0f);
    // The polynomial tangent stays finite at 0.5; the short sine and the quarter wave end high and at 1.
    EXPECT_NEAR(FastMath::tanApprox(0.5f), 4.578, 1e-3);
    EXPECT_GT(FastMath::shortSine(1.5707964f), 1.0f);
    EXPECT_NEAR(FastMath::fastSinQuarterWave7(1.0f), 1.0f, 1e-5f);
    // tanh is odd and bounded; far out it falls back as 24/u.
    EXPECT_EQ(FastMath::tanhApprox(-2.5f), -FastMath::tanhApprox(2.5f));
    EXPECT_NEAR(FastMath::tanhApprox(1000.0f), 24.0 / 1000.0, 1e-3);
    // exp2 holds its exponent at kMinExp2Exponent; inverseSqrt is low after its Newton step.
    EXPECT_EQ(FastMath::exp2(-500.0f), FastMath::exp2(FastMath::kMinExp2Exponent));
    EXPECT_GT(FastMath::exp2(-500.0f), 0.0f);
    for (const float x : { 0.25f, 1.0f, 2.0f, 1e-4f, 1000.0f })
        EXPECT_LE(FastMath::inverseSqrt(x) * std::sqrt(x), 1.0f + 1e-6f) << x;
}
