// Pixels drawn by the JUCE draw context: integer fills of rectangles and lines,
// arcs, bitmaps, alpha, clipping by containers, paths, gradients and transforms.

#include "tests/support/ScopedUiThread.h"
#include "tests/support/ui/BitmapFixtures.h"
#include "tests/support/ui/ImageArtefact.h"
#include "tests/support/ui/RecordingDrawContext.h"
#include "tests/support/ui/TestViews.h"
#include "tests/support/ui/ToolkitRender.h"
#include "ui/toolkit/drawing/BitmapFilter.h"
#include "ui/toolkit/drawing/CBitmap.h"
#include "ui/toolkit/drawing/CFontDesc.h"
#include "ui/toolkit/drawing/CGradient.h"
#include "ui/toolkit/drawing/CGraphicsPath.h"
#include "ui/toolkit/drawing/COffscreenContext.h"
#include "ui/toolkit/views/CViewContainer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace VSTGUI;

namespace Felu::Test {
namespace {

// Draws small scenes and checks single pixels, which pins down the draw context's rules for edges,
// clipping and bad input. Many tests pass a painter to renderScene, which runs it over black
// inside a LambdaView and returns the image for pixelIs and inkCount. Others build a container
// tree, log calls with a recording context or draw offscreen. Filled rectangles cover the cells
// from left and top up to, but not including, right and bottom. Toolkit objects are reference
// counted: a test forgets what it creates, while a view added to a container is released with it.
constexpr CColor kBlack = kBlackCColor;
constexpr CColor kWhite = kWhiteCColor;
constexpr CColor kRed = kRedCColor;
constexpr int kLitTolerance = 40; // anti-aliased edges of path strokes

// One expected pixel. The default tolerance of 0 asks for the exact colour, which suits integer
// fills; strokes along curves need a wider one.
struct Probe {
    int x;
    int y;
    CColor color;
    int tolerance = 0;
};

// A scene with its size, its painter and the cells to look at. Probes are placed beside a shape as
// well as on it, because a shape drawn one cell too large would pass if only its inside were
// checked.
struct PixelCase {
    const char* name;
    int width;
    int height;
    LambdaView::Painter paint;
    std::vector<Probe> probes;
};

// Leaves the fill colour black, so a painter that runs afterwards has to set its own before it
// fills.
void fillBlack(CDrawContext& context, const CRect& size)
{
    context.setFillColor(kBlack);
    context.drawRect(size, kDrawFilled);
}

void strokeWhite(CDrawContext& context, const CRect& rect)
{
    context.setFrameColor(kWhite);
    context.drawRect(rect, kDrawStroked);
}

// The view keeps the outer lambda, so paint is captured by value and not by reference. The
// returned juce::Image shares ownership of its pixels and stays valid after the view is released.
juce::Image renderScene(int width, int height, LambdaView::Painter paint)
{
    auto* view = new LambdaView(CRect(0, 0, width, height), [paint](CDrawContext& context, const CRect& size) {
        fillBlack(context, size);
        paint(context, size);
    });
    juce::Image image = renderView(*view);
    view->forget();
    return image;
}

class ToolkitDrawing : public testing::Test {
protected:
    ScopedUiThread uiThread;
};

TEST_F(ToolkitDrawing, PaintsTheExpectedCellsForEachPrimitive)
{
    const CRect arcBox(10, 10, 90, 90); // radius 40 around (50, 50)
    const PixelCase cases[] = {
        { "filled rectangle", 40, 30,
          [](CDrawContext& c, const CRect&) { c.setFillColor(kRed); c.drawRect(CRect(10, 10, 30, 20), kDrawFilled); },
          { { 10, 10, kRed }, { 29, 19, kRed }, { 30, 10, kBlack }, { 9, 10, kBlack }, { 10, 20, kBlack },
            { 29, 9, kBlack } } },
        { "stroked frame on its border cells", 40, 30,
          [](CDrawContext& c, const CRect&) { strokeWhite(c, CRect(10, 10, 30, 20)); },
          { { 10, 10, kWhite }, { 29, 10, kWhite }, { 10, 19, kWhite }, { 29, 19, kWhite }, { 20, 10, kWhite },
            { 20, 19, kWhite }, { 11, 11, kBlack }, { 20, 15, kBlack }, { 28, 18, kBlack }, { 30, 10, kBlack },
            { 10, 20, kBlack }, { 9, 15, kBlack } } },
        { "three insets give three nested frames", 50, 50,
          [](CDrawContext& c, const CRect&) {
              // The left sides fall on x 10, 11 and 12, and the right sides on 39, 38 and 37,
              // because the right edge at 40 is outside. A stroke that was too wide or shifted by
              // half a cell would light 13 or 36.
              CRect r(10, 10, 40, 40);
              for (int i = 0; i < 3; ++i) {
                  strokeWhite(c, r);
                  r.inset(1, 1);
              }
          },
          { { 10, 25, kWhite }, { 11, 25, kWhite }, { 12, 25, kWhite }, { 13, 25, kBlack }, { 39, 25, kWhite },
            { 38, 25, kWhite }, { 37, 25, kWhite }, { 36, 25, kBlack }, { 25, 12, kWhite }, { 25, 13, kBlack },
            { 9, 25, kBlack }, { 40, 25, kBlack } } },
        { "lines leave out their end cell", 30, 30,
          [](CDrawContext& c, const CRect&) {
              // A line lights its start cell and stops short of its end, so 5 to 15 covers x 5 to
              // 14. The third line runs backwards and covers 15 down to 6, which shows that the
              // missing cell follows the direction of drawing and not the larger coordinate.
              c.setFrameColor(kWhite);
              c.drawLine(CPoint(5, 5), CPoint(15, 5));
              c.drawLine(CPoint(20, 5), CPoint(20, 15));
              c.drawLine(CPoint(15, 25), CPoint(5, 25));
          },
          { { 5, 5, kWhite }, { 14, 5, kWhite }, { 15, 5, kBlack }, { 4, 5, kBlack }, { 5, 6, kBlack },
            { 20, 5, kWhite }, { 20, 14, kWhite }, { 20, 15, kBlack }, { 15, 25, kWhite }, { 6, 25, kWhite },
            { 5, 25, kBlack } } },
        { "dashed lines alternate two cells on, two off", 20, 10,
          [](CDrawContext& c, const CRect&) {
              // Counted from the start of the line, cells 0, 1, 4, 5, 8 and 9 are lit and 2, 3, 6
              // and 7 are not. Cell 10 is dark because it is the end cell.
              c.setFrameColor(kWhite);
              c.setLineStyle(kLineOnOffDash);
              c.drawLine(CPoint(0, 5), CPoint(10, 5));
          },
          { { 0, 5, kWhite }, { 1, 5, kWhite }, { 2, 5, kBlack }, { 3, 5, kBlack }, { 4, 5, kWhite },
            { 7, 5, kBlack }, { 8, 5, kWhite }, { 9, 5, kWhite }, { 10, 5, kBlack } } },
        { "arc 210 to 150 sweeps 300 degrees round the top", 100, 100,
          [arcBox](CDrawContext& c, const CRect&) {
              // The 60 degrees left out, from 150 to 210, are centred on the bottom. The stroke is
              // 4 wide on a radius of 40, so a full circle would light (50, 89) and (50, 90); both
              // must stay black.
              c.setFrameColor(kWhite);
              c.setLineWidth(4);
              c.drawArc(arcBox, 210, 150, kDrawStroked);
          },
          { { 50, 10, kWhite, kLitTolerance }, { 90, 50, kWhite, kLitTolerance }, { 10, 50, kWhite, kLitTolerance },
            { 50, 90, kBlack }, { 50, 89, kBlack } } },
        { "arc 360 to 75 lights the left of twelve o'clock only", 100, 100,
          [arcBox](CDrawContext& c, const CRect&) {
              // The lit probe (43, 11) lies about 10 degrees left of the top, and its mirror image
              // (57, 11) must be dark. Nine and three o'clock are dark too, so the arc is neither
              // a sweep of 75 degrees to the right nor a long one round the left.
              c.setFrameColor(kWhite);
              c.setLineWidth(4);
              c.drawArc(arcBox, 360, 75, kDrawStroked);
          },
          { { 43, 11, kWhite, kLitTolerance }, { 57, 11, kBlack }, { 10, 50, kBlack }, { 90, 50, kBlack } } },
        { "a frame strip drawn from (0, 2h) shows frame 2", 20, 10,
          [](CDrawContext& c, const CRect&) {
              // Four frames of 20 x 10 lie one below the other. An offset of 20 skips two of them,
              // red and green, and the third, blue, fills the target.
              CBitmap* strip = makeFrameStrip(20, 10, { kRed, kGreenCColor, kBlueCColor, kWhite });
              strip->draw(&c, CRect(0, 0, 20, 10), CPoint(0, 20));
              strip->forget();
          },
          { { 0, 0, kBlueCColor }, { 19, 9, kBlueCColor }, { 10, 5, kBlueCColor } } },
        { "a bitmap is drawn unscaled and cut to itself", 30, 30,
          [](CDrawContext& c, const CRect&) {
              // Reading starts at (4, 4) of an 8 x 8 bitmap, so 4 cells remain each way and land
              // on 5 to 8. The rest of the 20 x 20 target keeps its background; the bitmap is
              // neither stretched nor repeated.
              CBitmap* solid = makeSolidBitmap(8, 8, kRed);
              solid->draw(&c, CRect(5, 5, 25, 25), CPoint(4, 4));
              solid->forget();
          },
          { { 5, 5, kRed }, { 8, 8, kRed }, { 9, 9, kBlack }, { 4, 5, kBlack } } },
        { "points fill one cell", 10, 10,
          [](CDrawContext& c, const CRect&) { c.drawPoint(CPoint(3, 4), kRed); },
          { { 3, 4, kRed }, { 4, 4, kBlack }, { 3, 5, kBlack } } },
    };
    // The probes use EXPECT and the trace carries the case name, so one run reports the failures
    // of all cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const juce::Image image = renderScene(c.width, c.height, c.paint);
        ImageArtefact artefact(image, std::string("drawing-") + c.name);
        for (const auto& probe : c.probes)
            EXPECT_TRUE(pixelIs(image, probe.x, probe.y, probe.color, probe.tolerance));
    }
}

TEST_F(ToolkitDrawing, HalfAlphaWhiteOverBlackIsMidGrey)
{
    const juce::Image image = renderScene(4, 4, [](CDrawContext& c, const CRect& size) {
        c.setGlobalAlpha(0.5f);
        c.setFillColor(kWhite);
        c.drawRect(size, kDrawFilled);
    });
    const int grey = image.getPixelAt(1, 1).getRed();
    // Half of 255 is 127.5, so rounding either way is accepted.
    EXPECT_TRUE(grey == 127 || grey == 128) << grey;
}

TEST_F(ToolkitDrawing, DrawsNothingForEmptySweepsAndNonFiniteCoordinates)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const juce::Image image = renderScene(60, 60, [](CDrawContext& c, const CRect&) {
        c.setFrameColor(kWhite);
        c.setFillColor(kWhite);
        c.setLineWidth(4);
        // Equal angles give no sweep. The next call spans 30 to 390, a difference of 360, and that
        // too counts as empty and not as a full circle.
        c.drawArc(CRect(10, 10, 50, 50), 90, 90, kDrawStroked);
        c.drawArc(CRect(10, 10, 50, 50), 30, 390, kDrawFilled);
        // From here on each call has one coordinate that is NaN or infinite, and that one value
        // must suppress the whole primitive. The polygon has two good points out of three, and the
        // bitmap has a good target rectangle with only its source offset spoiled.
        c.drawRect(CRect(nan, 0, 10, 10), kDrawFilled);
        c.drawRect(CRect(0, 0, inf, 10), kDrawStroked);
        c.drawLine(CPoint(0, nan), CPoint(10, 10));
        c.drawPoint(CPoint(inf, 1), kWhite);
        c.drawEllipse(CRect(0, 0, nan, 10), kDrawFilled);
        c.drawPolygon({ CPoint(0, 0), CPoint(nan, 5), CPoint(10, 10) }, kDrawFilled);
        c.drawString("text", CRect(nan, 0, 50, 20));
        CBitmap* solid = makeSolidBitmap(8, 8, kWhite);
        solid->draw(&c, CRect(0, 0, 8, 8), CPoint(nan, 0));
        solid->forget();
    });
    ImageArtefact artefact(image, "drawing-nothing");
    EXPECT_EQ(inkCount(image, CRect(0, 0, 60, 60), kBlack), 0);
}

