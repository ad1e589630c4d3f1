// Bitmap boxes: frames chosen by the value and set directly, strips shorter than
// the view, cross-fading neighbouring frames, the pixel hit test, hover.

#include "tests/support/ScopedUiThread.h"
#include "tests/support/ui/BitmapFixtures.h"
#include "tests/support/ui/ImageArtefact.h"
#include "tests/support/ui/ToolkitRender.h"
#include "tests/ui/widgets/DrawCalls.h"
#include "ui/toolkit/drawing/CBitmap.h"
#include "ui/widgets/controls/AbstractBitmapBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using namespace VSTGUI;
using Vudarar::AbstractBitmapBox;

// A box over a strip the test hands it, with cross-fading and the pixel hit test switchable.
class StripBox : public AbstractBitmapBox {
public:
    // The base constructor runs before strip is set and cannot reach the overrides here, so the
    // frame count is worked out in this body, once getBitmap returns the strip. The box keeps a
    // plain pointer and releases nothing.
    StripBox(const CRect& size, CBitmap* strip) : AbstractBitmapBox(size, nullptr, 0), strip(strip)
    {
        updateFrameCount();
    }

    CBitmap* getBitmap() override { return strip; }
    bool crossFadesFrames() override { return crossFade; }
    bool usesPixelHitTest() override { return pixelHitTest; }
    // Counts the call before passing it on, so the base class still does its own work for a hover
    // change.
    void hoverChanged() override
    {
        ++hoverChanges;
        AbstractBitmapBox::hoverChanged();
    }

    CBitmap* strip;
    bool crossFade = false;
    bool pixelHitTest = false;
    int hoverChanges = 0;
};

// One distinct opaque colour per frame.
std::vector<CColor> frameColours(int count)
{
    // Red rises and blue falls by 40 per frame: frame 0 is (0,100,200) and frame 3 is
    // (120,100,80).
    std::vector<CColor> colours;
    for (int i = 0; i < count; ++i)
        colours.emplace_back(static_cast<std::uint8_t>(40 * i), 100, static_cast<std::uint8_t>(200 - 40 * i), 255);
    return colours;
}

// Keeps every bitmap put into owned until TearDown. The boxes are locals of the test bodies, so
// they are gone before their strips are released, and uiThread, being a member, outlives both.
class BitmapBoxes : public testing::Test {
protected:
    CBitmap* strip(int frames, int frameHeight = 10)
    {
        CBitmap* bitmap = makeFrameStrip(20, frameHeight, frameColours(frames));
        owned.push_back(bitmap);
        return bitmap;
    }
    void TearDown() override
    {
        for (CBitmap* bitmap : owned)
            bitmap->forget();
    }

    ScopedUiThread uiThread;
    std::vector<CBitmap*> owned;
};

TEST_F(BitmapBoxes, TheValueAndSetFrameChooseTheFrame)
{
    StripBox box(CRect(0, 0, 20, 10), strip(4));
    EXPECT_EQ(box.getFrameCount(), 4);
    box.setValue(0.5f);
    EXPECT_EQ(box.getFrame(), 2);
    box.setFrame(3);
    EXPECT_EQ(box.getValue(), 1.0f);
    box.setFrame(10);
    EXPECT_EQ(box.getFrame(), 3);
    box.setFrame(-4);
    EXPECT_EQ(box.getFrame(), 0);
    EXPECT_EQ(box.getValue(), 0.0f);
    box.setValue(2.0f);
    EXPECT_EQ(box.getValue(), 1.0f) << "clamped into the range";

    // Raising the maximum lets 2.0 through the clamp, so the value now points past the last frame.
    // Frame 1 is set first to show that it survives.
    box.setMax(2.0f);
    box.setFrame(1);
    box.setValue(2.0f);
    EXPECT_EQ(box.getFrame(), 1) << "a frame beyond the strip keeps the current one";

    // Frame 2 starts 2 * 10 = 20 rows down, which is the source offset in the draw call.
    box.setFrame(2);
    EXPECT_EQ(drawCalls(box), std::vector<std::string> { "bitmap 20x40 at (0,0,20,10) from (0,20) alpha 1" });

    // With one frame there is nothing to choose between, so all three values must land on frame 0.
    StripBox single(CRect(0, 0, 20, 10), strip(1));
    for (float v : { 0.0f, 0.7f, 1.0f }) {
        single.setValue(v);
        EXPECT_EQ(single.getFrame(), 0) << v;
    }
}

