#pragma once
// Time-stamp identifiers for modules ("%Y%m%d%H%M%S" of the local time), never
// the same twice in a row. UI thread; the time source is installable for tests.

#include <chrono>
#include <memory>
#include <string>

namespace Vudarar {

// Wall-clock time and the wait used between two identical stamps.
class UidTimeSource {
public:
    virtual ~UidTimeSource() = default;
    virtual std::chrono::system_clock::time_point now() = 0;
    virtual void sleepFor(std::chrono::milliseconds duration) = 0;

    static std::shared_ptr<UidTimeSource> get();
    static void install(std::shared_ptr<UidTimeSource> source); // null restores the system clock
};

namespace Uid {
constexpr const char* kFormat = "%Y%m%d%H%M%S";
// The wait before formatting again when the stamp equals the previous one.
constexpr std::chrono::milliseconds kRetryWait { 500 };
// Waits before giving up on the clock and answering a random number instead.
constexpr int kMaxRetries = 4;
} // namespace Uid

// The local time as "%Y%m%d%H%M%S" of `time`.
std::string formatUidTime(std::chrono::system_clock::time_point time);

// A stamp that differs from the last one this process produced: while the
// formatted time equals it, waits Uid::kRetryWait and formats again. When the
// wait fails (or the clock never moves on) a pseudo-random number's text is used.
std::string generateUid();

} // namespace Vudarar
