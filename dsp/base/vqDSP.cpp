/*
 * Provides the default behaviour of a DSP module: it holds normalised parameter values beside
 * their descriptor table, reports changes to the observer and guards block processing against
 * non-finite samples. declareParameters sets up the table and the value array that the other
 * parameter methods rely on. processFinite wraps the virtual process and falls back on prepare
 * with the stored stream record when the output has diverged.
 */
#include "dsp/base/vqDSP.h"

#include "dsp/base/math/NonFiniteSamples.h"
#include "dsp/blocks/InstanceDescriptors.h"
#include "framework/platform/DebugAssert.h"

#include <algorithm>
#include <cstring>

namespace Ysk::Z5M {

namespace {
constexpr const char* kIndexRule = "parameter indexes stay within 0 .. numTotal - 1";
} // namespace

void vqDSP::release()
{
    // Must come before the delete, which also destroys the observer; the module has to be created
    // with new and not touched afterwards.
    if (observer != nullptr)
        observer->notify(this, ObserverEvent::kReleased, -1, nullptr, 0, 0.0f);
    delete this;
}

bool vqDSP::prepare(vqStreamInfo* info)
{
    // Only the pointer is kept, so the record must outlive its use here; null leaves the earlier
    // one in place.
    if (info != nullptr)
        streamInfo = info;
    return true;
}

void vqDSP::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (flags == nullptr || (*flags & ProcessFlags::kOutputsInvalid) == 0)
        return;
    *flags &= ~ProcessFlags::kOutputsInvalid;
    if (streamInfo == nullptr || out == nullptr || numFrames <= 0)
        return;
    const int channels = std::min(streamInfo->numOutputs, kMaxClearedOutputs);
    for (int channel = 0; channel < channels; ++channel)
        std::fill_n(out[channel] + offset, numFrames, 0.0f);
}

void vqDSP::processFinite(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                          std::int64_t offset, int numInputs, int numOutputs)
{
    // Runs before process so that a bad sample cannot enter the module's filter or delay state.
    if (numFrames > 0 && !NonFiniteSamples::allFinite(in, numInputs, numFrames, offset))
        nonFiniteInputs += static_cast<std::uint64_t>(NonFiniteSamples::silence(in, numInputs, numFrames, offset));
    process(in, out, numFrames, flags, offset);
    const std::uint64_t after = flags != nullptr ? *flags : 0;
    // Read after process, because the module may have changed the layout bits during the block.
    if (numOutputs == kOutputsOfLayout)
        numOutputs = ProcessFlags::channelsOfLayout(after);
    // A module that skipped the block left its outputs as they were.
    if (numFrames <= 0 || (after & ProcessFlags::kOutputSilent) != 0 ||
        NonFiniteSamples::allFinite(out, numOutputs, numFrames, offset))
        return;
    NonFiniteSamples::clear(out, numOutputs, numFrames, offset);
    // Before its first prepare a module has no state to clear.
    if (streamInfo != nullptr)
        prepare(streamInfo);
    // Counts blocks, not samples, and also those where no stream record was there to prepare with.
    ++nonFiniteResets;
}

void vqDSP::idle()
{
    if (observer != nullptr)
        observer->idle();
}

std::int64_t vqDSP::getNumParameters(int which)
{
    return which == 0 ? numVisible : numTotal;
}

std::int64_t vqDSP::findParameter(const char* id, int hint)
{
    if (id == nullptr || descriptors == nullptr || numTotal <= 0)
        return -1;
    // A correct hint matches on the first comparison. With 5 parameters and hint 3 the order is 3,
    // 4, 0, 1, 2; a hint out of range starts at 0.
    const std::int64_t start = hint >= 0 && hint < numTotal ? hint : 0;
    for (std::int64_t n = 0; n < numTotal; ++n) {
        const std::int64_t index = (start + n) % numTotal;
        const char* candidate = descriptors[index].id;
        if (candidate != nullptr && std::strcmp(candidate, id) == 0)
            return index;
    }
    return -1;
}

void vqDSP::setParameter(int index, float value)
{
    if (!holdsValue(index))
        return;
    // Stored before the notification, so an observer that reads the parameter back gets the new
    // value.
    storeValue(index, value);
    if (observer != nullptr)
        observer->notify(this, ObserverEvent::kParameterChanged, index, nullptr, 0, value);
}

std::uint32_t vqDSP::getParameterHint(int index)
{
    const vqParameterInfo* info = getParameterInfo(index);
    return info != nullptr ? info->hint : 0;
}

float vqDSP::getParameter(int index) { return holdsValue(index) ? readValue(index) : 0.0f; }

float vqDSP::reservedParameterQuery(int index, int* out)
{
    if (out != nullptr)
        *out = 0;
    return 0.0f;
}

void vqDSP::resetToDefaults()
{
    if (descriptors == nullptr)
        return;
    // Writes the values directly: neither setParameter overrides nor the observer hear of this
    // reset.
    const std::int64_t held = std::min(numTotal, valueCapacity);
    for (std::int64_t i = 0; i < held; ++i)
        storeValue(static_cast<int>(i), descriptors[i].defaultValue);
}

const vqParameterInfo* vqDSP::getParameterInfo(int index)
{
    // A descriptor switched for this instance wins over the shared table, also when defaults are
    // looked up through this method.
    if (instanceDescriptors != nullptr) {
        if (const vqParameterInfo* own = instanceDescriptors->find(index))
            return own;
    }
    if (descriptors == nullptr)
        return nullptr;
    FELU_DEBUG_ASSERT(index >= 0 && index < numTotal, kIndexRule);
    return descriptors + index;
}

void vqDSP::declareParameters(const vqParameterInfo* table, std::int64_t visible, std::int64_t total)
{
    descriptors = table;
    numVisible = visible;
    // Taken from the old total before it is overwritten. On the first call it is 0, so every value
    // is seeded; going from 10 to 14 parameters keeps 0..9 and seeds 10..13.
    const std::int64_t held = std::min(numTotal, valueCapacity);
    numTotal = total;
    if (total > valueCapacity) {
        auto grown = std::make_unique<float[]>(static_cast<std::size_t>(total));
        if (values != nullptr)
            std::copy_n(values.get(), held, grown.get());
        // Frees the old array, so no other thread may be reading values during a call that grows
        // them.
        values = std::move(grown);
        valueCapacity = total;
    }
    // A first call seeds every value; a later one keeps the values already held.
    for (std::int64_t i = held; i < total; ++i) {
        const vqParameterInfo* info = getParameterInfo(static_cast<int>(i));
        if (info != nullptr)
            storeValue(static_cast<int>(i), info->defaultValue);
    }
}

void vqDSP::resetParameterToDefault(int index)
{
    if (!holdsValue(index))
        return;
    const vqParameterInfo* info = getParameterInfo(index);
    if (info != nullptr)
        storeValue(index, info->defaultValue);
}

void vqDSP::applyStoredValues(std::int64_t end, std::int64_t first)
{
    // Goes through the virtual setParameter so that overrides recompute what they derive from each
    // value; the observer is notified for each stored one as well.
    for (std::int64_t i = first; i < end; ++i)
        setParameter(static_cast<int>(i), holdsValue(i) ? readValue(static_cast<int>(i)) : 0.0f);
}

} // namespace Ysk::Z5M
