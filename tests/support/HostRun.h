#pragma once
// Runs the test host (felu-host) as a child process for end-to-end tests and
// parses its tab-separated records. Test thread; the child inherits the
// environment (DISPLAY, FELU_VIRUZ_DATA_DIR) of the test process.

#include <map>
#include <string>
#include <vector>

namespace Felu::Test {

struct HostRecord {
    std::string kind;
    std::map<std::string, std::string> fields;

    std::string operator[](const std::string& key) const
    {
        const auto found = fields.find(key);
        return found != fields.end() ? found->second : std::string();
    }
};

struct HostRun {
    int exitCode = -1;
    std::string out, err;
    std::vector<HostRecord> records;

    std::vector<HostRecord> all(const std::string& kind) const;
    // The first record of `kind`; an empty record when there is none.
    HostRecord first(const std::string& kind) const;
    // The "check" record of that name; an empty record when there is none.
    HostRecord check(const std::string& name) const;
    // The runs of a command line of several (felu-host's "--then"), in order: each holds the
    // records from its "run" record to the next, the exit code its "done" record gives (-1 without
    // one), and the whole output. A command line of one run answers itself.
    std::vector<HostRun> runs() const;
};

// The felu-host option that starts another run in the same process.
constexpr const char* kHostThen = "--then";

// One command line for several runs: the argument lists joined by kHostThen.
std::vector<std::string> joinHostRuns(const std::vector<std::vector<std::string>>& runs);

// The plug-in logs its alerts instead of showing them in runs of the test host, so
// that no run waits on a window nobody closes; a value set by the test process holds.
constexpr const char* kHostAlertsVariable = "FELU_VIRUZ_ALERTS";
constexpr const char* kHostAlertsValue = "log";

// Runs `executable` with `args` and waits for it; the output is kept whole.
HostRun runHost(const std::string& executable, const std::vector<std::string>& args);

// The bundle folder of a VST3 plug-in binary (<bundle>.vst3/Contents/<arch>/<name>.so).
std::string bundleOfBinary(const std::string& binary);

// Splits the host's standard output into records.
std::vector<HostRecord> parseHostRecords(const std::string& text);

} // namespace Felu::Test
