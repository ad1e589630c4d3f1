// The counting allocator the allocation checks use: every entry point of the C allocator counts,
// from the test's code and from any library it calls, and so does a static's first use that
// registers its destructor; nothing counts on a thread that is not armed, and an attribution
// leaves out what it does not claim.

#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace Felu::Test {
namespace {
namespace CountingAllocatorTestHelpers {

// Keeps a pointer out of the optimiser's reach, so that no allocation is elided.
void* volatile kept = nullptr;

// One row of the table below. The call runs inside a Scope of its own and must produce exactly
// these two counts, and the name labels a failure.
struct HeapCall {
    const char* name;
    std::function<void()> call;
    std::size_t allocations;
    std::size_t frees;
};

// The string member gives this type a non-trivial destructor, so a function-local static of it has
// to be registered for destruction at exit.
struct Destructible {
    std::string text = "a static with a destructor";
};

// Constructs the static on the first call only. Later calls read the size of the finished string,
// 26, and construct nothing.
std::size_t firstUseOfAStaticWithADestructor()
{
    static Destructible value;
    return value.text.size();
}

// An attribution that refuses every allocation, so while it is set an armed thread's malloc must
// stay out of the count.
bool claimsNothing() { return false; }

} // namespace CountingAllocatorTestHelpers
} // namespace

TEST(CountingAllocator, CountsEveryEntryOfTheCAllocatorAndOperatorNew)
{
    using CountingAllocatorTestHelpers::HeapCall;
    using CountingAllocatorTestHelpers::kept;
    constexpr std::size_t kBytes = 64;
    // Stricter than the usual default alignment of operator new, so Wide goes through the aligned
    // form. kBytes is a multiple of it, as C11 asked of aligned_alloc.
    constexpr std::size_t kAlignment = 64;
    // Every row frees what it takes, so its two counts match. A realloc of a live block counts as
    // one allocation and one free: with the malloc before it and the free after it, that row gives
    // 2 and 2.
    const HeapCall calls[] = {
        { "malloc and free", [] { kept = std::malloc(kBytes); std::free(kept); }, 1, 1 },
        { "calloc", [] { kept = std::calloc(4, kBytes); std::free(kept); }, 1, 1 },
        { "realloc of nothing", [] { kept = std::realloc(nullptr, kBytes); std::free(kept); }, 1, 1 },
        { "realloc of a block", [] { kept = std::malloc(kBytes); kept = std::realloc(kept, 4 * kBytes); std::free(kept); }, 2, 2 },
        { "aligned_alloc", [] { kept = std::aligned_alloc(kAlignment, kBytes); std::free(kept); }, 1, 1 },
        { "posix_memalign", [] { void* p = nullptr; EXPECT_EQ(posix_memalign(&p, kAlignment, kBytes), 0); kept = p; std::free(kept); }, 1, 1 },
        { "memalign", [] { kept = memalign(kAlignment, kBytes); std::free(kept); }, 1, 1 },
        { "free of nothing", [] { std::free(nullptr); }, 0, 0 },
        { "operator new and delete", [] { auto* p = new int(1); kept = p; delete p; }, 1, 1 },
        { "aligned operator new", [] { struct alignas(kAlignment) Wide { char bytes[kAlignment]; }; auto* p = new Wide(); kept = p; delete p; }, 1, 1 },
        { "a library's allocation (strdup in libc)", [] { kept = strdup("copied by the C library"); std::free(kept); }, 1, 1 },
        { "a vector's growth", [] { std::vector<int> v; v.reserve(kBytes); kept = v.data(); }, 1, 1 },
    };
    for (const HeapCall& c : calls) {
        // A new Scope for each row keeps its counts apart from the others. The std::function
        // objects are built before it opens, so their own storage is not counted.
        CountingAllocator::Scope scope;
        c.call();
        EXPECT_EQ(scope.allocations(), c.allocations) << c.name;
        EXPECT_EQ(scope.deallocations(), c.frees) << c.name;
    }
}

TEST(CountingAllocator, AStaticsFirstUseThatRegistersItsDestructorCountsAndLaterUsesDoNot)
{
    // Kept outside the block, so that the first Scope has ended before the second one opens.
    std::size_t first = 0;
    {
        CountingAllocator::Scope scope;
        EXPECT_GT(CountingAllocatorTestHelpers::firstUseOfAStaticWithADestructor(), 0u);
        first = scope.allocations();
    }
    // A lower bound, not an exact count: the 26-character text may need a heap block of its own
    // besides the registration.
    EXPECT_GE(first, 1u) << "the destructor's registration";
    CountingAllocator::Scope scope;
    EXPECT_GT(CountingAllocatorTestHelpers::firstUseOfAStaticWithADestructor(), 0u);
    EXPECT_EQ(scope.allocations(), 0u);
}

TEST(CountingAllocator, OnlyTheArmedThreadCountsAndAnAttributionLeavesOutWhatItDoesNotClaim)
{
    using CountingAllocatorTestHelpers::kept;
    constexpr std::size_t kBytes = 128;
    // Holds the other thread back until this thread's Scope is open, so its malloc and free fall
    // inside the measured time.
    std::atomic<bool> go { false };
    std::thread other([&] {
        while (!go.load())
            std::this_thread::yield();
        void* mine = std::malloc(kBytes);
        std::free(mine);
    });
    // Opened after the std::thread is constructed, because that construction may allocate on this
    // thread.
    CountingAllocator::Scope scope;
    EXPECT_TRUE(CountingAllocator::armed());
    go = true;
    other.join();
    EXPECT_EQ(scope.allocations(), 0u) << "another thread's allocation";
    EXPECT_EQ(scope.deallocations(), 0u) << "another thread's free";

    CountingAllocator::setAttribution(&CountingAllocatorTestHelpers::claimsNothing);
    kept = std::malloc(kBytes);
    std::free(kept);
    CountingAllocator::setAttribution(nullptr);
    EXPECT_EQ(scope.allocations(), 0u) << "an allocation the attribution does not claim";

    // The same pair of calls counts again once the attribution is cleared. This shows that the
    // zero above came from the attribution and not from a Scope that had stopped counting.
    kept = std::malloc(kBytes);
    std::free(kept);
    EXPECT_EQ(scope.allocations(), 1u);
    EXPECT_EQ(scope.deallocations(), 1u);
}

} // namespace Felu::Test
