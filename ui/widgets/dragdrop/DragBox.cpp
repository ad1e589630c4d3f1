/*
 * Implements the drag label on top of TextVectorBox, adding its own class name and a copy that
 * carries the text.
 */
#include "ui/widgets/dragdrop/DragBox.h"

namespace Vudarar {

DragBox::DragBox(const CRect& size, VSTGUI::CControlListener* listener, std::int32_t tag)
    : TextVectorBox(size, listener, tag)
{
}

bool DragBox::isTypeOf(VSTGUI::IdStringPtr className) const
{
    return sameName(className, "DragBox") || TextVectorBox::isTypeOf(className);
}

VSTGUI::CBaseObject* DragBox::newCopy() const
{
    auto* copy = new DragBox(getViewSize(), getListener(), getTag());
    // The constructor takes neither text nor alpha, so both follow the base state.
    copy->copyStateFrom(*this);
    copy->text = text;
    copy->textAlpha = textAlpha;
    return copy;
}

} // namespace Vudarar
