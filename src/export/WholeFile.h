#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>

namespace corvane {

namespace files {
class WholeFileReplacement;
}

// Writes a file whole or not at all (files::WholeFileReplacement): the bytes
// go to a new file beside it, are flushed to the disk and checked, and only
// then take the file's name.
// An existing file of that name is replaced without a question; after any
// failure it is left as it was and the new file is gone.
//
// Throws CorvaneError with the file's full path and the system's reason:
// "ファイル "…" を作成できません。…" when the file cannot be made (a missing
// folder, no right to write), "ファイル "…" に書き込めません。…" when writing
// it fails (a full disk).
void WriteWholeFile(const QString &path, QByteArrayView bytes);

// The same a piece at a time, for a file too big to build in memory first:
// the new file is made at once, and takes the file's name only at commit().
// Destroyed before that, it is removed and the old file stays. Throws as
// WriteWholeFile() does.
class WholeFileWriter final {
public:
    explicit WholeFileWriter(const QString &path);
    ~WholeFileWriter();
    WholeFileWriter(const WholeFileWriter &) = delete;
    WholeFileWriter &operator=(const WholeFileWriter &) = delete;

    void write(QByteArrayView bytes);
    void commit();

private:
    QString m_path;
    std::unique_ptr<files::WholeFileReplacement> m_file;
};

} // namespace corvane
