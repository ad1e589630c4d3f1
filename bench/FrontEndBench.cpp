// Cost of the editor's front end on the UI thread: the scripted front end over many parameters, and the factory panel.
// Run: build/bench/front_end_bench (add --benchmark_filter=<regex> for some cases)

#include "engine/host/PluginEvents.h"
#include "tests/content/FactoryPanelRig.h"
#include "tests/support/ui/FrontEndRig.h"
#include "tests/support/ui/ToolkitRender.h"
#include "ui/toolkit/drawing/COffscreenContext.h"
#include "ui/toolkit/drawing/JuceDrawContext.h"

#include <benchmark/benchmark.h>

#include <juce_graphics/juce_graphics.h>
#include <string>
#include <vector>

// ------------------------------------------------------------------------------------------------
// Cost of the scripted front end on the UI thread, over 1,000 engine parameters and
// a panel of 500 bound controls made by its start-up script: an editor open and
// close (skin, scripts, main, binding), a full frame render, one preset
// notification (two garbage collections, the script text, a refresh of every
// bound control) and one editor tick with 100 changed parameters.
namespace scripted_front_end {

namespace {

constexpr int kParameters = 1000;
constexpr int kControls = 500;
constexpr int kChangedPerTick = 100;
constexpr int kEditorTickMs = 50;
constexpr int kControlsPerRow = 20;
constexpr int kControlPitch = 22;

class BenchFrontEnd : public Felu::Test::FrontEndRig {
public:
    BenchFrontEnd()
    {
        std::string parameters = R"({"p":[)";
        for (int i = 0; i < kParameters; ++i)
            parameters += (i > 0 ? "," : "") + std::string(R"({"id":"b)") + std::to_string(i) + R"(","n":"B)"
                          + std::to_string(i) + R"("})";
        content.write("parameters.json", parameters + "]}");
        writeUi("scripts/panel.js",
                "function main() { for (var i = 0; i < " + std::to_string(kControls) + "; ++i) {"
                " var c = new TestControl('c' + i, (i * 2) % " + std::to_string(kParameters) + ");"
                " window.addView(c); c.x = (i % " + std::to_string(kControlsPerRow) + ") * "
                    + std::to_string(kControlPitch) + "; c.y = Math.floor(i / " + std::to_string(kControlsPerRow)
                    + ") * " + std::to_string(kControlPitch) + "; }"
                " window.notifyEvent = function(what) {}; }");
    }
    void TestBody() override {}
};

void BM_FrontEndOpenAndClose(benchmark::State& state)
{
    BenchFrontEnd rig;
    rig.engine();
    for (auto _ : state) {
        rig.openEditor();
        rig.closeEditor();
    }
    state.SetItemsProcessed(state.iterations() * kControls);
}
BENCHMARK(BM_FrontEndOpenAndClose)->Unit(benchmark::kMillisecond);

void BM_FrontEndFrameRender(benchmark::State& state)
{
    BenchFrontEnd rig;
    rig.openEditor();
    for (auto _ : state)
        benchmark::DoNotOptimize(Felu::Test::renderFrame(*rig.frame()));
    state.SetItemsProcessed(state.iterations() * kControls);
}
BENCHMARK(BM_FrontEndFrameRender)->Unit(benchmark::kMillisecond);

void BM_FrontEndPresetNotification(benchmark::State& state)
{
    BenchFrontEnd rig;
    rig.openEditor();
    for (auto _ : state)
        rig.engine().getPluginEvents()->presetChanged.fire();
    state.SetItemsProcessed(state.iterations() * kParameters);
}
BENCHMARK(BM_FrontEndPresetNotification)->Unit(benchmark::kMillisecond);

