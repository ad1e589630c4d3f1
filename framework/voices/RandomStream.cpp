/*
 * Gives a consumer its own random states, derived from the enclosing instance's seeds and the
 * consumer's identity. Opening a Scope looks up the current InstanceRandom, lets follow reseed
 * when the parent's generation or the identity has changed, and then opens the stream's states for
 * the Scope's lifetime. Seeds and name identities come from the mixing and hashing functions here.
 */
#include "framework/voices/RandomStream.h"

namespace Vudarar {
namespace {

constexpr std::uint64_t kGoldenGamma = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t kFirstMixMultiplier = 0xBF58476D1CE4E5B9ull;
constexpr std::uint64_t kSecondMixMultiplier = 0x94D049BB133111EBull;
constexpr int kFirstMixShift = 30;
constexpr int kSecondMixShift = 27;
constexpr int kLastMixShift = 31;
constexpr std::uint64_t kNameHashBasis = 0xCBF29CE484222325ull;
constexpr std::uint64_t kNameHashPrime = 0x100000001B3ull;
// The library seed takes other bits of the mix than the engine seed does.
constexpr std::uint64_t kLibrarySalt = 0x5A17;

} // namespace

void RandomStream::setIdentity(std::uint64_t value)
{
    identity = value;
    seeded = false;
}

bool RandomStream::follow(const InstanceRandom& parent)
{
    // `seeded` is needed besides the generation, since followedGeneration starts at 0 and
    // setIdentity leaves it as it was.
    if (seeded && followedGeneration == parent.generation)
        return false;
    const std::uint64_t engine = mix(parent.engineSeed, identity);
    const auto library = static_cast<std::uint32_t>(mix(mix(parent.librarySeed, identity), kLibrarySalt));
    states.reseed(engine, library);
    followedGeneration = parent.generation;
    seeded = true;
    return true;
}

std::uint64_t RandomStream::identityOf(std::string_view name)
{
    std::uint64_t hash = kNameHashBasis;
    for (const char c : name) {
        // Through unsigned char, bytes from 0x80 up hash alike whether the platform's char is
        // signed or not.
        hash ^= static_cast<unsigned char>(c);
        hash *= kNameHashPrime;
    }
    return hash;
}

std::uint64_t RandomStream::mix(std::uint64_t first, std::uint64_t second)
{
    // Only `first` is mixed beforehand, so the order of the arguments matters.
    return splitMix(splitMix(first) ^ second);
}

std::uint64_t RandomStream::splitMix(std::uint64_t value)
{
    value += kGoldenGamma;
    value = (value ^ (value >> kFirstMixShift)) * kFirstMixMultiplier;
    value = (value ^ (value >> kSecondMixShift)) * kSecondMixMultiplier;
    return value ^ (value >> kLastMixShift);
}

RandomStream::Scope::Scope(RandomStream& stream) : Scope(stream, stream.identity) {}

RandomStream::Scope::Scope(RandomStream& stream, std::uint64_t identity)
{
    if (stream.identity != identity)
        stream.setIdentity(identity);
    InstanceRandom* parent = InstanceRandom::current();
    if (parent == nullptr)
        return;
    stream.follow(*parent);
    opened.emplace(stream.states);
}

} // namespace Vudarar
