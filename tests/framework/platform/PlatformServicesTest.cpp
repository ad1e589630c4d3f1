/*
 * Tests the process-wide platform services: where the data folder lies, how alerts are answered
 * with and without a recording sink, the headless display answer, and the opener that starts an
 * external program. The opener test uses a shell script as that program and steers it through
 * files in a temporary directory: the script waits for "go", then publishes its arguments as
 * "argv".
 */
#include "framework/platform/AlertService.h"
#include "framework/platform/DataFolder.h"
#include "framework/platform/DisplayInfo.h"
#include "framework/platform/PathOpener.h"
#include "tests/support/HangGuard.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>

using namespace Vudarar;
using Felu::Test::ScopedEnv;
using Felu::Test::TempDir;

TEST(DataFolder, FollowsOverrideThenXdgThenHome)
{
    struct Case {
        std::optional<std::string> overrideDir, xdg, home;
        std::string expected;
    };
    // The override is used as it stands, while the other two sources get the vendor and product
    // folders appended. An empty override counts as unset, and a relative XDG path is passed over
    // in favour of HOME.
    const Case cases[] = {
        { "/custom/data", "/x", "/h", "/custom/data" },
        { std::nullopt, "/x", "/h", "/x/kelvarnaudio/FELU Viruz" },
        { std::nullopt, std::nullopt, "/h", "/h/.local/share/kelvarnaudio/FELU Viruz" },
        { std::nullopt, "relative/path", "/h", "/h/.local/share/kelvarnaudio/FELU Viruz" },
        { "", "/x", "/h", "/x/kelvarnaudio/FELU Viruz" },
    };
    for (const auto& c : cases) {
        // These are named objects so that all three settings are still in force when path() reads
        // the environment.
        ScopedEnv o(DataFolder::kOverrideVariable, c.overrideDir);
        ScopedEnv x("XDG_DATA_HOME", c.xdg);
        ScopedEnv h("HOME", c.home);
        EXPECT_EQ(DataFolder::path(), c.expected);
    }
}

TEST(AlertService, DefaultLogsAndAnswersWithoutBlocking)
{
    AlertService::install(nullptr);
    EXPECT_EQ(AlertService::get()->show({ "Title", "Message", AlertKind::Stop, { "OK", "Cancel" } }), 0);
}

TEST(AlertService, RecordingSinkKeepsOrderAndScriptedAnswers)
{
    Felu::Test::ScopedAlertSink sink;
    // Answers are used up in order. The third request finds none left and gets 0, the first
    // button.
    sink->scriptAnswers({ 2, AlertService::kDismissed });
    EXPECT_EQ(AlertService::get()->show({ "a", "first", AlertKind::Note, {} }), 2);
    EXPECT_EQ(AlertService::get()->show({ "b", "second", AlertKind::Caution, {} }), AlertService::kDismissed);
    EXPECT_EQ(AlertService::get()->show({ "c", "third", AlertKind::Plain, {} }), 0);
    const auto requests = sink->requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].message, "first");
    EXPECT_EQ(requests[1].kind, AlertKind::Caution);
    EXPECT_EQ(requests[2].title, "c");
}

TEST(DisplayInfo, IsUnknownWhenHeadless)
{
    EXPECT_FALSE(DisplayInfo::get()->mainDisplaySize().has_value());
}

namespace {

// A stub opener: waits until the test lets it go, then records its argv one per line.
std::string writeStub(const TempDir& dir)
{
    // The arguments go to a temporary name first and are then renamed, so "argv" appears only once
    // it is complete. The test polls for existence alone and could otherwise read a half-written
    // file.
    const auto stub = dir.write("stub-opener",
                                "#!/bin/sh\n"
                                "while [ ! -e \"" + dir.str() + "/go\" ]; do sleep 0.01; done\n"
                                "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + dir.str() + "/argv.tmp\"\n"
                                "mv \"" + dir.str() + "/argv.tmp\" \"" + dir.str() + "/argv\"\n");
    ::chmod(stub.c_str(), 0755);
    return stub.string();
}

constexpr auto kStubOpenerPollInterval = std::chrono::milliseconds(10);

// Polls until the child process has written `path`, however long the machine takes; only the
// hang guard gives up.
bool waitForFile(const std::filesystem::path& path)
{
    Felu::Test::HangGuard guard("the stub opener's file");
    while (!std::filesystem::exists(path)) {
        if (guard.expired())
            return false;
        std::this_thread::sleep_for(kStubOpenerPollInterval);
    }
    return true;
}

} // namespace

TEST(SpawningPathOpener, PassesThePathAsOneArgumentWithoutAShell)
{
    TempDir dir;
    SpawningPathOpener opener(writeStub(dir));
    // The space, semicolon and command substitution would each be acted on by a shell; run by one,
    // the substitution would create the file "x".
    const std::string hostile = "a b;c$(touch " + dir.str() + "/x)";

    ASSERT_TRUE(opener.open(hostile));
    // open returned while the stub is still waiting for "go".
    EXPECT_FALSE(std::filesystem::exists(dir / "argv"));
    dir.write("go", "");

    ASSERT_TRUE(waitForFile(dir / "argv"));
    // A single line equal to the whole string proves one argument; splitting at the space would
    // have printed two lines.
    EXPECT_EQ(dir.read("argv"), hostile + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "x"));
}

TEST(SpawningPathOpener, AnswersFalseForAMissingProgram)
{
    // A program that can't be started has to be reported by open itself, even though it does not
    // wait for a started program to finish.
    SpawningPathOpener opener("felu-no-such-opener-program");
    EXPECT_FALSE(opener.open("/tmp"));
}
