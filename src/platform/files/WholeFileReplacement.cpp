#include "WholeFileReplacement.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace corvane::files {

namespace {

using Step = ReplacementFailure::Step;

ReplacementFailure failure(Step step, int error) {
    return {step, error};
}

// Makes the rename itself last; a folder that cannot be synced (some network
// file systems) still holds the renamed file.
void syncFolder(const QByteArray &file) {
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(file)).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

WholeFileReplacement::WholeFileReplacement(const QString &path) {
    const QFileInfo info(path);
    // Through a symbolic link to the file it names, so the link stays.
    QString resolved;
    if (info.isSymLink()) {
        resolved = info.canonicalFilePath();
        if (resolved.isEmpty()) // a link to a file yet to be made
            resolved = info.symLinkTarget();
    }
    m_target = QFile::encodeName(resolved.isEmpty() ? info.absoluteFilePath() : resolved);
}

WholeFileReplacement::~WholeFileReplacement() {
    if (m_file)
        std::fclose(m_file);
    if (m_created)
        ::unlink(m_temporary.constData());
}

std::optional<ReplacementFailure> WholeFileReplacement::open() {
    struct stat existing {};
    const bool replacing = ::stat(m_target.constData(), &existing) == 0;
    if (replacing && S_ISDIR(existing.st_mode))
        return failure(Step::Create, EISDIR);
    const QFileInfo info(QFile::decodeName(m_target));
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        m_temporary =
            QFile::encodeName(info.absolutePath() + u"/."_s + info.fileName() + u'.' +
                              QString::number(QRandomGenerator::global()->generate(), 36) + u".tmp"_s);
        // 0666 less the umask, as any new file of the user's.
        fd = ::open(m_temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return failure(Step::Create, errno);
    m_created = true;
    // A replaced file keeps the permissions it had.
    if (replacing)
        ::fchmod(fd, existing.st_mode & 07777);
    m_file = ::fdopen(fd, "wb");
    if (!m_file) {
        const int error = errno;
        ::close(fd);
        return failure(Step::Create, error);
    }
    return std::nullopt;
}

std::optional<ReplacementFailure> WholeFileReplacement::write(QByteArrayView bytes) {
    if (bytes.isEmpty())
        return std::nullopt;
    errno = 0;
    if (std::fwrite(bytes.data(), 1, std::size_t(bytes.size()), m_file) != std::size_t(bytes.size()))
        return failure(Step::Write, errno ? errno : EIO);
    return std::nullopt;
}

std::optional<ReplacementFailure> WholeFileReplacement::commit() {
    // Every step checked: a full disk shows at a buffered write, the flush,
    // the sync or, on some file systems, only at the close.
    errno = 0;
    const bool written = std::fflush(m_file) == 0 && !std::ferror(m_file) && ::fsync(::fileno(m_file)) == 0;
    const int writeError = errno ? errno : EIO;
    std::FILE *file = m_file;
    m_file = nullptr;
    const bool closed = std::fclose(file) == 0;
    if (!written)
        return failure(Step::Write, writeError);
    if (!closed)
        return failure(Step::Write, errno);
    if (::rename(m_temporary.constData(), m_target.constData()) != 0)
        return failure(Step::Rename, errno);
    m_created = false;
    syncFolder(m_target);
    return std::nullopt;
}

std::optional<ReplacementFailure> replaceWholeFile(const QString &path, QByteArrayView bytes) {
    WholeFileReplacement file(path);
    if (auto failed = file.open())
        return failed;
    if (auto failed = file.write(bytes))
        return failed;
    return file.commit();
}

} // namespace corvane::files
