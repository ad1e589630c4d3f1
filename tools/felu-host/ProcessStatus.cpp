#include "tools/felu-host/ProcessStatus.h"

#include <fstream>
#include <string>

namespace FeluHost {

ProcessStatus ProcessStatus::read()
{
    ProcessStatus status;
    std::ifstream file("/proc/self/status");
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            status.residentKb = std::stol(line.substr(6));
        else if (line.rfind("Threads:", 0) == 0)
            status.threads = std::stoi(line.substr(8));
    }
    return status;
}

} // namespace FeluHost
