#pragma once
// Small calls from the audio thread (or any thread) to the UI thread about one module:
// the message carries the module's address, its live serial and a 32-bit value, and the
// UI side runs the handler only while that module is still alive. Never allocates or waits.

#include "engine/model/VorPlugin.h"

#include <cstdint>

namespace Vor::ModuleUiMessages {

using Handler = void (*)(VorPlugin* module, std::uint32_t value);

// UI thread: the module joins (a fresh serial) or leaves the live list.
std::uint32_t enter(VorPlugin* module);
void leave(VorPlugin* module);
// UI thread: whether `module` is live under `serial`.
bool isLive(const VorPlugin* module, std::uint32_t serial);

namespace detail {
void* pack(std::uint32_t serial, std::uint32_t value);
VorPlugin* unpack(void* module, void* packed, std::uint32_t& value);
bool push(VorPlugin* module, void (*call)(void*, void*), void* packed, bool alwaysQueue);

template <Handler H>
void trampoline(void* module, void* packed)
{
    std::uint32_t value = 0;
    if (VorPlugin* live = unpack(module, packed, value))
        H(live, value);
}
} // namespace detail

// Any thread. On the UI thread (or without a host on the UI thread) H runs at once;
// otherwise it runs at the next drain of the host's UI ring. False when refused (full ring, no host).
template <Handler H>
bool post(VorPlugin* module, std::uint32_t serial, std::uint32_t value)
{
    return detail::push(module, &detail::trampoline<H>, detail::pack(serial, value), false);
}

// Any thread: always queued for the next drain of the host's UI ring, also on the UI thread.
template <Handler H>
bool postQueued(VorPlugin* module, std::uint32_t serial, std::uint32_t value)
{
    return detail::push(module, &detail::trampoline<H>, detail::pack(serial, value), true);
}

// A module's entry in the live list for the module's lifetime (construct and destroy on the UI thread).
class LiveEntry {
public:
    explicit LiveEntry(VorPlugin* module) : module(module), serial(enter(module)) {}
    ~LiveEntry() { leave(module); }
    LiveEntry(const LiveEntry&) = delete;
    LiveEntry& operator=(const LiveEntry&) = delete;

    std::uint32_t getSerial() const { return serial; }

private:
    VorPlugin* const module;
    const std::uint32_t serial;
};

} // namespace Vor::ModuleUiMessages
