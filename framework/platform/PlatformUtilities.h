#pragma once
// Small platform functions: alerts over the installed AlertService, opening a
// path inside the allowed roots, wall-clock milliseconds, and the UI-thread test.

#include <cstdint>
#include <string>
#include <vector>

namespace Vudarar {

// Alerts (UI thread; they block until answered). Level 0 note, 1 caution,
// 2 plain, any other note. Answers true when a button other than the default one was chosen.
bool displayAlert(const std::string& title, const std::string& message, int level = 0, bool withCancel = false);
bool displayAlertCString(const char* title, const char* message, int level = 0, bool withCancel = false);

// Level 0 note, 1 caution, 2 stop, any other note. Up to three buttons (the first
// is the default); an empty list shows the default button alone. Answers the
// pressed index 0..2, or AlertService::kDismissed.
int displayAlertWithButtons(const std::string& title, const std::string& message, int level,
                            const std::vector<std::string>& buttons);

namespace Alerts {
constexpr const char* kDefaultButton = "OK";
constexpr const char* kCancelButton = "Cancel";
} // namespace Alerts

// Opens a file or folder with the desktop's default application, without
// waiting. Only paths that lie inside one of the allowed roots (after
// normalisation) reach the opener; any other path, and every path while no root is set, answers false.
bool openPath(const std::string& path);
void setOpenPathRoots(const std::vector<std::string>& roots);
std::vector<std::string> getOpenPathRoots();
// True when `path` lies inside one of the allowed roots.
bool isPathInOpenRoots(const std::string& path);
// True when `path` lies inside one of `roots`, both compared after normalisation
// (absolute, "." and ".." resolved, existing links followed), component by component.
bool isPathUnderRoots(const std::string& path, const std::vector<std::string>& roots);

// Milliseconds since the Unix epoch, from the system clock.
std::int64_t currentTimeMs();

// The UI-thread test. By default it compares with the thread recorded by
// recordUiThread() and answers false until one is recorded. An installed
// predicate (for example one asking the shell's message loop) replaces the comparison.
// Inside an audio call (AudioCallScope) it answers false at once and asks neither.
using UiThreadPredicate = bool (*)();
bool isUiThread();
void recordUiThread();
void forgetUiThread();
void setUiThreadPredicate(UiThreadPredicate predicate); // null restores the default

// Marks the calling thread as inside one of the host's audio calls (a block, the events before
// it) for the scope's lifetime, whichever thread the host makes it on: nothing in it is UI-thread
// work, and the UI-thread test answers so without a lock (a message loop's predicate takes one).
// Nests. Never allocates, locks or waits.
class AudioCallScope {
public:
    AudioCallScope();
    ~AudioCallScope();
    AudioCallScope(const AudioCallScope&) = delete;
    AudioCallScope& operator=(const AudioCallScope&) = delete;
};
// True inside an AudioCallScope on the calling thread.
bool isInAudioCall();

// Checkers of the thread-hand-off queues: is the caller the queue's own thread?
struct UiThreadRunnableChecker {
    static bool isCurrentThread() { return isUiThread(); }
};

struct VoidThreadRunnableChecker {
    static bool isCurrentThread() { return false; }
};

} // namespace Vudarar
