#include "ui/toolkit/views/CBaseObject.h"

#include <cstring>

namespace VSTGUI {

IdStringPtr kMsgViewSizeChanged = "kMsgViewSizeChanged";

void CBaseObject::forget()
{
    if (--refCount == 0)
        delete this;
}

bool CBaseObject::isTypeOf(IdStringPtr className) const { return sameName(className, "CBaseObject"); }

bool CBaseObject::sameName(IdStringPtr a, IdStringPtr b)
{
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

} // namespace VSTGUI
