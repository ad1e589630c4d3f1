/*
 * Logs calls as text in the order they arrive and returns preset answers; open and close also run
 * the base editor.
 */
#include "tests/support/RecordingEditor.h"

#include <algorithm>
#include <fmt/format.h>

namespace Felu::Test {

int RecordingEditor::countCalls(const std::string& name) const
{
    // Matches the whole text, so arguments count: "knobMode 2" finds such a call, "knobMode" alone
    // does not.
    return static_cast<int>(std::count(calls.begin(), calls.end(), name));
}

bool RecordingEditor::getRect(ERect** out)
{
    calls.push_back("getRect");
    // Hands out the member's address, so the caller's pointer is good only while this editor
    // lives.
    if (out != nullptr)
        *out = &rect;
    return true;
}

bool RecordingEditor::open(void* parentWindow)
{
    calls.push_back("open");
    AEffEditor::open(parentWindow);
    return openAnswer;
}

void RecordingEditor::close()
{
    calls.push_back("close");
    AEffEditor::close();
}

bool RecordingEditor::onKeyDown(VstKeyCode& key)
{
    calls.push_back(fmt::format("keyDown {} {} {}", key.character, key.virt, key.modifier));
    return keyAnswer;
}

bool RecordingEditor::onKeyUp(VstKeyCode& key)
{
    calls.push_back(fmt::format("keyUp {} {} {}", key.character, key.virt, key.modifier));
    return keyAnswer;
}

bool RecordingEditor::onWheel(float distance)
{
    calls.push_back(fmt::format("wheel {}", distance));
    return wheelAnswer;
}

bool RecordingEditor::setKnobMode(VstInt32 mode)
{
    calls.push_back(fmt::format("knobMode {}", mode));
    return true;
}

} // namespace Felu::Test
