/*
 * Frees a part's module and memory, mirrors its parameters as entries, and prepares a faded-out
 * module again.
 */
#include "dsp/host/Z5PartSlot.h"

#include <thread>

namespace Ysk::Z5M {

Z5PartSlot::~Z5PartSlot()
{
    if (module != nullptr)
        module->release();
    delete[] name;
    delete[] parameterEntries;
}

void Z5PartSlot::buildParameters()
{
    const std::int64_t visible = module != nullptr ? module->getNumParameters(0) : 0;
    const int count = visible > 0 ? static_cast<int>(visible) : 0;
    delete[] parameterEntries;
    parameterCount = count;
    // A missing module or a zero count still gives two entries; 3 visible parameters give 5, with
    // mute at 3 and solo at 4. New entries start with empty assignment chains.
    parameterEntries = new Z5ParameterEntry[static_cast<std::size_t>(count + kPseudoParameters)];
    for (int i = 0; i < count; ++i)
        parameterEntries[i].value = module->getParameter(i);
    // Taken from the slot's flags, so a rebuild keeps mute and solo.
    parameterEntries[count].value = mute ? 1.0f : 0.0f;
    parameterEntries[count + 1].value = solo ? 1.0f : 0.0f;
}

bool Z5PartSlot::resetIfFadedOut()
{
    std::uint32_t expected = kFadedOut;
    if (module == nullptr || !runState.compare_exchange_strong(expected, kResetting, std::memory_order_seq_cst))
        return false;
    // A call the audio thread began before the claim ends first; later ones see the claim.
    while (audioCalls.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
    module->prepare(nullptr);
    runState.store(kReady, std::memory_order_release);
    return true;
}

} // namespace Ysk::Z5M
