// Editable text boxes: their type answers, the field over the box styled and
// aligned from the box's default set, and a committed text becoming the box's text.

#include "tests/support/ui/RecordingFramePlatform.h"
#include "tests/support/ui/SkinFixtures.h"
#include "ui/toolkit/frame/CFrame.h"
#include "ui/widgets/text/TextEditVectorBox.h"

#include <gtest/gtest.h>

#include <string>

namespace Felu::Test {
namespace {

using namespace VSTGUI;
using namespace Vudarar;

// The box class takes the address of this string as its template argument, so the string needs
// static storage. Its value appears in the box's type names and starts the property keys below.
const std::string EntryClass = "EntryBox";

class EditableBoxes : public SkinFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first, so root is ready before the property file is written.
        SkinFixture::SetUp();
        root.write("entry.properties", "EntryBox.foregroundColor = #0A141E\n"
                                       "EntryBox.backgroundColor = #FFFFFF\n"
                                       "EntryBox.align = right\n"
                                       "EntryBox.text = start\n");
    }
};

TEST_F(EditableBoxes, AnswerForTheirWholeTypeChainAndMakeNoCopies)
{
    TextEditVectorBox<&EntryClass> box(CRect(0, 0, 50, 20), nullptr, 0);
    for (const char* name : { "TextEditVectorBox<EntryBox>", "TextVectorBox<EntryBox>", "VectorBox", "CControl",
                              "CView", "CBaseObject" })
        EXPECT_TRUE(box.isTypeOf(name)) << name;
    EXPECT_FALSE(box.isTypeOf("TextEditVectorBox<Other>"));
    // A caller that copies views gets null here and must check for it.
    EXPECT_EQ(box.newCopy(), nullptr);
    EXPECT_EQ(box.getText(), "start");
    EXPECT_EQ(box.textEdit, nullptr);
}

TEST_F(EditableBoxes, EditOverTheBoxAndTakeTheCommittedText)
{
    RecordingFramePlatform platform;
    // The frame is on the heap because it is reference counted and ends through forget; the
    // platform, declared before it, outlives it.
    auto* frame = new CFrame(CRect(0, 0, 200, 100), nullptr);
    frame->setPlatformFrame(&platform);
    auto* panel = new CViewContainer(CRect(20, 10, 200, 100));
    auto* box = new TextEditVectorBox<&EntryClass>(CRect(5, 5, 55, 25), nullptr, 0);
    panel->addView(box);
    frame->addView(panel);

    box->editText();
    ASSERT_NE(box->textEdit, nullptr);
    // The field lives in frame coordinates: the box's (5,5,55,25) moved by the panel's origin
    // (20,10).
    EXPECT_EQ(box->textEdit->getViewSize(), CRect(25, 15, 75, 35));
    EXPECT_EQ(box->textEdit->getHoriAlign(), kRightText);
    EXPECT_EQ(box->textEdit->getFontColor(), CColor(10, 20, 30, 255));
    EXPECT_EQ(box->textEdit->getBackColor(), CColor(255, 255, 255, 255));
    ASSERT_NE(platform.textEdit, nullptr);
    EXPECT_EQ(platform.textEdit->getText(), "start");
    // Typing appends to the field, giving "started", which reaches the box only on return.
    platform.textEdit->type("ed");
    EXPECT_EQ(box->getText(), "start"); // live changes leave the box alone
    platform.textEdit->pressReturn();
    EXPECT_EQ(box->getText(), "started");
    EXPECT_EQ(box->textEdit, nullptr);
    // Only the panel is left, so the commit also took the field out of the frame.
    EXPECT_EQ(frame->getNbViews(), 1u);
    frame->forget();
}

} // namespace
} // namespace Felu::Test
