/*
 * Ties native addresses to script objects, installs bound functions and carries errors between C++
 * and duktape, beneath the header's templates. Native pointers go out through pushNative,
 * pushScriptOwned or bindConstructed, which meet in bindObject, and come back through
 * readNativeSlot, resolveThis and castTo. Type records, pins and identities live in the Heap found
 * from the context; the last described error sits in the duktape heap stash. Code that raises
 * duktape errors runs in a protected call or a trampoline's outer frame, and throwTopError turns a
 * caught error into a DukErrorException. A prototype must exist before members are installed on
 * it.
 */
#include "framework/script/ScriptBinding.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace Vudarar::Script {

namespace detail {

namespace {

// The stash holds one error at a time, with its serial beside it, so a newer error replaces the
// older one.
constexpr char kLastErrorKey[] = "lastError";
constexpr char kLastErrorSerialKey[] = "lastErrorSerial";
constexpr const char* kNativeFileName = "native";
constexpr const char* kNoAccessorMessage = "Property does not have getter or setter.";

// Starts at 1 because serial 0 means that no thrown value was kept.
std::atomic<std::uint64_t> nextErrorSerial { 1 };

struct ErrorNameCode {
    const char* name;
    int code;
};
constexpr ErrorNameCode kErrorCodes[] = {
    { "EvalError", DUK_ERR_EVAL_ERROR },   { "RangeError", DUK_ERR_RANGE_ERROR },
    { "ReferenceError", DUK_ERR_REFERENCE_ERROR }, { "SyntaxError", DUK_ERR_SYNTAX_ERROR },
    { "TypeError", DUK_ERR_TYPE_ERROR },   { "URIError", DUK_ERR_URI_ERROR },
};

// Matches the exact name only. A script-defined "MyError" is not in the table, so its replacement
// is raised as a plain Error that keeps the message but loses the name.
int errorCodeForName(const std::string& name) noexcept
{
    for (const auto& entry : kErrorCodes) {
        if (name == entry.name)
            return entry.code;
    }
    return DUK_ERR_ERROR;
}

// Stands in for whichever half of an accessor property was not given, so reading a write-only
// property raises the same error as assigning a read-only one.
duk_ret_t noAccessor(duk_context* ctx)
{
    return duk_error(ctx, DUK_ERR_TYPE_ERROR, "%s", kNoAccessorMessage);
}

// Creates the prototype of a record that has none yet; raises on failure.
void ensurePrototype(duk_context* ctx, Heap& heap, TypeRecord& record)
{
    if (record.prototype)
        return;
    duk_push_object(ctx);
    // A heap pointer does not keep its object alive, so the pin must come before the pop or the
    // garbage collector could free the prototype. If pinning raises, record.prototype is still
    // null and a later call starts afresh.
    heap.pin(ctx, -1);
    record.prototype = duk_get_heapptr(ctx, -1);
    duk_pop(ctx);
}

// Its callers run inside duktape calls, where a C++ exception must not unwind through duktape's
// own frames. They turn the null into a RangeError.
TypeRecord* ensureTypeNoThrow(Heap& heap, std::type_index type) noexcept
{
    try {
        return &heap.ensureType(type);
    } catch (...) {
        return nullptr;
    }
}

// Builds the script object for a native object on top of the stack (or binds
// `thisIndex`), entering it in the identity table. Raises on failure.
void bindObject(duk_context* ctx, Heap& heap, const Heap::IdentityKey& key, const TypeRecord* record, void* stored,
                duk_idx_t objectIndex, Ownership ownership)
{
    // Claimed before the script object is touched: if this fails, the object has neither a type
    // record nor a native pointer.
    Heap::IdentityEntry* entry = heap.claimIdentity(key, record, stored);
    if (!entry)
        duk_error(ctx, DUK_ERR_RANGE_ERROR, "out of memory");
    if (entry->object) {
        // A stale object left at this address without invalidation: detach it.
        duk_push_heapptr(ctx, entry->object);
        duk_push_pointer(ctx, nullptr);
        duk_put_prop_literal(ctx, -2, kNativePointerKey);
        duk_pop(ctx);
        heap.unpin(ctx, entry->pin);
        entry->object = nullptr;
        entry->pin = 0;
    }
    // The pushes below would shift a relative index such as -1, so it is made absolute first.
    const duk_idx_t object = duk_normalize_index(ctx, objectIndex);
    duk_push_pointer(ctx, const_cast<TypeRecord*>(record));
    duk_put_prop_literal(ctx, object, kTypeRecordKey);
    std::uint32_t pin = 0;
    // A script-owned object stays collectable and gets a finalizer instead of a pin; a pin would
    // keep it from being collected. A native-owned object is pinned so that it, and properties
    // scripts put on it, last until invalidation.
    if (ownership == Ownership::Script) {
        duk_push_heapptr(ctx, heap.finalizerFunction());
        duk_set_finalizer(ctx, object);
    } else {
        pin = heap.pin(ctx, object);
    }
    // The native pointer goes in after the steps that can raise. If one of them fails, the object
    // still reads as detached and entry->object is still null, so lookups treat the identity as
    // unbound.
    duk_push_pointer(ctx, stored);
    duk_put_prop_literal(ctx, object, kNativePointerKey);
    entry->object = duk_get_heapptr(ctx, object);
    entry->pin = pin;
}

struct DescribeRequest {
    std::uint64_t serial;
};

// Pushes exactly one string. A missing property becomes "", while a getter that throws raises out
// to the protected call around describeError.
void pushPropertyText(duk_context* ctx, duk_idx_t error, const char* key)
{
    duk_get_prop_string(ctx, error, key);
    if (duk_is_undefined(ctx, -1)) {
        duk_pop(ctx);
        duk_push_string(ctx, "");
    } else {
        duk_safe_to_string(ctx, -1);
    }
}

// [error] -> [text, name, message, stack]; keeps the error for re-raising.
duk_ret_t describeError(duk_context* ctx, void* udata)
{
    const DescribeRequest* request = static_cast<const DescribeRequest*>(udata);
    // duk_safe_call opens no new stack frame, so the error is found from the top and not at index
    // 0.
    const duk_idx_t error = duk_get_top_index(ctx);
    duk_push_heap_stash(ctx);
    duk_dup(ctx, error);
    duk_put_prop_literal(ctx, -2, kLastErrorKey);
    // Stored as a double, which represents serials exactly up to 2^53.
    duk_push_number(ctx, static_cast<duk_double_t>(request->serial));
    duk_put_prop_literal(ctx, -2, kLastErrorSerialKey);
    duk_pop(ctx);

    duk_dup(ctx, error);
    duk_safe_to_string(ctx, -1);
    if (duk_is_error(ctx, error)) {
        pushPropertyText(ctx, error, "name");
        pushPropertyText(ctx, error, "message");
        pushPropertyText(ctx, error, "stack");
    } else {
        duk_push_string(ctx, "");
        // For a thrown non-Error the stack is [text, ""] here, so -2 is the text and becomes the
        // message. `throw "bad"` gives text "bad", name "", message "bad" and stack "".
        duk_dup(ctx, -2);
        duk_push_string(ctx, "");
    }
    return 4;
}

// Uses the explicit length, so embedded zero characters survive. A value that is not a string
// gives an empty result.
std::string stringAt(duk_context* ctx, duk_idx_t index)
{
    duk_size_t length = 0;
    const char* text = duk_get_lstring(ctx, index, &length);
    return text ? std::string(text, length) : std::string();
}

struct EvalRequest {
    const char* text;
    std::size_t length;
};

duk_ret_t evaluateText(duk_context* ctx, void* udata)
{
    const EvalRequest* request = static_cast<const EvalRequest*>(udata);
    duk_eval_lstring(ctx, request->text, request->length);
    // The conversion can run a script's toString, so it happens inside the protected call. If that
    // toString throws, duk_safe_to_string yields the text of its error instead of raising.
    duk_safe_to_string(ctx, -1);
    return 1;
}

struct InvalidateRequest {
    void* object;
    std::uint32_t pin;
    Heap* heap;
};

// Clears only the pointer and leaves the type record, which is how an argument check tells a dead
// native object ("invalid native object.") from a plain one ("missing type_info").
duk_ret_t detachObject(duk_context* ctx, void* udata)
{
    const InvalidateRequest* request = static_cast<const InvalidateRequest*>(udata);
    duk_push_heapptr(ctx, request->object);
    duk_push_pointer(ctx, nullptr);
    duk_put_prop_literal(ctx, -2, kNativePointerKey);
    duk_pop(ctx);
    request->heap->unpin(ctx, request->pin);
    return 0;
}

} // namespace

// Formats into the fixed buffer, cutting the message at 1023 characters plus the terminator. No
// allocation is needed, so it also works when memory has run out.
bool Failure::raise(int code, const char* format, ...) noexcept
{
    kind = FailureKind::Raise;
    errorCode = code;
    serial = 0;
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    return false;
}

bool Failure::rethrow(const DukErrorException& error) noexcept
{
    // Called first because raise() resets kind and serial. The code and text it fills in are the
    // fallback when the kept value can no longer be raised.
    raise(errorCodeForName(error.name()), "%s", error.message().c_str());
    kind = FailureKind::Rethrow;
    serial = error.serial();
    return false;
}

bool Failure::throwTop() noexcept
{
    kind = FailureKind::ThrowTop;
    return false;
}

// Must run after the inner frame's C++ objects are gone, since each path leaves by longjmp.
void raiseFailure(duk_context* ctx, const Failure& failure)
{
    if (failure.kind == FailureKind::ThrowTop)
        duk_throw(ctx);
    // The kept value is raised again only if no later error has replaced it. With serial 7 in the
    // failure and 8 in the stash, a new error is built from the code and text; with 7 in both,
    // scripts catch the very object they threw.
    if (failure.kind == FailureKind::Rethrow && failure.serial != 0) {
        duk_push_heap_stash(ctx);
        duk_get_prop_literal(ctx, -1, kLastErrorSerialKey);
        // An absent serial reads as NaN, which equals nothing, so an empty stash also leads to the
        // fallback.
        const bool same = duk_get_number(ctx, -1) == static_cast<duk_double_t>(failure.serial);
        duk_pop(ctx);
        if (same) {
            duk_get_prop_literal(ctx, -1, kLastErrorKey);
            duk_throw(ctx);
        }
        duk_pop(ctx);
    }
    duk_error_raw(ctx, failure.errorCode, kNativeFileName, 0, "%s", failure.text);
    std::abort(); // duk_error_raw never returns
}

void raiseTypeError(duk_context* ctx, const char* message)
{
    duk_error_raw(ctx, DUK_ERR_TYPE_ERROR, kNativeFileName, 0, "%s", message);
    std::abort(); // duk_error_raw never returns
}

// Expects the offending result on top of the stack, since its type name goes into the message.
void raiseResultType(duk_context* ctx, const char* expected)
{
    duk_error_raw(ctx, DUK_ERR_TYPE_ERROR, kNativeFileName, 0, "Return value: expected %s, got %s", expected,
                  typeName(ctx, -1));
    std::abort(); // duk_error_raw never returns
}

// Symbols share duktape's string type and need the extra test. An index past the end of the stack
// counts as "undefined", like an argument left out.
const char* typeName(duk_context* ctx, duk_idx_t index) noexcept
{
    switch (duk_get_type(ctx, index)) {
    case DUK_TYPE_UNDEFINED:
    case DUK_TYPE_NONE:
        return "undefined";
    case DUK_TYPE_NULL:
        return "null";
    case DUK_TYPE_BOOLEAN:
        return "boolean";
    case DUK_TYPE_NUMBER:
        return "number";
    case DUK_TYPE_STRING:
        return duk_is_symbol(ctx, index) ? "symbol" : "string";
    case DUK_TYPE_OBJECT:
        return "object";
    case DUK_TYPE_BUFFER:
        return "buffer";
    case DUK_TYPE_POINTER:
        return "pointer";
    case DUK_TYPE_LIGHTFUNC:
        return "lightfunc";
    default:
        return "unknown";
    }
}

// Answers null when the running function has no hidden record pointer; the trampoline turns that
// into a TypeError.
const void* currentFunctionRecord(duk_context* ctx)
{
    duk_push_current_function(ctx);
    duk_get_prop_literal(ctx, -1, kFunctionRecordKey);
    const void* record = duk_get_pointer(ctx, -1);
    duk_pop_2(ctx);
    return record;
}

// Property reads can run getters or Proxy traps and so can raise. That is why the outer frame does
// this before any C++ argument exists. Non-objects leave both fields null.
void readNativeSlot(duk_context* ctx, duk_idx_t index, NativeSlot& slot)
{
    slot.pointer = nullptr;
    slot.record = nullptr;
    if (!duk_is_object(ctx, index))
        return;
    duk_get_prop_literal(ctx, index, kNativePointerKey);
    slot.pointer = duk_get_pointer(ctx, -1);
    duk_pop(ctx);
    duk_get_prop_literal(ctx, index, kTypeRecordKey);
    slot.record = static_cast<const TypeRecord*>(duk_get_pointer(ctx, -1));
    duk_pop(ctx);
}

// Finds the address of `this` as the class the method was registered for. For a PanelItem method
// called on a Knob, the walk starts at Knob's record, converts the pointer with Knob's toBase,
// then matches PanelItem. Null means a plain or detached object, or a class outside the chain.
void* resolveThis(duk_context* ctx, const TypeRecord* self)
{
    duk_push_this(ctx);
    NativeSlot slot {};
    readNativeSlot(ctx, -1, slot);
    duk_pop(ctx);
    if (!slot.pointer || !slot.record)
        return nullptr;
    const void* pointer = slot.pointer;
    for (const TypeRecord* r = slot.record; r; r = r->base) {
        if (r == self)
            return const_cast<void*>(pointer);
        if (!r->toBase)
            break;
        // The pointer and the record must move up together: with multiple inheritance a base part
        // can have a different address.
        pointer = r->toBase(const_cast<void*>(pointer));
    }
    return nullptr;
}

// The same walk as resolveThis, but matched by C++ type, because an argument knows its target
// class and not its record. Makes no duktape calls, so the inner frame may use it.
void* castTo(const TypeRecord* record, void* pointer, std::type_index target) noexcept
{
    for (const TypeRecord* r = record; r; r = r->base) {
        if (r->type == target)
            return pointer;
        if (!r->toBase)
            break;
        pointer = r->toBase(pointer);
    }
    return nullptr;
}

// Pushes the one script object of a native object, creating it on first use. Later pushes find it
// in the identity table, so scripts can compare objects with === and keep their own properties on
// them.
void pushNative(duk_context* ctx, const NativeIdentity& identity)
{
    Heap* heap = Heap::of(ctx);
    if (!heap)
        duk_error(ctx, DUK_ERR_ERROR, "context has no binding state");
    const Heap::IdentityKey key { identity.mostDerived, identity.dynamicType };
    if (const Heap::IdentityEntry* entry = heap->findIdentity(key); entry && entry->object) {
        duk_push_heapptr(ctx, entry->object);
        return;
    }
    // The prototype of the dynamic class, else that of the declared class.
    TypeRecord* record = heap->findType(identity.dynamicType);
    // `stored` must point to the class that `record` describes, because toBase casts from that
    // class. The most-derived address goes with the dynamic class; the fallback to the declared
    // class switches both.
    void* stored = const_cast<void*>(identity.mostDerived);
    if (!record || !record->prototype) {
        record = ensureTypeNoThrow(*heap, identity.declaredType);
        if (!record)
            duk_error(ctx, DUK_ERR_RANGE_ERROR, "out of memory");
        ensurePrototype(ctx, *heap, *record);
        stored = identity.declaredPointer;
    }
    duk_push_object(ctx);
    duk_push_heapptr(ctx, record->prototype);
    duk_set_prototype(ctx, -2);
    bindObject(ctx, *heap, key, record, stored, -1, Ownership::Native);
}

// Like pushNative, but the script object is collectable and the identity is keyed by the declared
// class. An object already in the table is returned without calling `retain`, so each script
// object holds a single reference.
void pushScriptOwned(duk_context* ctx, const NativeIdentity& identity, void (*destroy)(void*), void (*retain)(void*))
{
    Heap* heap = Heap::of(ctx);
    if (!heap)
        duk_error(ctx, DUK_ERR_ERROR, "context has no binding state");
    const Heap::IdentityKey key { identity.declaredPointer, identity.declaredType };
    if (const Heap::IdentityEntry* entry = heap->findIdentity(key); entry && entry->object) {
        duk_push_heapptr(ctx, entry->object);
        return;
    }
    TypeRecord* record = ensureTypeNoThrow(*heap, identity.declaredType);
    if (!record)
        duk_error(ctx, DUK_ERR_RANGE_ERROR, "out of memory");
    ensurePrototype(ctx, *heap, *record);
    // Kept on the type record and therefore shared by the whole class, not set for one object.
    record->destroy = destroy;
    duk_push_object(ctx);
    duk_push_heapptr(ctx, record->prototype);
    duk_set_prototype(ctx, -2);
    bindObject(ctx, *heap, key, record, identity.declaredPointer, -1, Ownership::Script);
    // Runs last, because bindObject may raise and a reference taken before it would then never be
    // given back.
    if (retain != nullptr)
        retain(identity.declaredPointer);
}

// Needs no prototype step: `new` has already given `this` the prototype that
// installConstructorProtected put on the constructor.
void bindConstructed(duk_context* ctx, duk_idx_t thisIndex, const NativeIdentity& identity,
                     const TypeRecord* record, Ownership ownership)
{
    Heap* heap = Heap::of(ctx);
    if (!heap)
        duk_error(ctx, DUK_ERR_ERROR, "context has no binding state");
    const Heap::IdentityKey key { identity.mostDerived, identity.dynamicType };
    bindObject(ctx, *heap, key, record, identity.declaredPointer, thisIndex, ownership);
}

// Lets the trampoline's inner frame bind under duk_safe_call. If binding raises, the unique_ptr
// there still owns the native object and deletes it. thisIndex stays valid because the protected
// function shares the caller's stack frame.
duk_ret_t attachConstructed(duk_context* ctx, void* udata)
{
    const AttachRequest* request = static_cast<const AttachRequest*>(udata);
    bindConstructed(ctx, request->thisIndex, request->identity, request->record, request->ownership);
    return 0;
}

void lookupMethod(duk_context* ctx, const char* name)
{
    // [object] -> [function, object]
    duk_get_prop_string(ctx, -1, name);
    if (duk_is_undefined(ctx, -1))
        duk_error(ctx, DUK_ERR_TYPE_ERROR, "Method does not exist");
    if (!duk_is_callable(ctx, -1))
        duk_error(ctx, DUK_ERR_TYPE_ERROR, "Property is not callable");
    // duk_call_method expects the function below its `this` value, with the arguments pushed after
    // both.
    duk_swap_top(ctx, -2);
}

void lookupGlobalFunction(duk_context* ctx, const char* name)
{
    duk_get_global_string(ctx, name);
    if (duk_is_undefined(ctx, -1))
        duk_error(ctx, DUK_ERR_TYPE_ERROR, "Method does not exist");
    if (!duk_is_callable(ctx, -1))
        duk_error(ctx, DUK_ERR_TYPE_ERROR, "Property is not callable");
}

// Forgets the identities recorded for this address and detaches their script objects. It reports
// nothing, because destructors call it.
void invalidateNative(duk_context* ctx, const void* address, std::type_index type) noexcept
{
    Heap* heap = Heap::of(ctx);
    if (!heap)
        return;
    std::vector<Heap::IdentityKey> keys;
    try {
        // The keys are collected beforehand, since the loop removes entries from the table it
        // would otherwise be walking.
        keys = heap->identitiesAt(address, type);
    } catch (...) {
        return;
    }
    for (const auto& key : keys) {
        const Heap::IdentityEntry* entry = heap->findIdentity(key);
        if (!entry || !entry->object)
            continue;
        // Object and pin are copied out so that nothing reads the entry once it is forgotten.
        // Forgetting comes before the duktape call, so a new native object at the same address
        // does not find the old script object.
        InvalidateRequest request { entry->object, entry->pin, heap };
        heap->forgetIdentity(key);
        if (heap->isDestroying() || !duk_check_stack(ctx, 4))
            continue;
        duk_safe_call(ctx, &detachObject, &request, 0, 1);
        // One slot is requested, so one value is left on success and on error alike, and a single
        // pop balances the stack.
        duk_pop(ctx);
    }
}

// Throws a C++ exception, so call it from the C++ side only; code inside a protected call uses
// Heap::of and raises a duktape error instead.
Heap& requireHeap(duk_context* ctx)
{
    Heap* heap = Heap::of(ctx);
    if (!heap)
        throw std::logic_error("script context was not created by Script::Heap");
    return *heap;
}

// Registering a class repeatedly returns the same record. The prototype is tested separately
// because an earlier call may have made the record and then failed to create the prototype.
TypeRecord& ensureClass(duk_context* ctx, std::type_index type)
{
    Heap& heap = requireHeap(ctx);
    TypeRecord& record = heap.ensureType(type);
    if (!record.prototype) {
        struct Request {
            Heap* heap;
            TypeRecord* record;
        } request { &heap, &record };
        Heap::EntryScope scope(&heap);
        // duk_safe_call takes a plain function pointer, so the lambda captures nothing and its
        // data travels through `request`.
        protectedCall(
            ctx,
            [](duk_context* c, void* udata) -> duk_ret_t {
                Request* r = static_cast<Request*>(udata);
                ensurePrototype(c, *r->heap, *r->record);
                return 0;
            },
            &request, 0);
    }
    return record;
}

// Both prototypes must already exist, which setBaseClass ensures by calling ensureClass for each
// class.
void linkPrototypes(duk_context* ctx, const TypeRecord& derived, const TypeRecord& base)
{
    // Rejects a base whose own chain leads back to `derived`. If Knob is based on PanelItem and
    // PanelItem is then based on Knob, the walk goes from Knob to PanelItem, which is `derived`,
    // and throws. A class named as its own base fails at the first step.
    for (const TypeRecord* r = &base; r; r = r->base) {
        if (r == &derived)
            throw std::logic_error("script base classes form a cycle");
    }
    struct Request {
        void* derived;
        void* base;
    } request { derived.prototype, base.prototype };
    Heap::EntryScope scope(&requireHeap(ctx));
    protectedCall(
        ctx,
        [](duk_context* c, void* udata) -> duk_ret_t {
            Request* r = static_cast<Request*>(udata);
            duk_push_heapptr(c, r->derived);
            duk_push_heapptr(c, r->base);
            duk_set_prototype(c, -2);
            duk_pop(c);
            return 0;
        },
        &request, 0);
}

namespace {

// Carries registration data through the void pointer of a protected call. It borrows `name` and
// the records; the records must outlive the installed function, which keeps their raw address.
struct InstallRequest {
    void* target; // prototype, or null for the global object
    const char* name;
    duk_c_function function;
    duk_idx_t argumentCount;
    const FunctionRecord* record;
    duk_c_function setter;
    const FunctionRecord* setterRecord;
};

// Leaves one function on the stack. The hidden record pointer is how the shared trampoline code
// later learns which native function to call.
void pushBoundFunction(duk_context* ctx, duk_c_function function, duk_idx_t argumentCount,
                       const FunctionRecord* record)
{
    if (!function) {
        duk_push_c_function(ctx, &noAccessor, 1);
        return;
    }
    duk_push_c_function(ctx, function, argumentCount);
    duk_push_pointer(ctx, const_cast<FunctionRecord*>(record));
    duk_put_prop_literal(ctx, -2, kFunctionRecordKey);
}

duk_ret_t installFunctionProtected(duk_context* ctx, void* udata)
{
    const InstallRequest* request = static_cast<const InstallRequest*>(udata);
    if (request->target)
        duk_push_heapptr(ctx, request->target);
    else
        duk_push_global_object(ctx);
    pushBoundFunction(ctx, request->function, request->argumentCount, request->record);
    duk_put_prop_string(ctx, -2, request->name);
    duk_pop(ctx);
    return 0;
}

duk_ret_t installPropertyProtected(duk_context* ctx, void* udata)
{
    const InstallRequest* request = static_cast<const InstallRequest*>(udata);
    duk_push_heapptr(ctx, request->target);
    duk_push_string(ctx, request->name);
    pushBoundFunction(ctx, request->function, 0, request->record);
    pushBoundFunction(ctx, request->setter, 1, request->setterRecord);
    // The stack is [target, name, getter, setter], which puts the target at -4; duk_def_prop
    // removes the three above it. FORCE lets a repeated registration replace a property that is
    // not configurable.
    duk_def_prop(ctx, -4,
                 DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_HAVE_SETTER | DUK_DEFPROP_SET_CONFIGURABLE
                     | DUK_DEFPROP_SET_ENUMERABLE | DUK_DEFPROP_FORCE);
    duk_pop(ctx);
    return 0;
}

duk_ret_t installConstructorProtected(duk_context* ctx, void* udata)
{
    const InstallRequest* request = static_cast<const InstallRequest*>(udata);
    duk_push_global_object(ctx);
    pushBoundFunction(ctx, request->function, request->argumentCount, request->record);
    duk_push_heapptr(ctx, request->target);
    // From [global, constructor, prototype], the copy becomes prototype.constructor, then the
    // prototype becomes constructor.prototype, and what remains is stored under the global name.
    duk_dup(ctx, -2);
    duk_put_prop_literal(ctx, -2, "constructor");
    duk_put_prop_literal(ctx, -2, "prototype");
    duk_put_prop_string(ctx, -2, request->name);
    duk_pop(ctx);
    return 0;
}

} // namespace

// A null `owner` selects the global object, which is how registerFunction uses it.
void installFunction(duk_context* ctx, const TypeRecord* owner, const char* name, duk_c_function function,
                     duk_idx_t argumentCount, const FunctionRecord* record)
{
    InstallRequest request { owner ? owner->prototype : nullptr, name, function, argumentCount, record, nullptr,
                             nullptr };
    Heap::EntryScope scope(&requireHeap(ctx));
    protectedCall(ctx, &installFunctionProtected, &request, 0);
}

void installProperty(duk_context* ctx, const TypeRecord& owner, const char* name, duk_c_function getter,
                     const FunctionRecord* getterRecord, duk_c_function setter, const FunctionRecord* setterRecord)
{
    InstallRequest request { owner.prototype, name, getter, 0, getterRecord, setter, setterRecord };
    Heap::EntryScope scope(&requireHeap(ctx));
    protectedCall(ctx, &installPropertyProtected, &request, 0);
}

void installConstructor(duk_context* ctx, const TypeRecord& type, const char* name, duk_c_function function,
                        duk_idx_t argumentCount, const FunctionRecord* record)
{
    InstallRequest request { type.prototype, name, function, argumentCount, record, nullptr, nullptr };
    Heap::EntryScope scope(&requireHeap(ctx));
    protectedCall(ctx, &installConstructorProtected, &request, 0);
}

// Leaves the stack as it found it, whether it returns or throws. Results are dropped, so a caller
// that needs a value passes it out through `udata` or calls duk_safe_call itself, as evaluate
// does.
void protectedCall(duk_context* ctx, duk_safe_call_function function, void* udata, duk_idx_t returnCount)
{
    // With no return slot duktape would drop the error value: always keep one.
    const duk_idx_t slots = returnCount > 0 ? returnCount : 1;
    if (!duk_check_stack(ctx, kCallStackReserve))
        throwMessage("out of memory");
    if (duk_safe_call(ctx, function, udata, 0, slots) != DUK_EXEC_SUCCESS) {
        // A failed call still fills the requested slots: with 3 slots the stack is [error,
        // undefined, undefined], and popping 2 leaves the error on top for throwTopError.
        duk_pop_n(ctx, slots - 1); // the error sits in the first slot
        throwTopError(ctx);
    }
    duk_pop_n(ctx, slots);
}

// Takes the error off the stack, then throws. Reading it may run script getters, so that is done
// in a second protected call; if that fails, or the stack cannot grow, a fixed out-of-memory error
// with serial 0 replaces it.
void throwTopError(duk_context* ctx)
{
    DescribeRequest request { nextErrorSerial.fetch_add(1) };
    if (!duk_check_stack(ctx, 8)) {
        duk_pop(ctx);
        throw DukErrorException("RangeError: out of memory", "RangeError", "out of memory", "");
    }
    if (duk_safe_call(ctx, &describeError, &request, 1, 4) != DUK_EXEC_SUCCESS) {
        duk_pop_n(ctx, 4);
        throw DukErrorException("RangeError: out of memory", "RangeError", "out of memory", "");
    }
    std::string text, name, message, stack;
    // Copying may throw bad_alloc, and the four strings have to leave the duktape stack in that
    // case too.
    try {
        text = stringAt(ctx, -4);
        name = stringAt(ctx, -3);
        message = stringAt(ctx, -2);
        stack = stringAt(ctx, -1);
    } catch (...) {
        duk_pop_n(ctx, 4);
        throw;
    }
    duk_pop_n(ctx, 4);
    throw DukErrorException(std::move(text), std::move(name), std::move(message), std::move(stack), request.serial);
}

// For failures found in C++ where no script value was thrown: the serial stays 0, so a rethrow
// builds a new error.
void throwMessage(const char* message)
{
    throw DukErrorException(std::string("Error: ") + message, "Error", message, "");
}

} // namespace detail

// A null context is reported as a DukErrorException, whereas a context without a Heap makes
// requireHeap throw std::logic_error.
std::string evaluate(duk_context* ctx, const std::string& text)
{
    if (!ctx)
        detail::throwMessage("No script context");
    Heap::EntryScope scope(&detail::requireHeap(ctx));
    detail::EvalRequest request { text.data(), text.size() };
    if (!duk_check_stack(ctx, detail::kCallStackReserve))
        detail::throwMessage("out of memory");
    // On failure the single slot holds the thrown value, which throwTopError consumes, so no pop
    // is needed on this path.
    if (duk_safe_call(ctx, &detail::evaluateText, &request, 0, 1) != DUK_EXEC_SUCCESS)
        detail::throwTopError(ctx);
    std::string result;
    try {
        result = detail::stringAt(ctx, -1);
    } catch (...) {
        duk_pop(ctx);
        throw;
    }
    duk_pop(ctx);
    return result;
}

} // namespace Vudarar::Script
