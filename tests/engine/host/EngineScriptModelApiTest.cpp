/*
 * Checks that a script run in the engine's own context reaches the native instrument, and that
 * VorPluginScriptApi remembers that context only until the engine destroys it.
 */
#include "engine/instrument/VorInstrument.h"
#include "engine/model/VorPluginScriptApi.h"
#include "framework/script/ScriptBinding.h"
#include "tests/engine/host/EngineFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Felu::Test;

namespace {

class EngineScriptModelApiTest : public EngineFixture {};

TEST_F(EngineScriptModelApiTest, TheEnginesContextHoldsTheInstrumentLayerAndModuleClasses)
{
    TestEngine& engine = createAndOpen();
    VorInstrument* instrument = engine.getInstrument();
    ASSERT_NE(instrument, nullptr);
    duk_context* ctx = engine.getContext();
    ASSERT_NE(ctx, nullptr);
    Vudarar::Script::setGlobal(ctx, "inst", instrument);

    EXPECT_EQ(eval("inst.bendSteps = 5; inst.bendSteps"), "5");
    // Reading the native getter shows the script's write reached the instrument, not just a
    // property on the script object.
    EXPECT_EQ(instrument->getBendSteps(), 5);
    // Each typeof gives "function", so the joined string checks both methods at once.
    EXPECT_EQ(eval("typeof inst.addLayer + typeof inst.getModule"), "functionfunction");
    EXPECT_EQ(eval("inst.getModule('nobody')"), "null");
    const auto contexts = VorPluginScriptApi::rememberedContexts();
    EXPECT_NE(std::find(contexts.begin(), contexts.end(), ctx), contexts.end());
}

TEST_F(EngineScriptModelApiTest, ADestroyedContextIsForgotten)
{
    TestEngine& engine = createAndOpen();
    // Kept from before the destruction; afterwards the pointer is only compared, never
    // dereferenced.
    duk_context* ctx = engine.getContext();
    ASSERT_NE(ctx, nullptr);
    engine.destroyContext();
    const auto contexts = VorPluginScriptApi::rememberedContexts();
    EXPECT_EQ(std::find(contexts.begin(), contexts.end(), ctx), contexts.end());
}

} // namespace
