#pragma once
// What the test host reads of its own process to bound memory, thread and file
// growth and to measure its processor time: the resident set size and the
// thread count from /proc/self/status, the open descriptors in /proc/self/fd,
// and the user and system time so far. Main thread.

namespace FeluHost {

struct ProcessStatus {
    long residentKb = -1;    // VmRSS; -1 when it cannot be read
    int threads = -1;        // Threads; -1 when it cannot be read
    int fileDescriptors = -1; // entries of /proc/self/fd; -1 when it cannot be read

    static ProcessStatus read();
    // User plus system time of the whole process so far.
    static double cpuSeconds();
};

} // namespace FeluHost
