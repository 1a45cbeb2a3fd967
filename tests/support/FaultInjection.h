#pragma once

#include <QString>
#include <sys/resource.h>

namespace corvane::test {

// A tmpfs of `bytes` mounted on `folder` for the object's lifetime, to make a
// real full disk. Mounting needs root (as in CI); where it is not permitted,
// mounted() is false and the caller skips.
class SmallTmpfs final {
public:
    SmallTmpfs(const QString &folder, qint64 bytes);
    ~SmallTmpfs();
    SmallTmpfs(const SmallTmpfs &) = delete;
    SmallTmpfs &operator=(const SmallTmpfs &) = delete;

    bool mounted() const { return m_mounted; }
    // Why mounting failed, for the skip message.
    const QString &failure() const { return m_failure; }

private:
    QString m_folder;
    bool m_mounted = false;
    QString m_failure;
};

// Fills the file system that holds `folder` with the file `folder/filler`
// until it is full, then gives `leaveFree` bytes back. False when it cannot.
bool fillFileSystem(const QString &folder, qint64 leaveFree);

// A limit on the size of files this process writes (RLIMIT_FSIZE) while the
// object lives: a write past it fails with EFBIG instead of raising SIGXFSZ,
// as a full disk fails a write with ENOSPC. Needs no privileges.
class FileSizeLimit final {
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool active() const { return m_active; }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
    bool m_active = false;
};

} // namespace corvane::test
