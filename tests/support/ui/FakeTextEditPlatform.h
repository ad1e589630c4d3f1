#pragma once
// A text field for tests, made by RecordingFramePlatform: typing is one change per
// character, and Return, Escape and focus loss end it as the JUCE field does.
// Clears the slot it was given when it closes. Test thread.

#include "ui/toolkit/frame/IPlatformTextEdit.h"

#include <string>

namespace Felu::Test {

class FakeTextEditPlatform : public VSTGUI::IPlatformTextEdit {
public:
    FakeTextEditPlatform(VSTGUI::IPlatformTextEditCallback& callback, FakeTextEditPlatform** slot)
        : rect(callback.platformGetSize()), callback(callback), slot(slot), text(callback.platformGetText()) {}
    ~FakeTextEditPlatform() override
    {
        if (slot != nullptr && *slot == this)
            *slot = nullptr;
    }

    std::string getText() const override { return text; }
    bool setText(const std::string& newText) override
    {
        ++setTextCalls;
        text = newText;
        if (echoChanges)
            callback.platformTextDidChange();
        return true;
    }
    bool updateSize() override
    {
        rect = callback.platformGetSize();
        return true;
    }
    void setFocus() override { ++focusCalls; }

    // Appends each character with its own change. The field may close during a call.
    void type(const std::string& characters)
    {
        for (char c : characters) {
            text += c;
            callback.platformTextDidChange();
        }
    }
    void pressReturn() { callback.platformLooseFocus(true); }
    void pressEscape() { callback.platformLooseFocus(false); }
    void loseFocus() { callback.platformLooseFocus(false); }

    VSTGUI::CRect rect;
    int focusCalls = 0;
    int setTextCalls = 0; // texts pushed into the field by its view
    bool echoChanges = false; // a pushed text is reported back as a change, as some platform fields do

private:
    VSTGUI::IPlatformTextEditCallback& callback;
    FakeTextEditPlatform** slot;
    std::string text;
};

} // namespace Felu::Test
