/*
 * Drives an EngineVst the way a host does and checks what reaches the parameter cache, the
 * instrument, the page script, the editor and the host. A parameter write lands in the cache at
 * once; on the UI thread the script hears of it immediately, while a write from another thread
 * waits for the next tick. States follow the same split: applied directly on the UI thread, parked
 * until the tick otherwise. The tests share the fixture's engine, recorded host calls, alerts and
 * content folders, so files and host settings are prepared before the engine is created.
 */
#include "tests/engine/host/EngineFixture.h"

#include "framework/events/LocalEvents.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Felu::Test::EngineFixture;
using Tags = std::vector<std::string>;

// The empty subclasses share one fixture and exist so that each group of tests gets its own
// GoogleTest suite name, which a filter can select.
class EngineParameters : public EngineFixture {};
class EngineEditOperations : public EngineFixture {};
class EngineScriptNotifications : public EngineFixture {};
class EngineEditorTimer : public EngineFixture {};
class EngineMomentaryParameters : public EngineFixture {};
class EngineState : public EngineFixture {};
class EngineBlocks : public EngineFixture {};

// Joins before it returns, so the work never overlaps the calling UI thread. Lambdas may therefore
// capture locals by reference, and the caller sees all the work's effects without further locking.
void onOtherThread(const std::function<void()>& work)
{
    std::thread other(work);
    other.join();
}

// ---- Parameters.

TEST_F(EngineParameters, IndexesOutsideTheCacheReadZeroAndAreIgnored)
{
    EngineVst& engine = createAndOpen();
    engine.setParameter(0, 0.5f);
    // One index below the range, the first one past it and one far beyond. Each is read before it
    // is written, so the zero can't be the result of the write.
    for (const VstInt32 index : { -1, kNumParameters, 1000 }) {
        EXPECT_EQ(engine.getParameter(index), 0.0f) << index;
        engine.setParameter(index, 0.9f);
    }
    // Compares the whole cache, so a write that strayed into a neighbouring slot would show as
    // well as one that changed slot 0.
    EXPECT_EQ(cacheValues(), (std::vector<float> { 0.5f, 0.0f, 0.0f }));
}

TEST_F(EngineParameters, NonFiniteValuesAreIgnoredOnEveryThread)
{
    EngineVst& engine = createAndOpen();
    eval("plugin.wantParametersNotifications = true;");
    engine.setParameter(0, 0.5f);
    alerts->clear();
    for (const float value : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity() }) {
        engine.setParameter(0, value);
        // The same value goes in from both threads because the two paths notify differently; the
        // tick then gives anything queued by the second one its chance to come out.
        onOtherThread([&engine, value]() { engine.setParameter(0, value); });
        tick();
        EXPECT_EQ(engine.getParameter(0), 0.5f) << value;
    }
    // The single note belongs to the valid 0.5 written before the loop. Three values from two
    // threads make six refused writes, and none of them added a note.
    EXPECT_EQ(eval("notes.join(' ')"), "0:0.500000");
    EXPECT_EQ(alerts->count(), 0u);
}

TEST_F(EngineParameters, BeforeTheInstrumentIsReadyAWriteOnlyReachesTheCache)
{
    EngineVst& engine = create();
    // The local reference hides the fixture's member of the same name, hence this->engine. The
    // flag must be set before effOpen, because opening is what would load the preset.
    this->engine->loadsInitialPreset = false;
    dispatch(effOpen);
    ASSERT_FALSE(engine.getInstrument()->isPresetLoaded());
    eval("plugin.wantParametersNotifications = true;");
    engine.setParameter(1, 0.7f);
    EXPECT_FLOAT_EQ(engine.getParameter(1), 0.7f);
    EXPECT_EQ(eval("notes.length"), "0");
    // No change is left pending either, so the early write isn't merely postponed to a later tick.
    EXPECT_FALSE(engine.getProject()->getParametersDefinition().hasChangedParameters());
}

