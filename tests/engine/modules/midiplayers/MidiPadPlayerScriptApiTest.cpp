/*
 * Tests the script side of the pad player: snippets run in a script context read and write the
 * module, and the results are checked both on the C++ object and through the script. SetUp
 * registers the module classes and the kinds' classes before it hands the two modules over as
 * globals. Binding errors reach C++ as exceptions, whose text the tests compare.
 */
#include "engine/modules/midiplayers/MidiPadPlayerScriptApi.h"

#include "engine/model/VorPluginScriptApi.h"
#include "engine/modules/midiplayers/MidiPadPlayer.h"
#include "framework/script/DukErrorException.h"
#include "framework/script/ScriptBinding.h"
#include "framework/script/ScriptHeap.h"
#include "tests/engine/modules/midiplayers/PlayerRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Felu::Test;
using Vor::MidiPadPlayer;
namespace Script = Vudarar::Script;

namespace {

// A script context with the module classes and the registered kinds' classes, as the engine
// builds it, holding a pad player as "pad" and a plain module as "m".
class PadScript : public SingletonFixture {
protected:
    void SetUp() override
    {
        heap = Script::Heap::create();
        ASSERT_NE(heap, nullptr);
        ctx = heap->context();
        VorPluginScriptApi::registerScriptApi(ctx);
        VorPluginScriptApi::registerKindScriptClasses(ctx);
        pad = rig.make<MidiPadPlayer>("pad");
        module = rig.make<TestModule>("m");
        Script::setGlobal(ctx, "pad", ScriptModule { pad.get() });
        Script::setGlobal(ctx, "m", ScriptModule { module.get() });
    }
    void TearDown() override
    {
        // gtest destroys the fixture's members only after TearDown, so the modules and the heap
        // are released here, before the base class tears down.
        pad.reset();
        module.reset();
        heap.reset();
        SingletonFixture::TearDown();
    }

    std::string eval(const std::string& code) { return Script::evaluate(ctx, code); }
    std::string errorOf(const std::string& code)
    {
        try {
            Script::evaluate(ctx, code);
        } catch (const Vudarar::DukErrorException& error) {
            return error.message();
        }
        // Reached when nothing was thrown, so a missing error fails the comparison with readable
        // text.
        return "(no error)";
    }

    PlayerRig rig;
    std::unique_ptr<Script::Heap> heap;
    duk_context* ctx = nullptr;
    ModuleHandle<MidiPadPlayer> pad;
    ModuleHandle<TestModule> module;
};

} // namespace

TEST_F(PadScript, ZmodValuesAreReadAndWrittenByIndexWithinTheOutputs)
{
    // Writing 3 leaves 1, as the value is limited. Index 5 lies past the outputs: the write
    // changes nothing, and reading it or -1 gives 0 without an error.
    eval("pad.setZmodValue(1, 3)");
    EXPECT_EQ(pad->getZmodValue(MidiPadPlayer::kToggleOutput), 1.0f);
    eval("pad.setZmodValue(5, 1)");
    EXPECT_EQ(eval("pad.getZmodValue(1)"), "1");
    EXPECT_EQ(eval("pad.getZmodValue(5)"), "0");
    EXPECT_EQ(eval("pad.getZmodValue(-1)"), "0");
    EXPECT_EQ(pad->getZmodValue(MidiPadPlayer::kHoldOutput), 0.0f);
}

TEST_F(PadScript, TriggerNoteAndTriggerWriteTheirParametersAsNotes)
{
    eval("pad.triggerNote = 60");
    EXPECT_FLOAT_EQ(pad->getParameter(MidiPadPlayer::kNoteParameter), 60.0f / 127.0f);
    EXPECT_EQ(eval("pad.triggerNote"), "60");
    eval("pad.trigger(100)");
    EXPECT_FLOAT_EQ(pad->getParameter(MidiPadPlayer::kTriggerParameter), 100.0f / 127.0f);
    eval("pad.trigger(300)"); // a char argument: at most 127
    EXPECT_EQ(pad->getParameter(MidiPadPlayer::kTriggerParameter), 1.0f);
    EXPECT_EQ(eval("pad.getParameter(0)"), "1") << "the module members stay reachable";
}

TEST_F(PadScript, WrongArgumentTypesRaiseTheBindingsErrors)
{
    // The message counts arguments from 0, so a bad second argument is reported as 1.
    EXPECT_EQ(errorOf("pad.getZmodValue('x')"), "Argument 0: expected int32_t, got string");
    EXPECT_EQ(errorOf("pad.setZmodValue(0, 'x')"), "Argument 1: expected float, got string");
    EXPECT_EQ(errorOf("pad.trigger('x')"), "Argument 0: expected char, got string");
    // A plain module gets no pad members; they belong to the pad player's own class.
    EXPECT_EQ(eval("typeof m.trigger"), "undefined");
}
