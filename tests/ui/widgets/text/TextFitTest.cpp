/*
 * Checks that a text too wide for its room loses its middle to an ellipsis. The test passes in its
 * own measure, so results follow from character counts, not a font.
 */
#include "ui/widgets/text/TextFit.h"

#include <gtest/gtest.h>

#include <string>

namespace {
namespace TextFitTestHelpers {
// Every character (a UTF-8 lead byte) is one unit wide, the ellipsis too.
double characterWidth(const std::string& text)
{
    double width = 0.0;
    // UTF-8 continuation bytes have the top bits 10 and add nothing, so the three-byte ellipsis
    // counts as one.
    for (const char c : text)
        width += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1.0 : 0.0;
    return width;
}
} // namespace TextFitTestHelpers

TEST(TextFit, ATextThatFitsIsKeptAndALongerOneLosesItsMiddle)
{
    // The ellipsis takes one unit and the front gets the odd character: 12 leaves 11, six before
    // and five after.
    const struct {
        const char* text;
        double available;
        const char* expected;
    } cases[] = {
        { "Osc Transpose", 13.0, "Osc Transpose" },
        { "Osc Transpose", 20.0, "Osc Transpose" },
        { "Osc Transpose", 12.0, "Osc Tr\xE2\x80\xA6spose" },
        { "Osc Transpose", 9.0, "Osc \xE2\x80\xA6pose" },
        { "Osc Transpose", 2.0, "O\xE2\x80\xA6" },
        { "Osc Transpose", 1.0, "\xE2\x80\xA6" },
        { "Osc Transpose", 0.5, "" },
        { "", 0.0, "" },
        // Whole characters only: the two-byte "é" is never split.
        { "R\xC3\xA9glage fin", 6.0, "R\xC3\xA9g\xE2\x80\xA6in" },
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        Vudarar::TextFit::middleEllipsis(text, c.available, TextFitTestHelpers::characterWidth);
        EXPECT_EQ(text, c.expected) << c.text << " in " << c.available;
        EXPECT_LE(TextFitTestHelpers::characterWidth(text), c.available) << c.text;
    }
}

} // namespace
