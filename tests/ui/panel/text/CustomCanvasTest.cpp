// The scripted canvas: renders only when its image was dropped, the drawing
// methods and their state, transforms, gradients, persistence, paths, text,
// bitmaps and blur, in a real script context with a root in a headless frame.

#include "tests/support/ui/BitmapFixtures.h"
#include "tests/support/ui/SkinnedPanelRig.h"
#include "tests/support/ui/ToolkitRender.h"
#include "ui/panel/text/CustomCanvas.h"
#include "ui/toolkit/drawing/CBitmap.h"

#include <juce_graphics/juce_graphics.h>

#include <duktape.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using Lines = std::vector<std::string>;
using Vudarar::CustomCanvas;

// Opaque colours for comparing pixels. kNothing is fully transparent and stands for a pixel that
// was never painted, which is also the background the ink helpers compare with.
const VSTGUI::CColor kRed { 255, 0, 0, 255 };
const VSTGUI::CColor kGreen { 0, 255, 0, 255 };
const VSTGUI::CColor kBlue { 0, 0, 255, 255 };
const VSTGUI::CColor kWhite { 255, 255, 255, 255 };
const VSTGUI::CColor kNothing { 0, 0, 0, 0 };

// Fixture with one canvas at a time: makeCanvas() sets it up, scripts change it through the global
// "c", and render() gives the image to check.
class CanvasScript : public SkinnedPanelRig {
protected:
    // A canvas "c" of `className` at (0, 0), width × height, with `draw` as its script method.
    void makeCanvas(int width, int height, const std::string& draw, const std::string& className = "cv")
    {
        // The draw body is only stored here. Globals it uses, such as "first", can be defined
        // afterwards as long as that happens before the first render.
        run("var c = new Canvas('" + className + "', -1); window.addView(c); c.x = 0; c.y = 0; c.width = "
            + std::to_string(width) + "; c.height = " + std::to_string(height) + "; c.draw = function() { " + draw
            + " };");
        const auto items = root().getControls(className);
        // A fatal assertion needs a function without a result, so the canvas is left in "item"
        // instead of being returned.
        ASSERT_EQ(items.size(), 1u);
        item = dynamic_cast<CustomCanvas*>(items.front());
        ASSERT_NE(item, nullptr);
    }

    juce::Image render() { return renderView(*item); }

    int draws()
    {
        // The log is not cleared between renders, so the result is the total since the test began.
        int count = 0;
        for (const std::string& line : logLines())
            count += line == "draw" ? 1 : 0;
        return count;
    }

    void collectGarbage()
    {
        duk_context* ctx = engine().getContext();
        // Twice, because Duktape may free objects with finalizers only in the pass after the one
        // that ran them.
        duk_gc(ctx, 0);
        duk_gc(ctx, 0);
    }

    // The message a script use of `expression` raises, or "no error".
    std::string errorOf(const std::string& expression)
    {
        return run("(function() { try { " + expression + "; return 'no error'; } catch (e) { return e.message; } })()");
    }

    // Not owned. Null until makeCanvas() has found the canvas, and stale once the panel is closed.
    CustomCanvas* item = nullptr;
};

// Each step renders again after the change, and a repeated render must use the kept image. The
// expected counts are totals: 1, then 2 after a new value, then 3 after refresh().
TEST_F(CanvasScript, DrawRunsOnlyWhenTheImageWasDropped)
{
    makeCanvas(20, 20, "log('draw');");
    render();
    render();
    EXPECT_EQ(draws(), 1);
    // Equal to the value the canvas already has, so its image is kept.
    run("c.setValue(0)");
    render();
    EXPECT_EQ(draws(), 1) << "the same value";
    run("c.setValue(0.5)");
    render();
    render();
    EXPECT_EQ(draws(), 2) << "a new value";
    run("c.refresh()");
    render();
    render();
    EXPECT_EQ(draws(), 3) << "refresh";
    run("c.text = 'changed'");
    render();
    EXPECT_EQ(draws(), 3) << "the text does not render";
}

// The square is centred on (20, 10), ten to the right of the pivot. A quarter turn puts it ten
// below, at (10, 20), because y grows downwards; a turn the other way would put it at (10, 0).
TEST_F(CanvasScript, RotatesAboutAPointClockwiseOnScreen)
{
    makeCanvas(40, 40, "c.rotate(90, 10, 10); c.setFillColor(255, 0, 0, 255); c.setFrameColor(255, 0, 0, 255);"
                       "c.drawRect(18, 8, 4, 4);");
    const juce::Image image = render();
    EXPECT_TRUE(pixelIs(image, 10, 20, kRed));
    EXPECT_TRUE(pixelIs(image, 20, 10, kNothing));
}

