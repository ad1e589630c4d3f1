/*
 * Pins down the plugin's event hub: the argument types, numbering and memory order of its engine
 * events, and how firing and subscribing behave. The types are checked at compile time; the
 * positions are checked at run time against a table built by positionsOf(). The remaining tests
 * subscribe through a ScopedCallbacksHolder, fire events and look at the answers, the allocations
 * and the subscriber counts. The last two destroy holder and hub in either order. A new engine
 * event needs a pin, a table row and a higher kNumEngineEvents.
 */
#include "engine/host/PluginEvents.h"

#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// The engine's events with their argument types, by position.
#define PIN_EVENT(member, ...)                                                                                   \
    static_assert(std::is_same_v<decltype(PluginEvents::member), picoevents::Event<__VA_ARGS__>>,             \
                  #member " has the wrong arguments")

// A non-const reference lets a subscriber write its result into the firer's own string. is_same_v
// tells std::string& from const std::string& and from std::string, so such a change fails to
// compile.
PIN_EVENT(evaluateScript, std::string&);                                            // 1
PIN_EVENT(instrumentUpdating, VorInstrument*);                                      // 2
PIN_EVENT(instrumentUpdated, VorInstrument*);                                       // 3
PIN_EVENT(layerPolyphonyChanged, VorLayer*);                                        // 4
// A reference to a pointer: the subscriber answers by setting the firer's pointer.
PIN_EVENT(projectRequested, VorProject*&);                                          // 5
PIN_EVENT(primaryInstrumentChanged, VorInstrument*);                                // 6
PIN_EVENT(instrumentRequested, VorInstrument*&);                                    // 7
PIN_EVENT(setModuleParameterRequested, const std::string&, int, float);             // 8
PIN_EVENT(pluginRenamed, const std::string&, const std::string&);                   // 9
PIN_EVENT(loadUserPresetRequested, const VorExpansion*, const std::string&);        // 10
// With no arguments after the name the expected type is picoevents::Event<>.
PIN_EVENT(presetLoadStarting);                                                      // 11
PIN_EVENT(presetChanged);                                                           // 12
PIN_EVENT(patchFormatUpgrade, int);                                                 // 13
PIN_EVENT(removePluginRequested, const std::string&);                               // 14
PIN_EVENT(pluginRemoved, const std::string&);                                       // 15
PIN_EVENT(tuningChanged, VorInstrument*);                                           // 16
// Only types are compared, so swapping the two ints would pass unnoticed, while swapping the two
// pointers would not.
PIN_EVENT(addModulationLinkRequested, VorModulator*, VorPlugin*, int, int);         // 17
PIN_EVENT(addModulationLinkFromModelRequested, Vudarar::ModulationLinkModel*);      // 18
// unsigned long is a type of its own: std::size_t is not the same type on 64-bit Windows, where
// unsigned long has 32 bits.
PIN_EVENT(removeModulationLinkRequested, VorModulator*, unsigned long);             // 19
PIN_EVENT(modulationLinkRemoved, VorModulator*, unsigned long);                     // 20
PIN_EVENT(modulationLinkRangeChanged, VorModulator*, unsigned long);                // 21
PIN_EVENT(effectVoicesRestarted, VorEffect*);                                       // 22
PIN_EVENT(modulatorVoicesRestarted, VorModulator*);                                 // 23
// The vector is passed by pointer, so a subscriber can add its links to the firer's list.
PIN_EVENT(linksOfTargetRequested, const std::string&, int,
          std::vector<std::shared_ptr<Vudarar::ModulationLinkModel>>*);             // 24
PIN_EVENT(layerEnvelopeChanged, VorLayer*, VorModulator*);                          // 25
PIN_EVENT(saveQuickSlotPresetRequested, const std::string&);                        // 26
PIN_EVENT(loadQuickSlotPresetRequested, const std::string&);                        // 27
PIN_EVENT(midiNoteFilterMinNoteLearned, const std::string&);                        // 28
PIN_EVENT(midiNoteFilterMaxNoteLearned, const std::string&);                        // 29
PIN_EVENT(padLearned, const std::string&);                                          // 30
// std::int8_t holds up to 127, which covers the MIDI note range of 0 to 127.
PIN_EVENT(findPadByNote, std::int8_t, std::string&);                                // 31
PIN_EVENT(randomizePresetRequested, const std::string&, float);                     // 32
PIN_EVENT(stateApplyBoundary);                                                      // 33
PIN_EVENT(presetRequiresUpdate, const std::string&);                                // 34

#undef PIN_EVENT

static_assert(std::is_base_of_v<Vudarar::LocalEvents, PluginEvents>);
// Changes together with the pins above and the table below; the position test compares the table's
// size with it.
static_assert(PluginEvents::kNumEngineEvents == 34);

// One row of the position table. The base pointer lets events with different argument lists share
// a vector; the name serves only the failure messages.
struct Position {
    int position;
    const char* name;
    picoevents::detail::EventBase* event;
};

// Lists the events by name with the position each must have, counted from 1. The rows must stay in
// declaration order, since the position test also compares addresses from row to row. The pointers
// lead into `hub` and are valid only as long as it lives.
std::vector<Position> positionsOf(PluginEvents& hub)
{
    return {
        { 1, "evaluateScript", &hub.evaluateScript },
        { 2, "instrumentUpdating", &hub.instrumentUpdating },
        { 3, "instrumentUpdated", &hub.instrumentUpdated },
        { 4, "layerPolyphonyChanged", &hub.layerPolyphonyChanged },
        { 5, "projectRequested", &hub.projectRequested },
        { 6, "primaryInstrumentChanged", &hub.primaryInstrumentChanged },
        { 7, "instrumentRequested", &hub.instrumentRequested },
        { 8, "setModuleParameterRequested", &hub.setModuleParameterRequested },
        { 9, "pluginRenamed", &hub.pluginRenamed },
        { 10, "loadUserPresetRequested", &hub.loadUserPresetRequested },
        { 11, "presetLoadStarting", &hub.presetLoadStarting },
        { 12, "presetChanged", &hub.presetChanged },
        { 13, "patchFormatUpgrade", &hub.patchFormatUpgrade },
        { 14, "removePluginRequested", &hub.removePluginRequested },
        { 15, "pluginRemoved", &hub.pluginRemoved },
        { 16, "tuningChanged", &hub.tuningChanged },
        { 17, "addModulationLinkRequested", &hub.addModulationLinkRequested },
        { 18, "addModulationLinkFromModelRequested", &hub.addModulationLinkFromModelRequested },
        { 19, "removeModulationLinkRequested", &hub.removeModulationLinkRequested },
        { 20, "modulationLinkRemoved", &hub.modulationLinkRemoved },
        { 21, "modulationLinkRangeChanged", &hub.modulationLinkRangeChanged },
        { 22, "effectVoicesRestarted", &hub.effectVoicesRestarted },
        { 23, "modulatorVoicesRestarted", &hub.modulatorVoicesRestarted },
        { 24, "linksOfTargetRequested", &hub.linksOfTargetRequested },
        { 25, "layerEnvelopeChanged", &hub.layerEnvelopeChanged },
        { 26, "saveQuickSlotPresetRequested", &hub.saveQuickSlotPresetRequested },
        { 27, "loadQuickSlotPresetRequested", &hub.loadQuickSlotPresetRequested },
        { 28, "midiNoteFilterMinNoteLearned", &hub.midiNoteFilterMinNoteLearned },
        { 29, "midiNoteFilterMaxNoteLearned", &hub.midiNoteFilterMaxNoteLearned },
        { 30, "padLearned", &hub.padLearned },
        { 31, "findPadByNote", &hub.findPadByNote },
        { 32, "randomizePresetRequested", &hub.randomizePresetRequested },
        { 33, "stateApplyBoundary", &hub.stateApplyBoundary },
        { 34, "presetRequiresUpdate", &hub.presetRequiresUpdate },
    };
}

} // namespace

