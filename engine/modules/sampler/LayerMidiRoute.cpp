#include "engine/modules/sampler/LayerMidiRoute.h"

#include "engine/model/VorPlugin.h"
#include "framework/events/HostQueues.h"
#include "framework/threading/ReaderCount.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <vector>

namespace Sampler {
namespace {

static_assert(sizeof(std::uintptr_t) >= 8, "a queued message packs three MIDI bytes and a 32-bit generation");

constexpr int kGenerationShift = 32;
constexpr std::uintptr_t kByteMask = 0xff;
constexpr std::int32_t kMaxDataByte = 127;

// The slots of every route; a deque keeps their addresses as it grows. Released slots are
// handed out again and never freed, so a message still queued always finds its slot.
struct SlotStore {
    std::mutex mutex;
    std::deque<LayerMidiRoute::Slot> slots;
    std::vector<LayerMidiRoute::Slot*> released;
};

SlotStore& slotStore()
{
    static SlotStore store;
    return store;
}

} // namespace

LayerMidiRoute::Slot* LayerMidiRoute::acquireSlot()
{
    SlotStore& store = slotStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    if (!store.released.empty()) {
        Slot* reused = store.released.back();
        store.released.pop_back();
        return reused;
    }
    return &store.slots.emplace_back();
}

void LayerMidiRoute::releaseSlot(Slot* released)
{
    SlotStore& store = slotStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    store.released.push_back(released);
}

LayerMidiRoute::LayerMidiRoute() : slot(acquireSlot()) {}

LayerMidiRoute::~LayerMidiRoute()
{
    close();
    releaseSlot(slot);
}

bool LayerMidiRoute::post(Vudarar::LocalEvents* owner, VorPlugin* layer, std::uint8_t status, std::int32_t note,
                          std::int32_t velocity)
{
    if (layer == nullptr)
        return false;
    if (slot->layer.load(std::memory_order_seq_cst) != layer) {
        close();
        slot->layer.store(layer, std::memory_order_seq_cst);
    }
    const std::uint32_t generation = slot->generation.load(std::memory_order_seq_cst);
    const auto packed = static_cast<std::uintptr_t>(status)
        | (static_cast<std::uintptr_t>(std::clamp(note, 0, kMaxDataByte)) << 8)
        | (static_cast<std::uintptr_t>(std::clamp(velocity, 0, kMaxDataByte)) << 16)
        | (static_cast<std::uintptr_t>(generation) << kGenerationShift);
    return Vudarar::runOnAudioThread(owner, &LayerMidiRoute::deliver, slot, reinterpret_cast<void*>(packed));
}

void LayerMidiRoute::close()
{
    slot->generation.fetch_add(1, std::memory_order_seq_cst);
    slot->layer.store(nullptr, std::memory_order_seq_cst);
    waitForReaders(slot->readers);
}

void LayerMidiRoute::deliver(void* target, void* packed)
{
    auto* route = static_cast<Slot*>(target);
    const auto bits = reinterpret_cast<std::uintptr_t>(packed);
    ReaderScope reading(route->readers);
    if (route->generation.load(std::memory_order_seq_cst) != static_cast<std::uint32_t>(bits >> kGenerationShift))
        return;
    VorPlugin* layer = route->layer.load(std::memory_order_seq_cst);
    if (layer == nullptr)
        return;
    const unsigned char bytes[3] = { static_cast<unsigned char>(bits & kByteMask),
                                     static_cast<unsigned char>((bits >> 8) & kByteMask),
                                     static_cast<unsigned char>((bits >> 16) & kByteMask) };
    layer->processMidiEvent(bytes);
}

} // namespace Sampler