TEST_F(CanvasScript, TransformsNeverOutliveTheirRender)
{
    // Starts with a pop on an empty stack, which must do no harm. The pushes then combine: the
    // square from 0 to 4 is doubled to 8 and moved by 20, so it covers 20 to 28 on both axes.
    makeCanvas(40, 40, "log('draw'); c.popTransform(); c.setFillColor(0, 255, 0, 255); c.setFrameColor(0, 255, 0, 255);"
                       "if (first) { first = false; c.translate(20, 0); c.translate(0, 20); c.setScale(2, 2); }"
                       "c.drawRect(0, 0, 4, 4);");
    run("var first = true;");
    const juce::Image once = render();
    EXPECT_TRUE(pixelIs(once, 24, 24, kGreen)) << "three pushes, scaled by two";
    // The script popped none of its three transforms, so it is the end of the render that empties
    // the stack.
    EXPECT_TRUE(item->transforms.empty());
    run("c.refresh()");
    const juce::Image twice = render();
    EXPECT_TRUE(pixelIs(twice, 2, 2, kGreen)) << "nothing carried";
    EXPECT_TRUE(pixelIs(twice, 24, 24, kNothing));
    EXPECT_EQ(errorOf("c.popTransform()"), "no error") << "outside draw, nothing pushed";
}

TEST_F(CanvasScript, ColourComponentsKeepTheirLowEightBits)
{
    struct Case {
        int red;
        std::uint8_t expected;
    };
    // 300 is 256 + 44, so 44 remains; -1 has all bits set and gives 255; 256 leaves 0; 128 fits
    // and stays.
    const Case cases[] = { { 300, 44 }, { -1, 255 }, { 256, 0 }, { 128, 128 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.red);
        // A second canvas named "cv" beside the first would fail makeCanvas(), which expects
        // exactly one.
        closePanel();
        makeCanvas(20, 20, "c.setFillColor(" + std::to_string(c.red) + ", 0, 0, 255); c.setFrameColor("
                               + std::to_string(c.red) + ", 0, 0, 255); c.drawRect(0, 0, 20, 20);");
        EXPECT_TRUE(pixelIs(render(), 10, 10, VSTGUI::CColor(c.expected, 0, 0, 255)));
    }
}

// Only the first render draws. The later ones show what is left of it, halved each time: 255,
// about 128, about 64, with a tolerance of 2 for rounding.
TEST_F(CanvasScript, PersistenceFadesAnEarlierDrawingRenderByRender)
{
    // The skin is read before the canvas is made, and the canvas takes the amount from the entry
    // with its own class name.
    useSkin("trail.persistenceAmount = 0.5\n");
    makeCanvas(20, 20, "if (first) { first = false; c.setFillColor(255, 255, 255, 255);"
                       "c.setFrameColor(255, 255, 255, 255); c.drawRect(5, 5, 4, 4); }",
               "trail");
    run("var first = true;");
    EXPECT_FLOAT_EQ(item->persistenceAmount, 0.5f);
    EXPECT_TRUE(pixelIs(render(), 7, 7, kWhite));
    const std::uint8_t expected[] = { 128, 64 };
    for (std::uint8_t alpha : expected) {
        run("c.refresh()");
        EXPECT_TRUE(pixelIs(render(), 7, 7, VSTGUI::CColor(255, 255, 255, alpha), 2));
    }
    // Setting the amount starts again from a blank image.
    run("c.setPersistenceAmount(0.5); c.refresh()");
    // Blank although the amount is the same as before: the call itself drops the earlier drawing,
    // and "first" is already false.
    EXPECT_TRUE(pixelIs(render(), 7, 7, kNothing));
}

