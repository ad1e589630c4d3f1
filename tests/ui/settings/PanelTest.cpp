// Skin-class modal panels and their close button: rectangle, colours and border
// from the class, magenta without a skin, and the close button's release popping
// the frame's modal view.

#include "ui/settings/CloseModalPanelButton.h"
#include "ui/settings/Panel.h"

#include "tests/support/ui/SkinFixtures.h"
#include "tests/support/ui/ToolkitRender.h"
#include "ui/toolkit/frame/CFrame.h"

#include <gtest/gtest.h>

#include <string>

namespace Felu::Test {
namespace {

using namespace VSTGUI;

// Skin texts and images are written into the fixture's root before any view is built, because
// Panel and CloseModalPanelButton look up their properties under the class-name string whose
// address is their template argument. Each test calls skin(), constructs the views, then checks
// geometry, colours and references, or sends mouse events through a CFrame. Views are reference
// counted: a view added to a container goes with that container, and a test drops with forget()
// what it still holds.
const std::string TestPanelClass = "TestPanel";
const std::string TestCloseClass = "TestPanel.close";
using TestPanel = Vudarar::Panel<&TestPanelClass>;
using TestClose = Vudarar::CloseModalPanelButton<&TestCloseClass>;

const CColor kMagenta { 255, 0, 255, 255 };

class SkinPanels : public SkinFixture {
protected:
    // Rewrites the one property file and rebuilds the store, so it has to run before a view is
    // constructed; the tests write their images before calling it.
    void skin(const std::string& text)
    {
        root.write("panel.properties", text);
        rebuildStore();
    }
};

TEST_F(SkinPanels, WithoutKeysAPanelIsOnePixelOfMagenta)
{
    // The key belongs to another class, so the store is not empty but holds nothing for TestPanel,
    // and the radius of 3 must not leak into it.
    skin("Other.radius = 3\n");
    auto* panel = new TestPanel();
    EXPECT_EQ(panel->getViewSize(), CRect(0, 0, 1, 1));
    EXPECT_EQ(panel->getBackgroundColor(), kMagenta);
    EXPECT_EQ(panel->borderColor, kMagenta);
    EXPECT_EQ(panel->radius, 0);
    EXPECT_EQ(panel->borderWidth, 0);
    EXPECT_EQ(panel->getBackground(), nullptr);
    EXPECT_TRUE(pixelIs(renderView(*panel), 0, 0, kMagenta));
    panel->forget();
}

TEST_F(SkinPanels, ReadsItsRectangleThroughTheTemplateAndDrawsARoundedFillAndBorder)
{
    // Position and size are found only under Base, which the template key names: 5x6 with 40x30
    // gives (5, 6, 5 + 40, 6 + 30) = (5, 6, 45, 36).
    skin("TestPanel.template = Base\nBase.position = 5x6\nBase.size = 40x30\n"
         "TestPanel.backgroundColor = #102030\nTestPanel.borderColor = #FF0000\n"
         "TestPanel.radius = 6\nTestPanel.borderWidth = 2\n");
    auto* panel = new TestPanel();
    EXPECT_EQ(panel->getViewSize(), CRect(5, 6, 45, 36));
    EXPECT_EQ(panel->radius, 6);
    EXPECT_EQ(panel->borderWidth, 2);
    // Pixels count from the panel's own corner, not from its position (5, 6). Column 0 stays
    // transparent because the outline is inset.
    const juce::Image image = renderView(*panel);
    EXPECT_TRUE(pixelIs(image, 20, 15, CColor(16, 32, 48, 255))) << "fill";
    EXPECT_TRUE(pixelIs(image, 2, 15, CColor(255, 0, 0, 255))) << "left border";
    EXPECT_TRUE(pixelIs(image, 20, 2, CColor(255, 0, 0, 255))) << "top border";
    EXPECT_TRUE(pixelIs(image, 0, 15, CColor(0, 0, 0, 0))) << "outside the inset shape";
    panel->forget();
}

TEST_F(SkinPanels, AnswersItsTypesAndCopiesAsAPlainPanel)
{
    root.write("bg.png", pngBytes(8, 8, juce::Colours::green));
    skin("TestPanel.size = 50x40\nTestPanel.backgroundBitmap = bg.png\nTestPanel.borderColor = #010203\n"
         "TestPanel.radius = 4\nTestPanel.borderWidth = 1\n");
    auto* panel = new TestPanel();
    EXPECT_NE(panel->getBackground(), nullptr);
    for (const char* type : { "Panel", "AbstractPanel", "CViewContainer", "CView", "CBaseObject" })
        EXPECT_TRUE(panel->isTypeOf(type)) << type;
    // newCopy hands over a reference of its own, so both panels are released below. The copy
    // shares the original's bitmap object.
    auto* copy = dynamic_cast<TestPanel*>(panel->newCopy());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getViewSize(), CRect(0, 0, 50, 40));
    EXPECT_EQ(copy->borderColor, CColor(1, 2, 3, 255));
    EXPECT_EQ(copy->radius, 4);
    EXPECT_EQ(copy->borderWidth, 1);
    EXPECT_EQ(copy->getBackground(), panel->getBackground());
    copy->forget();
    panel->forget();
}

TEST_F(SkinPanels, TheCloseButtonIsATwoFrameButtonWhoseReleasePopsTheModalView)
{
    // Two frames of 12 by 10 pixels: the button takes the size of one, so 4x5 gives (4, 5, 16,
    // 15).
    root.write("close.png", pngStripBytes(12, 10, { juce::Colours::white, juce::Colours::black }));
    skin("TestPanel.size = 100x80\nTestPanel.close.backgroundBitmap = close.png\nTestPanel.close.position = 4x5\n"
         "TestPanel.close.hasHover = false\n");
    auto* frame = new CFrame(CRect(0, 0, 300, 200), nullptr);
    auto* panel = new TestPanel();
    auto* close = new TestClose();
    // With no listener attached, the button itself has to close the modal view.
    EXPECT_EQ(close->getTag(), -1);
    EXPECT_EQ(close->getListener(), nullptr);
    EXPECT_EQ(close->getFrameCount(), 2);
    EXPECT_EQ(close->getViewSize(), CRect(4, 5, 16, 15));
    panel->addView(close);
    // Keeps the panel alive once the frame has let it go, so it can still be examined; the final
    // count of 1 is this reference.
    panel->remember();
    ASSERT_TRUE(frame->setModalView(panel));
    // The frame centres the panel: (300 - 100) / 2 = 100 and (200 - 80) / 2 = 60.
    EXPECT_EQ(panel->getViewSize(), CRect(100, 60, 200, 140));

    // Relative to the centred panel this is (10, 10), inside the button's (4, 5, 16, 15).
    CPoint where(110, 70);
    EXPECT_EQ(frame->platformOnMouseDown(where, kLButton), kMouseEventHandled);
    EXPECT_EQ(close->getFrame(), 1);
    EXPECT_EQ(frame->getModalView(), panel);
    // Outside both button and panel: the release still reaches the pressed button and closes the
    // view, wherever the pointer is by then.
    CPoint far(290, 190);
    frame->platformOnMouseUp(far, kLButton);
    EXPECT_EQ(frame->getModalView(), nullptr);
    EXPECT_FALSE(panel->isAttached());
    EXPECT_EQ(close->getFrame(), 0);
    EXPECT_EQ(panel->getNbReference(), 1);
    panel->forget();
    frame->forget();
}

} // namespace
} // namespace Felu::Test
