/*
 * Keeps voices whose note is over until they can return to the pool. `add` lists a voice,
 * `collectRetired` polls the list without waiting, and `settle` is the blocking counterpart that
 * empties it.
 */
#include "engine/modules/sampler/voice/SamplerVoiceRetiring.h"

#include "engine/modules/sampler/streaming/SampleStreamerThread.h"
#include "engine/modules/sampler/voice/SamplerVoice.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace Vor {

void SamplerVoiceRetiring::reserve(std::size_t count)
{
    voices.reserve(count);
}

bool SamplerVoiceRetiring::add(SamplerVoice* voice)
{
    // A voice already listed counts as success, so it is stored once and later released to the
    // pool once.
    if (voice == nullptr || contains(voice))
        return true;
    // Growing the vector would allocate, so a full list refuses the voice.
    if (voices.size() == voices.capacity())
        return false;
    voices.push_back(voice);
    ++retired;
    return true;
}

bool SamplerVoiceRetiring::contains(const SamplerVoice* voice) const
{
    return std::find(voices.begin(), voices.end(), voice) != voices.end();
}

std::size_t SamplerVoiceRetiring::collectRetired(SamplerVoicePool& pool)
{
    std::size_t returned = 0;
    for (std::size_t i = 0; i < voices.size();) {
        SamplerVoice* voice = voices[i];
        // The hand-over is tried first, so even a busy voice gets rid of its parked references.
        if (voice->handOverParked() && !voice->isBusy()) {
            // The last entry fills the gap and `i` stays put to check it: removing A from A, B, C
            // leaves C, B.
            voices[i] = voices.back();
            voices.pop_back();
            pool.release(voice);
            ++returned;
        } else {
            ++i;
        }
    }
    return returned;
}

void SamplerVoiceRetiring::settle(SamplerVoicePool& pool)
{
    for (SamplerVoice* voice : voices) {
        // The audio thread, which wakes the streaming thread after each block, may be held
        // off (processing suspended): wake it here so the voice's reads can finish.
        while (voice->isBusy()) {
            SampleStreamerThread::wakeLiveIfPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(kSettleSleepMs));
        }
        voice->dropParked();
        pool.release(voice);
    }
    voices.clear();
}

} // namespace Vor