TEST(PluginEvents, HoldsTheEngineEventsInTheirPositionsAfterTheFrameworkEvents)
{
    PluginEvents hub;
    const auto positions = positionsOf(hub);
    // Stops before the loop when a row is missing or one too many, as the loop visits just the
    // rows there are.
    ASSERT_EQ(positions.size(), static_cast<std::size_t>(PluginEvents::kNumEngineEvents));

    // Starts from the last framework event, so that the first engine event must lie behind the
    // whole framework block. Framework events are counted from 0, hence the minus one.
    const auto* previous = reinterpret_cast<const char*>(hub.getEvent(Vudarar::LocalEvents::kNumEvents - 1));
    for (const auto& p : positions) {
        // Looks the event up by number and compares it with the member named in the table; two
        // events swapped in the lookup would show here.
        EXPECT_EQ(hub.getEngineEvent(p.position), p.event) << p.position << " " << p.name;
        // Declaration order is the table's order.
        const auto* address = reinterpret_cast<const char*>(p.event);
        // Strictly greater, so a member listed twice fails as well as one out of order.
        EXPECT_GT(address, previous) << p.position << " " << p.name;
        previous = address;
    }
    // Position 0 lies below the first event and 35 above the last; both answer null instead of a
    // neighbouring event.
    EXPECT_EQ(hub.getEngineEvent(0), nullptr);
    EXPECT_EQ(hub.getEngineEvent(PluginEvents::kNumEngineEvents + 1), nullptr);
}

