// Stored password values, read back through the protection: any text, and
// (when the first byte is even) any bytes behind the protected prefix, so
// that the decryption itself is reached. Also checks that whatever a value
// reads as is protected and read back unchanged.
//
// The key file and machine id are fixed, so the seed corpus holds values
// that really decrypt.

#include "PasswordProtector.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace corvane;
using namespace Qt::StringLiterals;

namespace {

std::unique_ptr<QTemporaryDir> folder; // removed when the run ends
std::unique_ptr<PasswordProtector> protector;

void check(bool condition) {
    if (!condition)
        std::abort();
}

bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() &&
           file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    folder = std::make_unique<QTemporaryDir>();
    const QString key = folder->filePath(u"password.key"_s);
    const QString machineId = folder->filePath(u"machine-id"_s);
    if (!folder->isValid() || !writeFile(key, QByteArray(32, '\x42')) ||
        !writeFile(machineId, "0123456789abcdef0123456789abcdef\n"))
        std::abort();
    protector = std::make_unique<PasswordProtector>(key, machineId);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, static_cast<qsizetype>(size) - 1);
    const QString stored = (data[0] & 1) != 0 ? QString::fromUtf8(rest)
                                              : u"{corvane:v1}"_s + QString::fromLatin1(rest.toBase64());
    const QString password = protector->unprotect(stored);
    if (!PasswordProtector::isProtected(stored))
        check(password == stored);
    if (size < 512) {
        const QString again = protector->protect(password);
        check(again.toUtf8().size() == PasswordProtector::protectedLength(password.toUtf8().size()));
        check(protector->unprotect(again) == password);
    }
    return 0;
}
