#pragma once
// A font by face name, size in points and style bits (CTxtFace); resolved to a
// JUCE font through the font registry when drawn. UI thread.

#include "ui/toolkit/views/CBaseObject.h"

#include <string>

namespace juce { class Font; }

namespace VSTGUI {

class CFontDesc : public CBaseObject {
public:
    static constexpr double kDefaultSize = 12.0;

    explicit CFontDesc(const std::string& name = {}, double size = kDefaultSize, std::int32_t style = kNormalFace)
        : name(name), size(size), style(style) {}

    const std::string& getName() const { return name; }
    double getSize() const { return size; }
    std::int32_t getStyle() const { return style; }
    void setName(const std::string& newName) { name = newName; }
    void setSize(double newSize) { size = newSize; }
    void setStyle(std::int32_t newStyle) { style = newStyle; }

    // The face found by FontRegistry::find at this size, with the style applied.
    virtual juce::Font getPlatformFont() const;

    bool isTypeOf(IdStringPtr className) const override;
    CBaseObject* newCopy() const override { return new CFontDesc(*this); }

private:
    std::string name;
    double size;
    std::int32_t style;
};

} // namespace VSTGUI