TEST(PluginEvents, EveryEventStartsEnabledAndEmpty)
{
    PluginEvents hub;
    // The two loops differ in their bounds: framework events run from 0 to kNumEvents - 1, engine
    // events from 1 to kNumEngineEvents inclusive.
    for (int index = 0; index < Vudarar::LocalEvents::kNumEvents; ++index) {
        EXPECT_TRUE(hub.getEvent(index)->isEnabled()) << "framework event " << index;
        EXPECT_EQ(hub.getEvent(index)->getCallbackCount(), 0u) << "framework event " << index;
    }
    for (int position = 1; position <= PluginEvents::kNumEngineEvents; ++position) {
        EXPECT_TRUE(hub.getEngineEvent(position)->isEnabled()) << "engine event " << position;
        EXPECT_EQ(hub.getEngineEvent(position)->getCallbackCount(), 0u) << "engine event " << position;
    }
    // A new hub has no host yet.
    EXPECT_EQ(hub.getHost(), nullptr);
}

TEST(PluginEvents, ReferenceArgumentsCarryTheSubscribersAnswersBackToTheFirer)
{
    PluginEvents hub;
    // Declared after the hub, so it is destroyed first and its subscriptions end while the events
    // still exist.
    picoevents::ScopedCallbacksHolder holder;
    // Made-up addresses: the pointers are only handed through and compared, never dereferenced, so
    // no real instrument or project is needed.
    auto* const instrument = reinterpret_cast<VorInstrument*>(std::uintptr_t { 0x1000 });
    auto* const project = reinterpret_cast<VorProject*>(std::uintptr_t { 0x2000 });
    holder.subscribe(hub.instrumentRequested, [instrument](VorInstrument*& answer) { answer = instrument; });
    holder.subscribe(hub.projectRequested, [project](VorProject*& answer) { answer = project; });
    // The string is question and answer at once: "1+1" goes in and "result of 1+1" comes back in
    // the same variable.
    holder.subscribe(hub.evaluateScript, [](std::string& text) { text = "result of " + text; });
    // Two pad players answer: the last subscribed wins.
    holder.subscribe(hub.findPadByNote, [](std::int8_t note, std::string& answer) {
        if (note == 60)
            answer = "Kick";
    });
    // Both subscribers run for note 60 in the order of subscription: the first writes "Kick", then
    // this one overwrites it with "Snare".
    holder.subscribe(hub.findPadByNote, [](std::int8_t note, std::string& answer) {
        if (note == 60)
            answer = "Snare";
    });

    // The firer sets the starting value, because nothing writes to it when no subscriber answers.
    VorInstrument* askedInstrument = nullptr;
    hub.instrumentRequested(askedInstrument);
    VorProject* askedProject = nullptr;
    hub.projectRequested(askedProject);
    std::string script = "1+1";
    hub.evaluateScript(script);
    std::string pad;
    hub.findPadByNote(60, pad);
    std::string noPad;
    // No subscriber knows note 61, so the string stays as the firer left it.
    hub.findPadByNote(61, noPad);

    EXPECT_EQ(askedInstrument, instrument);
    EXPECT_EQ(askedProject, project);
    EXPECT_EQ(script, "result of 1+1");
    EXPECT_EQ(pad, "Snare");
    EXPECT_EQ(noPad, "");
}