TEST_F(CanvasScript, GradientsAreMadeOnlyDuringDrawAndFillPaths)
{
    // Each colour stop is a position followed by red, green, blue and alpha, so this runs from red
    // at 0 to blue at 1.
    makeCanvas(100, 10, "var g = c.createGradient(0, 255, 0, 0, 255, 1, 0, 0, 255, 255); c.startPath();"
                        "c.addRect(0, 0, 100, 10); if (radial) c.fillPathRadialGradient(g, 50, 5, 50);"
                        "else c.fillPathLinearGradient(g, 0, 0, 100, 0); g.forget();");
    // The timer callback runs outside a draw, where createGradient() gives null. Returning false
    // ends the timer, so only one line is logged.
    run("var radial = false; c.onTimer = function() {"
        "log('timer', c.createGradient(0, 0, 0, 0, 255, 1, 0, 0, 0, 255) === null); return false; }; c.addTimer(10);");
    advance(100);
    EXPECT_EQ(logLines(), Lines { "timer:true" });
    const juce::Image linear = render();
    EXPECT_TRUE(pixelIs(linear, 0, 5, kRed, 3));
    EXPECT_TRUE(pixelIs(linear, 99, 5, kBlue, 4));
    // Halfway along the line from x = 0 to x = 100, red and blue each contribute half of 255.
    EXPECT_TRUE(pixelIs(linear, 50, 5, VSTGUI::CColor(127, 0, 127, 255), 3));
    run("radial = true; c.refresh()");
    // The radial fill starts at its centre (50, 5), so the pixel that was a mixture before is now
    // the first colour.
    EXPECT_TRUE(pixelIs(render(), 50, 5, kRed, 3));
    EXPECT_EQ(item->getNumGradients(), 0u);
}

// The inner rectangle is enclosed twice. The even-odd rule leaves it empty, and the other rule
// fills it.
TEST_F(CanvasScript, EvenOddFillsLeaveAHoleAndTheRuleCarriesOver)
{
    makeCanvas(40, 40, "c.setFillColor(0, 0, 255, 255); if (build) { c.startPath(); c.addRect(0, 0, 40, 40);"
                       "c.addRect(10, 10, 20, 20); } c.fillPath();");
    // The rule is set outside a draw and still holds in the renders that follow.
    run("var build = true; c.setFillEvenOdd(true);");
    juce::Image image = render();
    EXPECT_TRUE(pixelIs(image, 5, 5, kBlue));
    EXPECT_TRUE(pixelIs(image, 20, 20, kNothing));
    // The path and the rule carry into the next render; the fill colour is set again by the script.
    run("build = false; c.refresh();");
    image = render();
    EXPECT_TRUE(pixelIs(image, 20, 20, kNothing));
    EXPECT_TRUE(pixelIs(image, 5, 5, kBlue));
    // The path has not been built again, so the filled centre comes from the change of rule alone.
    run("c.setFillEvenOdd(false); c.refresh();");
    EXPECT_TRUE(pixelIs(render(), 20, 20, kBlue));
}

// Unlike the path and the fill rule, the colours are not carried over: a second render that sets
// no fill colour paints in the default white.
TEST_F(CanvasScript, DrawingStateStartsFreshEachRender)
{
    // The transparent frame keeps the outline out of the result, so the pixel shows the fill
    // alone.
    makeCanvas(20, 20, "if (first) { first = false; c.setFillColor(255, 0, 0, 255); }"
                       "c.setFrameColor(0, 0, 0, 0); c.drawRect(0, 0, 20, 20);");
    run("var first = true;");
    EXPECT_TRUE(pixelIs(render(), 10, 10, kRed));
    run("c.refresh()");
    EXPECT_TRUE(pixelIs(render(), 10, 10, kWhite)) << "the default fill again";
}

// While drawing, coordinates count from the corner of the canvas, so x and y read 0 and the size
// is unchanged. The real position is back once the render is over.
TEST_F(CanvasScript, ThePositionReadsZeroDuringDraw)
{
    makeCanvas(40, 30, "log('box', c.x, c.y, c.width, c.height);");
    run("c.x = 10; c.y = 20;");
    render();
    EXPECT_EQ(logLines(), Lines { "box:0:0:40:30" });
    EXPECT_EQ(run("c.x + ':' + c.y"), "10:20");
}

TEST_F(CanvasScript, PathMethodsNeedAPathAndPaintingNeedsDraw)
{
    // endPath() drops the path, so the four calls after it have nothing to extend or paint, and
    // the image stays empty.
    makeCanvas(20, 20, "c.setFillColor(255, 0, 0, 255); c.startPath(); c.addRect(0, 0, 20, 20); c.endPath();"
                       "c.addLine(10, 10); c.closeSubpath(); c.fillPath(); c.drawPath();");
    EXPECT_EQ(inkCount(render(), VSTGUI::CRect(0, 0, 20, 20), kNothing), 0);
    // Outside "draw" a started path is none, and painting does nothing.
    run("c.draw = function() { c.setFillColor(255, 0, 0, 255); c.fillPath(); };"
        "c.startPath(); c.addRect(0, 0, 20, 20); c.drawRect(0, 0, 20, 20); c.refresh();");
    // The path started outside the draw was not kept, so the fillPath() in the next render finds
    // none.
    EXPECT_EQ(item->currentPath, nullptr);
    EXPECT_EQ(inkCount(render(), VSTGUI::CRect(0, 0, 20, 20), kNothing), 0);
}

