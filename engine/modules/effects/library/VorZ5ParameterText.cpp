/*
 * Converts between a parameter's value and its text by passing through a fixed stack buffer and
 * the library's own formatter and parser.
 */
#include "engine/modules/effects/library/VorZ5ParameterText.h"

#include "dsp/base/parameters/ValueText.h"

namespace VorZ5Text {

std::string display(const Ysk::Z5M::vqParameterType& type, float value)
{
    // Zero-filled, so the string is empty if nothing gets written.
    char text[kTextCapacity] = {};
    type.formatValueWithUnit(text, sizeof text, value);
    return std::string(text);
}

float normalizePlain(const Ysk::Z5M::vqParameterType& type, float plain, float current)
{
    char text[kTextCapacity] = {};
    // Six decimals survive: 0.00000004 is read back as 0.
    Ysk::Z5M::ValueText::writeFormatted(text, sizeof text, "%f", static_cast<double>(plain));
    return type.parseValue(text, current);
}

bool readNumber(const std::string& text, float& number)
{
    return Ysk::Z5M::ValueText::readFloat(text.c_str(), number) == 1;
}

} // namespace VorZ5Text
