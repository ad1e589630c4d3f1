#pragma once
// Corrupted copies of a byte string for the test host's state and content fuzzing:
// cut short, a few bits flipped, or replaced by random bytes. Deterministic for a
// seed. Main thread; plain data, no JUCE.

#include <cstdint>
#include <random>
#include <string>

namespace FeluHost {

enum class Mutation { Truncate, FlipBits, RandomBytes };

constexpr int kMutationKinds = 3;
const char* mutationName(Mutation kind);

class ByteMutator {
public:
    static constexpr int kMaxFlippedBits = 8;
    static constexpr std::size_t kMaxRandomBytes = 4096;

    explicit ByteMutator(std::uint32_t seed) : random(seed) {}

    // The kind of case `index` of a run: the kinds take turns.
    static Mutation kindOf(int index) { return static_cast<Mutation>(index % kMutationKinds); }

    std::string mutate(const std::string& bytes, Mutation kind);

private:
    std::mt19937 random;
};

} // namespace FeluHost