TEST_F(EngineParameters, TheDisplayTextIsCutAt255BytesWithoutSplittingACharacter)
{
    EngineVst& engine = createAndOpen();
    // Eight spare bytes filled with 'x' lie behind the allowed capacity, so a write past the end
    // is caught by the check below instead of damaging other memory.
    std::vector<char> text(EngineVst::kParameterDisplayCapacity + 8, 'x');
    engine.getParameterDisplay(1, text.data());
    const std::size_t length = std::strlen(text.data());
    EXPECT_LE(length, EngineVst::kParameterDisplayCapacity - 1);
    // The text stops one byte short of the 255 limit: the character that would cross it is left
    // out whole, and the result is still an exact prefix of the full text.
    EXPECT_EQ(length, 254u);
    EXPECT_EQ(std::string(text.data()), longDisplayText().substr(0, length));
    EXPECT_EQ(text[EngineVst::kParameterDisplayCapacity], 'x');
}

TEST_F(EngineParameters, WhileAStateLoadRunsAHostWriteOnlyReachesTheCache)
{
    // Written before the engine is created, so that it opens with definitions whose parameter 0
    // drives the instrument's level.
    content.write("parameters.json", targetedParametersJson());
    EngineVst& engine = createAndOpen();
    Felu::Test::CountingInstrument& instrument = *this->engine->counting();
    const float levelBefore = instrument.getParameter(VorInstrument::kLevelParameter);
    bool checked = false;
    // Runs from inside applyState, which is the only moment when the test can observe the engine
    // halfway through a load.
    instrument.duringStateLoad = [&]() {
        EXPECT_TRUE(engine.isLoadingState());
        onOtherThread([&engine]() { engine.setParameter(0, 0.9f); });
        EXPECT_FLOAT_EQ(engine.getParameter(0), 0.9f);
        // The cache already holds 0.9 here while the module keeps its old level: the write must
        // not touch a rack that is being loaded.
        EXPECT_EQ(instrument.getParameter(VorInstrument::kLevelParameter), levelBefore);
        checked = true;
    };
    EXPECT_EQ(engine.applyState(stateTagged("loaded")), 1);
    instrument.duringStateLoad = nullptr;
    // Without this the test would pass silently if the load never ran the hook and its
    // expectations.
    EXPECT_TRUE(checked);
    EXPECT_FALSE(engine.isLoadingState());

    // The same kind of write once the load is over does move the level, which shows that the
    // earlier one was held back by the load and not by a missing target.
    onOtherThread([&engine]() { engine.setParameter(0, 0.25f); });
    EXPECT_NE(instrument.getParameter(VorInstrument::kLevelParameter), levelBefore);
}

// A host's write off the UI thread reaches only the targets the UI thread cached, never looking a
// uid up in the registry the UI thread changes: a module that takes the uid a parameter names
// after the load (made under it by the instrument's adder, which names it once it is in the rack,
// or renamed to it) is cached as it takes it, and the write reaches it.
TEST_F(EngineParameters, AWriteOffTheUiThreadReachesAModuleThatTookTheTargetedUidAfterTheLoad)
{
    // Each case is a different way for a module to end up with the uid "Fx": a state to load, then
    // a script to run on it.
    struct Case {
        const char* what;
        std::string state;
        const char* script;
    };
    const Case cases[] = {
        { "loaded under it", stateWithEffect("loaded"), "" },
        { "added by the instrument's adder", stateTagged("empty"), "plugin.instrument.addEffect('@ITestFx', 'Fx', '')" },
        { "renamed to it", R"({"path":"@VorInstrument","uid":"@VorInstrument","fxs":[{"path":"@ITestFx","uid":"Other"}]})",
          "plugin.instrument.getModule('Other').uid = 'Fx'" },
    };
    // Done before any state or script names an '@ITestFx' module, since loading one needs its kind
    // to be known.
    registerInstrumentTestKinds();
    content.write("parameters.json", targetedParametersJson());
    EngineVst& engine = createAndOpen();
    // "wet" (index 1) drives parameter 0 of "Fx", its Bypass.
    constexpr VstInt32 kWet = 1;
    for (const Case& c : cases) {
        ASSERT_EQ(engine.applyState(c.state), 1) << c.what;
        eval(c.script);
        // Looked up only after the script: in the renamed case, for example, the module is still
        // called 'Other' until then.
        Vudarar::InternalPlugin* fx = engine.findPluginByUid("Fx");
        ASSERT_NE(fx, nullptr) << c.what;
        // Two different values are sent, so at least one of them has to change the parameter,
        // whatever it held before.
        for (const float value : { VorPlugin::kBypassedValue, VorPlugin::kActiveValue }) {
            onOtherThread([&engine, value]() { engine.setParameter(kWet, value); });
            EXPECT_EQ(fx->getParameter(VorPlugin::kBypassParameter), value) << c.what;
        }
    }
}

