// Keys through the frame: keyboard hooks first in registration order, then the
// focus view and up its parents, kept inside the modal view; and JUCE key presses
// turned into the VST 2 virtual keys and modifiers.

#include "tests/support/ScopedUiThread.h"
#include "tests/support/ui/TestViews.h"
#include "ui/toolkit/frame/CFrame.h"
#include "ui/toolkit/frame/EditorHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VSTGUI;

namespace Felu::Test {
namespace {

// Sends keys through a frame's key entries and reads the outcome from one shared log of strings.
// The hooks and the two nested views append a line for each key they are handed and return a
// preset result, so a test sees who was asked and in what order. A result of -1 passes the key on
// and 1 consumes it, and the value the frame returns is checked as well. The mapping test at the
// end needs no frame: it feeds JUCE key presses to EditorHost::keyCodeFor and compares the fields
// of the resulting code.
class LoggingHook : public IKeyboardHook {
public:
    LoggingHook(std::string name, std::vector<std::string>& log, std::int32_t result)
        : name(std::move(name)), log(log), result(result) {}
    std::int32_t onKeyDown(const VstKeyCode& code, CFrame*) override
    {
        log.push_back(name + " down " + std::to_string(code.character));
        return result;
    }
    std::int32_t onKeyUp(const VstKeyCode& code, CFrame*) override
    {
        log.push_back(name + " up " + std::to_string(code.character));
        return result;
    }

private:
    std::string name;
    // A reference to the fixture's log, so hooks and views write into one sequence and their
    // relative order can be compared. The log must outlive the hook.
    std::vector<std::string>& log;
    std::int32_t result;
};

// A view inside a container inside the frame: the focus view F in P.
class ContainerLoggingView : public CViewContainer {
public:
    ContainerLoggingView(const CRect& size, std::string name, std::vector<std::string>& log)
        : CViewContainer(size), name(std::move(name)), log(log) {}
    std::int32_t onKeyDown(VstKeyCode& key) override
    {
        log.push_back(name + " key " + std::to_string(key.character));
        return result;
    }
    // Public so that a test can switch the view from consuming (1) to passing the key on (-1).
    std::int32_t result = 1;

private:
    std::string name;
    std::vector<std::string>& log;
};

class ToolkitKeys : public testing::Test {
protected:
    void SetUp() override
    {
        frame = new CFrame(CRect(0, 0, 200, 200), nullptr);
        parent = new ContainerLoggingView(CRect(0, 0, 100, 100), "P", log);
        focus = new LoggingView(CRect(10, 10, 50, 50), "F", log);
        parent->addView(focus);
        frame->addView(parent);
        // Set last, when the view already sits in the frame through its parent. TearDown then
        // releases only the frame; the views are not forgotten separately.
        frame->setFocusView(focus);
    }
    void TearDown() override { frame->forget(); }

    std::int32_t press(VstInt32 character)
    {
        // Only the character is filled in; the virtual key and the modifier stay 0.
        VstKeyCode key { character, 0, 0 };
        return frame->platformOnKeyDown(key);
    }

