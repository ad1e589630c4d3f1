#pragma once
// Binding of native classes and functions to duktape scripts: registration,
// argument and result conversion, native object identity and calls into scripts.
// Everything here runs on the thread that owns the context (the UI thread).
//
// duktape raises errors by longjmp, which skips C++ destructors. Hence:
//  - every bound function is a two-level trampoline: an outer frame holding only
//    trivially destructible locals reads what may raise (`this`, hidden records),
//    then an inner noexcept C++ frame reads arguments with non-raising calls,
//    runs the native operation and pushes results inside duk_safe_call; the error
//    is raised by the outer frame only after the inner one has returned;
//  - every entry from C++ into duktape is a protected call; a failure becomes a
//    DukErrorException thrown after the call has returned.
//
// Usage (heap from Heap::create, ctx = heap->context()):
//   registerConstructor<Knob, std::string, int>(ctx, "Knob");
//   setBaseClass<Knob, PanelItem>(ctx);
//   registerMethod<PanelItem>(ctx, "getValue", &PanelItem::getValue);
//   registerProperty<PanelItem>(ctx, "name", &PanelItem::getName, &PanelItem::setName);
//   registerProperty<PanelItem>(ctx, "className", &PanelItem::getClassName); // read only
//   registerFunction(ctx, "debug", &debugPrint);
//   setGlobal(ctx, "window", rootItem);
//   std::string r = callMethod<std::string>(ctx, item, "whenClicked", 3);
//   invalidate(ctx, item); // before `item` is deleted

#include "framework/script/DukErrorException.h"
#include "framework/script/ScriptHeap.h"

#include <duktape.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

namespace Vudarar::Script {

// Makes sure `T` has a type record and a prototype in this heap.
template <typename T>
void registerClass(duk_context* ctx);

// Declares `Base` the script base of `Derived`: the prototype of `Derived`
// inherits from that of `Base`, and `Base` methods accept `Derived` objects.
template <typename Derived, typename Base>
void setBaseClass(duk_context* ctx);

// Global constructor function `name`, callable only with `new`, building a
// `new T(Args...)` whose script object is `this`.
template <typename T, typename... Args>
void registerConstructor(duk_context* ctx, const char* name, Ownership ownership = Ownership::Native);

// Method `name` on the prototype of `T`. `method` is a member function pointer of
// `T` or of a base class, or a plain function pointer whose first parameter is
// the object (`+[](T* self, int x) { ... }`).
template <typename T, typename F>
void registerMethod(duk_context* ctx, const char* name, F method);

// Accessor property `name` on the prototype of `T`; pass nullptr as the setter
// for a read-only property (assigning it raises "Property does not have getter
// or setter."). Getter and setter have the forms `registerMethod` accepts.
template <typename T, typename Getter, typename Setter = std::nullptr_t>
void registerProperty(duk_context* ctx, const char* name, Getter getter, Setter setter = nullptr);

// Global function `name` calling a plain function pointer.
template <typename F>
void registerFunction(duk_context* ctx, const char* name, F function);

// Stores a value (a native pointer, a string, a number...) as global `name`.
template <typename T>
void setGlobal(duk_context* ctx, const char* name, const T& value);

// Detaches a native object from its script object before the native object
// dies; later uses of the script object raise "Invalid native object for
// 'this'". Pass the object as its most-derived class or as any class of its
// script chain; safe from any destructor of that chain. A null context does nothing.
template <typename T>
void invalidate(duk_context* ctx, T* object) noexcept;

// A result that hands an object made by native code to scripts for good: its
// script object deletes it when collected or when the heap ends. `T` is the
// object's most-derived class. Native code keeps only non-owning pointers and
// calls invalidate() before it deletes the object itself.
template <typename T>
struct ScriptOwned {
    T* object = nullptr;
};

// A result that hands scripts a reference-counted object (`remember` and `forget`) that native
// code may hold as well: its script object keeps one reference of its own while it lives and
// gives it back when collected or when the heap ends; meanwhile the same object answers the
// same script object. `T` is the class scripts know the object as.
template <typename T>
struct ScriptShared {
    T* object = nullptr;
};

// Calls script method `name` of the object's script object (R: void,
// std::string, bool, int, float or double). Throws DukErrorException with
// "Method does not exist", "Property is not callable", a result of the wrong
// type, or whatever the script threw.
template <typename R = void, typename T, typename... A>
R callMethod(duk_context* ctx, T* object, const char* name, const A&... args);

// The same for global function `name`.
template <typename R = void, typename... A>
R callFunction(duk_context* ctx, const char* name, const A&... args);

// Evaluates `text` as global eval code; answers the completion value converted
// to a string ("undefined" when it has none). Throws DukErrorException.
std::string evaluate(duk_context* ctx, const std::string& text);

// Pushes a value; only inside a protected call (a duk_safe_call function).
template <typename T>
void push(duk_context* ctx, const T& value);

// ---------------------------------------------------------------------------

namespace detail {

inline constexpr std::size_t kFailureTextCapacity = 1024;
inline constexpr duk_idx_t kCallStackReserve = 16;
inline constexpr const char* kUnknownNativeError = "Unknown native exception";

enum class FailureKind : int { None, Raise, ThrowTop, Rethrow };

// Outcome of the inner frame of a trampoline; lives in the outer frame.
struct Failure {
    FailureKind kind;
    int errorCode;
    std::uint64_t serial;
    char text[kFailureTextCapacity];

