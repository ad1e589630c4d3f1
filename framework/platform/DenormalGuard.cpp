/*
 * Turns on the flush and mask bits of the floating-point control register for the guard's
 * lifetime; on other processors both register calls have no effect.
 */
#include "framework/platform/DenormalGuard.h"

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace Vudarar {

std::uint64_t DenormalGuard::readControlRegister()
{
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64)
    return _mm_getcsr();
#elif defined(__aarch64__)
    std::uint64_t value = 0;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(value));
    return value;
#else
    return 0;
#endif
}

void DenormalGuard::writeControlRegister(std::uint64_t value)
{
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64)
    _mm_setcsr(static_cast<unsigned int>(value));
#elif defined(__aarch64__)
    __asm__ __volatile__("msr fpcr, %0" : : "r"(value));
#else
    (void)value;
#endif
}

DenormalGuard::DenormalGuard() : saved(readControlRegister())
{
    // OR keeps the remaining bits, such as rounding: on x86, 0x1F80 becomes 0x9FC0.
    writeControlRegister(saved | kFlushBits | kMaskBits);
}

// Restores the whole register, so other changes made to it inside the scope are undone too.
DenormalGuard::~DenormalGuard() { writeControlRegister(saved); }

} // namespace Vudarar
