#pragma once

#include <QtGlobal>

namespace corvane::bench {

// This process's memory as the kernel counts it, in KiB.
struct ProcessMemory {
    qint64 residentKiB = 0; // VmRSS: resident now
    qint64 peakKiB = 0;     // VmHWM: the most ever resident
};

// Read from /proc/self/status; zeros where the kernel does not tell.
ProcessMemory readProcessMemory();

} // namespace corvane::bench
