// Cost of one scripted canvas render of 400 × 300 that fills a few shapes and
// box-blurs the image with radius 10, and of a plain repaint that only blits the
// kept image. Pixels per second.

#include "framework/script/ScriptBinding.h"
#include "framework/script/ScriptHeap.h"
#include "framework/threading/Executionner.h"
#include "ui/panel/CustomCanvas.h"
#include "ui/panel/CustomEditableVectorBox.h"
#include "ui/panel/CustomPluginUI.h"
#include "ui/panel/PanelScriptClasses.h"
#include "ui/toolkit/COffscreenContext.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// The root view, the canvas, the offscreen target and the pixel count all use this size, so the
// whole canvas fits the target.
constexpr int kWidth = 400;
constexpr int kHeight = 300;
constexpr int kParameters = 4;

// A root view without a plugin behind it: it reports four parameters that all read 0, so the panel
// classes get answers without a host.
class BenchRoot : public Vudarar::CustomPluginUI {
public:
    BenchRoot() : CustomPluginUI(nullptr, nullptr, nullptr) {}
    std::int32_t getNumParameters() override { return kParameters; }
    float getParameterValue(std::int32_t) override { return 0.0f; }
};

// A script context with the canvas classes, a root as "window" and one canvas "c".
struct CanvasSetup {
    // `draw` is pasted into the body of a script function, so it must be valid statements and can
    // reach the canvas as the global `c`.
    explicit CanvasSetup(const std::string& draw)
    {
        heap = Vudarar::Script::Heap::create();
        duk_context* ctx = heap->context();
        // Classes are registered and "window" is set before the script runs, because the script
        // uses both at once.
        Vudarar::registerPanelScriptClasses(ctx);
        Vudarar::CustomEditableVectorBox::registerScriptClass(ctx);
        Vudarar::CustomCanvas::registerScriptClass(ctx);
        root = new BenchRoot();
        root->VSTGUI::CView::setViewSize(VSTGUI::CRect(0, 0, kWidth, kHeight), false);
        root->setDukContext(ctx);
        Vudarar::Script::setGlobal(ctx, "window", static_cast<Vudarar::CustomPluginUI*>(root));
        Vudarar::Script::evaluate(ctx, "var c = new Canvas('bench', -1); window.addView(c); c.x = 0; c.y = 0;"
                                       "c.width = " + std::to_string(kWidth) + "; c.height = " + std::to_string(kHeight)
                                           + "; c.draw = function() { " + draw + " };");
        // Finds the canvas by the name the script gave it; the two strings must match, as front()
        // needs a non-empty list.
        canvas = dynamic_cast<Vudarar::CustomCanvas*>(root->getControls("bench").front());
        target = VSTGUI::COffscreenContext::create(nullptr, kWidth, kHeight);
    }
    ~CanvasSetup()
    {
        // The views go before the script heap they refer to, and the canvas class is told while
        // the context still exists. The heap is reset explicitly so that it is gone before the
        // executionners are destroyed.
        target->forget();
        root->forget();
        Vudarar::CustomCanvas::contextDestroyed(heap->context());
        heap.reset();
        Vudarar::destroyExecutionners(nullptr);
    }

    std::unique_ptr<Vudarar::Script::Heap> heap;
    BenchRoot* root = nullptr;
    Vudarar::CustomCanvas* canvas = nullptr;
    VSTGUI::COffscreenContext* target = nullptr;
};

// The blur comes last, so it covers all three shapes.
constexpr const char* kBlurredShapes = "c.setFillColor(255, 128, 0, 255); c.drawRect(40, 40, 120, 80);"
                                       "c.setFillColor(0, 128, 255, 200); c.drawEllipse(180, 60, 160, 160);"
                                       "c.setLineWidth(3); c.drawLine(0, 0, 400, 300); c.blur(10);";

void BM_CanvasRenderWithBlurRadiusTen(benchmark::State& state)
{
    CanvasSetup setup(kBlurredShapes);
    for (auto _ : state) {
        // Refreshing before each draw makes the script and blur run again; without it the kept
        // image would be reused.
        setup.canvas->refresh();
        setup.canvas->draw(setup.target);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_CanvasRenderWithBlurRadiusTen)->Unit(benchmark::kMillisecond);

void BM_CanvasRepaintOfTheKeptImage(benchmark::State& state)
{
    CanvasSetup setup(kBlurredShapes);
    // The first draw runs the script outside the timed loop, leaving the kept image for the timed
    // ones.
    setup.canvas->draw(setup.target);
    for (auto _ : state)
        setup.canvas->draw(setup.target);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_CanvasRepaintOfTheKeptImage)->Unit(benchmark::kMicrosecond);

} // namespace
