#pragma once
// Value types of continuous parameters: linear, squared, power-law, exponential, whole
// powers, decibels, times in seconds, and a table-interpolated wrapper for audio-rate use.
// Built once (usually as statics), read-only afterwards; any thread.

#include "dsp/base/parameters/vqParameterType.h"

namespace Ysk::Z5M {

// min + v × (max − min).
class vqParameterTypeFloat : public vqParameterType {
public:
    vqParameterTypeFloat(const char* unit, const char* format, float min, float max)
        : vqParameterType(format, unit), min(min), max(max)
    {
    }
    void formatValue(char* out, std::size_t capacity, float v) const override;
    float parseValue(const char* text, float current) const override;
    float toPlain(float v) const override { return min + v * (max - min); }
    int getKind() const override { return ParameterKind::kFloat; }
    float fromPlain(float x) const { return (x - min) / (max - min); }
    float getMin() const { return min; }
    float getMax() const { return max; }

protected:
    // Writes the plain value with the format and drops the sign of a zero text when min < 0.
    void formatPlain(char* out, std::size_t capacity, float plain) const;
    // x starts as the plain value of current and is read from the text with "%f".
    float parseWithDefault(const char* text, float current) const;

    float min;
    float max;
};

// min + (max − min) × v².
class vqParameterTypeSquared : public vqParameterTypeFloat {
public:
    using vqParameterTypeFloat::vqParameterTypeFloat;
    float parseValue(const char* text, float current) const override;
    float toPlain(float v) const override { return min + (max - min) * v * v; }
    int getKind() const override { return ParameterKind::kSquared; }
    float fromPlain(float x) const;
};

// Symmetric squared range: (2v − 1)² × max with the sign of 2v − 1.
class vqParameterTypeBiSquared : public vqParameterTypeFloat {
public:
    using vqParameterTypeFloat::vqParameterTypeFloat;
    float parseValue(const char* text, float current) const override;
    float toPlain(float v) const override;
    int getKind() const override { return ParameterKind::kBiSquared; }
};

// min + (max − min) × v^exponent.
class vqParameterTypePower : public vqParameterTypeFloat {
public:
    vqParameterTypePower(const char* unit, const char* format, float min, float max, float exponent)
        : vqParameterTypeFloat(unit, format, min, max), exponent(exponent)
    {
    }
    float parseValue(const char* text, float current) const override;
    float toPlain(float v) const override;
    int getKind() const override { return ParameterKind::kPower; }

protected:
    float exponent;
};

// Whole powers of a base: base^e with e = min + v × (max − min) truncated toward zero.
class vqParameterTypePot : public vqParameterTypeFloat {
public:
    vqParameterTypePot(int base, int minExponent, int maxExponent, const char* unit, const char* format);
    float parseValue(const char* text, float current) const override;
    float toPlain(float v) const override;
    int getKind() const override { return ParameterKind::kPot; }
    float fromPlain(float x) const;

protected:
    int base;
    float logBase;
};

// Decibels of the gain v²: 20 × log10(v²) + max; below the floor min it shows belowMinText.
class vqParameterTypedB : public vqParameterTypeFloat {
public:
    static constexpr float kSilentLevel = -200.0f;
    static constexpr double kSilentBelow = 1e-20;

    vqParameterTypedB(const char* unit, const char* format, float min, float max, const char* belowMinText)
        : vqParameterTypeFloat(unit, format, min, max), belowMinText(belowMinText)
    {
        displayFlag = false;
    }
    void formatValue(char* out, std::size_t capacity, float v) const override;
    float parseValue(const char* text, float current) const override;
    float toPlain(float v) const override;
    int getKind() const override { return ParameterKind::kDecibels; }
    float fromPlain(float x) const;

protected:
    const char* belowMinText;
};

// Linear decibel range: min + v × (max − min), "%+.1f" "dB".
class vqParameterTypeCutBoost : public vqParameterTypeFloat {
public:
    vqParameterTypeCutBoost(float min, float max) : vqParameterTypeFloat("dB", "%+.1f", min, max)
    {
        displayFlag = false;
    }
    int getKind() const override { return ParameterKind::kCutBoost; }
};

// 0..100 "%".
class vqParameterTypePercent : public vqParameterTypeFloat {
public:
    vqParameterTypePercent() : vqParameterTypeFloat("%", "%.0f", 0.0f, 100.0f) {}
    int getKind() const override { return ParameterKind::kPercent; }
};

// −100..100 "%".
class vqParameterTypeBiPercent : public vqParameterTypeFloat {
public:
    vqParameterTypeBiPercent() : vqParameterTypeFloat("%", "%+.0f", -100.0f, 100.0f) {}
    int getKind() const override { return ParameterKind::kBiPercent; }
};

// min × e^(v × ln(max / min)); requires 0 < min < max. Without a format the value is
// scaled by powers of 1000 for display and the unit takes the matching metric prefix.
class vqParameterTypeExp : public vqParameterTypeFloat {
public:
    static constexpr int kMaxPrefixSteps = 4;

