/*
 * Makes plain-coloured bitmaps through the toolkit's CBitmap, and reads the bytes of a font file
 * that fontconfig locates. Both bitmap builders return the new object even when it has no pixels
 * to fill, so a caller tells that case by isLoaded and not by a null pointer. The font reader
 * answers an empty vector when no path is found.
 */
#include "tests/support/ui/BitmapFixtures.h"

#include "ui/toolkit/drawing/CBitmap.h"

#include <juce_graphics/juce_graphics.h>

#include <fontconfig/fontconfig.h>

#include <fstream>
#include <iterator>
#include <string>

namespace Felu::Test {
namespace {

juce::Colour toJuce(const VSTGUI::CColor& c) { return juce::Colour(c.red, c.green, c.blue, c.alpha); }

} // namespace

VSTGUI::CBitmap* makeSolidBitmap(int width, int height, const VSTGUI::CColor& color)
{
    auto* bitmap = new VSTGUI::CBitmap(width, height);
    if (bitmap->isLoaded())
        bitmap->getPlatformBitmap().clear(bitmap->getPlatformBitmap().getBounds(), toJuce(color));
    return bitmap;
}

VSTGUI::CBitmap* makeFrameStrip(int width, int frameHeight, const std::vector<VSTGUI::CColor>& colours)
{
    // Three colours with a frameHeight of 10 make a bitmap 30 high, and frame 2 fills rows 20 to
    // 29.
    auto* bitmap = new VSTGUI::CBitmap(width, frameHeight * static_cast<int>(colours.size()));
    if (! bitmap->isLoaded())
        return bitmap;
    for (std::size_t i = 0; i < colours.size(); ++i)
        bitmap->getPlatformBitmap().clear({ 0, static_cast<int>(i) * frameHeight, width, frameHeight },
                                          toJuce(colours[i]));
    return bitmap;
}

std::vector<std::uint8_t> dejaVuSansBytes()
{
    std::string path;
    if (FcConfig* config = FcInitLoadConfigAndFonts()) {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans:style=Book"));
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        // FcFontMatch answers the closest font it has, which may be another family. The family
        // name is therefore compared before the file is accepted.
        if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
            FcChar8* file = nullptr;
            FcChar8* family = nullptr;
            // Both strings belong to match, so the path is copied into a std::string before the
            // pattern is destroyed.
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
                FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
                std::string(reinterpret_cast<const char*>(family)) == "DejaVu Sans")
                path = reinterpret_cast<const char*>(file);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
        FcConfigDestroy(config);
    }
    if (path.empty())
        return {};
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

} // namespace Felu::Test
