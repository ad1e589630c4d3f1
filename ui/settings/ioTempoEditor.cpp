#include "ui/settings/ioTempoEditor.h"

#include <fmt/format.h>

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace Vor {

namespace IoTempoText {

namespace {
// The "C" numeric locale, made once for the process and never freed.
locale_t numericLocale()
{
    static const locale_t locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}
} // namespace

std::optional<float> read(const std::string& text)
{
    const char* start = text.c_str();
    char* end = nullptr;
    const float value = strtof_l(start, &end, numericLocale());
    if (end == start)
        return std::nullopt;
    return value;
}

std::string print(float tempo)
{
    return fmt::format("{:.2f}", tempo);
}

} // namespace IoTempoText

template class ioTempoEditor<&ioAudioTempoClassName>;

} // namespace Vor
