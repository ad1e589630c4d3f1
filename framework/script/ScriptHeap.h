#pragma once
// One duktape heap with a capped, counting allocator, plus the binding state kept
// per heap: type records, prototypes, bound-function records and the identity
// table from native object to script object. Used on the UI thread only.

#include <duktape.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace Vudarar::Script {

namespace detail {
// Hidden-symbol keys: scripts cannot name them, and reads of them reach neither
// Proxy traps nor script getters.
inline constexpr char kNativePointerKey[] = "\xFF" "nativePointer";
inline constexpr char kTypeRecordKey[] = "\xFF" "nativeType";
inline constexpr char kFunctionRecordKey[] = "\xFF" "functionRecord";
} // namespace detail

// Script-side facts about one native class in one heap. Owned by the heap; the
// address is stored in every script object of the class, so it never moves.
struct TypeRecord {
    explicit TypeRecord(std::type_index nativeType) : type(nativeType) {}

    std::type_index type;
    const TypeRecord* base = nullptr;        // the script base class, if any
    void* (*toBase)(void*) = nullptr;        // converts a pointer of `type` to `base`
    void (*destroy)(void*) = nullptr;        // deletes a script-owned object of `type`
    void* prototype = nullptr;               // heap pointer, pinned in the stash
};

// Per-function data of a bound C function (member pointer, class record...).
struct FunctionRecord {
    virtual ~FunctionRecord() = default;
};

// Who deletes a native object created by a script constructor.
enum class Ownership {
    Native, // native code owns it and calls invalidate() before deleting it
    Script  // deleted when the script object is collected or the heap is destroyed
};

class Heap {
public:
    static constexpr std::size_t kDefaultMaxBytes = std::size_t { 128 } << 20;

    // Null when duktape cannot create the heap (for example, a cap too small).
    static std::unique_ptr<Heap> create(std::size_t maxBytes = kDefaultMaxBytes);

    // Ends a heap that may still be executing further up the stack: every native
    // object is detached from its script object at once; the heap itself is
    // destroyed now when idle, otherwise when the outermost protected entry returns.
    static void retire(std::unique_ptr<Heap> heap);

    ~Heap();
    Heap(const Heap&) = delete;
    Heap& operator=(const Heap&) = delete;

    duk_context* context() const { return ctx; }
    std::size_t bytesInUse() const { return usedBytes; }
    std::size_t maxBytes() const { return capBytes; }
    void setMaxBytes(std::size_t bytes) { capBytes = bytes; }
    bool isRunning() const { return entryDepth > 0; }

    // The heap a context belongs to; null for a null context or a foreign heap.
    static Heap* of(duk_context* ctx);

    // ---- Binding internals, used by ScriptBinding.h -------------------------

    struct IdentityKey {
        const void* address; // most-derived address of the native object
        std::type_index type; // its dynamic type
        bool operator==(const IdentityKey& other) const { return address == other.address && type == other.type; }
    };
    struct IdentityEntry {
        void* object = nullptr;             // heap pointer of the script object; null while being built
        std::uint32_t pin = 0;              // stash slot keeping it alive; 0 for script-owned objects
        void* stored = nullptr;             // native pointer as stored in the object
        const TypeRecord* record = nullptr; // record of `stored`
    };

    TypeRecord* findType(std::type_index type) noexcept;
    TypeRecord& ensureType(std::type_index type); // may throw std::bad_alloc

    template <typename Record>
    Record* keep(std::unique_ptr<Record> record)
    {
        Record* raw = record.get();
        functions.push_back(std::move(record));
        return raw;
    }

    IdentityEntry* findIdentity(const IdentityKey& key) noexcept;
    // Finds or adds the entry and its alias addresses; null when out of memory.
    IdentityEntry* claimIdentity(const IdentityKey& key, const TypeRecord* record, void* stored) noexcept;
    void forgetIdentity(const IdentityKey& key) noexcept;
    // Entries under which `address` of `type` is known (the address of any class
    // of the object's script chain).
    std::vector<IdentityKey> identitiesAt(const void* address, std::type_index type) const;

    // Keeps the value at `index` alive from the stash; may raise a duktape error.
    std::uint32_t pin(duk_context* context, duk_idx_t index);
    void unpin(duk_context* context, std::uint32_t slot);
    void* finalizerFunction() const { return finalizer; }
    bool isDestroying() const { return destroying; }

    // Counts protected entries from C++ so that a retired heap dies after the outermost.
    class EntryScope {
    public:
        explicit EntryScope(Heap* heap);
        ~EntryScope();
        EntryScope(const EntryScope&) = delete;
        EntryScope& operator=(const EntryScope&) = delete;

    private:
        Heap* heap;
    };

private:
    explicit Heap(std::size_t maxBytes);
    void detachAllNativeObjects() noexcept;

    struct IdentityKeyHash {
        std::size_t operator()(const IdentityKey& key) const noexcept;
    };

    static void* allocate(void* udata, duk_size_t size);
    static void* reallocate(void* udata, void* pointer, duk_size_t size);
    static void release(void* udata, void* pointer);
    static void fatal(void* udata, const char* message);
    static duk_ret_t initialise(duk_context* ctx, void* udata);

    duk_context* ctx = nullptr;
    std::size_t capBytes;
    std::size_t usedBytes = 0;
    int entryDepth = 0;
    bool retired = false;
    bool destroying = false;
    void* pins = nullptr;
    void* finalizer = nullptr;
    std::uint32_t nextPin = 1;
    std::unordered_map<std::type_index, std::unique_ptr<TypeRecord>> types;
    std::unordered_map<IdentityKey, IdentityEntry, IdentityKeyHash> identities;
    std::unordered_multimap<const void*, IdentityKey> aliases;
    std::vector<std::unique_ptr<FunctionRecord>> functions;
};

} // namespace Vudarar::Script
