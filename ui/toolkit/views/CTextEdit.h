#pragma once
// An editable line of text: shows its text, and while it has focus a platform text
// field over it; the field's text comes back when focus goes, and the listener is
// told once. UI thread only.

#include "ui/toolkit/drawing/CColor.h"
#include "ui/toolkit/views/CControl.h"
#include "ui/toolkit/frame/IPlatformTextEdit.h"

#include <memory>
#include <string>

namespace VSTGUI {

class CTextEdit : public CControl, public IPlatformTextEditCallback {
public:
    enum Style : std::int32_t { kNoFrame = 4, kNoDrawStyle = 0x10 };

    CTextEdit(const CRect& size, CControlListener* listener, std::int32_t tag, const std::string& text = {},
              CBitmap* background = nullptr, std::int32_t style = 0);
    ~CTextEdit() override;

    virtual void setText(const std::string& newText);
    const std::string& getText() const { return text; }
    void setFont(CFontDesc* font);
    CFontDesc* getFont() const { return font; }
    void setFontColor(const CColor& color) { fontColor = color; }
    const CColor& getFontColor() const { return fontColor; }
    void setBackColor(const CColor& color) { backColor = color; }
    const CColor& getBackColor() const { return backColor; }
    void setFrameColor(const CColor& color) { frameColor = color; }
    const CColor& getFrameColor() const { return frameColor; }
    void setHoriAlign(CHoriTxtAlign align) { horiAlign = align; }
    CHoriTxtAlign getHoriAlign() const { return horiAlign; }
    void setStyle(std::int32_t newStyle) { style = newStyle; }
    std::int32_t getStyle() const { return style; }
    bool isEditing() const { return platformControl != nullptr; }

    // Opens the platform field (once); looseFocus takes its text and closes it.
    void takeFocus() override;
    void looseFocus() override;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    std::int32_t onKeyDown(VstKeyCode& key) override;
    void setViewSize(const CRect& rect, bool invalidate = true) override;
    bool isTypeOf(IdStringPtr className) const override;

    // IPlatformTextEditCallback
    CRect platformGetSize() const override;
    CFontDesc* platformGetFont() const override { return font; }
    CColor platformGetFontColor() const override { return fontColor; }
    CColor platformGetBackColor() const override { return backColor; }
    CHoriTxtAlign platformGetHoriTxtAlign() const override { return horiAlign; }
    const std::string& platformGetText() const override { return text; }
    void platformTextDidChange() override;
    void platformLooseFocus(bool returnPressed) override;

    // Set when the field last closed on Return.
    bool bWasReturnPressed = false;

protected:
    std::unique_ptr<IPlatformTextEdit> platformControl;

private:
    std::string text;
    CFontDesc* font = nullptr;
    CColor fontColor = kWhiteCColor;
    CColor backColor = kBlackCColor;
    CColor frameColor = kBlackCColor;
    CHoriTxtAlign horiAlign = kCenterText;
    std::int32_t style;
    bool closing = false;
};

} // namespace VSTGUI
