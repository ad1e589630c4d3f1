// Text fields: the platform field opens once over the view's frame rectangle,
// edits are mirrored, Return / Escape / focus loss close it with the listener told
// once, and moving focus closes it first; the JUCE field through its TextEditor.

#include "tests/support/ScopedUiThread.h"
#include "tests/support/ui/RecordingFramePlatform.h"
#include "ui/toolkit/frame/CFrame.h"
#include "ui/toolkit/views/CTextEdit.h"
#include "ui/toolkit/frame/EditorHost.h"
#include "ui/toolkit/frame/JuceTextEdit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace VSTGUI;

namespace Felu::Test {
namespace {

// Opens text fields over views and follows typing, the ways an edit can end, and what the listener
// is told. Most tests use a recording platform whose fake field is driven by hand, and the last
// one repeats the cycle with a real JUCE text editor. Focusing a view opens the field, typed text
// is copied into the view as it changes, and the listener hears of it once, when the field closes.
// This listener logs the text and whether Return ended the edit, so one string shows both.
class LoggingListener : public CControlListener {
public:
    void valueChanged(CControl* control) override
    {
        auto* edit = dynamic_cast<CTextEdit*>(control);
        log.push_back("changed " + edit->getText() + (edit->bWasReturnPressed ? " return" : ""));
    }
    std::vector<std::string> log;
};

class CountingTextEdit : public CTextEdit {
public:
    using CTextEdit::CTextEdit;
    // Lets the base class take over the new text first, so that the entry recorded here is the
    // text after the change. Swapping the two lines would log the previous text.
    void platformTextDidChange() override
    {
        CTextEdit::platformTextDidChange();
        changes.push_back(getText());
    }
    std::vector<std::string> changes;
    IPlatformTextEdit* field() const { return platformControl.get(); }
};

// Frame 200 x 100; a container at (20,10) holding the field at (5,5)-(105,25), and
// a second field at (0,60)-(100,80).
class ToolkitTextEdit : public testing::Test {
protected:
    void SetUp() override
    {
        frame = new CFrame(CRect(0, 0, 200, 100), nullptr);
        // Stands in for an open window: without a platform frame no field can be opened, as a
        // later test shows.
        frame->setPlatformFrame(&platform);
        auto* container = new CViewContainer(CRect(20, 10, 200, 60));
        edit = new CountingTextEdit(CRect(5, 5, 105, 25), &listener, 3, "start");
        container->addView(edit);
        frame->addView(container);
        other = new CTextEdit(CRect(0, 60, 100, 80), &listener, 4, "other");
        frame->addView(other);
    }
    void TearDown() override { frame->forget(); }