TEST(PluginEvents, FiringAnEventWithThreeSubscribersAllocatesNothing)
{
    PluginEvents hub;
    picoevents::ScopedCallbacksHolder holder;
    int calls = 0;
    float lastValue = 0.0f;
    for (int i = 0; i < 3; ++i)
        holder.subscribe(hub.setModuleParameterRequested,
                         [&calls, &lastValue](const std::string& uid, int parameter, float value) {
                             // Counts a call only when the uid is not empty and the parameter is
                             // 7, so arguments that arrive wrong lower the total checked below.
                             calls += static_cast<int>(uid.size()) > 0 && parameter == 7 ? 1 : 0;
                             lastValue = value;
                         });
    for (int i = 0; i < 3; ++i)
        holder.subscribe(hub.presetChanged, [&calls] { ++calls; });
    // Built before the counting starts, since its characters need a heap allocation of their own.
    // Its length matters: a copy made on the way to a subscriber would allocate too and be
    // counted.
    const std::string uid = "a module uid that is longer than any small-string buffer";

    // Opened after all subscriptions are made, so that only the two firings are measured.
    Felu::Test::CountingAllocator::Scope scope;
    hub.setModuleParameterRequested(uid, 7, 0.25f);
    hub.presetChanged();
    EXPECT_EQ(scope.allocations(), 0u);
    // Three subscribers on each of the two events: 3 + 3 = 6.
    EXPECT_EQ(calls, 6);
    // 0.25 is exact in binary, so a plain comparison will do.
    EXPECT_EQ(lastValue, 0.25f);
}

TEST(PluginEventsSanitized, SubscriptionHolderDestroyedBeforeTheHubIsClean)
{
    auto hub = std::make_unique<PluginEvents>();
    int calls = 0;
    {
        // Lives only in this inner block: its destructor must remove all five subscriptions while
        // the hub goes on.
        picoevents::ScopedCallbacksHolder holder;
        holder.subscribe(hub->evaluateScript, [&calls](std::string&) { ++calls; });
        holder.subscribe(hub->pluginRemoved, [&calls](const std::string&) { ++calls; });
        holder.subscribe(hub->stateApplyBoundary, [&calls] { ++calls; });
        // editorTick and progressChanged belong to the framework's events, the three above to the
        // engine's, so both groups are covered.
        holder.subscribe(hub->editorTick, [&calls] { ++calls; });
        holder.subscribe(hub->progressChanged, [&calls](const std::string&, float) { ++calls; });
        std::string text = "x";
        hub->evaluateScript(text);
        hub->stateApplyBoundary();
        hub->editorTick();
    }
    std::string text = "y";
    // These four firings come after the holder is gone and must reach nobody. Were the
    // subscriptions still in place, the count would rise from 3 to 7.
    hub->evaluateScript(text);
    hub->pluginRemoved("uid");
    hub->stateApplyBoundary();
    hub->editorTick();
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(hub->pluginRemoved.getCallbackCount(), 0u);
    hub.reset();
}

// The reverse order of the test before: the events go first, and the holder is left with
// subscriptions to events that no longer exist.
TEST(PluginEventsSanitized, HubDestroyedBeforeItsSubscribersLeavesThemInert)
{
    auto hub = std::make_unique<PluginEvents>();
    auto holder = std::make_unique<picoevents::ScopedCallbacksHolder>();
    holder->subscribe(hub->padLearned, [](const std::string&) {});
    holder->subscribe(hub->tuningChanged, [](VorInstrument*) {});
    holder->subscribe(hub->tempoChanged, [](float) {});
    hub.reset();
    // The holder's destructor must not touch the destroyed events here.
    holder.reset();
    // There is no value to compare; the test passes by getting this far.
    SUCCEED();
}
