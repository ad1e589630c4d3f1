/*
 * Pins down the event hub: the argument types and index of its events, the order in which its
 * parts are torn down, and how free functions reach a host's timer and queues through it. Types
 * are checked at compile time, and index order by comparing addresses at run time. Teardown is
 * watched through objects that log when they are destroyed, some held by callbacks and one stored
 * in the undo history.
 */
#include "framework/events/HostQueues.h"
#include "framework/events/LocalEvents.h"
#include "tests/support/FakeHostQueues.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

#include <picojson.h>

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

using namespace Vudarar;
using Felu::Test::FakeHostQueues;
using Felu::Test::ScopedManualTime;
using picoevents::Event;

// The twenty events, in order, with their argument types.
using UChar = unsigned char;
// decltype on a member gives its declared type without an object, so changing an event's arguments
// stops the build here before any test runs.
static_assert(std::is_same_v<decltype(LocalEvents::tempoChanged), Event<float>>);
static_assert(std::is_same_v<decltype(LocalEvents::midiInputActivity), Event<bool>>);
static_assert(std::is_same_v<decltype(LocalEvents::parameterChanged), Event<int, float>>);
static_assert(std::is_same_v<decltype(LocalEvents::sendNoteOn), Event<UChar, UChar, UChar, bool>>);
static_assert(std::is_same_v<decltype(LocalEvents::sendControlChange), Event<UChar, UChar, UChar, bool>>);
static_assert(std::is_same_v<decltype(LocalEvents::sendPitchBend), Event<float, UChar, bool>>);
static_assert(std::is_same_v<decltype(LocalEvents::loadStateRequested), Event<const std::string&>>);
static_assert(std::is_same_v<decltype(LocalEvents::saveStateRequested), Event<const std::string&>>);
// The reference is not const because subscribers write their answer into the caller's string.
static_assert(std::is_same_v<decltype(LocalEvents::dataFolderRequested), Event<std::string&>>);
static_assert(std::is_same_v<decltype(LocalEvents::getEditorState), Event<picojson::value&>>);
static_assert(std::is_same_v<decltype(LocalEvents::setEditorState), Event<const picojson::value&>>);
static_assert(std::is_same_v<decltype(LocalEvents::stateBusy), Event<bool>>);
static_assert(std::is_same_v<decltype(LocalEvents::editorTick), Event<>>);
static_assert(std::is_same_v<decltype(LocalEvents::keyboardStateChanged), Event<const MidiKeyboardState*>>);
static_assert(std::is_same_v<decltype(LocalEvents::modWheelChanged), Event<float>>);
static_assert(std::is_same_v<decltype(LocalEvents::pitchBendChanged), Event<float>>);
static_assert(std::is_same_v<decltype(LocalEvents::programNameChanged), Event<const std::string&, const std::string&>>);
static_assert(std::is_same_v<decltype(LocalEvents::progressStarted), Event<const std::string&, const std::string&>>);
static_assert(std::is_same_v<decltype(LocalEvents::progressChanged), Event<const std::string&, float>>);
static_assert(std::is_same_v<decltype(LocalEvents::progressEnded), Event<const std::string&>>);

namespace {

// Logs its id on destruction. Copying is deleted so that one probe logs once; since std::function
// needs a copyable callable, the callbacks below hold the probe through a shared_ptr instead.
struct DestructionProbe {
    DestructionProbe(std::vector<int>& l, int i) : log(&l), id(i) {}
    DestructionProbe(const DestructionProbe&) = delete;
    ~DestructionProbe() { log->push_back(id); }
    std::vector<int>* log;
    int id;
};

} // namespace

TEST(LocalEvents, HoldsTheTwentyEventsInTheirFixedOrder)
{
    LocalEvents events;
    // The events have different template arguments, so they are compared through their common
    // base. The position in this array is the index that getEvent must map to the same object.
    const picoevents::detail::EventBase* expected[] = {
        &events.tempoChanged,       &events.midiInputActivity,  &events.parameterChanged,   &events.sendNoteOn,
        &events.sendControlChange,  &events.sendPitchBend,      &events.loadStateRequested, &events.saveStateRequested,
        &events.dataFolderRequested, &events.getEditorState,    &events.setEditorState,     &events.stateBusy,
        &events.editorTick,         &events.keyboardStateChanged, &events.modWheelChanged,  &events.pitchBendChanged,
        &events.programNameChanged, &events.progressStarted,    &events.progressChanged,    &events.progressEnded,
    };
    // Changing the number of events in the hub without updating the list above fails to compile.
    static_assert(sizeof(expected) / sizeof(expected[0]) == LocalEvents::kNumEvents);
    for (int i = 0; i < LocalEvents::kNumEvents; ++i) {
        EXPECT_EQ(events.getEvent(i), expected[i]) << i;
        EXPECT_TRUE(events.getEvent(i)->isEnabled()) << i;
        EXPECT_EQ(events.getEvent(i)->getCallbackCount(), 0u) << i;
    }
    // The index one past the end gives null, so a caller can detect the end of the range.
    EXPECT_EQ(events.getEvent(LocalEvents::kNumEvents), nullptr);
    EXPECT_EQ(events.getHost(), nullptr);
}

