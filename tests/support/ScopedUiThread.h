#pragma once
// Makes the calling thread the UI thread for the scope (no predicate
// installed), then forgets it and restores the default predicate.

namespace Felu::Test {

class ScopedUiThread {
public:
    ScopedUiThread();
    ~ScopedUiThread();
    ScopedUiThread(const ScopedUiThread&) = delete;
    ScopedUiThread& operator=(const ScopedUiThread&) = delete;
};

} // namespace Felu::Test
