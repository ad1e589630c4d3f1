// In-place text editing: live and committed changes, closing on focus loss, a
// second field replacing the first, typed-text filters, owners destroyed during
// or before a commit, and the field's rectangle in the frame.

#include "tests/support/ScopedUiThread.h"
#include "tests/support/ui/RecordingFramePlatform.h"
#include "ui/toolkit/frame/CFrame.h"
#include "ui/widgets/text/EditableText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using namespace VSTGUI;
using Vudarar::EditableText;

// A view editing its text; every hook is logged into a log that outlives it.
class EditingView : public CView, public EditableText {
public:
    // The log is held by reference, since some tests read it after the view has been freed.
    EditingView(const CRect& size, std::vector<std::string>& log) : CView(size), log(log) {}

    CRect getTextEditRect() override { return editRect; }
    // Writes to the log first and leaves the removal to the very end, because removing the view
    // from its parent may delete it.
    void textEditChanged(const std::string& text, bool committed) override
    {
        log.push_back("changed " + text + (committed ? " committed" : ""));
        if (committed && removeOnCommit)
            if (auto* parent = dynamic_cast<CViewContainer*>(getParentView()))
                parent->removeView(this); // releases this view; nothing of it is touched afterwards
    }
    void textEditClosed() override
    {
        log.push_back("closed");
        EditableText::textEditClosed();
    }
    void textEditOpened() override { log.push_back("opened"); }
    void setupTextEdit(MyTextEdit*) override { log.push_back("setup"); }
    std::int32_t getTextEditAlignment() override { return kRightText; }
    // Without digitsOnly the filter is not even called and the text stays as typed. Otherwise the
    // result says whether characters were dropped, which is what makes the field take the new
    // text.
    bool textEditTyped(std::string& text) override { return digitsOnly && keepDigits(text); }

    // The view passes itself, as the editing interface is no view and needs one to find the frame.
    void edit(const std::string& text) { openTextEdit(this, text); }

    CRect editRect { 0, 0, 80, 20 };
    bool digitsOnly = false;
    bool removeOnCommit = false;

private:
    std::vector<std::string>& log;
};

// Frame 300 x 200 with the editing view at (10,10)-(110,30) and a plain view that can take focus.
class InPlaceEditing : public testing::Test {
protected:
    // The frame holds two views when no field is open; an open field is a third, which is how the
    // tests tell whether it has gone. The platform and the log are members and outlive the frame.
    void SetUp() override
    {
        frame = new CFrame(CRect(0, 0, 300, 200), nullptr);
        frame->setPlatformFrame(&platform);
        owner = new EditingView(CRect(10, 10, 110, 30), log);
        frame->addView(owner);
        other = new CView(CRect(0, 100, 50, 120));
        other->setWantsFocus(true);
        frame->addView(other);
    }
    void TearDown() override
    {
        frame->forget();
    }

    // Needs an open field. Tests fetch it anew each time, because every opened field has its own
    // platform counterpart.
    FakeTextEditPlatform& field()
    {
        EXPECT_NE(platform.textEdit, nullptr);
        return *platform.textEdit;
    }

    ScopedUiThread uiThread;
    RecordingFramePlatform platform;
    std::vector<std::string> log;
    CFrame* frame = nullptr;
    EditingView* owner = nullptr;
    CView* other = nullptr;
};

TEST_F(InPlaceEditing, ReturnCommitsTheTypedTextAndClosesTheFieldOnce)
{
    owner->edit("");
    ASSERT_NE(owner->textEdit, nullptr);
    // Opening a field also gives it the keyboard focus.
    EXPECT_EQ(frame->getFocusView(), owner->textEdit);
    EXPECT_EQ(owner->textEdit->getHoriAlign(), kRightText);
    EXPECT_FALSE(owner->textEdit->getMouseEnabled());
    field().type("abc");
    field().pressReturn();
    // Every typed character is reported with the whole text so far. Return adds one more change,
    // marked as committed, and then a single "closed", even though taking the field away ends its
    // focus as well.
    EXPECT_EQ(log, (std::vector<std::string> { "setup", "opened", "changed a", "changed ab", "changed abc",
                                               "changed abc committed", "closed" }));
    EXPECT_EQ(owner->textEdit, nullptr);
    EXPECT_EQ(platform.textEdit, nullptr);
    EXPECT_EQ(frame->getNbViews(), 2u);
    EXPECT_EQ(frame->getFocusView(), nullptr);
}