TEST_F(ToolkitDrawing, ContainersClipTheirChildren)
{
    // A container at (10,10)-(30,30) in a 40 x 40 black view; one child reaches
    // outside it, another widens its clip before filling everything.
    auto* outer = new CViewContainer(CRect(0, 0, 40, 40));
    outer->setBackgroundColor(kBlack);
    auto* inner = new CViewContainer(CRect(10, 10, 30, 30));
    // A transparent container paints no background, so the cells its children leave alone still
    // show the black of outer.
    inner->setTransparency(true);
    // Child positions are relative to the container, so this view spans (5, 5) to (18, 18) in the
    // image. Clipping leaves (10, 10) to (18, 18), which is why (17, 17) is white and (9, 9) stays
    // black.
    inner->addView(new LambdaView(CRect(-5, -5, 8, 8), [](CDrawContext& c, const CRect& size) {
        c.setFillColor(kWhite);
        c.drawRect(size, kDrawFilled);
    }));
    // The view is 3 cells wide, but its painter widens the clip and draws at y 12, above its own
    // top of 15. The bar lands on row 22 and runs from x 10 to 29: a view may draw past its own
    // bounds, but not past those of its container.
    inner->addView(new LambdaView(CRect(15, 15, 18, 18), [](CDrawContext& c, const CRect&) {
        c.setClipRect(CRect(-100, -100, 100, 100));
        c.setFillColor(kRed);
        c.drawRect(CRect(-100, 12, 100, 13), kDrawFilled);
    }));
    outer->addView(inner);
    const juce::Image image = renderView(*outer);
    ImageArtefact artefact(image, "drawing-clipped-children");
    EXPECT_TRUE(pixelIs(image, 10, 10, kWhite));
    EXPECT_TRUE(pixelIs(image, 17, 17, kWhite));
    EXPECT_TRUE(pixelIs(image, 9, 9, kBlack));
    EXPECT_TRUE(pixelIs(image, 9, 12, kBlack));
    EXPECT_TRUE(pixelIs(image, 20, 22, kRed)); // widened inside the container
    EXPECT_TRUE(pixelIs(image, 10, 22, kRed));
    EXPECT_TRUE(pixelIs(image, 29, 22, kRed));
    EXPECT_TRUE(pixelIs(image, 9, 22, kBlack));
    EXPECT_TRUE(pixelIs(image, 30, 22, kBlack));
    EXPECT_EQ(inkCount(image, CRect(0, 0, 40, 10), kBlack), 0);
    EXPECT_EQ(inkCount(image, CRect(0, 0, 10, 40), kBlack), 0);
    outer->forget();
}

