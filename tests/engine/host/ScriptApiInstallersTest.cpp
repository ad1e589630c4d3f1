// Script installers of code above the engine: their order, their place before
// the "plugin" global, the context listeners; and the owner's two-pass collection.

#include "engine/host/ScriptApiInstallers.h"

#include "engine/host/DukglueContextOwner.h"
#include "tests/engine/host/EngineFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Felu::Test {
namespace {

// Installers and listeners are registered through static functions and would outlast the test, so
// the destructor takes them out again.
class ScriptInstallers : public EngineFixture {
public:
    ~ScriptInstallers() override
    {
        // Removes every name used in this suite, whether or not the test that ran had added it.
        for (const char* name : { "late", "early", "again" })
            ScriptApiInstallers::remove(name);
        ScriptApiInstallers::removeContextListener("listener");
    }

    // A static list, because the installers below capture nothing and need a place they can reach.
    // It keeps its lines between tests, so each test clears it first.
    static std::vector<std::string>& calls()
    {
        static std::vector<std::string> lines;
        return lines;
    }
};

bool hasGlobal(duk_context* ctx, const char* name)
{
    // Duktape pushes a value even when the global is missing (undefined), so the pop is needed in
    // both cases.
    const bool present = duk_get_global_string(ctx, name) != 0;
    duk_pop(ctx);
    return present;
}

TEST_F(ScriptInstallers, RunInOrderBeforeThePluginGlobalExistsAndOncePerName)
{
    calls().clear();
    // Added first but expected last: the order value decides, not the time of adding.
    ScriptApiInstallers::add("late", ScriptApiInstallers::kInstrumentWidgetOrder, [](duk_context* ctx, EngineVst&) {
        calls().push_back(std::string("late ") + (hasGlobal(ctx, EngineVst::kPluginGlobal) ? "after" : "before"));
    });
    ScriptApiInstallers::add("early", ScriptApiInstallers::kPanelOrder,
                             [](duk_context*, EngineVst&) { calls().push_back("early"); });
    ScriptApiInstallers::add("again", ScriptApiInstallers::kPanelOrder,
                             [](duk_context*, EngineVst&) { calls().push_back("first"); });
    // The same name replaces the earlier entry, so "first" must never be recorded.
    ScriptApiInstallers::add("again", ScriptApiInstallers::kPanelOrder,
                             [](duk_context*, EngineVst&) { calls().push_back("replaced"); });
    createAndOpen();
    EXPECT_EQ(calls(), (std::vector<std::string> { "early", "replaced", "late before" }));
    EXPECT_EQ(eval("typeof plugin"), "object");
}

TEST_F(ScriptInstallers, ListenersHearOfEachContextBeforeItsHeapGoes)
{
    calls().clear();
    static duk_context* seen = nullptr;
    ScriptApiInstallers::addContextListener("listener", [](duk_context* ctx) {
        seen = ctx;
        calls().push_back(Vudarar::Script::Heap::of(ctx) != nullptr ? "alive" : "gone");
    });
    TestEngine& engine = createAndOpen();
    duk_context* first = engine.getContext();
    ASSERT_NE(first, nullptr);
    // Drops whatever opening the engine recorded, so only the change of context below counts.
    calls().clear();
    // Registering again replaces the context. The listener must get the old one, once, while its
    // heap can still be found.
    engine.registerGlobals();
    EXPECT_EQ(seen, first);
    EXPECT_EQ(calls(), std::vector<std::string> { "alive" });
}

TEST(DukglueContextOwnerGarbage, TwoFullCollectionsFreeReferenceCycles)
{
    DukglueContextOwner owner;
    owner.collectGarbage(); // no context: nothing
    owner.registerGlobals();
    ASSERT_NE(owner.getContext(), nullptr);
    // Collects what the setup left behind, so that the baseline holds no garbage.
    owner.collectGarbage();
    const std::size_t before = owner.getHeap()->bytesInUse();
    // Each of the 2000 pairs refers to itself in a circle, which reference counting alone cannot
    // free; it takes a mark-and-sweep pass.
    owner.evalScript("(function() { for (var i = 0; i < 2000; ++i) { var a = {}; var b = { a: a }; a.b = b; } })();");
    const std::size_t withGarbage = owner.getHeap()->bytesInUse();
    ASSERT_GT(withGarbage, before);
    owner.collectGarbage();
    EXPECT_LT(owner.getHeap()->bytesInUse(), withGarbage);
}

} // namespace
} // namespace Felu::Test
