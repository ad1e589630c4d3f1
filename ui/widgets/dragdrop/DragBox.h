#pragma once
// The floating label a drag shows under the pointer: a text box of the skin
// class "DragBox". Made and removed by IDragable; UI thread only.

#include "ui/widgets/text/TextVectorBox.h"

namespace Vudarar {

class DragBox : public TextVectorBox<&DragBoxName> {
public:
    DragBox(const CRect& size, VSTGUI::CControlListener* listener, std::int32_t tag);

    bool isTypeOf(VSTGUI::IdStringPtr className) const override;
    VSTGUI::CBaseObject* newCopy() const override;
};

} // namespace Vudarar
