#pragma once
// Checks of programming rules (which thread may call what) made only in builds without NDEBUG:
// a failed check prints the rule and where it was broken, then aborts. Usable on any thread.

#include <cstdio>
#include <cstdlib>

namespace Vudarar {

[[noreturn]] inline void debugAssertFailed(const char* condition, const char* rule, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: debug check failed: %s (%s)\n", file, line, rule, condition);
    std::fflush(stderr);
    std::abort();
}

} // namespace Vudarar

#ifdef NDEBUG
#define FELU_DEBUG_ASSERT(condition, rule) ((void)(rule))
#else
#define FELU_DEBUG_ASSERT(condition, rule) \
    ((condition) ? (void)0 : ::Vudarar::debugAssertFailed(#condition, (rule), __FILE__, __LINE__))
#endif