// ---- Edit gestures, automation and parameter texts.

TEST_F(EngineEditOperations, BeginEditCallsTheScriptAndTellsTheHostOnlyForAutomatableParameters)
{
    EngineVst& engine = createAndOpen();
    // Drops the calls made while opening, so the counts below belong to the gestures alone.
    host.clear();
    // An index outside the range still answers true, yet neither the script nor the host hears of
    // it.
    EXPECT_TRUE(engine.beginEdit(-1));
    EXPECT_TRUE(engine.beginEdit(kNumParameters));
    EXPECT_EQ(eval("edits.join(',')"), "");
    EXPECT_EQ(host.count(audioMasterBeginEdit), 0);

    engine.beginEdit(0);
    EXPECT_EQ(eval("edits.join(',')"), "0");
    EXPECT_EQ(host.count(audioMasterBeginEdit), 1);
    // Parameter 1 can't be automated: the script's list grows from "0" to "0,1" while the host's
    // count stays at 1.
    engine.beginEdit(1);
    EXPECT_EQ(eval("edits.join(',')"), "0,1");
    EXPECT_EQ(host.count(audioMasterBeginEdit), 1);

    // Ending a gesture goes to the host but not to the script, so the list stays "0,1". Index -1
    // again answers true without a host call, which leaves the count at 1.
    EXPECT_TRUE(engine.endEdit(0));
    EXPECT_TRUE(engine.endEdit(-1));
    EXPECT_EQ(eval("edits.join(',')"), "0,1");
    EXPECT_EQ(host.count(audioMasterEndEdit), 1);
}

TEST_F(EngineEditOperations, ContentWithoutABeginEditFunctionGetsNoScriptErrorAndTheHostStillHearsTheGesture)
{
    EngineVst& engine = createAndOpen();
    // The first leaves the name undefined, the second gives it a value that can't be called; both
    // have to be noticed before the call.
    for (const char* missing : { "beginEdit = undefined;", "beginEdit = 3;" }) {
        SCOPED_TRACE(missing);
        eval(missing);
        host.clear();
        alerts->clear();
        engine.beginEdit(0);
        EXPECT_EQ(alerts->count(), 0u);
        EXPECT_EQ(host.count(audioMasterBeginEdit), 1);
        // Closes the gesture so that the second pass starts a new one.
        engine.endEdit(0);
    }
}

TEST_F(EngineEditOperations, AutomationFollowsTheDefinitions)
{
    EngineVst& engine = createAndOpen();
    // The pairs cover both kinds of definition and, with -1 and 3, the indexes just outside the
    // range, which answer false.
    const std::pair<VstInt32, bool> cases[] = { { 0, true }, { 1, false }, { 2, true }, { -1, false }, { 3, false } };
    for (const auto& [index, expected] : cases)
        EXPECT_EQ(engine.canParameterBeAutomated(index), expected) << index;
}

TEST_F(EngineEditOperations, ParameterTextsUseTheCacheForTheCurrentValue)
{
    EngineVst& engine = createAndOpen();
    // A value of -1 asks for the text of the cached value. The cache starts at 0, giving the long
    // text, and after the write of 1 the same call gives "short"; an explicit 0 ignores the cache.
    EXPECT_EQ(engine.getParameterText(1, -1.0f), longDisplayText());
    engine.setParameter(1, 1.0f);
    EXPECT_EQ(engine.getParameterText(1, -1.0f), "short");
    EXPECT_EQ(engine.getParameterText(1, 0.0f), longDisplayText());
    EXPECT_EQ(engine.getParameterText(kNumParameters, 0.0f), "");
    EXPECT_EQ(engine.getParameterText(-1, -1.0f), "");
}

// ---- Script notifications.

