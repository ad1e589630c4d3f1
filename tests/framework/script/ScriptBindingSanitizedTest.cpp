// Error paths of the binding that cross duktape's longjmp, meant to run in a
// loop under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer.

#include "ScriptBindingFixtures.h"

#include "framework/script/ScriptBinding.h"
#include "framework/script/ScriptHeap.h"

#include <gtest/gtest.h>

#include <string>

using namespace Vudarar::Script;
using namespace Felu::Test::ScriptBindingFixtures;

namespace {

class ScriptBindingSanitized : public ::testing::Test {
protected:
    void SetUp() override
    {
        heap = Heap::create();
        ASSERT_NE(heap, nullptr);
        ctx = heap->context();
        registerFixtureClasses(ctx);
        base.context = ctx;
        setGlobal(ctx, "base", &base);
    }

    // Every case must leave the context usable.
    void TearDown() override { EXPECT_EQ(evaluate(ctx, "1+1"), "2"); }

    std::string eval(const std::string& code) { return evaluate(ctx, code); }

    // Declared before base, so base is destroyed first and the heap last; ctx is borrowed from the
    // heap and ends with it.
    std::unique_ptr<Heap> heap;
    duk_context* ctx = nullptr;
    Base base;
};

TEST_F(ScriptBindingSanitized, WrongTypesForStringAndListParametersRaiseCleanly)
{
    struct Case {
        const char* code;
        const char* error;
    };
    // The number in these texts is the argument's position, not the element's: a bad third element
    // still reports Argument 0. The sparse array has a length of 100000000 but fails on element 0,
    // which reads as undefined, so the conversion need not walk the rest. The getter and the proxy
    // trap throw from script code in the middle of a list conversion, when the first element has
    // already been read.
    const Case cases[] = {
        { "base.rename(12)", "Argument 0: expected string, got number" },
        { "base.rename({ toString: function() { return 'x'; } })", "Argument 0: expected string, got object" },
        { "base.join('abc')", "Argument 0: expected array" },
        { "base.join(['ok', 'ok', {}])", "Argument 0: expected string, got object" },
        { "var sparse = []; sparse.length = 100000000; base.join(sparse)", "Argument 0: expected string, got undefined" },
        { "var g = ['a']; Object.defineProperty(g, 1, { get: function() { throw new Error('from getter'); } });"
          " base.join(g)",
          "from getter" },
        { "var p = new Proxy(['a', 'b'], { get: function(t, k) { if (String(k) === '1') throw new Error('from trap');"
          " return t[k]; } }); base.join(p)",
          "from trap" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf(ctx, c.code), c.error) << c.code;
    EXPECT_EQ(base.label, "base");
}

TEST_F(ScriptBindingSanitized, ThrowingNativeOperationsReachTheScriptCatch)
{
    EXPECT_EQ(eval("var seen = []; for (var i = 0; i < 50; ++i) {"
                   " try { base.fail('failure ' + i); } catch (e) { seen.push(e.message); } }"
                   " seen.length + ':' + seen[49]"),
              "50:failure 49");
}

TEST_F(ScriptBindingSanitized, AChainFailingAtItsInnermostLevelUnwindsEveryFrame)
{
    // Native and script frames alternate: callBack runs middle, which calls callBack again, which
    // runs innermost, where fail throws. Neither 'never' is reached, and the outer catch gets the
    // innermost text unchanged.
    eval("base.middle = function() { return base.callBack('innermost') + 'never'; };"
         "base.innermost = function() { base.fail('innermost failure'); return 'never'; };");
    EXPECT_EQ(eval("try { base.callBack('middle'); 'no' } catch (e) { e.message }"), "innermost failure");
    EXPECT_EQ(eval("try { base.callBack('missing'); 'no' } catch (e) { e.message }"), "Method does not exist");
}

TEST_F(ScriptBindingSanitized, ALargeResultNearTheCapRaisesInsteadOfCorrupting)
{
    // The text asked for, 1024 * 1024 characters, is four times the 256 * 1024 bytes left under
    // the cap, so its allocation has to fail; the 1000 characters that follow fit under the same
    // cap.
    heap->setMaxBytes(heap->bytesInUse() + 256 * 1024);
    EXPECT_EQ(eval("try { base.bigText(1024 * 1024).length } catch (e) { 'caught:' + e.message }"),
              "caught:alloc failed");
    EXPECT_EQ(eval("base.bigText(1000).length"), "1000");
    // Restored so that TearDown evaluates under the default limit.
    heap->setMaxBytes(Heap::kDefaultMaxBytes);
}

} // namespace