TEST_F(ToolkitDrawing, TheRecordingContextLogsTheSameScene)
{
    auto* outer = new CViewContainer(CRect(0, 0, 40, 40));
    outer->setBackgroundColor(kBlack);
    auto* inner = new CViewContainer(CRect(10, 10, 30, 30));
    inner->setTransparency(true);
    // The painter works in the container's coordinates while the log is in those of the whole
    // scene, so (5, 5) is recorded as (15, 15). The clip in the log is the child's own area,
    // narrower than the container's.
    inner->addView(new LambdaView(CRect(5, 5, 10, 10), [](CDrawContext& c, const CRect& size) {
        c.setFillColor(kWhite);
        c.drawRect(size, kDrawFilled);
        c.setFrameColor(kRed);
        c.drawLine(CPoint(5, 5), CPoint(9, 5));
    }));
    outer->addView(inner);
    RecordingDrawContext context(CRect(0, 0, 40, 40));
    outer->draw(&context);
    // The inner container is missing from the list because it is transparent. The line is logged
    // with the end point it was given, 9 + 10 = 19, with no cell taken off.
    const std::vector<std::string> expected = {
        "rect (0,0,40,40) filled rgba(0,0,0,255) clip (0,0,40,40)",
        "rect (15,15,20,20) filled rgba(255,255,255,255) clip (15,15,20,20)",
        "line (15,15)-(19,15) rgba(255,0,0,255) clip (15,15,20,20)",
    };
    EXPECT_EQ(context.calls, expected);
    outer->forget();
}