    // Each answers false, so readers can `return failure.raise(...)`.
    bool raise(int code, const char* format, ...) noexcept;
    bool rethrow(const DukErrorException& error) noexcept;
    bool throwTop() noexcept; // the error value is on top of the stack
};
static_assert(std::is_trivially_destructible_v<Failure>);

// Hidden fields of a native-object argument, read by the outer frame.
struct NativeSlot {
    void* pointer;
    const TypeRecord* record;
};

struct NativeIdentity {
    const void* mostDerived;
    std::type_index dynamicType;
    std::type_index declaredType;
    void* declaredPointer;
};
static_assert(std::is_trivially_destructible_v<NativeIdentity>);

template <typename T>
NativeIdentity identityOf(T* object) noexcept
{
    using Plain = std::remove_cv_t<T>;
    NativeIdentity identity { object, typeid(Plain), typeid(Plain),
                              const_cast<void*>(static_cast<const void*>(object)) };
    if constexpr (std::is_polymorphic_v<Plain>) {
        identity.mostDerived = dynamic_cast<const void*>(object);
        identity.dynamicType = typeid(*object);
    }
    return identity;
}

// Raise a duktape error: call them only where a longjmp skips no C++ object.
[[noreturn]] void raiseFailure(duk_context* ctx, const Failure& failure);
[[noreturn]] void raiseTypeError(duk_context* ctx, const char* message);
const void* currentFunctionRecord(duk_context* ctx);
void* resolveThis(duk_context* ctx, const TypeRecord* self);
void readNativeSlot(duk_context* ctx, duk_idx_t index, NativeSlot& slot);
void pushNative(duk_context* ctx, const NativeIdentity& identity);
// `retain`, when given, runs on the native object once a new script object holds it.
void pushScriptOwned(duk_context* ctx, const NativeIdentity& identity, void (*destroy)(void*),
                     void (*retain)(void*) = nullptr);
template <typename T>
void destroyAs(void* pointer);
template <typename T>
void rememberAs(void* pointer);
template <typename T>
void forgetAs(void* pointer);
void bindConstructed(duk_context* ctx, duk_idx_t thisIndex, const NativeIdentity& identity,
                     const TypeRecord* record, Ownership ownership);
void lookupMethod(duk_context* ctx, const char* name);
void lookupGlobalFunction(duk_context* ctx, const char* name);
[[noreturn]] void raiseResultType(duk_context* ctx, const char* expected);

// Plain helpers.
const char* typeName(duk_context* ctx, duk_idx_t index) noexcept;
void* castTo(const TypeRecord* record, void* pointer, std::type_index target) noexcept;
void invalidateNative(duk_context* ctx, const void* address, std::type_index type) noexcept;

// C++ side of registration and entries; these throw.
Heap& requireHeap(duk_context* ctx);
TypeRecord& ensureClass(duk_context* ctx, std::type_index type);
void linkPrototypes(duk_context* ctx, const TypeRecord& derived, const TypeRecord& base);
void installFunction(duk_context* ctx, const TypeRecord* owner, const char* name, duk_c_function function,
                     duk_idx_t argumentCount, const FunctionRecord* record);
void installProperty(duk_context* ctx, const TypeRecord& owner, const char* name, duk_c_function getter,
                     const FunctionRecord* getterRecord, duk_c_function setter, const FunctionRecord* setterRecord);
void installConstructor(duk_context* ctx, const TypeRecord& type, const char* name, duk_c_function function,
                        duk_idx_t argumentCount, const FunctionRecord* record);
// Runs `function` protected; on failure describes the error and throws.
void protectedCall(duk_context* ctx, duk_safe_call_function function, void* udata, duk_idx_t returnCount);
[[noreturn]] void throwTopError(duk_context* ctx);
[[noreturn]] void throwMessage(const char* message);

template <typename T>
using Stored = std::remove_cv_t<std::remove_reference_t<T>>;

// ---- Conversions ----------------------------------------------------------
// Value<T>: read (argument, non-raising), push (raising; protected context
// only), isResult/takeResult (result of a script call, non-raising).

template <typename T, typename Enable = void>
struct Value {
    static_assert(sizeof(T) == 0, "this type has no script conversion");
};

template <typename T>
struct NumberValue {
    static constexpr bool kNative = false;
    static bool read(duk_context* ctx, duk_idx_t index, int position, const NativeSlot&, T& out,
                     Failure& failure) noexcept
    {
        if (duk_get_type(ctx, index) != DUK_TYPE_NUMBER)
            return failure.raise(DUK_ERR_TYPE_ERROR, "Argument %d: expected %s, got %s", position,
                                 Value<T>::kName, typeName(ctx, index));
        out = Value<T>::convert(ctx, index);
        return true;
    }
    static bool isResult(duk_context* ctx, duk_idx_t index) noexcept { return duk_is_number(ctx, index); }
    static T takeResult(duk_context* ctx, duk_idx_t index) noexcept { return Value<T>::convert(ctx, index); }
};

template <>
struct Value<int> : NumberValue<int> {
    static constexpr const char* kName = "int32_t";
    static int convert(duk_context* ctx, duk_idx_t index) noexcept { return duk_get_int(ctx, index); }
    static void push(duk_context* ctx, int value) { duk_push_int(ctx, value); }
};

template <>
struct Value<unsigned int> : NumberValue<unsigned int> {
    static constexpr const char* kName = "uint32_t";
    static unsigned int convert(duk_context* ctx, duk_idx_t index) noexcept { return duk_get_uint(ctx, index); }
    static void push(duk_context* ctx, unsigned int value) { duk_push_uint(ctx, value); }
};

template <typename C>
struct CharValue : NumberValue<C> {
    static constexpr const char* kName = "char";
    static C convert(duk_context* ctx, duk_idx_t index) noexcept
    {
        const duk_int_t value = duk_get_int(ctx, index);
        return static_cast<C>(value < -128 ? -128 : (value > 127 ? 127 : value));
    }
    static void push(duk_context* ctx, C value) { duk_push_int(ctx, static_cast<duk_int_t>(value)); }
};
template <>
struct Value<char> : CharValue<char> {};
template <>
struct Value<signed char> : CharValue<signed char> {};

template <>
struct Value<float> : NumberValue<float> {
    static constexpr const char* kName = "float";
    static float convert(duk_context* ctx, duk_idx_t index) noexcept
    {
        return static_cast<float>(duk_get_number(ctx, index));
    }
    static void push(duk_context* ctx, float value) { duk_push_number(ctx, value); }
};

template <>
struct Value<double> : NumberValue<double> {
    static constexpr const char* kName = "double";
    static double convert(duk_context* ctx, duk_idx_t index) noexcept { return duk_get_number(ctx, index); }
    static void push(duk_context* ctx, double value) { duk_push_number(ctx, value); }
};

template <>
struct Value<bool> {
    static constexpr bool kNative = false;
    static bool read(duk_context* ctx, duk_idx_t index, int position, const NativeSlot&, bool& out,
                     Failure& failure) noexcept
    {
        if (duk_get_type(ctx, index) != DUK_TYPE_BOOLEAN)
            return failure.raise(DUK_ERR_TYPE_ERROR, "Argument %d: expected bool, got %s", position,
                                 typeName(ctx, index));
        out = duk_get_boolean(ctx, index) != 0;
        return true;
    }
    static void push(duk_context* ctx, bool value) { duk_push_boolean(ctx, value ? 1 : 0); }
    static bool isResult(duk_context* ctx, duk_idx_t index) noexcept { return duk_is_boolean(ctx, index); }
    static bool takeResult(duk_context* ctx, duk_idx_t index) noexcept { return duk_get_boolean(ctx, index) != 0; }
    static constexpr const char* kName = "bool";
};

inline bool isPlainString(duk_context* ctx, duk_idx_t index) noexcept
{
    return duk_get_type(ctx, index) == DUK_TYPE_STRING && !duk_is_symbol(ctx, index);
}

template <>
struct Value<std::string> {
    static constexpr bool kNative = false;
    static constexpr const char* kName = "string";
    static bool read(duk_context* ctx, duk_idx_t index, int position, const NativeSlot&, std::string& out,
                     Failure& failure)
    {
        if (!isPlainString(ctx, index))
            return failure.raise(DUK_ERR_TYPE_ERROR, "Argument %d: expected string, got %s", position,
                                 typeName(ctx, index));
        duk_size_t length = 0;
        const char* text = duk_get_lstring(ctx, index, &length);
        out.assign(text, length);
        return true;
    }
    static void push(duk_context* ctx, const std::string& value) { duk_push_lstring(ctx, value.data(), value.size()); }
    static bool isResult(duk_context* ctx, duk_idx_t index) noexcept { return isPlainString(ctx, index); }
    static std::string takeResult(duk_context* ctx, duk_idx_t index)
    {
        duk_size_t length = 0;
        const char* text = duk_get_lstring(ctx, index, &length);
        return std::string(text, length);
    }
};

// Valid for the duration of the call only.
template <>
struct Value<const char*> {
    static constexpr bool kNative = false;
    static bool read(duk_context* ctx, duk_idx_t index, int position, const NativeSlot&, const char*& out,
                     Failure& failure) noexcept
    {
        if (!isPlainString(ctx, index))
            return failure.raise(DUK_ERR_TYPE_ERROR, "Argument %d: expected string, got %s", position,
                                 typeName(ctx, index));
        out = duk_get_string(ctx, index);
        return true;
    }
    static void push(duk_context* ctx, const char* value)
    {
        if (value)
            duk_push_string(ctx, value);
        else
            duk_push_null(ctx);
    }
};

template <typename E>
struct Value<std::vector<E>> {
    static constexpr bool kNative = false;