// The error comes after a transform was pushed and a square was painted. The square stays, moved
// by 20, and the clean-up must run just as it does after a normal end.
TEST_F(CanvasScript, ADrawThatThrowsKeepsWhatItDrewAndDropsItsTransforms)
{
    makeCanvas(40, 40, "c.translate(20, 0); c.setFillColor(255, 0, 0, 255); c.drawRect(0, 0, 5, 5);"
                       "throw new Error('broken');");
    const juce::Image image = render();
    EXPECT_TRUE(pixelIs(image, 22, 2, kRed));
    EXPECT_TRUE(item->transforms.empty());
    // A context left here would let later calls outside a draw paint through it.
    EXPECT_EQ(item->drawContext, nullptr);
}

// A new size alone does not drop the image. The old 20 by 20 picture stays in the corner, so (30,
// 30) is empty; had it been stretched, that pixel would be white.
TEST_F(CanvasScript, AResizedCanvasShowsItsOldImageUnscaledUntilTheNextRender)
{
    makeCanvas(20, 20, "log('draw'); c.setFillColor(255, 255, 255, 255); c.drawRect(0, 0, c.width, c.height);");
    render();
    run("c.width = 40; c.height = 40;");
    juce::Image image = render();
    EXPECT_EQ(draws(), 1);
    EXPECT_EQ(image.getWidth(), 40);
    EXPECT_TRUE(pixelIs(image, 10, 10, kWhite));
    EXPECT_TRUE(pixelIs(image, 30, 30, kNothing));
    run("c.refresh()");
    image = render();
    EXPECT_TRUE(pixelIs(image, 30, 30, kWhite));
}

// Covers text drawn directly and text turned into a path and filled. An unknown font name gives
// null, and drawing with a null font leaves the image empty.
TEST_F(CanvasScript, DrawsTextAndTextOutlinesInASkinFont)
{
    useSkin("words.title = sans-16\n");
    makeCanvas(100, 30, "c.setTextColor(255, 255, 255, 255); c.drawText(font, 'Hello', 0, 0, 100, 30, 0, true);", "words");
    run("var font = c.getFont('title');");
    EXPECT_EQ(run("c.getFont('missing') === null"), "true");
    EXPECT_GT(inkCount(render(), VSTGUI::CRect(0, 0, 100, 30), kNothing), 0);
    run("font = null; c.refresh();");
    EXPECT_EQ(inkCount(render(), VSTGUI::CRect(0, 0, 100, 30), kNothing), 0) << "a null font";
    // startTextPath() makes the letter outlines the current path, so they are painted in the fill
    // colour and not in the text colour.
    run("c.draw = function() { c.setFillColor(255, 255, 255, 255); c.startTextPath(c.getFont('title'), 'Hello');"
        "c.fillPath(); }; c.refresh();");
    const juce::Image outline = render();
    EXPECT_GT(inkCount(outline, VSTGUI::CRect(0, 0, 100, 30), kNothing), 0);
    const VSTGUI::CRect ink = inkBounds(outline, VSTGUI::CRect(0, 0, 100, 30), kNothing);
    EXPECT_GE(ink.left, 0);
    EXPECT_GE(ink.top, 0);
}

TEST_F(CanvasScript, DrawsASkinBitmapFromAnOffset)
{
    VSTGUI::CBitmap* strip = makeFrameStrip(20, 10, { kRed, kGreen });
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream(strip->getPlatformBitmap(), png);
    // Gives up the test's reference; from here on only the PNG bytes are needed.
    strip->forget();
    skinFolder.write("strip.png", std::string(static_cast<const char*>(png.getData()), png.getDataSize()));
    useSkin("pic.strip = strip.png\n");
    // The offset of 10 selects the green lower band. The second call has no bitmap and must leave
    // the first one's pixels as they are.
    makeCanvas(20, 10, "c.drawBitmap(c.getBitmap('strip'), 0, 0, 20, 10, 0, 10, 1); c.drawBitmap(null, 0, 0, 20, 10, 0, 0, 1);",
               "pic");
    EXPECT_EQ(run("c.getBitmap('strip').height"), "20");
    EXPECT_EQ(run("c.getBitmap('missing') === null"), "true");
    const juce::Image image = render();
    EXPECT_TRUE(pixelIs(image, 10, 5, kGreen));
}

