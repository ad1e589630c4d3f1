/*
 * Checks how a curve displayer samples, maps and draws itself, using a stub curve whose function,
 * ranges, canvas and view the tests set. The same drawing call runs in two ways: against a
 * recording context whose calls come back as text, for counting lines and points, and on an
 * offscreen image, for checking pixels. The stub logs the positions it is asked for, which shows
 * how often and in what order the curve is read. Other tests call the pixel and value conversions
 * or the area fill directly, including ranges and canvases without extent.
 */
#include "framework/ui/ICurveDisplayer.h"
#include "framework/voices/SharedRandom.h"
#include "tests/support/ui/ImageArtefact.h"
#include "tests/support/ui/RecordingDrawContext.h"
#include "tests/support/ui/ToolkitRender.h"
#include "ui/toolkit/drawing/CBitmap.h"
#include "ui/toolkit/drawing/COffscreenContext.h"
#include "ui/widgets/curves/ICurveDisplayerProperties.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using Felu::Test::pixelIs;
using Felu::Test::RecordingDrawContext;
using Vudarar::ICurveDisplayer;
using VSTGUI::CColor;
using Properties = ICurveDisplayer::ICurveDisplayerProperties;

namespace {

constexpr CColor kGridColor { 10, 20, 30, 255 };
constexpr CColor kCurveColor { 200, 0, 0, 255 };
constexpr CColor kFillColor { 0, 0, 0, 255 };
constexpr CColor kFillEnd { 255, 255, 255, 255 };
constexpr CColor kAxisColor { 0, 90, 0, 255 };
// What a cleared offscreen image holds.
constexpr CColor kCleared = VSTGUI::kTransparentCColor;

// A curve over a canvas and a view rectangle it is given, reading a function and
// logging every position it is asked for.
class TestCurve : public ICurveDisplayer {
public:
    // The view starts at the origin and ends where the canvas ends, so a canvas offset by (4,2)
    // has a margin at the left and top but none at the right and bottom. A test that needs those
    // margins replaces the view afterwards.
    TestCurve(Rect canvasRect, std::function<float(float)> f = [](float) { return 0.0f; })
        : function(std::move(f))
    {
        canvas = canvasRect;
        view = Rect { 0.0, 0.0, canvasRect.right, canvasRect.bottom };
    }

    // A negative count stands for one point per canvas pixel column. Zero and one pass through
    // unchanged, which lets a test ask for a curve without a usable step.
    std::int32_t getNumPoints() override { return points >= 0 ? points : static_cast<std::int32_t>(canvas.getWidth()); }
    Rect getViewRect() override { return view; }
    float getMinX() override { return minX; }
    float getMaxX() override { return maxX; }
    float getMinY() override { return minY; }
    float getMaxY() override { return maxY; }
    float getSample(float x) override
    {
        // Logged before the function runs, so the log keeps the order of the requests and stays
        // empty when drawing reads nothing.
        asked.push_back(x);
        return function(x);
    }

    std::function<float(float)> function;
    Rect view;
    std::int32_t points = -1;
    float minX = 0.0f, maxX = 1.0f, minY = -1.0f, maxY = 1.0f;
    std::vector<float> asked;
};

struct Line {
    double x1, y1, x2, y2;
};

// The lines recorded in `color`.
std::vector<Line> linesIn(const RecordingDrawContext& context, const CColor& color)
{
    std::vector<Line> lines;
    for (const std::string& call : context.calls) {
        Line l {};
        int r = 0, g = 0, b = 0, a = 0;
        // A recorded call counts as a line when all eight numbers convert. Other kinds of call
        // stop at the word "line" and are skipped, and the colour is compared after that.
        if (std::sscanf(call.c_str(), "line (%lf,%lf)-(%lf,%lf) rgba(%d,%d,%d,%d)", &l.x1, &l.y1, &l.x2, &l.y2, &r, &g,
                        &b, &a) == 8 &&
            CColor(std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), std::uint8_t(a)) == color)
            lines.push_back(l);
    }
    return lines;
}

int countCalls(const RecordingDrawContext& context, const std::string& prefix)
{
    int count = 0;
    // A search limited to position 0 is a starts-with test, so a prefix that turns up later in a
    // call does not count.
    for (const std::string& call : context.calls)
        count += call.rfind(prefix, 0) == 0 ? 1 : 0;
    return count;
}

