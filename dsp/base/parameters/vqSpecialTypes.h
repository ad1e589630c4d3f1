#pragma once
// Value types with their own displays: pan positions, LFO fades and rate multipliers,
// two-way mixes, filter Q, stereo delay ratios and LFO rates centred on 1 Hz. All map
// values as Float unless they say otherwise. Read-only after construction; any thread.

#include "dsp/base/parameters/vqContinuousTypes.h"

namespace Ysk::Z5M {

// Pan shown as "L 50", "<C>", "R 50"; the format holds the left, centre and right letters.
class vqParameterTypePan : public vqParameterTypeFloat {
public:
    vqParameterTypePan(const char* letters, float max) : vqParameterTypeFloat(nullptr, letters, 0.0f, max) {}
    void formatValue(char* out, std::size_t capacity, float v) const override;
    float parseValue(const char* text, float current) const override;
    int getKind() const override { return ParameterKind::kPan; }

private:
    char letter(int position) const;
};

// An LFO fade: fade-in above the centre, fade-out below it, "No Fade" around it.
class vqParameterTypePlimsyLFOFade : public vqParameterTypeFloat {
public:
    static constexpr float kFadeInSeconds = 20.0f;
    static constexpr float kFadeOutSeconds = 80.0f;
    static constexpr float kDeadZone = 0.005f;

    vqParameterTypePlimsyLFOFade() : vqParameterTypeFloat(nullptr, "%.2f", 0.0f, 1.0f) {}
    void formatValue(char* out, std::size_t capacity, float v) const override;
};

// An LFO rate multiplier: continuous 1/32 .. 32 (mode true) or a list of ratios (mode false).
class vqParameterTypeLFORateMod : public vqParameterTypeFloat {
public:
    static constexpr int kRatioCount = 11;
    static constexpr float kRatios[kRatioCount] = { 1, 1.5f, 2, 3, 4, 6, 8, 12, 16, 24, 32 };
    static constexpr float kListScale = 20.9f;
    static constexpr float kOctaveRange = 5.0f;

    explicit vqParameterTypeLFORateMod(bool continuous)
        : vqParameterTypeFloat(nullptr, "%.2f", 0.0f, 1.0f), continuous(continuous)
    {
    }
    void formatValue(char* out, std::size_t capacity, float v) const override;
    float parseValue(const char* text, float current) const override;
    float toPlain(float v) const override;

private:
    int ratioIndex(float v) const;
    bool continuous;
};

// A two-way mix of two labelled sources, "a:100% b:40%".
class vqParameterTypeStyleMix : public vqParameterTypeFloat {
public:
    vqParameterTypeStyleMix(const char* labelA, const char* labelB)
        : vqParameterTypeFloat(nullptr, "%.2f", 0.0f, 100.0f), labelA(labelA), labelB(labelB)
    {
    }
    void formatValue(char* out, std::size_t capacity, float v) const override;
    // Reads the display back ("a:100% b:40%"): the side below 100 % tells the value. A text
    // without the two labelled shares reads as a plain 0..100.
    float parseValue(const char* text, float current) const override;

private:
    const char* labelA;
    const char* labelB;
};

// Filter Q shown as 1 / (2 − 1.9 v): 0.5 at v = 0, 10 at v = 1.
class vqParameterTypeQ : public vqParameterTypeFloat {
public:
    static constexpr float kMinQ = 0.5f;
    static constexpr float kMaxQ = 10.0f;

    vqParameterTypeQ() : vqParameterTypeFloat(nullptr, "%.2f", kMinQ, kMaxQ) {}
    void formatValue(char* out, std::size_t capacity, float v) const override;
    float parseValue(const char* text, float current) const override;
    static float displayedQ(float v) { return 1.0f / (2.0f - 1.9f * v); }
};

// Left/right delay ratio: "50:100" at 0, "100:100" at 0.5, "100:50" at 1.
class vqParameterTypeDelayRatio : public vqParameterTypeFloat {
public:
    vqParameterTypeDelayRatio() : vqParameterTypeFloat(nullptr, "%.2f", 0.0f, 100.0f) {}
    void formatValue(char* out, std::size_t capacity, float v) const override;
    // "a:b" back to the ratio; unreadable text keeps current.
    float parseValue(const char* text, float current) const override;
};

// An LFO rate from min to max with 1 Hz at the centre: linear below, cubic above.
class vqParameterTypeLfoRate : public vqParameterTypeFloat {
public:
    static constexpr int kNewtonSteps = 4;
    static constexpr float kNewtonStart = 0.25f;
    static constexpr float kOneDecimalFrom = 9.95f;

    vqParameterTypeLfoRate(const char* unit, float min, float max)
        : vqParameterTypeFloat(unit, "%.2f", min, max), a(2.0f * (1.0f - min)), b(8.0f * (max - 2.0f + min))
    {
    }
    void formatValue(char* out, std::size_t capacity, float v) const override;
    float parseValue(const char* text, float current) const override;
    float toPlain(float v) const override;

private:
    float a;
    float b;
};

} // namespace Ysk::Z5M
