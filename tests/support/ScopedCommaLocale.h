#pragma once
// Switches the calling thread to a locale that writes a decimal comma, when one is installed,
// and back at the end of the scope. Header-only.

#include <clocale>
#include <locale.h>

namespace Felu::Test {

class ScopedCommaLocale {
public:
    ScopedCommaLocale()
    {
        const char* names[] = { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8",
                                "it_IT.UTF-8", "es_ES.UTF-8", "ru_RU.UTF-8", "de_DE" };
        for (const char* name : names) {
            locale = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
            if (locale != static_cast<locale_t>(nullptr))
                break;
        }
        if (locale != static_cast<locale_t>(nullptr))
            previous = uselocale(locale);
    }
    ~ScopedCommaLocale()
    {
        if (locale != static_cast<locale_t>(nullptr)) {
            uselocale(previous);
            freelocale(locale);
        }
    }
    ScopedCommaLocale(const ScopedCommaLocale&) = delete;
    ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;
    bool active() const { return locale != static_cast<locale_t>(nullptr); }

private:
    locale_t locale = static_cast<locale_t>(nullptr);
    locale_t previous = static_cast<locale_t>(nullptr);
};

} // namespace Felu::Test
