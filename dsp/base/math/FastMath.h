#pragma once
// The library's cheap stand-ins for tan, sin, tanh, log2, exp2 and 1/sqrt, each written once
// with its domain and accuracy. Pure functions; any thread, allocation-free.

#include "dsp/base/math/DspMath.h"

#include <cstdint>
#include <cstring>

namespace Ysk::Z5M::FastMath {

// tan(π w) for 0 <= w < 0.5, rational: 4.2 to 4.5 % low up to w = 0.3 (3/π of it as w → 0),
// 6 % low at 0.4, further below towards 0.5; for prewarps recomputed often.
template <typename C>
inline C fastTanPi(C w)
{
    const C w2 = w * w;
    return (C(3) - C(4) * w2) * w / (C(1) - static_cast<C>(DspMath::kPi) * w2 * (C(1.5) - w2));
}

// tan(π v) by an odd polynomial: within 0.22 % for 0 <= v <= 0.25, 20 % low at 0.4 and finite
// (about 4.58) at 0.5.
inline float tanApprox(float v)
{
    const float v2 = v * v;
    return v * (v2 * (55.787395f * v2 + 10.1080475f) + DspMath::kPi);
}

// sin(π y / 2) for 0 <= y <= 1 by an odd seventh-order polynomial, within 1e-5.
inline float fastSinQuarterWave7(float y)
{
    const float y2 = y * y;
    return y * (1.5707964f + y2 * (-0.6458142f + y2 * (0.0792393f - 0.0042215f * y2)));
}

// sin t for 0 <= t <= π/2 by the Taylor terms up to t⁵, within 0.46 % relative (high at π/2).
template <typename C>
inline C shortSine(C t)
{
    constexpr C kTaylor3 = static_cast<C>(6);
    constexpr C kTaylor5 = static_cast<C>(20);
    const C t2 = t * t;
    return t - (C(1) - t2 / kTaylor5) * (t2 * t / kTaylor3);
}

// 1/24 in single precision, for the tanh approximation.
constexpr float kOneOver24 = 0.0416666679f;

// tanh u by a rational (Padé) form, lane by lane: within 1e-5 for |u| <= 1, 4e-4 for |u| <= 5
// and 0.02 for |u| <= 10, growing as 24/u beyond. T is a float or a float vector.
template <typename T>
inline T tanhApprox(T u)
{
    const T q = u * u;
    return ((q + 70.0f) * q + 600.0f) * u / (((q * kOneOver24 + 11.0f) * q + 270.0f) * q + 600.0f);
}

// exp2 holds its exponent at or above this.
constexpr float kMinExp2Exponent = -126.0f;

// log2 x for a positive, finite, normal x from the float's bits and a rational fit, within 2e-4.
inline float log2(float x)
{
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    const std::uint32_t mantissaBits = (bits & 0x007FFFFFu) | 0x3F000000u;
    float m;
    std::memcpy(&m, &mantissaBits, sizeof(m));
    const float y = static_cast<float>(bits) * 1.1920928955078125e-7f;
    return y - 124.22551499f - 1.498030302f * m - 1.72587999f / (0.3520887068f + m);
}

// 2^p for kMinExp2Exponent <= p < 128 by building the float's bits, within 1e-4 relative; p
// below kMinExp2Exponent reads as kMinExp2Exponent.
inline float exp2(float p)
{
    const float clipped = p < kMinExp2Exponent ? kMinExp2Exponent : p;
    const float offset = clipped < 0.0f ? 1.0f : 0.0f;
    const int whole = static_cast<int>(clipped);
    const float z = clipped - static_cast<float>(whole) + offset;
    const auto bits = static_cast<std::uint32_t>(
        8388608.0f * (clipped + 121.2740575f + 27.7280233f / (4.84252568f - z) - 1.49012907f * z));
    float out;
    std::memcpy(&out, &bits, sizeof(out));
    return out;
}

// The bit-level first guess of 1 / sqrt x.
constexpr std::uint32_t kInverseSqrtMagic = 0x5F3759DFu;

// 1 / sqrt x for a positive, normal x from the float's bits and one Newton step, within 0.18 %
// relative, from below.
inline float inverseSqrt(float x)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    bits = kInverseSqrtMagic - (bits >> 1);
    float y = 0.0f;
    std::memcpy(&y, &bits, sizeof y);
    return y * (1.5f - 0.5f * x * y * y);
}

} // namespace Ysk::Z5M::FastMath