TEST_F(ToolkitDrawing, ALinearGradientRunsFromItsFirstToItsLastColour)
{
    const juce::Image image = renderScene(100, 10, [](CDrawContext& c, const CRect& size) {
        CGradient* gradient = CGradient::create(0, 1, kRed, kBlueCColor);
        CGraphicsPath* path = c.createGraphicsPath();
        path->addRect(size);
        // Both points have the same y, so the colour changes with x alone and one row of probes is
        // enough.
        c.fillLinearGradient(*path, *gradient, CPoint(0, 0), CPoint(100, 0));
        path->forget();
        gradient->forget();
    });
    ImageArtefact artefact(image, "drawing-gradient");
    constexpr int tolerance = 6; // one pixel's step along the ramp
    EXPECT_TRUE(pixelIs(image, 0, 5, kRed, tolerance));
    EXPECT_TRUE(pixelIs(image, 99, 5, kBlueCColor, tolerance));
}

TEST_F(ToolkitDrawing, ATransformGuardAppliesOnlyWhileItLives)
{
    CGraphicsTransform before;
    CGraphicsTransform after;
    const juce::Image image = renderScene(40, 10, [&](CDrawContext& c, const CRect&) {
        before = c.getCurrentTransform();
        {
            // Red is shifted to x 20 to 29 while the guard lives, and green is drawn afterwards at
            // 0 to 9. Were the shift to outlast the block, green would cover the red at x 25 and
            // leave x 5 black.
            CDrawContext::Transform guard(c, CGraphicsTransform().translate(20, 0));
            c.setFillColor(kRed);
            c.drawRect(CRect(0, 0, 10, 10), kDrawFilled);
        }
        after = c.getCurrentTransform();
        c.setFillColor(kGreenCColor);
        c.drawRect(CRect(0, 0, 10, 10), kDrawFilled);
    });
    EXPECT_TRUE(before == after);
    EXPECT_TRUE(pixelIs(image, 25, 5, kRed));
    EXPECT_TRUE(pixelIs(image, 5, 5, kGreenCColor));
    EXPECT_TRUE(pixelIs(image, 15, 5, kBlack));
}

