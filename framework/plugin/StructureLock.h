#pragma once
// Holds an instrument's module structure for a scope (InternalPlugin::lockStructure): waiting,
// or with std::try_to_lock only when no other thread holds it. Nothing to hold without an
// instrument. Any thread but the audio thread.

#include <mutex>

namespace Vudarar {

// Holder: any class with lockStructure(), unlockStructure() and, for the try form, tryLockStructure().
template <typename Holder>
class StructureLock {
public:
    explicit StructureLock(Holder* instrument) : held(instrument), owned(true)
    {
        if (held != nullptr)
            held->lockStructure();
    }
    StructureLock(Holder* instrument, std::try_to_lock_t)
        : held(instrument), owned(instrument == nullptr || instrument->tryLockStructure())
    {
    }
    ~StructureLock()
    {
        if (held != nullptr && owned)
            held->unlockStructure();
    }
    StructureLock(const StructureLock&) = delete;
    StructureLock& operator=(const StructureLock&) = delete;

    bool ownsLock() const { return owned; }

private:
    Holder* const held;
    const bool owned;
};

} // namespace Vudarar
