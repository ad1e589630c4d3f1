#include "ui/panel/EngineEditor.h"

#include "tests/support/ui/EditorRig.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace Felu::Test
