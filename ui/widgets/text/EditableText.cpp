#include "ui/widgets/text/EditableText.h"

#include "ui/toolkit/views/CBaseObjectHold.h"
#include "ui/toolkit/frame/CFrame.h"

#include <algorithm>

namespace Vudarar {
namespace {

// One guard for all fields: a field losing focus removes itself, which may make
// the frame ask a field to lose focus again.
bool losingFocus = false;

bool keepOnly(std::string& text, bool (*keep)(char))
{
    const std::size_t before = text.size();
    text.erase(std::remove_if(text.begin(), text.end(), [keep](char c) { return ! keep(c); }), text.end());
    return text.size() != before;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isDigitOrDot(char c) { return isDigit(c) || c == '.'; }

} // namespace

const std::string EditableText::kFileNameForbidden = "\\:*?\"<>";
const std::string EditableText::kPathForbidden = kFileNameForbidden + "/";

EditableText::MyTextEdit::MyTextEdit(EditableText* owner, const VSTGUI::CRect& size,
                                     VSTGUI::CControlListener* listener, std::int32_t tag, const std::string& text,
                                     VSTGUI::CBitmap* background, std::int32_t style)
    : CTextEdit(size, listener, tag, text, background, style), owner(owner)
{
    setHoriAlign(VSTGUI::kLeftText);
    setMouseEnabled(false);
    setWantsFocus(true);
}

void EditableText::MyTextEdit::close()
{
    owner = nullptr;
    if (VSTGUI::CFrame* frame = getFrame())
        frame->removeView(this);
}

void EditableText::MyTextEdit::looseFocus()
{
    if (losingFocus)
        return;
    VSTGUI::CBaseObjectHold self(this);
    losingFocus = true;
    if (auto* container = dynamic_cast<VSTGUI::CViewContainer*>(getParentView()))
        container->removeView(this);
    CTextEdit::looseFocus();
    losingFocus = false;
}

bool EditableText::MyTextEdit::removed(VSTGUI::CView* parent)
{
    VSTGUI::CBaseObjectHold self(this);
    // Only the field's own focus is cleared: focus moving to another view stays there.
    if (VSTGUI::CFrame* frame = getFrame())
        if (frame->getFocusView() == this)
            frame->setFocusView(nullptr);
    if (owner != nullptr) {
        if (bWasReturnPressed)
            owner->textEditChanged(getText(), true);
        if (owner != nullptr)
            owner->textEditClosed();
    }
    invalid();
    const bool result = CTextEdit::removed(parent);
    bWasReturnPressed = false;
    return result;
}

bool EditableText::MyTextEdit::attached(VSTGUI::CView* parent)
{
    const bool result = CTextEdit::attached(parent);
    if (VSTGUI::CFrame* frame = getFrame())
        if (frame->getFocusView() != this)
            frame->setFocusView(this);
    if (owner != nullptr)
        owner->textEditOpened();
    return result;
}

void EditableText::MyTextEdit::platformTextDidChange()
{
    if (owner == nullptr || platformControl == nullptr || replacingText)
        return;
    // The owner's callbacks may close the field (and end the owner).
    VSTGUI::CBaseObjectHold self(this);
    std::string text = platformControl->getText();
    const bool rewritten = owner->textEditTyped(text);
    if (owner == nullptr)
        return;
    if (rewritten) {
        replacingText = true;
        setText(text);
        refreshPlatformText();
        replacingText = false;
    } else {
        CTextEdit::platformTextDidChange(); // the control takes the field's text as it is
    }
    if (owner != nullptr)
        owner->textEditChanged(text, false);
}

void EditableText::MyTextEdit::refreshPlatformText()
{
    if (platformControl != nullptr)
        platformControl->setText(getText());
}

EditableText::~EditableText()
{
    if (MyTextEdit* edit = textEdit) {
        textEdit = nullptr;
        VSTGUI::CBaseObjectHold held(edit);
        edit->close();
    }
}

void EditableText::openTextEdit(VSTGUI::CView* view, const std::string& text)
{
    if (view == nullptr)
        return;
    VSTGUI::CRect rect = getTextEditRect();
    VSTGUI::CPoint topLeft = rect.getTopLeft();
    view->localToFrame(topLeft);
    rect.moveTo(topLeft);
    VSTGUI::CFrame* frame = view->getFrame();
    if (frame == nullptr)
        return;
    if (MyTextEdit* open = textEdit) {
        VSTGUI::CBaseObjectHold held(open);
        open->bWasReturnPressed = false;
        frame->removeView(open);
        textEdit = nullptr;
    }
    auto* edit = new MyTextEdit(this, rect, nullptr, 0, text, nullptr, 0);
    textEdit = edit;
    setupTextEdit(edit);
    edit->setHoriAlign(static_cast<VSTGUI::CHoriTxtAlign>(getTextEditAlignment()));
    frame->addView(edit);
}

bool EditableText::removeCharacters(std::string& text, const std::string& forbidden)
{
    const std::size_t before = text.size();
    text.erase(std::remove_if(text.begin(), text.end(),
                              [&forbidden](char c) { return forbidden.find(c) != std::string::npos; }),
               text.end());
    return text.size() != before;
}

bool EditableText::removeFileNameCharacters(std::string& text) { return removeCharacters(text, kFileNameForbidden); }

bool EditableText::removePathCharacters(std::string& text) { return removeCharacters(text, kPathForbidden); }

bool EditableText::keepDigits(std::string& text) { return keepOnly(text, isDigit); }

bool EditableText::keepDigitsAndDots(std::string& text) { return keepOnly(text, isDigitOrDot); }

} // namespace Vudarar
