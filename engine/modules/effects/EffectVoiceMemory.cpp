/*
 * Turns computed lengths into frame counts and sizes voice buffers, so that a refusal gives an
 * empty buffer, a false result and one alert instead of an exception.
 */
#include "engine/modules/effects/EffectVoiceMemory.h"

#include "framework/platform/AlertService.h"

#include <fmt/format.h>

#include <cmath>
#include <new>
#include <stdexcept>

namespace Vor {

std::size_t EffectVoiceMemory::framesOf(double frames)
{
    if (!std::isfinite(frames) || !(frames > 0.0))
        return 0;
    // Clamped before the cast, because converting a double outside the target's range is
    // undefined. Smaller values lose their fraction: 441.9 gives 441.
    if (frames >= static_cast<double>(kMaxFrames))
        return kMaxFrames;
    return static_cast<std::size_t>(frames);
}

bool EffectVoiceMemory::resize(std::vector<float>& buffer, std::size_t frames)
{
    if (frames <= frameLimit) {
        try {
            buffer.resize(frames, 0.0f);
            return true;
        } catch (const std::bad_alloc&) {
        } catch (const std::length_error&) {
        }
    }
    // Swapping with a temporary gives the old storage back, which clear() would not do.
    std::vector<float>().swap(buffer);
    reportRefusal(frames);
    return false;
}

bool EffectVoiceMemory::assignZeros(std::vector<float>& buffer, std::size_t frames)
{
    return assign(buffer, frames, 0.0f, frames);
}

void EffectVoiceMemory::reportRefusal(std::size_t frames)
{
    // The exchange lets just the first caller through, even if several arrive together.
    if (reported.exchange(true, std::memory_order_relaxed))
        return;
    Vudarar::AlertRequest alert;
    alert.title = moduleName;
    alert.message = fmt::format("Not enough memory for a buffer of {} samples: the effect passes its input through.",
                                frames);
    alert.kind = Vudarar::AlertKind::Caution;
    Vudarar::AlertService::get()->show(alert);
}

} // namespace Vor
