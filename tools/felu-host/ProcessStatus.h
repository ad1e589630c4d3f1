#pragma once
// What the test host reads of its own process to bound memory and thread growth:
// the resident set size and the thread count from /proc/self/status. Main thread.

namespace FeluHost {

struct ProcessStatus {
    long residentKb = -1; // VmRSS; -1 when it cannot be read
    int threads = -1;     // Threads; -1 when it cannot be read

    static ProcessStatus read();
};

} // namespace FeluHost
