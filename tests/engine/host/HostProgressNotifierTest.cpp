/*
 * Feeds progress events through a local hub into a notifier and checks which hooks it calls,
 * recorded as lines of text. The events only change the notifier's task table; the hooks run from
 * update(), so a test fires its events first, then calls update() and reads calls. In these
 * sequences one update() adds at most one line: the start, later the averaged progress, and at
 * last the end. The last two tests cover a null hub and a hub destroyed before its notifier.
 */
#include "engine/host/HostProgressNotifier.h"

#include "framework/events/LocalEvents.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Turns each hook call into one line, so a single vector comparison checks the order, the
// arguments and the absence of further calls. The quotes keep an empty label visible as ''.
class RecordingNotifier : public HostProgressNotifier {
public:
    using HostProgressNotifier::HostProgressNotifier;

    std::vector<std::string> calls;

protected:
    void progressStarted(const std::string& label) override { calls.push_back("started '" + label + "'"); }
    void progressChanged(const std::string& label, float progress) override
    {
        // std::to_string prints six decimals, so an average of 0.75 is expected as "0.750000".
        calls.push_back("changed '" + label + "' " + std::to_string(progress));
    }
    void progressEnded() override { calls.push_back("ended"); }
};

class HostProgressNotifierTest : public ::testing::Test {
protected:
    // Both starts come before the progress events because a start sets its task's progress back to
    // 0.
    void startTwoTasks(float firstProgress, float secondProgress)
    {
        hub.progressStarted("a", "Loading samples");
        hub.progressStarted("b", "Loading wavetables");
        hub.progressChanged("a", firstProgress);
        hub.progressChanged("b", secondProgress);
    }

    // Declared before the notifier, which takes its address on construction and is destroyed
    // first.
    Vudarar::LocalEvents hub;
    RecordingNotifier notifier { &hub };
};

} // namespace

TEST_F(HostProgressNotifierTest, StartsWithTheFirstTasksLabelThenReportsTheAverage)
{
    // The average is (0.5 + 1.0) / 2 = 0.75: the finished task still counts while another is under
    // way.
    startTwoTasks(0.5f, 1.0f);
    notifier.update();
    EXPECT_EQ(notifier.calls, (std::vector<std::string> { "started 'Loading samples'" }));
    // The first update() gave only the label; the value follows from the second one on.
    notifier.update();
    EXPECT_EQ(notifier.calls,
              (std::vector<std::string> { "started 'Loading samples'", "changed 'Loading samples' 0.750000" }));
    EXPECT_FALSE(notifier.isIdle());
}

TEST_F(HostProgressNotifierTest, EndsOnceAndClearsTheTasksWhenAllAreComplete)
{
    struct Case {
        const char* what;
        bool shownBefore;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        { "progress shown", true, { "started 'Loading samples'", "ended" } },
        { "nothing shown", false, {} },
    };
    for (const auto& c : cases) {
        // A new hub and recorder for each case, so no task or shown state carries over.
        Vudarar::LocalEvents events;
        RecordingNotifier recorder(&events);
        events.progressStarted("a", "Loading samples");
        events.progressStarted("b", "Loading wavetables");
        events.progressChanged("a", 0.5f);
        // Without this update() the start is never shown, so completion must not report an end
        // either.
        if (c.shownBefore)
            recorder.update();
        events.progressChanged("a", 1.0f);
        events.progressChanged("b", 1.0f);
        recorder.update();
        // The second call finds the tasks already cleared and must not add another "ended".
        recorder.update();

        EXPECT_EQ(recorder.calls, c.expected) << c.what;
        EXPECT_TRUE(recorder.getTasks().empty()) << c.what;
        EXPECT_TRUE(recorder.isIdle()) << c.what;
    }
}

// Under way means above 0 and below 1. With 0.2, 0.5, 0 both A and B qualify and B, the later
// name, wins; with 0.4, 0, 1 only A does. When none qualifies, as with three zeros, the first name
// is taken.
TEST(HostProgressNotifier, ShowsTheLastTaskUnderWayInNameOrderElseTheFirst)
{
    struct Case {
        float a;
        float b;
        float c;
        const char* expected;
    };
    const Case cases[] = {
        { 0.5f, 1.0f, 1.0f, "A" },
        { 0.0f, 0.0f, 0.0f, "A" },
        { 0.2f, 0.5f, 0.0f, "B" },
        { 0.0f, 0.3f, 0.6f, "C" },
        { 0.4f, 0.0f, 1.0f, "A" },
    };
    for (const auto& c : cases) {
        Vudarar::LocalEvents events;
        RecordingNotifier recorder(&events);
        // Started out of name order on purpose: choosing by start order would give C for three
        // zeros, not A.
        events.progressStarted("c", "C");
        events.progressStarted("a", "A");
        events.progressStarted("b", "B");
        events.progressChanged("a", c.a);
        events.progressChanged("b", c.b);
        events.progressChanged("c", c.c);
        recorder.update();
        EXPECT_EQ(recorder.calls, (std::vector<std::string> { std::string("started '") + c.expected + "'" }))
            << c.a << " " << c.b << " " << c.c;
    }
}

TEST_F(HostProgressNotifierTest, ProgressForAnUnknownTaskCreatesItWithAnEmptyLabel)
{
    hub.progressChanged("stray", 0.25f);
    // Stops the test here if the entry is missing, since at() below would throw.
    ASSERT_EQ(notifier.getTasks().count("stray"), 1u);
    EXPECT_EQ(notifier.getTasks().at("stray").label, "");
    EXPECT_FLOAT_EQ(notifier.getTasks().at("stray").progress, 0.25f);
    notifier.update();
    EXPECT_EQ(notifier.calls, (std::vector<std::string> { "started ''" }));
}

TEST_F(HostProgressNotifierTest, TaskStartResetsProgressAndTaskEndRemovesIt)
{
    hub.progressStarted("a", "First");
    hub.progressChanged("a", 0.5f);
    // The same key again replaces the entry: the label changes and 0.5 falls back to 0.
    hub.progressStarted("a", "Again");
    EXPECT_EQ(notifier.getTasks().at("a").label, "Again");
    EXPECT_FLOAT_EQ(notifier.getTasks().at("a").progress, 0.0f);

    hub.progressEnded("a");
    // Ending a key that has no task is ignored.
    hub.progressEnded("never started");
    EXPECT_TRUE(notifier.getTasks().empty());
}

TEST_F(HostProgressNotifierTest, CallsNoHookWithoutTasks)
{
    notifier.update();
    // A task that starts and ends between two updates leaves no trace in the calls.
    hub.progressStarted("a", "Loading");
    hub.progressEnded("a");
    notifier.update();
    EXPECT_TRUE(notifier.calls.empty());
    EXPECT_TRUE(notifier.isIdle());
}

TEST(HostProgressNotifier, WithoutAHubRecordsNothing)
{
    RecordingNotifier notifier(nullptr);
    notifier.update();
    EXPECT_TRUE(notifier.getTasks().empty());
    EXPECT_TRUE(notifier.calls.empty());
}

TEST(HostProgressNotifier, OutlivingItsHubIsHarmless)
{
    // Held by pointer so that it can be destroyed while the notifier lives on.
    auto hub = std::make_unique<Vudarar::LocalEvents>();
    RecordingNotifier notifier(hub.get());
    hub->progressStarted("a", "Loading");
    hub.reset();
    // The task outlives the hub in the notifier's own table, so its start is still reported.
    notifier.update();
    EXPECT_EQ(notifier.calls, (std::vector<std::string> { "started 'Loading'" }));
}
