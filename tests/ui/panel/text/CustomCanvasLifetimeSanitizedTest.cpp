// Lifetimes around the canvas: gradients used after "forget" or after their
// canvas went, a canvas destroyed from its own "draw", and native handlers.
// Run under ASan/LSan by the sanitizer build.

#include "tests/support/CountingAllocator.h"
#include "tests/support/ui/BitmapFixtures.h"
#include "tests/support/ui/PanelRig.h"
#include "tests/support/ui/SkinnedPanelRig.h"
#include "tests/support/ui/ToolkitRender.h"
#include "ui/panel/text/CustomCanvas.h"
#include "ui/skin/GuiProperties.h"
#include "ui/toolkit/drawing/CBitmap.h"
#include "framework/threading/Executionner.h"

#include <juce_graphics/juce_graphics.h>

#include <duktape.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using Lines = std::vector<std::string>;
using Vudarar::CustomCanvas;
// Raised when a method is called on a script object whose native side is gone. The second text is
// for such an object passed as an argument. Both are compared letter for letter.
constexpr const char* kInvalidThis = "Invalid native object for 'this'";
constexpr const char* kInvalidArgument = "Argument 0: invalid native object.";

// Records what the canvas hands it; counts live instances.
class RecordingHandler : public CustomCanvas::NativeHandler {
public:
    // The destructor takes back what is added here, so a count of zero after forget() proves that
    // the handler was really deleted.
    RecordingHandler() { ++live; }
    ~RecordingHandler() override { --live; }
    void update() override { ++updates; }
    void draw(CustomCanvas* canvas, VSTGUI::CDrawContext* context) override
    {
        drawnOn = canvas;
        // Null contexts are stored too, so the size gives the number of calls and each entry tells
        // whether that call came during a draw.
        contexts.push_back(context);
    }

    static int live;
    int updates = 0;
    CustomCanvas* drawnOn = nullptr;
    std::vector<VSTGUI::CDrawContext*> contexts;
};
int RecordingHandler::live = 0;

// Fixture for lifetime checks. Many of these tests end with a garbage collection or a closed panel
// and no expectation after it: there the sanitizer is the judge.
class CanvasLifetimeSanitized : public PanelRig {
public:
    std::string errorOf(const std::string& expression)
    {
        // The function wrapper lets a try statement give a value. The expression may be a call
        // without a result; reaching the end gives "no error".
        return run("(function() { try { " + expression + "; return 'no error'; } catch (e) { return e.message; } })()");
    }

    // Makes the script global "c" and returns its native canvas, or null when the lookup does not
    // give exactly one canvas. The draw body runs only at a later render, so tests may define the
    // globals it uses after this call. The caller does not own the pointer.
    CustomCanvas* makeCanvas(const std::string& draw)
    {
        run("var c = new Canvas('cv', -1); window.addView(c); c.x = 0; c.y = 0; c.width = 20; c.height = 20;"
            "c.draw = function() { " + draw + " };");
        const auto items = root().getControls("cv");
        return items.size() == 1 ? dynamic_cast<CustomCanvas*>(items.front()) : nullptr;
    }

    void collectGarbage()
    {
        // Duktape may need two passes: the first runs finalizers, and the objects they belonged to
        // can be freed by the next.
        duk_gc(engine().getContext(), 0);
        duk_gc(engine().getContext(), 0);
    }
};

// The first render creates the gradient and the second tries to fill with it after forget(), so
// both a call on the dead object and its use as an argument are covered.
TEST_F(CanvasLifetimeSanitized, AForgottenGradientRaisesInsteadOfReachingFreedMemory)
{
    CustomCanvas* canvas = makeCanvas("if (!g) g = c.createGradient(0, 255, 0, 0, 255, 1, 0, 0, 255, 255);"
                                      "else { c.startPath(); c.addRect(0, 0, 20, 20); log(tryFill()); }");
    ASSERT_NE(canvas, nullptr);
    // The exception is caught inside the script, so the draw ends normally and the message comes
    // back through the log.
    run("var g = null; function tryFill() { try { c.fillPathLinearGradient(g, 0, 0, 20, 0); return 'filled'; }"
        "catch (e) { return e.message; } }");
    renderView(*canvas);
    ASSERT_EQ(canvas->getNumGradients(), 1u);
    // Shows that the same call works while the gradient is alive, so the later error comes from
    // forget() alone.
    EXPECT_EQ(errorOf("g.addColorStop(0.5, 0, 255, 0, 255)"), "no error");
    EXPECT_EQ(errorOf("g.forget()"), "no error");
    // The count falls at once, without waiting for a garbage collection.
    EXPECT_EQ(canvas->getNumGradients(), 0u);
    EXPECT_EQ(errorOf("g.addColorStop(0.5, 0, 255, 0, 255)"), kInvalidThis);
    EXPECT_EQ(errorOf("g.forget()"), kInvalidThis);
    // Without a refresh the canvas would show its kept image and the second branch of the draw
    // would not run.
    run("c.refresh()");
    renderView(*canvas);
    EXPECT_EQ(logLines(), Lines { kInvalidArgument });
    // Collects while the script still knows the forgotten gradient; a second free would be
    // reported here.
    collectGarbage();
}

