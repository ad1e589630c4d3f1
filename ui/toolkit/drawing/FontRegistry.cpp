/*
 * Keeps typefaces loaded from memory in one process-wide map and answers name lookups from it,
 * then from the system, then with the fallback face. Registration tests the bytes with FreeType
 * before JUCE sees them, and stores the typeface under lower-case keys. Access to the map goes
 * through its mutex, while the slow font work happens outside the lock.
 */
#include "ui/toolkit/drawing/FontRegistry.h"

#include <juce_graphics/juce_graphics.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <mutex>

namespace VSTGUI {
namespace {

// Storing and looking up both go through here, or names differing in case would not match.
std::string lowerCase(const std::string& text) { return juce::String(text).toLowerCase().toStdString(); }

struct Registered {
    std::mutex mutex;
    // Typefaces are reference-counted, so a juce::Font already handed out keeps its face after
    // clear.
    std::map<std::string, juce::Typeface::Ptr> byName; // lower-case names
};

Registered& registered()
{
    static Registered instance;
    return instance;
}

// Whether FreeType reads a face with glyphs from the bytes. JUCE hands memory fonts
// to FreeType without checking its answer, so bad bytes must not reach it.
bool holdsAFont(const void* bytes, std::size_t size)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return false;
    FT_Face face = nullptr;
    // FreeType reads the caller's bytes in place; they must stay valid until FT_Done_Face. Only
    // the first face, index 0, is tried.
    const bool readable = FT_New_Memory_Face(library, static_cast<const FT_Byte*>(bytes), static_cast<FT_Long>(size),
                                             0, &face) == 0;
    // `face` is read only when opening succeeded, and it is closed before the library that owns
    // it.
    const bool hasGlyphs = readable && face->num_glyphs > 0;
    if (readable)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    return hasGlyphs;
}

bool systemHasFace(const juce::String& face)
{
    // The system is scanned once per process, so fonts installed later are not found here.
    static const juce::StringArray names = juce::Font::findAllTypefaceNames();
    for (const auto& name : names)
        if (name.equalsIgnoreCase(face))
            return true;
    return false;
}

} // namespace

bool FontRegistry::registerFont(const std::string& faceName, const void* bytes, std::size_t size)
{
    if (faceName.empty() || bytes == nullptr || size == 0 || ! holdsAFont(bytes, size))
        return false;
    juce::Typeface::Ptr typeface = juce::Typeface::createSystemTypefaceFor(bytes, size);
    if (typeface == nullptr || typeface->getName().isEmpty())
        return false;
    auto& r = registered();
    std::lock_guard<std::mutex> lock(r.mutex);
    // The given name replaces an earlier entry, but emplace leaves an existing one alone: a font
    // registered as "Title" whose own family is "Foo" does not displace one already stored as
    // "foo".
    r.byName[lowerCase(faceName)] = typeface;
    r.byName.emplace(lowerCase(typeface->getName().toStdString()), typeface);
    return true;
}

juce::Font FontRegistry::find(const std::string& faceName)
{
    {
        auto& r = registered();
        // The inner block releases the lock before the system search, whose first run lists the
        // installed fonts.
        std::lock_guard<std::mutex> lock(r.mutex);
        const auto it = r.byName.find(lowerCase(faceName));
        if (it != r.byName.end())
            return juce::Font(it->second);
    }
    // JUCE substitutes another face for an unknown name without saying so; checking first lets
    // kFallbackFace be used instead.
    if (! faceName.empty() && systemHasFace(faceName))
        return juce::Font(juce::String(faceName), juce::Font().getHeight(), juce::Font::plain);
    return juce::Font(kFallbackFace, juce::Font().getHeight(), juce::Font::plain);
}

bool FontRegistry::isRegistered(const std::string& faceName)
{
    auto& r = registered();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.byName.count(lowerCase(faceName)) != 0;
}

void FontRegistry::clear()
{
    auto& r = registered();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.byName.clear();
}

} // namespace VSTGUI
