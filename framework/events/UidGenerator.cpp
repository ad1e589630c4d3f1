/*
 * Makes time-stamp identifiers and remembers the last one handed out, process-wide. A repeated
 * stamp leads to a wait and another reading of the installed time source, then to random digits if
 * that does not help. One lock covers comparison, waits and update, so concurrent callers take
 * turns.
 */
#include "framework/events/UidGenerator.h"

#include "framework/platform/ServiceSlot.h"

#include <ctime>
#include <mutex>
#include <random>
#include <thread>

namespace Vudarar {
namespace {

class SystemUidTimeSource : public UidTimeSource {
public:
    std::chrono::system_clock::time_point now() override { return std::chrono::system_clock::now(); }
    void sleepFor(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

ServiceSlot<UidTimeSource>& timeSourceSlot()
{
    static ServiceSlot<UidTimeSource> slot(std::make_shared<SystemUidTimeSource>());
    return slot;
}

struct LastUid {
    std::mutex mutex;
    std::string text;
};

LastUid& lastUid()
{
    static LastUid last;
    return last;
}

std::string randomUidText()
{
    // The generator has no lock of its own; generateUid calls this with the LastUid mutex held.
    static std::mt19937_64 generator { std::random_device {}() };
    return std::to_string(generator());
}

} // namespace

std::shared_ptr<UidTimeSource> UidTimeSource::get() { return timeSourceSlot().get(); }

void UidTimeSource::install(std::shared_ptr<UidTimeSource> source) { timeSourceSlot().install(std::move(source)); }

std::string formatUidTime(std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local {};
    // The empty text means "no stamp" and sends generateUid to the random fallback.
    if (localtime_r(&seconds, &local) == nullptr)
        return std::string();
    char text[32];
    const std::size_t length = std::strftime(text, sizeof(text), Uid::kFormat, &local);
    return std::string(text, length);
}

std::string generateUid()
{
    // The shared pointer keeps this source alive through the waits, even if another is installed
    // meanwhile.
    const std::shared_ptr<UidTimeSource> source = UidTimeSource::get();
    LastUid& last = lastUid();
    std::lock_guard<std::mutex> guard(last.mutex);
    std::string uid = formatUidTime(source->now());
    try {
        // Stamps change once a second, so two waits of 500 ms normally suffice; four hold the lock
        // for about 2 s.
        for (int retry = 0; uid == last.text && retry < Uid::kMaxRetries; ++retry) {
            source->sleepFor(Uid::kRetryWait);
            uid = formatUidTime(source->now());
        }
    } catch (...) {
        uid.clear();
    }
    // Reached with a usable stamp, this does nothing. It loops because a random number could also
    // equal the last text; earlier identifiers are not compared.
    while (uid.empty() || uid == last.text)
        uid = randomUidText();
    last.text = uid;
    return uid;
}

} // namespace Vudarar
