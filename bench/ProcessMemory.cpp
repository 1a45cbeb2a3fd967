#include "ProcessMemory.h"

#include <fstream>
#include <string>

namespace corvane::bench {

namespace {

// "VmRSS:\t  123456 kB" → 123456.
qint64 kibibytes(const std::string &line) {
    return std::stoll(line.substr(line.find(':') + 1));
}

} // namespace

ProcessMemory readProcessMemory() {
    ProcessMemory memory;
    // A stream, not QFile: /proc files report a size of 0, which QFile
    // takes for the end.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:"))
            memory.residentKiB = kibibytes(line);
        else if (line.starts_with("VmHWM:"))
            memory.peakKiB = kibibytes(line);
    }
    return memory;
}

} // namespace corvane::bench
