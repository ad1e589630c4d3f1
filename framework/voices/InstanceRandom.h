#pragma once
// The random states of one engine instance. While a scope of it is open on a thread (its
// blocks, its release and its prepare), every draw made there comes from these states instead of
// the process-wide ones, so that what an instance renders depends only on what it was given.

#include <cstdint>

namespace Vudarar {

class InstanceRandom {
public:
    // The seed of the library's generator at prepare (odd, below 2^23).
    static constexpr std::uint32_t kLibrarySeed = 0x2F6A91;
    // The bits a library state holds.
    static constexpr std::uint32_t kLibraryStateMask = 0x7FFFFF;

    InstanceRandom();
    InstanceRandom(const InstanceRandom&) = delete;
    InstanceRandom& operator=(const InstanceRandom&) = delete;

    // Both states back to their seeds, and a new generation; the owner calls it when the
    // instance is prepared.
    void reset();
    // New seeds (the library's made odd and held below 2^23), then reset.
    void reseed(std::uint64_t engine, std::uint32_t library);

    // The engine generator's state (the law of SharedRandom) and the library generator's.
    std::uint64_t engineState = 0;
    std::uint32_t libraryState = 0;
    // What reset puts them back to.
    std::uint64_t engineSeed;
    std::uint32_t librarySeed;
    // Counts the resets: the streams inside (RandomStream) seed themselves again when it moves.
    std::uint64_t generation = 0;

    // The instance whose scope is open on the calling thread; null outside any.
    static InstanceRandom* current();

    // Opens the scope of `random` on the calling thread for its lifetime; scopes nest.
    class Scope {
    public:
        explicit Scope(InstanceRandom& random);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        InstanceRandom* previous;
    };
};

} // namespace Vudarar
