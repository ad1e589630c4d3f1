#pragma once
// A cancellable way to hand short MIDI messages from the UI thread to one layer on the audio
// thread through the host's audio queue. Owned by a sampler engine and used on the UI thread.

#include <atomic>
#include <cstddef>
#include <cstdint>

class VorPlugin;

namespace Vudarar {
class LocalEvents;
}

namespace Sampler {

class LayerMidiRoute {
public:
    LayerMidiRoute();
    // Closes the route, so nothing queued through it reaches its layer afterwards.
    ~LayerMidiRoute();

    LayerMidiRoute(const LayerMidiRoute&) = delete;
    LayerMidiRoute& operator=(const LayerMidiRoute&) = delete;

    // Queues `status note velocity` for `layer` at the next block (a new layer first closes
    // the route). False without a host or when the queue refused the message.
    bool post(Vudarar::LocalEvents* owner, VorPlugin* layer, std::uint8_t status, std::int32_t note,
              std::int32_t velocity);
    // Drops every message queued so far. Once it returns, the audio thread no longer
    // touches the layer through this route.
    void close();

    // Queued messages point at a slot, never at the layer: a new generation makes older
    // messages stale. A slot is freed with its route once none of its messages is queued;
    // otherwise it waits, closed, until the last one has been delivered.
    struct Slot {
        std::atomic<std::uint32_t> generation { 0 };
        std::atomic<VorPlugin*> layer { nullptr };
        std::atomic<std::uint64_t> readers { 0 };
        std::atomic<std::uint64_t> queued { 0 };
    };

    // Slots of routes gone while a message of theirs was queued, not yet freed (UI thread).
    static std::size_t getNumRetiredSlots();

private:
    static void retireSlot(Slot* slot);
    static void deliver(void* slot, void* packed);

    Slot* slot;
};

} // namespace Sampler
