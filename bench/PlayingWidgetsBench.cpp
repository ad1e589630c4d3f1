// The playing widgets: one key-state report applied to an 88-key keyboard with ten
// held notes, telling its script every held note ("whenNoteOn" calls included).

#include "framework/midi/MidiKeyboardState.h"
#include "framework/script/ScriptBinding.h"
#include "framework/script/ScriptHeap.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/TempDir.h"
#include "ui/panel/CustomPluginUI.h"
#include "ui/panel/PanelScriptClasses.h"
#include "ui/skin/GuiProperties.h"
#include "ui/toolkit/CFrame.h"
#include "ui/widgets/instrument/CustomKeyboard.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Times repeated calls to applyKeyboardState on a keyboard that a script created, with the setup
// left outside the timed loop. The setup writes a skin, merges its properties, opens a script
// heap, puts the script's root view in a frame and lets the script build and register the widget.
// The loop then hands the keyboard one unchanged MidiKeyboardState each time.
constexpr int kKeys = 88;
constexpr int kHeldNotes = 10;
// Held notes run 48, 51, up to 48 + 9 * 3 = 75, inside the keyboard's range of 21 to 108.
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
    Vudarar::GuiProperties::get()->mergeProperties((skin.path() / "keyboard.properties").string(), false,
                                                   [](const std::string&) { return true; });
    auto heap = Vudarar::Script::Heap::create();
    duk_context* ctx = heap->context();
    Vudarar::registerPanelScriptClasses(ctx);
    Vor::registerKeyboardScriptClass(ctx);
    // The keys are made when the keyboard is attached: the root sits in a frame.
    auto* frame = new VSTGUI::CFrame(VSTGUI::CRect(0, 0, kFrameWidth, kFrameHeight), nullptr);
    auto* root = new Vudarar::CustomPluginUI(nullptr, nullptr, nullptr);
    root->VSTGUI::CView::setViewSize(VSTGUI::CRect(0, 0, kFrameWidth, kFrameHeight), false);
    frame->addView(root);
    root->setDukContext(ctx);
    Vudarar::Script::setGlobal(ctx, "window", root);
    // The name must match the property prefix and the getControls lookup below, since front()
    // needs a non-empty list. Ten notes each told once would add 615 to heard.
    Vudarar::Script::evaluate(ctx, "var heard = 0; var kb = new Keyboard('BenchKeyboard'); kb.notifyNotes = true;"
                                   "kb.whenNoteOn = function(n) { heard += n; };"
                                   "kb.whenNoteOff = function(n) { heard -= n; }; window.registerView(kb);");
    auto* keyboard = dynamic_cast<Vor::CustomKeyboard*>(root->getControls("BenchKeyboard").front());
    // The qualified call runs the container's own addView and skips any override.
    root->VSTGUI::CViewContainer::addView(keyboard);

    Vudarar::MidiKeyboardState held;
    for (int i = 0; i < kHeldNotes; ++i)
        held.noteOn(kFirstHeld + i * kHeldStep, kVelocity);
    for (auto _ : state)
        keyboard->applyKeyboardState(&held);
    state.SetItemsProcessed(state.iterations());
    state.counters["keys"] = static_cast<double>(keyboard->getKeys().size());
    // A flag rather than a total: 1 means the script callbacks left a positive sum.
    state.counters["heard"] = std::stod(Vudarar::Script::evaluate(ctx, "heard")) > 0 ? 1 : 0;

    frame->forget();
    // Runs while heap is still in scope, because ctx came from it.
    Vudarar::CustomPanelItem::removeScriptContext(ctx);
}
BENCHMARK(BM_KeyStateReportOnEightyEightKeysWithTenHeldNotes);

} // namespace
