#pragma once
// A vector box that also shows a text, with the font and colour of its box set
// and the alignment, position and padding of its text set; a value of exactly 1
// selects it ("selected", "selected.hover"). UI thread only.

#include "ui/toolkit/drawing/CDrawContext.h"
#include "ui/widgets/text/TextFit.h"
#include "ui/widgets/controls/VectorBox.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace Vudarar {

template <const std::string* Name>
class TextVectorBox : public VectorBox<Name> {
    using Base = VectorBox<Name>;

public:
    using Skin = NamedObject<Name>;
    using IProperties = AbstractVectorBox::IProperties;

    static constexpr std::uint8_t kOpaqueTextAlpha = 255;
    static constexpr double kStrikeLineWidth = 2.0;
    static constexpr int kStrikeLineOverhang = 4;

    // Where and how the text sits in the box.
    class PropertiesBase {
    public:
        virtual ~PropertiesBase() = default;

        std::int32_t align = VSTGUI::kCenterText;
        CPoint textPosition { 0, 0 };
        std::int32_t horizontalPadding = 0;
        // A text wider than the box loses characters in its middle ("shortenInTheMiddle").
        bool shortenInTheMiddle = false;
    };

    // The text set of one variant, filled from the skin when first asked for.
    template <const std::string* Variant>
    class Properties : public PropertiesBase {
    public:
        Properties()
        {
            this->align = Skin::getAlignProperty(variantProperty("align", *Variant), VSTGUI::kCenterText);
            this->textPosition = Skin::getPointProperty(variantProperty("textPosition", *Variant), CPoint(0, 0));
            this->horizontalPadding = Skin::getIntProperty(variantProperty("horizontalPadding", *Variant), 0);
            this->shortenInTheMiddle = Skin::getBoolProperty(variantProperty("shortenInTheMiddle", *Variant), false);
        }

        static Properties* get() { return Executionner<Properties>::getInstance(); }
    };

    TextVectorBox(const CRect& size, VSTGUI::CControlListener* listener, std::int32_t tag)
        : Base(size, listener, tag)
    {
        initialise();
    }
    TextVectorBox(VSTGUI::CControlListener* listener, std::int32_t tag) : Base(listener, tag) { initialise(); }

    bool isTypeOf(VSTGUI::IdStringPtr className) const override
    {
        static const std::string ownName = "TextVectorBox<" + *Name + ">";
        return ownName == className || Base::isTypeOf(className);
    }

    VSTGUI::CBaseObject* newCopy() const override
    {
        auto* copy = new TextVectorBox(this->getViewSize(), this->getListener(), this->getTag());
        copy->copyStateFrom(*this);
        copy->text = text;
        copy->textAlpha = textAlpha;
        return copy;
    }

    void draw(VSTGUI::CDrawContext* context) override
    {
        if (context == nullptr) {
            this->setDirty(false);
            return;
        }
        if (drawsBackgroundFirst())
            AbstractVectorBox::draw(context);
        if (! text.empty())
            drawText(context);
        if (! drawsBackgroundFirst())
            AbstractVectorBox::draw(context);
        this->setDirty(false);
    }

    const IProperties* getProperties(const std::string& variant) override
    {
        if (&variant == &VARIANT_SELECTED)
            return Base::template Properties<&VARIANT_SELECTED>::get();
        if (&variant == &VARIANT_SELECTED_HOVER)
            return Base::template Properties<&VARIANT_SELECTED_HOVER>::get();
        return Base::getProperties(variant);
    }

    const std::string& getVariant() override
    {
        if (isSelectable() && this->getValue() == 1.0f)
            return this->hovered ? VARIANT_SELECTED_HOVER : VARIANT_SELECTED;
        return AbstractVectorBox::getVariant();
    }

