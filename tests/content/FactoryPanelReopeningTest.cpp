// The factory panel opened and closed over and over on the headless editor harness,
// over a copy of the factory content: every view goes with each close and the script
// heap stays flat. Named for the sanitizer pass, whose leak check runs at exit.

#include "framework/script/ScriptHeap.h"
#include "tests/content/FactoryPanelRig.h"
#include "ui/toolkit/views/CView.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace Felu::Test {
namespace {

constexpr int kOpenings = 20;
constexpr int kEditorIdle = 50;
// Growth of the script heap after a collection allowed at each close against the first close.
constexpr long kScriptHeapSlackBytes = 64 * 1024;

class FactoryPanelReopeningSanitized : public FactoryPanelRig {
protected:
    void SetUp() override { copyContent(); }

    long collectedHeapBytes()
    {
        engine().collectGarbage();
        const Vudarar::Script::Heap* heap = engine().getHeap();
        return heap != nullptr ? static_cast<long>(heap->bytesInUse()) : -1;
    }
};

TEST_F(FactoryPanelReopeningSanitized, TwentyOpeningsLeaveNoViewAliveAndTheScriptHeapFlat)
{
    engine();
    const std::int64_t viewsBefore = VSTGUI::CView::getNumLiveViews();
    long warmHeap = -1;
    for (int opening = 1; opening <= kOpenings; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening));
        ASSERT_TRUE(openEditor());
        ASSERT_NE(root(), nullptr) << "the panel";
        EXPECT_GT(VSTGUI::CView::getNumLiveViews(), viewsBefore);
        advance(kEditorIdle);
        // Drawn once, at the last opening: the whole frame is the costly part under the sanitizers.
        if (opening == kOpenings) {
            const juce::Image drawn = render();
            EXPECT_EQ(drawn.getWidth(), descriptionInt("editorWidth"));
            EXPECT_EQ(drawn.getHeight(), descriptionInt("editorHeight"));
        }
        closeEditor();

        EXPECT_EQ(VSTGUI::CView::getNumLiveViews(), viewsBefore) << "views left alive by the close";
        const long heap = collectedHeapBytes();
        ASSERT_GT(heap, 0) << "the panel's scripts live in the heap";
        if (warmHeap < 0)
            warmHeap = heap;
        EXPECT_LE(std::labs(heap - warmHeap), kScriptHeapSlackBytes) << heap << " bytes against " << warmHeap;
    }
    expectNoAlert();
}

} // namespace
} // namespace Felu::Test
