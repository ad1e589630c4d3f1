// Vector boxes: the calls a draw makes for each frame and fill combination, the
// shapes by radius and mask, the background bitmap under the fill, hover and
// value handling, copies.

#include "tests/support/ScopedUiThread.h"
#include "tests/support/ui/BitmapFixtures.h"
#include "tests/support/ui/ImageArtefact.h"
#include "tests/support/ui/RecordingDrawContext.h"
#include "tests/support/ui/ToolkitRender.h"
#include "tests/ui/widgets/DrawCalls.h"
#include "ui/toolkit/drawing/CBitmap.h"
#include "ui/widgets/controls/AbstractVectorBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using namespace VSTGUI;
using Vudarar::AbstractVectorBox;

// A box with its own set for "default" and "hover", as per-item boxes have.
class FixedVectorBox : public AbstractVectorBox {
public:
    explicit FixedVectorBox(const CRect& size) : AbstractVectorBox(size, nullptr, 0) {}

    // Compares addresses, not text, and answers null for any variant other than these two. The
    // pointers lead into the box itself, so a test can change a set between draws and the next
    // draw sees it.
    const IProperties* getProperties(const std::string& variant) override
    {
        if (&variant == &Vudarar::VARIANT_NONE)
            return &normal;
        if (&variant == &Vudarar::VARIANT_HOVER)
            return hasHoverSet ? &hover : nullptr;
        return nullptr;
    }
    void hoverChanged() override
    {
        // Counts the call and then passes it on, so the base class still does its own work.
        ++hoverChanges;
        AbstractVectorBox::hoverChanged();
    }

    IProperties normal;
    IProperties hover;
    // When false, the hover variant has no set, which is how a test reaches a draw without
    // properties.
    bool hasHoverSet = true;
    int hoverChanges = 0;
};

namespace VectorBoxTestHelpers {
const CColor kTransparent { 255, 255, 255, 0 };
} // namespace VectorBoxTestHelpers
// Frame and fill are opaque and differ in every colour channel, so a recorded colour or a pixel
// tells which of the two was used.
const CColor kFrame { 10, 200, 30, 255 };
const CColor kFill { 40, 50, 220, 255 };

TEST(VectorBoxDrawing, FrameAndFillChooseTheStyleAndShape)
{
    ScopedUiThread uiThread;
    // Mask 15 draws the frame as one shape; any other mask gives the fill first and then one
    // filled strip per chosen side. With width 3 on a 20 x 10 box, the right strip starts at 20 -
    // 3 = 17 and the bottom one at 10 - 3 = 7.
    const struct {
        const char* name;
        CColor frame;
        CColor fill;
        double width;
        // 0 gives a rectangle, -1 an ellipse, and a positive value a path with round corners.
        std::int32_t radius;
        std::int32_t mask;
        // The expected calls in drawing order. Ellipse and path entries carry no colour, so those
        // cases check shape, style and order only.
        std::vector<std::string> calls;
    } cases[] = {
        { "frame equals fill: fill only", kFill, kFill, 2, 0, 15, { "rect (0,0,20,10) filled rgba(40,50,220,255)" } },
        { "transparent fill: stroke only", kFrame, VectorBoxTestHelpers::kTransparent, 2, 0, 15,
          { "rect (0,0,20,10) stroked rgba(10,200,30,255)" } },
        { "transparent fill, width 0: nothing", kFrame, VectorBoxTestHelpers::kTransparent, 0, 0, 15, {} },
        { "both", kFrame, kFill, 1, 0, 15, { "rect (0,0,20,10) filled+stroked rgba(40,50,220,255)" } },
        { "mask 6: fill, then right and bottom strips", kFrame, kFill, 3, 0, 6,
          { "rect (0,0,20,10) filled rgba(40,50,220,255)", "rect (17,0,20,10) filled rgba(10,200,30,255)",
            "rect (0,7,20,10) filled rgba(10,200,30,255)" } },
        { "mask 9 with the frame equal to the fill: strips still drawn", kFill, kFill, 2, 0, 9,
          { "rect (0,0,20,10) filled rgba(40,50,220,255)", "rect (0,0,20,2) filled rgba(40,50,220,255)",
            "rect (0,0,2,10) filled rgba(40,50,220,255)" } },
        { "mask 0: fill only", kFrame, kFill, 2, 0, 0, { "rect (0,0,20,10) filled rgba(40,50,220,255)" } },
        { "radius -1: one ellipse", kFrame, kFill, 1, -1, 15, { "ellipse (0,0,20,10) filled+stroked" } },
        { "radius 4: round rect filled then stroked", kFrame, kFill, 1, 4, 15,
          { "path (0,0,20,10) mode 0", "path (0,0,20,10) mode 2" } },
        { "radius 4 without fill: stroked only", kFrame, VectorBoxTestHelpers::kTransparent, 1, 4, 15, { "path (0,0,20,10) mode 2" } },
    };
    for (const auto& c : cases) {
        FixedVectorBox box(CRect(0, 0, 20, 10));
        box.normal.borderColor = c.frame;
        box.normal.backgroundColor = c.fill;
        box.normal.borderWidth = c.width;
        box.normal.radius = c.radius;
        box.normal.borderMask = c.mask;
        // Set before each draw, so the clean flag checked afterwards can only come from that draw,
        // even in the case that records no call.
        box.setDirty(true);
        EXPECT_EQ(drawCalls(box), c.calls) << c.name;
        EXPECT_FALSE(box.isDirty()) << c.name << ": every draw leaves the view clean";
    }
}

