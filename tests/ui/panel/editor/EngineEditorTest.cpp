/*
 * Drives the engine editor through the plugin dispatcher, the way a host would, and checks what
 * the host gets back: the size, the editor flag, the frame's life and the log lines. Each test
 * creates a plugin with the rig, installs an editor on it with setEditor() and then sends opcodes.
 * The description has to be set before the plugin is created. The front-end factory is shared by
 * the whole process, so the test that sets one also takes it away again.
 */
#include "ui/panel/editor/EngineEditor.h"

#include "tests/support/ScopedUiThread.h"
#include "tests/support/VstPluginRig.h"
#include "ui/toolkit/frame/CFrame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Felu::Test::VstPluginRig;

// The opcode writes a pointer to the editor's own rectangle into `rect`. The copy returned stays
// valid after the rig is gone, and a missing pointer gives an empty rectangle.
ERect rectThroughDispatcher(VstPluginRig& rig)
{
    ERect* rect = nullptr;
    EXPECT_EQ(rig.dispatch(effEditGetRect, 0, 0, &rect), 1);
    return rect != nullptr ? *rect : ERect {};
}

TEST(EngineEditor, AnswersTheDescriptionsEditorSizeAndOneHundredWithout)
{
    struct Case {
        const char* description;
        int width;
        int height;
    };
    // Each key falls back to 100 by itself when it is absent or not a number. Numbers are limited
    // to what the rectangle's 16-bit fields can hold: 100000 becomes 32767 and -5 becomes 0.
    const Case cases[] = {
        { R"({"editorWidth":640,"editorHeight":480})", 640, 480 },
        { R"({})", 100, 100 },
        { R"({"editorWidth":900})", 900, 100 },
        { R"({"editorWidth":"wide","editorHeight":null})", 100, 100 },
        { R"({"editorWidth":100000,"editorHeight":-5})", 32767, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        VstPluginRig rig;
        rig.descriptionOverrides = c.description;
        auto* plugin = rig.create();
        plugin->setEditor(new Vor::EngineEditor(plugin));
        const ERect rect = rectThroughDispatcher(rig);
        EXPECT_EQ(rect.top, 0);
        EXPECT_EQ(rect.left, 0);
        EXPECT_EQ(rect.right, c.width);
        EXPECT_EQ(rect.bottom, c.height);
    }
}

TEST(EngineEditor, SetsTheEditorFlagOnceInstalled)
{
    VstPluginRig rig;
    auto* plugin = rig.create();
    EXPECT_EQ(rig.effect()->flags & effFlagsHasEditor, 0);
    plugin->setEditor(new Vor::EngineEditor(plugin));
    EXPECT_NE(rig.effect()->flags & effFlagsHasEditor, 0);
}

TEST(EngineEditor, OpensAFrameWithoutAWindowAndLogsOpenAndTheFirstIdle)
{
    // Declared first and so destroyed last: the thread still counts as the UI thread while the rig
    // takes the plugin and editor down.
    Felu::Test::ScopedUiThread uiThread;
    VstPluginRig rig;
    auto* plugin = rig.create();
    auto* editor = new Vor::EngineEditor(plugin);
    plugin->setEditor(editor);

    testing::internal::CaptureStderr();
    EXPECT_EQ(rig.dispatch(effEditOpen, 0, 0, nullptr), 1);
    EXPECT_TRUE(editor->isOpen());
    EXPECT_NE(editor->getFrame(), nullptr);
    // Three idles, yet the expected log below has one idle line.
    for (int i = 0; i < 3; ++i)
        rig.dispatch(effEditIdle);
    rig.dispatch(effEditClose);
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_FALSE(editor->isOpen());
    EXPECT_EQ(editor->getFrame(), nullptr);
    EXPECT_EQ(log, std::string(Vor::EngineEditor::kOpenLogLine) + "\n" + Vor::EngineEditor::kFirstIdleLogLine + "\n");

    // The first idle is logged once for each editor, not for each open, so the second round shows
    // the open line alone.
    testing::internal::CaptureStderr();
    rig.dispatch(effEditOpen, 0, 0, nullptr);
    rig.dispatch(effEditIdle);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(Vor::EngineEditor::kOpenLogLine) + "\n");
}

TEST(EngineEditor, AddsTheFrontEndsViewToEachOpenedFrame)
{
    Felu::Test::ScopedUiThread uiThread;
    VstPluginRig rig;
    auto* plugin = rig.create();
    auto* editor = new Vor::EngineEditor(plugin);
    plugin->setEditor(editor);
    // Remembers the views in the order they were made. The frame owns them, so the last one is
    // used only while its frame is open.
    std::vector<VSTGUI::CView*> made;
    // The factory is process-wide: gone again however the test ends.
    struct FactoryReset {
        ~FactoryReset() { Vor::EngineEditor::setFrontEndFactory({}); }
    } reset;
    Vor::EngineEditor::setFrontEndFactory([&](Vudarar::VstPlugin& owner, VSTGUI::CFrame& frame) {
        EXPECT_EQ(&owner, plugin);
        made.push_back(new VSTGUI::CView(frame.getViewSize()));
        return made.back();
    });
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(rig.dispatch(effEditOpen, 0, 0, nullptr), 1);
        ASSERT_EQ(made.size(), static_cast<std::size_t>(round));
        ASSERT_NE(editor->getFrame(), nullptr);
        EXPECT_TRUE(editor->getFrame()->isChild(made.back()));
        rig.dispatch(effEditClose);
    }
    // An empty function removes the factory. The next open still works but adds no view, so the
    // count stays at 2.
    Vor::EngineEditor::setFrontEndFactory({});
    rig.dispatch(effEditOpen, 0, 0, nullptr);
    EXPECT_EQ(made.size(), 2u) << "no factory, no front end";
    rig.dispatch(effEditClose);
}

TEST(EngineEditor, IsDestroyedWithItsEffectAndTellsItsOwner)
{
    int destroyed = 0;
    {
        // The inner scope ends the rig before the final check, so a second destruction during its
        // teardown would be counted too.
        VstPluginRig rig;
        auto* plugin = rig.create();
        plugin->setEditor(new Vor::EngineEditor(plugin, [&destroyed] { ++destroyed; }));
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(rig.closeThroughEffect(), 1);
    }
    EXPECT_EQ(destroyed, 1);
}

} // namespace
