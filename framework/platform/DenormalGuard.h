#pragma once
// Scoped flush-to-zero and denormals-are-zero for one audio block: the floating-
// point control register is saved on entry and restored on every exit. Audio thread.

#include <cstdint>

namespace Vudarar {

class DenormalGuard {
public:
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64)
    // MXCSR: flush-to-zero (0x8000) and denormals-are-zero (0x40).
    static constexpr std::uint32_t kFlushBits = 0x8040u;
    // MXCSR exception masks of denormal operands (0x100) and underflow (0x800).
    static constexpr std::uint32_t kMaskBits = 0x0900u;
#elif defined(__aarch64__)
    // FPCR: flush-to-zero (bit 24); arm64 has no separate denormal exception mask to set.
    static constexpr std::uint64_t kFlushBits = std::uint64_t { 1 } << 24;
    static constexpr std::uint64_t kMaskBits = 0;
#else
    static constexpr std::uint64_t kFlushBits = 0;
    static constexpr std::uint64_t kMaskBits = 0;
#endif

    DenormalGuard();
    ~DenormalGuard();
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

    // The current control register (MXCSR or FPCR); 0 on other processors.
    static std::uint64_t readControlRegister();
    static void writeControlRegister(std::uint64_t value);

private:
    std::uint64_t saved;
};

} // namespace Vudarar
