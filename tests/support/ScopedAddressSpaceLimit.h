#pragma once
// Lowers this process's address-space limit to what it maps now plus `headroom` bytes for
// the scope, so that a large allocation is refused as on a machine out of memory.

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

namespace Felu::Test {

class ScopedAddressSpaceLimit {
public:
    explicit ScopedAddressSpaceLimit(std::size_t headroom)
    {
        ::getrlimit(RLIMIT_AS, &saved);
        unsigned long pages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%lu", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        rlimit lowered = saved;
        lowered.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + headroom;
        active = pages > 0 && lowered.rlim_cur <= saved.rlim_max && ::setrlimit(RLIMIT_AS, &lowered) == 0;
    }
    ~ScopedAddressSpaceLimit()
    {
        if (active)
            ::setrlimit(RLIMIT_AS, &saved);
    }
    ScopedAddressSpaceLimit(const ScopedAddressSpaceLimit&) = delete;
    ScopedAddressSpaceLimit& operator=(const ScopedAddressSpaceLimit&) = delete;

    // False when the limit could not be lowered (the test should skip).
    bool isActive() const { return active; }

private:
    rlimit saved {};
    bool active = false;
};

} // namespace Felu::Test
