#include "engine/modules/convolution/MultiThreadedTwoStageConvolver.h"

#include "tests/support/ConvolutionReference.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/HeldWorkerGate.h"
#include "tests/support/HangGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <condition_variable>
#include <dirent.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace fftconvolver;
using namespace Felu::Test;

using Felu::Test::HeldWorkerGate;

namespace {

constexpr unsigned kSeed = 7717;
constexpr double kMaxRelativeRmsError = 1e-5;
constexpr std::size_t kHead = 32;
constexpr std::size_t kTail = 256;

// Keeps the tests away from the machine's real-time settings: the request is refused.
template <typename Head>
typename MultiThreadedTwoStageConvolver<Head>::Options quietOptions(HeldWorkerGate* hold = nullptr, bool waitWhenLate = true)
{
    typename MultiThreadedTwoStageConvolver<Head>::Options options;
    options.waitWhenLate = waitWhenLate;
    options.worker.scheduling.apply = [](std::thread::native_handle_type, int, int) { return EPERM; };
    if (hold != nullptr)
        options.worker.beforeLoop = [hold] { hold->wait(); };
    return options;
}

std::size_t threadCount()
{
    std::size_t count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                ++count;
        closedir(dir);
    }
    return count;
}

// The count once threads that already ended are no longer listed: the same count several reads
// in a row (a bounded number of reads).
std::size_t steadyThreadCount()
{
    constexpr int kMaxReads = 2000;
    constexpr int kSameReadsNeeded = 5;
    std::size_t count = threadCount();
    int same = 0;
    for (int read = 0; read < kMaxReads && same < kSameReadsNeeded; ++read) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const std::size_t next = threadCount();
        same = next == count ? same + 1 : 0;
        count = next;
    }
    return count;
}

// A joined thread can stay listed for a moment while the kernel reaps it; on a busy machine the
// count is read again (a bounded number of times) until it reaches the target.
std::size_t threadCountSettledTo(std::size_t target)
{
    constexpr int kSettleRounds = 2000;
    std::size_t count = threadCount();
    for (int round = 0; round < kSettleRounds && count > target; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        count = threadCount();
    }
    return count;
}

// A worker's own task is waited for, to be named or to leave the task list, behind the hang
// guard: the kernel gets to an exiting task when it can, which on a loaded machine can take a
// while.
bool taskListed(pid_t task)
{
    struct stat entry {};
    return ::stat(("/proc/self/task/" + std::to_string(task)).c_str(), &entry) == 0;
}

// True once `task` is no longer listed; false when the guard passed first.
bool taskLeavesTheList(pid_t task)
{
    return Felu::Test::waitUntil([task] { return !taskListed(task); }, "the joined worker's task to leave the list");
}

std::vector<float> noise(std::size_t length, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> out(length);
    for (auto& sample : out)
        sample = value(random);
    return out;
}

// Where a held job stops: before the far tail's work (it then writes its output after the test
// went on) or after it (the work runs beside the test; only the job's end is held).
enum class HoldPoint { BeforeTheTailWork, AfterTheTailWork };

const char* holdPointName(HoldPoint point)
{
    return point == HoldPoint::BeforeTheTailWork ? "held before the tail work" : "held after the tail work";
}

// Holds the worker inside its `heldJob`-th tail job (the first is 1) until the test opens
// `release`; `entered` opens as that job begins. The other jobs run straight through. Destroying
// the engine lets a held job go before the worker is joined.
template <typename Head>
class JobHoldingConvolver : public MultiThreadedTwoStageConvolver<Head> {
public:
    JobHoldingConvolver(std::uint64_t heldJob, HoldPoint point, bool waitWhenLate)
        : MultiThreadedTwoStageConvolver<Head>(quietOptions<Head>(nullptr, waitWhenLate)), heldJob(heldJob),
          point(point)
    {
    }
    ~JobHoldingConvolver() override
    {
        release.open();
        this->stop();
    }

    HeldWorkerGate entered;
    HeldWorkerGate release;

protected:
    void run() override
    {
        // Read and written by the worker only.
        const bool held = ++jobsRun == heldJob;
        if (held)
            entered.open();
        if (held && point == HoldPoint::BeforeTheTailWork)
            release.wait();
        MultiThreadedTwoStageConvolver<Head>::run();
        if (held && point == HoldPoint::AfterTheTailWork)
            release.wait();
    }

private:
    const std::uint64_t heldJob;
    const HoldPoint point;
    std::uint64_t jobsRun = 0;
};

