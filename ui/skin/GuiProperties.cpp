/*
 * Reads skin property files into one flat table of keys and texts, and turns a text into a colour,
 * point, bitmap or font only when it is asked for. Folders are walked in name order and a later
 * file overwrites earlier keys. A lookup finds the text by key and hands it to the matching
 * parser; a missing key gives the caller's fallback. Bitmaps and fonts are cached by their text,
 * not by property key, so further merges leave the caches valid. The root and scale must be set
 * first: the constructor reads the root once, and cached fonts keep their size.
 */
#include "ui/skin/GuiProperties.h"

#include "framework/threading/Executionner.h"
#include "ui/toolkit/drawing/FontRegistry.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace Vudarar {
namespace {

namespace fs = std::filesystem;

constexpr const char* kColorsFile = "colors.properties";
constexpr const char* kColorsStem = "colors";
constexpr const char* kPropertiesExtension = ".properties";
constexpr const char* kPngExtension = ".png";
constexpr const char* kFontsFolder = "fonts/";
constexpr const char* kFontExtension = ".ttf";
// Compared with lower-cased text, while kNoColor is compared with upper-cased text, so both must
// keep their case.
constexpr const char* kNoBitmap = "none";
constexpr const char* kNoColor = "NONE";
constexpr std::size_t kLongColorDigits = 6;

std::string lowerCase(std::string text)
{
    // The unsigned char parameter keeps bytes above 127 from reaching tolower as negative values,
    // which would be undefined behaviour.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string upperCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

std::string withSlash(const std::string& folder)
{
    return (! folder.empty() && folder.back() == '/') ? folder : folder + "/";
}

std::string extensionOf(const std::string& path) { return fs::path(path).extension().string(); }

// A colour in hash notation ("#" then hexadecimal digits), or nothing when no digit reads.
bool parseHashColor(const std::string& text, CColor& color)
{
    unsigned int value = 0;
    if (text.size() < 2 || std::sscanf(text.c_str() + 1, "%X", &value) != 1)
        return false;
    // Up to six digits are red, green and blue, opaque; longer values end in alpha. "#FF8000"
    // gives 255, 128, 0, 255 and "#FF800080" gives 255, 128, 0, 128. Short forms are not widened:
    // "#F00" gives 0, 15, 0.
    if (text.size() - 1 > kLongColorDigits)
        color = CColor(std::uint8_t(value >> 24), std::uint8_t(value >> 16), std::uint8_t(value >> 8), std::uint8_t(value));
    else
        color = CColor(std::uint8_t(value >> 16), std::uint8_t(value >> 8), std::uint8_t(value), 255);
    return true;
}

// The family name the font bytes declare, or "" when FreeType reads no face.
std::string declaredFamily(const void* bytes, std::size_t size)
{
    FT_Library library = nullptr;
    if (bytes == nullptr || size == 0 || FT_Init_FreeType(&library) != 0)
        return {};
    std::string family;
    FT_Face face = nullptr;
    // The face reads the caller's bytes in place and owns its name, so the name is copied before
    // the face, and then the library, is released.
    if (FT_New_Memory_Face(library, static_cast<const FT_Byte*>(bytes), static_cast<FT_Long>(size), 0, &face) == 0) {
        if (face->family_name != nullptr)
            family = face->family_name;
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return family;
}

// Entries of a folder sorted by name, so merges do not depend on the file system's order.
std::vector<fs::path> sortedEntries(const fs::path& folder)
{
    std::vector<fs::path> entries;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; ! ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    std::sort(entries.begin(), entries.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    return entries;
}

} // namespace

std::size_t GuiProperties::lookupCount = 0;

// ---------------------------------------------------------------------------------------------
// Building and filling the store

GuiProperties::BitmapFixupProperties::BitmapFixupProperties(const std::string& path)
{
    loadFile(path);
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    for (auto& entry : properties) {
        if (extensionOf(entry.second) != kPngExtension)
            continue;
        // For the file "/skins/a/x.properties" and the scale folder "2x/", "knob.png" becomes
        // "/skins/a/2x/knob.png".
        const std::string v = scaleFolder + entry.second;
        entry.second = (! v.empty() && v[0] == '/') ? v : withSlash(folder) + v;
    }
}

GuiProperties::GuiProperties()
{
    if (skinRoot.empty())
        return;
    std::error_code ec;
    const std::string colors = skinRoot + kColorsFile;
    if (fs::is_regular_file(colors, ec)) {
        colorTable = std::make_unique<PropertiesLoader>();
        colorTable->loadFile(colors);
    }
    registerFonts(skinRoot);
    // The colour table is kept apart, so its names do not become ordinary properties. The filter
    // goes by stem and so also passes over a "colors.properties" in a subfolder.
    mergeProperties(skinRoot, false, [](const std::string& stem) { return stem != kColorsStem; });
}

GuiProperties::~GuiProperties()
{
    for (auto& entry : bitmaps)
        if (entry.second != nullptr)
            entry.second->forget();
    for (auto& entry : fonts)
        if (entry.second != nullptr)
            entry.second->forget();
}

GuiProperties* GuiProperties::get() { return Executionner<GuiProperties>::getInstance(); }

void GuiProperties::merge(const PropertiesLoader& source)
{
    for (const auto& entry : source.getProperties())
        properties[entry.first] = entry.second;
}

void GuiProperties::mergeProperties(const std::string& path, bool fixBitmaps, const StemFilter& filter)
{
    if (! filter)
        return;
    std::unordered_set<std::string> visitedFolders;
    mergeTree(path, fixBitmaps, filter, visitedFolders);
}

void GuiProperties::mergeTree(const std::string& path, bool fixBitmaps, const StemFilter& filter,
                              std::unordered_set<std::string>& visitedFolders)
{
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        // The canonical path resolves links, so a link back to a parent folder ends the recursion
        // instead of looping, and a folder reached twice is merged once.
        const fs::path canonical = fs::canonical(path, ec);
        if (ec || ! visitedFolders.insert(canonical.string()).second)
            return;
        for (const auto& entry : sortedEntries(path))
            mergeTree(entry.string(), fixBitmaps, filter, visitedFolders);
        return;
    }
    const fs::path file(path);
    if (file.extension().string() != kPropertiesExtension || ! filter(file.stem().string()))
        return;
    if (fixBitmaps) {
        merge(BitmapFixupProperties(path));
    } else {
        PropertiesLoader table;
        table.loadFile(path);
        merge(table);
    }
}

void GuiProperties::registerFonts(const std::string& folder)
{
    const std::string fontsFolder = withSlash(folder) + kFontsFolder;
    std::error_code ec;
    if (! fs::is_directory(fontsFolder, ec))
        return;
    for (const auto& entry : sortedEntries(fontsFolder)) {
        if (entry.extension().string() != kFontExtension || ! fs::is_regular_file(entry, ec))
            continue;
        std::string bytes;
        if (! readFileBytes(entry.string(), kMaxFileBytes, bytes) || bytes.empty())
            continue;
        // The family comes from the font data, so a font is registered under its declared name
        // whatever its file is called.
        const std::string family = declaredFamily(bytes.data(), bytes.size());
        if (! family.empty())
            VSTGUI::FontRegistry::registerFont(family, bytes.data(), bytes.size());
    }
}

bool GuiProperties::registerFontData(const std::string& /*name*/, const void* bytes, std::size_t size)
{
    // Cached fonts stay until the store is destroyed, so after the first parseFont call,
    // getDefaultFont included, this refuses for good.
    if (! fonts.empty())
        return false;
    const std::string family = declaredFamily(bytes, size);
    return ! family.empty() && VSTGUI::FontRegistry::registerFont(family, bytes, size);
}

std::string GuiProperties::prepareSkinFolder(const std::string& path)
{
    std::error_code ec;
    if (path.empty() || ! fs::exists(path, ec))
        return {};
    // Tested before the extension, so a folder named "x.zip" is used directly.
    if (fs::is_directory(path, ec))
        return path;
    if (extensionOf(path) == ".zip")
        return archives.unpack(path);
    return {};
}

// ---------------------------------------------------------------------------------------------
// Values

bool GuiProperties::parseBool(const std::string& text, bool fallback)
{
    // Mixed case such as "True" matches neither spelling and gives the fallback.
    if (text == "true" || text == "TRUE")
        return true;
    if (text == "false" || text == "FALSE")
        return false;
    return fallback;
}

int GuiProperties::parseInt(const std::string& text)
{
    unsigned int hex = 0;
    // Hexadecimal needs a lower-case "0x": "0x1F" gives 31. Otherwise the leading number is taken,
    // so "12px" gives 12, and text without one gives 0.
    if (text.size() > 2 && text[0] == '0' && text[1] == 'x' && std::sscanf(text.c_str() + 2, "%x", &hex) == 1)
        return static_cast<int>(hex);
    int value = 0;
    return std::sscanf(text.c_str(), "%d", &value) == 1 ? value : 0;
}

float GuiProperties::parseFloat(const std::string& text)
{
    float value = 0.0f;
    return std::sscanf(text.c_str(), "%f", &value) == 1 ? value : 0.0f;
}

CPoint GuiProperties::parsePoint(const std::string& text)
{
    int x = 0, y = 0;
    // These three forms follow the interface scale and keep fractions: at 1.25, "10x5" gives 12.5
    // and 6.25. The square-bracket form below is not scaled.
    const char* scaledForms[] = { "%dx%d", "(%d, %d)", "%d*%d" };
    for (const char* form : scaledForms)
        if (std::sscanf(text.c_str(), form, &x, &y) == 2)
            return CPoint(double(float(x) * uiScale), double(float(y) * uiScale));
    if (std::sscanf(text.c_str(), "[%d, %d]", &x, &y) == 2)
        return CPoint(x, y);
    return defaultPoint;
}

CHoriTxtAlign GuiProperties::parseAlign(const std::string& text)
{
    if (text == "center")
        return VSTGUI::kCenterText;
    if (text == "right")
        return VSTGUI::kRightText;
    return VSTGUI::kLeftText;
}

CColor GuiProperties::parseColor(const std::string& text) const
{
    CColor color;
    if (! text.empty() && text[0] == '#')
        return parseHashColor(text, color) ? color : defaultColor;
    // Names are searched in upper case, so only table keys held that way are found. A table value
    // must be in hash notation, so one name cannot refer to another; a name that fails gives
    // opaque magenta.
    const std::string name = upperCase(text);
    if (name == kNoColor)
        return transparentColor;
    if (colorTable != nullptr) {
        const auto it = colorTable->getProperties().find(name);
        if (it != colorTable->getProperties().end() && ! it->second.empty() && it->second[0] == '#' &&
            parseHashColor(it->second, color))
            return color;
    }
    return defaultColor;
}

CBitmapEx* GuiProperties::parseBitmap(const std::string& value)
{
    const std::string key = lowerCase(value);
    if (key.empty() || key == kNoBitmap)
        return nullptr;
    // The key is lower-cased, but the file is opened with the spelling given, and an absolute path
    // gets no skin root in front. A null entry is no lasting failure: the next request tries to
    // load again.
    CBitmapEx*& cached = bitmaps[key];
    if (cached == nullptr)
        cached = CBitmapEx::fromFile(value[0] == '/' ? value : skinRoot + scaleFolder + value);
    return cached;
}

CBitmapEx* GuiProperties::getBitmapFromMemory(const std::string& name, const void* bytes, std::size_t size)
{
    const std::string key = lowerCase(name);
    if (key.empty() || key == kNoBitmap)
        return nullptr;
    // The map is shared with parseBitmap, so a name loaded by either is found by both, and the
    // bytes are ignored once it is cached.
    CBitmapEx*& cached = bitmaps[key];
    if (cached == nullptr)
        cached = CBitmapEx::fromBytes(bytes, size);
    return cached;
}

CFontDescEx* GuiProperties::parseFont(const std::string& text)
{
    CFontDescEx*& cached = fonts[text];
    if (cached == nullptr) {
        std::string face;
        double size = kUnsizedFontSize;
        std::int32_t style = VSTGUI::kNormalFace;
        const struct { const char* word; std::int32_t bit; } styles[] = {
            { "bold", VSTGUI::kBoldFace }, { "italic", VSTGUI::kItalicFace }, { "underline", VSTGUI::kUnderlineFace }, { "strikeout", VSTGUI::kStrikethroughFace },
        };
        // Cut at every "-" but a first character; empty tokens are ignored.
        std::size_t start = 0;
        bool first = true;
        // For "arial-12-bold" the tokens run from 0 to 5, 6 to 8 and 9 to 13; start then becomes
        // 14, past the length of 13, and the loop ends. The search from 1 lets a face begin with
        // "-".
        while (start <= text.size()) {
            std::size_t cut = text.find('-', first ? 1 : start);
            if (cut == std::string::npos)
                cut = text.size();
            const std::string token = text.substr(start, cut - start);
            if (first) {
                face = token;
                first = false;
            } else if (! token.empty()) {
                int number = 0;
                // The scaled size is truncated: 13 at 1.25 gives 16. The last number wins, and
                // without one the size stays at kUnsizedFontSize, unscaled.
                if (std::sscanf(token.c_str(), "%d", &number) == 1)
                    size = static_cast<double>(static_cast<int>(float(number) * uiScale));
                for (const auto& s : styles)
                    if (token == s.word)
                        style |= s.bit;
            }
            start = cut + 1;
        }
        cached = new CFontDescEx(face, size, style);
    }
    // Without this, the caller's forget would drop the cache's own reference and leave a dangling
    // entry.
    cached->remember();
    return cached;
}

// ---------------------------------------------------------------------------------------------
// Lookups

const std::string* GuiProperties::find(const std::string& key) const
{
    ++lookupCount;
    const auto it = properties.find(key);
    return it == properties.end() ? nullptr : &it->second;
}

std::string GuiProperties::getString(const std::string& key, const std::string& fallback) const
{
    // Unlike the typed lookups, a key set to empty text returns that empty text, not the fallback.
    const std::string* value = find(key);
    return value != nullptr ? *value : fallback;
}

bool GuiProperties::getBool(const std::string& key, bool fallback) const
{
    const std::string* value = find(key);
    return value != nullptr ? parseBool(*value, fallback) : fallback;
}

int GuiProperties::getInt(const std::string& key, int fallback) const
{
    const std::string* value = find(key);
    // The fallback stands in only for a missing or empty value; text that does not read as a
    // number gives 0. The other typed lookups likewise end in their parser's default, except
    // getBool, which passes its fallback on.
    return (value == nullptr || value->empty()) ? fallback : parseInt(*value);
}

float GuiProperties::getFloat(const std::string& key, float fallback) const
{
    const std::string* value = find(key);
    return (value == nullptr || value->empty()) ? fallback : parseFloat(*value);
}

CColor GuiProperties::getColor(const std::string& key, const CColor& fallback) const
{
    const std::string* value = find(key);
    return (value == nullptr || value->empty()) ? fallback : parseColor(*value);
}

CPoint GuiProperties::getPoint(const std::string& key, const CPoint& fallback) const
{
    const std::string* value = find(key);
    return (value == nullptr || value->empty()) ? fallback : parsePoint(*value);
}

CRect GuiProperties::getRect(const std::string& key, const CRect& fallback) const
{
    // Position and size fall back separately. With the fallback 0, 0, 1, 1, a scale of 1 and only
    // "knob.position" set to "10x20", the result is 10, 20, 11, 21. Fallback values are not
    // scaled.
    const CPoint position = getPoint(key + ".position", fallback.getTopLeft());
    const CPoint size = getPoint(key + ".size", fallback.getSize());
    return CRect(position.x, position.y, position.x + size.x, position.y + size.y);
}

CHoriTxtAlign GuiProperties::getAlign(const std::string& key, CHoriTxtAlign fallback) const
{
    const std::string* value = find(key);
    return (value == nullptr || value->empty()) ? fallback : parseAlign(*value);
}

CBitmapEx* GuiProperties::getBitmap(const std::string& key, CBitmapEx* fallback)
{
    const std::string* value = find(key);
    // The value "none" gives null even when there is a fallback, so a skin can switch a picture
    // off.
    return (value == nullptr || value->empty()) ? fallback : parseBitmap(*value);
}

CFontDescEx* GuiProperties::getFont(const std::string& key, CFontDescEx* fallback)
{
    const std::string* value = find(key);
    if (value == nullptr || value->empty())
        return fallback;
    CFontDescEx* font = parseFont(*value);
    // The caller receives only the new font, so the fallback's reference ends here. If both are
    // the same cached object, parseFont has just added the reference that this drops.
    if (fallback != nullptr)
        fallback->forget();
    return font;
}

std::string GuiProperties::classKey(const std::string& className, const std::string& property)
{
    std::string key;
    key.reserve(className.size() + 1 + property.size());
    key += className;
    key += '.';
    key += property;
    return key;
}

// The class lookups from here on only build the key and forward, so the rules for fallbacks are
// those of the full-key lookups.
std::string GuiProperties::getClassString(const std::string& c, const std::string& p, const std::string& fallback) const
{
    return getString(classKey(c, p), fallback);
}
bool GuiProperties::getClassBool(const std::string& c, const std::string& p, bool fallback) const
{
    return getBool(classKey(c, p), fallback);
}
int GuiProperties::getClassInt(const std::string& c, const std::string& p, int fallback) const
{
    return getInt(classKey(c, p), fallback);
}
float GuiProperties::getClassFloat(const std::string& c, const std::string& p, float fallback) const
{
    return getFloat(classKey(c, p), fallback);
}
CColor GuiProperties::getClassColor(const std::string& c, const std::string& p, const CColor& fallback) const
{
    return getColor(classKey(c, p), fallback);
}
CPoint GuiProperties::getClassPoint(const std::string& c, const std::string& p, const CPoint& fallback) const
{
    return getPoint(classKey(c, p), fallback);
}
CRect GuiProperties::getClassRect(const std::string& c, const std::string& p, const CRect& fallback) const
{
    // The key gains a third part: class "knob" and property "area" read "knob.area.position" and
    // "knob.area.size".
    return getRect(classKey(c, p), fallback);
}
CHoriTxtAlign GuiProperties::getClassAlign(const std::string& c, const std::string& p, CHoriTxtAlign fallback) const
{
    return getAlign(classKey(c, p), fallback);
}
CBitmapEx* GuiProperties::getClassBitmap(const std::string& c, const std::string& p, CBitmapEx* fallback)
{
    return getBitmap(classKey(c, p), fallback);
}
// The fallback's reference passes on to getFont, so the caller must not release it after this
// call.
CFontDescEx* GuiProperties::getClassFont(const std::string& c, const std::string& p, CFontDescEx* fallback)
{
    return getFont(classKey(c, p), fallback);
}

} // namespace Vudarar