// The canvas goes first while the script still holds both gradients. One is then tried with
// addColorStop() and the other with forget(), and both must raise.
TEST_F(CanvasLifetimeSanitized, GradientsOutlivingTheirCanvasRaise)
{
    CustomCanvas* canvas = makeCanvas("g = c.createGradient(0, 255, 0, 0, 255, 1, 0, 0, 255, 255);"
                                      "h = c.createGradient(0, 0, 0, 0, 255, 1, 0, 0, 0, 255);");
    ASSERT_NE(canvas, nullptr);
    run("var g = null, h = null;");
    renderView(*canvas);
    ASSERT_EQ(canvas->getNumGradients(), 2u);
    run("c.destroy();");
    EXPECT_EQ(errorOf("g.addColorStop(0.5, 0, 255, 0, 255)"), kInvalidThis);
    EXPECT_EQ(errorOf("h.forget()"), kInvalidThis);
    // Letting go now makes the script objects collectable after their canvas is gone, the order in
    // which a late free would do harm.
    run("g = null; h = null;");
    collectGarbage();
}

// The script still holds the gradient when the panel closes, so both the canvas and the script
// object could claim it. Only one of them may free it.
TEST_F(CanvasLifetimeSanitized, GradientsLeftWhenTheEditorClosesAreFreedOnce)
{
    CustomCanvas* canvas = makeCanvas("g = c.createGradient(0, 255, 0, 0, 255, 1, 0, 0, 255, 255);");
    ASSERT_NE(canvas, nullptr);
    run("var g = null;");
    renderView(*canvas);
    ASSERT_EQ(canvas->getNumGradients(), 1u);
    closePanel();
}

// At the time of destroy() the draw has a pushed transform, a started path and a live gradient.
// The call must only mark the canvas, since the script goes on drawing; "drawn" in the log proves
// that it reached its end.
TEST_F(CanvasLifetimeSanitized, ACanvasDestroyedFromItsOwnDrawFinishesTheRepaintFirst)
{
    CustomCanvas* canvas = makeCanvas("c.setFillColor(255, 0, 0, 255); c.drawRect(0, 0, 10, 10);"
                                      "c.createGradient(0, 255, 0, 0, 255, 1, 0, 0, 255, 255); c.translate(5, 5);"
                                      "c.startPath(); c.destroy(); c.drawRect(0, 0, 2, 2); log('drawn');");
    ASSERT_NE(canvas, nullptr);
    // The whole frame is painted rather than the canvas alone, so the test itself does not touch
    // the canvas pointer after the repaint has removed it.
    renderFrame(*panelFrame);
    EXPECT_EQ(logLines(), Lines { "drawn" });
    EXPECT_TRUE(root().getControls("cv").empty());
    EXPECT_EQ(errorOf("c.refresh()"), kInvalidThis);
    collectGarbage();
}

TEST_F(CanvasLifetimeSanitized, HandlersGetTheDrawingContextOnlyDuringDrawAndForgetFreesThem)
{
    RecordingHandler::live = 0;
    auto* handler = new RecordingHandler();
    // Each render calls the handler twice, but the call with a null canvas must not arrive: the
    // number of contexts grows by one, from 1 to 2.
    CustomCanvas* canvas = makeCanvas("handler.draw(c); handler.draw(null);");
    ASSERT_NE(canvas, nullptr);
    // Handed over as the base class pointer, so that the script sees a NativeHandler and not the
    // type of this test.
    Vudarar::Script::setGlobal(engine().getContext(), "handler",
                               static_cast<CustomCanvas::NativeHandler*>(handler));
    run("handler.update(); handler.draw(c);");
    EXPECT_EQ(handler->updates, 1);
    ASSERT_EQ(handler->contexts.size(), 1u);
    EXPECT_EQ(handler->contexts[0], nullptr) << "outside draw";
    renderView(*canvas);
    ASSERT_EQ(handler->contexts.size(), 2u);
    EXPECT_NE(handler->contexts[1], nullptr) << "during draw";
    EXPECT_EQ(handler->drawnOn, canvas);
    // This deletes the native handler, so the local pointer is dead from here on and the remaining
    // checks go through the script object.
    EXPECT_EQ(errorOf("handler.forget()"), "no error");
    EXPECT_EQ(RecordingHandler::live, 0);
    EXPECT_EQ(errorOf("handler.update()"), kInvalidThis);
    EXPECT_EQ(errorOf("handler.forget()"), kInvalidThis);
}

} // namespace
namespace {

// A canvas over a skin with a font and a two-band bitmap, for skin reloads.
class CanvasSkinObjectsSanitized : public SkinnedPanelRig {
protected:
    void collectGarbage()
    {
        duk_gc(engine().getContext(), 0);
        duk_gc(engine().getContext(), 0);
    }
    // The part before the dot is the class name given to the canvas, so getFont('title') on a
    // "skinned" canvas finds the first line.
    static constexpr const char* kSkinLines = "skinned.title = sans-16\nskinned.strip = strip.png\n";