// Runs `call` on this thread while a watcher waits, behind the hang guard, for it to return. A
// call that waits for the held job never returns by itself: once the guard gives up, the watcher
// lets the job go, so that the call ends and the test fails. False in that case.
template <typename Call>
bool returnsWhileTheJobIsHeld(Call&& call, HeldWorkerGate& release, const char* awaited)
{
    std::atomic<bool> returned { false };
    std::atomic<bool> gaveUp { false };
    std::thread watcher([&] {
        if (!Felu::Test::waitUntil([&returned] { return returned.load(); }, awaited)) {
            gaveUp = true;
            release.open();
        }
    });
    call();
    returned = true;
    watcher.join();
    return !gaveUp.load();
}

// The first index at which two outputs differ, or their common length when they agree.
std::size_t firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i)
        if (a[i] != b[i] && !(std::isnan(a[i]) && std::isnan(b[i])))
            return i;
    return common;
}

template <typename Head>
class MultiThreadedTwoStage : public testing::Test {};

using Heads = testing::Types<DirectConvolver, FFTConvolver>;
TYPED_TEST_SUITE(MultiThreadedTwoStage, Heads);

} // namespace

TYPED_TEST(MultiThreadedTwoStage, WaitingEngineMatchesTheLinearConvolutionForEveryLengthAndSplit)
{
    std::printf("seed %u\n", kSeed);
    const std::size_t t = kTail;
    const std::vector<std::size_t> lengths = {1, 127, 128, 129, t, t + 1, 2 * t, 2 * t + 1, 20 * t + 17};
    const std::vector<std::size_t> splits = {1, 7, 37, kHead, t + 5, 0};
    MultiThreadedTwoStageConvolver<TypeParam> engine(quietOptions<TypeParam>());
    for (const std::size_t length : lengths) {
        const std::vector<float> ir = decayingNoise(length, kSeed + static_cast<unsigned>(length));
        std::vector<float> input(300 + length + 700, 0.0f);
        const std::vector<float> burst = noise(300, kSeed);
        std::copy(burst.begin(), burst.end(), input.begin());
        const auto expected = linearConvolution(input, ir.data(), ir.size());
        for (const std::size_t split : splits) {
            SCOPED_TRACE("length " + std::to_string(length) + " split " + std::to_string(split));
            ASSERT_TRUE(engine.init(kHead, t, ir.data(), ir.size()));
            const auto out = processInCalls(engine, input, callLengths(input.size(), split, kSeed, 2 * t), false);
            EXPECT_LT(relativeRmsError(out, expected), kMaxRelativeRmsError);
        }
    }
}

TYPED_TEST(MultiThreadedTwoStage, AnImpulseWithoutAFarTailNeverTriggersTheWorker)
{
    const std::vector<float> ir = decayingNoise(2 * kTail, kSeed);
    const std::vector<float> input = noise(5000, kSeed);
    MultiThreadedTwoStageConvolver<TypeParam> engine(quietOptions<TypeParam>());
    ASSERT_TRUE(engine.init(kHead, kTail, ir.data(), ir.size()));
    EXPECT_TRUE(engine.hasNearTail());
    EXPECT_FALSE(engine.hasFarTail());
    processInCalls(engine, input, callLengths(input.size(), 100, kSeed, 0), false);
    EXPECT_EQ(engine.jobsStarted(), 0u);
}

TYPED_TEST(MultiThreadedTwoStage, ClearingResetWithAJobInFlightGivesTheOutputOfAFreshEngine)
{
    const std::vector<float> ir = decayingNoise(6 * kTail, kSeed);
    const std::vector<float> input = noise(8 * kTail, kSeed + 1);
    const auto calls = callLengths(input.size(), 0, kSeed, 100);
    MultiThreadedTwoStageConvolver<TypeParam> fresh(quietOptions<TypeParam>());
    ASSERT_TRUE(fresh.init(kHead, kTail, ir.data(), ir.size()));
    const auto expected = processInCalls(fresh, input, calls, false);

    HeldWorkerGate hold;
    MultiThreadedTwoStageConvolver<TypeParam> used(quietOptions<TypeParam>(&hold));
    ASSERT_TRUE(used.init(kHead, kTail, ir.data(), ir.size()));
    std::vector<float> out(kTail);
    used.process(input.data(), out.data(), kTail); // hands the first period to the held worker
    ASSERT_EQ(used.jobsStarted(), 1u);
    ASSERT_TRUE(used.isBusy());
    EXPECT_TRUE(returnsWhileTheJobIsHeld([&used] { used.reset(true); }, hold, "the clear to return"));
    EXPECT_TRUE(used.isBusy()) << "the clear waited for the job";
    hold.open();
    EXPECT_EQ(processInCalls(used, input, calls, false), expected);
}

