#pragma once
// Processor pause hint for busy waits that must neither sleep nor time out
// (writers waiting for lock-free readers to leave). Any thread.

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#include <immintrin.h>
#endif

namespace Vudarar {

inline void spinPause()
{
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
    _mm_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

} // namespace Vudarar
