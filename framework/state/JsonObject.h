#pragma once
// A JSON object with typed accessors and whole-file load and save; the base of
// settings objects. Used on the UI thread; each object keeps its own error text.

#include <picojson.h>

#include <cstdint>
#include <string>

namespace Vudarar {

class JsonObject {
public:
    static constexpr const char* kFileNotFound = "File not found";
    static constexpr const char* kReadError = "Unable to read file";
    static constexpr const char* kFileNotObject = "File is not a json object";
    static constexpr const char* kTextNotObject = "Text is not a json object";

    JsonObject();
    virtual ~JsonObject();
    JsonObject(const JsonObject&) = default;
    JsonObject& operator=(const JsonObject&) = default;

    // Typed reads: the default when the key is absent or holds another type.
    // An integer member reads as a float; a float member reads as an integer only
    // when it holds a whole number.
    std::int64_t getInt(const std::string& key, std::int32_t defaultValue) const;
    float getFloat(const std::string& key, float defaultValue) const;
    bool getBool(const std::string& key, bool defaultValue) const;
    std::string getString(const std::string& key, const std::string& defaultValue) const;
    bool has(const std::string& key) const;

    // Writes create or replace the member whatever its previous type.
    // A non-finite float is stored as 0, as the JSON text would hold it anyway.
    void setInt(const std::string& key, std::int64_t value);
    void setFloat(const std::string& key, float value);
    void setBool(const std::string& key, bool value);
    void setString(const std::string& key, const std::string& value);
    bool remove(const std::string& key);

    // Replaces the content with the parsed text when it is a JSON object; otherwise
    // answers false, keeps the previous content and sets the error text.
    bool setFromText(const std::string& text);
    // Same rule for a value.
    bool setJson(const picojson::value& value);
    const picojson::value& getJson() const { return json; }
    const picojson::object& members() const { return json.get<picojson::object>(); }

    // Reads a whole file; refused files ("File not found", the parser's message,
    // "File is not a json object") leave the content as it was.
    bool loadFromFile(const std::string& path);
    // Pretty-printed write that replaces the file only after a complete write.
    bool saveToFile(const std::string& path) const;

    // Text of the last failed load, parse or save of this object; empty after a success.
    const std::string& getLastError() const { return lastError; }

    // Parses a complete JSON text (only whitespace may follow the value). Never
    // throws: an out-of-range number is reported like a syntax error.
    static bool parse(const std::string& text, picojson::value& out, std::string& error);

private:
    picojson::object& object() { return json.get<picojson::object>(); }
    const picojson::value* member(const std::string& key) const;
    bool adopt(picojson::value&& value, const char* notObjectError);

    picojson::value json;
    mutable std::string lastError;
};

} // namespace Vudarar
