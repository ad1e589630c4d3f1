/*
 * Shows a string and swaps it for a platform text field while editing. takeFocus creates the
 * field, which calls back into this object for geometry, colours, font and text; looseFocus reads
 * the text back, destroys the field and then reports through valueChanged. Whether platformControl
 * is set is the editing state that the other methods test. Return, Escape and a field that loses
 * focus by itself come in through platformLooseFocus, which passes through the frame if the frame
 * has this view as its focus view.
 */
#include "ui/toolkit/views/CTextEdit.h"

#include "ui/toolkit/views/CBaseObjectHold.h"
#include "ui/toolkit/drawing/CDrawContext.h"
#include "ui/toolkit/drawing/CFontDesc.h"
#include "ui/toolkit/frame/CFrame.h"

namespace VSTGUI {

CTextEdit::CTextEdit(const CRect& size, CControlListener* listener, std::int32_t tag, const std::string& text,
                     CBitmap* background, std::int32_t style)
    : CControl(size, listener, tag, background), text(text), style(style)
{
    setWantsFocus(true);
}

CTextEdit::~CTextEdit()
{
    // The field holds a reference to this object as its callback, so it goes first, while the font
    // and the callback methods are still usable.
    platformControl.reset();
    if (font != nullptr)
        font->forget();
}

void CTextEdit::setText(const std::string& newText)
{
    if (newText == text)
        return;
    text = newText;
    if (platformControl != nullptr)
        platformControl->setText(text);
    invalid();
}

void CTextEdit::setFont(CFontDesc* newFont)
{
    // Taking the new reference before dropping the old one keeps the font alive when the same font
    // is set again.
    if (newFont != nullptr)
        newFont->remember();
    if (font != nullptr)
        font->forget();
    font = newFont;
    invalid();
}

void CTextEdit::takeFocus()
{
    if (platformControl != nullptr)
        return;
    CFrame* frame = getFrame();
    IPlatformFrame* window = frame != nullptr ? frame->getPlatformFrame() : nullptr;
    if (window == nullptr)
        return;
    // Cleared at each opening, so a Return from an earlier edit does not carry over into this one.
    bWasReturnPressed = false;
    platformControl = window->createPlatformTextEdit(*this);
    if (platformControl != nullptr)
        platformControl->setFocus();
    invalid();
}

void CTextEdit::looseFocus()
{
    // Destroying the field can bring a second focus loss; platformControl is already empty by
    // then, and closing also covers a field opened in the meantime.
    if (platformControl == nullptr || closing)
        return;
    // The listener may release the last outside reference during valueChanged; the hold keeps this
    // object alive until the method ends.
    CBaseObjectHold self(this);
    closing = true;
    // Closed before the listener hears, so a listener may focus or remove views.
    std::unique_ptr<IPlatformTextEdit> field = std::move(platformControl);
    text = field->getText();
    field.reset();
    // Reset before valueChanged, so a listener that focuses this view again can also close it
    // again.
    closing = false;
    invalid();
    valueChanged();
}

void CTextEdit::platformTextDidChange()
{
    if (platformControl != nullptr)
        text = platformControl->getText();
}

void CTextEdit::platformLooseFocus(bool returnPressed)
{
    CBaseObjectHold self(this);
    // Stored before the close, because the listener runs inside it and may read the flag.
    bWasReturnPressed = returnPressed;
    CFrame* frame = getFrame();
    if (frame != nullptr && frame->getFocusView() == this)
        frame->setFocusView(nullptr); // calls looseFocus
    else
        looseFocus();
}

CRect CTextEdit::platformGetSize() const
{
    // size is in the parent's coordinates while the field sits in the frame's. A view at (10, 5)
    // in a container at (20, 30), itself in a frame at (0, 0), gives a rectangle at (30, 35) with
    // the same width and height.
    CRect rect = size;
    CPoint topLeft = rect.getTopLeft();
    localToFrame(topLeft);
    rect.moveTo(topLeft);
    return rect;
}

void CTextEdit::draw(CDrawContext* context)
{
    if (context == nullptr || (style & kNoDrawStyle) != 0) {
        setDirty(false);
        return;
    }
    if (getBackground() != nullptr) {
        CControl::draw(context);
    } else {
        context->setFillColor(backColor);
        context->drawRect(size, kDrawFilled);
    }
    if ((style & kNoFrame) == 0) {
        context->setFrameColor(frameColor);
        context->setLineWidth(1);
        context->drawRect(size, kDrawStroked);
    }
    // While the field is open it shows the text itself, so drawing the string too would put it
    // there twice.
    if (platformControl == nullptr) {
        context->setFont(font);
        context->setFontColor(fontColor);
        context->drawString(text, size, horiAlign);
    }
    setDirty(false);
}

CMouseEventResult CTextEdit::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (! buttons.isLeftButton())
        return kMouseEventNotHandled;
    if (CFrame* frame = getFrame())
        frame->setFocusView(this);
    // With this result CViewContainer does not record the view as its mouseDownView, so no drag or
    // release is routed here.
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

std::int32_t CTextEdit::onKeyDown(VstKeyCode& key)
{
    if (platformControl != nullptr && key.modifier == 0 && key.virt == VKEY_ESCAPE) {
        // Escape ends the edit but does not undo it: looseFocus still takes over what was typed.
        platformLooseFocus(false);
        return 1;
    }
    return -1;
}

void CTextEdit::setViewSize(const CRect& rect, bool invalidate)
{
    // The base stores the new size first, so platformGetSize already answers with it when the
    // field updates.
    CControl::setViewSize(rect, invalidate);
    if (platformControl != nullptr)
        platformControl->updateSize();
}

bool CTextEdit::isTypeOf(IdStringPtr className) const
{
    return sameName(className, "CTextEdit") || CControl::isTypeOf(className);
}

} // namespace VSTGUI
