#include "framework/voices/InstanceRandom.h"

#include "framework/voices/SharedRandom.h"

namespace Vudarar {
namespace {

// A plain pointer, so that the thread-local needs no constructor, and initial-exec keeps
// glibc from allocating the block on a thread's first access inside a dlopen'ed plug-in.
thread_local InstanceRandom* currentRandom __attribute__((tls_model("initial-exec"))) = nullptr;

} // namespace

InstanceRandom::InstanceRandom() : engineSeed(SharedRandom::kSeed), librarySeed(kLibrarySeed) { reset(); }

void InstanceRandom::reset()
{
    engineState = engineSeed;
    libraryState = librarySeed;
    ++generation;
}

void InstanceRandom::reseed(std::uint64_t engine, std::uint32_t library)
{
    engineSeed = engine;
    // Odd, so that the library's multiplicative law never reaches 0.
    librarySeed = (library & kLibraryStateMask) | 1u;
    reset();
}

InstanceRandom* InstanceRandom::current() { return currentRandom; }

InstanceRandom::Scope::Scope(InstanceRandom& random) : previous(currentRandom) { currentRandom = &random; }

InstanceRandom::Scope::~Scope() { currentRandom = previous; }

} // namespace Vudarar
