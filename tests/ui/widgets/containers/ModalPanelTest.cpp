// Modal panels and the obscurer: centring when shown modally or on request, the
// rounded background with its border, the obscurer's colour from the skin.

#include "tests/support/ScopedUiThread.h"
#include "tests/support/ui/SkinFixtures.h"
#include "tests/support/ui/ToolkitRender.h"
#include "tests/ui/widgets/DrawCalls.h"
#include "ui/toolkit/frame/CFrame.h"
#include "ui/widgets/containers/AbstractPanel.h"
#include "ui/widgets/containers/ModalObscurer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using namespace VSTGUI;
using Vudarar::AbstractPanel;
using Vudarar::ModalObscurer;

// Builds real toolkit objects, acts on them and compares rectangles, recorded drawing calls or
// rendered pixels with tables of expected values. The panel tests call setModalView or centerIn
// and then read the view rectangle and the mouse rectangle, which must agree. The obscurer tests
// write a skin file, rebuild the property store and only then create the view, because its colour
// comes from a shared Properties object. Views are reference counted, so objects made with new end
// with forget.
TEST(ModalPanel, AModalPanelCentresOnWholePixels)
{
    // Half pixels go down: (801 - 400) / 2 = 200.5 becomes 200, and (601 - 100) / 2 = 250.5
    // becomes 250. A panel wider than the frame is neither shrunk nor pinned to the left: (800 -
    // 900) / 2 = -50, so it hangs over both sides equally. The old position, 10,10 in the second
    // row, plays no part.
    const struct {
        CRect frame;
        CRect panel;
        CRect expected;
    } cases[] = {
        { { 0, 0, 801, 600 }, { 0, 0, 400, 300 }, { 200, 150, 600, 450 } },
        { { 0, 0, 800, 600 }, { 10, 10, 910, 310 }, { -50, 150, 850, 450 } },
        { { 0, 0, 800, 601 }, { 0, 0, 100, 100 }, { 350, 250, 450, 350 } },
    };
    for (const auto& c : cases) {
        ScopedUiThread uiThread;
        auto* frame = new CFrame(c.frame, nullptr);
        auto* panel = new AbstractPanel(c.panel);
        EXPECT_TRUE(frame->setModalView(panel));
        EXPECT_EQ(panel->getViewSize(), c.expected);
        // The mouse rectangle is separate state in a view; if centring moved only the view, clicks
        // would still land at the old place.
        EXPECT_EQ(panel->getMouseableArea(), c.expected);
        frame->forget();
    }
}

TEST(ModalPanel, APanelThatIsNotModalKeepsItsPlaceUntilAskedToCentre)
{
    ScopedUiThread uiThread;
    auto* frame = new CFrame(CRect(0, 0, 800, 600), nullptr);
    auto* panel = new AbstractPanel(CRect(10, 20, 110, 70));
    frame->addView(panel);
    EXPECT_EQ(panel->getViewSize(), CRect(10, 20, 110, 70));
    // Sized 201 x 101 to force halves: (201 - 100) / 2 = 50.5 gives 50 and (101 - 50) / 2 = 25.5
    // gives 25. Its origin of 500,500 must not show in the result, since the panel is centred on
    // the other view's size alone. It lives on the stack and is never added to the frame, so it is
    // not forgotten.
    CView outer(CRect(500, 500, 701, 601));
    panel->centerIn(&outer);
    EXPECT_EQ(panel->getViewSize(), CRect(50, 25, 150, 75));
    EXPECT_EQ(panel->getMouseableArea(), CRect(50, 25, 150, 75));
    frame->forget();
}

TEST(ModalPanel, TheBackgroundIsARoundedPathWithAnOptionalBorder)
{
    ScopedUiThread uiThread;
    const CColor transparent { 255, 255, 255, 0 };
    // Mode 0 is a filled path and mode 2 a stroked one. A border of 2 insets the path by 2 on each
    // side, from (0,0,100,60) to (2,2,98,58), and the fill uses the same inset path, drawn first
    // so that the stroke lies on top. A background with alpha 0 adds no fill call, and with radius
    // 0 the border settings are ignored.
    const struct {
        const char* name;
        std::int32_t radius;
        std::int32_t border;
        CColor background;
        std::vector<std::string> calls;
    } cases[] = {
        { "border only", 8, 2, transparent, { "path (2,2,98,58) mode 2" } },
        { "fill only", 8, 0, CColor(1, 2, 3, 255), { "path (0,0,100,60) mode 0" } },
        { "fill and border", 8, 2, CColor(1, 2, 3, 255), { "path (2,2,98,58) mode 0", "path (2,2,98,58) mode 2" } },
        { "square: the container's own", 0, 2, CColor(1, 2, 3, 255), { "rect (0,0,100,60) filled rgba(1,2,3,255)" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* panel = new AbstractPanel(CRect(0, 0, 100, 60));
        panel->radius = c.radius;
        panel->borderWidth = c.border;
        panel->borderColor = CColor(9, 9, 9, 255);
        panel->setBackgroundColor(c.background);
        EXPECT_EQ(drawCalls(*panel), c.calls);
        panel->forget();
    }
}

class ObscurerSkin : public SkinFixture {};

TEST_F(ObscurerSkin, FillsItsRectangleWithTheSkinColourTheTemplatesOrMagenta)
{
    const struct {
        const char* name;
        const char* skin;
        CColor expected;
    } cases[] = {
        { "own colour", "ModalBackground.color = #102030\n", CColor(16, 32, 48, 255) },
        { "template", "ModalBackground.template = Dim\nDim.color = #00FF00\n", CColor(0, 255, 0, 255) },
        { "own wins", "ModalBackground.template = Dim\nDim.color = #00FF00\nModalBackground.color = #0000FF\n",
          CColor(0, 0, 255, 255) },
        { "neither", "Other.color = #00FF00\n", CColor(255, 0, 255, 255) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        root.write("modal.properties", c.skin);
        // Needed in each round: the colour is kept after its first read, so without a rebuilt
        // store later cases would still see the colour of the first one.
        rebuildStore();
        auto* obscurer = new ModalObscurer(CRect(0, 0, 30, 20));
        const juce::Image image = renderView(*obscurer);
        EXPECT_TRUE(pixelIs(image, 0, 0, c.expected));
        EXPECT_TRUE(pixelIs(image, 29, 19, c.expected));
        EXPECT_TRUE(obscurer->isTypeOf("ModalObscurer"));
        EXPECT_TRUE(obscurer->isTypeOf("CControl"));
        auto* copy = static_cast<ModalObscurer*>(obscurer->newCopy());
        EXPECT_EQ(copy->getViewSize(), obscurer->getViewSize());
        copy->forget();
        obscurer->forget();
    }
}

TEST_F(ObscurerSkin, TheColourIsReadOnce)
{
    root.write("modal.properties", "ModalBackground.color = #102030\n");
    rebuildStore();
    const CColor first = ModalObscurer::Properties::get()->color;
    root.write("modal.properties", "ModalBackground.color = #00FF00\n");
    Vudarar::GuiProperties::get()->mergeProperties(root.str(), false, [](const std::string&) { return true; });
    // Shows that the store itself already holds the new colour; otherwise the next check would
    // pass merely because the merge had done nothing.
    EXPECT_EQ(Vudarar::GuiProperties::get()->getColor("ModalBackground.color"), CColor(0, 255, 0, 255));
    EXPECT_EQ(ModalObscurer::Properties::get()->color, first);
}

} // namespace
} // namespace Felu::Test
