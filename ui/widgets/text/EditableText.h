#pragma once
// Lets a widget edit its text in place: opens a platform text field (MyTextEdit)
// in the frame over a rectangle of the widget, reports each edit and the final
// text to the widget, and closes the field when focus leaves it. UI thread only.

#include "ui/toolkit/views/CTextEdit.h"

#include <cstdint>
#include <string>

namespace Vudarar {

class EditableText {
public:
    // The field an EditableText opens; lives in the frame, reference counted by it.
    class MyTextEdit : public VSTGUI::CTextEdit {
    public:
        MyTextEdit(EditableText* owner, const VSTGUI::CRect& size, VSTGUI::CControlListener* listener,
                   std::int32_t tag, const std::string& text, VSTGUI::CBitmap* background = nullptr,
                   std::int32_t style = 0);

        // Detaches the field from its owner, then takes it out of the frame.
        void close();

        void looseFocus() override;
        bool removed(VSTGUI::CView* parent) override;
        bool attached(VSTGUI::CView* parent) override;
        void platformTextDidChange() override;

        // The EditableText that opened the field; null once detached from it.
        EditableText* owner;

    private:
        // Shows the control's (rewritten) text in the platform field.
        void refreshPlatformText();

        // Set while the field's own text is replaced: a platform that reports that
        // replacement as a change is not heard again.
        bool replacingText = false;
    };

    EditableText() = default;
    // Detaches an open field and removes it from its frame; the widget is not told.
    virtual ~EditableText();
    EditableText(const EditableText&) = delete;
    EditableText& operator=(const EditableText&) = delete;

    // Opens a field over getTextEditRect() of `view`, showing `text`; closes an open one
    // first (without a commit). Does nothing for a view outside a frame.
    virtual void openTextEdit(VSTGUI::CView* view, const std::string& text);
    // The field's rectangle in the coordinates of the view's parent.
    virtual VSTGUI::CRect getTextEditRect() = 0;
    // The text after each edit (committed false) and after Return or Enter (committed true).
    virtual void textEditChanged(const std::string& text, bool committed) = 0;
    virtual void textEditClosed() { textEdit = nullptr; }
    virtual void textEditOpened() {}
    // Styles a new field (font, colours).
    virtual void setupTextEdit(MyTextEdit* edit) = 0;
    virtual std::int32_t getTextEditAlignment() = 0;
    // May rewrite the text typed so far; true when it did.
    virtual bool textEditTyped(std::string& text) { return false; }

    // Filters for textEditTyped: each keeps the characters it keeps in order and
    // answers whether the text got shorter.
    static bool removeCharacters(std::string& text, const std::string& forbidden);
    static bool removeFileNameCharacters(std::string& text);
    static bool removePathCharacters(std::string& text);
    static bool keepDigits(std::string& text);
    static bool keepDigitsAndDots(std::string& text);

    // The characters no file name may hold, and the path separator besides them.
    static const std::string kFileNameForbidden;
    static const std::string kPathForbidden;

    MyTextEdit* textEdit = nullptr;
};

} // namespace Vudarar
