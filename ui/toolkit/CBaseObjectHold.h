#pragma once
// Keeps a toolkit object alive for a scope: one reference taken on entry and
// released on exit, across calls that may release the object. A null object is
// held as nothing. UI thread only.

#include "ui/toolkit/CBaseObject.h"

namespace VSTGUI {

class CBaseObjectHold {
public:
    explicit CBaseObjectHold(CBaseObject* object) : object(object)
    {
        if (object != nullptr)
            object->remember();
    }
    ~CBaseObjectHold()
    {
        if (object != nullptr)
            object->forget();
    }
    CBaseObjectHold(const CBaseObjectHold&) = delete;
    CBaseObjectHold& operator=(const CBaseObjectHold&) = delete;

private:
    CBaseObject* object;
};

} // namespace VSTGUI