TEST_F(InPlaceEditing, FocusMovingElsewhereClosesWithoutACommitAndKeepsTheNewFocus)
{
    owner->edit("");
    field().type("ab");
    // Losing the focus closes the field but does not commit. Removing the field must not clear the
    // focus, which already belongs to the other view.
    frame->setFocusView(other);
    EXPECT_EQ(log, (std::vector<std::string> { "setup", "opened", "changed a", "changed ab", "closed" }));
    EXPECT_EQ(frame->getNbViews(), 2u);
    EXPECT_EQ(platform.textEdit, nullptr);
    EXPECT_EQ(frame->getFocusView(), other);
}

TEST_F(InPlaceEditing, EscapeClosesWithoutACommit)
{
    owner->edit("start");
    EXPECT_EQ(field().getText(), "start");
    field().type("x");
    field().pressEscape();
    // The live change has already been reported; Escape neither commits it nor reports the old
    // text again.
    EXPECT_EQ(log, (std::vector<std::string> { "setup", "opened", "changed startx", "closed" }));
    EXPECT_EQ(frame->getNbViews(), 2u);
}

TEST_F(InPlaceEditing, ASecondFieldClosesTheFirstWithoutACommit)
{
    owner->edit("one");
    field().type("y");
    owner->textEdit->bWasReturnPressed = true; // a stale Return flag must not commit the old field
    // The old field is closed completely before the new one is set up, so "closed" comes ahead of
    // the second "setup" and the two never share the frame.
    owner->edit("two");
    EXPECT_EQ(log, (std::vector<std::string> { "setup", "opened", "changed oney", "closed", "setup", "opened" }));
    ASSERT_NE(owner->textEdit, nullptr);
    EXPECT_EQ(frame->getFocusView(), owner->textEdit);
    EXPECT_EQ(field().getText(), "two");
    EXPECT_EQ(frame->getNbViews(), 3u);
}

TEST_F(InPlaceEditing, ATypedTextFilterRewritesTheFieldOnlyWhenItChangedTheText)
{
    owner->digitsOnly = true;
    owner->edit("");
    // Typed one by one: "a" becomes "", "1" stays, "1b" becomes "1" and "12" stays.
    field().type("a1b2");
    EXPECT_EQ(field().getText(), "12");
    EXPECT_EQ(owner->textEdit->getText(), "12");
    EXPECT_EQ(field().setTextCalls, 2); // after "a" and "1b", never for unchanged texts
    field().pressReturn();
    // The hook gets the filtered text and is called for each keystroke, even when the filter undid
    // it. That is why "changed 1" appears twice.
    EXPECT_EQ(log, (std::vector<std::string> { "setup", "opened", "changed ", "changed 1", "changed 1", "changed 12",
                                               "changed 12 committed", "closed" }));
}

// A suite of its own, so these tests can be picked by name. They free the view in the middle of an
// edit, and a touch of freed memory may pass the checks unseen unless a memory checker is running.
class InPlaceEditingSanitized : public InPlaceEditing {};

TEST_F(InPlaceEditingSanitized, ACommitThatDestroysTheOwnerReachesNoFurtherHook)
{
    owner->removeOnCommit = true;
    owner->edit("");
    field().type("z");
    field().pressReturn(); // the owner is freed inside its commit
    owner = nullptr;
    // No "closed" at the end: after the commit the field has to notice that its owner is gone and
    // call no hook on it, yet still leave the frame.
    EXPECT_EQ(log, (std::vector<std::string> { "setup", "opened", "changed z", "changed z committed" }));
    EXPECT_EQ(frame->getNbViews(), 1u);
    EXPECT_EQ(platform.textEdit, nullptr);
}

