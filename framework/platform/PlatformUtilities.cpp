/*
 * Gathers the helpers around the platform services: alerts, opening paths, wall-clock time and
 * thread identity. Alerts are turned into an AlertRequest and answered by the installed service.
 * openPath() lets a path through only when it lies under one of the configured roots, a list
 * guarded by a mutex. The thread test combines a per-thread audio depth, an optional predicate and
 * a recorded thread id, all readable without a lock.
 */
#include "framework/platform/PlatformUtilities.h"

#include "framework/platform/AlertService.h"
#include "framework/platform/PathOpener.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

namespace Vudarar {
namespace {

// Level 2 gives Plain here but Stop in buttonsAlertKindForLevel(); the two mappings are otherwise
// equal.
AlertKind alertKindForLevel(int level)
{
    switch (level) {
    case 1: return AlertKind::Caution;
    case 2: return AlertKind::Plain;
    default: return AlertKind::Note;
    }
}

AlertKind buttonsAlertKindForLevel(int level)
{
    switch (level) {
    case 1: return AlertKind::Caution;
    case 2: return AlertKind::Stop;
    default: return AlertKind::Note;
    }
}

struct OpenRoots {
    std::mutex mutex;
    std::vector<std::string> roots;
};

OpenRoots& openRoots()
{
    static OpenRoots roots;
    return roots;
}

// Absolute, with "." and ".." resolved and existing symbolic links followed;
// empty when the path cannot be normalised.
std::filesystem::path normalised(const std::string& text)
{
    if (text.empty())
        return {};
    std::error_code error;
    std::filesystem::path path = std::filesystem::weakly_canonical(std::filesystem::absolute(text, error), error);
    if (error)
        return {};
    path = path.lexically_normal();
    // A trailing separator leaves an empty last component, so "/data/a/" becomes "/data/a". The
    // root "/" has no relative part and stays as it is.
    if (path.has_relative_path() && path.filename().empty())
        path = path.parent_path();
    return path;
}

// Compares whole components rather than characters, so "/data/ab" does not lie under "/data/a",
// while "/data/a" lies under itself.
bool liesUnder(const std::filesystem::path& path, const std::filesystem::path& root)
{
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (r->empty())
            continue;
        if (p == path.end() || *p != *r)
            return false;
    }
    return true;
}

std::atomic<UiThreadPredicate> uiThreadPredicate { nullptr };
// The audio calls the thread is inside. Initial-exec: inside the plug-in's library, reached
// without the dynamic TLS lookup, which may allocate at a thread's first touch.
thread_local unsigned audioCallDepth __attribute__((tls_model("initial-exec"))) = 0;
// A default-constructed id stands for no thread and means that none is recorded.
std::atomic<std::thread::id> recordedUiThread {};

static_assert(std::atomic<std::thread::id>::is_always_lock_free, "the UI-thread test must not lock");

} // namespace

bool displayAlert(const std::string& title, const std::string& message, int level, bool withCancel)
{
    AlertRequest request;
    request.title = title;
    request.message = message;
    request.kind = alertKindForLevel(level);
    request.buttons.push_back(Alerts::kDefaultButton);
    if (withCancel)
        request.buttons.push_back(Alerts::kCancelButton);
    // True for any answer but the first button: Cancel (1) and kDismissed (3) both count.
    return AlertService::get()->show(request) != 0;
}

bool displayAlertCString(const char* title, const char* message, int level, bool withCancel)
{
    return displayAlert(title != nullptr ? title : "", message != nullptr ? message : "", level, withCancel);
}

int displayAlertWithButtons(const std::string& title, const std::string& message, int level,
                            const std::vector<std::string>& buttons)
{
    AlertRequest request;
    request.title = title;
    request.message = message;
    request.kind = buttonsAlertKindForLevel(level);
    for (const auto& button : buttons) {
        // Buttons past the third are dropped, which keeps a pressed index distinct from kDismissed
        // (3).
        if (request.buttons.size() == static_cast<std::size_t>(AlertService::kMaxButtons))
            break;
        request.buttons.push_back(button);
    }
    if (request.buttons.empty())
        request.buttons.push_back(Alerts::kDefaultButton);
    return AlertService::get()->show(request);
}

void setOpenPathRoots(const std::vector<std::string>& roots)
{
    auto& state = openRoots();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.roots.clear();
    // Empty strings are skipped, and the new list replaces the old one as a whole under the lock.
    for (const auto& root : roots)
        if (!root.empty())
            state.roots.push_back(root);
}

std::vector<std::string> getOpenPathRoots()
{
    auto& state = openRoots();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.roots;
}

// Works on a copy of the roots, so the lock is not held during the file system lookups. With no
// roots set, every path is refused.
bool isPathInOpenRoots(const std::string& path) { return isPathUnderRoots(path, getOpenPathRoots()); }

bool isPathUnderRoots(const std::string& path, const std::vector<std::string>& roots)
{
    const std::filesystem::path target = normalised(path);
    if (target.empty())
        return false;
    for (const auto& root : roots) {
        // A root that cannot be normalised matches nothing, and the search goes on with the next
        // one.
        const std::filesystem::path base = normalised(root);
        if (!base.empty() && liesUnder(target, base))
            return true;
    }
    return false;
}

bool openPath(const std::string& path)
{
    if (!isPathInOpenRoots(path))
        return false;
    return PathOpener::get()->open(path);
}

std::int64_t currentTimeMs()
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    // The division drops the fraction: 1234567 microseconds give 1234.
    return std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count() / 1000;
}

// A counter rather than a flag, so leaving a nested scope does not end the outer audio call. Each
// scope must be destroyed on the thread that created it.
AudioCallScope::AudioCallScope() { ++audioCallDepth; }

AudioCallScope::~AudioCallScope() { --audioCallDepth; }

bool isInAudioCall() { return audioCallDepth != 0; }

bool isUiThread()
{
    // Tested first, so a thread inside an audio call is never taken for the UI thread, even when
    // it is the recorded one.
    if (audioCallDepth != 0)
        return false;
    // An installed predicate decides alone; the recorded id counts only without one.
    if (const UiThreadPredicate predicate = uiThreadPredicate.load(std::memory_order_acquire))
        return predicate();
    const std::thread::id recorded = recordedUiThread.load(std::memory_order_acquire);
    return recorded != std::thread::id() && recorded == std::this_thread::get_id();
}

void recordUiThread() { recordedUiThread.store(std::this_thread::get_id(), std::memory_order_release); }

void forgetUiThread() { recordedUiThread.store(std::thread::id(), std::memory_order_release); }

void setUiThreadPredicate(UiThreadPredicate predicate)
{
    uiThreadPredicate.store(predicate, std::memory_order_release);
}

} // namespace Vudarar