TYPED_TEST(MultiThreadedTwoStage, ALatePeriodIsDroppedWithoutBlockingAndTheEngineRecovers)
{
    const std::vector<float> ir = decayingNoise(6 * kTail, kSeed);
    HeldWorkerGate hold;
    MultiThreadedTwoStageConvolver<TypeParam> engine(quietOptions<TypeParam>(&hold, false));
    ASSERT_TRUE(engine.init(kHead, kTail, ir.data(), ir.size()));
    const std::vector<float> silence(kTail, 0.0f);
    std::vector<float> out(kTail);
    engine.process(silence.data(), out.data(), kTail); // the first job goes to the held worker
    engine.process(silence.data(), out.data(), kTail); // late: returns at once
    EXPECT_EQ(engine.latePeriods(), 1u);
    EXPECT_EQ(engine.jobsStarted(), 1u);
    hold.open();
    engine.waitUntilDone();

    // A few periods of silence, then an impulse into silence: exactly the impulse response.
    // The test waits after each period so that only the held period can be late.
    for (int period = 0; period < 3; ++period) {
        engine.process(silence.data(), out.data(), kTail);
        engine.waitUntilDone();
    }
    std::vector<float> input(ir.size() + 2 * kTail, 0.0f);
    input[0] = 1.0f;
    // Waiting is now allowed so that the comparison does not depend on the machine's speed.
    engine.setWaitWhenLate(true);
    const auto response = processInCalls(engine, input, callLengths(input.size(), 64, kSeed, 0), false);
    const auto expected = linearConvolution(input, ir.data(), ir.size());
    EXPECT_LT(relativeRmsError(response, expected), kMaxRelativeRmsError);
    EXPECT_EQ(engine.latePeriods(), 1u);
}

TYPED_TEST(MultiThreadedTwoStage, HandOffAndClearingResetDoNotAllocateOnTheAudioThread)
{
    const std::vector<float> ir = decayingNoise(6 * kTail, kSeed);
    const std::vector<float> input = noise(10 * kTail, kSeed);
    std::vector<float> output(input.size());
    MultiThreadedTwoStageConvolver<TypeParam> engine(quietOptions<TypeParam>());
    ASSERT_TRUE(engine.init(kHead, kTail, ir.data(), ir.size()));
    CountingAllocator::Scope scope;
    std::size_t done = 0;
    for (const std::size_t length : {1u, 31u, 300u, 1000u, 1228u}) {
        engine.process(input.data() + done, output.data() + done, length);
        done += length;
    }
    engine.reset(true);
    engine.process(input.data(), output.data(), 1000);
    EXPECT_GT(engine.jobsStarted(), 0u);
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_EQ(scope.deallocations(), 0u);
}

TEST(MultiThreadedTwoStageScheduling, ARefusedRealTimeRequestStillGivesAWorkingEngine)
{
    const std::vector<float> ir = decayingNoise(6 * kTail, kSeed);
    MultiThreadedTwoStageConvolver<FFTConvolver> engine(quietOptions<FFTConvolver>());
    EXPECT_FALSE(engine.realTimeScheduling());
    const std::vector<float> input = noise(8 * kTail, kSeed);
    ASSERT_TRUE(engine.init(kHead, kTail, ir.data(), ir.size()));
    const auto out = processInCalls(engine, input, callLengths(input.size(), 128, kSeed, 0), false);
    EXPECT_LT(relativeRmsError(out, linearConvolution(input, ir.data(), ir.size())), kMaxRelativeRmsError);
    EXPECT_GT(engine.jobsStarted(), 0u);
}

