#pragma once
// The one writer of stored state: objects on tab-indented lines with members in
// byte order, arrays on one line, numbers with eight decimals. Stateless; any thread.

#include <picojson.h>

#include <iosfwd>
#include <string>

namespace Vudarar {

class StateJsonWriter {
public:
    static constexpr int kDecimals = 8;

    // Appends the text of `value` to `out`.
    static void serialize(const picojson::value& value, std::string& out);
    static std::string toText(const picojson::value& value);
    // Appends one JSON string literal.
    static void serializeString(const std::string& text, std::string& out);
    // Text of a scalar; NaN and infinities are written as 0.0.
    static std::string scalarText(const picojson::value& value);
};

// The same text written to a stream (JSON files of the framework).
void prettyPrint(const picojson::value& value, std::ostream& stream);

} // namespace Vudarar