    // A null pointer is the empty text.
    virtual void setText(const char* newText) { setText(std::string(newText != nullptr ? newText : "")); }
    virtual void setText(const std::string& newText)
    {
        text = newText;
        this->setDirty(true);
    }
    virtual bool drawsBackgroundFirst() { return true; }
    virtual bool drawsStrikeLine() { return false; }
    virtual bool clipsText() { return false; }
    virtual void adjustTextColor(CColor&) {}
    // Applied to a copy of the text before it is drawn.
    virtual void adjustDisplayedText(std::string&) {}
    virtual void adjustTextRect(CRect& rect)
    {
        const PropertiesBase* properties = getTextProperties(getVariant());
        rect.left += properties->textPosition.x + properties->horizontalPadding;
        rect.top += properties->textPosition.y;
        rect.right -= properties->horizontalPadding;
    }
    virtual void textDrawn(VSTGUI::CDrawContext*, const CRect&) {}
    virtual bool isSelectable() { return true; }
    // Never null: unknown variants get the default text set.
    virtual const PropertiesBase* getTextProperties(const std::string& variant)
    {
        if (&variant == &VARIANT_SELECTED)
            return Properties<&VARIANT_SELECTED>::get();
        if (&variant == &VARIANT_SELECTED_HOVER)
            return Properties<&VARIANT_SELECTED_HOVER>::get();
        if (&variant == &VARIANT_HOVER)
            return Properties<&VARIANT_HOVER>::get();
        return Properties<&VARIANT_NONE>::get();
    }
    virtual VSTGUI::CFontDesc* getFont(const std::string& variant)
    {
        const IProperties* properties = getProperties(variant);
        return properties != nullptr ? properties->font : nullptr;
    }
    virtual VSTGUI::CHoriTxtAlign getTextAlign(const std::string& variant)
    {
        return static_cast<VSTGUI::CHoriTxtAlign>(getTextProperties(variant)->align);
    }

    const std::string& getText() const { return text; }

    std::string text;
    std::uint8_t textAlpha = kOpaqueTextAlpha;

private:
    void initialise()
    {
        this->VSTGUI::CControl::setValue(0.0f);
        text = Skin::getStringProperty("text", {});
        textAlpha = kOpaqueTextAlpha;
    }

    void drawText(VSTGUI::CDrawContext* context)
    {
        const std::string& variant = getVariant();
        context->setFont(getFont(variant));
        const IProperties* properties = this->getCurrentProperties();
        CColor colour = properties != nullptr ? properties->foregroundColor : GuiProperties::transparentColor;
        if (colour != GuiProperties::transparentColor)
            colour.alpha = textAlpha;
        adjustTextColor(colour);
        context->setFontColor(colour);

        std::string shown = text;
        adjustDisplayedText(shown);
        CRect textRect = this->getViewSize();
        adjustTextRect(textRect);
        // Where the skin asks for it, a text wider than its box loses characters in its
        // middle rather than at its edges.
        if (getTextProperties(variant)->shortenInTheMiddle)
            TextFit::middleEllipsis(shown, textRect.getWidth(),
                                    [context](const std::string& s) { return context->getStringWidth(s); });
        CRect savedClip;
        if (clipsText()) {
            context->getClipRect(savedClip);
            context->setClipRect(textRect);
        }
        context->drawString(shown, textRect, getTextAlign(variant), true);
        textDrawn(context, textRect);
        if (drawsStrikeLine()) {
            const CRect& view = this->getViewSize();
            const double width = context->getStringWidth(text);
            const double x0 = std::trunc((view.right - view.left - width) * 0.5) - kStrikeLineOverhang;
            const double y = std::trunc((textRect.top + textRect.bottom) * 0.5);
            context->setLineWidth(kStrikeLineWidth);
            context->setDrawMode(VSTGUI::kAntiAliasing);
            context->setFrameColor(context->getFontColor());
            context->drawLine(CPoint(textRect.left + x0, y), CPoint(textRect.right - x0, y));
        }
        if (clipsText())
            context->setClipRect(savedClip);
    }
};

} // namespace Vudarar
