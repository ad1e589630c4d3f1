// Cost of the engine's own panel widgets: level meters (UI and audio side) and the playing widgets.
// Run: build/bench/instrument_widgets_bench (add --benchmark_filter=<regex> for some cases)

#include "bench/FrameRedraw.h"
#include "framework/events/VuMeter.h"
#include "framework/midi/MidiKeyboardState.h"
#include "framework/script/ScriptBinding.h"
#include "framework/script/ScriptHeap.h"
#include "framework/threading/Executionner.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/TempDir.h"
#include "ui/panel/items/CustomPluginUI.h"
#include "ui/panel/scripting/PanelScriptClasses.h"
#include "ui/skin/GuiProperties.h"
#include "ui/toolkit/frame/CFrame.h"
#include "ui/widgets/instrument/ChannelVuMeter.h"
#include "ui/widgets/instrument/CustomKeyboard.h"

#include <benchmark/benchmark.h>

#include <juce_graphics/juce_graphics.h>
#include <memory>
#include <string>
#include <vector>

// ------------------------------------------------------------------------------------------------
// Cost of one level-meter refresh: 64 meters read their channels on one updater
// tick and the frame redraws them into an offscreen image; and the audio side,
// measuring 32 channels of 512 frames after a reader marked every channel.
namespace vu_meters {

namespace {

using Vudarar::GuiProperties;

constexpr int kMeters = 64;
constexpr int kMeterWidth = 10;
constexpr int kMeterHeight = 60;
constexpr int kChannels = 32;
constexpr int kFrames = 512;

using Meter = Vudarar::ChannelVuMeter<&Vudarar::CustomClassName>;

// Builds a 10 by 120 picture of two stacked 10 by 60 halves, grey above and green below, each the
// size of one meter. It is encoded as PNG in memory because getBitmapFromMemory() takes a byte
// block and its size. The name must match the backgroundBitmap entry of the properties file.
void registerStrip()
{
    juce::Image image(juce::Image::ARGB, kMeterWidth, 2 * kMeterHeight, true, juce::SoftwareImageType());
    image.clear(juce::Rectangle<int>(0, 0, kMeterWidth, kMeterHeight), juce::Colour(64, 64, 64));
    image.clear(juce::Rectangle<int>(0, kMeterHeight, kMeterWidth, kMeterHeight), juce::Colour(0, 255, 0));
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream(image, out);
    GuiProperties::get()->getBitmapFromMemory("bench-meter.png", out.getData(), out.getDataSize());
}

void BM_MetersTickAndRedraw(benchmark::State& state)
{
    // Manual time replaces the running clock, so the updater ticks when the loop advances it and
    // not at random points of the measurement.
    Felu::Test::ScopedManualTime time;
    Felu::Test::TempDir root;
    // The file is written before the skin root is set, and both come before the first meter is
    // made, so the properties are there when the meters need them.
    root.write("meters.properties", "CustomClass.backgroundBitmap = bench-meter.png\nCustomClass.peakColor = #FF0000\n");
    GuiProperties::setSkinRoot(root.str());
    registerStrip();
    {
        // One provider with two channels feeds all 64 meters. It lives in an inner block, so this
        // reference to it is gone before the executionners are destroyed.
        auto provider = std::make_shared<Vudarar::VuMeterProvider>(2);
        auto* frame = new VSTGUI::CFrame(VSTGUI::CRect(0, 0, kMeters * kMeterWidth, kMeterHeight), nullptr);
        for (int i = 0; i < kMeters; ++i) {
            // The last argument alternates between 0 and 1, which splits the meters evenly over
            // the provider's two channels.
            auto* meter = new Meter(nullptr, -1, i % 2);
            // The meters stand side by side without gaps. Meter 3 covers x from 30 to 40, and all
            // 64 fill the 640 by 60 frame exactly.
            meter->setViewSize(VSTGUI::CRect(i * kMeterWidth, 0, (i + 1) * kMeterWidth, kMeterHeight), false);
            meter->setProvider(provider);
            frame->addView(meter);
        }
        VSTGUI::COffscreenContext* context =
            VSTGUI::COffscreenContext::create(nullptr, kMeters * kMeterWidth, kMeterHeight);
        const std::vector<float> loud(kFrames, 0.8f);
        // Both channels point to the same constant block, so every meter shows the same level of
        // 0.8.
        const float* channels[2] = { loud.data(), loud.data() };
        for (auto _ : state) {
            // The order follows the data: the audio side measures a block, one updater period
            // passes so the meters read it, and then the frame draws them. All three steps are
            // timed.
            provider->process(channels, 0, kFrames);
            time.advanceAndTick(Vudarar::VuMetersUpdater::kDefaultPeriod);
            redrawFrame(*frame, *context);
        }
        state.SetItemsProcessed(state.iterations() * kMeters);
        // The context and the frame are released while the provider and the manual clock still
        // exist. The meters were handed to the frame and go with it.
        context->forget();
        frame->forget();
    }
    Vudarar::destroyExecutionners(nullptr);
}
BENCHMARK(BM_MetersTickAndRedraw)->Unit(benchmark::kMicrosecond);

void BM_ProcessAfterMarkRead(benchmark::State& state)
{
    Vudarar::VuMeterProvider provider(kChannels);
    // Registers one reader, so that the provider is measured as it runs with a meter attached.
    provider.addUser();
    std::vector<std::vector<float>> data(kChannels, std::vector<float>(kFrames, 0.5f));
    std::vector<const float*> channels;
    for (const auto& channel : data)
        channels.push_back(channel.data());
    for (auto _ : state) {
        // Each channel is marked as read before every block, so each process() call meets the same
        // state instead of a level nobody has fetched. The 32 marking calls are part of the time.
        for (int c = 0; c < kChannels; ++c)
            provider.markRead(c);
        provider.process(channels.data(), 0, kFrames);
        benchmark::ClobberMemory();
    }
    // Items: one channel's block.
    state.SetItemsProcessed(state.iterations() * kChannels);
}
BENCHMARK(BM_ProcessAfterMarkRead);

} // namespace

} // namespace vu_meters