    struct ReadRequest {
        duk_idx_t index;
        int position;
        std::vector<E>* out;
        Failure* failure;
    };

    static bool read(duk_context* ctx, duk_idx_t index, int position, const NativeSlot&, std::vector<E>& out,
                     Failure& failure) noexcept
    {
        if (!duk_is_array(ctx, index))
            return failure.raise(DUK_ERR_TYPE_ERROR, "Argument %d: expected array", position);
        // Elements may be getters or Proxy traps running script code: read them protected.
        ReadRequest request { duk_normalize_index(ctx, index), position, &out, &failure };
        if (duk_safe_call(ctx, &readElements, &request, 0, 1) != DUK_EXEC_SUCCESS)
            return failure.throwTop();
        duk_pop(ctx);
        return failure.kind == FailureKind::None;
    }

    static duk_ret_t readElements(duk_context* ctx, void* udata)
    {
        ReadRequest* request = static_cast<ReadRequest*>(udata);
        const duk_size_t count = duk_get_length(ctx, request->index);
        for (duk_size_t i = 0; i < count; ++i) {
            duk_get_prop_index(ctx, request->index, static_cast<duk_uarridx_t>(i));
            const bool appended = appendTop(ctx, *request);
            duk_pop(ctx);
            if (!appended)
                break;
        }
        return 0;
    }

