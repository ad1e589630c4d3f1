/*
 * Decides whether a heap call came through one loaded binary by walking the calling thread's stack
 * and looking for a return address inside that binary's range. Installing finds the range among
 * the loaded objects, publishes it in two atomics and then hands the predicate to the counting
 * allocator; uninstalling goes the other way round.
 */
#include "tools/felu-host/PluginHeapAttribution.h"

#include "tests/support/CountingAllocator.h"

#include <link.h>
#include <unwind.h>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace FeluHost {
namespace {

// The plug-in binary's loaded address range; empty while none is installed.
std::atomic<std::uintptr_t> codeStart { 0 };
std::atomic<std::uintptr_t> codeEnd { 0 };

struct Search {
    const std::string* name;
    std::uintptr_t start = 0, end = 0;
};

bool endsWith(const char* text, const std::string& suffix)
{
    const std::size_t length = std::strlen(text);
    return length >= suffix.size() && std::strcmp(text + length - suffix.size(), suffix.c_str()) == 0;
}

int findBinary(dl_phdr_info* info, std::size_t, void* data)
{
    auto& search = *static_cast<Search*>(data);
    if (info->dlpi_name == nullptr || ! endsWith(info->dlpi_name, *search.name))
        return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD)
            continue;
        // Segment addresses are relative to the load base. The range runs from the lowest start to
        // the highest end, so gaps between segments count as inside.
        const std::uintptr_t from = info->dlpi_addr + segment.p_vaddr;
        const std::uintptr_t to = from + segment.p_memsz;
        search.start = search.start == 0 ? from : std::min(search.start, from);
        search.end = std::max(search.end, to);
    }
    // A nonzero result ends dl_iterate_phdr, so the first binary whose path matches wins.
    return 1;
}

struct Walk {
    std::uintptr_t start, end;
    bool found = false;
};

_Unwind_Reason_Code visitFrame(_Unwind_Context* context, void* data)
{
    auto& walk = *static_cast<Walk*>(data);
    const auto ip = static_cast<std::uintptr_t>(_Unwind_GetIP(context));
    if (ip >= walk.start && ip < walk.end) {
        walk.found = true;
        // Any code but _URC_NO_REASON stops the backtrace, so one matching frame is enough.
        return _URC_END_OF_STACK;
    }
    return _URC_NO_REASON;
}

bool throughThePlugin()
{
    Walk walk { codeStart.load(std::memory_order_acquire), codeEnd.load(std::memory_order_acquire) };
    // With no range to compare against, every call counts.
    if (walk.start == walk.end)
        return true;
    _Unwind_Backtrace(&visitFrame, &walk);
    return walk.found;
}

} // namespace

bool PluginHeapAttribution::install(const std::string& binaryName)
{
    Search search { &binaryName };
    dl_iterate_phdr(&findBinary, &search);
    if (search.start == 0 || search.end <= search.start)
        return false;
    // The range goes in before the predicate, which would otherwise see an empty range and count
    // calls from everywhere.
    codeStart.store(search.start, std::memory_order_release);
    codeEnd.store(search.end, std::memory_order_release);
    Felu::Test::CountingAllocator::setAttribution(&throughThePlugin);
    return true;
}

void PluginHeapAttribution::uninstall()
{
    // The predicate goes first, for the same reason: clearing the range under it would make it
    // accept every call.
    Felu::Test::CountingAllocator::setAttribution(nullptr);
    codeStart.store(0, std::memory_order_release);
    codeEnd.store(0, std::memory_order_release);
}

} // namespace FeluHost
