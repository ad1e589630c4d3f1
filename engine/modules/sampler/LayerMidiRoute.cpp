/*
 * Packs each MIDI message and the slot's current generation into one pointer-sized argument, which
 * deliver() unpacks on the audio thread and passes on only while the generation still matches.
 * close() makes older messages stale and waits out a delivery in progress. The queued count
 * decides when a slot may be deleted, and slots that must wait sit in a list shared by all routes,
 * guarded by its mutex.
 */
#include "engine/modules/sampler/LayerMidiRoute.h"

#include "engine/model/VorPlugin.h"
#include "framework/events/HostQueues.h"
#include "framework/threading/ReaderCount.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace Sampler {
namespace {

static_assert(sizeof(std::uintptr_t) >= 8, "a queued message packs three MIDI bytes and a 32-bit generation");

// Status takes bits 0 to 7, note 8 to 15, velocity 16 to 23 and generation 32 to 63: status 0x90,
// note 60, velocity 100 in generation 2 pack to 0x200643C90.
constexpr int kGenerationShift = 32;
constexpr std::uintptr_t kByteMask = 0xff;
constexpr std::int32_t kMaxDataByte = 127;

// Slots whose route has gone while messages of theirs were still queued; each is freed on the
// UI thread once the audio thread has delivered (and dropped) the last of them.
struct RetiredSlots {
    std::mutex mutex;
    std::vector<std::unique_ptr<LayerMidiRoute::Slot>> slots;

    // Frees the slots nothing refers to any more; the caller holds the mutex.
    void sweep()
    {
        slots.erase(std::remove_if(slots.begin(), slots.end(),
                                   [](const std::unique_ptr<LayerMidiRoute::Slot>& slot) {
                                       return slot->queued.load(std::memory_order_seq_cst) == 0;
                                   }),
                    slots.end());
    }
};

RetiredSlots& retiredSlots()
{
    static RetiredSlots retired;
    return retired;
}

} // namespace

void LayerMidiRoute::retireSlot(Slot* slot)
{
    RetiredSlots& retired = retiredSlots();
    std::lock_guard<std::mutex> lock(retired.mutex);
    retired.sweep();
    if (slot->queued.load(std::memory_order_seq_cst) == 0) {
        delete slot;
        return;
    }
    retired.slots.emplace_back(slot);
}

std::size_t LayerMidiRoute::getNumRetiredSlots()
{
    RetiredSlots& retired = retiredSlots();
    std::lock_guard<std::mutex> lock(retired.mutex);
    retired.sweep();
    return retired.slots.size();
}

LayerMidiRoute::LayerMidiRoute() : slot(new Slot()) {}

LayerMidiRoute::~LayerMidiRoute()
{
    close();
    retireSlot(slot);
}

bool LayerMidiRoute::post(Vudarar::LocalEvents* owner, VorPlugin* layer, std::uint8_t status, std::int32_t note,
                          std::int32_t velocity)
{
    if (layer == nullptr)
        return false;
    // Closing before the new layer is stored gives messages meant for the previous layer an older
    // generation, so they cannot reach the new one.
    if (slot->layer.load(std::memory_order_seq_cst) != layer) {
        close();
        slot->layer.store(layer, std::memory_order_seq_cst);
    }
    const std::uint32_t generation = slot->generation.load(std::memory_order_seq_cst);
    const auto packed = static_cast<std::uintptr_t>(status)
        | (static_cast<std::uintptr_t>(std::clamp(note, 0, kMaxDataByte)) << 8)
        | (static_cast<std::uintptr_t>(std::clamp(velocity, 0, kMaxDataByte)) << 16)
        | (static_cast<std::uintptr_t>(generation) << kGenerationShift);
    // Counted before queueing, because the message may be delivered at once and its decrement
    // would wrap the unsigned count below zero.
    slot->queued.fetch_add(1, std::memory_order_seq_cst);
    if (Vudarar::runOnAudioThread(owner, &LayerMidiRoute::deliver, slot, reinterpret_cast<void*>(packed)))
        return true;
    slot->queued.fetch_sub(1, std::memory_order_seq_cst);
    return false;
}

void LayerMidiRoute::close()
{
    slot->generation.fetch_add(1, std::memory_order_seq_cst);
    slot->layer.store(nullptr, std::memory_order_seq_cst);
    // The wait comes last: a delivery entering from here on sees the new generation, and one
    // already inside finishes first.
    waitForReaders(slot->readers);
}

void LayerMidiRoute::deliver(void* target, void* packed)
{
    auto* route = static_cast<Slot*>(target);
    const auto bits = reinterpret_cast<std::uintptr_t>(packed);
    {
        // Registered before the layer is loaded, so close() cannot return between that load and
        // the use of the pointer.
        ReaderScope reading(route->readers);
        VorPlugin* layer = route->layer.load(std::memory_order_seq_cst);
        if (route->generation.load(std::memory_order_seq_cst) == static_cast<std::uint32_t>(bits >> kGenerationShift)
            && layer != nullptr) {
            const unsigned char bytes[3] = { static_cast<unsigned char>(bits & kByteMask),
                                             static_cast<unsigned char>((bits >> 8) & kByteMask),
                                             static_cast<unsigned char>((bits >> 16) & kByteMask) };
            layer->processMidiEvent(bytes);
        }
    }
    // The last touch of the slot: a retired one may be freed from here on.
    route->queued.fetch_sub(1, std::memory_order_seq_cst);
}

} // namespace Sampler