    ScopedUiThread uiThread;
    std::vector<std::string> log;
    CFrame* frame = nullptr;
    ContainerLoggingView* parent = nullptr;
    LoggingView* focus = nullptr;
};

TEST_F(ToolkitKeys, HooksSeeTheKeyInRegistrationOrderAndTheFirstConsumerStopsIt)
{
    // The third hook would consume the key too, so a missing "third" line shows that the walk
    // stopped at the second. No "F" line appears either, because a consumed key does not reach the
    // focus view.
    LoggingHook passes("first", log, -1), consumes("second", log, 1), never("third", log, 1);
    frame->registerKeyboardHook(&passes);
    frame->registerKeyboardHook(&consumes);
    frame->registerKeyboardHook(&never);
    EXPECT_EQ(press('a'), 1);
    EXPECT_EQ(log, (std::vector<std::string> { "first down 97", "second down 97" }));

    log.clear();
    // With only the passing hook left, the key-up goes on to F, whose result of 1 is what the
    // frame returns. F logs "key" for this direction too, and 'b' is 98.
    frame->unregisterKeyboardHook(&consumes);
    frame->unregisterKeyboardHook(&never);
    VstKeyCode key { 'b', 0, 0 };
    EXPECT_EQ(frame->platformOnKeyUp(key), 1);
    EXPECT_EQ(log, (std::vector<std::string> { "first up 98", "F key up 98" }));
}

TEST_F(ToolkitKeys, AnUnconsumedKeyClimbsFromTheFocusViewToItsParents)
{
    // F passes and P consumes, so the frame returns P's 1. Once P passes as well, nobody is left
    // to take the key and the frame returns -1.
    focus->keyResult = -1;
    EXPECT_EQ(press('x'), 1);
    EXPECT_EQ(log, (std::vector<std::string> { "F key 120", "P key 120" }));

    log.clear();
    parent->result = -1;
    EXPECT_EQ(press('y'), -1);
    EXPECT_EQ(log, (std::vector<std::string> { "F key 121", "P key 121" }));
}

TEST_F(ToolkitKeys, WithAModalViewKeysStayInsideIt)
{
    auto* modal = new ContainerLoggingView(CRect(100, 100, 200, 200), "Modal", log);
    auto* inner = new LoggingView(CRect(0, 0, 20, 20), "M", log);
    modal->addView(inner);
    // Both views pass the key on, so it would climb out of the modal view if nothing stopped it
    // there.
    modal->result = -1;
    inner->keyResult = -1;
    ASSERT_TRUE(frame->setModalView(modal));

    // The focus view outside the modal view gets nothing; the modal view does.
    EXPECT_EQ(press('m'), -1);
    // F still has the focus but lies outside the modal view, so neither F nor its parent P is
    // asked.
    EXPECT_EQ(log, (std::vector<std::string> { "Modal key 109" }));

    log.clear();
    // With the focus inside, the key climbs from M to Modal and ends there.
    frame->setFocusView(inner);
    EXPECT_EQ(press('n'), -1);
    EXPECT_EQ(log, (std::vector<std::string> { "M key 110", "Modal key 110" }));
    frame->setModalView(nullptr);
}

TEST(ToolkitKeyMapping, JuceKeyPressesBecomeVirtualKeysAndModifiers)
{
    struct Case {
        const char* name;
        juce::KeyPress press;
        VstInt32 character;
        unsigned char virt;
        unsigned char modifier;
    };
    // Keys without a printable character carry 0 as character and a virtual key; Ctrl-A is the
    // reverse, with 'a' and virtual key 0. JUCE's Ctrl is expected as MODIFIER_COMMAND, and
    // several modifiers are combined as bits.
    const Case cases[] = {
        { "Return", juce::KeyPress(juce::KeyPress::returnKey), 0, VKEY_RETURN, 0 },
        { "Escape", juce::KeyPress(juce::KeyPress::escapeKey), 0, VKEY_ESCAPE, 0 },
        { "Left", juce::KeyPress(juce::KeyPress::leftKey), 0, VKEY_LEFT, 0 },
        { "Tab", juce::KeyPress(juce::KeyPress::tabKey), 0, VKEY_TAB, 0 },
        { "Backspace", juce::KeyPress(juce::KeyPress::backspaceKey), 0, VKEY_BACK, 0 },
        { "Delete", juce::KeyPress(juce::KeyPress::deleteKey), 0, VKEY_DELETE, 0 },
        { "Home", juce::KeyPress(juce::KeyPress::homeKey), 0, VKEY_HOME, 0 },
        { "End", juce::KeyPress(juce::KeyPress::endKey), 0, VKEY_END, 0 },
        { "Page Down", juce::KeyPress(juce::KeyPress::pageDownKey), 0, VKEY_PAGEDOWN, 0 },
        { "F1", juce::KeyPress(juce::KeyPress::F1Key), 0, VKEY_F1, 0 },
        { "F12", juce::KeyPress(juce::KeyPress::F12Key), 0, VKEY_F12, 0 },
        { "Ctrl-A", juce::KeyPress('a', juce::ModifierKeys::ctrlModifier, 0), 'a', 0, MODIFIER_COMMAND },
        { "Shift-Alt-Up", juce::KeyPress(juce::KeyPress::upKey,
                                         juce::ModifierKeys::shiftModifier | juce::ModifierKeys::altModifier, 0),
          0, VKEY_UP, MODIFIER_SHIFT | MODIFIER_ALTERNATE },
    };
    for (const auto& c : cases) {
        const VstKeyCode code = EditorHost::keyCodeFor(c.press);
        EXPECT_EQ(code.character, c.character) << c.name;
        EXPECT_EQ(code.virt, c.virt) << c.name;
        EXPECT_EQ(code.modifier, c.modifier) << c.name;
    }
}

} // namespace
} // namespace Felu::Test
