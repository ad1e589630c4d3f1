// Fonts registered from bytes, the system and fallback faces, and where drawString
// puts its ink.

#include "tests/support/ScopedUiThread.h"
#include "tests/support/ui/BitmapFixtures.h"
#include "tests/support/ui/ImageArtefact.h"
#include "tests/support/ui/TestViews.h"
#include "tests/support/ui/ToolkitRender.h"
#include "ui/toolkit/drawing/CFontDesc.h"
#include "ui/toolkit/drawing/FontRegistry.h"

#include <gtest/gtest.h>

#include <string>

using namespace VSTGUI;

namespace Felu::Test {
namespace {

// All renderings share one size, so widths and images of different faces can be compared directly.
constexpr double kTextSize = 12.0;

// The registry is static and outlives a single test, so the fixture empties it after each one; a
// face left registered could change what a later test draws.
class ToolkitFonts : public testing::Test {
protected:
    void TearDown() override { FontRegistry::clear(); }

    // The string's width and rendering in `face`, black on white.
    static juce::Image renderText(const std::string& face, const std::string& text, const CRect& box,
                                  CHoriTxtAlign align, double* width = nullptr)
    {
        // The lambda holds references to the parameters, which is enough because the view is
        // rendered and given up before this function returns. Its size, 200 by 60, is the area the
        // tests scan for ink.
        auto* view = new LambdaView(CRect(0, 0, 200, 60), [&](CDrawContext& c, const CRect& size) {
            c.setFillColor(kWhiteCColor);
            // The white fill covers the whole view, so a pixel of another colour counts as ink
            // later.
            c.drawRect(size, kDrawFilled);
            CFontDesc* font = new CFontDesc(face, kTextSize);
            c.setFont(font);
            // The local reference ends here, so the drawing and measuring below rely on the font
            // reference the context holds.
            font->forget();
            c.setFontColor(kBlackCColor);
            c.drawString(text, box, align);
            if (width != nullptr)
                *width = c.getStringWidth(text);
        });
        juce::Image image = renderView(*view);
        view->forget();
        return image;
    }

    // Both images must have the same size, since only the first one's bounds are walked;
    // renderText's fixed view size gives that.
    static bool sameImages(const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                    return false;
        return true;
    }

    // As a member it is destroyed after TearDown, so the registry is still cleared under it.
    ScopedUiThread uiThread;
};

TEST_F(ToolkitFonts, AFontRegisteredFromBytesDrawsUnderItsNameInAnyCase)
{
    const auto bytes = dejaVuSansBytes();
    ASSERT_FALSE(bytes.empty()) << "DejaVu Sans is not installed (fonts-dejavu-core)";
    ASSERT_TRUE(FontRegistry::registerFont("Junge", bytes.data(), bytes.size()));
    EXPECT_TRUE(FontRegistry::isRegistered("JUNGE"));

    const CRect box(10, 10, 190, 50);
    double registeredWidth = 0, lowerWidth = 0, systemWidth = 0;
    const juce::Image registered = renderText("Junge", "Hello Junge", box, kLeftText, &registeredWidth);
    const juce::Image lower = renderText("junge", "Hello Junge", box, kLeftText, &lowerWidth);
    const juce::Image system = renderText("DejaVu Sans", "Hello Junge", box, kLeftText, &systemWidth);
    ImageArtefact artefact(registered, "fonts-junge");
    // Two blank images would also be equal, so some ink is required before the images are
    // compared.
    EXPECT_GT(inkCount(registered, box, kWhiteCColor), 0);
    EXPECT_DOUBLE_EQ(registeredWidth, lowerWidth);
    EXPECT_DOUBLE_EQ(registeredWidth, systemWidth);
    EXPECT_TRUE(sameImages(registered, lower));
    EXPECT_TRUE(sameImages(registered, system));
    // The entry is found by its registered name but reports the name stored in the font data.
    EXPECT_EQ(FontRegistry::find("junge").getTypefaceName().toStdString(), "DejaVu Sans");
}

TEST_F(ToolkitFonts, BytesThatHoldNoFontAreRefused)
{
    const std::string notAFont = "certainly not a font file";
    EXPECT_FALSE(FontRegistry::registerFont("Broken", notAFont.data(), notAFont.size()));
    // A null pointer with size 0 must be refused as well, without a crash.
    EXPECT_FALSE(FontRegistry::registerFont("Empty", nullptr, 0));
    EXPECT_FALSE(FontRegistry::isRegistered("Broken"));
}

TEST_F(ToolkitFonts, AnUnknownFaceFallsBackToDejaVuSans)
{
    double unknownWidth = 0, fallbackWidth = 0;
    const CRect box(10, 10, 190, 50);
    renderText("No Such Face Anywhere", "Fallback width", box, kLeftText, &unknownWidth);
    renderText(FontRegistry::kFallbackFace, "Fallback width", box, kLeftText, &fallbackWidth);
    // Both widths start at 0, so without this check two measurements that never ran would count as
    // equal.
    EXPECT_GT(fallbackWidth, 0);
    EXPECT_DOUBLE_EQ(unknownWidth, fallbackWidth);
}

TEST_F(ToolkitFonts, DrawStringCentresTheTextVerticallyAndAlignsItHorizontally)
{
    // The box's centre is (100, 30). The ink's middle must lie at y 29 to 31; its left edge at 18
    // to 22 when left aligned, its middle at 99 to 101 when centred, its right edge at 178 to 182
    // when right aligned.
    const CRect box(20, 10, 180, 50);
    const struct {
        CHoriTxtAlign align;
        const char* name;
    } cases[] = { { kLeftText, "left" }, { kCenterText, "centre" }, { kRightText, "right" } };
    constexpr double kEdgeTolerance = 2.0; // the glyphs' side bearings
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const juce::Image image = renderText(FontRegistry::kFallbackFace, "[Hx]", box, c.align);
        ImageArtefact artefact(image, std::string("fonts-align-") + c.name);
        // The whole view is scanned, not just the box, so ink that strays outside the box moves
        // the bounds and fails the checks.
        const CRect ink = inkBounds(image, CRect(0, 0, 200, 60), kWhiteCColor);
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_NEAR((ink.top + ink.bottom) / 2, box.getCenter().y, 1.0);
        if (c.align == kLeftText) {
            EXPECT_NEAR(ink.left, box.left, kEdgeTolerance);
        } else if (c.align == kCenterText) {
            EXPECT_NEAR((ink.left + ink.right) / 2, box.getCenter().x, 1.0);
        } else {
            EXPECT_NEAR(ink.right, box.right, kEdgeTolerance);
        }
    }
}

TEST_F(ToolkitFonts, DrawStringNeverCutsTextWiderThanItsRectangle)
{
    const CRect narrow(10, 10, 30, 50);
    const juce::Image image = renderText(FontRegistry::kFallbackFace, "A long line of text", narrow, kLeftText);
    const CRect ink = inkBounds(image, CRect(0, 0, 200, 60), kWhiteCColor);
    // The rectangle ends at x 30, so ink must reach beyond 70; text clipped to the rectangle would
    // stop at 30.
    EXPECT_GT(ink.right, narrow.right + 40);
}

} // namespace
} // namespace Felu::Test
