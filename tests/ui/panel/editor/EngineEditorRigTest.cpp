#include "ui/panel/editor/EngineEditor.h"

#include "framework/script/ScriptHeap.h"
#include "tests/support/TempDir.h"
#include "tests/support/ui/EditorRig.h"
#include "ui/toolkit/frame/CFrame.h"

#include <gtest/gtest.h>

#include <string>

namespace Felu::Test {
namespace {

class EngineEditorOnRig : public EditorRig {};

// The product's editor, opened and closed through the dispatcher the way a host
// does it, raises no alert and survives the timers running in between.
TEST_F(EngineEditorOnRig, OpensAndClosesThroughTheDispatcherWithoutAnAlert)
{
    Vor::EngineEditor* editor = nullptr;
    setEditorFactory([&](EditorEngine& engine) { return editor = new Vor::EngineEditor(&engine); });
    engine();
    alerts->clear();
    EXPECT_TRUE(openEditor());
    ASSERT_NE(editor, nullptr);
    advance(100);
    closeEditor();
    EXPECT_EQ(alerts->count(), 0u);
}

// With the diagnostics on, every close logs the views still alive (the frame and its
// front end gone again) and the script heap after a collection; off, nothing.
TEST_F(EngineEditorOnRig, LogsTheLiveViewsAndTheScriptHeapAtEachCloseWhenDiagnosticsAreOn)
{
    Vor::EngineEditor* editor = nullptr;
    setEditorFactory([&](EditorEngine& engine) { return editor = new Vor::EngineEditor(&engine); });
    struct FactoryReset {
        ~FactoryReset() { Vor::EngineEditor::setFrontEndFactory({}); }
    } reset;
    Vor::EngineEditor::setFrontEndFactory([](Vudarar::VstPlugin&, VSTGUI::CFrame& frame) -> VSTGUI::CView* {
        return new VSTGUI::CView(frame.getViewSize());
    });
    EditorEngine& current = engine();
    const std::int64_t viewsBefore = VSTGUI::CView::getNumLiveViews();

    struct Case { const char* setting; bool logs; };
    const Case cases[] = { { "1", true }, { "0", false }, { nullptr, false } };
    for (const Case& c : cases) {
        const char* name = c.setting != nullptr ? c.setting : "(unset)";
        const ScopedEnv diagnostics(Vor::EngineEditor::kDiagnosticsVariable,
                                    c.setting != nullptr ? std::optional<std::string>(c.setting) : std::nullopt);
        ASSERT_TRUE(openEditor()) << name;
        EXPECT_GT(VSTGUI::CView::getNumLiveViews(), viewsBefore) << name;
        testing::internal::CaptureStderr();
        closeEditor();
        const std::string log = testing::internal::GetCapturedStderr();
        if (! c.logs) {
            EXPECT_EQ(log.find(Vor::EngineEditor::kClosedLogLine), std::string::npos) << name << ": " << log;
            continue;
        }
        ASSERT_NE(current.getHeap(), nullptr);
        const std::string expected = std::string(Vor::EngineEditor::kClosedLogLine) + " views="
            + std::to_string(viewsBefore) + " script-heap-bytes=" + std::to_string(current.getHeap()->bytesInUse()) + "\n";
        EXPECT_EQ(log, expected) << name;
    }
}

} // namespace
} // namespace Felu::Test
