/*
 * Turns a face name, point size and style bits into a JUCE font on each call, so a changed setter
 * shows at the next draw.
 */
#include "ui/toolkit/drawing/CFontDesc.h"

#include "ui/toolkit/drawing/FontRegistry.h"

#include <juce_graphics/juce_graphics.h>

namespace VSTGUI {

juce::Font CFontDesc::getPlatformFont() const
{
    juce::Font font = FontRegistry::find(name).withPointHeight(static_cast<float>(size));
    int juceStyle = juce::Font::plain;
    // kStrikethroughFace is not handled here: JuceDrawContext::drawString paints that line itself.
    if ((style & kBoldFace) != 0)
        juceStyle |= juce::Font::bold;
    if ((style & kItalicFace) != 0)
        juceStyle |= juce::Font::italic;
    if ((style & kUnderlineFace) != 0)
        juceStyle |= juce::Font::underlined;
    if (juceStyle != juce::Font::plain) // a new style looks the face up again by name
        font.setStyleFlags(juceStyle);
    return font;
}

bool CFontDesc::isTypeOf(IdStringPtr className) const
{
    return sameName(className, "CFontDesc") || CBaseObject::isTypeOf(className);
}

} // namespace VSTGUI
