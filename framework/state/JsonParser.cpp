/*
 * Parses into a local value and moves it to the caller once the whole text has been accepted.
 */
#include "framework/state/JsonParser.h"

#include <cctype>
#include <stdexcept>

namespace Vudarar {

bool JsonParser::parse(const std::string& text, picojson::value& out, std::string& error)
{
    return parse(text.data(), text.data() + text.size(), out, error);
}

bool JsonParser::parse(const char* begin, const char* end, picojson::value& out, std::string& error)
{
    // picojson writes the string only on failure, so an old message left here would look like a
    // new error.
    error.clear();
    picojson::value parsed;
    try {
        const char* stop = picojson::parse(parsed, begin, end, &error);
        if (!error.empty())
            return false;
        // `{"a":1}` followed by a newline passes; followed by `x` it is refused.
        for (; stop != end; ++stop) {
            if (!std::isspace(static_cast<unsigned char>(*stop))) {
                error = kTrailingText;
                return false;
            }
        }
    } catch (const std::overflow_error&) {
        error = kNumberOutOfRange;
        return false;
    }
    out = std::move(parsed);
    return true;
}

} // namespace Vudarar
