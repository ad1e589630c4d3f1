// Skin fonts given as bytes: registered in memory under their family name while
// no font has been requested, never written to a file.

#include "tests/support/ui/BitmapFixtures.h"
#include "tests/support/ui/SkinFixtures.h"
#include "tests/support/ui/TestViews.h"
#include "tests/support/ui/ToolkitRender.h"
#include "ui/skin/GuiProperties.h"
#include "ui/toolkit/drawing/FontRegistry.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace Felu::Test {
namespace {

using namespace VSTGUI;

// Checks when a skin store accepts font bytes: before the first font request they are registered
// under the family name held in the data, after it they are refused. SetUp and TearDown both empty
// the shared FontRegistry, so a font registered by one test cannot change the outcome of another.
// TMPDIR points at a new directory while a test runs, and a directory still empty at the end shows
// that the bytes took no detour through a temporary file.
class SkinFonts : public SkinFixture {
protected:
    void SetUp() override
    {
        SkinFixture::SetUp();
        FontRegistry::clear();
        font = dejaVuSansBytes();
    }
    void TearDown() override
    {
        FontRegistry::clear();
        SkinFixture::TearDown();
    }

    std::vector<std::uint8_t> font;
    TempDir temp;
    // Declared after temp because its initialiser reads temp.str(), and members are initialised in
    // declaration order.
    ScopedEnv tmpdir { "TMPDIR", temp.str() };
};

TEST_F(SkinFonts, BytesGivenBeforeAnyFontRequestDrawByTheirFamilyName)
{
    if (font.empty())
        GTEST_SKIP() << "DejaVu Sans not found";
    EXPECT_TRUE(store().registerFontData("fonts/Shipped.ttf", font.data(), font.size()));
    EXPECT_TRUE(FontRegistry::isRegistered("DejaVu Sans"));
    // The name passed with the bytes is no alias; lookup goes by the family name alone.
    EXPECT_FALSE(FontRegistry::isRegistered("Shipped"));

    Vudarar::CFontDescEx* face = store().parseFont("DejaVu Sans-20");
    const CRect box(0, 0, 200, 60);
    auto* view = new LambdaView(box, [&](CDrawContext& c, const CRect& size) {
        c.setFillColor(kWhiteCColor);
        c.drawRect(size, kDrawFilled);
        c.setFont(face);
        c.setFontColor(kBlackCColor);
        c.drawString("Skin", size, kCenterText);
    });
    const juce::Image image = renderView(*view);
    view->forget();
    face->forget();
    EXPECT_GT(inkCount(image, box, kWhiteCColor), 0);
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

TEST_F(SkinFonts, BytesGivenAfterAFontRequestAreNotRegistered)
{
    if (font.empty())
        GTEST_SKIP() << "DejaVu Sans not found";
    // One request closes registration, even though the font it returns is released at once.
    store().parseFont("arial-12")->forget();
    EXPECT_FALSE(store().registerFontData("fonts/Late.ttf", font.data(), font.size()));
    EXPECT_FALSE(FontRegistry::isRegistered("DejaVu Sans"));
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

TEST_F(SkinFonts, BytesThatHoldNoFontRegisterNothing)
{
    const std::string junk = "not a font at all";
    EXPECT_FALSE(store().registerFontData("junk.ttf", junk.data(), junk.size()));
    EXPECT_FALSE(store().registerFontData("none.ttf", nullptr, 0));
}

} // namespace
} // namespace Felu::Test
