#include "FileReplace.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace corvane::xls {

namespace {

// A new file beside the target: closed, and removed unless it was renamed,
// when the object goes.
class NewFile final {
public:
    explicit NewFile(QByteArray path)
        : m_path(std::move(path)) {
        const int fd = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
            return;
        m_created = true;
        m_file = ::fdopen(fd, "wb");
        if (!m_file)
            ::close(fd);
    }
    ~NewFile() {
        if (m_file)
            std::fclose(m_file);
        if (m_created)
            ::unlink(m_path.constData());
    }
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;

    std::FILE *file() const { return m_file; }

    // Everything on the disk, checked at each step: a full disk shows at
    // the flush, the sync or, on some file systems, only at the close.
    bool finish() {
        const bool written =
            std::fflush(m_file) == 0 && !std::ferror(m_file) && ::fsync(::fileno(m_file)) == 0;
        const int error = errno;
        std::FILE *file = m_file;
        m_file = nullptr;
        const bool closed = std::fclose(file) == 0;
        if (!written)
            errno = error;
        return written && closed;
    }

    bool renameTo(const QByteArray &target) {
        if (::rename(m_path.constData(), target.constData()) != 0)
            return false;
        m_created = false;
        return true;
    }

private:
    QByteArray m_path;
    std::FILE *m_file = nullptr;
    bool m_created = false;
};

// Makes the rename itself last; a folder that cannot be synced (some network
// file systems) still holds the renamed file.
void syncFolder(const QByteArray &folder) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

QString replaceFile(const QString &path, const std::function<QString(std::FILE *)> &write) {
    const QFileInfo info(path);
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    std::unique_ptr<NewFile> file;
    for (int attempt = 0; attempt < 100; ++attempt) {
        errno = 0;
        file = std::make_unique<NewFile>(target + ".tmp" +
                                         QByteArray::number(QRandomGenerator::global()->generate(), 36));
        if (file->file() || errno != EEXIST)
            break;
    }
    if (!file->file())
        return qt_error_string(errno);
    if (const QString why = write(file->file()); !why.isEmpty())
        return why;
    if (!file->finish() || !file->renameTo(target))
        return qt_error_string(errno);
    syncFolder(QFile::encodeName(info.absolutePath()));
    return {};
}

} // namespace corvane::xls