TEST(MultiThreadedTwoStageConcurrency, DestroyingWhileAJobIsPendingJoinsTheWorkerAndLeavesNoThread)
{
    // A first thread lets a sanitizer start its own helper thread before the count is taken.
    std::thread([] {}).join();
    const std::size_t before = steadyThreadCount();
    const std::vector<float> ir = decayingNoise(6 * kTail, kSeed);
    const std::vector<float> input = noise(kTail, kSeed);
    std::vector<float> out(kTail);
    // The worker names its own task before it waits at the gate.
    std::atomic<pid_t> workerTask { 0 };
    {
        HeldWorkerGate hold;
        auto options = quietOptions<FFTConvolver>();
        options.worker.beforeLoop = [&hold, &workerTask] {
            workerTask.store(static_cast<pid_t>(::syscall(SYS_gettid)));
            hold.wait();
        };
        auto engine = std::make_unique<MultiThreadedTwoStageConvolver<FFTConvolver>>(options);
        ASSERT_TRUE(engine->init(kHead, kTail, ir.data(), ir.size()));
        engine->process(input.data(), out.data(), kTail);
        EXPECT_TRUE(engine->isBusy());
        Felu::Test::waitUntil([&workerTask] { return workerTask.load() != 0; }, "the worker to start");
        EXPECT_NE(workerTask.load(), 0) << "the worker never started";
        EXPECT_TRUE(taskListed(workerTask.load()));
        std::thread releaser([&hold] { hold.open(); });
        engine.reset();
        releaser.join();
    }
    EXPECT_TRUE(taskLeavesTheList(workerTask.load())) << "the worker's task is still listed";
    EXPECT_EQ(threadCountSettledTo(before), before);
}

TEST(MultiThreadedTwoStageConcurrency, ProcessResetAndDestructionRaceTheWorkerWithoutHarm)
{
    constexpr int kRounds = 30;
    const std::vector<float> ir = decayingNoise(6 * kTail + 5, kSeed);
    const std::vector<float> input = noise(4 * kTail, kSeed);
    std::vector<float> out(input.size());
    for (int round = 0; round < kRounds; ++round) {
        MultiThreadedTwoStageConvolver<FFTConvolver> engine(quietOptions<FFTConvolver>(nullptr, round % 2 == 0));
        ASSERT_TRUE(engine.init(kHead, kTail, ir.data(), ir.size()));
        for (std::size_t done = 0; done < input.size(); done += 97)
            engine.process(input.data() + done, out.data() + done, std::min<std::size_t>(97, input.size() - done));
        if (round % 3 == 0)
            engine.reset(true);
        if (round % 5 == 0) {
            ASSERT_TRUE(engine.init(kTail, kHead, ir.data(), ir.size()));
        }
        engine.process(input.data(), out.data(), 3 * kTail);
    }
}

TEST(MultiThreadedTwoStageSanitized, ConstructionProcessingResetAndDestructionStayInBounds)
{
    constexpr int kRounds = 10;
    const std::vector<float> ir = decayingNoise(9 * kTail + 3, kSeed);
    const std::vector<float> input = noise(5 * kTail, kSeed);
    std::vector<float> out(input.size());
    for (int round = 0; round < kRounds; ++round) {
        MultiThreadedTwoStageConvolver<DirectConvolver> engine(quietOptions<DirectConvolver>(nullptr, round % 2 == 1));
        ASSERT_TRUE(engine.init(kHead, kTail, ir.data(), ir.size()));
        const auto calls = callLengths(input.size(), 0, kSeed + static_cast<unsigned>(round), kTail + 5);
        processInCalls(engine, input, calls, false);
        engine.reset(round % 2 == 0);
        engine.process(input.data(), out.data(), input.size());
    }
}

namespace {

template <typename Head>
class MultiThreadedTwoStageClearConcurrency : public testing::Test {};

TYPED_TEST_SUITE(MultiThreadedTwoStageClearConcurrency, Heads);

} // namespace

