/*
 * Compares the pool's block size with what an instrument needs and logs both sizes when the blocks
 * fall short.
 */
#include "dsp/instruments/base/voice-managed/PooledVoiceState.h"

#include "dsp/host/Z5Log.h"
#include "dsp/host/Z5VoiceManager.h"

namespace Ysk::Z5M {

bool pooledVoiceBlocksFit(Z5VoiceRegistry* registry, std::size_t blockBytes, const char* instrument)
{
    Z5VoiceManager* pool = registry != nullptr ? registry->getVoiceManager() : nullptr;
    if (pool == nullptr)
        return false;
    // blockBytes already counts the header and the alignment padding, so an exact match fits.
    if (pool->getBlockSize() >= blockBytes)
        return true;
    Z5Log(0, "%s: voice blocks of %llu bytes are smaller than its %llu; it plays no notes", instrument,
          static_cast<unsigned long long>(pool->getBlockSize()), static_cast<unsigned long long>(blockBytes));
    return false;
}

} // namespace Ysk::Z5M