// Runs the real drawing code against a context that covers the view from the origin, and returns
// the recorded calls by value. The curve's own log of positions keeps growing over repeated calls.
RecordingDrawContext recorded(TestCurve& curve, const Properties& p)
{
    RecordingDrawContext context(VSTGUI::CRect(0, 0, curve.view.right, curve.view.bottom));
    curve.drawCurve(&context, p);
    return context;
}

// The curve drawn on a cleared offscreen image the size of its view.
juce::Image drawn(TestCurve& curve, const Properties& p)
{
    VSTGUI::COffscreenContext* context = VSTGUI::COffscreenContext::create(nullptr, curve.view.getWidth(),
                                                                           curve.view.getHeight());
    // An ASSERT macro returns without a value and cannot be used in a function that returns an
    // image, so the check is an EXPECT followed by an explicit early return.
    EXPECT_NE(context, nullptr);
    if (context == nullptr)
        return {};
    context->beginDraw();
    curve.drawCurve(context, p);
    context->endDraw();
    // The pixels are copied while the context still holds its bitmap. The reference from create is
    // given up on the next line, and the returned image must not depend on it.
    juce::Image image = context->getBitmap()->getPlatformBitmap().createCopy();
    context->forget();
    return image;
}

} // namespace

TEST(CurveDrawing, SamplesEachColumnOnceLeftToRight)
{
    // A canvas 200 wide gives 200 positions i / 199, so the first is 0 and the last is exactly 1.
    // Dividing by 200 would leave the right end of the range unread.
    TestCurve curve({ 0, 0, 200, 100 });
    recorded(curve, Properties {});
    ASSERT_EQ(curve.asked.size(), 200u);
    for (std::size_t i = 0; i < curve.asked.size(); ++i)
        EXPECT_FLOAT_EQ(curve.asked[i], static_cast<float>(i) / 199.0f) << i;
    EXPECT_EQ(curve.asked.back(), 1.0f);
}

TEST(CurveDrawing, GridLinesFollowTheDivisionsAndTheFrame)
{
    struct Case {
        const char* name;
        CColor color;
        double columns, rows;
        bool frame;
        std::size_t vertical, horizontal;
    };
    // Four columns need 4 - 1 = 3 inner vertical lines and two rows need 1 horizontal line. The
    // frame adds two in each direction, giving 5 and 3. With zero, negative or NaN divisions the
    // frame is not drawn either.
    const Case cases[] = {
        { "inner lines", kGridColor, 4, 2, false, 3, 1 },
        { "with the frame", kGridColor, 4, 2, true, 5, 3 },
        { "transparent grid", Properties::kTransparent, 4, 2, true, 0, 0 },
        { "no divisions", kGridColor, 0, 0, true, 0, 0 },
        { "one division without frame", kGridColor, 1, 1, false, 0, 0 },
        { "negative or absurd", kGridColor, -3, std::nan(""), true, 0, 0 },
    };
    for (const Case& c : cases) {
        TestCurve curve({ 0, 0, 100, 50 });
        Properties p;
        p.gridColor = c.color;
        p.gridSize = VSTGUI::CPoint(c.columns, c.rows);
        p.drawGridFrame = c.frame;
        const RecordingDrawContext context = recorded(curve, p);
        std::size_t vertical = 0, horizontal = 0;
        for (const Line& l : linesIn(context, c.color)) {
            // A line is vertical when its two x values are equal and horizontal when its two y
            // values are. The division lines keep one coordinate constant, so exact comparison is
            // enough.
            vertical += l.x1 == l.x2 ? 1 : 0;
            horizontal += l.y1 == l.y2 ? 1 : 0;
        }
        EXPECT_EQ(vertical, c.vertical) << c.name;
        EXPECT_EQ(horizontal, c.horizontal) << c.name;
    }
}

TEST(CurveDrawing, ALineWidthOfZeroKeepsTheFillAndDropsTheLine)
{
    TestCurve curve({ 0, 0, 20, 10 }, [](float x) { return x; });
    Properties p;
    p.curveColor = kCurveColor;
    p.curveLineWidth = 0.0;
    p.fillColor = kFillColor;
    const RecordingDrawContext context = recorded(curve, p);
    EXPECT_EQ(linesIn(context, kFillColor).size(), 20u) << "one fill line per column";
    EXPECT_TRUE(linesIn(context, kCurveColor).empty());

    p.curveLineWidth = 1.0;
    EXPECT_EQ(linesIn(recorded(curve, p), kCurveColor).size(), 19u) << "a line from the second column on";
}

