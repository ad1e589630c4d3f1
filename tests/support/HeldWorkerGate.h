#pragma once
// Holds a background worker before its loop until the test opens the gate, so that nothing the
// worker would do happens meanwhile; the opener opens it on every way out of a test, so the
// worker can always be joined. Shared with the worker's start hook. Header-only.

#include <condition_variable>
#include <memory>
#include <mutex>

namespace Felu::Test {

class HeldWorkerGate {
public:
    void open()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            opened = true;
        }
        condition.notify_all();
    }
    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        condition.wait(lock, [this] { return opened; });
    }

private:
    std::mutex mutex;
    std::condition_variable condition;
    bool opened = false;
};

struct HeldWorkerGateOpener {
    ~HeldWorkerGateOpener() { gate->open(); }
    std::shared_ptr<HeldWorkerGate> gate;
};

} // namespace Felu::Test