    static bool appendTop(duk_context* ctx, ReadRequest& request) noexcept
    {
        try {
            E element {};
            if (!Value<E>::read(ctx, -1, request.position, NativeSlot {}, element, *request.failure))
                return false;
            request.out->push_back(std::move(element));
            return true;
        } catch (...) {
            return request.failure->raise(DUK_ERR_RANGE_ERROR, "%s", "out of memory");
        }
    }

    static void push(duk_context* ctx, const std::vector<E>& values)
    {
        duk_push_array(ctx);
        for (std::size_t i = 0; i < values.size(); ++i) {
            Value<E>::push(ctx, values[i]);
            duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
        }
    }
};

template <typename T>
struct Value<T*, std::enable_if_t<std::is_class_v<T>>> {
    static constexpr bool kNative = true;
    static bool read(duk_context* ctx, duk_idx_t index, int position, const NativeSlot& slot, T*& out,
                     Failure& failure) noexcept
    {
        const duk_int_t type = duk_get_type(ctx, index);
        if (type == DUK_TYPE_NULL) {
            out = nullptr;
            return true;
        }
        if (type != DUK_TYPE_OBJECT)
            return failure.raise(DUK_ERR_TYPE_ERROR, "Argument %d: expected native object, got %s", position,
                                 typeName(ctx, index));
        if (!slot.record)
            return failure.raise(DUK_ERR_TYPE_ERROR, "Argument %d: expected native object (missing type_info)",
                                 position);
        if (!slot.pointer)
            return failure.raise(DUK_ERR_TYPE_ERROR, "Argument %d: invalid native object.", position);
        void* cast = castTo(slot.record, slot.pointer, typeid(std::remove_cv_t<T>));
        if (!cast)
            return failure.raise(DUK_ERR_TYPE_ERROR, "Argument %d: wrong type of native object", position);
        out = static_cast<T*>(cast);
        return true;
    }
    static void push(duk_context* ctx, T* value)
    {
        if (value)
            pushNative(ctx, identityOf(value));
        else
            duk_push_null(ctx);
    }
};

template <typename T>
struct Value<ScriptOwned<T>> {
    static_assert(std::is_final_v<T> || !std::is_polymorphic_v<T>, "the object must be of its most-derived class");
    static void push(duk_context* ctx, const ScriptOwned<T>& value)
    {
        if (value.object)
            pushScriptOwned(ctx, identityOf(value.object), &destroyAs<T>);
        else
            duk_push_null(ctx);
    }
};

template <typename T>
struct Value<ScriptShared<T>> {
    static void push(duk_context* ctx, const ScriptShared<T>& value)
    {
        if (value.object)
            pushScriptOwned(ctx, identityOf(value.object), &forgetAs<T>, &rememberAs<T>);
        else
            duk_push_null(ctx);
    }
};

template <>
struct Value<std::nullptr_t> {
    static void push(duk_context* ctx, std::nullptr_t) { duk_push_null(ctx); }
};

// ---- Signatures -----------------------------------------------------------

template <typename... A>
struct ArgList {
    static constexpr std::size_t size = sizeof...(A);
};

template <typename List>
struct TailOf;
template <typename First, typename... Rest>
struct TailOf<ArgList<First, Rest...>> {
    using Head = First;
    using type = ArgList<Rest...>;
};

template <typename F>
struct Callable;

#define VUDARAR_SCRIPT_MEMBER_CALLABLE(QUALIFIERS)                                                            \
    template <typename R, typename C, typename... A>                                                          \
    struct Callable<R (C::*)(A...) QUALIFIERS> {                                                              \
        using Result = R;                                                                                     \
        using Class = C;                                                                                      \
        using Args = ArgList<A...>;                                                                           \
        static constexpr bool kMember = true;                                                                 \
    };
VUDARAR_SCRIPT_MEMBER_CALLABLE()
VUDARAR_SCRIPT_MEMBER_CALLABLE(const)
VUDARAR_SCRIPT_MEMBER_CALLABLE(noexcept)
VUDARAR_SCRIPT_MEMBER_CALLABLE(const noexcept)
#undef VUDARAR_SCRIPT_MEMBER_CALLABLE

template <typename R, typename... A>
struct Callable<R (*)(A...)> {
    using Result = R;
    using Args = ArgList<A...>;
    static constexpr bool kMember = false;
};
template <typename R, typename... A>
struct Callable<R (*)(A...) noexcept> : Callable<R (*)(A...)> {};

// A method, getter or setter of class T. A plain function takes the object first.
template <typename T, typename F, bool DiscardResult>
struct MethodRecord final : FunctionRecord {
    using Info = Callable<F>;
    using ScriptArgs =
        typename std::conditional_t<Info::kMember, std::common_type<typename Info::Args>, TailOf<typename Info::Args>>::type;
    using Result = typename Info::Result;
    static constexpr bool kHasSelf = true;
    static constexpr bool kConstructor = false;
    static constexpr bool kDiscardResult = DiscardResult;