TEST(CurveDrawing, AColumnOnTheZeroLineIsOnePixel)
{
    // Nine rows put the value 0 exactly on row 4, since rows 0 to 8 run from 1 down to -1. The
    // column then has no height, and the gradient still has to leave one pixel there.
    TestCurve curve({ 0, 0, 10, 9 });
    Properties p;
    p.fillWithGradient = true;
    p.fillColor = kFillColor;
    p.fillColorGradientEnd = kFillEnd;
    const RecordingDrawContext context = recorded(curve, p);
    EXPECT_EQ(countCalls(context, "point "), 10) << "one pixel per column";
    const juce::Image image = drawn(curve, p);
    // Ten inked pixels in the whole image, together with the one found on row 4, show that the
    // columns do not spill into neighbouring rows.
    EXPECT_EQ(Felu::Test::inkCount(image, VSTGUI::CRect(0, 0, 10, 9), kCleared), 10);
    EXPECT_TRUE(pixelIs(image, 3, 4, kFillColor));
}

TEST(CurveDrawing, AGradientStartsFromATransparentFillColour)
{
    // Zero on row 4 and the value 1 on row 0: four pixels per column, rising.
    TestCurve curve({ 0, 0, 4, 9 }, [](float) { return 1.0f; });
    Properties p;
    p.fillWithGradient = true;
    p.fillColor = Properties::kTransparent;
    p.fillColorGradientEnd = kFillEnd;
    const RecordingDrawContext context = recorded(curve, p);
    // Four columns of four pixels make 16 points. The first column is recorded from row 3 up to
    // row 0, so call 0 is its start and call 3 its top. The colour advances by a quarter per
    // pixel, which leaves the top at three quarters: 255 * 3 / 4 is 191 after truncation.
    ASSERT_EQ(countCalls(context, "point "), 16);
    EXPECT_NE(context.calls[0].find("point (0,3) rgba(255,255,255,0)"), std::string::npos) << context.calls[0];
    EXPECT_NE(context.calls[3].find("point (0,0) rgba(255,255,255,191)"), std::string::npos) << context.calls[3];
}

TEST(CurveDrawing, RandomisedGradientsFollowTheSharedGenerator)
{
    const std::uint64_t seed = Vudarar::SharedRandom::kSeed;
    std::printf("shared random state seed %llu\n", static_cast<unsigned long long>(seed));
    // The four columns lie at 0, 1/3, 2/3 and 1, so only the first is below 0.1 and rises to the
    // top row. The other three stay on the zero line.
    TestCurve curve({ 0, 0, 4, 9 }, [](float x) { return x < 0.1f ? 1.0f : 0.0f; });
    Properties p;
    p.fillWithGradient = true;
    p.fillColor = kFillColor;
    p.fillColorGradientEnd = kFillEnd;
    p.gradientRandomization = 0.5f;

    // Expected colours from the steps: column 0 runs four pixels up from row 4
    // (two draws), column 1 lies on the zero line (one draw).
    std::uint64_t state = seed;
    // The state advances before it is read, and the drawn value v becomes (v + 1) / 2. The
    // expected colours depend on the number and order of these calls matching the drawing code.
    auto draw = [&state] {
        state = Vudarar::SharedRandom::advance(state);
        return (Vudarar::SharedRandom::drawOf(state) + 1.0f) * 0.5f;
    };
    // The cast truncates, so a factor of 0.5 gives 127 and not 128.
    auto grey = [](float t) {
        const auto v = static_cast<std::uint8_t>(255.0f * t);
        return CColor(v, v, v, 255);
    };
    const float r = p.gradientRandomization;
    // Declarators in one declaration are evaluated from left to right, so u1 is the first draw and
    // u2 the second.
    const float u1 = draw(), u2 = draw();
    const float start = r * u1;
    // The random amounts pull both ends inwards, and the step is a quarter of what remains. With
    // r, u1 and u2 all 0.5, start is 0.25, the end is 0.75 and the step is 0.125, so the pixels
    // get 0.25, 0.375, 0.5 and 0.625.
    const float step = 0.25f * (1.0f - r * u2 - start);
    const float single = draw();

    // The generator is shared, so its state is set back right before the drawing. Draws made by
    // earlier tests would otherwise shift the sequence away from the one computed above.
    Vudarar::sharedRandomState.setState(seed);
    const juce::Image image = drawn(curve, p);
    const Felu::Test::ImageArtefact artefact(image, "randomised_gradient");
    // k counts upwards from the zero line: k = 1 is row 3 and takes the start colour, k = 4 is row
    // 0.
    for (int k = 1; k <= 4; ++k)
        EXPECT_TRUE(pixelIs(image, 0, 4 - k, grey(start + static_cast<float>(k - 1) * step))) << k;
    EXPECT_TRUE(pixelIs(image, 1, 4, grey(r * single)));
}

