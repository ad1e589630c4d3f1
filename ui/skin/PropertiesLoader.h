#pragma once
// A table of skin properties read from property files or text: one value per
// case-sensitive key, bytes kept as written. Created and used on the UI thread.

#include <cstdint>
#include <istream>
#include <string>
#include <unordered_map>

namespace Vudarar {

class PropertiesLoader {
public:
    using Map = std::unordered_map<std::string, std::string>;

    // Property files above this size are skipped like unreadable ones.
    static constexpr std::uintmax_t kMaxFileBytes = 16u * 1024u * 1024u;

    PropertiesLoader() = default;
    virtual ~PropertiesLoader() = default;

    // Consumes one logical line of the stream and stores its pair, if it has one.
    void parseLine(std::istream& stream);
    // Every line of the stream up to its end or a read error.
    void load(std::istream& stream);
    // The file at `path`, read as bytes; a missing, unreadable or oversized file changes nothing.
    void loadFile(const std::string& path);
    void loadText(const std::string& text);
    // The bytes of the regular file at `path` when it holds at most `maxBytes`
    // (also when it grows past them while read); false for anything else.
    static bool readFileBytes(const std::string& path, std::uintmax_t maxBytes, std::string& bytes);

    const Map& getProperties() const { return properties; }

protected:
    Map properties;
};

} // namespace Vudarar
