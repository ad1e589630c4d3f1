#pragma once
// A lockable whose lock and unlock do nothing, for containers and pools used
// from one thread at a time. Any thread.

namespace Vudarar {

struct DummyMutex {
    void lock() {}
    void unlock() {}
    bool try_lock() { return true; }
};

} // namespace Vudarar
