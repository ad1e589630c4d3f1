/*
 * Writes and reads numbers with a point as the decimal mark, whatever the thread's locale. Each
 * printf or scanf call runs inside a ScopedCLocale, which puts the earlier locale back on scope
 * exit; formatted text goes through a stack buffer and is then cut to the caller's capacity.
 */
#include "dsp/base/parameters/ValueText.h"

#include "framework/platform/BoundedText.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <locale.h>

namespace Ysk::Z5M::ValueText {

namespace {

// Room for any number or short label the value types write before it is cut to the caller's buffer.
constexpr std::size_t kScratchCapacity = 256;

// The "C" locale object; glibc answers it without allocating.
locale_t cLocale()
{
    // Created on first use and kept for the life of the process; null if creation fails.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Switches the calling thread to the C locale for one conversion.
class ScopedCLocale {
public:
    // uselocale returns the locale it replaces, which the destructor restores. Null means nothing
    // was switched.
    ScopedCLocale() : previous(cLocale() != static_cast<locale_t>(nullptr) ? uselocale(cLocale()) : nullptr) {}
    ~ScopedCLocale()
    {
        if (previous != static_cast<locale_t>(nullptr))
            uselocale(previous);
    }
    // A copy would restore the locale a second time.
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    locale_t previous;
};

} // namespace

void writeFormatted(char* out, std::size_t capacity, const char* format, ...)
{
    if (out == nullptr || capacity == 0)
        return;
    if (format == nullptr) {
        out[0] = 0;
        return;
    }
    char scratch[kScratchCapacity];
    int written = 0;
    {
        ScopedCLocale locale;
        va_list args;
        va_start(args, format);
        written = std::vsnprintf(scratch, sizeof scratch, format, args);
        va_end(args);
    }
    // A negative result is a formatting error, so the text becomes empty.
    if (written < 0)
        scratch[0] = 0;
    Vudarar::copyBoundedText(out, scratch, capacity);
}

void copy(char* out, std::size_t capacity, const char* text)
{
    Vudarar::copyBoundedText(out, text != nullptr ? text : "", capacity);
}

int readFloat(const char* text, float& x)
{
    if (text == nullptr)
        return 0;
    ScopedCLocale locale;
    // sscanf answers EOF, a negative number, for an empty text; callers get 0 instead.
    const int read = std::sscanf(text, "%f", &x);
    return read > 0 ? read : 0;
}

int readInt(const char* text, int& x)
{
    if (text == nullptr)
        return 0;
    ScopedCLocale locale;
    const int read = std::sscanf(text, "%d", &x);
    return read > 0 ? read : 0;
}

int readRatio(const char* text, float& a, float& b)
{
    if (text == nullptr)
        return 0;
    ScopedCLocale locale;
    const int read = std::sscanf(text, "%f:%f", &a, &b);
    return read > 0 ? read : 0;
}

void removeZeroSign(char* text)
{
    if (text == nullptr || (text[0] != '-' && text[0] != '+') || text[1] != '0')
        return;
    // A digit from 1 to 9 means the value is not zero: "-0.05" keeps its sign.
    for (const char* c = text + 2; *c != 0; ++c)
        if (*c >= '1' && *c <= '9')
            return;
    // strlen(text) bytes from the second character include the terminator.
    std::memmove(text, text + 1, std::strlen(text));
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace Ysk::Z5M::ValueText
