// Border masks from side letters, and the borders drawn: nested 1-pixel frames
// for a closed mask, single 1-pixel lines for chosen sides, nothing when off.

#include "tests/support/ScopedUiThread.h"
#include "tests/support/ui/ImageArtefact.h"
#include "tests/support/ui/RecordingDrawContext.h"
#include "tests/support/ui/TestViews.h"
#include "tests/support/ui/ToolkitRender.h"
#include "ui/widgets/containers/IBorderDrawer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using namespace VSTGUI;
using Vudarar::IBorderDrawer;

class TestBorders : public IBorderDrawer {
public:
    const IBorderProperties* getBorderProperties() override { return hasProperties ? &properties : nullptr; }
    bool bordersEnabled() override { return enabled; }

    IBorderProperties properties;
    bool hasProperties = true;
    bool enabled = true;
};

const CColor kBorder { 200, 30, 40, 255 };

TEST(BorderMask, SideLettersGiveBitsAndOnlyLowerCaseCounts)
{
    const struct {
        const char* text;
        std::int32_t expected;
    } cases[] = { { "", 15 }, { "lr", 10 }, { "tb", 5 }, { "TB", 0 }, { "x", 0 }, { "tlrb", 15 }, { "tt", 1 } };
    for (const auto& c : cases)
        EXPECT_EQ(IBorderDrawer::parseBorderMask(c.text), c.expected) << '"' << c.text << '"';
}

TEST(BorderDrawing, AClosedBorderIsNestedOnePixelFrames)
{
    ScopedUiThread uiThread;
    TestBorders borders;
    borders.properties.borderColor = kBorder;
    borders.properties.borderWidth = 3;
    RecordingDrawContext recorder(CRect(0, 0, 20, 10));
    borders.drawBorders(&recorder, CRect(0, 0, 20, 10));
    ASSERT_EQ(recorder.calls.size(), 3u);
    EXPECT_EQ(recorder.getLineWidth(), 1.0);
    EXPECT_EQ(recorder.getDrawMode(), kAliasing);
    EXPECT_EQ(recorder.calls[0].rfind("rect (0,0,20,10) stroked rgba(200,30,40,255)", 0), 0u) << recorder.calls[0];
    EXPECT_EQ(recorder.calls[1].rfind("rect (1,1,19,9) stroked", 0), 0u) << recorder.calls[1];
    EXPECT_EQ(recorder.calls[2].rfind("rect (2,2,18,8) stroked", 0), 0u) << recorder.calls[2];

    LambdaView view(CRect(0, 0, 20, 10), [&](CDrawContext& c, const CRect& r) { borders.drawBorders(&c, r); });
    const juce::Image image = renderView(view);
    ImageArtefact artefact(image, "borders-closed");
    for (int x : { 0, 1, 2 })
        EXPECT_TRUE(pixelIs(image, x, 5, kBorder)) << "column " << x;
    EXPECT_TRUE(pixelIs(image, 3, 5, kTransparentCColor));
    EXPECT_TRUE(pixelIs(image, 10, 2, kBorder));
    EXPECT_TRUE(pixelIs(image, 10, 3, kTransparentCColor));
}

TEST(BorderDrawing, ChosenSidesGetOneLineEachWhateverTheWidth)
{
    ScopedUiThread uiThread;
    TestBorders borders;
    borders.properties.borderColor = kBorder;
    borders.properties.borderWidth = 3;
    const struct {
        std::int32_t mask;
        std::vector<std::string> lines;
    } cases[] = {
        { 5, { "line (0,0)-(20,0)", "line (0,10)-(20,10)" } },
        { 10, { "line (0,0)-(0,10)", "line (20,0)-(20,10)" } },
        { 14, { "line (0,0)-(0,10)", "line (20,0)-(20,10)", "line (0,10)-(20,10)" } },
        { 0, {} },
    };
    for (const auto& c : cases) {
        borders.properties.borderMask = c.mask;
        RecordingDrawContext recorder(CRect(0, 0, 20, 10));
        borders.drawBorders(&recorder, CRect(0, 0, 20, 10));
        ASSERT_EQ(recorder.calls.size(), c.lines.size()) << "mask " << c.mask;
        for (std::size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(recorder.calls[i].rfind(c.lines[i], 0), 0u) << "mask " << c.mask << ": " << recorder.calls[i];
    }
}

TEST(BorderDrawing, NothingWithoutWidthSetOrSwitch)
{
    ScopedUiThread uiThread;
    const struct {
        const char* name;
        std::int32_t width;
        bool hasProperties;
        bool enabled;
    } cases[] = { { "width 0", 0, true, true },
                  { "negative width", -2, true, true },
                  { "no set", 3, false, true },
                  { "borders off", 3, true, false } };
    for (const auto& c : cases) {
        TestBorders borders;
        borders.properties.borderColor = kBorder;
        borders.properties.borderWidth = c.width;
        borders.hasProperties = c.hasProperties;
        borders.enabled = c.enabled;
        RecordingDrawContext recorder(CRect(0, 0, 20, 10));
        borders.drawBorders(&recorder, CRect(0, 0, 20, 10));
        EXPECT_TRUE(recorder.calls.empty()) << c.name;
    }
}

} // namespace
} // namespace Felu::Test
