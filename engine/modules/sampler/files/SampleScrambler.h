#pragma once
// The scrambling of raw sample data: per-sample seeds and keys, and the XOR of
// stored samples by their width. Pure apart from draws on the shared generator; any thread.

#include <cstddef>
#include <cstdint>

namespace Vor {

class SampleScrambler {
public:
    struct Values {
        std::uint32_t seed = 0;
        std::uint32_t key = 0;
    };

    // The key a seed stands for; 0 for the seed 0 (plain data).
    static std::uint32_t deriveKey(std::uint32_t seed);
    // A fresh seed and its key, drawn from the process-wide generator.
    static Values draw();
    // The word stored samples are XORed with: key XOR master key, 0 for plain data.
    static std::uint32_t effectiveKey(std::uint32_t key, std::uint32_t masterKey) { return key != 0 ? key ^ masterKey : 0; }
    // XORs `samples` stored samples of `bits` bits (8, 16, 24 or 32) with the
    // matching low bits of `key`, in place; other widths are left alone.
    static void apply(void* bytes, std::size_t samples, std::uint32_t bits, std::uint32_t key);
};

} // namespace Vor