TEST_F(EngineScriptNotifications, AnOffUiChangeReachesTheScriptOnceAtTheNextTick)
{
    EngineVst& engine = createAndOpen();
    eval("plugin.wantParametersNotifications = true;");
    onOtherThread([&engine]() { engine.setParameter(1, 1.0f / 3.0f); });
    // Nothing has run yet: the script belongs to the UI thread, so the other thread only leaves
    // the change to be picked up.
    EXPECT_EQ(eval("notes.join(' ')"), "");
    tick();
    EXPECT_EQ(eval("notes.join(' ')"), "1:0.333333");
    // The first tick used up the pending change, so a second one must not repeat it.
    tick();
    EXPECT_EQ(eval("notes.join(' ')"), "1:0.333333");
}

TEST_F(EngineScriptNotifications, AChangeOnTheUiThreadReachesTheScriptAtOnce)
{
    EngineVst& engine = createAndOpen();
    eval("plugin.wantParametersNotifications = true;");
    // No tick follows, so the note can only come from the call itself.
    engine.setParameter(0, 0.25f);
    EXPECT_EQ(eval("notes.join(' ')"), "0:0.250000");
}

TEST_F(EngineScriptNotifications, OffUiChangesWithinOneTickCollapseToTheLastValue)
{
    EngineVst& engine = createAndOpen();
    eval("plugin.wantParametersNotifications = true;");
    // Writes 0.1, 0.2, 0.3, 0.4 and 0.5 before any tick. What is kept is the parameter's latest
    // value and not a queue of writes, so the single note reads 0.5.
    onOtherThread([&engine]() {
        for (int i = 1; i <= 5; ++i)
            engine.setParameter(0, 0.1f * static_cast<float>(i));
    });
    tick();
    EXPECT_EQ(eval("notes.join(' ')"), "0:0.500000");
}

TEST_F(EngineScriptNotifications, WithTheFlagOffNothingIsCalled)
{
    EngineVst& engine = createAndOpen();
    // Tries both routes, the immediate one on the UI thread and the one delivered by the tick.
    engine.setParameter(0, 0.25f);
    onOtherThread([&engine]() { engine.setParameter(1, 0.5f); });
    tick();
    EXPECT_EQ(eval("notes.length"), "0");
}

// ---- Editor timer.

TEST_F(EngineEditorTimer, ManyChangesWithinOnePeriodGiveOneEventWithTheLastValue)
{
    EngineVst& engine = createAndOpen();
    installEditor();
    ASSERT_EQ(dispatch(effEditOpen), 1);
    std::vector<std::pair<int, float>> changes;
    int idles = 0;
    Vudarar::LocalEvents& hub = *engine.getEvents();
    const auto changedId = hub.parameterChanged.addCallback([&changes](int i, float v) { changes.emplace_back(i, v); });
    const auto idleId = hub.editorTick.addCallback([&idles]() { ++idles; });
    // Eight writes from 0.1 to 0.8 fall before the tick, which turns them into one event carrying
    // 0.8.
    onOtherThread([&engine]() {
        for (int i = 1; i <= 8; ++i)
            engine.setParameter(0, 0.1f * static_cast<float>(i));
    });
    tick();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].first, 0);
    EXPECT_FLOAT_EQ(changes[0].second, 0.8f);
    // The fixture's tick fires editorTick twice, so the count goes 2, 4, while the change event
    // isn't repeated.
    EXPECT_EQ(idles, 2);
    tick();
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_EQ(idles, 4);
}

// ---- Momentary parameters.

