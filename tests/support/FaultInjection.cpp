/*
 * Makes real write failures for tests in two ways: a small tmpfs that can be filled up, and a
 * per-process limit on file size. Both are tied to an object's lifetime, and each remembers
 * whether its setup worked so that its destructor undoes only a mount or limit that took effect.
 */
#include "FaultInjection.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace corvane::test {

SmallTmpfs::SmallTmpfs(const QString &folder, qint64 bytes)
    : m_folder(folder) {
    QDir().mkpath(folder);
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0)
        m_mounted = true;
    else
        m_failure = QString::fromLocal8Bit(std::strerror(errno));
}

SmallTmpfs::~SmallTmpfs() {
    // Lazy, so a file a failed test left open cannot keep the mount alive.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

bool fillFileSystem(const QString &folder, qint64 leaveFree) {
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/filler"));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'f');
    qint64 total = 0;
    for (;;) {
        // A short write near the end still counts towards total; the following call then fails and
        // ends the loop.
        const ssize_t written = ::write(fd, block.constData(), static_cast<size_t>(block.size()));
        if (written <= 0)
            break;
        total += written;
    }
    // errno is read before ftruncate and close, which could overwrite it.
    const bool full = errno == ENOSPC;
    // With 40960 bytes written and leaveFree 8192 the file is cut to 32768; a leaveFree above
    // total empties it.
    const bool trimmed = ::ftruncate(fd, qMax<qint64>(0, total - leaveFree)) == 0;
    const bool closed = ::close(fd) == 0;
    return full && trimmed && closed;
}

FileSizeLimit::FileSizeLimit(qint64 bytes) {
    if (::getrlimit(RLIMIT_FSIZE, &m_previous) != 0)
        return;
    rlimit limit = m_previous;
    // Only the soft limit moves, so the destructor can raise it again without privileges.
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    // Ignored before the limit drops, because the signal's default action ends the process.
    m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    m_active = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit() {
    if (m_active)
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
    std::signal(SIGXFSZ, m_previousHandler == SIG_ERR ? SIG_DFL : m_previousHandler);
}

} // namespace corvane::test
