#include "tests/engine/host/EngineFixture.h"

#include "engine/instrument/VorInstrumentScriptApi.h"
#include "engine/model/VorPluginScriptApi.h"
#include "framework/script/DukErrorException.h"
#include "framework/script/ScriptBinding.h"

#include <gtest/gtest.h>

namespace {

class EngineVstSanitized : public Felu::Test::EngineFixture {};

// Enough loads that writes racing the loads would reach a freed module within a few runs.
constexpr int kEngineVstStateLoads = 400;

TEST_F(EngineVstSanitized, HostWritesDuringRepeatedStateLoadsTouchNoFreedModule)
{
    writeParametersDuringStateLoads(kEngineVstStateLoads);
}

TEST_F(EngineVstSanitized, AnInstrumentKeptByAScriptIsDetachedBeforeTheEngineDeletesIt)
{
    Felu::Test::TestEngine& opened = createAndOpen();
    ASSERT_NE(opened.getInstrument(), nullptr);
    EXPECT_EQ(eval("var kept = plugin.instrument; kept.bendSteps = 7; kept.bendSteps"), "7");

    // A second context, as another panel would hold, keeps the instrument past the engine.
    auto heap = Vudarar::Script::Heap::create();
    ASSERT_NE(heap, nullptr);
    duk_context* ctx = heap->context();
    VorInstrumentScriptApi::registerScriptApi(ctx);
    VorPluginScriptApi::registerScriptApi(ctx);
    Vudarar::Script::setGlobal(ctx, "kept", opened.getInstrument());
    EXPECT_EQ(Vudarar::Script::evaluate(ctx, "kept.bendSteps"), "7");

    opened.close();
    engine.reset();
    EXPECT_EQ(counts.destructions, 1);

    std::string error = "(no error)";
    try {
        Vudarar::Script::evaluate(ctx, "kept.bendSteps = 3; kept.getModule('@VorInstrument')");
    } catch (const Vudarar::DukErrorException& thrown) {
        error = thrown.message();
    }
    EXPECT_EQ(error, "Invalid native object for 'this'");
}

} // namespace
