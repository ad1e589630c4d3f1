// Buffered curve displayers on the "CustomClass" skin class: the canvas from the
// skin, persistence trails, repaints from the cached image, the property set per
// variant, a failing offscreen image and the play head.

#include "tests/support/ui/ImageArtefact.h"
#include "tests/support/ui/RecordingDrawContext.h"
#include "tests/support/ui/SkinFixtures.h"
#include "tests/support/ui/ToolkitRender.h"
#include "ui/widgets/curves/CurveDisplayer.h"

#include <gtest/gtest.h>

#include <string>

namespace Felu::Test {
namespace {

using VSTGUI::CColor;
using VSTGUI::CRect;

// Checks buffered curve displayers with a curve of one constant value, whose sample counter shows
// when a view recomputes and when it repaints from its cached image. Each test writes skin text
// and then builds the view, which takes its size, canvas and colours from it. Rendered pixels are
// compared at the rows where the value has to land. The views are not put on a frame, so the tests
// release them with forget.
constexpr CColor kCurve { 220, 30, 30, 255 };
// The skin texts spell these colours in hex, #1EDC1E for 30, 220, 30 and #DC1E1E for kCurve;
// change both places together.
constexpr CColor kPlayHead { 30, 220, 30, 255 };
constexpr CColor kCleared = VSTGUI::kTransparentCColor;

// A curve of one constant value that counts the samples it gives.
class ConstantCurve : public Vudarar::CurveDisplayer<&Vudarar::CustomClassName> {
public:
    float getSample(float) override
    {
        ++samples;
        return value;
    }
    bool hasPlayHead() override { return playHead; }
    float getPlayHeadPosition() override { return 0.5f; }

    float value = 0.0f;
    int samples = 0;
    bool playHead = false;
};

class CurveDisplayerTest : public SkinFixture {
protected:
    // A 100 × 50 "CustomClass" with the given extra lines.
    void skin(const std::string& lines) { root.write("curve.properties", "CustomClass.size = 100x50\n" + lines); }

