/*
 * Runs script snippets against native fixture objects and checks what crosses the binding in each
 * direction: converted arguments and results, property access, exceptions, object identity and
 * ownership. The main fixture gives each test a fresh heap, registers the fixture classes on its
 * context and publishes native objects as script globals, so a call such as base.add(1, 2) goes
 * through argument conversion to the C++ member and back. Failures are read as the script error's
 * text or as a DukErrorException in C++. Invalidation cuts a script object off from its native
 * one, which it may outlive. The closing tests work on the heap itself.
 */
#include "ScriptBindingFixtures.h"

#include "framework/script/ScriptBinding.h"
#include "framework/script/ScriptHeap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <string>

using namespace Vudarar::Script;
using namespace Felu::Test::ScriptBindingFixtures;
using Vudarar::DukErrorException;

namespace {

class ScriptBindingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        heap = Heap::create();
        ASSERT_NE(heap, nullptr);
        ctx = heap->context();
        registerFixtureClasses(ctx);
        base.context = ctx;
        derived.context = ctx;
        setGlobal(ctx, "base", &base);
        setGlobal(ctx, "derived", &derived);
        setGlobal(ctx, "unrelated", &unrelated);
        setGlobal(ctx, "dead", &dead);
        // The script global stays, but its native side is now cut off. The C++ object itself still
        // lives, so the cases that use it meet the invalidated state and not freed memory.
        invalidate(ctx, &dead);
    }

    std::string eval(const std::string& code) { return evaluate(ctx, code); }

    // Owns ctx and the script side of the objects below. It is declared first, so it is destroyed
    // after them unless a test resets it earlier.
    std::unique_ptr<Heap> heap;
    duk_context* ctx = nullptr;
    Base base;
    Derived derived;
    Unrelated unrelated;
    Base dead { "dead" };
};

TEST_F(ScriptBindingTest, ArgumentsOfTheWrongTypeRaiseTheirExactTexts)
{
    struct Case {
        const char* code;
        const char* error;
    };
    // Positions count from 0 and a missing argument reads as undefined, so base.add(1) fails on
    // argument 1. An object with a length and index keys is still not an array. Native object
    // arguments have separate texts for a value that is no object, an object without type
    // information (the prototype of base is one), a native object of an unrelated class, and an
    // invalidated one. Null is not among the describe cases because describe accepts it.
    const Case cases[] = {
        { "base.identity('x')", "Argument 0: expected int32_t, got string" },
        { "base.scaled(1, 'a')", "Argument 1: expected float, got string" },
        { "base.negate(1)", "Argument 0: expected bool, got number" },
        { "base.rename(5)", "Argument 0: expected string, got number" },
        { "base.rename(Symbol('s'))", "Argument 0: expected string, got symbol" },
        { "base.join(3)", "Argument 0: expected array" },
        { "base.join({ length: 1, 0: 'a' })", "Argument 0: expected array" },
        { "base.join(['a', 5])", "Argument 0: expected string, got number" },
        { "base.identity()", "Argument 0: expected int32_t, got undefined" },
        { "base.add(1)", "Argument 1: expected int32_t, got undefined" },
        { "base.identity(null)", "Argument 0: expected int32_t, got null" },
        { "base.identity({})", "Argument 0: expected int32_t, got object" },
        { "base.twice('q')", "Argument 0: expected double, got string" },
        { "base.twice(true)", "Argument 0: expected double, got boolean" },
        { "base.charCode('c')", "Argument 0: expected char, got string" },
        { "base.describe(5)", "Argument 0: expected native object, got number" },
        { "base.describe(undefined)", "Argument 0: expected native object, got undefined" },
        { "base.describe({})", "Argument 0: expected native object (missing type_info)" },
        { "base.describe(Object.getPrototypeOf(base))", "Argument 0: expected native object (missing type_info)" },
        { "base.describe(unrelated)", "Argument 0: wrong type of native object" },
        { "base.describe(dead)", "Argument 0: invalid native object." },
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf(ctx, c.code), c.error) << c.code;
}

TEST_F(ScriptBindingTest, ArgumentErrorsAreTypeErrorsThatScriptsCanCatch)
{
    EXPECT_EQ(eval("try { base.identity('x'); 'no' } catch (e) { (e instanceof TypeError) + ':' + e.message }"),
              "true:Argument 0: expected int32_t, got string");
}

