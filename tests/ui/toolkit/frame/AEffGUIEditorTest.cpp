// Controls (value limits, nested gestures, dirty state) and the VST 2 editor
// binding between an effect, its host and the frame.

#include "framework/plugin/AudioEffectX.h"
#include "tests/support/RecordingVstHost.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/ui/RecordingFramePlatform.h"
#include "tests/support/ui/TestViews.h"
#include "ui/toolkit/frame/AEffGUIEditor.h"
#include "ui/toolkit/views/CControl.h"
#include "ui/toolkit/frame/CFrame.h"
#include "ui/toolkit/views/CTextEdit.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace VSTGUI;

namespace Felu::Test {
namespace {

constexpr short kEditorWidth = 300;
constexpr short kEditorHeight = 200;

// Gives the editor tests a real effect with one program and four parameters, 0 to 3; the tag 3
// used by the gesture test is the last of them.
class SilentEffect : public AudioEffectX {
public:
    explicit SilentEffect(audioMasterCallback host) : AudioEffectX(host, 1, 4) {}
    void processReplacing(float**, float**, VstInt32) override {}
};

// An editor that makes its frame (drawn headless, its window recorded) on open.
class TestEditor : public AEffGUIEditor {
public:
    explicit TestEditor(AudioEffect* effect) : AEffGUIEditor(effect)
    {
        // ERect runs top, left, bottom, right, so the height comes before the width.
        rect = { 0, 0, kEditorHeight, kEditorWidth };
    }
    // The base class opens first, then the frame is made at the size of rect. Passing this as the
    // frame's editor routes its gestures and resizes back here, and the recording platform takes
    // the place of a window, so parent is only handed to the base class.
    bool open(void* parent) override
    {
        AEffGUIEditor::open(parent);
        frame = new CFrame(CRect(0, 0, rect.right, rect.bottom), this);
        frame->setPlatformFrame(&platform);
        return true;
    }
    // Releases the frame and clears the pointer before the base class closes, so getFrame()
    // returns null afterwards. The null check lets close run when no frame was made.
    void close() override
    {
        if (frame != nullptr)
            frame->forget();
        frame = nullptr;
        AEffGUIEditor::close();
    }

    // The frame is given a pointer to this member, so the frame must be released, as close does,
    // before the editor goes away.
    RecordingFramePlatform platform;
};

class CountingListener : public CControlListener {
public:
    int changes = 0, begins = 0, ends = 0;
    void valueChanged(CControl*) override { ++changes; }
    void controlBeginEdit(CControl*) override { ++begins; }
    void controlEndEdit(CControl*) override { ++ends; }
};

// Keeps the indices in call order, so one comparison checks both how often a gesture arrived and
// with which tag.
class CountingEditor : public VSTGUIEditorInterface {
public:
    std::vector<std::int32_t> begins, ends;
    void beginEdit(std::int32_t index) override { begins.push_back(index); }
    void endEdit(std::int32_t index) override { ends.push_back(index); }
};

// Raises the maximum by overriding the getter alone, so the test fails if setValue clamps against
// a stored maximum instead of calling getMax().
class WideControl : public CControl {
public:
    using CControl::CControl;
    float getMax() const override { return 10.0f; }
};

class ToolkitControls : public testing::Test {
protected:
    ScopedUiThread uiThread;
};

TEST_F(ToolkitControls, ValuesStayWithinTheControlsRange)
{
    auto* control = new CControl(CRect(0, 0, 10, 10));
    auto* wide = new WideControl(CRect(0, 0, 10, 10));
    // A plain control clamps to 0 to 1, so 1.5 becomes 1 and -0.5 becomes 0. The wide one keeps
    // 1.5 and cuts 12 to 10.
    const struct {
        CControl* control;
        float set;
        float expected;
    } cases[] = { { control, 1.5f, 1.0f }, { control, -0.5f, 0.0f }, { control, 0.25f, 0.25f },
                  { wide, 1.5f, 1.5f },    { wide, 12.0f, 10.0f } };
    for (const auto& c : cases) {
        c.control->setValue(c.set);
        EXPECT_FLOAT_EQ(c.control->getValue(), c.expected) << c.set;
    }
    control->setValue(0.8f);
    control->setMax(0.5f);
    // The value 0.8 was set under the old maximum of 1; bounceValue brings it down to the new one,
    // 0.5.
    control->bounceValue();
    EXPECT_FLOAT_EQ(control->getValue(), 0.5f);
    // Marking the control dirty shows as an old value of -1, which lies outside the control's
    // range and so differs from its current value.
    control->setDirty(true);
    EXPECT_FLOAT_EQ(control->getOldValue(), -1.0f);
    EXPECT_TRUE(control->isDirty());
    control->setDirty(false);
    EXPECT_FALSE(control->isDirty());
    // Neither control was added to a frame, so the test releases both itself.
    wide->forget();
    control->forget();
}

TEST_F(ToolkitControls, NestedGesturesReachListenerAndEditorOnce)
{
    // The listener and the editor are locals that the frame and control point to; both outlive
    // them because the frame is released at the end of the test.
    CountingListener listener;
    CountingEditor editor;
    auto* frame = new CFrame(CRect(0, 0, 100, 100), &editor);
    auto* control = new CControl(CRect(0, 0, 10, 10), &listener, 12);
    frame->addView(control);
    // Gestures nest by depth. The first begin (0 to 1) is reported and the second (1 to 2) is not;
    // the first end (2 to 1) is silent and the second (1 to 0) is reported. The third finds no
    // open gesture and must neither report nor push the depth below zero.
    control->beginEdit();
    control->beginEdit();
    EXPECT_TRUE(control->isEditing());
    control->endEdit();
    control->endEdit();
    control->endEdit(); // unbalanced: ignored
    EXPECT_EQ(listener.begins, 1);
    EXPECT_EQ(listener.ends, 1);
    EXPECT_EQ(editor.begins, std::vector<std::int32_t> { 12 });
    EXPECT_EQ(editor.ends, std::vector<std::int32_t> { 12 });
    // The control went to the frame with addView, so releasing the frame is enough.
    frame->forget();
}

class ToolkitEditorBinding : public testing::Test {
protected:
    // The host is declared before the effect because its callback is needed to construct the
    // effect; in reverse order of destruction, the effect also goes first while the host still
    // exists.
    ToolkitEditorBinding() : effect(host.callback()) {}