TEST_F(BitmapBoxes, AStripShorterThanTheViewShowsItsTopRows)
{
    // The strip has 10 rows and the view 20, so not even one whole frame fits, yet the count must
    // still be 1. Asking for frame 5 then ends at frame 0. The draw call covers the full view,
    // while the pixels are checked on the first and last row the strip has, 0 and 9.
    CBitmap* shortStrip = strip(1, 10);
    StripBox box(CRect(0, 0, 20, 20), shortStrip);
    EXPECT_EQ(box.getFrameCount(), 1);
    for (int frame : { 0, 5 }) {
        box.setFrame(frame);
        EXPECT_EQ(box.getFrame(), 0) << frame;
        EXPECT_EQ(drawCalls(box), std::vector<std::string> { "bitmap 20x10 at (0,0,20,20) from (0,0) alpha 1" });
        const juce::Image image = renderView(box);
        ImageArtefact artefact(image, "bitmap-box-short-strip");
        EXPECT_TRUE(pixelIs(image, 5, 0, frameColours(1)[0])) << frame;
        EXPECT_TRUE(pixelIs(image, 5, 9, frameColours(1)[0])) << frame;
    }
}

TEST_F(BitmapBoxes, CrossFadingBlendsTheNeighbouringFrames)
{
    const CColor kFrame2 { 0, 0, 200, 255 };
    const CColor kFrame3 { 250, 0, 0, 255 };
    const CColor kFrame4 { 0, 250, 0, 255 };
    // Black and white fill the two frames that must stay unused, so a blend of the wrong pair
    // would show in the pixel.
    CBitmap* fiveFrames = makeFrameStrip(20, 10, { kBlackCColor, kWhiteCColor, kFrame2, kFrame3, kFrame4 });
    owned.push_back(fiveFrames);
    StripBox box(CRect(0, 0, 20, 10), fiveFrames);
    box.crossFade = true;
    // Over five frames 0.6 lies at 0.6 * 4 = 2.4: frame 2 is drawn opaque and frame 3 over it at
    // 0.4. The pixel becomes red 0.4 * 250 = 100 and blue 0.6 * 200 = 120.
    box.setValue(0.6f);
    const auto calls = drawCalls(box);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "bitmap 20x50 at (0,0,20,10) from (0,20) alpha 1");
    // Compares the beginning of the text only, because the alpha comes from float arithmetic and
    // may print with further digits after 0.4.
    EXPECT_EQ(calls[1].rfind("bitmap 20x50 at (0,0,20,10) from (0,30) alpha 0.4", 0), 0u) << calls[1];
    const juce::Image image = renderView(box);
    ImageArtefact artefact(image, "bitmap-box-cross-fade");
    EXPECT_TRUE(pixelIs(image, 10, 5, CColor(100, 0, 120, 255), 2));

    // The position is exactly 4.0, the last frame, so there is no neighbour to blend and one
    // opaque call remains.
    box.setValue(1.0f);
    EXPECT_EQ(drawCalls(box), std::vector<std::string> { "bitmap 20x50 at (0,0,20,10) from (0,40) alpha 1" });
    EXPECT_TRUE(pixelIs(renderView(box), 10, 5, kFrame4));
}

