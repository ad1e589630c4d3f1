#include "engine/host/BackgroundProcessor.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <system_error>

#if defined(__unix__) || defined(__APPLE__)
#include <pthread.h>
#include <sched.h>
#define VOR_HAS_PTHREAD_SCHEDULING 1
#endif

namespace {

// The refusal is usual (no CAP_SYS_NICE, no rtprio limit) and every worker would
// repeat it, so the process reports it once.
std::atomic<bool> refusalReported { false };

// The job hold of workers built without options of their own.
std::mutex defaultHoldMutex;
std::function<void()>& defaultJobHold()
{
    static std::function<void()> hold;
    return hold;
}

void reportRefusal(const char* what, int error)
{
    if (!refusalReported.exchange(true))
        std::fprintf(stderr, "[worker] real-time priority unavailable (%s: %s); default scheduling kept\n", what,
                     std::strerror(error));
}

} // namespace

WorkerScheduling WorkerScheduling::system()
{
    WorkerScheduling scheduling;
#if VOR_HAS_PTHREAD_SCHEDULING
    scheduling.priorityMin = [](int policy) { return sched_get_priority_min(policy); };
    scheduling.priorityMax = [](int policy) { return sched_get_priority_max(policy); };
    scheduling.apply = [](std::thread::native_handle_type thread, int policy, int priority) {
        sched_param param {};
        param.sched_priority = priority;
        return pthread_setschedparam(thread, policy, &param);
    };
#endif
    return scheduling;
}

int BackgroundProcessor::priorityInRange(int min, int max)
{
    return min + (max - min) * kPriorityShareNumerator / kPriorityShareDenominator;
}

BackgroundProcessor::Options BackgroundProcessor::defaultOptions()
{
    Options options;
    std::lock_guard<std::mutex> lock(defaultHoldMutex);
    options.beforeJob = defaultJobHold();
    return options;
}

void BackgroundProcessor::installDefaultJobHold(std::function<void()> hold)
{
    std::lock_guard<std::mutex> lock(defaultHoldMutex);
    defaultJobHold() = std::move(hold);
}

BackgroundProcessor::BackgroundProcessor() : BackgroundProcessor(defaultOptions()) {}

BackgroundProcessor::BackgroundProcessor(Options options)
    : beforeLoop(std::move(options.beforeLoop)), beforeJob(std::move(options.beforeJob))
{
#if VOR_HAS_LOCK_FREE_TRIGGER
    if (sem_init(&wakeup, 0, 0) != 0)
        throw std::system_error(errno, std::generic_category(), "worker semaphore");
#endif
    // std::thread reports a failed start as std::system_error, which leaves this constructor.
    try {
        thread = std::thread([this] { workerLoop(); });
    } catch (...) {
#if VOR_HAS_LOCK_FREE_TRIGGER
        sem_destroy(&wakeup);
#endif
        throw;
    }
    raisePriority(options.scheduling);
}

BackgroundProcessor::~BackgroundProcessor()
{
    stop();
#if VOR_HAS_LOCK_FREE_TRIGGER
    sem_destroy(&wakeup);
#endif
}

void BackgroundProcessor::raisePriority(const WorkerScheduling& scheduling)
{
#if VOR_HAS_PTHREAD_SCHEDULING
    if (!scheduling.priorityMin || !scheduling.priorityMax || !scheduling.apply)
        return;
    // The range is the round-robin policy's own: a new thread runs under SCHED_OTHER,
    // whose range (0..0) would ask SCHED_RR for a priority it rejects.
    const int min = scheduling.priorityMin(SCHED_RR);
    const int max = scheduling.priorityMax(SCHED_RR);
    if (min < 0 || max < min) {
        reportRefusal("priority range", EINVAL);
        return;
    }
    requestedPriorityValue = priorityInRange(min, max);
    const int error = scheduling.apply(thread.native_handle(), SCHED_RR, requestedPriorityValue);
    if (error != 0) {
        reportRefusal("SCHED_RR", error);
        return;
    }
    realTime = true;
#else
    (void)scheduling;
#endif
}

void BackgroundProcessor::trigger()
{
    // A request while one is pending or running merges into it.
    if (busy.exchange(true))
        return;
#if VOR_HAS_LOCK_FREE_TRIGGER
    sem_post(&wakeup);
#else
    {
        std::lock_guard<std::mutex> lock(mutex);
    }
    condition.notify_all();
#endif
}

void BackgroundProcessor::waitUntilDone()
{
    if (!busy.load())
        return;
    std::unique_lock<std::mutex> lock(mutex);
    // A stopped worker never runs pending work, so waiting for it would never end.
    condition.wait(lock, [this] { return !busy.load() || !running.load(); });
}

void BackgroundProcessor::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        running.store(false);
    }
    condition.notify_all();
#if VOR_HAS_LOCK_FREE_TRIGGER
    sem_post(&wakeup);
#endif
    if (!thread.joinable())
        return;
    try {
        thread.join();
    } catch (const std::system_error&) {
        // Joining from the worker itself, or a lost thread: nothing sound remains.
        std::terminate();
    }
}

void BackgroundProcessor::workerLoop()
{
    if (beforeLoop)
        beforeLoop();
    for (;;) {
        std::unique_lock<std::mutex> lock(mutex);
#if VOR_HAS_LOCK_FREE_TRIGGER
        // The owner posts without the mutex, so the worker sleeps on the semaphore instead.
        lock.unlock();
        while (sem_wait(&wakeup) != 0 && errno == EINTR) {
        }
        lock.lock();
        if (!running.load())
            return;
        if (!busy.load())
            continue;
#else
        condition.wait(lock, [this] { return busy.load() || !running.load(); });
        if (!running.load())
            return;
#endif
        if (beforeJob)
            beforeJob();
        try {
            run();
        } catch (...) {
            // An escaping exception would end the process; the request counts as served.
        }
        busy.store(false);
        lock.unlock();
        condition.notify_all();
    }
}