TEST_F(ToolkitDrawing, ATextOutlinePathFillsInsideTheGlyphOnly)
{
    CRect glyphBounds;
    const juce::Image image = renderScene(80, 80, [&](CDrawContext& c, const CRect&) {
        CFontDesc font("DejaVu Sans", 48);
        CGraphicsPath* path = c.createGraphicsPath();
        path->addString("I", font, CPoint(20, 60));
        // Taken inside the painter, where the path exists. renderScene has finished painting when
        // it returns, so the value can be read below.
        glyphBounds = path->getBoundingBox();
        c.setFillColor(kWhite);
        c.drawGraphicsPath(*path, CDrawContext::kPathFilledEvenOdd);
        path->forget();
    });
    ImageArtefact artefact(image, "drawing-text-path");
    ASSERT_FALSE(glyphBounds.isEmpty());
    // The outline has fractional bounds, and a partly covered cell may be lit by anti-aliasing.
    // Rounding outwards allows for that: 22.3 to 26.7 would become 22 to 27.
    CRect allowed = glyphBounds;
    allowed.left = std::floor(allowed.left);
    allowed.top = std::floor(allowed.top);
    allowed.right = std::ceil(allowed.right);
    allowed.bottom = std::ceil(allowed.bottom);
    const CRect ink = inkBounds(image, CRect(0, 0, 80, 80), kBlack);
    // Asks for some ink first, because the bounds of a blank image would say nothing about the
    // glyph.
    EXPECT_GT(inkCount(image, allowed, kBlack), 0);
    EXPECT_GE(ink.left, allowed.left);
    EXPECT_GE(ink.top, allowed.top);
    EXPECT_LE(ink.right, allowed.right);
    EXPECT_LE(ink.bottom, allowed.bottom);
}

