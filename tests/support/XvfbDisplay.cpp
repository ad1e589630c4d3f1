/*
 * Provides an X display for the test process, starting Xvfb when DISPLAY is unset or empty.
 * ensure() runs startServer once; it spawns the server on one display number after another and
 * waits on a pipe for the number the server reports. Success sets DISPLAY and registers stopServer
 * for exit, while failure leaves a reason for unavailableReason(). The outcome is kept in one
 * shared ServerState.
 */
#include "tests/support/XvfbDisplay.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Felu::Test {

namespace {

struct ServerState {
    std::once_flag started;
    bool available = false;
    std::string reason;
    // Positive only when this process started the server, so a display that was already there is
    // never stopped.
    pid_t pid = -1;
};

ServerState& state()
{
    // Constructed before startServer registers stopServer with atexit, so it is destroyed after
    // stopServer has used it.
    static ServerState instance;
    return instance;
}

void stopServer()
{
    auto& s = state();
    if (s.pid > 0) {
        kill(s.pid, SIGTERM);
        int status = 0;
        // Reaps the server, blocking until it has exited.
        waitpid(s.pid, &status, 0);
        s.pid = -1;
    }
}

std::string findOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // An empty PATH entry means the current directory, so ":/bin" tries "./" first.
        const auto candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// Reads the display number Xvfb writes to -displayfd once it accepts connections.
bool readDisplayNumber(int fd, std::string& number)
{
    char c = 0;
    while (true) {
        pollfd p{fd, POLLIN, 0};
        // The timeout applies to each byte, not to the whole number; a poll error counts as no
        // answer too.
        const int ready = poll(&p, 1, XvfbDisplay::kStartTimeoutMs);
        if (ready <= 0)
            return false;
        const auto n = read(fd, &c, 1);
        // End of file means the server closed its end, usually by exiting; digits already received
        // still count.
        if (n <= 0)
            return ! number.empty();
        if (c == '\n')
            return ! number.empty();
        number.push_back(c);
    }
}

void startServer(ServerState& s)
{
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display != 0) {
        s.available = true;
        return;
    }

    const auto server = findOnPath(XvfbDisplay::kServerName);
    if (server.empty()) {
        s.reason = "Xvfb is not installed and DISPLAY is unset; install the xvfb package to run this test";
        return;
    }

    // Display :0 is avoided: JUCE falls back to ":0.0" when DISPLAY is unset, so
    // a headless child of another test process would otherwise attach to this
    // server and die when it stops.
    for (int attempt = 0; attempt < XvfbDisplay::kDisplayAttempts; ++attempt) {
        const int displayNumber = XvfbDisplay::kFirstDisplayNumber + attempt;
        int fds[2];
        if (pipe(fds) != 0) {
            s.reason = std::string("cannot create a pipe for Xvfb: ") + std::strerror(errno);
            return;
        }
        // Only the read end closes on exec. The write end must stay open in the server, which is
        // told its descriptor number by -displayfd.
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);

        const auto fdText = std::to_string(fds[1]);
        std::vector<std::string> args = {server, ":" + std::to_string(displayNumber), "-displayfd", fdText,
                                         "-screen", "0", XvfbDisplay::kScreenGeometry, "-nolisten", "tcp"};
        std::vector<char*> argv;
        // argv points into the strings of args, so args must stay unchanged until the spawn.
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, server.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's copy closed, a server that exits gives end of file at once; otherwise
        // the read would wait out the full timeout.
        close(fds[1]);

        // posix_spawn returns the error number itself. Another display number would not help here,
        // so there is no retry.
        if (spawned != 0) {
            close(fds[0]);
            s.reason = std::string("cannot start Xvfb: ") + std::strerror(spawned);
            return;
        }

        std::string number;
        const bool ok = readDisplayNumber(fds[0], number);
        close(fds[0]);
        if (! ok) {
            // Taken display (the server exits) or no answer in time: try the next one.
            kill(pid, SIGTERM);
            int status = 0;
            // Until this reaps it, the pid stays reserved, so the signal above cannot hit an
            // unrelated process.
            waitpid(pid, &status, 0);
            continue;
        }

        s.pid = pid;
        std::atexit(stopServer);
        // Overwrites because DISPLAY may exist but be empty.
        setenv("DISPLAY", (":" + number).c_str(), 1);
        s.available = true;
        return;
    }
    s.reason = "Xvfb did not report a display";
}

} // namespace

bool XvfbDisplay::ensure()
{
    auto& s = state();
    // Concurrent callers wait for the first one to finish, and a start that failed is not tried
    // again.
    std::call_once(s.started, [&] { startServer(s); });
    return s.available;
}

std::string XvfbDisplay::unavailableReason()
{
    return state().reason;
}

bool XvfbDisplay::serverInstalled()
{
    return ! findOnPath(kServerName).empty();
}

} // namespace Felu::Test
