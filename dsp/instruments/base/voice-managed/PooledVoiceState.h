#pragma once
// The state an instrument keeps in a pooled voice block, after the Z5Voice header the pool and
// the patch own. Blocks come back holding whatever the last user (any instrument) left in them,
// so a voice taken gets its whole state built anew; and a pool whose blocks are too small for
// the state is refused once, at attach, with one log line. Audio thread, except the check.

#include "dsp/host/Z5Voice.h"
#include "dsp/host/Z5VoiceRegistry.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

namespace Ysk::Z5M {

// True when the registry's pool holds blocks of at least stateBytes after the header; otherwise
// false with one log line naming the instrument. No registry or pool: false without a line.
bool pooledVoiceBlocksFit(Z5VoiceRegistry* registry, std::size_t blockBytes, const char* instrument);

template <typename State>
struct PooledVoiceState {
    static_assert(std::is_trivially_destructible_v<State>, "the pool never destroys the state");
    static constexpr std::size_t kOffset = (sizeof(Z5Voice) + alignof(State) - 1) / alignof(State) * alignof(State);
    static constexpr std::size_t kBlockBytes = kOffset + sizeof(State);

    static bool fits(Z5VoiceRegistry* registry, const char* instrument)
    {
        return pooledVoiceBlocksFit(registry, kBlockBytes, instrument);
    }
    // The state of a voice of a block that fits.
    static State* of(Z5Voice* voice) { return std::launder(reinterpret_cast<State*>(bytesOf(voice) + kOffset)); }
    // Builds a fresh state in the block, whatever it held.
    static State* reset(Z5Voice* voice) { return new (bytesOf(voice) + kOffset) State(); }

private:
    static unsigned char* bytesOf(Z5Voice* voice) { return reinterpret_cast<unsigned char*>(voice); }
};

} // namespace Ysk::Z5M
