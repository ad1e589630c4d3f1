/*
 * Runs a duktape heap behind an allocator that charges each block against a byte cap, and keeps
 * the table that ties native objects to their script objects. Heap::create() builds the object
 * first, because duktape receives its address as allocator udata and Heap::of() later recovers it
 * from any context. Script-side references live in the heap stash: pinned objects stay alive
 * there, while script-owned objects carry pin 0 and leave through their finalizer. The identity
 * table has a second index, the aliases, holding the addresses an object has as each class of its
 * chain, so both must change together. Calls that can raise a duktape error during setup and
 * detaching run inside duk_safe_call.
 */
#include "framework/script/ScriptHeap.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>

namespace Vudarar::Script {

namespace {

constexpr char kPinsKey[] = "pins";
constexpr char kFinalizerKey[] = "finalizer";

// Every block carries its payload size so that the heap can count what it holds.
struct alignas(std::max_align_t) BlockHeader {
    // Payload bytes only. With a 16-byte header, a 100-byte request adds 116 to usedBytes, and
    // releasing it subtracts the same 116.
    std::size_t size;
};

BlockHeader* headerOf(void* payload)
{
    return static_cast<BlockHeader*>(payload) - 1;
}

// Finalizer of script-owned objects: deletes the native object once.
duk_ret_t finalizeScriptOwned(duk_context* ctx)
{
    // Both hidden properties are read before anything changes. A null pointer means the object was
    // detached or already finalized, so there is nothing left to delete.
    duk_get_prop_literal(ctx, 0, detail::kNativePointerKey);
    void* pointer = duk_get_pointer(ctx, -1);
    duk_pop(ctx);
    duk_get_prop_literal(ctx, 0, detail::kTypeRecordKey);
    const TypeRecord* record = static_cast<const TypeRecord*>(duk_get_pointer(ctx, -1));
    duk_pop(ctx);
    if (!pointer || !record || !record->destroy)
        return 0;

    // Cleared before destroy() so that a second run of the finalizer stops at the null check above
    // instead of deleting twice.
    duk_push_pointer(ctx, nullptr);
    duk_put_prop_literal(ctx, 0, detail::kNativePointerKey);
    if (Heap* heap = Heap::of(ctx)) {
        const Heap::IdentityKey key { pointer, record->type };
        const Heap::IdentityEntry* entry = heap->findIdentity(key);
        // The entry is dropped only if it still names this very script object; another object may
        // hold the same key. This happens before destroy(), because forgetIdentity() passes the
        // stored native pointer through toBase.
        if (entry && entry->object == duk_get_heapptr(ctx, 0))
            heap->forgetIdentity(key);
    }
    record->destroy(pointer);
    return 0;
}

struct DetachRequest {
    // Both pointers are borrowed from detachAllNativeObjects(). The vector stays in that frame, so
    // a duktape error leaving detachObjects() skips no destructor.
    Heap* heap;
    const std::vector<std::pair<void*, std::uint32_t>>* objects;
};

duk_ret_t detachObjects(duk_context* ctx, void* udata)
{
    const DetachRequest* request = static_cast<const DetachRequest*>(udata);
    for (std::size_t i = 0; i < request->objects->size(); ++i) {
        duk_push_heapptr(ctx, (*request->objects)[i].first);
        duk_push_pointer(ctx, nullptr);
        duk_put_prop_literal(ctx, -2, detail::kNativePointerKey);
        duk_pop(ctx);
        // Unpinning comes last: once the value is off the stack, the pin may be the only thing
        // keeping the object alive.
        request->heap->unpin(ctx, (*request->objects)[i].second);
    }
    return 0;
}

} // namespace

Heap::Heap(std::size_t maxBytes) : capBytes(maxBytes) {}

std::unique_ptr<Heap> Heap::create(std::size_t maxBytes)
{
    std::unique_ptr<Heap> heap(new Heap(maxBytes));
    heap->ctx = duk_create_heap(&Heap::allocate, &Heap::reallocate, &Heap::release, heap.get(), &Heap::fatal);
    if (!heap->ctx)
        return nullptr;
    // The stash setup allocates and may hit the cap, so it runs protected. On failure the
    // unique_ptr destroys the half-built heap, including the duktape heap if there is one.
    if (!duk_check_stack(heap->ctx, 4) || duk_safe_call(heap->ctx, &Heap::initialise, heap.get(), 0, 1) != DUK_EXEC_SUCCESS)
        return nullptr;
    duk_pop(heap->ctx);
    return heap;
}

duk_ret_t Heap::initialise(duk_context* ctx, void* udata)
{
    Heap* heap = static_cast<Heap*>(udata);
    duk_push_heap_stash(ctx);
    duk_push_bare_object(ctx);
    // The raw heap pointer is taken before the put, which pops the value. It stays valid because
    // the stash then references the object.
    heap->pins = duk_get_heapptr(ctx, -1);
    duk_put_prop_literal(ctx, -2, kPinsKey);
    // Two arguments match what duktape passes to a finalizer: the object at index 0 and a flag for
    // heap destruction.
    duk_push_c_function(ctx, &finalizeScriptOwned, 2);
    heap->finalizer = duk_get_heapptr(ctx, -1);
    duk_put_prop_literal(ctx, -2, kFinalizerKey);
    duk_pop(ctx);
    return 0;
}

Heap::~Heap()
{
    // Set first because duk_destroy_heap() runs the remaining finalizers. They still use the type
    // records and identities, which as members outlive this body.
    destroying = true;
    if (ctx)
        duk_destroy_heap(ctx);
}

void Heap::retire(std::unique_ptr<Heap> heap)
{
    if (!heap)
        return;
    // Detaching comes before the idle test, so scripts still on the stack lose their native
    // pointers immediately even when destruction has to wait.
    heap->detachAllNativeObjects();
    if (heap->entryDepth > 0) {
        heap->retired = true;
        heap.release(); // deleted by the outermost EntryScope
    }
}

void Heap::detachAllNativeObjects() noexcept
{
    try {
        // Collected before the entries are erased, since the script object and its pin are
        // recorded only there. An entry with pin 7 is detached and dropped; one with pin 0 and an
        // object stays for its finalizer.
        std::vector<std::pair<void*, std::uint32_t>> objects;
        for (const auto& item : identities) {
            if (item.second.object && item.second.pin != 0)
                objects.emplace_back(item.second.object, item.second.pin);
        }
        for (auto it = identities.begin(); it != identities.end();) {
            if (it->second.pin != 0 || !it->second.object)
                it = identities.erase(it);
            else
                ++it;
        }
        // Aliases are rebuilt from the surviving entries. claimIdentity() finds each key already
        // present, so it inserts nothing into the map being iterated. All of this finishes before
        // duktape is called, as a collection there can run finalizers that erase entries.
        aliases.clear();
        for (const auto& item : identities)
            claimIdentity(item.first, item.second.record, item.second.stored);
        DetachRequest request { this, &objects };
        if (duk_check_stack(ctx, 4) && duk_safe_call(ctx, &detachObjects, &request, 0, 1) == DUK_EXEC_SUCCESS)
            duk_pop(ctx);
        else
            duk_pop(ctx);
    } catch (...) {
        // Out of memory while retiring: the heap is going away in any case.
    }
}

Heap* Heap::of(duk_context* ctx)
{
    if (!ctx)
        return nullptr;
    duk_memory_functions functions {};
    duk_get_memory_functions(ctx, &functions);
    // The address of allocate() serves as the mark of a heap made here; only then is udata known
    // to point to a Heap.
    if (functions.alloc_func != &Heap::allocate)
        return nullptr;
    return static_cast<Heap*>(functions.udata);
}

void* Heap::allocate(void* udata, duk_size_t size)
{
    Heap* heap = static_cast<Heap*>(udata);
    const std::size_t total = sizeof(BlockHeader) + size;
    // The first test catches size_t wrap-around when the header is added. The cap covers headers
    // as well as payloads.
    if (total < size || heap->usedBytes + total > heap->capBytes)
        return nullptr;
    auto* header = static_cast<BlockHeader*>(std::malloc(total));
    if (!header)
        return nullptr;
    header->size = size;
    heap->usedBytes += total;
    return header + 1;
}

void* Heap::reallocate(void* udata, void* pointer, duk_size_t size)
{
    if (!pointer)
        return allocate(udata, size);
    if (size == 0) {
        release(udata, pointer);
        return nullptr;
    }
    Heap* heap = static_cast<Heap*>(udata);
    BlockHeader* header = headerOf(pointer);
    const std::size_t oldSize = header->size;
    const std::size_t total = sizeof(BlockHeader) + size;
    // Only growth is held to the cap, so shrinking works even after setMaxBytes() has gone below
    // current use. Growing 100 to 150 bytes charges 50, as the header is already counted. On
    // failure the old block and the count stay unchanged.
    if (total < size || (size > oldSize && heap->usedBytes + (size - oldSize) > heap->capBytes))
        return nullptr;
    auto* moved = static_cast<BlockHeader*>(std::realloc(header, total));
    if (!moved)
        return nullptr;
    moved->size = size;
    heap->usedBytes = heap->usedBytes - oldSize + size;
    return moved + 1;
}

void Heap::release(void* udata, void* pointer)
{
    if (!pointer)
        return;
    Heap* heap = static_cast<Heap*>(udata);
    BlockHeader* header = headerOf(pointer);
    heap->usedBytes -= sizeof(BlockHeader) + header->size;
    std::free(header);
}

void Heap::fatal(void*, const char* message)
{
    // Reached only through a bug: nothing runs outside a protected call.
    std::fprintf(stderr, "Script engine fatal error: %s\n", message ? message : "(no message)");
    std::fflush(stderr);
    std::abort();
}

TypeRecord* Heap::findType(std::type_index type) noexcept
{
    const auto it = types.find(type);
    return it == types.end() ? nullptr : it->second.get();
}

TypeRecord& Heap::ensureType(std::type_index type)
{
    // The record sits behind a unique_ptr, so its address survives rehashing. If the allocation
    // throws, the slot stays null, findType() reports null, and the next call fills it.
    auto& slot = types[type];
    if (!slot)
        slot = std::make_unique<TypeRecord>(type);
    return *slot;
}

std::size_t Heap::IdentityKeyHash::operator()(const IdentityKey& key) const noexcept
{
    constexpr std::size_t kMix = static_cast<std::size_t>(0x9E3779B97F4A7C15ull);
    // The type takes part because an object and its first member can share an address. Equal
    // hashes do no harm; operator== decides.
    return std::hash<const void*>()(key.address) ^ (key.type.hash_code() * kMix);
}

Heap::IdentityEntry* Heap::findIdentity(const IdentityKey& key) noexcept
{
    const auto it = identities.find(key);
    return it == identities.end() ? nullptr : &it->second;
}

Heap::IdentityEntry* Heap::claimIdentity(const IdentityKey& key, const TypeRecord* record, void* stored) noexcept
{
    try {
        // An existing entry keeps its object and pin and gets only a new record and stored
        // pointer.
        IdentityEntry& entry = identities.try_emplace(key).first->second;
        entry.record = record;
        entry.stored = stored;
        const auto addAlias = [this, &key](const void* address) {
            const auto range = aliases.equal_range(address);
            for (auto it = range.first; it != range.second; ++it) {
                if (it->second == key)
                    return;
            }
            aliases.emplace(address, key);
        };
        addAlias(key.address);
        const void* address = stored;
        // Walks the script chain, converting the pointer at each step. If the object is stored at
        // 0x1000 and its base lies at 0x1010, both become aliases of the key; equal addresses are
        // added once.
        for (const TypeRecord* r = record; r; r = r->base) {
            addAlias(address);
            if (!r->base || !r->toBase)
                break;
            address = r->toBase(const_cast<void*>(address));
        }
        return &entry;
    } catch (...) {
        return nullptr;
    }
}

void Heap::forgetIdentity(const IdentityKey& key) noexcept
{
    const auto it = identities.find(key);
    if (it == identities.end())
        return;
    const auto dropAlias = [this, &key](const void* address) {
        const auto range = aliases.equal_range(address);
        for (auto a = range.first; a != range.second; ++a) {
            if (a->second == key) {
                aliases.erase(a);
                return;
            }
        }
    };
    dropAlias(key.address);
    // Repeats the walk of claimIdentity() to reach the same addresses. The entry goes last because
    // its stored pointer and record drive the walk.
    const void* address = it->second.stored;
    for (const TypeRecord* r = it->second.record; r; r = r->base) {
        dropAlias(address);
        if (!r->base || !r->toBase)
            break;
        address = r->toBase(const_cast<void*>(address));
    }
    identities.erase(it);
}

std::vector<Heap::IdentityKey> Heap::identitiesAt(const void* address, std::type_index type) const
{
    std::vector<IdentityKey> found;
    const auto range = aliases.equal_range(address);
    for (auto a = range.first; a != range.second; ++a) {
        const auto entry = identities.find(a->second);
        if (entry == identities.end() || !entry->second.object)
            continue;
        // Sharing an address is not enough: the type must also fit, either as the key itself or as
        // the class reached at that address. The result holds copies of keys, so callers may
        // forget entries while looping over it.
        bool matches = a->second.address == address && a->second.type == type;
        const void* cast = entry->second.stored;
        for (const TypeRecord* r = entry->second.record; r && !matches; r = r->base) {
            matches = r->type == type && cast == address;
            if (!r->base || !r->toBase)
                break;
            cast = r->toBase(const_cast<void*>(cast));
        }
        if (matches)
            found.push_back(a->second);
    }
    return found;
}

std::uint32_t Heap::pin(duk_context* context, duk_idx_t index)
{
    // Made absolute first, since pushing the pins object would shift a relative index such as -1.
    const duk_idx_t absolute = duk_normalize_index(context, index);
    // Slot 0 means "not pinned", so the counter skips it after wrapping past 4294967295.
    if (nextPin == 0)
        nextPin = 1;
    const std::uint32_t slot = nextPin++;
    duk_push_heapptr(context, pins);
    duk_dup(context, absolute);
    duk_put_prop_index(context, -2, slot);
    duk_pop(context);
    return slot;
}

void Heap::unpin(duk_context* context, std::uint32_t slot)
{
    if (slot == 0)
        return;
    duk_push_heapptr(context, pins);
    duk_del_prop_index(context, -1, slot);
    duk_pop(context);
}

Heap::EntryScope::EntryScope(Heap* owner) : heap(owner)
{
    if (heap)
        ++heap->entryDepth;
}

Heap::EntryScope::~EntryScope()
{
    // With nested scopes the depth goes 2, 1, 0, and only the last one deletes a retired heap.
    // Nothing may touch the heap after that scope ends.
    if (heap && --heap->entryDepth == 0 && heap->retired)
        delete heap;
}

} // namespace Vudarar::Script
