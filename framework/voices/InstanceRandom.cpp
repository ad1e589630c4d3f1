#include "framework/voices/InstanceRandom.h"

#include "framework/voices/SharedRandom.h"

namespace Vudarar {
namespace {

// A plain pointer, so that the thread-local needs no constructor, and initial-exec keeps
// glibc from allocating the block on a thread's first access inside a dlopen'ed plug-in.
thread_local InstanceRandom* currentRandom __attribute__((tls_model("initial-exec"))) = nullptr;

} // namespace

void InstanceRandom::reset()
{
    engineState = SharedRandom::kSeed;
    libraryState = kLibrarySeed;
}

InstanceRandom* InstanceRandom::current() { return currentRandom; }

InstanceRandom::Scope::Scope(InstanceRandom& random) : previous(currentRandom) { currentRandom = &random; }

InstanceRandom::Scope::~Scope() { currentRandom = previous; }

} // namespace Vudarar
