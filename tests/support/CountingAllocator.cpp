#include "tests/support/CountingAllocator.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define FELU_COUNTING_THROUGH_SANITIZER_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define FELU_COUNTING_THROUGH_SANITIZER_HOOKS 1
#endif
#endif

#if defined(FELU_COUNTING_THROUGH_SANITIZER_HOOKS)
// The sanitizer runtimes' hook installer (GCC ships the runtimes without their interface headers).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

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

std::atomic<CountingAllocator::Attribution> attribution { nullptr };
// Inside the attribution: what it allocates is its own.
thread_local bool tAttributing = false;

bool attributed()
{
    const CountingAllocator::Attribution decide = attribution.load(std::memory_order_acquire);
    if (decide == nullptr)
        return true;
    if (tAttributing)
        return false;
    tAttributing = true;
    const bool counts = decide();
    tAttributing = false;
    return counts;
}

void countAllocation()
{
    if (tArmed && attributed())
        ++tAllocations;
}

void countDeallocation(const volatile void* p)
{
    if (tArmed && p != nullptr && attributed())
        ++tDeallocations;
}

// operator new refuses, then takes its memory from malloc, which counts it.
void* allocate(std::size_t size, std::size_t alignment, bool nothrow)
{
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

void release(void* p) { std::free(p); }

#if defined(FELU_COUNTING_THROUGH_SANITIZER_HOOKS)
// Under a sanitizer its allocator serves every call; its hooks see each one.
void sanitizerMallocHook(const volatile void*, std::size_t) { countAllocation(); }
void sanitizerFreeHook(const volatile void* p) { countDeallocation(p); }

[[maybe_unused]] const int kHooksInstalled = __sanitizer_install_malloc_and_free_hooks(&sanitizerMallocHook,
                                                                                       &sanitizerFreeHook);
#endif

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

void CountingAllocator::setAttribution(Attribution decide) { attribution.store(decide, std::memory_order_release); }

} // namespace Felu::Test

using Felu::Test::allocate;
using Felu::Test::release;

// The C allocator's entry points, defined in the test program so that every library it loads
// (FFTW, libc's own registrations, the C++ runtime) calls them. glibc's own functions do the work.
#if !defined(FELU_COUNTING_THROUGH_SANITIZER_HOOKS)
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void __libc_free(void* p);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);

void* malloc(std::size_t size)
{
    Felu::Test::countAllocation();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    Felu::Test::countAllocation();
    return __libc_calloc(count, size);
}

// A new block, and the old one freed when there was one.
void* realloc(void* p, std::size_t size)
{
    Felu::Test::countAllocation();
    Felu::Test::countDeallocation(p);
    return __libc_realloc(p, size);
}

void free(void* p)
{
    Felu::Test::countDeallocation(p);
    __libc_free(p);
}

void* memalign(std::size_t alignment, std::size_t size)
{
    Felu::Test::countAllocation();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    Felu::Test::countAllocation();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size)
{
    Felu::Test::countAllocation();
    // Not a power of two, or not a multiple of a pointer's size: EINVAL, as glibc answers.
    if (alignment == 0 || (alignment & (alignment - 1)) != 0 || alignment % sizeof(void*) != 0)
        return 22;
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr)
        return 12; // ENOMEM
    *result = p;
    return 0;
}

void* valloc(std::size_t size)
{
    Felu::Test::countAllocation();
    return __libc_valloc(size);
}

void* pvalloc(std::size_t size)
{
    Felu::Test::countAllocation();
    return __libc_pvalloc(size);
}
} // extern "C"
#endif

// A static's destructor registered with the C runtime: what the first use of a function-local
// static with a destructor does. libc takes memory for every registration past its first few,
// so it counts as an allocation each time, not only when it allocates.
extern "C" int __cxa_atexit(void (*function)(void*), void* argument, void* dso)
{
    using Register = int (*)(void (*)(void*), void*, void*);
    static std::atomic<Register> next { nullptr };
    Register found = next.load(std::memory_order_acquire);
    if (found == nullptr) {
        found = reinterpret_cast<Register>(dlsym(RTLD_NEXT, "__cxa_atexit"));
        next.store(found, std::memory_order_release);
    }
    Felu::Test::countAllocation();
    return found != nullptr ? found(function, argument, dso) : -1;
}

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