void BM_FrontEndEditorTickWithHundredChanges(benchmark::State& state)
{
    BenchFrontEnd rig;
    rig.openEditor();
    float value = 0.0f;
    for (auto _ : state) {
        value = value > 0.5f ? 0.25f : 0.75f;
        for (int i = 0; i < kChangedPerTick; ++i)
            rig.engine().setParameter(i * 2, value);
        rig.advance(kEditorTickMs);
    }
    state.SetItemsProcessed(state.iterations() * kChangedPerTick);
}
BENCHMARK(BM_FrontEndEditorTickWithHundredChanges)->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace scripted_front_end

// ------------------------------------------------------------------------------------------------
// Cost of the factory panel (content/data.mvcz/ui) on the UI thread, over a copy of
// the factory content: the editor's open (frame, skin, panel scripts, "main();" and
// the first full draw into an image), a full-frame draw at content scale 1 and 2
// (a transform on the host's graphics, as the host component applies it), and one
// meter refresh (the meter tick while a note sounds and the redraw of what it
// invalidated).
namespace factory_panel {

namespace {

constexpr int kMeterTickMs = 33;
constexpr int kBlocksPerTick = 6;
constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kNote = 60;
constexpr std::uint8_t kVelocity = 100;

class BenchFactoryPanel : public Felu::Test::FactoryPanelRig {
public:
    BenchFactoryPanel() { copyContent(); }
    void TestBody() override {}

    void renderBlocks(int blocks)
    {
        float* outs[2] = { left.data(), right.data() };
        float* ins[2] = { nullptr, nullptr };
        for (int b = 0; b < blocks; ++b)
            engine().processReplacing(ins, outs, kBlockFrames);
    }

private:
    std::vector<float> left = std::vector<float>(kBlockFrames);
    std::vector<float> right = std::vector<float>(kBlockFrames);
};

void BM_FactoryPanelOpen(benchmark::State& state)
{
    BenchFactoryPanel rig;
    rig.engine();
    for (auto _ : state) {
        rig.openEditor();
        benchmark::DoNotOptimize(Felu::Test::renderFrame(*rig.frame()));
        state.PauseTiming();
        rig.closeEditor();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FactoryPanelOpen)->Unit(benchmark::kMillisecond);

// Argument: the host's content scale.
void BM_FactoryPanelFullDraw(benchmark::State& state)
{
    const auto scale = static_cast<float>(state.range(0));
    BenchFactoryPanel rig;
    rig.openEditor();
    VSTGUI::CFrame& frame = *rig.frame();
    const VSTGUI::CRect size = frame.getViewSize();
    juce::Image image(juce::Image::ARGB, static_cast<int>(size.getWidth() * scale),
                      static_cast<int>(size.getHeight() * scale), true, juce::SoftwareImageType());
    for (auto _ : state) {
        juce::Graphics graphics(image);
        graphics.addTransform(juce::AffineTransform::scale(scale));
        VSTGUI::JuceDrawContext context(graphics, size);
        frame.platformDrawRect(&context, size);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(image.getWidth())
                            * static_cast<std::int64_t>(image.getHeight()));
    state.SetLabel("pixels");
}
BENCHMARK(BM_FactoryPanelFullDraw)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_FactoryPanelMeterRefresh(benchmark::State& state)
{
    BenchFactoryPanel rig;
    rig.openAndResume();
    VSTGUI::CFrame& frame = *rig.frame();
    const VSTGUI::CRect size = frame.getViewSize();
    auto* context = VSTGUI::COffscreenContext::create(&frame, size.getWidth(), size.getHeight());
    rig.engine().sendMidiEvent(kNoteOn, kNote, kVelocity, 0, true);
    for (auto _ : state) {
        state.PauseTiming();
        rig.renderBlocks(kBlocksPerTick);
        rig.framePlatform().clear();
        state.ResumeTiming();
        rig.advance(kMeterTickMs);
        context->beginDraw();
        for (const VSTGUI::CRect& dirty : rig.framePlatform().invalidRects)
            frame.platformDrawRect(context, dirty);
        context->endDraw();
        benchmark::ClobberMemory();
    }
    context->forget();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FactoryPanelMeterRefresh)->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace factory_panel
