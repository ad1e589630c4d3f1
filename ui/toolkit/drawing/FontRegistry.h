#pragma once
// The process-wide list of fonts registered from bytes in memory (skin fonts),
// consulted before the system's fonts. UI thread.

#include <cstddef>
#include <string>

namespace juce { class Font; }

namespace VSTGUI {

class FontRegistry {
public:
    // The face used when neither a registered nor a system font has the name.
    static constexpr const char* kFallbackFace = "DejaVu Sans";

    // Makes the font in `bytes` (TrueType or OpenType) known as `faceName` and as its
    // own family name; false when the bytes hold no font. Kept in memory only.
    static bool registerFont(const std::string& faceName, const void* bytes, std::size_t size);
    // A font of `faceName` (any case) at JUCE's default height: registered first,
    // then installed on the system, then the fallback face.
    static juce::Font find(const std::string& faceName);
    static bool isRegistered(const std::string& faceName);
    // Forgets every registered font.
    static void clear();
};

} // namespace VSTGUI