TEST_F(EngineMomentaryParameters, ATriggerFallsBackToZeroAtTheNextTickWithTheEditorOpenOrClosed)
{
    for (const bool editorOpen : { false, true }) {
        EngineVst& engine = createAndOpen();
        if (editorOpen) {
            installEditor();
            ASSERT_EQ(dispatch(effEditOpen), 1);
        }
        // The trigger passes through three stages: the write marks it as triggered, a rendered
        // block marks it for reset, and the tick puts it back to zero. Skipping the block would
        // leave the second stage out.
        engine.setParameter(kTrigger, 1.0f);
        EXPECT_TRUE(engine.getProject()->getParametersDefinition().hasTriggeredParameters());
        processBlock();
        EXPECT_GT(this->engine->counting()->blocks.load(), 0);
        EXPECT_TRUE(engine.getProject()->getParametersDefinition().hasResetParameters());
        // Cleared just before the tick, so the one automation call found below is the host being
        // told of the fall back to zero.
        host.clear();
        tick();
        EXPECT_EQ(engine.getParameter(kTrigger), 0.0f) << editorOpen;
        const auto automated = callsOf(audioMasterAutomate);
        ASSERT_EQ(automated.size(), 1u) << editorOpen;
        EXPECT_EQ(automated[0].index, kTrigger);
        EXPECT_EQ(automated[0].opt, 0.0f);
        // Destroys this pass's engine before the next is created; the local reference is dead from
        // here on.
        this->engine.reset();
    }
}

// ---- State.

TEST_F(EngineState, AChunkReadBackOnTheUiThreadRestoresTheSameState)
{
    EngineVst& engine = createAndOpen();
    engine.getPluginEvents()->loadUserPresetRequested.fire(engine.getProject()->getUserExpansion(),
                                                             "Sub/Bright Pad.mvcp");
    void* data = nullptr;
    const VstInt32 size = engine.getChunk(&data, false);
    // More than the two bytes of an empty "{}" object, so the chunk really carries a state.
    ASSERT_GT(size, 2);
    const std::string saved(static_cast<const char*>(data), static_cast<std::size_t>(size));
    // Moves the instrument to another preset first; otherwise the "bright" tag found after
    // setChunk could be left over from before.
    engine.getPluginEvents()->loadUserPresetRequested.fire(engine.getProject()->getExpansion(0), "Init.mvcp");
    ASSERT_EQ(instrumentTags(), Tags { "init" });

    // setChunk takes a pointer to writable bytes, so it gets a copy and the original stays intact
    // for the comparison at the end.
    std::string copy = saved;
    engine.setChunk(copy.data(), static_cast<VstInt32>(copy.size()), false);
    EXPECT_EQ(instrumentTags(), Tags { "bright" });
    EXPECT_EQ(engine.getInstrument()->getStateAsString(false), saved);
}

TEST_F(EngineState, AStateReceivedOffTheUiThreadIsAppliedAtTheNextTick)
{
    EngineVst& engine = createAndOpen();
    std::string text = stateTagged("parked");
    onOtherThread([&engine, &text]() { engine.setChunk(text.data(), static_cast<VstInt32>(text.size()), false); });
    // Still the old state: a chunk from another thread is only parked, and the UI thread applies
    // it at the tick.
    EXPECT_EQ(instrumentTags(), Tags { "init" });
    tick();
    EXPECT_EQ(instrumentTags(), Tags { "parked" });
    EXPECT_FALSE(engine.isLoadingState());
}

// Two clearly different levels: tests move the parameter to the second so that a return to the
// first can only come from a load.
constexpr float kSavedLevel = 0.25f;
constexpr float kOtherLevel = 0.9f;

