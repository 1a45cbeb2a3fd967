/*
 * Seals passwords with libsodium's secretbox and opens them again, using a key that SecretKey
 * derives from the user's key file and the machine id. protect and unprotect mirror each other
 * around one layout, nonce then tag then sealed text, base64-coded after the prefix. The two
 * length functions compute from the same layout, so a change to it must reach all four.
 */
#include "PasswordProtector.h"

#include "CorvaneError.h"
#include "SecretKey.h"

#include <QByteArray>
#include <QStandardPaths>
#include <sodium.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace corvane {

namespace {

// Marks a stored value as protected; what follows is base64 of the nonce and
// the sealed password.
constexpr auto ProtectedPrefix = "{corvane:v1}"_L1;

constexpr qsizetype NonceSize = crypto_secretbox_NONCEBYTES;
constexpr qsizetype MacSize = crypto_secretbox_MACBYTES;

const unsigned char *bytes(const QByteArray &array) {
    return reinterpret_cast<const unsigned char *>(array.constData());
}

unsigned char *bytes(QByteArray &array) {
    return reinterpret_cast<unsigned char *>(array.data());
}

// data() detaches a shared array, so the array must own its buffer alone; otherwise only a fresh
// copy would be cleared.
void wipe(QByteArray &array) {
    sodium_memzero(array.data(), static_cast<size_t>(array.size()));
}

} // namespace

PasswordProtector::PasswordProtector(QString keyFilePath, QString machineIdPath)
    : m_keyFilePath(std::move(keyFilePath))
    , m_machineIdPath(std::move(machineIdPath)) {}

PasswordProtector PasswordProtector::forCurrentUser() {
    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // With no data directory the path stays empty, which makes protect throw and unprotect give
    // empty text for a protected value.
    return {dataDir.isEmpty() ? QString() : dataDir + u"/corvane/password.key"_s, u"/etc/machine-id"_s};
}

bool PasswordProtector::isProtected(const QString &stored) {
    return stored.startsWith(ProtectedPrefix);
}

qsizetype PasswordProtector::protectedLength(qsizetype passwordBytes) {
    const qsizetype sealed = NonceSize + MacSize + passwordBytes;
    return ProtectedPrefix.size() + 4 * ((sealed + 2) / 3);
}

// Inverse of protectedLength: a limit of 80 leaves 68 characters after the 12 of the prefix, so 51
// sealed bytes and an 11-byte password. Zero also comes back for limits too small for even an
// empty password, which takes 68.
qsizetype PasswordProtector::longestPassword(qsizetype storedLimit) {
    // Base64 grows in steps of four characters per three bytes.
    const qsizetype sealed = (storedLimit - ProtectedPrefix.size()) / 4 * 3;
    return qMax<qsizetype>(0, sealed - NonceSize - MacSize);
}

QString PasswordProtector::protect(const QString &password) const {
    if (!protect::sodiumReady())
        throw CorvaneError(u"パスワードを保護できません"_s);
    const protect::SecretKey key =
        protect::machineBoundKey(protect::readOrCreateKeyFile(m_keyFilePath), m_machineIdPath);

    QByteArray plain = password.toUtf8();
    QByteArray sealed(NonceSize + MacSize + plain.size(), Qt::Uninitialized);
    // A fresh nonce per call makes the same password give different text each time; it is stored
    // in front because opening needs it.
    randombytes_buf(sealed.data(), NonceSize);
    crypto_secretbox_easy(bytes(sealed) + NonceSize, bytes(plain),
                          static_cast<unsigned long long>(plain.size()), bytes(sealed), key.data());
    wipe(plain);
    return ProtectedPrefix + QString::fromLatin1(sealed.toBase64());
}

QString PasswordProtector::unprotect(const QString &stored) const {
    if (!isProtected(stored))
        return stored;
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(ProtectedPrefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // The size check keeps the plain length below from going negative; exactly 40 bytes is a
    // sealed empty password.
    if (!decoded || decoded.decoded.size() < NonceSize + MacSize || !protect::sodiumReady())
        return {};
    // Reads without creating, since a new key could not open an existing value.
    const auto userKey = protect::readKeyFile(m_keyFilePath);
    if (!userKey)
        return {};
    const protect::SecretKey key = protect::machineBoundKey(*userKey, m_machineIdPath);

    const QByteArray &sealed = decoded.decoded;
    QByteArray plain(sealed.size() - NonceSize - MacSize, Qt::Uninitialized);
    const int opened = crypto_secretbox_open_easy(bytes(plain), bytes(sealed) + NonceSize,
                                                  static_cast<unsigned long long>(sealed.size() - NonceSize),
                                                  bytes(sealed), key.data());
    QString password = opened == 0 ? QString::fromUtf8(plain) : QString();
    wipe(plain);
    return password;
}

} // namespace corvane