// A clear beside the job in flight (held before or after its tail work, then let go) against a
// clear that waited for that job, over impulses with a far tail of one sample to many periods and
// clears at and between hand-overs: from the clear on, the same samples, and those of a fresh engine.
TYPED_TEST(MultiThreadedTwoStageClearConcurrency, AClearBesideAJobInFlightPlaysExactlyAsAClearThatWaited)
{
    const std::size_t t = kTail;
    const std::size_t irLengths[] = { 2 * t + 1, 6 * t, 20 * t + 17 };
    // Samples before the clear: right after a hand-over, or part of the way into a period.
    const std::size_t clearsAt[] = { t, 2 * t, 3 * t + 37, 5 * t + 200 };
    const HoldPoint points[] = { HoldPoint::BeforeTheTailWork, HoldPoint::AfterTheTailWork };
    constexpr std::size_t kMaxCall = 2 * kTail + 5;
    // Ends each impulse above the silence trim, so that the far tail is as long as the table says.
    constexpr float kLastTap = 0.25f;
    for (const std::size_t irLength : irLengths) {
        std::vector<float> ir = decayingNoise(irLength, kSeed + static_cast<unsigned>(irLength));
        ir.back() = kLastTap;
        const std::vector<float> after = noise(irLength + 3 * t, kSeed + 2);
        const auto afterCalls = callLengths(after.size(), 0, kSeed + 3, kMaxCall);
        const auto fresh = linearConvolution(after, ir.data(), ir.size());
        for (const std::size_t clearAt : clearsAt) {
            const std::vector<float> before = noise(clearAt, kSeed + 4);
            const auto beforeCalls = callLengths(before.size(), 0, kSeed + 5, kMaxCall);
            // The last job handed over before the clear; each period hands one over.
            const std::uint64_t inFlight = clearAt / t;

            MultiThreadedTwoStageConvolver<TypeParam> waited(quietOptions<TypeParam>());
            ASSERT_TRUE(waited.init(kHead, t, ir.data(), ir.size()));
            processInCalls(waited, before, beforeCalls, false);
            waited.waitUntilDone();
            waited.reset(true);
            const auto expected = processInCalls(waited, after, afterCalls, false);
            EXPECT_LT(relativeRmsError(expected, fresh), kMaxRelativeRmsError)
                << "length " << irLength << " clear at " << clearAt;

            for (const HoldPoint point : points) {
                SCOPED_TRACE("length " + std::to_string(irLength) + " clear at " + std::to_string(clearAt) + ", "
                             + holdPointName(point));
                JobHoldingConvolver<TypeParam> engine(inFlight, point, true);
                ASSERT_TRUE(engine.init(kHead, t, ir.data(), ir.size()));
                ASSERT_TRUE(engine.hasFarTail());
                processInCalls(engine, before, beforeCalls, false);
                ASSERT_EQ(engine.jobsStarted(), inFlight);
                engine.entered.wait();
                EXPECT_TRUE(returnsWhileTheJobIsHeld([&engine] { engine.reset(true); }, engine.release,
                                                     "the clear beside the held job to return"));
                EXPECT_TRUE(engine.isBusy()) << "the clear waited for the job";
                engine.release.open();
                const auto out = processInCalls(engine, after, afterCalls, false);
                EXPECT_EQ(firstDifference(out, expected), out.size()) << "of " << out.size() << " samples";
                EXPECT_EQ(engine.latePeriods(), 0u);
            }
        }
    }
}

// With the first job held after its tail work, so that the work runs beside the test thread: a
// clear and two periods after it return without waiting (the two periods' tail is dropped), and
// once the job is let go the engine answers an impulse with exactly the impulse response: the job
// after the clear forgot the noise the held job's far tail had heard.
TYPED_TEST(MultiThreadedTwoStageClearConcurrency, AClearAndThePeriodsAfterItNeverWaitForAHeldJob)
{
    constexpr std::size_t kCall = 97;
    constexpr std::uint64_t kPeriodsBesideTheJob = 2;
    const std::vector<float> ir = decayingNoise(6 * kTail, kSeed);
    JobHoldingConvolver<TypeParam> engine(1, HoldPoint::AfterTheTailWork, false);
    ASSERT_TRUE(engine.init(kHead, kTail, ir.data(), ir.size()));
    const std::vector<float> heard = noise(kTail, kSeed + 6);
    std::vector<float> out(kTail);
    engine.process(heard.data(), out.data(), kTail); // the first job goes to the worker
    engine.entered.wait();

    const std::vector<float> silence(kPeriodsBesideTheJob * kTail, 0.0f);
    EXPECT_TRUE(returnsWhileTheJobIsHeld(
        [&engine, &silence] {
            engine.reset(true);
            processInCalls(engine, silence, callLengths(silence.size(), kCall, kSeed, 0), false);
        },
        engine.release, "the clear and the periods after it to return"));
    EXPECT_TRUE(engine.isBusy()) << "the clear or a period waited for the job";
    EXPECT_EQ(engine.jobsStarted(), 1u);
    EXPECT_EQ(engine.latePeriods(), kPeriodsBesideTheJob);
    engine.release.open();
    engine.waitUntilDone();

    engine.setWaitWhenLate(true);
    std::vector<float> input(ir.size() + 2 * kTail, 0.0f);
    input[0] = 1.0f;
    const auto response = processInCalls(engine, input, callLengths(input.size(), kCall, kSeed, 0), false);
    EXPECT_LT(relativeRmsError(response, linearConvolution(input, ir.data(), ir.size())), kMaxRelativeRmsError);
    EXPECT_EQ(engine.latePeriods(), kPeriodsBesideTheJob);
}
