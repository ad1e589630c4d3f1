/*
 * Turns a picojson tree into text by appending to one string that the recursion shares.
 * serializeValue walks objects and arrays and hands strings to serializeString and the other
 * values to appendScalar, which sends doubles on to appendNumber. Objects spread over tab-indented
 * lines, while an array adds no line breaks of its own. prettyPrint builds the whole text in
 * memory before it writes to the stream.
 */
#include "framework/state/StateJsonWriter.h"

#include <fmt/format.h>

#include <cmath>
#include <ostream>

namespace Vudarar {
namespace {

void appendNumber(double number, std::string& out)
{
    // JSON has no spelling for NaN or infinity, so both become zero before formatting.
    if (!std::isfinite(number))
        number = 0.0;
    fmt::memory_buffer buffer;
    fmt::format_to(std::back_inserter(buffer), "{:.{}f}", number, StateJsonWriter::kDecimals);
    std::size_t length = buffer.size();
    // The fixed format always has a decimal point, so trimming stops there at the latest and never
    // reaches the whole part: "100.00000000" becomes "100.".
    while (length > 0 && buffer[length - 1] == '0')
        --length;
    out.append(buffer.data(), length);
    // A bare point is not valid JSON, so one zero goes back: 2 is formatted as "2.00000000", cut
    // to "2." and written as "2.0", while 1.5 stays "1.5".
    if (length > 0 && buffer[length - 1] == '.')
        out.push_back('0');
}

void appendScalar(const picojson::value& value, std::string& out)
{
    // The int64_t test must come before the double test, because picojson also answers true to
    // is<double>() for an integer; swapped, 5 would be written as "5.0".
    if (value.is<picojson::null>())
        out += "null";
    else if (value.is<bool>())
        out += value.get<bool>() ? "true" : "false";
    else if (value.is<int64_t>())
        fmt::format_to(std::back_inserter(out), "{}", value.get<int64_t>());
    else if (value.is<double>())
        appendNumber(value.get<double>(), out);
    else if (value.is<std::string>())
        out += value.get<std::string>();
    else if (value.is<picojson::array>())
        out += "array";
    else if (value.is<picojson::object>())
        out += "object";
}

void serializeValue(const picojson::value& value, std::string& out, std::string& indent)
{
    if (value.is<picojson::object>()) {
        const auto& members = value.get<picojson::object>();
        out += "{\n";
        // Each level adds one tab and takes it off again before its closing brace, so the shared
        // indent is unchanged when the call returns. An empty object still gets both line breaks.
        indent.push_back('\t');
        bool first = true;
        for (const auto& member : members) {
            if (!first)
                out += ",\n";
            first = false;
            out += indent;
            StateJsonWriter::serializeString(member.first, out);
            out.push_back(':');
            serializeValue(member.second, out, indent);
        }
        out.push_back('\n');
        indent.pop_back();
        out += indent;
        out.push_back('}');
    } else if (value.is<picojson::array>()) {
        out.push_back('[');
        bool first = true;
        for (const auto& element : value.get<picojson::array>()) {
            if (!first)
                out.push_back(',');
            first = false;
            serializeValue(element, out, indent);
        }
        out.push_back(']');
    } else if (value.is<std::string>()) {
        StateJsonWriter::serializeString(value.get<std::string>(), out);
    } else {
        appendScalar(value, out);
    }
}

} // namespace

void StateJsonWriter::serialize(const picojson::value& value, std::string& out)
{
    std::string indent;
    serializeValue(value, out, indent);
}

std::string StateJsonWriter::toText(const picojson::value& value)
{
    std::string out;
    serialize(value, out);
    return out;
}

void StateJsonWriter::serializeString(const std::string& text, std::string& out)
{
    out.push_back('"');
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the control
        // character test below; as unsigned they are copied through, which keeps UTF-8 sequences
        // whole.
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/': out += "\\/"; break;
        case 0x08: out += "\\b"; break;
        case 0x0C: out += "\\f"; break;
        case 0x0A: out += "\\n"; break;
        case 0x0D: out += "\\r"; break;
        case 0x09: out += "\\t"; break;
        default:
            if (byte < 0x20 || byte == 0x7F)
                fmt::format_to(std::back_inserter(out), "\\u{:04x}", static_cast<unsigned>(byte));
            else
                out.push_back(c);
        }
    }
    out.push_back('"');
}

// Strings come back bare, without quotes or escapes, so the result is not always JSON; an array or
// object yields just the word "array" or "object".
std::string StateJsonWriter::scalarText(const picojson::value& value)
{
    std::string out;
    appendScalar(value, out);
    return out;
}

void prettyPrint(const picojson::value& value, std::ostream& stream)
{
    std::string text;
    StateJsonWriter::serialize(value, text);
    stream.write(text.data(), static_cast<std::streamsize>(text.size()));
}

} // namespace Vudarar