TEST(CurveDrawing, AnOffCentreUniformGradientStopsAtItsEndColour)
{
    // Zero on the last row, so a full column runs twice the view height's pace.
    TestCurve curve({ 0, 0, 4, 20 }, [](float) { return 1.0f; });
    // With the range 0 to 1 on 20 rows, zero lies on row 19 and the value 1 on row 0. Row 18 is
    // the first pixel above the zero line and still has the start colour.
    curve.minY = 0.0f;
    Properties p;
    p.fillWithGradient = true;
    p.uniformGradient = true;
    p.fillColor = kFillColor;
    p.fillColorGradientEnd = kFillEnd;
    const juce::Image image = drawn(curve, p);
    EXPECT_TRUE(pixelIs(image, 0, 0, kFillEnd)) << "held at the end colour, not wrapped past a byte";
    EXPECT_TRUE(pixelIs(image, 0, 18, kFillColor));
}

TEST(CurveDrawing, PixelAndPositionMappingsInvert)
{
    // The canvas covers columns 4 to 95 and rows 2 to 47, so x = 0.1 lies at pixel 4 + 0.1 * 91 =
    // 13.1. The round trip holds to these tolerances only if the fraction survives, so the forward
    // mapping must not round to whole pixels.
    TestCurve curve({ 4, 2, 96, 48 });
    for (int i = 0; i <= 10; ++i) {
        const float x = static_cast<float>(i) / 10.0f;
        EXPECT_NEAR(curve.valueFromPixelX(curve.xToPixel(x), false), x, 1e-6f) << x;
        const float y = -1.0f + 2.0f * x;
        EXPECT_NEAR(curve.valueFromPixelY(curve.yToPixel(y), false), y, 1e-5f) << y;
    }
    EXPECT_EQ(curve.yToPixel(-1.0f), 47.0) << "the last canvas row";
    EXPECT_EQ(curve.yToPixel(1.0f), 2.0) << "the first canvas row";
    EXPECT_EQ(curve.xToPixel(0.0f), 4.0);
    EXPECT_EQ(curve.xToPixel(1.0f), 95.0);
    // Both pixels lie outside the canvas, left of column 4 and below row 47. With the second
    // argument true the result stops at the end of the range instead of running past it.
    EXPECT_EQ(curve.valueFromPixelX(0.0, true), 0.0f);
    EXPECT_EQ(curve.valueFromPixelY(100.0, true), -1.0f);
}

TEST(CurveDrawing, AnOffsetCanvasPutsTheRangeOnItsFirstAndLastRows)
{
    for (const float value : { 1.0f, -1.0f }) {
        TestCurve curve({ 4, 2, 96, 48 }, [value](float) { return value; });
        // The larger view adds rows below the canvas. With the view made by the constructor the
        // image would end at row 47, and the check of row 48 would have nothing to look at.
        curve.view = { 0, 0, 100, 50 };
        Properties p;
        p.curveColor = kCurveColor;
        const juce::Image image = drawn(curve, p);
        const Felu::Test::ImageArtefact artefact(image, "offset_canvas");
        const int row = value > 0 ? 2 : 47, outside = value > 0 ? 1 : 48;
        EXPECT_TRUE(pixelIs(image, 10, row, kCurveColor)) << value;
        EXPECT_TRUE(pixelIs(image, 10, outside, kCleared)) << value;
    }
}

