#include "ProcessMemory.h"

#include <QByteArray>
#include <QFile>

using namespace Qt::StringLiterals;

namespace corvane::bench {

namespace {

// "VmRSS:\t  123456 kB" → 123456.
qint64 kibibytes(const QByteArray &line) {
    const qsizetype colon = line.indexOf(':');
    return line.mid(colon + 1).trimmed().split(' ').value(0).toLongLong();
}

} // namespace

ProcessMemory readProcessMemory() {
    ProcessMemory memory;
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return memory;
    // /proc files report no size: read line by line until the end.
    while (!status.atEnd()) {
        const QByteArray line = status.readLine();
        if (line.startsWith("VmRSS:"))
            memory.residentKiB = kibibytes(line);
        else if (line.startsWith("VmHWM:"))
            memory.peakKiB = kibibytes(line);
    }
    return memory;
}

} // namespace corvane::bench
