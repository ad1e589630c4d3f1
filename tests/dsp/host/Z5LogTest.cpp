/*
 * Checks that log messages are filtered by a level mask, formatted, cut to the buffer size and
 * passed to a replaceable output. Mask and output are global, so the fixture sets them before each
 * test and puts the defaults back afterwards.
 */
#include "dsp/host/Z5Log.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Ysk::Z5M;

namespace {

// Guards the list while two threads log; the tests read it without the lock only once no writer is
// running.
std::mutex receivedLock;
std::vector<std::string> received;

void recordingOutput(const char* text)
{
    std::lock_guard<std::mutex> guard(receivedLock);
    received.emplace_back(text);
}

// Restores the mask and the output after each case.
class Z5LogFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        received.clear();
        Z5SetLogMask(0);
        Z5SetLogOutput(recordingOutput);
    }
    void TearDown() override
    {
        Z5SetLogMask(0);
        Z5SetLogOutput(nullptr);
    }
};

} // namespace

using Z5HostLog = Z5LogFixture;
using Z5HostLogConcurrency = Z5LogFixture;

TEST_F(Z5HostLog, LevelsPassTheMaskAndErrorsAlwaysPass)
{
    Z5Log(LogLevel::kPatch, "hidden %d", 1);
    EXPECT_TRUE(received.empty());
    Z5Log(LogLevel::kError, "error %s", "shown");
    Z5SetLogMask(LogLevel::kPatch | LogLevel::kContent);
    Z5Log(LogLevel::kPatch, "patch %d", 2);
    Z5Log(LogLevel::kContent, "  content::load %s", "x.wav");
    // Level 8 is not in the mask set above, so this message is dropped.
    Z5Log(8, "other %d", 3);
    EXPECT_EQ(received, (std::vector<std::string> { "error shown", "patch 2", "  content::load x.wav" }));
    EXPECT_EQ(Z5GetLogMask(), LogLevel::kPatch | LogLevel::kContent);
}

TEST_F(Z5HostLog, LongMessagesAreCutToTheBuffer)
{
    const std::string longText(3000, 'q');
    Z5Log(LogLevel::kError, "%s", longText.c_str());
    ASSERT_EQ(received.size(), 1u);
    // One place in the buffer is kept for the terminator.
    EXPECT_EQ(received[0].size(), static_cast<std::size_t>(kLogMessageCapacity - 1));
}

TEST_F(Z5HostLog, TheDefaultOutputPrintsATaggedLine)
{
    Z5SetLogOutput(nullptr);
    ::testing::internal::CaptureStdout();
    Z5Log(LogLevel::kError, "File is too big");
    // The captured text is read from the redirected stdout, so buffered output has to be flushed
    // first.
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[Z5] File is too big\n");
    EXPECT_TRUE(received.empty());
}

TEST_F(Z5HostLogConcurrency, TwoThreadsLogWholeLines)
{
    constexpr int kMessages = 2000;
    Z5SetLogMask(LogLevel::kPatch);
    auto writer = [](char tag) {
        for (int i = 0; i < kMessages; ++i) {
            // Both threads change the mask halfway through, but kPatch stays set, so none of the
            // 4000 messages may be lost.
            if (i == kMessages / 2)
                Z5SetLogMask(LogLevel::kPatch | LogLevel::kContent);
            Z5Log(LogLevel::kPatch, "%c%c%c%c%c%c%c%c %d", tag, tag, tag, tag, tag, tag, tag, tag, i);
        }
    };
    std::thread first(writer, 'a');
    std::thread second(writer, 'b');
    first.join();
    second.join();
    ASSERT_EQ(received.size(), static_cast<std::size_t>(2 * kMessages));
    // Eight equal letters, a blank and at least one digit make ten characters; text mixed from
    // both threads would break the run of letters.
    for (const auto& line : received) {
        ASSERT_GE(line.size(), 10u);
        EXPECT_EQ(line.substr(0, 8), std::string(8, line[0])) << line;
    }
}