    MethodRecord(const TypeRecord* selfType, F callable) : self(selfType), function(callable) {}

    template <typename... X>
    decltype(auto) call(void* object, X&... args) const
    {
        T* typed = static_cast<T*>(object);
        if constexpr (Info::kMember)
            return (static_cast<typename Info::Class*>(typed)->*function)(args...);
        else
            return function(typed, args...);
    }

    const TypeRecord* self;
    F function;
};

template <typename F>
struct GlobalRecord final : FunctionRecord {
    using Info = Callable<F>;
    using ScriptArgs = typename Info::Args;
    using Result = typename Info::Result;
    static constexpr bool kHasSelf = false;
    static constexpr bool kConstructor = false;
    static constexpr bool kDiscardResult = false;

    explicit GlobalRecord(F callable) : function(callable) {}

    template <typename... X>
    decltype(auto) call(void*, X&... args) const
    {
        return function(args...);
    }

    F function;
};

template <typename T, typename... A>
struct ConstructorRecord final : FunctionRecord {
    using Type = T;
    using ScriptArgs = ArgList<A...>;
    using Result = void;
    static constexpr bool kHasSelf = false;
    static constexpr bool kConstructor = true;
    static constexpr bool kDiscardResult = true;

    ConstructorRecord(const TypeRecord* selfType, Ownership owner) : self(selfType), ownership(owner) {}

