// Skinned containers: the order of colour, borders, bitmaps, overlay and
// children; transparency, polygons, stretching; borders over children in pixels;
// the disabled background; hover and unclaimed presses.

#include "tests/support/ScopedUiThread.h"
#include "tests/support/ui/BitmapFixtures.h"
#include "tests/support/ui/RecordingDrawContext.h"
#include "tests/support/ui/TestViews.h"
#include "tests/support/ui/ToolkitRender.h"
#include "tests/ui/widgets/DrawCalls.h"
#include "ui/toolkit/drawing/CBitmap.h"
#include "ui/widgets/containers/OverlayedContainer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using namespace VSTGUI;
using Vudarar::OverlayedContainer;

namespace OverlayedContainerTestHelpers {
// Checks a skinned container at two levels: as a list of recorded drawing calls, which pins the
// order of the layers, and as rendered pixels, which show what ends up visible. TestContainer
// answers the skin getters from public fields, so a test changes a field and the next draw uses
// it. Scene wraps such a container with a colour, a border, a background, an overlay and one child
// already in place. The expected strings here must match the recorder's text exactly, including
// Scene's colours and sizes.
const CColor kRed { 255, 0, 0, 255 };
const CColor kBlue { 0, 0, 255, 255 };
const std::string kBorder = "rect (0,0,100,50) stroked rgba(1,2,3,255)";
} // namespace OverlayedContainerTestHelpers
const CColor kGreen { 0, 255, 0, 255 };
const CColor kYellow { 255, 255, 0, 255 };

// A container whose skin answers the test sets directly.
class TestContainer : public OverlayedContainer {
public:
    explicit TestContainer(const CRect& size) : OverlayedContainer(size) {}
    // The container holds the creating reference of its overlay, so a test that assigns one must
    // not forget it as well. Most of the pixel and mouse tests leave it null.
    ~TestContainer() override
    {
        if (overlay != nullptr)
            overlay->forget();
    }
    // Hands out the address of the field, so later changes to the border are seen without setting
    // anything again.
    const IBorderProperties* getBorderProperties() override { return &border; }
    bool overlayOverChilds() override { return overlayOver; }
    bool borderOverChilds() override { return borderOver; }
    bool stretchBackgroundBitmap() override { return stretch; }
    CBitmap* getOverlayBitmap() override { return overlay; }
    // Never null, even without a polygon: an empty list, or one with a single point, has to be
    // treated by the container as no polygon.
    const std::vector<CPoint>* getSolidColorPolygon() override { return &polygon; }
    // Counts the notifications and passes them on, so that the container's own reaction still
    // takes place.
    void hoverChanged() override
    {
        ++hoverChanges;
        OverlayedContainer::hoverChanged();
    }

    IBorderProperties border;
    bool overlayOver = true;
    bool borderOver = false;
    bool stretch = true;
    CBitmap* overlay = nullptr;
    std::vector<CPoint> polygon;
    int hoverChanges = 0;
};

// The thread scope is declared before the container, so it is set up first and torn down last; the
// destructor body releases the container while that scope still exists.
struct Scene {
    ScopedUiThread uiThread;
    TestContainer* container = new TestContainer(CRect(0, 0, 100, 50));

    Scene()
    {
        container->setBackgroundColor(CColor(10, 20, 30, 255));
        container->border.borderColor = CColor(1, 2, 3, 255);
        container->border.borderWidth = 1;
        CBitmap* background = makeSolidBitmap(8, 8, OverlayedContainerTestHelpers::kBlue);
        container->setBackground(background);
        // The container keeps its own reference to the background, so the creating one is given up
        // here. The overlay below is different: it is a plain field and keeps the creating
        // reference.
        background->forget();
        container->overlay = makeSolidBitmap(4, 4, OverlayedContainerTestHelpers::kRed);
        // The child paints one rectangle in a colour no other layer uses, which makes its place in
        // the call list unmistakable.
        container->addView(new LambdaView(CRect(10, 10, 20, 20), [](CDrawContext& context, const CRect& r) {
            context.setFillColor(CColor(7, 7, 7, 255));
            context.drawRect(r, kDrawFilled);
        }));
    }
    ~Scene() { container->forget(); }