TEST_F(ScriptBindingTest, IntegersAreTruncatedTowardZeroAndClamped)
{
    struct Case {
        const char* argument;
        const char* expected;
    };
    // The result is cut, not rounded, so 0.9 gives 0 and -1.5 gives -1. Values outside 32 bits
    // stop at the nearest limit, 1e12 at 2147483647 and -1e12 at -2147483648, and NaN becomes 0.
    const Case cases[] = {
        { "0.9", "0" },          { "-1.5", "-1" },         { "NaN", "0" },          { "1e12", "2147483647" },
        { "-1e12", "-2147483648" }, { "Infinity", "2147483647" }, { "7", "7" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval(std::string("base.identity(") + c.argument + ")"), c.expected) << c.argument;
}

TEST_F(ScriptBindingTest, CharactersAreSignedEightBitAndClamped)
{
    struct Case {
        const char* argument;
        const char* expected;
    };
    // The range is -128 to 127, so 300 gives 127, where keeping only its low eight bits would give
    // 44.
    const Case cases[] = { { "65", "65" }, { "-3.7", "-3" }, { "300", "127" }, { "-300", "-128" }, { "NaN", "0" } };
    for (const auto& c : cases)
        EXPECT_EQ(eval(std::string("base.charCode(") + c.argument + ")"), c.expected) << c.argument;
}

TEST_F(ScriptBindingTest, ConvertsEveryScalarAndListArgument)
{
    EXPECT_EQ(eval("base.add(2, 3, 'extra', {})"), "5");
    EXPECT_EQ(eval("base.scaled(3, 0.5)"), "1.5");
    EXPECT_EQ(eval("base.negate(false)"), "true");
    EXPECT_EQ(eval("base.twice(0.25)"), "0.5");
    EXPECT_EQ(eval("base.rename('new name') + '|' + base.label"), "new name|new name");
    EXPECT_EQ(eval("base.join(['x', 'y', 'z'])"), "x,y,z");
    EXPECT_EQ(eval("base.join([])"), "");
    // Relies on the rename above: 'new name' has 8 characters, while the original 'base' has 4.
    EXPECT_EQ(eval("base.labelLength()"), "8");
}

TEST_F(ScriptBindingTest, AcceptsADerivedObjectWhereItsBaseIsExpected)
{
    EXPECT_EQ(eval("base.describe(derived)"), "derived");
    EXPECT_EQ(eval("base.describe(null)"), "null");
    // Base methods and properties on the derived object see the Base subobject.
    EXPECT_EQ(eval("derived.label + ':' + derived.serial + ':' + derived.add(1, 2)"), "derived:42:3");
    EXPECT_EQ(eval("derived.derivedOnly()"), "derived:77");
    EXPECT_EQ(eval("typeof base.derivedOnly"), "undefined");
}

TEST_F(ScriptBindingTest, ArrayElementsAreReadThroughGettersAndProxies)
{
    // Defining index 1 on a one-element array raises its length to 2, so the list conversion
    // reaches the getter. A getter that throws keeps its own error type, here RangeError, instead
    // of being turned into an argument error.
    EXPECT_EQ(eval("var a = ['p']; Object.defineProperty(a, 1, { get: function() { return 'q'; } }); base.join(a)"),
              "p,q");
    EXPECT_EQ(eval("try { var b = ['p']; Object.defineProperty(b, 1, { get: function() { throw new RangeError('getter'); } });"
                   " base.join(b) } catch (e) { e.name + ':' + e.message }"),
              "RangeError:getter");
}

TEST_F(ScriptBindingTest, WrongThisRaisesTheInvalidObjectError)
{
    struct Case {
        const char* code;
    };
    // The receiver is wrong as a plain object, as a native object of another class, as an
    // invalidated one, or because there is none, which is also what a method taken out of base and
    // called bare gets. The label accessors live on the prototype, so they are fetched from there
    // to be called with a foreign receiver.
    const Case cases[] = {
        { "base.add.call({}, 1, 2)" },
        { "base.add.call(unrelated, 1, 2)" },
        { "base.add.call(dead, 1, 2)" },
        { "base.add.call(undefined, 1, 2)" },
        { "var add = base.add; add(1, 2)" },
        { "Object.getOwnPropertyDescriptor(Object.getPrototypeOf(base), 'label').get.call({})" },
        { "Object.getOwnPropertyDescriptor(Object.getPrototypeOf(base), 'label').get.call(unrelated)" },
        { "Object.getOwnPropertyDescriptor(Object.getPrototypeOf(base), 'label').set.call(dead, 'x')" },
        { "dead.label" },
        { "dead.add(1, 2)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf(ctx, c.code), "Invalid native object for 'this'") << c.code;
}

TEST_F(ScriptBindingTest, AFunctionWithoutItsRecordRaisesMethodPointerMissing)
{
    using AddRecord = detail::MethodRecord<Base, decltype(&Base::add), false>;
    // Installs the trampoline as a plain C function, without the record that it looks up to find
    // the member to call.
    struct Install {
        static duk_ret_t run(duk_context* c, void*)
        {
            duk_push_c_function(c, &detail::Trampoline<AddRecord>::entry, 2);
            duk_put_global_string(c, "bare");
            return 0;
        }
    };
    // Pushing and storing a value can raise a duktape error, which outside a protected call would
    // end in the heap's fatal handler.
    detail::protectedCall(ctx, &Install::run, nullptr, 0);
    EXPECT_EQ(errorOf(ctx, "bare.call(base, 1, 2)"), "Method pointer missing?!");
}

TEST_F(ScriptBindingTest, ConstructorsNeedNew)
{
    EXPECT_EQ(errorOf(ctx, "Base('x')"), "Constructor must be called with new T().");
    EXPECT_EQ(errorOf(ctx, "new Base(5)"), "Argument 0: expected string, got number");
    EXPECT_EQ(eval("var made = new Base('made'); made.label + ':' + (made instanceof Base) + ':' + made.add(2, 2)"),
              "made:true:4");
}

TEST_F(ScriptBindingTest, ReadOnlyPropertiesRefuseAssignmentInEveryMode)
{
    // Plain JavaScript silently ignores an assignment to an accessor without a setter outside
    // strict mode. The binding raises in both modes, so a mistaken write is noticed, and the
    // native value stays 42.
    EXPECT_EQ(errorOf(ctx, "base.serial = 5"), "Property does not have getter or setter.");
    EXPECT_EQ(errorOf(ctx, "(function() { 'use strict'; base.serial = 5; })()"),
              "Property does not have getter or setter.");
    EXPECT_EQ(eval("base.serial"), "42");
    EXPECT_EQ(base.serial, 42);
}

TEST_F(ScriptBindingTest, WritablePropertiesReachTheNativeObject)
{
    eval("base.label = 'written'");
    EXPECT_EQ(base.label, "written");
    // The conversion fails before the native member is written, so the previous text survives.
    EXPECT_EQ(errorOf(ctx, "base.label = 3"), "Argument 0: expected string, got number");
    EXPECT_EQ(base.label, "written");
}

TEST_F(ScriptBindingTest, TheSameNativeObjectIsAlwaysTheSameScriptObject)
{
    // Binding an already bound address yields the existing script object. The property added from
    // script shows it: a new wrapper would not carry it, even if it stood for the same native
    // object.
    setGlobal(ctx, "again", &base);
    EXPECT_EQ(eval("again === base"), "true");
    eval("base.added = 'kept'");
    base.partner = &base;
    EXPECT_EQ(eval("base.partner === base && base.partner.added"), "kept");
    // Through a base pointer, by its most-derived address.
    setGlobal(ctx, "derivedAsBase", static_cast<Base*>(&derived));
    EXPECT_EQ(eval("derivedAsBase === derived"), "true");
}

TEST_F(ScriptBindingTest, ANativeObjectGetsThePrototypeOfItsDynamicClass)
{
    base.partner = &derived;
    EXPECT_EQ(eval("base.partner.derivedOnly()"), "derived:77");
    Unregistered unregistered;
    // A class that was never registered falls back to the prototype of its registered base instead
    // of failing, whereas the registered Derived above got its own.
    base.partner = &unregistered;
    EXPECT_EQ(eval("Object.getPrototypeOf(base.partner) === Object.getPrototypeOf(base) && base.partner.label"),
              "unregistered");
}

TEST_F(ScriptBindingTest, NullsAndListsBecomeScriptValues)
{
    EXPECT_EQ(eval("base.getNothing() === null"), "true");
    EXPECT_EQ(eval("base.getNullText() === null"), "true");
    EXPECT_EQ(eval("base.partner === null"), "true");
    EXPECT_EQ(eval("var n = base.getNames(); Array.isArray(n) + ':' + n.join('')"), "true:abc");
}

TEST_F(ScriptBindingTest, InvalidatedObjectsRaiseAndAReusedAddressGetsANewObject)
{
    // Constructing both objects in the same storage forces the address to be reused, which
    // separate allocations would do only by chance.
    alignas(Base) unsigned char storage[sizeof(Base)];
    Base* first = new (storage) Base("first");
    setGlobal(ctx, "first", first);
    eval("first.added = 1");
    // Comes before the destructor and drops the link between the address and its script object.
    // Without that, binding second at the same address could find the old object, with its added
    // property.
    invalidate(ctx, first);
    first->~Base();
    EXPECT_EQ(errorOf(ctx, "first.add(1, 2)"), "Invalid native object for 'this'");

    Base* second = new (storage) Base("second");
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(storage));
    setGlobal(ctx, "second", second);
    EXPECT_EQ(eval("(second !== first) + ':' + second.label + ':' + second.added"), "true:second:undefined");
    invalidate(ctx, second);
    second->~Base();
}

TEST_F(ScriptBindingTest, AnObjectOfAnotherTypeAtAReusedAddressNeverGetsTheStaleObject)
{
    alignas(Derived) unsigned char storage[sizeof(Derived)];
    Base* asBase = new (storage) Base("plain");
    setGlobal(ctx, "plain", asBase);
    asBase->~Base(); // deliberately not invalidated
    // The address was last bound to a plain Base and never released. A lookup by address alone
    // would return that stale object, which has no derivedOnly, so the type has to count as well.
    Derived* reused = new (storage) Derived();
    setGlobal(ctx, "reused", reused);
    EXPECT_EQ(eval("(reused !== plain) + ':' + reused.derivedOnly()"), "true:derived:77");
    invalidate(ctx, reused);
    reused->~Derived();
}

TEST_F(ScriptBindingTest, InvalidationWorksThroughAnyClassOfTheScriptChain)
{
    auto owned = std::make_unique<Derived>();
    setGlobal(ctx, "transient", owned.get());
    invalidate(ctx, static_cast<Base*>(owned.get())); // as a Base destructor would
    // Invalidating through the base pointer cuts off the whole script object, so methods of both
    // classes refuse it.
    EXPECT_EQ(errorOf(ctx, "transient.derivedOnly()"), "Invalid native object for 'this'");
    EXPECT_EQ(errorOf(ctx, "transient.add(1, 1)"), "Invalid native object for 'this'");
}

TEST_F(ScriptBindingTest, TwoHeapsKeepTheirOwnPrototypes)
{
    auto other = Heap::create();
    ASSERT_NE(other, nullptr);
    duk_context* otherCtx = other->context();
    // The same C++ member is registered under a different name in each heap, and one native object
    // is bound in both. The fixture classes were never registered in the other heap, so even add
    // is undefined there.
    registerMethod<Base>(otherCtx, "onlyInOther", &Base::add);
    registerMethod<Base>(ctx, "onlyInFirst", &Base::add);
    setGlobal(otherCtx, "base", &base);
    EXPECT_EQ(evaluate(otherCtx, "typeof base.onlyInFirst + ':' + typeof base.add + ':' + base.onlyInOther(1, 1)"),
              "undefined:undefined:2");
    EXPECT_EQ(eval("typeof base.onlyInOther + ':' + base.onlyInFirst(2, 2)"), "undefined:4");
}

// Objects a script owns (constructed there, or handed to it for good by a native method): deleted
// when the last script reference goes, and the rest when the heap goes.
struct CollectedCase {
    const char* name;
    const char* create; // answers "6:true"
    const char* drop;
    const char* createAgain;
    // Counted objects alive while the script holds its references: the constructed one alone, or
    // that one and the one it spawned.
    int liveWhileHeld;
};

class ScriptOwnedObjects : public ScriptBindingTest, public ::testing::WithParamInterface<CollectedCase> {};

TEST_P(ScriptOwnedObjects, AreDeletedWhenCollected)
{
    const CollectedCase& c = GetParam();
    Counted::live = 0;
    // An object made with 5 answers 6 from next(), and self() giving back the same script object
    // shows that no second wrapper was made for it.
    EXPECT_EQ(eval(c.create), "6:true");
    EXPECT_EQ(Counted::live, c.liveWhileHeld);
    // Duktape counts references, so dropping the last one deletes the native object without
    // waiting for a collection pass. In the handed-over case the count goes 2, 1, 2: c stays alive
    // throughout and only the spawned object is replaced.
    eval(c.drop);
    EXPECT_EQ(Counted::live, c.liveWhileHeld - 1);
    eval(c.createAgain);
    EXPECT_EQ(Counted::live, c.liveWhileHeld);
    // Deletes what the script still holds. ctx is invalid from here on.
    heap.reset();
    EXPECT_EQ(Counted::live, 0);
}

INSTANTIATE_TEST_SUITE_P(
    ScriptBindingTest, ScriptOwnedObjects,
    ::testing::Values(
        CollectedCase { "Constructed", "var c = new Counted(5); c.next() + ':' + (c.self() === c)", "c = null",
                        "var d = new Counted(1)", 1 },
        CollectedCase { "HandedOverForGood",
                        "var c = new Counted(5); var s = c.spawn(); s.next() + ':' + (s.self() === s)", "s = null",
                        "var t = c.spawn()", 2 }),
    [](const ::testing::TestParamInfo<CollectedCase>& info) { return std::string(info.param.name); });

TEST_F(ScriptBindingTest, AHandedOverObjectInvalidatedAndDeletedNativelyIsNotDeletedAgain)
{
    Counted::live = 0;
    eval("var c = new Counted(1); var s = c.spawn()");
    // Static so that the lambda can assign it without a capture; only a captureless lambda
    // converts to the function pointer that the plus sign asks for.
    static Counted* spawned = nullptr;
    registerFunction(ctx, "grab", +[](Counted* object) { spawned = object; });
    eval("grab(s)");
    ASSERT_NE(spawned, nullptr);
    // Invalidating first ends the script's ownership; otherwise dropping s below would delete the
    // object a second time.
    invalidate(ctx, spawned);
    delete spawned;
    EXPECT_EQ(errorOf(ctx, "s.next()"), "Invalid native object for 'this'");
    EXPECT_EQ(Counted::live, 1);
    eval("s = null; c = null");
    EXPECT_EQ(Counted::live, 0);
}

TEST_F(ScriptBindingTest, NativeOwnedConstructedObjectsStayUntilInvalidated)
{
    Adopted::instances.clear();
    // The last script reference is dropped, yet the script object has to survive with its
    // properties, because the native side owns the instance. Binding the same pointer again finds
    // the mark.
    eval("var adopted = new Adopted(); adopted.mark = 'kept'; adopted = null;");
    ASSERT_EQ(Adopted::instances.size(), 1u);
    Adopted* instance = Adopted::instances.front();
    setGlobal(ctx, "again", instance);
    EXPECT_EQ(eval("again.mark"), "kept");
    invalidate(ctx, instance);
    delete instance;
    Adopted::instances.clear();
}

TEST_F(ScriptBindingTest, CallingAMissingOrNonFunctionMethodThrows)
{
    struct Case {
        const char* setup;
        const char* method;
        const char* message;
    };
    // A missing member is told apart from one that exists but cannot be called, and a member set
    // to null counts as existing.
    const Case cases[] = {
        { "", "noSuchMethod", "Method does not exist" },
        { "base.notCallable = 5", "notCallable", "Property is not callable" },
        { "base.nullMember = null", "nullMember", "Property is not callable" },
    };
    for (const auto& c : cases) {
        eval(c.setup);
        try {
            callMethod(ctx, &base, c.method);
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << c.method;
        } catch (const DukErrorException& error) {
            EXPECT_EQ(error.message(), c.message) << c.method;
        }
    }
}

TEST_F(ScriptBindingTest, AThrowingScriptMethodThrowsWithMessageAndStack)
{
    eval("base.explode = function explodingHandler() { throw new Error('kaboom'); }");
    try {
        callMethod(ctx, &base, "explode");
        FAIL() << "no exception";
    } catch (const DukErrorException& error) {
        EXPECT_EQ(error.message(), "kaboom");
        EXPECT_EQ(error.name(), "Error");
        EXPECT_EQ(error.text(), "Error: kaboom");
        EXPECT_NE(error.stack().find("explodingHandler"), std::string::npos) << error.stack();
    }
    EXPECT_EQ(eval("1+1"), "2");
}

TEST_F(ScriptBindingTest, CallsPassArgumentsAndCheckTheResultType)
{
    eval("base.greet = function(who, times) { return this.label + ' greets ' + who + ' x' + times; }");
    EXPECT_EQ(callMethod<std::string>(ctx, &base, "greet", std::string("you"), 3), "base greets you x3");
    eval("function sum(a, b) { return a + b; }");
    EXPECT_EQ(callFunction<int>(ctx, "sum", 2, 5), 7);
    // The result goes through a type check like an argument's, with 'Return value' in place of the
    // argument number.
    eval("base.wrongResult = function() { return 5; }");
    try {
        callMethod<std::string>(ctx, &base, "wrongResult");
        FAIL() << "no exception";
    } catch (const DukErrorException& error) {
        EXPECT_EQ(error.message(), "Return value: expected string, got number");
    }
}

TEST_F(ScriptBindingTest, NativeExceptionsReachScriptsAsErrors)
{
    EXPECT_EQ(eval("try { base.fail('native says no'); 'no' } catch (e) { (e instanceof Error) + ':' + e.message }"),
              "true:native says no");
}

TEST_F(ScriptBindingTest, ANestedScriptErrorIsRaisedAgainAsTheSameValue)
{
    // token is a plain object, not an Error, and it is compared by identity: an error rebuilt from
    // its text on the way through native code would fail the check.
    eval("var token = { code: 7 }; base.inner = function() { throw token; }");
    EXPECT_EQ(eval("try { base.callBack('inner'); 'no' } catch (e) { e === token }"), "true");
    eval("base.typed = function() { throw new URIError('deep'); }");
    EXPECT_EQ(eval("try { base.callBack('typed'); 'no' } catch (e) { e.name + ':' + e.message }"), "URIError:deep");
}

TEST_F(ScriptBindingTest, EvaluationAnswersTheCompletionValueAsText)
{
    struct Case {
        const char* code;
        const char* result;
    };
    // A value whose toString throws is answered with that error's text instead of raising, since
    // the code itself ran to its end. Code that does not compile is different and throws in C++.
    const Case cases[] = {
        { "1+1", "2" },
        { "var x = 1;", "undefined" },
        { "'text'", "text" },
        { "null", "null" },
        { "({ toString: function() { throw new Error('no'); } })", "Error: no" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval(c.code), c.result) << c.code;
    EXPECT_THROW(eval("var = ;"), DukErrorException);
}

TEST(ScriptHeap, CountsItsMemoryAndRefusesToGrowBeyondTheCap)
{
    auto heap = Heap::create();
    ASSERT_NE(heap, nullptr);
    const std::size_t before = heap->bytesInUse();
    EXPECT_GT(before, 0u);
    // The joined text has 99999 characters, well above the 50000 bytes of growth required, so the
    // check does not depend on exact overhead.
    evaluate(heap->context(), "var big = new Array(100000).join('x')");
    EXPECT_GT(heap->bytesInUse(), before + 50000);
    heap->setMaxBytes(heap->bytesInUse() + 64 * 1024);
    try {
        // Ends only through the failure: s doubles from 2 characters, so after 15 rounds it would
        // hold 65536, the whole allowance added above.
        evaluate(heap->context(), "var s = 'ab'; while (true) s = s + s;");
        FAIL() << "no exception";
    } catch (const DukErrorException& error) {
        // Debian's duktape raises a plain Error for a failed allocation.
        EXPECT_EQ(error.message(), "alloc failed") << error.text();
    }
    EXPECT_LE(heap->bytesInUse(), heap->maxBytes());
    EXPECT_EQ(evaluate(heap->context(), "1+1"), "2");
}

TEST(ScriptHeap, IsNullWhenTheCapCannotHoldAHeap)
{
    EXPECT_EQ(Heap::create(1024), nullptr);
}

TEST(ScriptHeap, ForeignContextsHaveNoBindingState)
{
    EXPECT_EQ(Heap::of(nullptr), nullptr);
    // A plain duktape heap, not made by Heap::create, so no binding state is found for it and
    // registration throws. Nothing owns it, so it is destroyed by hand.
    duk_context* foreign = duk_create_heap_default();
    EXPECT_EQ(Heap::of(foreign), nullptr);
    EXPECT_THROW(registerClass<Base>(foreign), std::logic_error);
    duk_destroy_heap(foreign);
}

} // namespace