    const TypeRecord* self;
    Ownership ownership;
};

struct AttachRequest {
    NativeIdentity identity;
    const TypeRecord* record;
    Ownership ownership;
    duk_idx_t thisIndex;
};
duk_ret_t attachConstructed(duk_context* ctx, void* udata);

template <typename V>
struct SafePush {
    static duk_ret_t run(duk_context* ctx, void* udata)
    {
        Value<V>::push(ctx, *static_cast<const V*>(udata));
        return 1;
    }
};

// ---- Trampoline -----------------------------------------------------------

template <typename Record>
struct Trampoline {
    using Args = typename Record::ScriptArgs;
    static constexpr duk_idx_t kArgCount = static_cast<duk_idx_t>(Args::size);

    // Outer frame: trivially destructible locals only; raises after the inner frame returned.
    static duk_ret_t entry(duk_context* ctx)
    {
        Failure failure;
        failure.kind = FailureKind::None;
        NativeSlot slots[kArgCount > 0 ? kArgCount : 1] = {};

        const Record* record = static_cast<const Record*>(currentFunctionRecord(ctx));
        if (!record)
            raiseTypeError(ctx, "Method pointer missing?!");
        void* self = nullptr;
        if constexpr (Record::kConstructor) {
            if (!duk_is_constructor_call(ctx))
                raiseTypeError(ctx, "Constructor must be called with new T().");
        } else if constexpr (Record::kHasSelf) {
            self = resolveThis(ctx, record->self);
            if (!self)
                raiseTypeError(ctx, "Invalid native object for 'this'");
        }
        gatherSlots(ctx, slots, Args {});
        duk_require_stack(ctx, kCallStackReserve);
        if constexpr (Record::kConstructor)
            duk_push_this(ctx); // at index kArgCount

        const int results = invoke(ctx, *record, self, slots, failure);
        if (results < 0)
            raiseFailure(ctx, failure);
        return results;
    }

    template <typename... A>
    static void gatherSlots(duk_context* ctx, NativeSlot* slots, ArgList<A...>)
    {
        constexpr bool native[] = { Value<Stored<A>>::kNative..., false };
        for (duk_idx_t i = 0; i < kArgCount; ++i) {
            if (native[i])
                readNativeSlot(ctx, i, slots[i]);
        }
    }

    // Inner frame: C++ objects live here; nothing in it raises a duktape error.
    static int invoke(duk_context* ctx, const Record& record, void* self, const NativeSlot* slots,
                      Failure& failure) noexcept
    {
        try {
            return invokeWith(ctx, record, self, slots, failure, Args {}, std::make_index_sequence<Args::size> {});
        } catch (const DukErrorException& error) {
            failure.rethrow(error);
        } catch (const std::exception& error) {
            failure.raise(DUK_ERR_ERROR, "%s", error.what());
        } catch (...) {
            failure.raise(DUK_ERR_ERROR, "%s", kUnknownNativeError);
        }
        return -1;
    }

