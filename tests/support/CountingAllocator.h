#pragma once
// Counts heap allocations made by the current thread while armed. Linked into
// every test executable (it replaces the global operator new and delete).
//
//   CountingAllocator::Scope scope;   // arms this thread
//   runAudioPath();
//   EXPECT_EQ(scope.allocations(), 0u);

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

    static std::size_t threadAllocations();
    static std::size_t threadDeallocations();
    static bool armed();
};

} // namespace Felu::Test
