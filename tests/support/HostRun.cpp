/*
 * Starts a program with its output sent to files, waits for it to end, and turns the tab-separated
 * lines of its standard output into records that tests can query. The spawning function fills in
 * the exit code and both texts, then calls the parser on the standard output alone. The query
 * methods return copies in the order the lines were printed, so they work equally on a whole
 * result and on one part split from it.
 */
#include "tests/support/HostRun.h"

#include "tests/support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace Felu::Test {

std::vector<HostRecord> HostRun::all(const std::string& kind) const
{
    std::vector<HostRecord> matching;
    for (const auto& record : records)
        if (record.kind == kind)
            matching.push_back(record);
    return matching;
}

HostRecord HostRun::first(const std::string& kind) const
{
    for (const auto& record : records)
        if (record.kind == kind)
            return record;
    return {};
}

HostRecord HostRun::check(const std::string& name) const
{
    for (const auto& record : records)
        if (record.kind == "check" && record["name"] == name)
            return record;
    return {};
}

// A "run" record opens a part and is not stored in it; records before the first one are dropped. A
// "done" record without a "failures" field gives exit code 1, because a missing key reads as an
// empty string.
std::vector<HostRun> HostRun::runs() const
{
    std::vector<HostRun> parts;
    for (const auto& record : records) {
        if (record.kind == "run") {
            parts.emplace_back();
            parts.back().out = out;
            parts.back().err = err;
        } else if (! parts.empty()) {
            parts.back().records.push_back(record);
            if (record.kind == "done")
                parts.back().exitCode = record["failures"] == "0" ? 0 : 1;
        }
    }
    if (parts.empty())
        parts.push_back(*this); // a command line of one run
    return parts;
}

std::vector<std::string> joinHostRuns(const std::vector<std::vector<std::string>>& runs)
{
    std::vector<std::string> joined;
    for (const auto& run : runs) {
        // The separator goes in only once something precedes it: {a}, {b, c} becomes a, --then, b,
        // c.
        if (! joined.empty())
            joined.push_back(kHostThen);
        joined.insert(joined.end(), run.begin(), run.end());
    }
    return joined;
}

std::vector<HostRecord> parseHostRecords(const std::string& text)
{
    std::vector<HostRecord> records;
    std::stringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::stringstream fields(line);
        std::string field;
        HostRecord record;
        // Skips blank lines and lines that begin with a tab, since neither has a kind.
        if (! std::getline(fields, record.kind, '\t') || record.kind.empty())
            continue;
        while (std::getline(fields, field, '\t')) {
            const auto equals = field.find('=');
            // Only the first equals sign splits, so "name=a=b" stores "a=b" under "name". A field
            // without one is dropped, and a repeated key keeps its last value.
            if (equals != std::string::npos)
                record.fields[field.substr(0, equals)] = field.substr(equals + 1);
        }
        records.push_back(std::move(record));
    }
    return records;
}

HostRun runHost(const std::string& executable, const std::vector<std::string>& args)
{
    TempDir folder;
    const auto outPath = (folder / "out.txt").string();
    const auto errPath = (folder / "err.txt").string();

    std::vector<std::string> argvText = {executable};
    argvText.insert(argvText.end(), args.begin(), args.end());
    // These pointers refer into argvText, which must be complete before they are taken and stay
    // unchanged until the spawn.
    std::vector<char*> argv;
    for (auto& a : argvText)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // With files instead of pipes, the child can't block on a full pipe while the parent waits for
    // it to exit.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        environment.push_back(*entry);
    // The list stores only a pointer to this text, so the string has to outlive the spawn call.
    std::string alertsSetting = std::string(kHostAlertsVariable) + "=" + kHostAlertsValue;
    if (std::getenv(kHostAlertsVariable) == nullptr)
        environment.push_back(alertsSetting.data());
    environment.push_back(nullptr);

    HostRun run;
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number directly; on this path the exit code stays -1.
    if (spawned != 0) {
        run.err = "cannot start " + executable;
        return run;
    }

    int status = 0;
    waitpid(pid, &status, 0);
    // Death by a signal is reported as the shell does it: signal 9 gives 137.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = readFileBytes(outPath);
    run.err = readFileBytes(errPath);
    run.records = parseHostRecords(run.out);
    return run;
}

std::string bundleOfBinary(const std::string& binary)
{
    // The three steps up drop the file name, the architecture folder and Contents.
    return std::filesystem::path(binary).parent_path().parent_path().parent_path().string();
}

} // namespace Felu::Test