    template <typename... A, std::size_t... I>
    static int invokeWith(duk_context* ctx, const Record& record, void* self, const NativeSlot* slots,
                          Failure& failure, ArgList<A...>, std::index_sequence<I...>)
    {
        static_assert(((!std::is_rvalue_reference_v<A>) && ...), "rvalue-reference parameters are not supported");
        std::tuple<Stored<A>...> values {};
        if (!(Value<Stored<A>>::read(ctx, static_cast<duk_idx_t>(I), static_cast<int>(I), slots[I],
                                     std::get<I>(values), failure) && ...))
            return -1;

        if constexpr (Record::kConstructor) {
            using T = typename Record::Type;
            std::unique_ptr<T> object(new T(std::get<I>(values)...));
            AttachRequest request { identityOf(object.get()), record.self, record.ownership, kArgCount };
            if (duk_safe_call(ctx, &attachConstructed, &request, 0, 1) != DUK_EXEC_SUCCESS)
                return failure.throwTop(), -1;
            duk_pop(ctx);
            object.release();
            return 0;
        } else if constexpr (std::is_void_v<typename Record::Result> || Record::kDiscardResult) {
            record.call(self, std::get<I>(values)...);
            return 0;
        } else {
            decltype(auto) result = record.call(self, std::get<I>(values)...);
            using V = Stored<decltype(result)>;
            const V& value = result;
            if constexpr (std::is_arithmetic_v<V>) {
                // A number or boolean goes into a slot reserved by the outer frame: it cannot raise.
                Value<V>::push(ctx, value);
            } else if (duk_safe_call(ctx, &SafePush<V>::run, const_cast<V*>(&value), 0, 1) != DUK_EXEC_SUCCESS) {
                return failure.throwTop(), -1;
            }
            return 1;
        }
    }
};

// ---- Calls into scripts ----------------------------------------------------

template <typename R>
struct ResultOf {
    static void check(duk_context* ctx)
    {
        if (!Value<R>::isResult(ctx, -1))
            raiseResultType(ctx, Value<R>::kName);
    }
    static R take(duk_context* ctx)
    {
        struct PopOnExit {
            duk_context* ctx;
            ~PopOnExit() { duk_pop(ctx); }
        } pop { ctx };
        return Value<R>::takeResult(ctx, -1);
    }
};

template <>
struct ResultOf<void> {
    static void check(duk_context*) {}
    static void take(duk_context* ctx) { duk_pop(ctx); }
};

template <typename R, typename... A>
struct ScriptCall {
    struct Request {
        const NativeIdentity* target; // null for a global function
        const char* name;
        std::tuple<const A*...> args;
    };

    static duk_ret_t run(duk_context* ctx, void* udata)
    {
        Request* request = static_cast<Request*>(udata);
        if (request->target) {
            pushNative(ctx, *request->target);
            lookupMethod(ctx, request->name); // [function, this]
        } else {
            lookupGlobalFunction(ctx, request->name); // [function]
        }
        pushArgs(ctx, *request, std::index_sequence_for<A...> {});
        if (request->target)
            duk_call_method(ctx, static_cast<duk_idx_t>(sizeof...(A)));
        else
            duk_call(ctx, static_cast<duk_idx_t>(sizeof...(A)));
        ResultOf<R>::check(ctx);
        return 1;
    }

