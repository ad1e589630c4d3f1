#pragma once
// One worker thread that runs the derived class's work each time its owner
// triggers it. The owner (the audio thread for the convolver) calls trigger and
// isBusy, which never allocate or lock, and waitUntilDone, which blocks; the work
// runs on the worker under the mutex.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#if defined(__linux__)
#include <semaphore.h>
#define VOR_HAS_LOCK_FREE_TRIGGER 1
#endif

// The system calls that raise the worker's priority, replaceable so that tests
// can answer other ranges or refuse the request.
struct WorkerScheduling {
    std::function<int(int policy)> priorityMin;
    std::function<int(int policy)> priorityMax;
    // Applies policy and priority to the thread; answers 0 or an error number.
    std::function<int(std::thread::native_handle_type thread, int policy, int priority)> apply;

    static WorkerScheduling system();
};

class BackgroundProcessor {
public:
    // The worker's share of the real-time priority range: min + (max - min) * 9 / 10.
    static constexpr int kPriorityShareNumerator = 9;
    static constexpr int kPriorityShareDenominator = 10;

    struct Options {
        WorkerScheduling scheduling = WorkerScheduling::system();
        // Runs on the worker before it enters its loop (tests hold the worker here).
        std::function<void()> beforeLoop;
        // Runs on the worker before each run of the work, which stays pending meanwhile (tests
        // hold a job in flight here).
        std::function<void()> beforeJob;
    };

    // The options of a worker built without options of its own: the system's scheduling and the
    // job hold installed last, which is none unless a test installs one (to keep the jobs of the
    // engines a module builds for itself in flight). Any thread but the audio thread; workers
    // built before keep what they were built with.
    static Options defaultOptions();
    static void installDefaultJobHold(std::function<void()> hold); // null removes it

    // With defaultOptions().
    BackgroundProcessor();
    explicit BackgroundProcessor(Options options);
    virtual ~BackgroundProcessor();

    BackgroundProcessor(const BackgroundProcessor&) = delete;
    BackgroundProcessor& operator=(const BackgroundProcessor&) = delete;

    // Requests one run of the work; a second request before the run merges into it.
    // Takes no lock where the platform has a semaphore to wake the worker.
    void trigger();
    // Blocks until no requested work is pending (returns at once when none is).
    void waitUntilDone();
    // Whether requested work is pending or running; an atomic read that never waits.
    bool isBusy() const { return busy.load(); }

    // The priority the constructor asked for under SCHED_RR, or -1 when the range was unreadable.
    int requestedPriority() const { return requestedPriorityValue; }
    // Whether the round-robin request was accepted.
    bool realTimeScheduling() const { return realTime; }

    // Priority share of the range [min, max], in integer arithmetic.
    static int priorityInRange(int min, int max);

protected:
    // The work, on the worker thread with the mutex held.
    virtual void run() = 0;

    // Stops and joins the worker; later calls do nothing. A derived class calls it
    // first in its destructor, so that run() never overlaps the derived part's teardown.
    void stop();

private:
    void workerLoop();
    void raisePriority(const WorkerScheduling& scheduling);

    std::atomic<bool> running { true };
    std::atomic<bool> busy { false };
    std::mutex mutex;
    std::condition_variable condition;
#if VOR_HAS_LOCK_FREE_TRIGGER
    sem_t wakeup;
#endif
    std::function<void()> beforeLoop;
    std::function<void()> beforeJob;
    int requestedPriorityValue = -1;
    bool realTime = false;
    std::thread thread;
};