TEST_F(InPlaceEditingSanitized, AnOwnerDestroyedWhileEditingTakesItsFieldOutOfTheFrame)
{
    owner->edit("");
    field().type("q");
    // Drops the last reference to the owner while its field is open. The field is a separate view
    // in the frame, so it would stay behind, pointing to a freed owner, if the owner did not take
    // it along.
    frame->removeView(owner);
    owner = nullptr;
    EXPECT_EQ(log, (std::vector<std::string> { "setup", "opened", "changed q" }));
    EXPECT_EQ(frame->getNbViews(), 1u);
    EXPECT_EQ(platform.textEdit, nullptr);
    EXPECT_EQ(frame->getFocusView(), nullptr);
}

TEST_F(InPlaceEditing, AViewOutsideAFrameOpensNothing)
{
    // Without a frame there is nothing to put the field into, so the call ends before the first
    // hook, and not even "setup" is logged.
    EditingView loose(CRect(0, 0, 10, 10), log);
    loose.edit("text");
    EXPECT_EQ(loose.textEdit, nullptr);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(platform.textEditRects.empty());
}

TEST_F(InPlaceEditing, TheFieldRectangleIsConvertedToFrameCoordinates)
{
    auto* panel = new CViewContainer(CRect(100, 40, 300, 200));
    auto* inner = new EditingView(CRect(0, 0, 100, 30), log);
    inner->editRect = CRect(5, 5, 50, 20);
    panel->addView(inner);
    frame->addView(panel);
    inner->edit("t");
    ASSERT_NE(inner->textEdit, nullptr);
    // The panel starts at (100, 40), which is added to both corners: (5, 5) becomes (105, 45) and
    // (50, 20) becomes (150, 60). The platform field must get the same rectangle.
    EXPECT_EQ(inner->textEdit->getViewSize(), CRect(105, 45, 150, 60));
    ASSERT_EQ(platform.textEditRects.size(), 1u);
    EXPECT_EQ(platform.textEditRects[0], CRect(105, 45, 150, 60));
}

TEST(EditableTextFilters, KeepOrRemoveCharactersAndSayWhetherTheTextChanged)
{
    using Filter = bool (*)(std::string&);
    // The first two filters differ only in the forward slash: the one labelled "file name" keeps
    // it and the one labelled "path" removes it. An empty text counts as unchanged.
    const struct {
        const char* name;
        Filter filter;
        const char* text;
        const char* expected;
        bool changed;
    } cases[] = {
        { "file name", EditableText::removeFileNameCharacters, "a\\b:c*d?e\"f<g>h/", "abcdefgh/", true },
        { "path", EditableText::removePathCharacters, "a\\b:c*d?e\"f<g>h/", "abcdefgh", true },
        { "path", EditableText::removePathCharacters, "plain name", "plain name", false },
        { "digits", EditableText::keepDigits, "a1b2", "12", true },
        { "digits", EditableText::keepDigits, "0123456789", "0123456789", false },
        { "digits and dots", EditableText::keepDigitsAndDots, "v1.2b", "1.2", true },
        { "digits and dots", EditableText::keepDigitsAndDots, "1.2", "1.2", false },
        { "digits", EditableText::keepDigits, "", "", false },
    };
    for (const auto& c : cases) {
        // Filters edit the text in place, so each case works on its own copy.
        std::string text = c.text;
        EXPECT_EQ(c.filter(text), c.changed) << c.name << " " << c.text;
        EXPECT_EQ(text, c.expected) << c.name << " " << c.text;
    }
    std::string text = "abcabc";
    // The second argument is a set of characters, and every occurrence goes, not just the first.
    // When none of them occurs the result is false and the text stays the same.
    EXPECT_TRUE(EditableText::removeCharacters(text, "b"));
    EXPECT_EQ(text, "acac");
    EXPECT_FALSE(EditableText::removeCharacters(text, "xyz"));
}

} // namespace
} // namespace Felu::Test
