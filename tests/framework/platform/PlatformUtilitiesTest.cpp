/*
 * Tests the free functions that the rest of the program calls for alerts, opening paths, UI-thread
 * checks and the clock. Alerts go to a scripted sink and opened paths to a recording opener, so
 * each test can compare what was passed on with what was answered. The sink, the opener, the
 * allowed roots and the UI-thread record are global state, which is why fixtures and scoped
 * objects set them up and clear them again.
 */
#include "framework/platform/PathOpener.h"
#include "framework/platform/PlatformUtilities.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Vudarar;
using Felu::Test::ScopedAlertSink;
using Felu::Test::ScopedUiThread;
using Felu::Test::TempDir;

namespace {

using Buttons = std::vector<std::string>;

// Stands in for the real opener: it starts nothing, notes each path in call order and reports
// success, so a false from openPath must come from openPath's own checks.
class RecordingOpener : public PathOpener {
public:
    bool open(const std::string& path) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        opened.push_back(path);
        return true;
    }
    // Returns a copy made under the lock, so the caller can compare it while open may still be
    // adding paths.
    std::vector<std::string> paths()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return opened;
    }

private:
    std::mutex mutex;
    std::vector<std::string> opened;
};

class OpenPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PathOpener::install(opener);
        std::filesystem::create_directories(content.path() / "presets");
        std::filesystem::create_directories(user.path());
    }
    // Roots and opener outlast the fixture, so both are reset here; otherwise a later test could
    // be let through to this test's recorder.
    void TearDown() override
    {
        setOpenPathRoots({});
        PathOpener::install(nullptr);
    }

    // Shared ownership lets the test read the recorder while it is also installed as the global
    // opener.
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    TempDir content;
    TempDir user;
};

} // namespace

TEST(PlatformAlerts, DisplayAlertMapsLevelsAndAddsCancelWhenAsked)
{
    struct Case {
        int level;
        bool withCancel;
        AlertKind kind;
        Buttons buttons;
    };
    // Levels outside 0 to 2 fall back to Note. Level 2 gives Plain here but Stop in
    // displayAlertWithButtons, so the two mappings can't be merged.
    const Case cases[] = {
        { 0, false, AlertKind::Note, { "OK" } },
        { 1, true, AlertKind::Caution, { "OK", "Cancel" } },
        { 2, false, AlertKind::Plain, { "OK" } },
        { 3, false, AlertKind::Note, { "OK" } },
        { -1, true, AlertKind::Note, { "OK", "Cancel" } },
    };
    for (const auto& c : cases) {
        ScopedAlertSink sink;
        // Nothing is scripted, so the sink answers 0, the default button, which displayAlert turns
        // into false.
        EXPECT_FALSE(displayAlert("Engine", "Unable to save configuration x!", c.level, c.withCancel));
        const auto requests = sink->requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].title, "Engine");
        EXPECT_EQ(requests[0].message, "Unable to save configuration x!");
        EXPECT_EQ(requests[0].kind, c.kind) << c.level;
        EXPECT_EQ(requests[0].buttons, c.buttons) << c.level;
    }
}

TEST(PlatformAlerts, DisplayAlertAnswersTrueForAnyButtonButTheDefault)
{
    struct Case {
        int answer;
        bool expected;
    };
    // Dismissing the alert counts as true, just as Cancel does; only button 0 gives false.
    for (const Case c : { Case { 0, false }, Case { 1, true }, Case { AlertService::kDismissed, true } }) {
        ScopedAlertSink sink;
        sink->scriptAnswers({ c.answer });
        EXPECT_EQ(displayAlert("t", "m", 0, true), c.expected) << c.answer;
    }
}

TEST(PlatformAlerts, CStringFormTreatsNullAsEmpty)
{
    ScopedAlertSink sink;
    sink->scriptAnswers({ 1 });
    EXPECT_TRUE(displayAlertCString("Title", nullptr, 1, true));
    const auto requests = sink->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Title");
    EXPECT_EQ(requests[0].message, "");
    EXPECT_EQ(requests[0].kind, AlertKind::Caution);
}

TEST(PlatformAlerts, DisplayAlertWithButtonsMapsLevelsKeepsThreeButtonsAndAnswersTheIndex)
{
    struct Case {
        int level;
        Buttons given;
        int answer;
        AlertKind kind;
        Buttons shown;
    };
    // At most three buttons are kept, so "D" is dropped, and an empty list becomes a single "OK".
    // Unlike displayAlert, the index comes back as it is, kDismissed included.
    const Case cases[] = {
        { 0, { "Yes", "No" }, 1, AlertKind::Note, { "Yes", "No" } },
        { 1, { "A", "B", "C", "D" }, 2, AlertKind::Caution, { "A", "B", "C" } },
        { 2, {}, 0, AlertKind::Stop, { "OK" } },
        { 5, { "Go" }, AlertService::kDismissed, AlertKind::Note, { "Go" } },
        { -1, { "Go" }, 0, AlertKind::Note, { "Go" } },
    };
    for (const auto& c : cases) {
        ScopedAlertSink sink;
        sink->scriptAnswers({ c.answer });
        EXPECT_EQ(displayAlertWithButtons("t", "m", c.level, c.given), c.answer) << c.level;
        const auto requests = sink->requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].kind, c.kind) << c.level;
        EXPECT_EQ(requests[0].buttons, c.shown) << c.level;
    }
}

