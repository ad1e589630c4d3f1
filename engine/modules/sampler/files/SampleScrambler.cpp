#include "engine/modules/sampler/files/SampleScrambler.h"

#include "engine/content/ContentConfig.h"
#include "framework/voices/SharedRandom.h"

namespace Vor {

namespace {

constexpr int kDrawShift = 16;
constexpr std::uint32_t kDrawMask = 0xFFFFu;
// States whose low word is this small are skipped.
constexpr std::uint32_t kLowestAcceptedState = 0xFFFFu;

} // namespace

std::uint32_t SampleScrambler::deriveKey(std::uint32_t seed)
{
    if (seed == 0)
        return 0;
    return (seed ^ ContentConfig::kSampleScrambleMixFirst) * seed * (seed ^ ContentConfig::kSampleScrambleMixSecond);
}

SampleScrambler::Values SampleScrambler::draw()
{
    for (;;) {
        const auto state = static_cast<std::uint32_t>(Vudarar::sharedRandomState.nextState());
        const std::uint32_t seed = (state >> kDrawShift) & kDrawMask;
        const std::uint32_t key = deriveKey(seed);
        if (key != 0 && state > kLowestAcceptedState)
            return { seed, key };
    }
}

void SampleScrambler::apply(void* data, std::size_t samples, std::uint32_t bits, std::uint32_t key)
{
    if (key == 0)
        return;
    auto* bytes = static_cast<std::uint8_t*>(data);
    const std::uint8_t k0 = static_cast<std::uint8_t>(key);
    const std::uint8_t k1 = static_cast<std::uint8_t>(key >> 8);
    const std::uint8_t k2 = static_cast<std::uint8_t>(key >> 16);
    const std::uint8_t k3 = static_cast<std::uint8_t>(key >> 24);
    switch (bits) {
    case 8:
        for (std::size_t i = 0; i < samples; ++i)
            bytes[i] ^= k0;
        break;
    case 16:
        for (std::size_t i = 0; i < samples; ++i) {
            bytes[2 * i] ^= k0;
            bytes[2 * i + 1] ^= k1;
        }
        break;
    case 24:
        for (std::size_t i = 0; i < samples; ++i) {
            bytes[3 * i] ^= k0;
            bytes[3 * i + 1] ^= k1;
            bytes[3 * i + 2] ^= k2;
        }
        break;
    case 32:
        for (std::size_t i = 0; i < samples; ++i) {
            bytes[4 * i] ^= k0;
            bytes[4 * i + 1] ^= k1;
            bytes[4 * i + 2] ^= k2;
            bytes[4 * i + 3] ^= k3;
        }
        break;
    default:
        break;
    }
}

} // namespace Vor
