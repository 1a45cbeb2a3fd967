#include "SecretKey.h"

#include "CorvaneError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace corvane::protect {

namespace {

// Separates this use of the machine id from any other keyed hash of it.
constexpr char BindingContext[] = "corvane password key v1";

QString nativeFullPath(const QString &path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// Writes the whole key under a temporary name with mode 0600, then links it
// to its own name only if no key file is there yet: a reader never sees a
// partial key, and an existing key is never replaced.
bool writeNewKeyFile(const QString &keyFilePath) {
    // The key's own folder is made private (0700); folders above it are made
    // as usual.
    const QString folder = QFileInfo(keyFilePath).absolutePath();
    if (!QFileInfo::exists(folder)) {
        if (!QDir().mkpath(QFileInfo(folder).absolutePath()))
            return false;
        if (::mkdir(QFile::encodeName(folder).constData(), S_IRWXU) != 0 && errno != EEXIST)
            return false;
    }
    SecretKey key;
    randombytes_buf(key.data(), SecretKey::Size);
    const QByteArray finalName = QFile::encodeName(keyFilePath);
    const QByteArray temporaryName = finalName + ".new-" + QByteArray::number(randombytes_random(), 16);

    const int fd =
        ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    const bool written =
        ::write(fd, key.data(), SecretKey::Size) == static_cast<ssize_t>(SecretKey::Size) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    const bool linked = written && closed && ::link(temporaryName.constData(), finalName.constData()) == 0;
    ::unlink(temporaryName.constData());
    return linked;
}

} // namespace

SecretKey::SecretKey(SecretKey &&other) noexcept
    : m_bytes(other.m_bytes) {
    sodium_memzero(other.m_bytes.data(), Size);
}

SecretKey::~SecretKey() {
    sodium_memzero(m_bytes.data(), Size);
}

QString insecureKeyFileText(const QString &keyFilePath) {
    const QString path = nativeFullPath(keyFilePath);
    return u"パスワードを保護する鍵 %1 は他のユーザーも読み書きできるため使えません。"
           u"「chmod 600 %1」で本人だけが読み書きできるようにしてください"_s.arg(path);
}

bool sodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::optional<SecretKey> readKeyFile(const QString &keyFilePath) {
    QFile file(keyFilePath);
    if (keyFilePath.isEmpty() || !file.open(QIODevice::ReadOnly) ||
        file.size() != static_cast<qint64>(SecretKey::Size))
        return std::nullopt;
    // As ssh does with private keys: a key others could read (or replace) no
    // longer protects anything, so it is refused rather than used.
    struct stat info {};
    if (::fstat(file.handle(), &info) != 0)
        return std::nullopt;
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        throw CorvaneError(insecureKeyFileText(keyFilePath));
    SecretKey key;
    const auto size = static_cast<qint64>(SecretKey::Size);
    if (file.read(reinterpret_cast<char *>(key.data()), size) != size)
        return std::nullopt;
    return key;
}

SecretKey readOrCreateKeyFile(const QString &keyFilePath) {
    if (auto key = readKeyFile(keyFilePath))
        return std::move(*key);
    if (keyFilePath.isEmpty())
        throw CorvaneError(u"パスワードを保護する鍵の置き場所がありません"_s);
    // Another process may have made the file in the meantime; then its key is
    // the one to use.
    if (!QFileInfo::exists(keyFilePath) && !writeNewKeyFile(keyFilePath) && !QFileInfo::exists(keyFilePath))
        throw CorvaneError(u"%1 に書き込めません"_s.arg(nativeFullPath(keyFilePath)));
    if (auto key = readKeyFile(keyFilePath))
        return std::move(*key);
    throw CorvaneError(u"%1 を読み込めません"_s.arg(nativeFullPath(keyFilePath)));
}

SecretKey machineBoundKey(const SecretKey &userKey, const QString &machineIdPath) {
    QByteArray message(BindingContext, sizeof BindingContext); // with its zero, as a separator
    QFile file(machineIdPath);
    if (!machineIdPath.isEmpty() && file.open(QIODevice::ReadOnly))
        message += file.readAll().trimmed();
    SecretKey bound;
    crypto_generichash(bound.data(), SecretKey::Size,
                       reinterpret_cast<const unsigned char *>(message.constData()),
                       static_cast<unsigned long long>(message.size()), userKey.data(), SecretKey::Size);
    return bound;
}

} // namespace corvane::protect
