#pragma once
// Text and value conversions of wrapped library parameters: bounded, C-locale formatting and
// reading through a module's value types. Any thread; nothing allocated but returned strings.

#include "dsp/base/parameters/vqParameterType.h"

#include <cstddef>
#include <string>

namespace VorZ5Text {

// Every text is built in a buffer of this size (63 characters and the terminator).
constexpr std::size_t kTextCapacity = 64;
// The name of a parameter without descriptor.
constexpr const char* kNoName = "???";
// The engine's type code of a two-state switch.
constexpr int kTwoStateType = 2;

// The type's text with unit of the normalised value.
std::string display(const Ysk::Z5M::vqParameterType& type, float value);
// The plain value printed with "%f" and read back through the type; `current` when it cannot.
float normalizePlain(const Ysk::Z5M::vqParameterType& type, float plain, float current);
// Reads one number of the text in the C locale; 0 without one, else normalise(number).
template <typename Normalise>
float readPlain(const std::string& text, Normalise&& normalise);
bool readNumber(const std::string& text, float& number);

template <typename Normalise>
float readPlain(const std::string& text, Normalise&& normalise)
{
    float number = 0.0f;
    return readNumber(text, number) ? normalise(number) : 0.0f;
}

} // namespace VorZ5Text
