/*
 * Keeps a mutex-guarded list of live modules and packs small messages so that they fit a
 * two-pointer callback. Each registration gets a new serial, and unpack returns the module only if
 * its address is still listed under the serial in the message.
 */
#include "engine/modules/midiplayers/ModuleUiMessages.h"

#include "framework/events/HostQueues.h"
#include "framework/events/LocalEvents.h"
#include "framework/platform/PlatformUtilities.h"

#include <map>
#include <mutex>

namespace Vor::ModuleUiMessages {
namespace {

static_assert(sizeof(void*) >= sizeof(std::uint64_t), "a message packs a serial and a value into one pointer");

constexpr unsigned kSerialShift = 32;
constexpr std::uint64_t kValueMask = 0xffffffffu;

std::mutex liveMutex;
std::map<const VorPlugin*, std::uint32_t> liveModules;
std::uint32_t lastSerial = 0;

} // namespace

std::uint32_t enter(VorPlugin* module)
{
    std::lock_guard<std::mutex> guard(liveMutex);
    // An address can be reused after a module is destroyed. The new serial keeps a message meant
    // for the old module from reaching its successor.
    const std::uint32_t serial = ++lastSerial;
    liveModules[module] = serial;
    return serial;
}

void leave(VorPlugin* module)
{
    std::lock_guard<std::mutex> guard(liveMutex);
    liveModules.erase(module);
}

bool isLive(const VorPlugin* module, std::uint32_t serial)
{
    std::lock_guard<std::mutex> guard(liveMutex);
    // The address serves only as a map key and is not dereferenced, so it may belong to a
    // destroyed module.
    const auto found = liveModules.find(module);
    return found != liveModules.end() && found->second == serial;
}

namespace detail {

void* pack(std::uint32_t serial, std::uint32_t value)
{
    // The serial takes the high half: serial 3 with value 5 becomes 0x0000000300000005.
    const std::uint64_t packed = (static_cast<std::uint64_t>(serial) << kSerialShift) | value;
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(packed));
}

VorPlugin* unpack(void* module, void* packed, std::uint32_t& value)
{
    const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(packed));
    value = static_cast<std::uint32_t>(bits & kValueMask);
    auto* live = static_cast<VorPlugin*>(module);
    return isLive(live, static_cast<std::uint32_t>(bits >> kSerialShift)) ? live : nullptr;
}

bool push(VorPlugin* module, void (*call)(void*, void*), void* packed, bool alwaysQueue)
{
    Vudarar::LocalEvents* owner = module != nullptr ? module->getOwner() : nullptr;
    Vudarar::IHostQueues* host = owner != nullptr ? owner->getHost() : nullptr;
    // Without a host there is no ring to queue on, so even an always-queued message is left to
    // runOnUiThread.
    if (!alwaysQueue || host == nullptr)
        return Vudarar::runOnUiThread(host, call, module, packed);
    return host->getUiCallbackQueue().enqueue(call, module, packed);
}

} // namespace detail
} // namespace Vor::ModuleUiMessages
