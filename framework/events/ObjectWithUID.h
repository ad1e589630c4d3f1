#pragma once
// An object known by a unique name in a registry of its kind. The name is
// registered, changed and released on the UI thread; the registry may rename it. A derived
// class hears of every change, to publish what other threads read of the name.

#include "framework/events/Registry.h"

#include <string>

namespace Vudarar {

template <typename T>
class ObjectWithUID {
public:
    using UidRegistry = Registry<T*, std::string>;

    const std::string& getUid() const { return uid; }
    UidRegistry* getUidRegistry() const { return uidRegistry; }

protected:
    ObjectWithUID(UidRegistry* registry, std::string name) : uidRegistry(registry), uid(std::move(name)) {}
    ~ObjectWithUID() = default;

    ObjectWithUID(const ObjectWithUID&) = delete;
    ObjectWithUID& operator=(const ObjectWithUID&) = delete;

    // Enters `self` under `uid`; a taken name may be replaced in place by the registry's renamer.
    bool registerUid(T* self)
    {
        const bool entered = uidRegistry != nullptr && uidRegistry->add(uid, self);
        uidChanged();
        return entered;
    }

    // Removes the entry of `uid` when it is `self`'s (never another object's of the same name).
    void unregisterUid(T* self)
    {
        if (uidRegistry == nullptr)
            return;
        const auto found = uidRegistry->find(uid);
        if (found && *found == self)
            uidRegistry->remove(uid);
    }

    // Re-registers under `name` (which the registry may change again).
    void changeUid(const std::string& name, T* self)
    {
        unregisterUid(self);
        uid = name;
        registerUid(self);
    }

    // Runs on the changing thread once `uid` holds a new name (or the same one entered again),
    // the registry's rename included.
    virtual void uidChanged() {}

    UidRegistry* uidRegistry;
    std::string uid;
};

} // namespace Vudarar
