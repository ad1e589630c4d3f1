#pragma once
// A text box whose text can be edited in place: the join of a TextVectorBox of
// the skin class Name and EditableText. The field covers the box, is styled and
// aligned from the box's default set, and a committed text becomes the box's
// text. Widgets that edit text derive from it. UI thread only.

#include "ui/toolkit/drawing/CFontDesc.h"
#include "ui/widgets/text/EditableText.h"
#include "ui/widgets/text/TextVectorBox.h"

#include <string>

namespace Vudarar {

template <const std::string* Name>
class TextEditVectorBox : public TextVectorBox<Name>, public EditableText {
    using Base = TextVectorBox<Name>;

public:
    TextEditVectorBox(const CRect& size, VSTGUI::CControlListener* listener, std::int32_t tag)
        : Base(size, listener, tag)
    {
    }
    TextEditVectorBox(VSTGUI::CControlListener* listener, std::int32_t tag) : Base(listener, tag) {}

    bool isTypeOf(VSTGUI::IdStringPtr className) const override
    {
        static const std::string ownName = "TextEditVectorBox<" + *Name + ">";
        return ownName == className || Base::isTypeOf(className);
    }

    // An open field belongs to this box alone: no copies.
    VSTGUI::CBaseObject* newCopy() const override { return nullptr; }

    // Opens the field over the box with its current text.
    void editText() { openTextEdit(this, this->getText()); }

    CRect getTextEditRect() override { return this->getViewSize(); }

    std::int32_t getTextEditAlignment() override { return this->getTextAlign(VARIANT_NONE); }

    void setupTextEdit(MyTextEdit* edit) override
    {
        if (const auto* properties = this->getProperties(VARIANT_NONE)) {
            edit->setFont(properties->font);
            edit->setFontColor(properties->foregroundColor);
            edit->setBackColor(properties->backgroundColor);
            edit->setFrameColor(properties->borderColor);
        }
    }

    void textEditChanged(const std::string& newText, bool committed) override
    {
        if (committed)
            this->setText(newText);
    }

    // A press opens the field (the widgets that edit on a click set it).
    bool editOnMouseDown = false;
};

} // namespace Vudarar
