#pragma once
// Raises a module's flag for a scope and puts its previous value back on every exit, so
// nested loads keep it raised. Used on the thread that owns the flag (the UI thread).

class ScopedFlag {
public:
    explicit ScopedFlag(bool& flag) : flag(flag), previous(flag) { flag = true; }
    ~ScopedFlag() { flag = previous; }
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

private:
    bool& flag;
    const bool previous;
};
