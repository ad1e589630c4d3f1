/*
 * Hands a path to the installed opener; the default one spawns a program with the path as its
 * single argument and leaves a detached thread to collect it.
 */
#include "framework/platform/PathOpener.h"

#include "framework/platform/ServiceSlot.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace Vudarar {
namespace {
namespace PathOpenerHelpers {
ServiceSlot<PathOpener>& slot()
{
    static ServiceSlot<PathOpener> s(std::make_shared<SpawningPathOpener>());
    return s;
}
} // namespace PathOpenerHelpers

} // namespace

std::shared_ptr<PathOpener> PathOpener::get() { return PathOpenerHelpers::slot().get(); }

void PathOpener::install(std::shared_ptr<PathOpener> opener) { PathOpenerHelpers::slot().install(std::move(opener)); }

SpawningPathOpener::SpawningPathOpener(std::string programName) : program(std::move(programName)) {}

bool SpawningPathOpener::open(const std::string& path)
{
    std::string programCopy = program;
    std::string pathCopy = path;
    // posix_spawnp takes writable char pointers, hence the two copies, and the list must end with
    // null.
    std::vector<char*> argv { programCopy.data(), pathCopy.data(), nullptr };

    pid_t pid = 0;
    // Failure comes back as a nonzero error number, not through errno. True means the spawn
    // succeeded, not that the path was opened.
    if (posix_spawnp(&pid, programCopy.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;

    // Reap the child in the background so that no zombie stays behind.
    std::thread([pid] {
        int status = 0;
        // A signal can interrupt the wait, so it is repeated for EINTR; other errors end it.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

} // namespace Vudarar