TEST_F(ToolkitDrawing, OffscreenPointsWriteTheirPixelInsideTheClip)
{
    COffscreenContext* context = COffscreenContext::create(nullptr, 8, 8);
    ASSERT_NE(context, nullptr);
    context->beginDraw();
    context->drawPoint(CPoint(2, 3), kRed);
    context->setClipRect(CRect(0, 0, 4, 4));
    // (6, 6) lies outside the 4 x 4 clip and must leave no trace. The count of one below is the
    // point drawn before the clip was set.
    context->drawPoint(CPoint(6, 6), kRed);
    context->endDraw();
    // The image is reached through the context's bitmap, so the context is released only after the
    // checks.
    const juce::Image& image = context->getBitmap()->getPlatformBitmap();
    EXPECT_TRUE(pixelIs(image, 2, 3, kRed));
    EXPECT_EQ(inkCount(image, CRect(0, 0, 8, 8), kTransparentCColor), 1);
    context->forget();
}

TEST_F(ToolkitDrawing, OffscreenContextsRefuseBadSizes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The limit of 16384 applies to pixels after scaling: 10000 at a scale of 2 makes 20000 and is
    // refused, although 10000 by itself is within it.
    const struct {
        double width, height, scale;
        bool accepted;
    } cases[] = {
        { 1, 1, 1, true }, { 16384, 1, 1, true }, { 0, 10, 1, false }, { 10, -1, 1, false },
        { 16385, 1, 1, false }, { 10000, 1, 2, false }, { nan, 10, 1, false }, { 10, 10, 0, false },
    };
    for (const auto& c : cases) {
        COffscreenContext* context = COffscreenContext::create(nullptr, c.width, c.height, c.scale);
        EXPECT_EQ(context != nullptr, c.accepted) << c.width << " x " << c.height << " at " << c.scale;
        // A refusal returns null, so there is something to inspect and release only for accepted
        // sizes.
        if (context != nullptr) {
            EXPECT_TRUE(context->getBitmap()->isLoaded());
            context->forget();
        }
    }
}

TEST_F(ToolkitDrawing, ABoxBlurOfRadiusOneSpreadsAPixelOverItsNeighbours)
{
    CBitmap* bitmap = makeSolidBitmap(5, 5, kBlack);
    CBitmapPixelAccess* access = CBitmapPixelAccess::create(bitmap);
    ASSERT_TRUE(access->setPosition(2, 2));
    access->setColor(kWhite);
    // The accessor is released before the same bitmap goes to the filter as its input.
    access->forget();

    BitmapFilter* blur = BitmapFilter::create(BitmapFilter::kBoxBlur);
    ASSERT_NE(blur, nullptr);
    EXPECT_TRUE(blur->setProperty(BitmapFilter::kRadius, 1.0));
    EXPECT_TRUE(blur->setProperty(BitmapFilter::kInputBitmap, bitmap));
    EXPECT_TRUE(blur->run());
    blur->forget();

    // No output bitmap was set, so the result is read from the input: the blur works in place.
    const juce::Image& image = bitmap->getPlatformBitmap();
    ImageArtefact artefact(image, "drawing-box-blur");
    const CColor ninth(28, 28, 28); // 255 / 9
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            // A radius of 1 averages a 3 x 3 block, so the nine cells around (2, 2) each see the
            // white pixel once and the outer ring never does. The tolerance of 1 allows for
            // rounding 28.33.
            const bool neighbour = std::abs(x - 2) <= 1 && std::abs(y - 2) <= 1;
            EXPECT_TRUE(pixelIs(image, x, y, neighbour ? ninth : kBlack, 1)) << x << "," << y;
        }
    bitmap->forget();
}

TEST_F(ToolkitDrawing, UnknownFiltersAndPropertiesAreRefused)
{
    EXPECT_EQ(BitmapFilter::create("Sharpen"), nullptr);
    BitmapFilter* blur = BitmapFilter::create(BitmapFilter::kBoxBlur);
    EXPECT_FALSE(blur->setProperty("Strength", 1.0));
    EXPECT_FALSE(blur->run()); // no input bitmap
    CBitmap* bitmap = makeSolidBitmap(3, 3, kBlack);
    blur->setProperty(BitmapFilter::kInputBitmap, bitmap);
    // The result of setProperty is not looked at here; the test asks only that run() refuses a
    // radius above the maximum. An input is set by now, so the missing bitmap cannot be the cause.
    blur->setProperty(BitmapFilter::kRadius, BitmapFilter::kMaxRadius + 1.0);
    EXPECT_FALSE(blur->run());
    blur->forget();
    bitmap->forget();
}

} // namespace
} // namespace Felu::Test
