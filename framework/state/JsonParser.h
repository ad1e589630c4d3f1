#pragma once
// The one JSON reader for outside input: never throws (the JSON library throws
// on numbers that overflow a double) and refuses text after the value. Any thread.

#include <picojson.h>

#include <string>

namespace Vudarar {

class JsonParser {
public:
    static constexpr const char* kTrailingText = "Unexpected text after the json value";
    static constexpr const char* kNumberOutOfRange = "Number out of range";

    // On success `out` holds the value and `error` is empty; otherwise `out` is
    // unchanged and `error` holds the reason.
    static bool parse(const std::string& text, picojson::value& out, std::string& error);
    static bool parse(const char* begin, const char* end, picojson::value& out, std::string& error);
};

} // namespace Vudarar
