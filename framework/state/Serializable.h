#pragma once
// State of any stateful object as JSON: a value, a text (optionally
// zlib-compressed; such a text starts with "x") and a file. Runs on its caller's thread.

#include <picojson.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace Vudarar {

class Serializable {
public:
    using Transform = std::function<void(picojson::value&)>;

    virtual ~Serializable() = default;

    // Writes the state to `path`, replacing the file only after a complete write.
    // Compressed: the zlib bytes; otherwise the pretty-printed JSON text.
    virtual bool saveToFile(const std::string& path, bool compressed);
    // Reads plain JSON text; false when unreadable or unparsable (no report).
    virtual bool loadFromFile(const std::string& path);
    virtual std::string getStateAsString(bool compressed);
    virtual bool setState(const std::string& text);
    // Parses (inflating a compressed text once), runs `transform`, then applies.
    virtual bool setState(const std::string& text, Transform transform);
    virtual void getState(picojson::value& value) = 0;
    virtual bool setState(const picojson::value& value) = 0;
    // Parse-error report; the base builds the message and drops it.
    virtual void jonParseError(const std::string& message);

    static std::string toString(const picojson::value& value, bool compressed);
    // Depth-first walk calling `callback` on the string stored under any of `keys`.
    static void updateValueForKeys(picojson::value& root, const std::vector<std::string>& keys,
                                   const std::function<void(std::string&)>& callback);

    void reloadState();

    // Largest inflated state accepted; adjustable so tests can exercise the limit.
    static void setInflateCap(std::size_t cap);
    static std::size_t inflateCap();
};

} // namespace Vudarar
