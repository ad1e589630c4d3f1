#pragma once
// Counts heap allocations and frees made by the current thread while armed, and refuses
// those from a size on while a refusal is alive. Linked into every test executable and the test
// host: it replaces the C allocator's entry points (malloc, calloc, realloc, free and the aligned
// ones; under a sanitizer, its hooks) for every library, the global operator new and delete, and
// counts a static's destructor registration (__cxa_atexit) as an allocation.
//
//   CountingAllocator::Scope scope;   // arms this thread
//   runAudioPath();
//   EXPECT_EQ(scope.allocations(), 0u);
//
//   CountingAllocator::Refusal refusal(1 << 20); // std::bad_alloc from 1 MiB on

#include <cstddef>

namespace Felu::Test {

class CountingAllocator {
public:
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

        std::size_t allocations() const;
        std::size_t deallocations() const;

    private:
        std::size_t startAllocations;
        std::size_t startDeallocations;
        bool wasArmed;
    };

    // While alive, every allocation of `bytes` or more on this thread is refused as memory
    // that is not there: the throwing forms of operator new throw std::bad_alloc, the
    // others give null. Refusals nest; the innermost size holds.
    class Refusal {
    public:
        explicit Refusal(std::size_t bytes);
        ~Refusal();
        Refusal(const Refusal&) = delete;
        Refusal& operator=(const Refusal&) = delete;

        // Allocations refused on this thread since this refusal began.
        std::size_t refused() const;

    private:
        std::size_t startRefused;
        std::size_t previousBytes;
    };

    static std::size_t threadAllocations();
    static std::size_t threadDeallocations();
    static bool armed();

    // While one is set, a heap call on an armed thread counts only when the attribution answers
    // true for it (for example: the caller's stack passes through one library's code). It runs
    // inside the allocator; the heap calls it makes itself never count. Null counts every call.
    using Attribution = bool (*)();
    static void setAttribution(Attribution attribution);
};

} // namespace Felu::Test
