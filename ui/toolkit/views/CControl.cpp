#include "ui/toolkit/views/CControl.h"

#include "ui/toolkit/frame/VSTGUIEditorInterface.h"

#include <algorithm>
#include <cmath>

namespace VSTGUI {

CControl::CControl(const CRect& size, CControlListener* listener, std::int32_t tag, CBitmap* background)
    : CView(size), listener(listener), tag(tag)
{
    if (background != nullptr)
        setBackground(background);
}

void CControl::setValue(float newValue)
{
    if (! std::isfinite(newValue))
        return;
    value = std::clamp(newValue, std::min(getMin(), getMax()), std::max(getMin(), getMax()));
}

void CControl::bounceValue() { setValue(value); }

void CControl::valueChanged()
{
    if (listener != nullptr)
        listener->valueChanged(this);
}

void CControl::beginEdit()
{
    if (editDepth++ > 0)
        return;
    if (listener != nullptr)
        listener->controlBeginEdit(this);
    if (VSTGUIEditorInterface* editor = getEditor())
        editor->beginEdit(tag);
}

void CControl::endEdit()
{
    if (editDepth == 0 || --editDepth > 0)
        return;
    if (listener != nullptr)
        listener->controlEndEdit(this);
    if (VSTGUIEditorInterface* editor = getEditor())
        editor->endEdit(tag);
}

void CControl::setDirty(bool state)
{
    CView::setDirty(state);
    oldValue = state ? -1.0f : value;
}

bool CControl::isDirty() const { return CView::isDirty() || oldValue != value; }

bool CControl::isTypeOf(IdStringPtr className) const
{
    return sameName(className, "CControl") || CView::isTypeOf(className);
}

} // namespace VSTGUI
