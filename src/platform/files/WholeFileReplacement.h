#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdio>
#include <optional>

namespace corvane::files {

// Why a replacement failed: the step, and the system's error number, so each
// caller words its own message.
struct ReplacementFailure {
    enum class Step {
        Create, // the new file could not be made beside the target
        Write,  // writing, flushing, syncing or closing it failed (a full disk)
        Rename, // it could not take the target's name
    };
    Step step;
    int error; // errno
};

// Makes a file hold exactly what is written, or leaves it as it was. The
// bytes go to a new file beside the target (".<name>.<random>.tmp"), which
// keeps the permissions of the file it replaces (0666 less the umask for a
// new one). commit() checks every flush, sync and close before the rename,
// so a write that failed on a full disk never takes the name, and syncs the
// folder after it, so the rename itself lasts. A target that is a symbolic
// link is replaced where the link points. Destroyed before a successful
// commit, the new file is removed.
class WholeFileReplacement final {
public:
    // Only records the path; open() makes the new file.
    explicit WholeFileReplacement(const QString &path);
    ~WholeFileReplacement();
    WholeFileReplacement(const WholeFileReplacement &) = delete;
    WholeFileReplacement &operator=(const WholeFileReplacement &) = delete;

    std::optional<ReplacementFailure> open();

    // Appends the bytes. After a failure the replacement can only be dropped.
    std::optional<ReplacementFailure> write(QByteArrayView bytes);

    // The open file as a stream, for writers that take one; what goes
    // through it is checked by commit().
    std::FILE *stream() const { return m_file; }

    std::optional<ReplacementFailure> commit();

private:
    QByteArray m_target; // the full path, as the system names it
    QByteArray m_temporary;
    std::FILE *m_file = nullptr;
    bool m_created = false;
};

// The whole of `bytes` as the file at `path`, as above.
std::optional<ReplacementFailure> replaceWholeFile(const QString &path, QByteArrayView bytes);

} // namespace corvane::files