    vqParameterTypeExp(const char* unit, const char* format, float min, float max);
    void formatValue(char* out, std::size_t capacity, float v) const override;
    void getUnit(char* out, std::size_t capacity, float v) const override;
    // Reads a number with metric prefixes ("2k5", "2,5k", "2.5 kHz") and fits it to the range.
    float parseValue(const char* text, float current) const override;
    float toPlain(float v) const override;
    int getKind() const override { return ParameterKind::kExp; }
    float fromPlain(float x) const;

protected:
    float logRatio;
};

// min + scale × (e^(curve × v) − 1) + linear × v; curve 0 is linear. Parsing is not
// clamped, so a value above max gives more than 1.
class vqParameterTypeVariableExp : public vqParameterTypeFloat {
public:
    static constexpr const char* kDefaultFormat = "%.2f";

    vqParameterTypeVariableExp(const char* unit, const char* format, float min, float max, float curve);
    void formatValue(char* out, std::size_t capacity, float v) const override;
    float parseValue(const char* text, float current) const override;
    float toPlain(float v) const override;
    int getKind() const override { return ParameterKind::kExp; }
    void setCurve(float curve);

protected:
    // Maps the inverted exponential part back to v; the identity here.
    virtual float fromExponent(float exponent) const { return exponent; }

    float scale = 0.0f;
    float linear = 0.0f;
    float curve = 0.0f;
};

// As VariableExp with the exponential part taken of v^power.
class vqParameterTypeVariableExpPower : public vqParameterTypeVariableExp {
public:
    vqParameterTypeVariableExpPower(const char* unit, const char* format, float min, float max, float curve,
                                    float power);
    float toPlain(float v) const override;

protected:
    float fromExponent(float exponent) const override;

    float power;
    float inversePower;
};

// Times in seconds on an exponential range; with min ≤ 0 the range starts with a linear
// segment up to max / 1000 at v = 0.02. Shows milliseconds below one second.
class vqParameterTypeSec : public vqParameterTypeFloat {
public:
    static constexpr float kLinearEnd = 0.02f;             // v where the linear start ends
    static constexpr float kLinearEndFraction = 0.001f;    // plain value there, as a fraction of max
    static constexpr float kLinearLogRatio = 7.04872989654541f; // ln(1000) / 0.98
    static constexpr float kSecondThreshold = 0.9995f;

    vqParameterTypeSec(float min, float max);
    void formatValue(char* out, std::size_t capacity, float v) const override;
    void getUnit(char* out, std::size_t capacity, float v) const override;
    float parseValue(const char* text, float current) const override;
    float toPlain(float v) const override;
    int getKind() const override { return ParameterKind::kSec; }

protected:
    float logRatio;
    float slope;
};

// T with toPlain replaced by a lookup in a table of T's own values at v = 0, 0.01 .. 1,
// so audio-rate code maps values without exp, pow or log. v is clamped to 0..1 first.
template <typename T>
class vqParameterInterpolated : public T {
public:
    static constexpr int kTableSteps = 100;
    static constexpr float kTableStep = 0.01f;

    template <typename... Args>
    explicit vqParameterInterpolated(Args... args) : T(args...)
    {
        for (int i = 0; i <= kTableSteps; ++i)
            table[i] = T::toPlain(static_cast<float>(i) * kTableStep);
        table[kTableSteps + 1] = table[kTableSteps];
    }

    float toPlain(float v) const override
    {
        if (!(v > 0.0f))
            v = 0.0f; // also catches NaN
        else if (v > 1.0f)
            v = 1.0f;
        const float position = v * kTableSteps;
        const int i = static_cast<int>(position);
        const float f = position - static_cast<float>(i);
        return table[i] + (table[i + 1] - table[i]) * f;
    }

private:
    float table[kTableSteps + 2];
};

} // namespace Ysk::Z5M
