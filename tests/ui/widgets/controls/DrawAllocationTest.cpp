// Drawing widgets whose property sets are filled allocates nothing of its own:
// the sets are found by pointer, and a short text's copy stays in place.

#include "tests/support/CountingAllocator.h"
#include "tests/support/ui/SkinFixtures.h"
#include "ui/widgets/text/TextVectorBox.h"
#include "ui/widgets/controls/VectorKnob.h"

#include <gtest/gtest.h>

#include <string>

namespace Felu::Test {
namespace {

using namespace VSTGUI;
using namespace Vudarar;

// Counts heap allocations while a knob and a text box are drawn into a context that does nothing.
// A first round of draws, plain and hovered, fills the property sets outside the count; a second
// round repeats both states inside a counting scope and must allocate nothing. The order matters,
// because filling a set may allocate and would otherwise be charged to the draw.
const std::string QuietKnobClass = "QuietKnob";
const std::string QuietBoxClass = "QuietBox";

// A context whose primitives do nothing, so only the widget's own work is counted.
class NullDrawContext : public CDrawContext {
public:
    NullDrawContext() : CDrawContext(CRect(0, 0, 100, 100)) {}
    void drawLine(const CPoint&, const CPoint&) override {}
    void drawPoint(const CPoint&, const CColor&) override {}
    void drawRect(const CRect&, CDrawStyle) override {}
    void drawEllipse(const CRect&, CDrawStyle) override {}
    void drawPolygon(const std::vector<CPoint>&, CDrawStyle) override {}
    void drawArc(const CRect&, float, float, CDrawStyle) override {}
    void drawString(const std::string&, const CRect&, CHoriTxtAlign, bool) override {}
    // One unit per character gives a width that depends on the text without measuring a font.
    CCoord getStringWidth(const std::string& text) override { return static_cast<CCoord>(text.size()); }
    void drawBitmap(CBitmap&, const CRect&, const CPoint&, float) override {}
    void drawGraphicsPath(CGraphicsPath&, PathDrawMode, const CGraphicsTransform*) override {}
    void fillLinearGradient(CGraphicsPath&, const CGradient&, const CPoint&, const CPoint&, bool) override {}
    void fillRadialGradient(CGraphicsPath&, const CGradient&, const CPoint&, CCoord, bool) override {}
};

class DrawAllocations : public SkinFixture {};

TEST_F(DrawAllocations, AFilledSetDrawsWithoutAllocating)
{
    // The keys ask for several knob parts, so that more than one drawing path is counted, and for
    // a box frame on two sides only.
    root.write("quiet.properties", "QuietKnob.size = 40x40\n"
                                   "QuietKnob.discBackgroundColor = #303030\n"
                                   "QuietKnob.arcColor = #FFFFFF\n"
                                   "QuietKnob.secondaryArcLineWidth = 2\n"
                                   "QuietKnob.secondaryArcHandleStartLength = 3\n"
                                   "QuietKnob.markWidth = 1\n"
                                   "QuietKnob.markLength = 15\n"
                                   "QuietBox.backgroundColor = #202020\n"
                                   "QuietBox.borderColor = #808080\n"
                                   "QuietBox.borderMask = 6\n");
    // Both widgets are created before any scope opens, so their construction is not counted. The
    // references are given back at the end.
    auto* knob = new VectorKnob<&QuietKnobClass>(nullptr, 0);
    auto* box = new TextVectorBox<&QuietBoxClass>(CRect(0, 0, 60, 20), nullptr, 0);
    // Short enough for the buffer inside std::string; a longer text would need the heap when
    // copied.
    box->setText("short");
    NullDrawContext context;
    for (bool hovered : { false, true }) {
        knob->hovered = box->hovered = hovered;
        knob->draw(&context);
        box->draw(&context);
    }
    for (bool hovered : { false, true }) {
        knob->hovered = box->hovered = hovered;
        // A new scope for each state, opened after the flags are set, so a failure names the state
        // that allocated.
        CountingAllocator::Scope scope;
        // The change of value is inside the scope too, so its cost counts along with the redraw.
        knob->setValue(0.4f);
        knob->draw(&context);
        box->draw(&context);
        EXPECT_EQ(scope.allocations(), 0u) << "hovered " << hovered;
    }
    knob->forget();
    box->forget();
}

} // namespace
} // namespace Felu::Test
