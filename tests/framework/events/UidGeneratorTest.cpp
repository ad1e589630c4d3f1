/*
 * Checks ids built from the local time to the second, using a clock that the tests move by hand.
 * When a stamp repeats, the generator sleeps in half-second steps until the second changes; the
 * manual sleep only moves the clock, so no test really waits. When the sleep throws, the id comes
 * from a random number instead.
 */
#include "framework/events/UidGenerator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace Vudarar;
using std::chrono::milliseconds;

namespace {

// Wall time moved by hand; each sleep advances it and is recorded.
class ManualUidTime : public UidTimeSource {
public:
    std::chrono::system_clock::time_point now() override { return current; }
    void sleepFor(milliseconds duration) override
    {
        sleeps.push_back(duration);
        // Throws before moving the clock, so a failed wait leaves the time where it was.
        if (failSleep)
            throw std::runtime_error("interrupted");
        current += duration;
    }

    std::chrono::system_clock::time_point current;
    std::vector<milliseconds> sleeps;
    bool failSleep = false;
};

class ScopedUidTime {
public:
    // Each test starts on its own day so that no stamp equals another test's.
    explicit ScopedUidTime(int day) : source(std::make_shared<ManualUidTime>())
    {
        std::tm date {};
        // tm_year counts from 1900 and tm_mon from 0, so month 2 is March.
        date.tm_year = 2024 - 1900;
        date.tm_mon = 2;
        date.tm_mday = day;
        date.tm_hour = 13;
        date.tm_min = 4;
        date.tm_sec = 5;
        // A negative value lets mktime work out daylight saving. It reads the fields as local
        // time, so the expected digits don't depend on the machine's time zone.
        date.tm_isdst = -1;
        source->current = std::chrono::system_clock::from_time_t(std::mktime(&date));
        UidTimeSource::install(source);
    }
    ~ScopedUidTime() { UidTimeSource::install(nullptr); }
    std::shared_ptr<ManualUidTime> source;
};

bool allDigits(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

TEST(UidGenerator, FormatsTheLocalTime)
{
    ScopedUidTime time(1);
    EXPECT_EQ(generateUid(), "20240301130405");
    EXPECT_TRUE(time.source->sleeps.empty());
}

TEST(UidGenerator, WaitsHalfASecondWhenTheStampRepeats)
{
    ScopedUidTime time(2);
    time.source->current += milliseconds(600);
    const std::string first = generateUid();
    const std::string second = generateUid();
    EXPECT_EQ(first, "20240302130405");
    EXPECT_EQ(second, "20240302130406");
    // Starting at 5.6 seconds, one sleep reaches 6.1 and the stamp changes.
    EXPECT_EQ(time.source->sleeps, (std::vector<milliseconds> { milliseconds(500) }));
}

TEST(UidGenerator, KeepsWaitingUntilTheSecondChanges)
{
    ScopedUidTime time(3);
    const std::string first = generateUid();
    const std::string second = generateUid();
    EXPECT_NE(first, second);
    EXPECT_EQ(second, "20240303130406");
    // Starting at 5.0 seconds, the first sleep reaches 5.5, which still prints 05, and the second
    // reaches 6.0.
    EXPECT_EQ(time.source->sleeps.size(), 2u);
}

TEST(UidGenerator, FallsBackToARandomNumberWhenTheWaitFails)
{
    ScopedUidTime time(4);
    const std::string first = generateUid();
    // Set after the first id, so the second call meets the same stamp, has to wait and hits the
    // exception.
    time.source->failSleep = true;
    const std::string second = generateUid();
    EXPECT_NE(second, first);
    EXPECT_TRUE(allDigits(second)) << second;
}
