#include "ui/toolkit/frame/JuceTextEdit.h"

#include "ui/toolkit/drawing/CFontDesc.h"
#include "ui/toolkit/drawing/JuceDrawContext.h"

#include <cmath>

namespace VSTGUI {

JuceTextEdit::JuceTextEdit(juce::Component& parent, IPlatformTextEditCallback& callback) : callback(callback)
{
    textEditor.setMultiLine(false);
    textEditor.setReturnKeyStartsNewLine(false);
    textEditor.setEscapeAndReturnKeysConsumed(true);
    textEditor.setText(juce::String::fromUTF8(callback.platformGetText().c_str()), false);
    updateSize();
    textEditor.addListener(this);
    parent.addAndMakeVisible(textEditor);
}

JuceTextEdit::~JuceTextEdit()
{
    textEditor.removeListener(this);
    if (auto* parent = textEditor.getParentComponent())
        parent->removeChildComponent(&textEditor);
}

std::string JuceTextEdit::getText() const { return textEditor.getText().toStdString(); }

bool JuceTextEdit::setText(const std::string& text)
{
    settingText = true;
    textEditor.setText(juce::String::fromUTF8(text.c_str()), false);
    settingText = false;
    return true;
}

bool JuceTextEdit::updateSize()
{
    const CRect r = callback.platformGetSize();
    const int left = static_cast<int>(std::lround(r.left)), top = static_cast<int>(std::lround(r.top));
    textEditor.setBounds(left, top, static_cast<int>(std::lround(r.right)) - left,
                         static_cast<int>(std::lround(r.bottom)) - top);
    const CFontDesc* font = callback.platformGetFont();
    textEditor.applyFontToAllText(font != nullptr ? font->getPlatformFont() : CFontDesc().getPlatformFont());
    const juce::Colour text = JuceDrawContext::toJuce(callback.platformGetFontColor());
    textEditor.applyColourToAllText(text);
    textEditor.setColour(juce::TextEditor::textColourId, text);
    textEditor.setColour(juce::TextEditor::backgroundColourId, JuceDrawContext::toJuce(callback.platformGetBackColor()));
    const CHoriTxtAlign align = callback.platformGetHoriTxtAlign();
    textEditor.setJustification(align == kLeftText ? juce::Justification::centredLeft
                                : align == kRightText ? juce::Justification::centredRight
                                                      : juce::Justification::centred);
    return true;
}

void JuceTextEdit::setFocus()
{
    if (textEditor.isShowing())
        textEditor.grabKeyboardFocus();
}

void JuceTextEdit::textEditorTextChanged(juce::TextEditor&)
{
    if (! settingText)
        callback.platformTextDidChange();
}

void JuceTextEdit::textEditorReturnKeyPressed(juce::TextEditor&) { callback.platformLooseFocus(true); }

void JuceTextEdit::textEditorEscapeKeyPressed(juce::TextEditor&) { callback.platformLooseFocus(false); }

void JuceTextEdit::textEditorFocusLost(juce::TextEditor&) { callback.platformLooseFocus(false); }

} // namespace VSTGUI
