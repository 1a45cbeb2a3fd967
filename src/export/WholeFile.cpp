#include "WholeFile.h"

#include "CorvaneError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace corvane {

namespace {

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void fail(const QString &text, const QString &path, int error) {
    const QString fullPath = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    throw CorvaneError(text.arg(fullPath, systemReason(error)));
}

[[noreturn]] void cannotCreate(const QString &path, int error) {
    fail(u"ファイル \"%1\" を作成できません。%2"_s, path, error);
}

[[noreturn]] void cannotWrite(const QString &path, int error) {
    fail(u"ファイル \"%1\" に書き込めません。%2"_s, path, error);
}

} // namespace

// The new file until it takes the target's name: closed, and removed unless
// it was renamed, whatever happens.
class WholeFileWriter::TemporaryFile {
public:
    explicit TemporaryFile(const QString &target) {
        const QFileInfo info(target);
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            m_path =
                QFile::encodeName(info.absolutePath() + u"/."_s + info.fileName() + u'.' +
                                  QString::number(QRandomGenerator::global()->generate(), 36) + u".tmp"_s);
            // 0666 less the umask, as any new file of the user's.
            m_fd = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_fd < 0 && errno != EEXIST)
                break;
        }
        m_error = m_fd < 0 ? errno : 0;
        m_created = m_fd >= 0;
    }
    ~TemporaryFile() {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_created && !m_renamed)
            ::unlink(m_path.constData());
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int openError() const { return m_error; }
    int fd() const { return m_fd; }
    const QByteArray &path() const { return m_path; }

    // Closes the file; errno on failure (a delayed write error), else 0.
    int close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }
    void renamed() { m_renamed = true; }

private:
    QByteArray m_path;
    int m_fd = -1;
    int m_error = 0;
    bool m_created = false;
    bool m_renamed = false;
};

namespace {

int writeAll(int fd, QByteArrayView bytes) {
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        left -= written;
    }
    return 0;
}

} // namespace

WholeFileWriter::WholeFileWriter(const QString &path)
    : m_path(path)
    , m_target(QFile::encodeName(QFileInfo(path).absoluteFilePath())) {
    struct stat existing {};
    const bool replacing = ::stat(m_target.constData(), &existing) == 0;
    if (replacing && S_ISDIR(existing.st_mode))
        cannotCreate(path, EISDIR);
    m_file = std::make_unique<TemporaryFile>(path);
    if (!m_file->isOpen())
        cannotCreate(path, m_file->openError());
    // A replaced file keeps the permissions it had.
    if (replacing)
        ::fchmod(m_file->fd(), existing.st_mode & 07777);
}

WholeFileWriter::~WholeFileWriter() = default;

void WholeFileWriter::write(QByteArrayView bytes) {
    if (const int error = writeAll(m_file->fd(), bytes))
        cannotWrite(m_path, error);
}

void WholeFileWriter::commit() {
    if (::fsync(m_file->fd()) != 0)
        cannotWrite(m_path, errno);
    if (const int error = m_file->close())
        cannotWrite(m_path, error);
    if (::rename(m_file->path().constData(), m_target.constData()) != 0)
        cannotCreate(m_path, errno);
    m_file->renamed();
}

void WriteWholeFile(const QString &path, QByteArrayView bytes) {
    WholeFileWriter file(path);
    file.write(bytes);
    file.commit();
}

} // namespace corvane