    void SetUp() override
    {
        SkinnedPanelRig::SetUp();
        // Two bands of 20 by 10, red above green, give a bitmap 20 high. A source offset of 10
        // therefore selects the green one.
        VSTGUI::CBitmap* strip = makeFrameStrip(20, 10, { VSTGUI::CColor { 255, 0, 0, 255 }, VSTGUI::CColor { 0, 255, 0, 255 } });
        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream(strip->getPlatformBitmap(), png);
        strip->forget();
        // The length is passed along because PNG data contains zero bytes, at which a plain C
        // string would end.
        skinFolder.write("strip.png", std::string(static_cast<const char*>(png.getData()), png.getDataSize()));
        useSkin(kSkinLines);
    }
    // Drops the skin store with its caches and reads the skin again.
    void reloadSkin()
    {
        Vudarar::destroyExecutionners(Vudarar::GuiProperties::get());
        useSkin(kSkinLines);
    }
};

} // namespace

// The font and the bitmap are fetched once and kept in script globals, so after the reload the
// draw uses objects from a skin store that no longer exists.
TEST_F(CanvasSkinObjectsSanitized, FontsAndBitmapsAScriptHoldsSurviveASkinReload)
{
    run("var c = new Canvas('skinned', -1); window.addView(c); c.x = 0; c.y = 0; c.width = 100; c.height = 30;"
        "c.draw = function() { c.setTextColor(255, 255, 255, 255); c.drawText(font, 'Hello', 0, 0, 100, 30, 0, true);"
        "c.drawBitmap(pic, 0, 0, 20, 10, 0, 10, 1); };"
        "var font = c.getFont('title'); var pic = c.getBitmap('strip');");
    const auto items = root().getControls("skinned");
    ASSERT_EQ(items.size(), 1u);
    auto* canvas = dynamic_cast<CustomCanvas*>(items.front());
    ASSERT_NE(canvas, nullptr);
    reloadSkin();
    EXPECT_EQ(run("pic.height"), "20");
    run("c.refresh();");
    const juce::Image image = renderView(*canvas);
    // The bitmap covers x from 0 to 20, so ink to the right of it can only come from the text.
    EXPECT_GT(inkCount(image, VSTGUI::CRect(20, 0, 100, 30), VSTGUI::CColor { 0, 0, 0, 0 }), 0) << "the held font";
    // Row 5 of the target is row 15 of the bitmap, which lies in the green band.
    EXPECT_TRUE(pixelIs(image, 10, 5, VSTGUI::CColor { 0, 255, 0, 255 })) << "the held bitmap";
    reloadSkin();
    // Replaces the held objects with those of the newest skin, so the old ones are let go after
    // their store has gone.
    run("font = c.getFont('title'); pic = c.getBitmap('strip'); c.refresh();");
    EXPECT_TRUE(pixelIs(renderView(*canvas), 10, 5, VSTGUI::CColor { 0, 255, 0, 255 }));
}

// A long-lived context that reloads its skin and asks for its font and bitmap after each
// reload: what the scripts let go is freed, so the heap stays as it was.
TEST_F(CanvasSkinObjectsSanitized, ObjectsHandedOverManySkinReloadsGoOnceTheScriptsLetGo)
{
    // Large against the allowance: one allocation lost in each round would leave 1000, far above
    // 16.
    constexpr int kReloads = 1000;
    constexpr std::size_t kLeftOver = 16; // the last skin's store and caches
    run("var c = new Canvas('skinned', -1); window.addView(c); c.x = 0; c.y = 0; c.width = 100; c.height = 30;"
        "var held = c.getFont('title');");
    const auto askAgain = [this] { run("var f = c.getFont('title'); var b = c.getBitmap('strip'); f = b = null;"); };
    // One full round before counting keeps allocations that happen only once out of the result.
    reloadSkin();
    askAgain();
    collectGarbage();
    CountingAllocator::Scope counting;
    for (int i = 0; i < kReloads; ++i) {
        reloadSkin();
        askAgain();
    }
    // Objects that still wait for their finalizers would otherwise count as left over.
    collectGarbage();
    EXPECT_LE(counting.allocations() - counting.deallocations(), kLeftOver);
    EXPECT_EQ(run("held !== null"), "true") << "a font the script still holds stays";
}

} // namespace Felu::Test