TEST(CurveDrawing, UndefinedRangesDrawNoColumnAndConvertToTheMinimum)
{
    struct Case {
        const char* name;
        std::int32_t points;
        float minX, maxX, minY, maxY;
    };
    // Each case takes away one divisor of the mapping: the column count minus one, or the extent
    // of a range. Where points is -1 the canvas still supplies 50 columns, so the empty range
    // alone has to stop the drawing.
    const Case cases[] = {
        { "no column", 0, 0, 1, -1, 1 },
        { "one column", 1, 0, 1, -1, 1 },
        { "empty value range", -1, 0, 1, 0.5f, 0.5f },
        { "empty position range", -1, 0.3f, 0.3f, -1, 1 },
    };
    for (const Case& c : cases) {
        TestCurve curve({ 0, 0, 50, 20 });
        curve.points = c.points;
        curve.minX = c.minX;
        curve.maxX = c.maxX;
        curve.minY = c.minY;
        curve.maxY = c.maxY;
        Properties p;
        p.gridColor = kGridColor;
        p.gridSize = VSTGUI::CPoint(2, 2);
        p.horizontalAxisColor = kAxisColor;
        p.verticalAxisColor = kAxisColor;
        p.curveColor = kCurveColor;
        const RecordingDrawContext context = recorded(curve, p);
        EXPECT_TRUE(curve.asked.empty()) << c.name;
        EXPECT_TRUE(linesIn(context, kCurveColor).empty()) << c.name;
        EXPECT_FALSE(linesIn(context, kGridColor).empty()) << c.name << ": the grid is drawn";
        EXPECT_EQ(linesIn(context, kAxisColor).size(), 2u) << c.name << ": both axes are drawn";
        // Finite results matter here because a division by a zero extent would give infinity or
        // NaN and carry on into the drawing coordinates.
        for (const double pixel : { 0.0, 7.0, 19.0 }) {
            EXPECT_TRUE(std::isfinite(curve.valueFromPixelX(pixel, false))) << c.name;
            EXPECT_TRUE(std::isfinite(curve.valueFromPixelY(pixel, false))) << c.name;
            EXPECT_TRUE(std::isfinite(curve.xToPixel(0.5f))) << c.name;
            EXPECT_TRUE(std::isfinite(curve.yToPixel(0.5f))) << c.name;
        }
        // Without a second column there is no step from pixel to position, so pixel 7 maps to the
        // start of the range.
        if (c.points >= 0 && c.points < 2) {
            EXPECT_EQ(curve.valueFromPixelX(7.0, false), c.minX) << c.name;
        }
    }
    // A canvas one pixel high has no distance between its first and last row, so the inverse
    // mapping has nothing to divide by.
    TestCurve flat({ 0, 0, 50, 1 });
    EXPECT_EQ(flat.valueFromPixelY(0.0, false), -1.0f) << "one row: the range minimum";
    flat.yScale = 0.0f;
    EXPECT_EQ(flat.valueFromPixelY(0.0, false), -1.0f);
}

TEST(CurveDrawing, AFilledAreaIsTheSameWhateverTheCornerOrder)
{
    TestCurve curve({ 0, 0, 40, 20 });
    // Paints one area, given in curve positions and values, on a fresh 40 x 20 image and returns a
    // copy of it. The fill colour is set beforehand because the area call takes none.
    auto area = [&curve](float x1, float y1, float x2, float y2, double minWidth) {
        VSTGUI::COffscreenContext* context = VSTGUI::COffscreenContext::create(nullptr, 40, 20);
        context->beginDraw();
        context->setFillColor(kCurveColor);
        curve.fillCurveArea(context, x1, y1, x2, y2, minWidth);
        context->endDraw();
        juce::Image image = context->getBitmap()->getPlatformBitmap().createCopy();
        context->forget();
        return image;
    };
    const juce::Image ordered = area(0.2f, 1.0f, 0.6f, -1.0f, 0.0);
    // The same two corners with start and end exchanged in both directions. Equal bounds and an
    // equal pixel count together show that extent and coverage agree.
    const juce::Image swapped = area(0.6f, -1.0f, 0.2f, 1.0f, 0.0);
    const VSTGUI::CRect whole(0, 0, 40, 20);
    const VSTGUI::CRect bounds = Felu::Test::inkBounds(ordered, whole, kCleared);
    EXPECT_FALSE(bounds.isEmpty());
    EXPECT_EQ(Felu::Test::inkBounds(swapped, whole, kCleared), bounds);
    EXPECT_EQ(Felu::Test::inkCount(swapped, whole, kCleared),
              Felu::Test::inkCount(ordered, whole, kCleared));

    // Both corners share one x, so the area has no width of its own and the least width of 3
    // pixels decides.
    const juce::Image thin = area(0.5f, 1.0f, 0.5f, -1.0f, 3.0);
    EXPECT_EQ(Felu::Test::inkBounds(thin, whole, kCleared).getWidth(), 3.0) << "widened to the least width";
}