    template <std::size_t... I>
    static void pushArgs([[maybe_unused]] duk_context* ctx, [[maybe_unused]] const Request& request,
                         std::index_sequence<I...>)
    {
        (Value<Stored<A>>::push(ctx, *std::get<I>(request.args)), ...);
    }
};

} // namespace detail

// ---- Definitions ------------------------------------------------------------

template <typename T>
void registerClass(duk_context* ctx)
{
    detail::ensureClass(ctx, typeid(T));
}

namespace detail {
template <typename Derived, typename Base>
void* upcast(void* pointer)
{
    return static_cast<Base*>(static_cast<Derived*>(pointer));
}
template <typename T>
void destroyAs(void* pointer)
{
    delete static_cast<T*>(pointer);
}
template <typename T>
void rememberAs(void* pointer)
{
    static_cast<T*>(pointer)->remember();
}
template <typename T>
void forgetAs(void* pointer)
{
    static_cast<T*>(pointer)->forget();
}
} // namespace detail

template <typename Derived, typename Base>
void setBaseClass(duk_context* ctx)
{
    static_assert(std::is_base_of_v<Base, Derived> && !std::is_same_v<Base, Derived>,
                  "the script base must be a base class");
    TypeRecord& derived = detail::ensureClass(ctx, typeid(Derived));
    TypeRecord& base = detail::ensureClass(ctx, typeid(Base));
    derived.base = &base;
    derived.toBase = &detail::upcast<Derived, Base>;
    detail::linkPrototypes(ctx, derived, base);
}

template <typename T, typename... Args>
void registerConstructor(duk_context* ctx, const char* name, Ownership ownership)
{
    using Record = detail::ConstructorRecord<T, Args...>;
    TypeRecord& type = detail::ensureClass(ctx, typeid(T));
    if (ownership == Ownership::Script)
        type.destroy = &detail::destroyAs<T>;
    const Record* record = detail::requireHeap(ctx).keep(std::make_unique<Record>(&type, ownership));
    detail::installConstructor(ctx, type, name, &detail::Trampoline<Record>::entry,
                               static_cast<duk_idx_t>(sizeof...(Args)), record);
}

template <typename T, typename F>
void registerMethod(duk_context* ctx, const char* name, F method)
{
    using Record = detail::MethodRecord<T, F, false>;
    TypeRecord& type = detail::ensureClass(ctx, typeid(T));
    const Record* record = detail::requireHeap(ctx).keep(std::make_unique<Record>(&type, method));
    detail::installFunction(ctx, &type, name, &detail::Trampoline<Record>::entry,
                            detail::Trampoline<Record>::kArgCount, record);
}

template <typename T, typename Getter, typename Setter>
void registerProperty(duk_context* ctx, const char* name, Getter getter, Setter setter)
{
    TypeRecord& type = detail::ensureClass(ctx, typeid(T));
    Heap& heap = detail::requireHeap(ctx);
    duk_c_function getterEntry = nullptr;
    const FunctionRecord* getterRecord = nullptr;
    duk_c_function setterEntry = nullptr;
    const FunctionRecord* setterRecord = nullptr;
    if constexpr (!std::is_same_v<Getter, std::nullptr_t>) {
        using Record = detail::MethodRecord<T, Getter, false>;
        static_assert(Record::ScriptArgs::size == 0, "a getter takes no script argument");
        getterRecord = heap.keep(std::make_unique<Record>(&type, getter));
        getterEntry = &detail::Trampoline<Record>::entry;
    }
    if constexpr (!std::is_same_v<Setter, std::nullptr_t>) {
        using Record = detail::MethodRecord<T, Setter, true>;
        static_assert(Record::ScriptArgs::size == 1, "a setter takes one script argument");
        setterRecord = heap.keep(std::make_unique<Record>(&type, setter));
        setterEntry = &detail::Trampoline<Record>::entry;
    }
    detail::installProperty(ctx, type, name, getterEntry, getterRecord, setterEntry, setterRecord);
}

template <typename F>
void registerFunction(duk_context* ctx, const char* name, F function)
{
    using Record = detail::GlobalRecord<F>;
    const Record* record = detail::requireHeap(ctx).keep(std::make_unique<Record>(function));
    detail::installFunction(ctx, nullptr, name, &detail::Trampoline<Record>::entry,
                            detail::Trampoline<Record>::kArgCount, record);
}

template <typename T>
void push(duk_context* ctx, const T& value)
{
    detail::Value<detail::Stored<T>>::push(ctx, value);
}

template <typename T>
void setGlobal(duk_context* ctx, const char* name, const T& value)
{
    using V = detail::Stored<T>;
    struct Request {
        const V* value;
        const char* name;
    } request { &value, name };
    Heap::EntryScope scope(&detail::requireHeap(ctx));
    detail::protectedCall(
        ctx,
        [](duk_context* c, void* udata) -> duk_ret_t {
            Request* r = static_cast<Request*>(udata);
            detail::Value<V>::push(c, *r->value);
            duk_put_global_string(c, r->name);
            return 0;
        },
        &request, 0);
}

template <typename T>
void invalidate(duk_context* ctx, T* object) noexcept
{
    if (ctx && object)
        detail::invalidateNative(ctx, static_cast<const void*>(object), typeid(std::remove_cv_t<T>));
}

template <typename R, typename T, typename... A>
R callMethod(duk_context* ctx, T* object, const char* name, const A&... args)
{
    if (!ctx)
        detail::throwMessage("No script context");
    if (!object)
        detail::throwMessage("Method call on a null object");
    Heap::EntryScope scope(&detail::requireHeap(ctx));
    using Call = detail::ScriptCall<R, A...>;
    const detail::NativeIdentity target = detail::identityOf(object);
    typename Call::Request request { &target, name, std::tuple<const A*...>(&args...) };
    if (!duk_check_stack(ctx, detail::kCallStackReserve))
        detail::throwMessage("out of memory");
    if (duk_safe_call(ctx, &Call::run, &request, 0, 1) != DUK_EXEC_SUCCESS)
        detail::throwTopError(ctx);
    return detail::ResultOf<R>::take(ctx);
}

template <typename R, typename... A>
R callFunction(duk_context* ctx, const char* name, const A&... args)
{
    if (!ctx)
        detail::throwMessage("No script context");
    Heap::EntryScope scope(&detail::requireHeap(ctx));
    using Call = detail::ScriptCall<R, A...>;
    typename Call::Request request { nullptr, name, std::tuple<const A*...>(&args...) };
    if (!duk_check_stack(ctx, detail::kCallStackReserve))
        detail::throwMessage("out of memory");
    if (duk_safe_call(ctx, &Call::run, &request, 0, 1) != DUK_EXEC_SUCCESS)
        detail::throwTopError(ctx);
    return detail::ResultOf<R>::take(ctx);
}

} // namespace Vudarar::Script
