#pragma once
// The platform's text field shown over a CTextEdit while it has focus, and what the
// field asks of and tells the view. Made by the frame's window; owned by the view.
// UI thread.

#include "ui/toolkit/views/CButtonState.h"
#include "ui/toolkit/drawing/CColor.h"
#include "ui/toolkit/drawing/CRect.h"

#include <string>

namespace VSTGUI {

class CFontDesc;

class IPlatformTextEditCallback {
public:
    virtual ~IPlatformTextEditCallback() = default;
    // The field's rectangle in frame coordinates.
    virtual CRect platformGetSize() const = 0;
    virtual CFontDesc* platformGetFont() const = 0;
    virtual CColor platformGetFontColor() const = 0;
    virtual CColor platformGetBackColor() const = 0;
    virtual CHoriTxtAlign platformGetHoriTxtAlign() const = 0;
    virtual const std::string& platformGetText() const = 0;
    // The text in the field changed (one call per edit).
    virtual void platformTextDidChange() = 0;
    // The field is done: Return (true), Escape or focus loss (false). May close the field.
    virtual void platformLooseFocus(bool returnPressed) = 0;
};

class IPlatformTextEdit {
public:
    virtual ~IPlatformTextEdit() = default;
    virtual std::string getText() const = 0;
    virtual bool setText(const std::string& text) = 0;
    // Follows the view's rectangle and look.
    virtual bool updateSize() = 0;
    virtual void setFocus() = 0;
};

} // namespace VSTGUI