// ------------------------------------------------------------------------------------------------
// The playing widgets: one key-state report applied to an 88-key keyboard with ten
// held notes, telling its script every held note ("whenNoteOn" calls included).
namespace playing_widgets {

namespace {

// Together with firstNote = 21 in the properties, 88 keys cover notes 21 to 108, the range of a
// piano.
constexpr int kKeys = 88;
constexpr int kHeldNotes = 10;
// Ten notes in steps of 3 from 48 give 48, 51 and so on up to 75, all inside the keyboard's range.
constexpr int kFirstHeld = 48;
constexpr int kHeldStep = 3;
constexpr int kVelocity = 100;
constexpr int kFrameWidth = 2000;
constexpr int kFrameHeight = 200;

void BM_KeyStateReportOnEightyEightKeysWithTenHeldNotes(benchmark::State& state)
{
    Felu::Test::ScopedUiThread uiThread;
    Felu::Test::TempDir skin;
    skin.write("keyboard.properties", "BenchKeyboard.firstNote = 21\nBenchKeyboard.numKeys = " + std::to_string(kKeys)
                                          + "\n");
    Vudarar::GuiProperties::setSkinRoot(skin.str());
    // Merges the keyboard's entries explicitly, with a filter that accepts every key. This has to
    // happen before the script creates the keyboard that looks them up by its name.
    Vudarar::GuiProperties::get()->mergeProperties((skin.path() / "keyboard.properties").string(), false,
                                                   [](const std::string&) { return true; });
    auto heap = Vudarar::Script::Heap::create();
    duk_context* ctx = heap->context();
    // Both sets of classes are registered before the script runs, because the script creates a
    // Keyboard and calls a method of the panel.
    Vudarar::registerPanelScriptClasses(ctx);
    Vor::registerKeyboardScriptClass(ctx);
    // The keys are made when the keyboard is attached: the root sits in a frame.
    auto* frame = new VSTGUI::CFrame(VSTGUI::CRect(0, 0, kFrameWidth, kFrameHeight), nullptr);
    auto* root = new Vudarar::CustomPluginUI(nullptr, nullptr, nullptr);
    // The qualified call runs the CView version directly and skips any override in CustomPluginUI.
    // The addView() call further down bypasses overrides in the same way.
    root->VSTGUI::CView::setViewSize(VSTGUI::CRect(0, 0, kFrameWidth, kFrameHeight), false);
    frame->addView(root);
    root->setDukContext(ctx);
    // The script reaches the panel through this global, so it must be set before the
    // window.registerView() call is evaluated.
    Vudarar::Script::setGlobal(ctx, "window", root);
    // The script adds each note number that goes on to heard and subtracts each one that goes off.
    // Registering the keyboard with the panel is what lets getControls() find it by name
    // afterwards.
    Vudarar::Script::evaluate(ctx, "var heard = 0; var kb = new Keyboard('BenchKeyboard'); kb.notifyNotes = true;"
                                   "kb.whenNoteOn = function(n) { heard += n; };"
                                   "kb.whenNoteOff = function(n) { heard -= n; }; window.registerView(kb);");
    // front() needs a non-empty list, so this depends on the script having registered the
    // keyboard.
    auto* keyboard = dynamic_cast<Vor::CustomKeyboard*>(root->getControls("BenchKeyboard").front());
    root->VSTGUI::CViewContainer::addView(keyboard);

    Vudarar::MidiKeyboardState held;
    for (int i = 0; i < kHeldNotes; ++i)
        held.noteOn(kFirstHeld + i * kHeldStep, kVelocity);
    // The same ten held notes are reported every time. Building the state and the keyboard stays
    // outside the timing.
    for (auto _ : state)
        keyboard->applyKeyboardState(&held);
    state.SetItemsProcessed(state.iterations());
    state.counters["keys"] = static_cast<double>(keyboard->getKeys().size());
    // Shows as 1 if the script callbacks really ran. One pass over the held notes adds 48 + 51 +
    // ... + 75 = 615 to heard, so a positive sum proves that notes arrived.
    state.counters["heard"] = std::stod(Vudarar::Script::evaluate(ctx, "heard")) > 0 ? 1 : 0;

    // The views are released and the script context is removed while heap, which owns that
    // context, is still alive. It is destroyed at the end of the function.
    frame->forget();
    Vudarar::CustomPanelItem::removeScriptContext(ctx);
}
BENCHMARK(BM_KeyStateReportOnEightyEightKeysWithTenHeldNotes);

} // namespace

} // namespace playing_widgets