    static int countOf(const RecordingDrawContext& context, const std::string& prefix)
    {
        int n = 0;
        for (const std::string& call : context.calls)
            n += call.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
};

TEST_F(CurveDisplayerTest, TheCanvasIsTheViewOrTheSkinRectangleInsetByTheOffset)
{
    struct Case {
        const char* lines;
        Vudarar::ICurveDisplayer::Rect canvas;
        std::int32_t points;
    };
    // The offset comes off all four sides. In the last case the rectangle 10,5 to 60,35 shrinks by
    // 4 and 2 to 14,7 to 56,33, and its width, 56 - 14 = 42, is the number of points.
    const Case cases[] = {
        { "", { 0, 0, 100, 50 }, 100 },
        { "CustomClass.offset = 4x2\n", { 4, 2, 96, 48 }, 92 },
        { "CustomClass.offset = 4x2\nCustomClass.canvasSize.position = 10x5\nCustomClass.canvasSize.size = 50x30\n",
          { 14, 7, 56, 33 }, 42 },
    };
    for (const Case& c : cases) {
        // The store is renewed for each case so that the view built below reads the new lines and
        // not those of the case before.
        rebuildStore();
        skin(c.lines);
        auto* view = new ConstantCurve;
        ConstantCurve& curve = *view;
        EXPECT_EQ(curve.getViewSize(), CRect(0, 0, 100, 50)) << c.lines;
        EXPECT_EQ(curve.canvas.left, c.canvas.left) << c.lines;
        EXPECT_EQ(curve.canvas.top, c.canvas.top) << c.lines;
        EXPECT_EQ(curve.canvas.right, c.canvas.right) << c.lines;
        EXPECT_EQ(curve.canvas.bottom, c.canvas.bottom) << c.lines;
        EXPECT_EQ(curve.getNumPoints(), c.points) << c.lines;
        EXPECT_EQ(curve.getMinY(), -1.0f);
        EXPECT_EQ(curve.getMaxY(), 1.0f);
        view->forget();
    }
}

TEST_F(CurveDisplayerTest, RepaintsReadNoSampleAndRebuildsOnePerColumn)
{
    skin("CustomClass.curveColor = #DC1E1E\n");
    auto* curve = new ConstantCurve;
    renderView(*curve);
    EXPECT_EQ(curve->samples, 100);
    renderView(*curve);
    renderView(*curve);
    EXPECT_EQ(curve->samples, 100) << "repaints come from the cached image";
    curve->dropCachedImage();
    renderView(*curve);
    EXPECT_EQ(curve->samples, 200);
    // Setting the flag forces a rebuild just as dropping the image does, another 100 samples for
    // 100 columns, and the rebuild clears it again.
    curve->bufferInvalid = true;
    renderView(*curve);
    EXPECT_EQ(curve->samples, 300);
    EXPECT_FALSE(curve->bufferInvalid);
    curve->forget();
}

TEST_F(CurveDisplayerTest, PersistenceFadesEarlierCurvesByItsAmountEachRebuild)
{
    // Values 0.8, 0.4, 0, -0.4 on rows 5, 15, 25, 34 of the 50-row canvas (row = 49 - 49 (v + 1) / 2, rounded).
    const float values[] = { 0.8f, 0.4f, 0.0f, -0.4f };
    auto rowOf = [](float v) { return static_cast<int>(std::floor(49.0 - 49.0 * (v + 1.0) / 2.0 + 0.5)); };
    struct Case {
        const char* lines;
        bool trails;
    };
    const Case cases[] = {
        { "CustomClass.persistenceAmount = 0.5\n", true },
        { "CustomClass.persistenceAmount = 0.5\nCustomClass.backgroundColor = #000000\n", false },
        { "", false },
    };
    for (const Case& c : cases) {
        rebuildStore();
        skin(std::string("CustomClass.curveColor = #DC1E1E\n") + c.lines);
        auto* curve = new ConstantCurve;
        // The persistence image depends on the amount alone: the case with an opaque background
        // has one too, although no trail shows there.
        EXPECT_EQ(curve->persistenceImage != nullptr, c.trails || curve->persistenceAmount != 0.0f) << c.lines;
        juce::Image image;
        for (const float v : values) {
            curve->value = v;
            // Without this the next render would repaint the cached image and the new value would
            // not be seen.
            curve->dropCachedImage();
            image = renderView(*curve);
        }
        const ImageArtefact artefact(image, "persistence");
        EXPECT_TRUE(pixelIs(image, 50, rowOf(-0.4f), kCurve)) << c.lines;
        // Each rebuild halves what was drawn before. The first curve has been through three later
        // rebuilds, 0.5 * 0.5 * 0.5 = 0.125, or an alpha of about 32; the third through one, about
        // 128. The hue stays, and the tolerance of 2 leaves room for 8-bit rounding.
        const double fades[] = { 0.125, 0.25, 0.5 };
        for (int i = 0; i < 3; ++i) {
            const juce::Colour pixel = image.getPixelAt(50, rowOf(values[i]));
            if (c.trails) {
                EXPECT_NEAR(pixel.getAlpha(), fades[i] * 255.0, 2.0) << c.lines << " row of " << values[i];
                EXPECT_NEAR(pixel.getRed(), kCurve.red, 2.0) << c.lines;
            } else {
                EXPECT_TRUE(pixel.getAlpha() == 0 || pixel.getRed() == 0) << c.lines << ": no trail of " << values[i];
            }
        }
        curve->forget();
    }
}

TEST_F(CurveDisplayerTest, OnlyHoverSelectsTheHoverSet)
{
    skin("CustomClass.curveColor = #DC1E1E\n");
    struct Case {
        const char* name;
        bool hovered;
        float value;
        bool drawn;
    };
    // Value 1 makes the view selected, and selection wins over hover: the curve is still drawn.
    // Hover alone picks a set without a curve colour, so nothing shows.
    const Case cases[] = {
        { "default", false, 0.0f, true },
        { "hover without hover keys", true, 0.0f, false },
        { "selected", false, 1.0f, true },
        { "selected and hovered", true, 1.0f, true },
    };
    for (const Case& c : cases) {
        auto* curve = new ConstantCurve;
        curve->hovered = c.hovered;
        curve->setValue(c.value);
        const juce::Image image = renderView(*curve);
        EXPECT_EQ(inkCount(image, CRect(0, 0, 100, 50), kCleared) != 0, c.drawn) << c.name;
        curve->forget();
    }
}

TEST_F(CurveDisplayerTest, AFailedOffscreenImageDrawsOnlyThePlayHeadAndRetries)
{
    // The skin helper has already written a size of 100x50, so the later line has to win. At 20000
    // px wide the offscreen image cannot be made.
    skin("CustomClass.size = 20000x50\nCustomClass.curveColor = #DC1E1E\nCustomClass.playHeadColor = #1EDC1E\n");
    auto* curve = new ConstantCurve;
    curve->playHead = true;
    RecordingDrawContext wide(CRect(0, 0, 20000, 50));
    curve->draw(&wide);
    EXPECT_EQ(curve->samples, 0);
    EXPECT_EQ(curve->cachedImage, nullptr);
    EXPECT_EQ(countOf(wide, "bitmap"), 0);
    // The play head goes straight to the context and does not need the cached image.
    ASSERT_EQ(countOf(wide, "line"), 1) << "the play head";
    EXPECT_NE(wide.calls[0].find("rgba(30,220,30,255)"), std::string::npos) << wide.calls[0];

    curve->setViewSize(CRect(0, 0, 100, 50));
    // The canvas is set by hand along with the view size, and its width of 100 gives the 100
    // samples below.
    curve->canvas = { 0, 0, 100, 50 };
    const juce::Image image = renderView(*curve);
    EXPECT_NE(curve->cachedImage, nullptr) << "the next draw tries again";
    EXPECT_EQ(curve->samples, 100);
    EXPECT_TRUE(pixelIs(image, 50, 10, kPlayHead)) << "the play head at the middle column";
    EXPECT_TRUE(pixelIs(image, 20, 25, kCurve));
    curve->forget();
}

} // namespace
} // namespace Felu::Test
