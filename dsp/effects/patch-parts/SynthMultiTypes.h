#pragma once
// The value types of the synth multi-effect chains: compressor attack and release, the delay
// time that switches to seconds, the feedback LFO rate that switches between mHz and Hz, the
// mid-band Q and the output limiter threshold with its "Off" end. Read-only after construction;
// any thread.

#include "dsp/base/parameters/vqContinuousTypes.h"

namespace Ysk::Z5M {

// 0.01 ms at 0 to 20 ms at 1; typed milliseconds map back through the same curve.
class vqParameterTypeCompAttackSM : public vqParameterTypeFloat {
public:
    static constexpr float kBase = 1e-5f;
    static constexpr float kLogSpan = 9.21034f; // ln(0.1 / 1e-5)
    static constexpr float kSlope = 0.82525f;
    vqParameterTypeCompAttackSM() : vqParameterTypeFloat("ms", "%.2f", 0.0f, 0.8f) {}
    float toPlain(float v) const override;
    float parseValue(const char* text, float current) const override;
};

// About 100 ms at 0 to 2500 ms at 1; typed milliseconds map back through the same curve.
class vqParameterTypeCompReleaseSM : public vqParameterTypeFloat {
public:
    static constexpr float kBase = 0.01f;
    static constexpr float kLogSpan = 6.907755f; // ln(10 / 0.01)
    static constexpr float kSlope = 0.4658f;
    static constexpr float kOffset = 0.3335f;
    vqParameterTypeCompReleaseSM() : vqParameterTypeFloat("ms", "%.0f", 0.4f, 0.8f) {}
    float toPlain(float v) const override;
    float parseValue(const char* text, float current) const override;
};

// 1 + 3999 v² ms, shown in seconds with two decimals from 999.5 ms on; the unit names what the
// text shows. Typed text in "s" (or without a unit while seconds are shown) is read as seconds.
class ParameterInfo_SM_DelayTime : public vqParameterTypeSquared {
public:
    static constexpr float kSecondsFrom = 999.5f;
    ParameterInfo_SM_DelayTime() : vqParameterTypeSquared("ms", "%.1f", 1.0f, 4000.0f) {}
    void formatValue(char* out, std::size_t capacity, float v) const override;
    void getUnit(char* out, std::size_t capacity, float v) const override;
    float parseValue(const char* text, float current) const override;
};

// 10 × 500^v mHz, shown in Hz with two decimals from 1 Hz on.
class vqParameterTypeSMLFORate : public vqParameterTypeExp {
public:
    vqParameterTypeSMLFORate() : vqParameterTypeExp("mHz", "%.0f", 10.0f, 5000.0f) {}
    void formatValue(char* out, std::size_t capacity, float v) const override;
    void getUnit(char* out, std::size_t capacity, float v) const override;
};

// Shows 1 / (2 − 1.9 v) (0.50 .. 10.00); typed q below 0.5 gives 0, above 10 gives 1.
class vqParameterTypeSMQ : public vqParameterTypeFloat {
public:
    vqParameterTypeSMQ() : vqParameterTypeFloat(nullptr, "%.2f", 0.5f, 10.0f) {}
    void formatValue(char* out, std::size_t capacity, float v) const override;
    float parseValue(const char* text, float current) const override;
};

// −12..+12 dB over 0..0.99; from 0.99 on "Off" (plain 100, no unit). Typed "Off" selects it;
// typed decibels stay below it.
class vqParameterTypeLimThresh : public vqParameterTypeFloat {
public:
    static constexpr float kOffFrom = 0.99f;
    static constexpr float kOffPlain = 100.0f;
    vqParameterTypeLimThresh() : vqParameterTypeFloat("dB", "%.1f", -12.0f, 12.0f) {}
    float toPlain(float v) const override;
    void formatValue(char* out, std::size_t capacity, float v) const override;
    void getUnit(char* out, std::size_t capacity, float v) const override;
    float parseValue(const char* text, float current) const override;
};

} // namespace Ysk::Z5M
