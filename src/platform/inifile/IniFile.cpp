#include "IniFile.h"

#include "CorvaneError.h"
#include "IniDocument.h"
#include "IniLimits.h"
#include "WholeFileReplacement.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QMutex>
#include <QRandomGenerator>
#include <QThread>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace corvane {

namespace {

using DocumentPtr = std::shared_ptr<const ini::IniDocument>;

// What tells one version of a file from another without reading it: a
// rewrite by replacement gives a new inode, and an edit in place changes the
// size or the nanosecond modification time.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileStamp &other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

FileStamp stampOf(const struct stat &info) {
    return {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

enum class FileState { Missing, Read, Unreadable };

struct FileContent {
    FileState state = FileState::Missing;
    DocumentPtr document; // set when Read
};

// Parsed files of this process, by absolute path. Profile files are few (one
// per server kind), so a handful of entries is plenty.
class DocumentCache final {
public:
    static DocumentCache &instance() {
        static DocumentCache cache;
        return cache;
    }

    FileContent read(const QString &path) {
        const QString key = QFileInfo(path).absoluteFilePath();
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return {FileState::Missing, {}};
        {
            const QMutexLocker locker(&m_mutex);
            const auto it = m_entries.constFind(key);
            if (it != m_entries.cend() && it->stamp == stampOf(info))
                return {FileState::Read, it->document};
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {FileState::Unreadable, {}};
        // The stamp of what is actually read: the file may have been replaced
        // since the stat above.
        struct stat opened {};
        if (::fstat(file.handle(), &opened) != 0 || !S_ISREG(opened.st_mode))
            return {FileState::Unreadable, {}};
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return {FileState::Unreadable, {}};
        auto document = std::make_shared<const ini::IniDocument>(ini::IniDocument::parse(bytes));
        const QMutexLocker locker(&m_mutex);
        if (m_entries.size() >= MaxEntries && !m_entries.contains(key))
            m_entries.clear();
        m_entries.insert(key, {stampOf(opened), document});
        return {FileState::Read, document};
    }

private:
    static constexpr qsizetype MaxEntries = 8;
    struct Entry {
        FileStamp stamp;
        DocumentPtr document;
    };
    QMutex m_mutex;
    QHash<QString, Entry> m_entries;
};

[[noreturn]] void throwCannotWrite(const QString &path) {
    throw CorvaneError(IniFile::cannotWriteText(path));
}

// Holds path + ".lock" for one read-modify-write. Polls in short, slightly
// random steps rather than QLockFile's doubling waits, so two busy writers
// take turns quickly. A lock left by a process that died is taken over.
class WriteLock final {
public:
    explicit WriteLock(const QString &path)
        : m_lock(path + u".lock"_s) {
        m_lock.setStaleLockTime(std::chrono::seconds(30));
        const QDeadlineTimer deadline(std::chrono::seconds(20));
        while (!m_lock.tryLock(0)) {
            // Only another holder is worth waiting for; a folder that cannot
            // take the lock file cannot take the profile file either.
            if (m_lock.error() != QLockFile::LockFailedError || deadline.hasExpired())
                throwCannotWrite(path);
            QThread::msleep(1 + QRandomGenerator::global()->bounded(10));
        }
    }

private:
    QLockFile m_lock; // unlocked, and its file removed, on destruction
};

// Replaces the file with the document, whole or not at all: after any
// failure (a full disk included) the old file stays.
void save(const QString &path, const ini::IniDocument &document) {
    if (files::replaceWholeFile(path, document.serialize()))
        throwCannotWrite(path);
}

} // namespace

QString IniFile::cannotWriteText(const QString &path) {
    const QString fullPath = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    return u"%1 に書き込めません"_s.arg(fullPath);
}

IniFile::IniFile(QString path)
    : m_path(std::move(path)) {}

void IniFile::ReadSections(QStringList &list) const {
    list.clear();
    const FileContent content = DocumentCache::instance().read(m_path);
    if (content.document)
        list = content.document->sectionNames();
}

QString IniFile::ReadString(const QString &section, const QString &key, const QString &defaultValue) const {
    const FileContent content = DocumentCache::instance().read(m_path);
    if (!content.document)
        return defaultValue;
    const auto value = content.document->value(section, key);
    if (!value)
        return defaultValue;
    return QString::fromUtf8(ini::leftAtCharBoundary(*value, ini::ValueBufferSize - 1));
}

void IniFile::WriteString(const QString &section, const QString &key, const QString &value) {
    update([&](ini::IniDocument &document) {
        if (!document.setValue(section, key, value))
            throw CorvaneError(u"改行を含む名前や値は %1 に書き込めません"_s.arg(
                QDir::toNativeSeparators(QFileInfo(m_path).absoluteFilePath())));
    });
}

void IniFile::EraseSection(const QString &section) {
    // Nothing to erase needs no lock and no write, even where none could be made.
    const FileContent content = DocumentCache::instance().read(m_path);
    if (content.state == FileState::Missing || (content.document && !content.document->hasSection(section)))
        return;
    update([&](ini::IniDocument &document) { document.eraseSection(section); });
}

void IniFile::update(const std::function<void(ini::IniDocument &)> &change) {
    const WriteLock lock(m_path);
    // Under the lock: what another process wrote a moment ago is part of it.
    const FileContent content = DocumentCache::instance().read(m_path);
    // A file that exists but cannot be read is refused, since rewriting it
    // from nothing would lose its other sections.
    if (content.state == FileState::Unreadable)
        throwCannotWrite(m_path);
    ini::IniDocument document = content.document ? *content.document : ini::IniDocument();
    change(document);
    if (document.isModified())
        save(m_path, document);
}

} // namespace corvane
