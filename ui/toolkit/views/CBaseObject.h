#pragma once
// Reference-counted base of every toolkit object: one reference at construction,
// deleted when the last is released. UI thread only.

#include "ui/toolkit/views/CButtonState.h"

#include <cstdint>

namespace VSTGUI {

using IdStringPtr = const char*;

// Sent to a view's parent when the view changed its size.
extern IdStringPtr kMsgViewSizeChanged;

class CBaseObject {
public:
    CBaseObject() = default;
    CBaseObject(const CBaseObject&) : refCount(1) {}
    CBaseObject& operator=(const CBaseObject&) { return *this; }
    virtual ~CBaseObject() = default;

    void remember() { ++refCount; }
    // Drops one reference; deletes the object at zero.
    void forget();
    std::int32_t getNbReference() const { return refCount; }

    // True when `className` names this object's class or one it derives from.
    virtual bool isTypeOf(IdStringPtr className) const;
    // A new object equal to this one (one reference), or null when the class cannot copy.
    virtual CBaseObject* newCopy() const { return nullptr; }
    virtual CMessageResult notify(CBaseObject* sender, IdStringPtr message) { return kMessageUnknown; }

protected:
    static bool sameName(IdStringPtr a, IdStringPtr b);

private:
    std::int32_t refCount = 1;
};

} // namespace VSTGUI
