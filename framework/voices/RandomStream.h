#pragma once
// The random states of one consumer inside an engine instance (a module, a voice): seeded from
// the states it runs inside and its own identity, and again whenever those are seeded again (the
// instance prepared), so that what it draws depends on neither the block size nor other draws.
// Owned by its consumer; its scope opens on the audio thread around the consumer's work.

#include "framework/voices/InstanceRandom.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace Vudarar {

class RandomStream {
public:
    explicit RandomStream(std::uint64_t identity = 0) : identity(identity) {}
    RandomStream(const RandomStream&) = delete;
    RandomStream& operator=(const RandomStream&) = delete;

    // A new identity: the stream seeds itself from it at its next scope.
    void setIdentity(std::uint64_t value);
    std::uint64_t getIdentity() const { return identity; }

    // Seeds the stream from `parent`'s seeds and the identity unless it already follows the
    // parent's generation with that identity; true when it seeded.
    bool follow(const InstanceRandom& parent);

    // The stream's own states, what a scope opens.
    const InstanceRandom& getStates() const { return states; }

    // An identity from a name (a module's uid), the same in every process.
    static std::uint64_t identityOf(std::string_view name);
    // Two values mixed into one, every bit of each reaching every bit of the result.
    static std::uint64_t mix(std::uint64_t first, std::uint64_t second);
    // The SplitMix64 finaliser of `value` plus the golden gamma.
    static std::uint64_t splitMix(std::uint64_t value);

    // Inside an instance's scope (or another stream's), follows it and opens the stream for its
    // lifetime; outside any, changes nothing, so that draws stay the process-wide ones.
    class Scope {
    public:
        explicit Scope(RandomStream& stream);
        // The same after giving the stream `identity`, when it has another.
        Scope(RandomStream& stream, std::uint64_t identity);
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::optional<InstanceRandom::Scope> opened;
    };

private:
    InstanceRandom states;
    std::uint64_t identity;
    std::uint64_t followedGeneration = 0;
    bool seeded = false;
};

} // namespace Vudarar