    // Draws straight into a recorder larger than the container, without a frame. Clip details are
    // dropped unless asked for, so that the layer tests compare the drawing alone.
    std::vector<std::string> calls(const CRect& update, bool keepClip = false)
    {
        RecordingDrawContext recorder(CRect(0, 0, 200, 200));
        container->drawRect(&recorder, update);
        return keepClip ? recorder.calls : callsWithoutClip(recorder);
    }
};

// The same text as kColour under a second name: an opaque container without a polygon is expected
// to fill its colour twice in a row before the border, and the lists name both fills.
const std::string kBaseColour = "rect (0,0,100,50) filled rgba(10,20,30,255)";
const std::string kColour = "rect (0,0,100,50) filled rgba(10,20,30,255)";
const std::string kBitmap = "bitmap 8x8 at (0,0,100,50) from (0,0) alpha 1";
const std::string kOverlay = "bitmap 4x4 at (0,0,100,50) from (0,0) alpha 1";
const std::string kChild = "rect (10,10,20,20) filled rgba(7,7,7,255)";

TEST(OverlayedContainerDrawing, LayersComeInOrderBeneathOrAboveTheChildren)
{
    // A border over the children is an addition, not a move: the third row has it once under the
    // bitmap and again after the child. The overlay is drawn once in each row, and where both lie
    // above the child it comes last, on top of the repeated border.
    const struct {
        const char* name;
        bool overlayOver;
        bool borderOver;
        std::vector<std::string> calls;
    } cases[] = {
        { "both beneath", false, false, { kBaseColour, kColour, OverlayedContainerTestHelpers::kBorder, kBitmap, kOverlay, kChild } },
        { "overlay above", true, false, { kBaseColour, kColour, OverlayedContainerTestHelpers::kBorder, kBitmap, kChild, kOverlay } },
        { "both above", true, true, { kBaseColour, kColour, OverlayedContainerTestHelpers::kBorder, kBitmap, kChild, OverlayedContainerTestHelpers::kBorder, kOverlay } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scene for each row, so that no flag carries over from the row before.
        Scene scene;
        scene.container->overlayOver = c.overlayOver;
        scene.container->borderOver = c.borderOver;
        EXPECT_EQ(scene.calls(CRect(0, 0, 100, 50)), c.calls);
    }
}

TEST(OverlayedContainerDrawing, TheOverlayAboveTheChildrenIsClippedToTheUpdate)
{
    Scene scene;
    // Moved away from the origin so that the update and the view overlap only in part: (0,0,30,20)
    // and (5,5,105,55) share (5,5,30,20). The overlay must be drawn into that shared rectangle and
    // clipped to it, not spread over the whole view.
    scene.container->setViewSize(CRect(5, 5, 105, 55));
    const auto calls = scene.calls(CRect(0, 0, 30, 20), true);
    // Stops the test here when nothing was recorded, since back() on an empty vector is undefined.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "bitmap 4x4 at (5,5,30,20) from (0,0) alpha 1 clip (5,5,30,20)");
}

TEST(OverlayedContainerDrawing, TransparencyPolygonsAndNaturalSize)
{
    {
        Scene scene;
        // Transparency drops both colour fills and the border, although the colour itself is
        // opaque; bitmap, child and overlay remain.
        scene.container->setTransparency(true);
        EXPECT_EQ(scene.calls(CRect(0, 0, 100, 50)), (std::vector<std::string> { kBitmap, kChild, kOverlay }))
            << "an opaque colour on a transparent container";
    }
    {
        Scene scene;
        // One point encloses no area, so the list must equal the one without a polygon.
        scene.container->polygon = { CPoint(1, 1) };
        EXPECT_EQ(scene.calls(CRect(0, 0, 100, 50)),
                  (std::vector<std::string> { kBaseColour, kColour, OverlayedContainerTestHelpers::kBorder, kBitmap, kChild, kOverlay }))
            << "one point";
    }
    {
        Scene scene;
        // With three points a single polygon call replaces both rectangle fills and the border.
        // Switching off stretching shrinks only the background to its own 8 x 8; the 4 x 4 overlay
        // still covers the full 100 x 50.
        scene.container->polygon = { CPoint(0, 0), CPoint(100, 0), CPoint(0, 50) };
        scene.container->stretch = false;
        EXPECT_EQ(scene.calls(CRect(0, 0, 100, 50)),
                  (std::vector<std::string> { "polygon (0,0) (100,0) (0,50) filled+stroked",
                                              "bitmap 8x8 at (0,0,8,8) from (0,0) alpha 1", kChild, kOverlay }))
            << "three points, natural size";
    }
}

TEST(OverlayedContainerPixels, BordersOverChildrenShowOnlyWhenAsked)
{
    using OverlayedContainerTestHelpers::kBlue;
    using OverlayedContainerTestHelpers::kRed;
    for (const bool over : { true, false }) {
        SCOPED_TRACE(over ? "over" : "beneath");
        ScopedUiThread uiThread;
        auto* container = new TestContainer(CRect(0, 0, 40, 40));
        container->setBackgroundColor(kGreen);
        container->border.borderColor = kRed;
        container->border.borderWidth = 1;
        container->borderOver = over;
        // Covers columns 0 to 19, so it hides the left edge of the border but not the right one at
        // column 39. Pixel (0,20) therefore tells the two settings apart, while (39,20) is red in
        // both.
        container->addView(new LambdaView(CRect(0, 0, 20, 40), [](CDrawContext& context, const CRect& r) {
            context.setFillColor(kBlue);
            context.drawRect(r, kDrawFilled);
        }));
        const juce::Image image = renderView(*container);
        EXPECT_TRUE(pixelIs(image, 0, 20, over ? kRed : kBlue));
        EXPECT_TRUE(pixelIs(image, 39, 20, kRed)) << "the uncovered edge";
        EXPECT_TRUE(pixelIs(image, 30, 20, kGreen));
        container->forget();
    }
}

TEST(OverlayedContainerPixels, TheDisabledBackgroundShowsWhileTheMouseIsDisabled)
{
    ScopedUiThread uiThread;
    auto* container = new TestContainer(CRect(0, 0, 20, 20));
    // Keeps the container's colour out of the picture, so the sampled pixel can come only from one
    // of the two bitmaps.
    container->setTransparency(true);
    CBitmap* normal = makeSolidBitmap(20, 20, OverlayedContainerTestHelpers::kBlue);
    CBitmap* disabled = makeSolidBitmap(20, 20, kYellow);
    container->setBackground(normal);
    container->setDisabledBackground(disabled);
    EXPECT_TRUE(pixelIs(renderView(*container), 10, 10, OverlayedContainerTestHelpers::kBlue));
    // Swaps the picture without setting a bitmap again: the container picks the background at draw
    // time from its mouse state.
    container->setMouseEnabled(false);
    EXPECT_TRUE(pixelIs(renderView(*container), 10, 10, kYellow));
    normal->forget();
    disabled->forget();
    container->forget();
}

TEST(OverlayedContainerMouse, HoverAndUnhandledPressesAreClaimed)
{
    ScopedUiThread uiThread;
    auto* container = new TestContainer(CRect(0, 0, 20, 20));
    CPoint where(5, 5);
    // No child takes the press, yet the container claims it so that it goes no further; the answer
    // also says that no move or release needs to follow.
    EXPECT_EQ(container->onMouseDown(where, kLButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    container->onMouseEntered(where, 0);
    // Entering a second time is no change. Two enters and one exit therefore give a count of 2,
    // not 3.
    container->onMouseEntered(where, 0);
    EXPECT_TRUE(container->hovered);
    container->onMouseExited(where, 0);
    EXPECT_FALSE(container->hovered);
    EXPECT_EQ(container->hoverChanges, 2);
    // With hovering switched off, an enter must leave the hovered flag as it was, here false after
    // the exit.
    container->hoverEnabled = false;
    container->onMouseEntered(where, 0);
    EXPECT_FALSE(container->hovered);
    container->forget();
}

} // namespace
} // namespace Felu::Test