TEST_F(OpenPathTest, HandsAPathInsideARootUnchangedToTheOpener)
{
    setOpenPathRoots({ content.str(), user.str() });
    const std::string inside = (content.path() / "presets" / "a b;$(x).json").string();
    // Neither the folder nor the file exists, so containment must be decided without requiring the
    // target to be there.
    const std::string inUser = (user.path() / "not-yet-there" / "file").string();
    EXPECT_TRUE(openPath(inside));
    EXPECT_TRUE(openPath(inUser));
    EXPECT_TRUE(openPath(content.str()));
    EXPECT_EQ(opener->paths(), (std::vector<std::string> { inside, inUser, content.str() }));
}

TEST_F(OpenPathTest, RefusesPathsOutsideTheRootsWithoutReachingTheOpener)
{
    // The trailing slash checks that a root is accepted in that form as well.
    setOpenPathRoots({ content.str() + "/" });
    // Shares the root's text as a prefix: with root /tmp/r this is /tmp/r-other/file. A plain
    // prefix comparison without a separator would let it in.
    const std::string sibling = content.str() + "-other/file";
    // The ".." parts stay in the string, since joining paths does not normalise them; resolved, it
    // names "elsewhere" beside the root.
    const std::string escaping = (content.path() / "presets" / ".." / ".." / "elsewhere").string();
    std::filesystem::create_directories(content.path() / "presets");
    std::error_code error;
    // The link lies inside the root but leads to the user folder, which is not a root in this
    // test, so only resolving the link shows that the path leaves.
    std::filesystem::create_directory_symlink(user.path(), content.path() / "link", error);
    const std::string throughLink = (content.path() / "link" / "file").string();
    for (const std::string& path : { std::string("/etc/passwd"), sibling, escaping, throughLink, std::string(""),
                                     std::string("relative/file") }) {
        EXPECT_FALSE(openPath(path)) << path;
    }
    EXPECT_TRUE(opener->paths().empty());
}

TEST_F(OpenPathTest, RefusesEveryPathWhileNoRootIsSet)
{
    setOpenPathRoots({});
    EXPECT_FALSE(openPath(content.str()));
    // An empty root is dropped instead of matching every path, as the empty list from
    // getOpenPathRoots confirms.
    setOpenPathRoots({ "" });
    EXPECT_FALSE(openPath(content.str()));
    EXPECT_TRUE(getOpenPathRoots().empty());
    EXPECT_TRUE(opener->paths().empty());
}

TEST(PlatformUiThread, IsFalseUntilRecordedThenTrueOnlyOnTheRecordedThread)
{
    // Clears both the predicate and the recorded thread, because either one could decide the first
    // answer.
    setUiThreadPredicate(nullptr);
    forgetUiThread();
    EXPECT_FALSE(isUiThread());
    {
        ScopedUiThread ui;
        EXPECT_TRUE(isUiThread());
        // Starts as true so that the later check passes only if the worker really stored false.
        // The join comes before the read, which keeps the two threads from racing on it.
        bool onWorker = true;
        std::thread worker([&] { onWorker = isUiThread(); });
        worker.join();
        EXPECT_FALSE(onWorker);
    }
    EXPECT_FALSE(isUiThread());
}

TEST(PlatformUiThread, InstalledPredicateDecides)
{
    ScopedUiThread ui;
    // This runs on the recorded UI thread, so a false answer shows that the predicate overrides
    // the record; the next one answers true even on a worker.
    setUiThreadPredicate([] { return false; });
    EXPECT_FALSE(isUiThread());
    setUiThreadPredicate([] { return true; });
    bool onWorker = false;
    std::thread worker([&] { onWorker = isUiThread(); });
    worker.join();
    EXPECT_TRUE(onWorker);
    // Removing the predicate brings back the recorded thread, still held by the scoped object
    // above.
    setUiThreadPredicate(nullptr);
    EXPECT_TRUE(isUiThread());
}

TEST(PlatformTime, CurrentTimeMsFollowsTheSystemClock)
{
    // The call is bracketed by two clock readings cut to whole milliseconds in the same way, so
    // equal values are allowed at both ends.
    const auto before =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const auto now = currentTimeMs();
    const auto after =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}