// A single opaque pixel is blurred. Its ink must stay within the radius, and its total alpha must
// stay near 255, however many pixels share it.
TEST_F(CanvasScript, BlurSpreadsADotAndKeepsItsInk)
{
    makeCanvas(20, 20, "c.setFillColor(255, 255, 255, 255); c.setFrameColor(0, 0, 0, 0);"
                       "c.drawRect(10, 10, 1, 1); c.blur(radius);");
    // The right and bottom edges are not included, as with the rectangles passed to inkCount().
    const auto alphaTotal = [](const juce::Image& image, const VSTGUI::CRect& rect) {
        int total = 0;
        for (int y = static_cast<int>(rect.top); y < static_cast<int>(rect.bottom); ++y)
            for (int x = static_cast<int>(rect.left); x < static_cast<int>(rect.right); ++x)
                total += image.getPixelAt(x, y).getAlpha();
        return total;
    };
    struct Case {
        int radius;
        int inked;
    };
    // Radius 0 and negative radii change nothing; 2 spreads over 5 × 5.
    const Case cases[] = { { 0, 1 }, { -3, 1 }, { 2, 25 } };
    run("var radius = 0;");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        run("radius = " + std::to_string(c.radius) + "; c.refresh();");
        const juce::Image image = render();
        EXPECT_EQ(inkCount(image, VSTGUI::CRect(0, 0, 20, 20), kNothing), c.inked);
        // The rectangle from 8 to 13 is the dot at 10 with two pixels on each side. The same count
        // here as in the whole image means that nothing lies outside it.
        EXPECT_EQ(inkCount(image, VSTGUI::CRect(8, 8, 13, 13), kNothing), c.inked);
        // Each pixel's alpha is a whole number, so the sum may be off by up to two percent, about
        // 5.
        EXPECT_NEAR(alphaTotal(image, VSTGUI::CRect(0, 0, 20, 20)), 255, 255 * 0.02);
    }
}

// The square spans 75 to 125 on a canvas of 200, which leaves 75 on each side. A limit above 75
// would run into the edge, and the ink bounds would no longer show it.
TEST_F(CanvasScript, HugeBlurRadiiAreLimited)
{
    makeCanvas(200, 200, "c.setFillColor(255, 255, 255, 255); c.setFrameColor(0, 0, 0, 0);"
                         "c.drawRect(75, 75, 50, 50); c.blur(100000);");
    const juce::Image image = render();
    // The square's ink reaches exactly the largest radius beyond each side.
    const int reach = CustomCanvas::kMaxBlurRadius;
    const VSTGUI::CRect ink = inkBounds(image, VSTGUI::CRect(0, 0, 200, 200), kNothing);
    EXPECT_EQ(ink.left, 75 - reach);
    EXPECT_EQ(ink.top, 75 - reach);
    EXPECT_EQ(ink.right, 125 + reach);
    EXPECT_EQ(ink.bottom, 125 + reach);
}

// The script does not call forget(), so gradients are freed only when their script objects are
// collected. One that the script keeps must stay alive with its object.
TEST_F(CanvasScript, AnimatedGradientsAreFreedWithTheirScriptObjects)
{
    makeCanvas(20, 20, "var g = c.createGradient(0, 255, 0, 0, 255, 1, 0, 0, 255, 255); if (keep) kept.push(g);"
                       "c.startPath(); c.addRect(0, 0, 20, 20); c.fillPathLinearGradient(g, 0, 0, 20, 0);");
    run("var kept = []; var keep = false;");
    for (int round = 0; round < 50; ++round) {
        // Rounds 0, 10, 20, 30 and 40 keep their gradient, which gives the 5 expected below. The
        // others go out of scope at the end of their draw.
        run(round % 10 == 0 ? "keep = true; c.refresh();" : "keep = false; c.refresh();");
        render();
        collectGarbage();
    }
    EXPECT_EQ(item->getNumGradients(), 5u);
    EXPECT_EQ(run("kept.length"), "5");
    run("kept = [];");
    collectGarbage();
    EXPECT_EQ(item->getNumGradients(), 0u);
}

// A canvas inherits from the text box on the script side, so members such as "text" come through
// the prototype chain, and calling it without "new" gives the same message.
TEST_F(CanvasScript, MembersOfTheTextBoxWorkOnACanvas)
{
    makeCanvas(20, 20, "");
    EXPECT_EQ(run("c.text = 'abc'; c.text"), "abc");
    EXPECT_EQ(run("c instanceof Canvas"), "true");
    EXPECT_EQ(run("Object.getPrototypeOf(Canvas.prototype) === TextBox.prototype"), "true");
    EXPECT_EQ(errorOf("Canvas('x', 1)"), errorOf("TextBox('x', 1)")) << "needs new";
}

} // namespace
} // namespace Felu::Test