TEST(LocalEvents, DataFolderQueryIsFilledBySubscribers)
{
    LocalEvents events;
    // The id has to be kept in a variable: destroying it ends the subscription, and the fire below
    // would then leave the folder empty.
    auto id = events.dataFolderRequested.addCallback([](std::string& out) { out = "/data"; });
    std::string folder;
    events.dataFolderRequested.fire(folder);
    EXPECT_EQ(folder, "/data");
}

namespace {

// Reads how many subscribers event 19 still has when the history deletes it.
class WatchingAction : public UndoAction {
public:
    // Both callables do nothing, since only the moment of this action's destruction matters.
    WatchingAction(LocalEvents& e, std::optional<std::size_t>& out) : UndoAction([] {}, [] {}), events(e), result(out) {}
    ~WatchingAction() override { result = events.progressEnded.getCallbackCount(); }

private:
    // Read in the destructor, so the hub's events must still exist when the undo history deletes
    // its actions.
    LocalEvents& events;
    std::optional<std::size_t>& result;
};

} // namespace

TEST(LocalEvents, DestructorDestroysTheUndoHistoryThenClearsEvents19DownTo0WithoutCalls)
{
    std::vector<int> destroyed;
    // Declared outside the block so that the subscriptions are still active when the hub goes
    // away. Ids destroyed earlier would remove the callbacks themselves and hide the hub's own
    // order.
    std::vector<picoevents::ScopedCallbackID> ids;
    int calls = 0;
    std::optional<std::size_t> subscribersWhenHistoryDied;
    {
        // Declared before the three probe pointers and so destroyed after them. By then the
        // callbacks hold the last references, and each id is logged exactly when the hub drops
        // that callback.
        LocalEvents events;
        auto first = std::make_shared<DestructionProbe>(destroyed, 0);
        auto middle = std::make_shared<DestructionProbe>(destroyed, 12);
        auto last = std::make_shared<DestructionProbe>(destroyed, 19);
        ids.push_back(events.tempoChanged.addCallback([first, &calls](float) { ++calls; }));
        ids.push_back(events.editorTick.addCallback([middle, &calls] { ++calls; }));
        ids.push_back(events.progressEnded.addCallback([last, &calls](const std::string&) { ++calls; }));
        events.getUndoManager().addAction(std::make_unique<WatchingAction>(events, subscribersWhenHistoryDied));
    }
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(subscribersWhenHistoryDied.has_value());
    // One remaining subscriber shows that the history was deleted before event 19 was cleared; the
    // other order would give 0.
    EXPECT_EQ(*subscribersWhenHistoryDied, 1u);
    // The probe ids equal the indexes of the events they sit in: progressEnded is 19, editorTick
    // 12 and tempoChanged 0.
    EXPECT_EQ(destroyed, (std::vector<int> { 19, 12, 0 }));
    for (const auto& id : ids)
        EXPECT_FALSE(id.isActive());
}

TEST(LocalEvents, HubReachesItsHostsQueues)
{
    ScopedManualTime time;
    FakeHostQueues host;
    LocalEvents events(&host);
    EXPECT_EQ(events.getHost(), &host);
    EXPECT_EQ(getHostMainTimer(&events), &host.getMainTimer());
    EXPECT_EQ(getHostRunnableQueue(&events), &host.getRunnableQueue());

    int calls = 0;
    // Captures nothing, so the counter has to travel through the first pointer argument.
    auto bump = [](void* counter, void*) { ++*static_cast<int*>(counter); };
    EXPECT_TRUE(runOnAudioThread(&events, bump, &calls, nullptr));
    // A true result means only that the call was queued; it runs when the audio queue is drained.
    EXPECT_EQ(calls, 0);
    host.getAudioCallbackQueue().drain();
    EXPECT_EQ(calls, 1);

    LocalEvents orphan;
    EXPECT_EQ(getHostMainTimer(&orphan), nullptr);
    EXPECT_EQ(getHostRunnableQueue(&orphan), nullptr);
    EXPECT_EQ(getHostMainTimer(nullptr), nullptr);
    // A hub without a host has no audio queue to post to, so the call is refused.
    EXPECT_FALSE(runOnAudioThread(&orphan, bump, &calls, nullptr));
}
