// Cost of drawing a panel of widgets with the software renderer: 64 vector
// knobs (disc, value arc, second arc with handles, mark) and 64 text boxes
// into a 1000 × 600 image, per frame.

#include "bench/FrameRedraw.h"
#include "framework/threading/Executionner.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/TempDir.h"
#include "ui/skin/GuiProperties.h"
#include "ui/toolkit/CFrame.h"
#include "ui/toolkit/COffscreenContext.h"
#include "ui/widgets/text/TextVectorBox.h"
#include "ui/widgets/controls/VectorKnob.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace VSTGUI;

constexpr int kFrameWidth = 1000;
constexpr int kFrameHeight = 600;
constexpr int kWidgetsPerKind = 64;
constexpr int kColumns = 16;
constexpr int kKnobSide = 50;
constexpr int kCellWidth = 60;
constexpr int kCellHeight = 70;
constexpr int kBoxHeight = 16;

const std::string kKnobClass = "BenchKnob";
const std::string kBoxClass = "BenchBox";
using BenchKnob = Vudarar::VectorKnob<&kKnobClass>;
using BenchBox = Vudarar::TextVectorBox<&kBoxClass>;

const char* const kSkin = "BenchKnob.size = 50x50\n"
                          "BenchKnob.discBackgroundColor = #303030\n"
                          "BenchKnob.discFrameColor = #A0A0A0\n"
                          "BenchKnob.discLineWidth = 1\n"
                          "BenchKnob.discInsetX = 6\n"
                          "BenchKnob.discInsetY = 6\n"
                          "BenchKnob.arcColor = #40C0FF\n"
                          "BenchKnob.arcLineWidth = 3\n"
                          "BenchKnob.arcInsetX = 2\n"
                          "BenchKnob.arcInsetY = 2\n"
                          "BenchKnob.secondaryArcColor = #FF8040\n"
                          "BenchKnob.secondaryArcLineWidth = 2\n"
                          "BenchKnob.secondaryArcInsetX = 4\n"
                          "BenchKnob.secondaryArcInsetY = 4\n"
                          "BenchKnob.secondaryArcHandleStartLength = 4\n"
                          "BenchKnob.secondaryArcHandleEndLength = 4\n"
                          "BenchKnob.secondaryArcHandleStartColor = #FFFFFF\n"
                          "BenchKnob.secondaryArcHandleEndColor = #FFFFFF\n"
                          "BenchKnob.markColor = #FFFFFF\n"
                          "BenchKnob.markWidth = 2\n"
                          "BenchKnob.markLength = 18\n"
                          "BenchKnob.markLengthCoeff = 0.5\n"
                          "BenchBox.backgroundColor = #202020\n"
                          "BenchBox.borderColor = #808080\n"
                          "BenchBox.foregroundColor = #E0E0E0\n"
                          "BenchBox.radius = 3\n"
                          "BenchBox.font = arial-10\n";

void BM_DrawKnobsAndTextBoxes(benchmark::State& state)
{
    Felu::Test::ScopedUiThread uiThread;
    Felu::Test::TempDir root;
    root.write("bench.properties", kSkin);
    Vudarar::GuiProperties::setSkinRoot(root.str());

    auto* frame = new CFrame(CRect(0, 0, kFrameWidth, kFrameHeight), nullptr);
    frame->setBackgroundColor(CColor(20, 20, 20));
    for (int i = 0; i < kWidgetsPerKind; ++i) {
        const double x = (i % kColumns) * kCellWidth;
        const double y = (i / kColumns) * (kCellHeight + kBoxHeight);
        auto* knob = new BenchKnob(nullptr, i);
        knob->setViewSize(CRect(x, y, x + kKnobSide, y + kKnobSide));
        knob->setKnobMode(i % 3);
        knob->setValue(static_cast<float>(i) / kWidgetsPerKind);
        knob->setSecondaryArcStart(0.2f);
        knob->setSecondaryArcEnd(0.7f);
        frame->addView(knob);
        auto* box = new BenchBox(CRect(x, y + kKnobSide + 2, x + kKnobSide + 8, y + kKnobSide + 2 + kBoxHeight),
                                 nullptr, i);
        box->setText("Knob " + std::to_string(i));
        frame->addView(box);
    }
    COffscreenContext* context = COffscreenContext::create(frame, kFrameWidth, kFrameHeight);
    for (auto _ : state) {
        redrawFrame(*frame, *context);
    }
    state.SetItemsProcessed(state.iterations());
    context->forget();
    frame->forget();
    Vudarar::destroyExecutionners(nullptr);
    Vudarar::GuiProperties::skinRoot.clear();
}
BENCHMARK(BM_DrawKnobsAndTextBoxes)->Unit(benchmark::kMicrosecond);

} // namespace