    ScopedUiThread uiThread;
    RecordingFramePlatform platform;
    LoggingListener listener;
    CFrame* frame = nullptr;
    CountingTextEdit* edit = nullptr;
    CTextEdit* other = nullptr;
};

TEST_F(ToolkitTextEdit, TakingFocusOpensOneFieldOverTheViewsFrameRectangle)
{
    EXPECT_TRUE(edit->wantsFocus());
    frame->setFocusView(edit);
    // setFocusView has already opened the field, so this second request must find it and not
    // create another.
    edit->takeFocus(); // again: still one field
    ASSERT_EQ(platform.textEditRects.size(), 1u);
    // The view's corner (5, 5) lies in a container at (20, 10), so the field sits at (25, 15) in
    // the frame and keeps its 100 x 20 size.
    EXPECT_EQ(platform.textEditRects[0], CRect(25, 15, 125, 35));
    ASSERT_NE(platform.textEdit, nullptr);
    EXPECT_EQ(platform.textEdit->getText(), "start");
    EXPECT_TRUE(edit->isEditing());
}

TEST_F(ToolkitTextEdit, EachTypedCharacterIsOneChangeAndTheTextIsMirrored)
{
    frame->setFocusView(edit);
    // Clearing the fake field's text does not count as a change, since the record below starts
    // with "a".
    platform.textEdit->setText("");
    platform.textEdit->type("abc");
    EXPECT_EQ(edit->changes, (std::vector<std::string> { "a", "ab", "abc" }));
    EXPECT_EQ(edit->getText(), "abc");
    // The listener is not told while typing goes on, only when the field closes.
    EXPECT_TRUE(listener.log.empty());
}

TEST_F(ToolkitTextEdit, ReturnEscapeAndFocusLossCloseTheFieldWithTheListenerToldOnce)
{
    struct Case { const char* name; std::function<void(FakeTextEditPlatform&)> end; bool returnPressed; };
    // Return comes first so that the two later cases also show the flag going back to false.
    // Escape does not restore the old text: like the other two endings, it hands over what was
    // typed.
    const Case cases[] = {
        { "return", [](FakeTextEditPlatform& field) { field.pressReturn(); }, true },
        { "escape", [](FakeTextEditPlatform& field) { field.pressEscape(); }, false },
        { "focus loss", [](FakeTextEditPlatform& field) { field.loseFocus(); }, false },
    };
    for (const auto& c : cases) {
        listener.log.clear();
        frame->setFocusView(edit);
        ASSERT_NE(platform.textEdit, nullptr) << c.name;
        platform.textEdit->setText(c.name);
        // The field is closed from inside its own callback, so the fake must not be used after
        // this call. The platform's pointer is null from then on.
        c.end(*platform.textEdit);
        EXPECT_EQ(platform.textEdit, nullptr) << c.name;
        EXPECT_FALSE(edit->isEditing()) << c.name;
        EXPECT_EQ(edit->bWasReturnPressed, c.returnPressed) << c.name;
        // Focus has to be cleared as well. If the view stayed focused, the next round could not
        // open a field by focusing it again.
        EXPECT_EQ(frame->getFocusView(), nullptr) << c.name;
        const std::string expected = std::string("changed ") + c.name + (c.returnPressed ? " return" : "");
        EXPECT_EQ(listener.log, (std::vector<std::string> { expected })) << c.name;
    }
}

TEST_F(ToolkitTextEdit, FocusingAnotherViewClosesTheOpenFieldFirst)
{
    frame->setFocusView(edit);
    platform.textEdit->setText("typed");
    // The first field must close, and report its text, before the second opens. The text set on
    // the fake was never announced as a change, so it has to be read from the field on closing.
    frame->setFocusView(other);
    EXPECT_EQ(listener.log, (std::vector<std::string> { "changed typed" }));
    EXPECT_FALSE(edit->isEditing());
    EXPECT_TRUE(other->isEditing());
    ASSERT_EQ(platform.textEditRects.size(), 2u);
    EXPECT_EQ(platform.textEditRects[1], CRect(0, 60, 100, 80));

    // A click on the first field moves focus back to it.
    CPoint where(50, 20);
    // Point (50, 20) lies in the first field's frame rectangle (25, 15)-(125, 35), while the open
    // one starts at y = 60.
    frame->platformOnMouseDown(where, kLButton);
    EXPECT_TRUE(edit->isEditing());
    EXPECT_FALSE(other->isEditing());
}

TEST_F(ToolkitTextEdit, WithoutAWindowNoFieldOpens)
{
    frame->setPlatformFrame(nullptr);
    frame->setFocusView(edit);
    EXPECT_FALSE(edit->isEditing());
    // No edit was ever open, so losing focus must not report a change either.
    frame->setFocusView(nullptr);
    EXPECT_TRUE(listener.log.empty());
}

TEST_F(ToolkitTextEdit, ViewRemovedWhileEditingClosesItsField)
{
    frame->setFocusView(other);
    // The field points back to its view, so it has to close, with the listener told, before the
    // view is released. The view is gone afterwards, which is why the checks look only at the
    // platform and the log.
    frame->removeView(other, true);
    EXPECT_EQ(platform.textEdit, nullptr);
    EXPECT_EQ(listener.log, (std::vector<std::string> { "changed other" }));
}

TEST(ToolkitJuceTextEdit, FollowsTheSameTableThroughItsTextEditorCallbacks)
{
    ScopedUiThread uiThread;
    juce::Component parent;
    parent.setSize(200, 100);
    LoggingListener listener;
    auto* frame = new CFrame(CRect(0, 0, 200, 100), nullptr);
    auto* edit = new CountingTextEdit(CRect(10, 20, 110, 40), &listener, 1, "x");
    frame->addView(edit);
    ASSERT_TRUE(frame->open(&parent, PlatformType::kJuceComponent));
    auto* host = dynamic_cast<EditorHost*>(parent.getChildComponent(0));
    ASSERT_NE(host, nullptr);

    struct Case { const char* name; int ending; bool returnPressed; };
    const Case cases[] = { { "return", 0, true }, { "escape", 1, false }, { "focus loss", 2, false } };
    for (const auto& c : cases) {
        listener.log.clear();
        edit->changes.clear();
        frame->setFocusView(edit);
        // Focusing adds the field as the host's single child. It is looked up again in each round,
        // because ending an edit removes it.
        ASSERT_EQ(host->getNumChildComponents(), 1) << c.name;
        auto* field = dynamic_cast<juce::TextEditor*>(host->getChildComponent(0));
        ASSERT_NE(field, nullptr) << c.name;
        // The view's rectangle names its edges and JUCE's takes a size, so (10, 20)-(110, 40)
        // becomes x 10, y 20, width 100, height 20.
        EXPECT_EQ(field->getBounds(), juce::Rectangle<int>(10, 20, 100, 20)) << c.name;
        // JUCE posts its callbacks to the message loop; the test makes each call it would.
        auto* platformField = dynamic_cast<JuceTextEdit*>(edit->field());
        ASSERT_NE(platformField, nullptr) << c.name;
        // The callbacks are made through the listener interface, the same way the editor itself
        // would reach them.
        juce::TextEditor::Listener& callbacks = *platformField;
        // The false asks JUCE not to announce this change, so the round starts empty without an
        // extra entry in the record.
        field->setText("", false);
        field->insertTextAtCaret("a");
        callbacks.textEditorTextChanged(*field);
        field->insertTextAtCaret("b");
        callbacks.textEditorTextChanged(*field);
        EXPECT_EQ(edit->getText(), "ab") << c.name;
        EXPECT_EQ(edit->changes, (std::vector<std::string> { "a", "ab" })) << c.name;
        if (c.ending == 0)
            callbacks.textEditorReturnKeyPressed(*field);
        else if (c.ending == 1)
            callbacks.textEditorEscapeKeyPressed(*field);
        else
            callbacks.textEditorFocusLost(*field);
        // The field has left the host, so neither the editor nor the callbacks reference may be
        // used past this point in the round.
        EXPECT_EQ(host->getNumChildComponents(), 0) << c.name;
        EXPECT_EQ(edit->bWasReturnPressed, c.returnPressed) << c.name;
        EXPECT_EQ(listener.log, (std::vector<std::string> { std::string("changed ab") + (c.returnPressed ? " return" : "") }))
            << c.name;
    }
    frame->forget();
}

} // namespace
} // namespace Felu::Test
