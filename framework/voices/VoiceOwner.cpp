/*
 * Swaps a module's voice manager while other threads may be using it. A lease raises the user
 * count before it loads the pointer, and the replacing side exchanges the pointer before it reads
 * the count, so either the lease sees the new manager or the wait sees the lease.
 */
#include "framework/voices/VoiceOwner.h"

#include "framework/voices/VoiceManager.h"

#include <thread>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#include <immintrin.h>
#endif

namespace Vudarar {
namespace {

// Spins between yields while waiting for the users of a manager to leave.
constexpr int kSpinsBeforeYield = 64;

inline void pauseInstruction()
{
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
    _mm_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

} // namespace

VoiceOwner::~VoiceOwner() { replaceVoiceManager(nullptr); }

// A thread must not call this while it holds a lease on the same owner: the wait would spin on a
// count that cannot reach 0.
void VoiceOwner::replaceVoiceManager(std::unique_ptr<IVoiceManager> next)
{
    IVoiceManager* previous = exchangeVoiceManager(next.release());
    waitForVoiceManagerUsers();
    delete previous;
}

IVoiceManager* VoiceOwner::exchangeVoiceManager(IVoiceManager* next)
{
    return voiceManager.exchange(next, std::memory_order_seq_cst);
}

void VoiceOwner::waitForVoiceManagerUsers() const
{
    int spins = 0;
    while (voiceManagerUsers.load(std::memory_order_seq_cst) != 0) {
        pauseInstruction();
        if (++spins == kSpinsBeforeYield) {
            spins = 0;
            std::this_thread::yield();
        }
    }
}

VoiceManagerLease::VoiceManagerLease(const VoiceOwner* owner) : owner(owner)
{
    if (owner == nullptr)
        return;
    // Count first, pointer second: the other way round, the manager could be deleted between the
    // load and the increment.
    owner->voiceManagerUsers.fetch_add(1, std::memory_order_seq_cst);
    manager = owner->voiceManager.load(std::memory_order_seq_cst);
}

VoiceManagerLease::~VoiceManagerLease()
{
    // Release order puts the lease's work on the manager before the delete that follows the wait.
    if (owner != nullptr)
        owner->voiceManagerUsers.fetch_sub(1, std::memory_order_release);
}

} // namespace Vudarar
