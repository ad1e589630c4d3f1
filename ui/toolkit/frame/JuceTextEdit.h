#pragma once
// The text field of a CTextEdit in the product: a juce::TextEditor child of the
// editor host with the view's font, colours and rectangle. Edits tell the view;
// Return, Escape and focus loss end the field. Owned by the view; UI thread.

#include "ui/toolkit/frame/IPlatformTextEdit.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace VSTGUI {

class JuceTextEdit : public IPlatformTextEdit, public juce::TextEditor::Listener {
public:
    JuceTextEdit(juce::Component& parent, IPlatformTextEditCallback& callback);
    ~JuceTextEdit() override;

    std::string getText() const override;
    bool setText(const std::string& text) override;
    bool updateSize() override;
    void setFocus() override;

    juce::TextEditor& editor() { return textEditor; }

    // juce::TextEditor::Listener (JUCE calls these from its message loop).
    void textEditorTextChanged(juce::TextEditor&) override;
    void textEditorReturnKeyPressed(juce::TextEditor&) override;
    void textEditorEscapeKeyPressed(juce::TextEditor&) override;
    void textEditorFocusLost(juce::TextEditor&) override;

private:

    IPlatformTextEditCallback& callback;
    juce::TextEditor textEditor;
    bool settingText = false;
};

} // namespace VSTGUI