// Copies the bytes out at once, because the memory behind the pointer stays the engine's and later
// calls may change it.
std::string chunkOf(EngineVst& engine)
{
    void* data = nullptr;
    const VstInt32 size = engine.getChunk(&data, false);
    return std::string(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// The text is this function's own copy and is gone when it returns. A state parked by a call from
// another thread therefore has to be kept by the engine in its own memory.
void setChunkFrom(EngineVst& engine, std::string text)
{
    engine.setChunk(text.data(), static_cast<VstInt32>(text.size()), false);
}

TEST_F(EngineState, EveryLoadReadsTheLoadedValuesBackIntoTheCacheAndTellsTheHost)
{
    content.write("parameters.json", targetedParametersJson());
    EngineVst& engine = createAndOpen();
    engine.setParameter(0, kSavedLevel);
    const std::string saved = chunkOf(engine);
    // The same state is stored as the initial preset and as a user preset, so every route below
    // loads the same values.
    content.write("presets/Init.mvcp", saved);
    userFolder.write("presets/Sub/Bright Pad.mvcp", saved);

    struct Case {
        const char* name;
        std::function<void()> load;
    };
    const Case cases[] = {
        { "setChunk", [&]() { setChunkFrom(engine, saved); } },
        { "applyState", [&]() { engine.applyState(saved); } },
        { "loadInitialState", [&]() { engine.loadInitialState(); } },
        { "user preset",
          [&]() {
              engine.getPluginEvents()->loadUserPresetRequested.fire(engine.getProject()->getUserExpansion(),
                                                                       "Sub/Bright Pad.mvcp");
          } },
        { "parked state",
          [&]() {
              onOtherThread([&]() { setChunkFrom(engine, saved); });
              tick();
          } },
    };
    for (const Case& c : cases) {
        // Undoes the previous case's load; without it a route that read nothing back would still
        // find the saved level in the cache.
        engine.setParameter(0, kOtherLevel);
        ASSERT_FLOAT_EQ(engine.getParameter(0), kOtherLevel) << c.name;
        // Counted per case, since the host's record keeps growing and only an increase during this
        // load matters.
        const int displays = host.count(audioMasterUpdateDisplay);
        c.load();
        EXPECT_FLOAT_EQ(this->engine->counting()->getParameter(VorInstrument::kLevelParameter), kSavedLevel) << c.name;
        EXPECT_FLOAT_EQ(engine.getParameter(0), kSavedLevel) << c.name;
        EXPECT_GT(host.count(audioMasterUpdateDisplay), displays) << c.name;
        EXPECT_FALSE(engine.isLoadingState()) << c.name;
    }
}

TEST_F(EngineState, AFreshInstanceReadsBackTheSavedValuesHoweverItLoadsThem)
{
    content.write("parameters.json", targetedParametersJson());
    const std::string initialPreset = stateTagged("init");
    createAndOpen().setParameter(0, kSavedLevel);
    // No local reference hides the member in this test, so the name follows whichever instance the
    // fixture holds now. The lambdas below rely on that, as each case replaces the engine.
    const std::string saved = chunkOf(*engine);

    struct Case {
        const char* name;
        bool savedIsInitialPreset;
        bool loadsInitialPresetAtOpen;
        std::function<void()> load;
    };
    const Case cases[] = {
        { "setChunk after open", false, true, [&]() { setChunkFrom(*engine, saved); } },
        { "initial preset at open", true, true, []() {} },
        { "initial preset for the editor", true, false,
          [&]() {
              // The engine was opened without loading a preset, so opening the editor is what
              // triggers the load.
              installEditor();
              ASSERT_EQ(dispatch(effEditOpen), 1);
          } },
    };
    for (const Case& c : cases) {
        engine.reset();
        // The setChunk case gets the plain preset, so the saved level can only reach it through
        // the chunk; the other two find it in the preset file.
        content.write("presets/Init.mvcp", c.savedIsInitialPreset ? saved : initialPreset);
        create().loadsInitialPreset = c.loadsInitialPresetAtOpen;
        dispatch(effOpen);
        c.load();
        EXPECT_FLOAT_EQ(engine->counting()->getParameter(VorInstrument::kLevelParameter), kSavedLevel) << c.name;
        EXPECT_FLOAT_EQ(engine->getParameter(0), kSavedLevel) << c.name;
    }
}

TEST_F(EngineState, AParameterFormStateReachesTheModulesItTargets)
{
    content.write("parameters.json", targetedParametersJson());
    EngineVst& engine = createAndOpen();
    engine.setParameter(0, kOtherLevel);
    // Gives parameter values by position instead of a rack: the single 0.25 belongs to parameter
    // 0, and has to go on to the level that parameter targets as well as into the cache.
    setChunkFrom(engine, R"({"path":"@VorInstrument","uid":"@VorInstrument","params":[0.25]})");
    EXPECT_FLOAT_EQ(this->engine->counting()->getParameter(VorInstrument::kLevelParameter), kSavedLevel);
    EXPECT_FLOAT_EQ(engine.getParameter(0), kSavedLevel);
    EXPECT_FALSE(engine.isLoadingState());
}

TEST_F(EngineState, EmptyShortAndDummyStatesLoadTheInitialPreset)
{
    EngineVst& engine = createAndOpen();
    const std::string states[] = { "", "{", "{}", Vudarar::VstPlugin::kDummyState };
    for (const std::string& state : states) {
        // Loads a different preset before each state, so that "init" afterwards proves a new load
        // and not an ignored chunk.
        engine.getPluginEvents()->loadUserPresetRequested.fire(engine.getProject()->getUserExpansion(),
                                                                 "Sub/Bright Pad.mvcp");
        ASSERT_EQ(instrumentTags(), Tags { "bright" });
        std::string bytes = state;
        // The empty state goes in as a null pointer with size 0, so the engine must check before
        // it reads.
        engine.setChunk(bytes.empty() ? nullptr : bytes.data(), static_cast<VstInt32>(bytes.size()), false);
        EXPECT_EQ(instrumentTags(), Tags { "init" }) << state;
    }
}

TEST_F(EngineState, OpeningTheEditorLoadsTheInitialPresetWhenNothingWasLoaded)
{
    EngineVst& engine = create();
    this->engine->loadsInitialPreset = false;
    dispatch(effOpen);
    ASSERT_FALSE(engine.getInstrument()->isPresetLoaded());
    Felu::Test::RecordingEditor* editor = installEditor();
    ASSERT_EQ(dispatch(effEditOpen), 1);
    EXPECT_TRUE(engine.getInstrument()->isPresetLoaded());
    EXPECT_EQ(instrumentTags(), Tags { "init" });
    EXPECT_EQ(editor->countCalls("open"), 1);
}

TEST_F(EngineState, AWrapperHostGetsTheQueuedUiEventsRunBeforeTheEditorOpens)
{
    // Set before the engine is created, so that it finds this vendor when it asks the host.
    host.vendor = Vudarar::VstPlugin::kAaxWrapperVendor;
    EngineVst& engine = createAndOpen();
    ASSERT_TRUE(engine.isHostAaxWrapper());
    Felu::Test::RecordingEditor* editor = installEditor();
    int ran = 0;
    // Starts as true, so the final false must have been written by the callback, at a moment when
    // the editor hadn't opened yet.
    bool editorWasOpen = true;
    const auto id = engine.getPluginEvents()->presetLoadStarting.addCallback([&]() {
        ++ran;
        editorWasOpen = editor->countCalls("open") > 0;
    });
    engine.getRunnableQueue().postEvent(engine.getPluginEvents()->presetLoadStarting, true);
    // The event is only queued at this point; without this check an event run at once would pass
    // for one run by the opening.
    ASSERT_EQ(ran, 0);
    ASSERT_EQ(dispatch(effEditOpen), 1);
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(editorWasOpen);
}

// ---- Keyboard queries and blocks.

TEST_F(EngineBlocks, WithoutAnInstrumentTheKeyboardQueriesGiveTheirNeutralAnswers)
{
    // Created but not opened, so there is no instrument to ask yet. The neutral pitch bend is 0.5,
    // the middle of its range, and not 0.
    EngineVst& engine = create();
    EXPECT_EQ(engine.getKeyboardState(), nullptr);
    EXPECT_EQ(engine.getModWheelValue(), 0.0f);
    EXPECT_EQ(engine.getPitchBendValue(), 0.5f);
    dispatch(effOpen);
    EXPECT_NE(engine.getKeyboardState(), nullptr);
}

TEST_F(EngineBlocks, AThrowingInstrumentGivesOneSilentBlockAndTheNextRenders)
{
    EngineVst& engine = createAndOpen();
    Felu::Test::CountingInstrument& instrument = *this->engine->counting();
    instrument.throwInNextBlock = true;
    const auto& failed = processBlock(1.0f);
    for (const auto& channel : failed)
        EXPECT_EQ(channel, std::vector<float>(static_cast<std::size_t>(kHostBlockSize), 0.0f));
    // The exception stays inside the engine: the host gets a block of zeros and the failure is
    // only counted.
    EXPECT_EQ(engine.getFailedBlockCount(), 1u);
    // Taken after the failed block, so the increase by one shows that the next block reached the
    // instrument again, with the failure count still at 1.
    const int blocksBefore = instrument.blocks.load();
    processBlock(1.0f);
    EXPECT_EQ(instrument.blocks.load(), blocksBefore + 1);
    EXPECT_EQ(engine.getFailedBlockCount(), 1u);
}

} // namespace