TEST(VectorBoxDrawing, DrawModeIsAliasedForRectanglesAndAntiAliasedForCurves)
{
    ScopedUiThread uiThread;
    for (std::int32_t radius : { 0, -1, 3 }) {
        FixedVectorBox box(CRect(0, 0, 20, 10));
        box.normal.backgroundColor = kFill;
        box.normal.radius = radius;
        RecordingDrawContext recorder(CRect(0, 0, 20, 10));
        // The context starts in the opposite mode, so the expected one can only have been set by
        // the draw. The mode is still in force afterwards: draw() does not restore it.
        recorder.setDrawMode(radius == 0 ? kAntiAliasing : kAliasing);
        box.draw(&recorder);
        EXPECT_EQ(recorder.getDrawMode(), radius == 0 ? kAliasing : kAntiAliasing) << "radius " << radius;
    }
}

TEST(VectorBoxDrawing, TheFillCoversTheBackgroundBitmapAndAMissingSetDrawsNothing)
{
    ScopedUiThread uiThread;
    // The test holds its own reference to the bitmap and gives it back after the last draw.
    CBitmap* bitmap = makeSolidBitmap(20, 10, kRedCColor);
    FixedVectorBox box(CRect(0, 0, 20, 10));
    box.normal.backgroundBitmap = bitmap;
    box.normal.backgroundColor = kFill;
    const juce::Image covered = renderView(box);
    ImageArtefact artefact(covered, "vector-box-bitmap-covered");
    // The middle of the box, well away from the frame, so only bitmap and fill matter here.
    EXPECT_TRUE(pixelIs(covered, 10, 5, kFill));
    // The bitmap is the first call, and the fill painted after it hides it.
    EXPECT_EQ(drawCalls(box).front(), "bitmap 20x10 at (0,0,20,10) from (0,0) alpha 1");

    box.normal.backgroundColor = VectorBoxTestHelpers::kTransparent;
    const juce::Image shown = renderView(box);
    EXPECT_TRUE(pixelIs(shown, 10, 5, kRedCColor)) << "a transparent fill shows the bitmap";

    // The normal set still has its bitmap, so an empty recording also proves that a missing hover
    // set is not replaced by the normal one.
    box.hasHoverSet = false;
    box.hovered = true;
    box.setDirty(true);
    EXPECT_TRUE(drawCalls(box).empty());
    EXPECT_FALSE(box.isDirty());
    bitmap->forget();
}

TEST(VectorBoxHover, EnteringAndLeavingFlipTheVariantOnlyWhileEnabled)
{
    ScopedUiThread uiThread;
    FixedVectorBox box(CRect(0, 0, 20, 10));
    CPoint where(5, 5);
    EXPECT_EQ(&box.getVariant(), &Vudarar::VARIANT_NONE);
    // The event is reported as handled whether or not it changes anything, as the repeated enter
    // and the disabled box below show.
    EXPECT_EQ(box.onMouseEntered(where, 0), kMouseEventHandled);
    EXPECT_EQ(&box.getVariant(), &Vudarar::VARIANT_HOVER);
    EXPECT_EQ(box.getCurrentProperties(), &box.hover);
    EXPECT_EQ(box.onMouseEntered(where, 0), kMouseEventHandled);
    EXPECT_EQ(box.hoverChanges, 1) << "a second enter changes nothing";
    EXPECT_EQ(box.onMouseExited(where, 0), kMouseEventHandled);
    EXPECT_EQ(&box.getVariant(), &Vudarar::VARIANT_NONE);
    EXPECT_EQ(box.hoverChanges, 2);

    // Switched off while the pointer is outside, so the next enter must leave the flag and the
    // change count as they are.
    box.hoverEnabled = false;
    EXPECT_EQ(box.onMouseEntered(where, 0), kMouseEventHandled);
    EXPECT_FALSE(box.hovered);
    EXPECT_EQ(box.hoverChanges, 2);
}

TEST(VectorBoxValue, IsStoredUnclampedAndMarksTheViewDirty)
{
    ScopedUiThread uiThread;
    FixedVectorBox box(CRect(0, 0, 20, 10));
    // Cleared first, so that the dirty flag below can only come from setValue().
    box.setDirty(false);
    // 1.5 and, further down, -2 lie on either side of the range 0 to 1, so a clamp at either end
    // would show.
    box.setValue(1.5f);
    EXPECT_EQ(box.getValue(), 1.5f);
    EXPECT_TRUE(box.isDirty());
    box.setValue(-2.0f);
    EXPECT_EQ(box.getValue(), -2.0f);
    EXPECT_EQ(box.getMouseableArea(), CRect(0, 0, 20, 10));
}

} // namespace
} // namespace Felu::Test
