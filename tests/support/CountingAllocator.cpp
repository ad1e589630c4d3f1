#include "tests/support/CountingAllocator.h"

#include <cstdlib>
#include <new>

namespace Felu::Test {
namespace {

// Plain thread_locals with constant initialisation: touching them never allocates.
thread_local bool tArmed = false;
thread_local std::size_t tAllocations = 0;
thread_local std::size_t tDeallocations = 0;
// No refusal: no size reaches it.
constexpr std::size_t kNothingRefused = static_cast<std::size_t>(-1);
thread_local std::size_t tRefusedFrom = kNothingRefused;
thread_local std::size_t tRefused = 0;

void* allocate(std::size_t size, std::size_t alignment, bool nothrow)
{
    if (tArmed)
        ++tAllocations;
    if (size >= tRefusedFrom) {
        ++tRefused;
        if (nothrow)
            return nullptr;
        throw std::bad_alloc();
    }
    if (size == 0)
        size = 1;
    void* p = nullptr;
    if (alignment > alignof(std::max_align_t)) {
        const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
        p = std::aligned_alloc(alignment, rounded);
    } else {
        p = std::malloc(size);
    }
    if (p == nullptr && !nothrow)
        throw std::bad_alloc();
    return p;
}

void release(void* p)
{
    if (p == nullptr)
        return;
    if (tArmed)
        ++tDeallocations;
    std::free(p);
}

} // namespace

CountingAllocator::Scope::Scope()
    : startAllocations(tAllocations), startDeallocations(tDeallocations), wasArmed(tArmed)
{
    tArmed = true;
}

CountingAllocator::Scope::~Scope() { tArmed = wasArmed; }

std::size_t CountingAllocator::Scope::allocations() const { return tAllocations - startAllocations; }

std::size_t CountingAllocator::Scope::deallocations() const { return tDeallocations - startDeallocations; }

CountingAllocator::Refusal::Refusal(std::size_t bytes) : startRefused(tRefused), previousBytes(tRefusedFrom)
{
    tRefusedFrom = bytes;
}

CountingAllocator::Refusal::~Refusal() { tRefusedFrom = previousBytes; }

std::size_t CountingAllocator::Refusal::refused() const { return tRefused - startRefused; }

std::size_t CountingAllocator::threadAllocations() { return tAllocations; }

std::size_t CountingAllocator::threadDeallocations() { return tDeallocations; }

bool CountingAllocator::armed() { return tArmed; }

} // namespace Felu::Test

using Felu::Test::allocate;
using Felu::Test::release;

void* operator new(std::size_t size) { return allocate(size, 0, false); }
void* operator new[](std::size_t size) { return allocate(size, 0, false); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0, true); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0, true); }
void* operator new(std::size_t size, std::align_val_t a) { return allocate(size, static_cast<std::size_t>(a), false); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocate(size, static_cast<std::size_t>(a), false); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocate(size, static_cast<std::size_t>(a), true);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocate(size, static_cast<std::size_t>(a), true);
}

void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
