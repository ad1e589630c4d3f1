#pragma once
// The flat colour laid over the whole editor under a modal view, from the skin
// class "ModalBackground"; the editor frame owns one. UI thread only.

#include "framework/threading/Executionner.h"
#include "ui/skin/NamedObject.h"
#include "ui/toolkit/views/CControl.h"

namespace Vudarar {

// The skin class of the modal background.
extern const std::string ModalObscurerClassName;

class ModalObscurer : public VSTGUI::CControl, public NamedObject<&ModalObscurerClassName> {
public:
    // The colour, read from the skin once and kept until the singletons go.
    class Properties {
    public:
        Properties();
        static Properties* get() { return Executionner<Properties>::getInstance(); }

        CColor color;
    };

    explicit ModalObscurer(const CRect& size);

    void draw(VSTGUI::CDrawContext* context) override;
    bool isTypeOf(VSTGUI::IdStringPtr className) const override;
    VSTGUI::CBaseObject* newCopy() const override;
};

} // namespace Vudarar
