/*
 * Parses "key = value" or "key: value" text into the property map, one logical line at a time.
 * Files are first read whole within a size bound, then take the same stream path as text. Pairs
 * are added to what the map already holds, so with several loads the last value of a key wins.
 */
#include "ui/skin/PropertiesLoader.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace Vudarar {
namespace {

// Characters stay int until compared with this, so a 0xFF byte is not taken for the end of the
// stream.
constexpr int kEnd = std::char_traits<char>::eof();

bool isLineBlank(int c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
bool isTrimmed(char c) { return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' '; }

std::string trimmed(const std::string& text)
{
    std::size_t first = 0, last = text.size();
    while (first < last && isTrimmed(text[first]))
        ++first;
    while (last > first && isTrimmed(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

// The value after "=" or ":", escapes decoded, up to an unescaped line end.
std::string readValue(std::istream& stream)
{
    std::string value;
    for (;;) {
        const int c = stream.get();
        if (c == kEnd || c == '\0' || c == '\n' || c == '\r')
            return value;
        if (c != '\\') {
            value.push_back(static_cast<char>(c));
            continue;
        }
        // A backslash before any character not listed here yields that character, so "\\" gives
        // one backslash and "\=" gives "=".
        const int escaped = stream.get();
        switch (escaped) {
        case kEnd:
        case '\0':
            return value;
        case '\n':
            // The next line's leading blanks are kept: "a\" followed by "  b" reads as "a  b" with
            // two spaces.
            break; // continuation
        case '\r':
            if (stream.peek() == '\n')
                stream.get();
            break;
        case 'f': value.push_back('\f'); break;
        case 'n': value.push_back('\n'); break;
        case 'r': value.push_back('\r'); break;
        case 't': value.push_back('\t'); break;
        default: value.push_back(static_cast<char>(escaped)); break;
        }
    }
}

} // namespace

void PropertiesLoader::parseLine(std::istream& stream)
{
    // Line ends count as blanks here, which skips empty lines and the "\n" left over when a value
    // stopped at the "\r" of "\r\n".
    while (isLineBlank(stream.peek()))
        stream.get();
    int c = stream.peek();
    if (c == kEnd)
        return;
    if (c == '#' || c == '!') {
        do
            c = stream.get();
        while (c != kEnd && c != '\n' && c != '\r');
        return;
    }
    std::string key;
    // Backslashes have no meaning in a key; the first "=" or ":" ends it. A line with neither is
    // stored with an empty value.
    for (c = stream.peek(); c != kEnd && c != '=' && c != ':' && c != '\n' && c != '\r'; c = stream.peek())
        key.push_back(static_cast<char>(stream.get()));
    std::string value;
    if (c == '=' || c == ':') {
        stream.get();
        value = readValue(stream);
    }
    properties[trimmed(key)] = trimmed(value);
}

void PropertiesLoader::load(std::istream& stream)
{
    // Each call consumes at least one character when the stream is not at its end, so the loop
    // terminates.
    while (stream.good() && stream.peek() != kEnd)
        parseLine(stream);
}

void PropertiesLoader::loadFile(const std::string& path)
{
    std::string bytes;
    if (readFileBytes(path, kMaxFileBytes, bytes))
        loadText(bytes);
}

bool PropertiesLoader::readFileBytes(const std::string& path, std::uintmax_t maxBytes, std::string& bytes)
{
    bytes.clear();
    std::error_code ec;
    if (! std::filesystem::is_regular_file(path, ec))
        return false;
    std::ifstream file(path, std::ios::binary);
    if (! file)
        return false;
    // Read in chunks and stop as soon as the bound is passed, so a file that grows while read is refused too.
    constexpr std::size_t kChunk = 64 * 1024;
    char chunk[kChunk];
    // The last chunk is usually short, which makes read fail with gcount above zero. A 100 KiB
    // file arrives as 64 KiB, then 36 KiB, and the third pass ends the loop.
    while (file.read(chunk, kChunk) || file.gcount() > 0) {
        bytes.append(chunk, static_cast<std::size_t>(file.gcount()));
        if (bytes.size() > maxBytes) {
            bytes.clear();
            return false;
        }
    }
    // Reaching the end also sets the fail state; only bad tells a read error from it, and then the
    // partial bytes are dropped.
    if (file.bad()) {
        bytes.clear();
        return false;
    }
    return true;
}

void PropertiesLoader::loadText(const std::string& text)
{
    std::istringstream stream(text);
    load(stream);
}

} // namespace Vudarar