    ScopedUiThread uiThread;
    RecordingVstHost host;
    SilentEffect effect;
};

TEST_F(ToolkitEditorBinding, TheEditorInstallsItselfAndHandsOutItsRectangle)
{
    // The constructor alone puts the editor into the effect, as the next check shows, and the test
    // does not delete it.
    auto* editor = new TestEditor(&effect);
    EXPECT_EQ(effect.getEditor(), editor);
    ERect* rect = nullptr;
    ASSERT_TRUE(editor->getRect(&rect));
    EXPECT_EQ(rect->right, kEditorWidth);
    EXPECT_EQ(rect->bottom, kEditorHeight);
    // Any non-null address serves as the parent here, because TestEditor's frame opens no window
    // in it.
    int window = 0;
    EXPECT_TRUE(editor->open(&window));
    EXPECT_TRUE(editor->isOpen());
    EXPECT_NE(editor->getFrame(), nullptr);
    editor->close();
    EXPECT_FALSE(editor->isOpen());
    EXPECT_EQ(editor->getFrame(), nullptr);
}

// A view whose dirty check calls the editor's idle again, as a redraw that idles the host may.
class ReenteringView : public CView {
public:
    ReenteringView(const CRect& size, std::function<void()> reenter) : CView(size), reenter(std::move(reenter)) {}
    // The count rises before the re-entry, so each recursive round would be counted. Returning
    // false leaves the frame nothing to redraw.
    bool isDirty() const override
    {
        ++checks;
        reenter();
        return false;
    }
    // Mutable because isDirty is const.
    mutable int checks = 0;

private:
    std::function<void()> reenter;
};

TEST_F(ToolkitEditorBinding, IdleReenteredFromTheFramesIdleDoesNotRecurse)
{
    auto* editor = new TestEditor(&effect);
    int window = 0;
    editor->open(&window);
    auto* view = new ReenteringView(CRect(0, 0, 10, 10), [editor] { editor->idle(); });
    editor->getFrame()->addView(view);
    // The call runs from the editor's idle to the frame, to the view's isDirty and back into the
    // editor's idle. The inner call must return before it reaches the frame; otherwise the chain
    // would never end.
    editor->idle();
    // Read before close, which releases the frame and the view with it.
    EXPECT_EQ(view->checks, 1);
    editor->close();
}

TEST_F(ToolkitEditorBinding, TheHostIsAskedToResizeOnlyWhenItCan)
{
    auto* editor = new TestEditor(&effect);
    int window = 0;
    editor->open(&window);
    // With the answer 0 the frame still takes its new size and returns true, but no resize request
    // goes out.
    host.canDoAnswers["sizeWindow"] = 0;
    EXPECT_TRUE(editor->getFrame()->setSize(400, 300));
    EXPECT_EQ(host.count(audioMasterSizeWindow), 0);
    host.canDoAnswers["sizeWindow"] = 1;
    EXPECT_TRUE(editor->getFrame()->setSize(500, 350));
    // The count covers the whole test, so 1 means that only the second setSize asked the host.
    ASSERT_EQ(host.count(audioMasterSizeWindow), 1);
    for (const auto& call : host.calls())
        if (call.opcode == audioMasterSizeWindow) {
            // The request carries the width in index and the height in value.
            EXPECT_EQ(call.index, 500);
            EXPECT_EQ(call.value, 350);
        }
    editor->close();
}

TEST_F(ToolkitEditorBinding, AControlsGestureReachesTheHostWithItsTag)
{
    auto* editor = new TestEditor(&effect);
    int window = 0;
    editor->open(&window);
    auto* control = new CControl(CRect(0, 0, 10, 10), nullptr, 3);
    editor->getFrame()->addView(control);
    // Drops the calls made during construction and opening, so only the gesture remains.
    host.clear();
    control->beginEdit();
    control->endEdit();
    const auto calls = host.calls();
    // Other opcodes are left out, so the comparison covers just the order of begin and end and the
    // tag each carries as its index.
    std::vector<std::pair<VstInt32, VstInt32>> edits;
    for (const auto& call : calls)
        if (call.opcode == audioMasterBeginEdit || call.opcode == audioMasterEndEdit)
            edits.emplace_back(call.opcode, call.index);
    const std::vector<std::pair<VstInt32, VstInt32>> expected = { { audioMasterBeginEdit, 3 },
                                                                  { audioMasterEndEdit, 3 } };
    EXPECT_EQ(edits, expected);
    editor->close();
}

TEST_F(ToolkitEditorBinding, KeysAndTheWheelGoToTheFramesEntries)
{
    auto* editor = new TestEditor(&effect);
    VstKeyCode key { 'a', 0, 0 };
    EXPECT_FALSE(editor->onKeyDown(key)); // no frame yet
    int window = 0;
    editor->open(&window);
    std::vector<std::string> log;
    auto* view = new LoggingView(CRect(0, 0, 100, 100), "v", log);
    editor->getFrame()->addView(view);
    // Keys go to the focus view wherever the mouse is; 'a' is logged as its character code, 97.
    editor->getFrame()->setFocusView(view);
    EXPECT_TRUE(editor->onKeyDown(key));
    // onWheel receives only a distance, so the position has to come from the platform; (50, 50)
    // lies inside the view.
    editor->platform.mousePosition = CPoint(50, 50);
    EXPECT_TRUE(editor->onWheel(1.0f));
    const std::vector<std::string> expected = { "v key 97", "v wheel 1" };
    EXPECT_EQ(log, expected);
    editor->close();
}

TEST_F(ToolkitEditorBinding, TheHostsContentScaleReachesTheFramesWindowOpenOrLater)
{
    auto* editor = new TestEditor(&effect);
    AEffect* record = effect.getAeffect();
    // Sends the scale as a host would, in the opt argument of a vendor call; 1 means it was taken,
    // 0 that it was refused.
    const auto tellScale = [&](float scale) {
        return record->dispatcher(record, effVendorSpecific, kVstContentScaleVendorIndex, kVstContentScaleVendorValue,
                                  nullptr, scale);
    };
    EXPECT_EQ(tellScale(2.0f), 1) << "kept before the open";
    EXPECT_FLOAT_EQ(editor->getContentScale(), 2.0f);
    int window = 0;
    editor->open(&window);
    EXPECT_EQ(tellScale(1.5f), 1);
    // The 2.0 told before the open stayed with the editor, so this platform saw 1.5 alone.
    EXPECT_EQ(editor->platform.contentScales, std::vector<double> { 1.5 });
    // NaN is false in every ordered comparison, so a check that only looks for values too small or
    // too large would let it through.
    for (float refused : { 0.0f, -2.0f, 100.0f, std::numeric_limits<float>::quiet_NaN() })
        EXPECT_EQ(tellScale(refused), 0) << refused;
    EXPECT_FLOAT_EQ(editor->getContentScale(), 1.5f);
    // The index is the right one but the value is not; both must match before opt is read as a
    // scale.
    EXPECT_EQ(record->dispatcher(record, effVendorSpecific, kVstContentScaleVendorIndex, 0, nullptr, 1.0f), 0)
        << "another vendor message";
    editor->close();
}

TEST_F(ToolkitEditorBinding, TheEditorWantsTheKeyboardOnlyWhileATextFieldIsOpen)
{
    auto* editor = new TestEditor(&effect);
    AEffect* record = effect.getAeffect();
    // The answer is inverted: 1 leaves the keys with the host, 0 claims them for the editor.
    const auto keysRequired = [&] { return record->dispatcher(record, effKeysRequired, 0, 0, nullptr, 0.0f); };
    EXPECT_EQ(keysRequired(), 1) << "no frame: keys go to the host";
    int window = 0;
    editor->open(&window);
    auto* field = new CTextEdit(CRect(0, 0, 80, 20), nullptr, 1, "text");
    auto* other = new CControl(CRect(0, 30, 80, 50), nullptr, 2);
    editor->getFrame()->addView(field);
    editor->getFrame()->addView(other);
    EXPECT_EQ(keysRequired(), 1);
    editor->getFrame()->setFocusView(other);
    EXPECT_EQ(keysRequired(), 1) << "a focused control that is no text field";
    editor->getFrame()->setFocusView(field);
    // Focus alone opens the field for editing, and the answer below depends on that; a field that
    // is merely present, as above, does not claim the keys.
    ASSERT_TRUE(field->isEditing());
    EXPECT_EQ(keysRequired(), 0) << "typing into the field";
    // Taking the focus away ends the editing, so the host gets the keys back.
    editor->getFrame()->setFocusView(nullptr);
    EXPECT_EQ(keysRequired(), 1);
    editor->close();
}

} // namespace
} // namespace Felu::Test
