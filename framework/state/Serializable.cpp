/*
 * Turns an object's state into text or a file and back, on top of the getState() and setState()
 * value forms that a derived class supplies. Going out, the value becomes JSON text and is
 * deflated on request. Coming in, a text is inflated if it carries the marker, parsed, given to
 * the transform and then applied, so a text that fails to inflate or parse never reaches the
 * derived class.
 */
#include "framework/state/Serializable.h"

#include "framework/state/AtomicFile.h"
#include "framework/state/JsonParser.h"
#include "framework/state/StateJsonWriter.h"
#include "framework/state/ZlibCodec.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>

namespace Vudarar {
namespace {

// A function-local static is built on first use, so the cap is ready even for calls made while
// other statics are being initialised.
std::atomic<std::size_t>& inflateCapValue()
{
    static std::atomic<std::size_t> cap { ZlibCodec::kStateInflateCap };
    return cap;
}

constexpr std::size_t kMinCompressedLength = 3;

bool isCompressedText(const std::string& text)
{
    // No JSON value begins with the letter x, so the first byte is enough to tell the two forms
    // apart. Shorter texts go to the parser as they are.
    return text.size() >= kMinCompressedLength && text.front() == ZlibCodec::kZlibMarker;
}

} // namespace

void Serializable::setInflateCap(std::size_t cap) { inflateCapValue().store(cap); }

std::size_t Serializable::inflateCap() { return inflateCapValue().load(); }

std::string Serializable::toString(const picojson::value& value, bool compressed)
{
    std::string text = StateJsonWriter::toText(value);
    if (!compressed)
        return text;
    // If deflating fails, the plain text is returned instead; setState() accepts either form.
    if (auto packed = ZlibCodec::deflateFast(text))
        return std::move(*packed);
    return text;
}

std::string Serializable::getStateAsString(bool compressed)
{
    picojson::value state { picojson::object() };
    getState(state);
    return toString(state, compressed);
}

bool Serializable::setState(const std::string& text)
{
    // Goes through the virtual two-argument form, so an override of that form also handles plain
    // calls.
    return setState(text, [](picojson::value&) {});
}

bool Serializable::setState(const std::string& text, Transform transform)
{
    if (text.empty())
        return false;

    // Points at the caller's text, or at `inflated` below, so an uncompressed state is parsed
    // without a copy.
    const std::string* json = &text;
    std::string inflated;
    if (isCompressedText(text)) {
        auto result = ZlibCodec::inflate(text, inflateCap());
        // One layer only: an inflated text that looks compressed again is refused.
        if (!result.ok() || isCompressedText(result.data))
            return false;
        inflated = std::move(result.data);
        json = &inflated;
    }

    picojson::value value;
    std::string error;
    if (!JsonParser::parse(*json, value, error)) {
        // Only parse errors are reported; an empty text or a refused inflation just answers false.
        jonParseError(error);
        return false;
    }
    transform(value);
    return setState(value);
}

void Serializable::jonParseError(const std::string& message)
{
    const std::string report = "Serializable::jonParseError: " + message;
    (void)report;
}

bool Serializable::saveToFile(const std::string& path, bool compressed)
{
    std::string bytes;
    if (compressed) {
        bytes = getStateAsString(true);
    } else {
        picojson::value state;
        getState(state);
        bytes = StateJsonWriter::toText(state);
    }
    return AtomicFile::write(path, bytes);
}

bool Serializable::loadFromFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    // The extra parentheses keep this from being read as a function declaration.
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        return false;
    picojson::value value;
    std::string error;
    if (!JsonParser::parse(text, value, error))
        return false;
    return setState(value);
}

void Serializable::updateValueForKeys(picojson::value& root, const std::vector<std::string>& keys,
                                      const std::function<void(std::string&)>& callback)
{
    if (root.is<picojson::array>()) {
        for (auto& element : root.get<picojson::array>())
            updateValueForKeys(element, keys, callback);
    } else if (root.is<picojson::object>()) {
        for (auto& member : root.get<picojson::object>()) {
            if (member.second.is<std::string>()) {
                // The callback gets a reference and edits the string in place. With key "a",
                // `{"a":"x","b":[{"a":"y"}]}` calls it on "x" and then on "y". The break keeps a
                // key listed twice from calling it twice on the same string.
                for (const auto& key : keys) {
                    if (member.first == key) {
                        callback(member.second.get<std::string>());
                        break;
                    }
                }
            }
            // Runs for every member, matched or not; a scalar falls through both type tests and
            // ends the recursion.
            updateValueForKeys(member.second, keys, callback);
        }
    }
}

// Sends the state through text and the parser, so the object is set from freshly parsed values
// rather than from its own.
void Serializable::reloadState() { setState(getStateAsString(false)); }

} // namespace Vudarar
