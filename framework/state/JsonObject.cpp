/*
 * Keeps a picojson value that is an object from construction on, so reads and writes can fetch its
 * member map without testing the type. Typed reads look the key up through member() and fall back
 * to the caller's default; writes go straight into the map. File loads, texts and values all end
 * in adopt(), which replaces the content only after the object test, so a failure at an earlier
 * step leaves the old content in place.
 */
#include "framework/state/JsonObject.h"

#include "framework/state/JsonParser.h"

#include "framework/state/AtomicFile.h"
#include "framework/state/StateJsonWriter.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <stdexcept>

namespace Vudarar {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
// 2^63: the first double past the int64 range.
constexpr double kInt64Limit = 9223372036854775808.0;

struct FileCloser {
    // unique_ptr skips its deleter for a null pointer, so fclose is not called after a failed
    // fopen.
    void operator()(std::FILE* file) const { std::fclose(file); }
};

enum class ReadStatus { Ok, NotFound, ReadError };

// Appends to `bytes` without clearing it, so the caller passes an empty string. Any failure to
// open counts as NotFound, whatever the cause.
ReadStatus readWholeFile(const std::string& path, std::string& bytes)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return ReadStatus::NotFound;
    char buffer[kReadChunk];
    std::size_t count = 0;
    // A file of 150000 bytes arrives as 65536, 65536 and 18928 bytes; the next read gives 0 and
    // ends the loop.
    while ((count = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        bytes.append(buffer, count);
    // fread answers 0 at the end of the file and on an error alike; ferror tells the two apart.
    return std::ferror(file.get()) ? ReadStatus::ReadError : ReadStatus::Ok;
}

} // namespace

JsonObject::JsonObject() : json(picojson::object()) {}

JsonObject::~JsonObject() = default;

bool JsonObject::parse(const std::string& text, picojson::value& out, std::string& error)
{
    return JsonParser::parse(text, out, error);
}

const picojson::value* JsonObject::member(const std::string& key) const
{
    const auto& members = json.get<picojson::object>();
    const auto found = members.find(key);
    return found == members.end() ? nullptr : &found->second;
}

bool JsonObject::has(const std::string& key) const { return member(key) != nullptr; }

std::int64_t JsonObject::getInt(const std::string& key, std::int32_t defaultValue) const
{
    const picojson::value* value = member(key);
    if (value == nullptr)
        return defaultValue;
    // Test the integer form first: reading an integer as a double converts it in place.
    if (value->is<std::int64_t>())
        return value->get<std::int64_t>();
    if (value->is<double>()) {
        const double number = value->get<double>();
        // The upper bound is exclusive because 2^63 does not fit an int64, while -2^63 does. 3.0
        // reads as 3; 3.5 fails the trunc test, as NaN would, and gives the default.
        if (std::trunc(number) == number && number >= -kInt64Limit && number < kInt64Limit)
            return static_cast<std::int64_t>(number);
    }
    return defaultValue;
}

float JsonObject::getFloat(const std::string& key, float defaultValue) const
{
    const picojson::value* value = member(key);
    if (value == nullptr)
        return defaultValue;
    // Large integers round to the nearest float: 16777217 reads as 16777216.
    if (value->is<std::int64_t>())
        return static_cast<float>(value->get<std::int64_t>());
    if (value->is<double>())
        return static_cast<float>(value->get<double>());
    return defaultValue;
}

bool JsonObject::getBool(const std::string& key, bool defaultValue) const
{
    const picojson::value* value = member(key);
    return value != nullptr && value->is<bool>() ? value->get<bool>() : defaultValue;
}

std::string JsonObject::getString(const std::string& key, const std::string& defaultValue) const
{
    const picojson::value* value = member(key);
    return value != nullptr && value->is<std::string>() ? value->get<std::string>() : defaultValue;
}

void JsonObject::setInt(const std::string& key, std::int64_t value) { object()[key] = picojson::value(value); }

void JsonObject::setFloat(const std::string& key, float value)
{
    // picojson throws std::overflow_error when a number value is built from NaN or an infinity, so
    // those are replaced first. Widening keeps the float's exact value: 0.1f is stored as about
    // 0.100000001490116.
    const double number = std::isfinite(value) ? static_cast<double>(value) : 0.0;
    object()[key] = picojson::value(number);
}

void JsonObject::setBool(const std::string& key, bool value) { object()[key] = picojson::value(value); }

void JsonObject::setString(const std::string& key, const std::string& value) { object()[key] = picojson::value(value); }

bool JsonObject::remove(const std::string& key) { return object().erase(key) > 0; }

// Keeps `json` an object, which object(), member() and members() rely on. On refusal the caller's
// message becomes the error text and the content stays.
bool JsonObject::adopt(picojson::value&& value, const char* notObjectError)
{
    if (!value.is<picojson::object>()) {
        lastError = notObjectError;
        return false;
    }
    json = std::move(value);
    lastError.clear();
    return true;
}

bool JsonObject::setFromText(const std::string& text)
{
    picojson::value parsed;
    // The parser writes its message straight into lastError, so a failure needs no further step
    // here.
    if (!parse(text, parsed, lastError))
        return false;
    return adopt(std::move(parsed), kTextNotObject);
}

// adopt() takes its argument by move, so a full copy is made first; `value` may therefore be a
// part of this object's own content.
bool JsonObject::setJson(const picojson::value& value) { return adopt(picojson::value(value), kTextNotObject); }

bool JsonObject::loadFromFile(const std::string& path)
{
    std::string bytes;
    switch (readWholeFile(path, bytes)) {
    case ReadStatus::NotFound: lastError = kFileNotFound; return false;
    case ReadStatus::ReadError: lastError = kReadError; return false;
    case ReadStatus::Ok: break;
    }
    picojson::value parsed;
    if (!parse(bytes, parsed, lastError))
        return false;
    return adopt(std::move(parsed), kFileNotObject);
}

bool JsonObject::saveToFile(const std::string& path) const
{
    if (!AtomicFile::write(path, StateJsonWriter::toText(json))) {
        lastError = kFileNotFound;
        return false;
    }
    lastError.clear();
    return true;
}

} // namespace Vudarar
