#pragma once
// Marks the current thread as the audio thread for the audio-path checks of the
// test support (lock-checking mutex, counting file system, streaming test sources).
// A Scope marks the thread that creates it until it ends. Test threads only.

namespace Felu::Test {

class AudioThreadRole {
public:
    class Scope {
    public:
        Scope() : wasMarked(marked()) { marked() = true; }
        ~Scope() { marked() = wasMarked; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        bool wasMarked;
    };

    static bool active() { return marked(); }

private:
    static bool& marked()
    {
        thread_local bool flag = false;
        return flag;
    }
};

} // namespace Felu::Test
