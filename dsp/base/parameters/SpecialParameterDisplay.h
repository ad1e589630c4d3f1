#pragma once
// A value type that shows a word at a few exact positions ("OFF" at 0, "Legato" at 1) and is
// its base type everywhere else. Built once per process by the instrument file that uses it and
// never changed afterwards; any thread may read it.

#include "dsp/base/parameters/ValueText.h"

#include <array>
#include <cstring>
#include <string>
#include <utility>

namespace Ysk::Z5M {

template <typename Base, int N>
class SpecialParameterDisplay : public Base {
public:
    static_assert(N >= 1, "a special display has at least one special value");

    // values: normalised positions; texts: the word shown at each, in the same order. The
    // remaining arguments build the base type.
    template <typename... BaseArgs>
    SpecialParameterDisplay(const std::array<float, N>& values, const std::array<const char*, N>& texts,
                            BaseArgs&&... baseArgs)
        : Base(std::forward<BaseArgs>(baseArgs)...), specialValues(values)
    {
        for (int i = 0; i < N; ++i)
            specialTexts[i] = texts[i] != nullptr ? texts[i] : "";
    }

    void formatValue(char* out, std::size_t capacity, float v) const override
    {
        if (const std::string* text = textFor(v))
            ValueText::copy(out, capacity, text->c_str());
        else
            Base::formatValue(out, capacity, v);
    }
    void formatValueWithUnit(char* out, std::size_t capacity, float v) const override
    {
        if (const std::string* text = textFor(v))
            ValueText::copy(out, capacity, text->c_str());
        else
            Base::formatValueWithUnit(out, capacity, v);
    }
    float parseValue(const char* text, float current) const override
    {
        if (text != nullptr)
            for (int i = 0; i < N; ++i)
                if (std::strcmp(text, specialTexts[i].c_str()) == 0)
                    return specialValues[i];
        return Base::parseValue(text, current);
    }

    float getSpecialValue(int i) const { return specialValues[i]; }
    const char* getSpecialText(int i) const { return specialTexts[i].c_str(); }

private:
    // Exact equality, so NaN never matches.
    const std::string* textFor(float v) const
    {
        for (int i = 0; i < N; ++i)
            if (v == specialValues[i])
                return &specialTexts[i];
        return nullptr;
    }

    std::array<float, N> specialValues;
    std::array<std::string, N> specialTexts;
};

} // namespace Ysk::Z5M
