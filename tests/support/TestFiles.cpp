/*
 * Reads and writes files without Qt's text mode, so line ends reach the disk exactly as given.
 */
#include "TestFiles.h"

#include <QFile>
#include <QTest>

namespace corvane::test {

QByteArray readBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

void writeText(const QString &path, QByteArray utf8Text) {
    // Expects bare LF: a CR LF already in the text would become CR CR LF.
    utf8Text.replace("\n", "\r\n");
    writeBytes(path, utf8Text);
}

} // namespace corvane::test
