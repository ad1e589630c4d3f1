#pragma once
// Keeps a toolkit object alive for a scope: CBaseObjectHold takes one reference on
// entry and releases it on exit, across calls that may release the object;
// CBaseObjectOwned takes over the reference a new object was created with and
// releases it on exit. A null object is held as nothing. UI thread only.

#include "ui/toolkit/views/CBaseObject.h"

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

template <class Object>
class CBaseObjectOwned {
public:
    explicit CBaseObjectOwned(Object* object) : object(object) {}
    ~CBaseObjectOwned()
    {
        if (object != nullptr)
            object->forget();
    }
    CBaseObjectOwned(const CBaseObjectOwned&) = delete;
    CBaseObjectOwned& operator=(const CBaseObjectOwned&) = delete;

    Object* get() const { return object; }

private:
    Object* object;
};

} // namespace VSTGUI
