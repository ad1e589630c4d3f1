/*
 * Takes a snapshot of this process's memory, threads and open descriptors from /proc, and reads
 * its processor time through getrusage. Figures that cannot be read stay at or become -1, so
 * callers must test for that before comparing two readings.
 */
#include "tools/felu-host/ProcessStatus.h"

#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace FeluHost {

namespace {

int countFileDescriptors()
{
    std::error_code error;
    std::filesystem::directory_iterator entries("/proc/self/fd", error);
    if (error)
        return -1;
    int count = 0;
    for (const auto& entry : entries) {
        (void) entry;
        ++count;
    }
    return count - 1; // the iterator's own descriptor
}

double seconds(const timeval& time)
{
    return (double) time.tv_sec + (double) time.tv_usec * 1.0e-6;
}

} // namespace

ProcessStatus ProcessStatus::read()
{
    ProcessStatus status;
    std::ifstream file("/proc/self/status");
    std::string line;
    while (std::getline(file, line)) {
        // rfind from position 0 matches only a prefix. For "VmRSS:  5120 kB" stol skips the blanks
        // and stops at the unit, giving 5120.
        if (line.rfind("VmRSS:", 0) == 0)
            status.residentKb = std::stol(line.substr(6));
        else if (line.rfind("Threads:", 0) == 0)
            status.threads = std::stoi(line.substr(8));
    }
    // Closed before counting, or this file's own descriptor would be included.
    file.close();
    status.fileDescriptors = countFileDescriptors();
    return status;
}

double ProcessStatus::cpuSeconds()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return -1.0;
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace FeluHost
