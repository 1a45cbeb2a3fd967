#pragma once

#include <QByteArrayView>
#include <QString>

namespace corvane {

// Writes a file whole or not at all: the bytes go to a new file beside it,
// are flushed to the disk and checked, and only then take the file's name.
// An existing file of that name is replaced without a question; after any
// failure it is left as it was and the new file is gone.
//
// Throws CorvaneError with the file's full path and the system's reason:
// "ファイル "…" を作成できません。…" when the file cannot be made (a missing
// folder, no right to write), "ファイル "…" に書き込めません。…" when writing
// it fails (a full disk).
void WriteWholeFile(const QString &path, QByteArrayView bytes);

} // namespace corvane