TEST_F(BitmapBoxes, CrossFadingOneFrameDrawsItAtTheBoxAlpha)
{
    StripBox box(CRect(0, 0, 20, 10), strip(1));
    box.crossFade = true;
    // The alpha must not follow the value here: 0.4 has no second frame to fade towards, and a
    // faded single frame would let the background through.
    for (float v : { 0.0f, 0.4f, 1.0f }) {
        box.setValue(v);
        EXPECT_EQ(drawCalls(box), std::vector<std::string> { "bitmap 20x10 at (0,0,20,10) from (0,0) alpha 1" }) << v;
    }
}

TEST_F(BitmapBoxes, NoBitmapDrawsNothingAndLeavesTheViewClean)
{
    StripBox box(CRect(0, 0, 20, 10), nullptr);
    EXPECT_EQ(box.getFrameCount(), 1);
    // The view is marked dirty first, so the last check proves that drawing clears the flag even
    // when there is no bitmap to draw.
    box.setDirty(true);
    EXPECT_TRUE(drawCalls(box).empty());
    EXPECT_FALSE(box.isDirty());
}

TEST_F(BitmapBoxes, ThePixelHitTestAsksTheFirstFrameOnly)
{
    // A bitmap of 10x10 in a view of 20x20 leaves a margin that belongs to the view but has no
    // pixels. One transparent pixel is punched at (2,3), and the accessor is released before the
    // box is asked anything.
    CBitmap* solid = makeSolidBitmap(10, 10, kRedCColor);
    owned.push_back(solid);
    CBitmapPixelAccess* access = CBitmapPixelAccess::create(solid);
    ASSERT_NE(access, nullptr);
    ASSERT_TRUE(access->setPosition(2, 3));
    access->setColor(kTransparentCColor);
    access->forget();

    StripBox box(CRect(100, 50, 120, 70), solid);
    box.pixelHitTest = true;
    // Points are in the parent's coordinates, so the view's origin (100,50) comes off first.
    // (102.5,53.9) becomes (2.5,3.9) and must be cut down to pixel (2,3); rounding it would pick
    // an opaque neighbour.
    const struct {
        CPoint where;
        bool hit;
    } cases[] = {
        { CPoint(105, 55), true },      // opaque pixel
        { CPoint(102.5, 53.9), false }, // the transparent pixel (2, 3)
        { CPoint(115, 55), false },     // right of the bitmap, inside the view
        { CPoint(105, 65), false },     // below the bitmap, inside the view
        { CPoint(99, 55), false },      // outside the view
    };
    for (const auto& c : cases)
        EXPECT_EQ(box.hitTest(c.where), c.hit) << c.where.x << "," << c.where.y;
    box.pixelHitTest = false;
    EXPECT_TRUE(box.hitTest(CPoint(115, 65))) << "the rectangle without the pixel test";
}

TEST_F(BitmapBoxes, HoverFollowsThePointerWhileEnabledAndFramesResetTheMouseArea)
{
    StripBox box(CRect(0, 0, 20, 10), strip(2));
    CPoint where(1, 1);
    // Entering twice is one change and leaving is the second, hence the count of 2 after three
    // calls.
    EXPECT_EQ(box.onMouseEntered(where, 0), kMouseEventHandled);
    EXPECT_EQ(box.onMouseEntered(where, 0), kMouseEventHandled);
    EXPECT_TRUE(box.hovered);
    EXPECT_EQ(box.onMouseExited(where, 0), kMouseEventHandled);
    EXPECT_EQ(box.hoverChanges, 2);
    box.hoverEnabled = false;
    box.onMouseEntered(where, 0);
    EXPECT_FALSE(box.hovered);

    // Recounting the frames also puts the mouse area back to the whole view, so a custom area has
    // to be set again after it.
    box.setMouseableArea(CRect(2, 2, 5, 5));
    box.updateFrameCount();
    EXPECT_EQ(box.getMouseableArea(), CRect(0, 0, 20, 10));
}

} // namespace
} // namespace Felu::Test
