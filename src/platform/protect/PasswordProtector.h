#pragma once

#include <QString>

namespace corvane {

// Turns a password into text that only the same user on the same machine can
// turn back: libsodium's secretbox under a key derived from a random per-user
// key file (mode 0600, made on first use) and the machine's id. The result is
// one line of printable text starting with a fixed prefix, which is how a
// reader tells a protected value from one typed into the file by hand.
//
// Making a protector only records paths; the key file is read or made when a
// password is first protected or unprotected.
class PasswordProtector final {
public:
    PasswordProtector(QString keyFilePath, QString machineIdPath);

    // The current user's key file in the user's data directory, and the
    // machine's /etc/machine-id.
    static PasswordProtector forCurrentUser();

    static bool isProtected(const QString &stored);

    // The length in bytes of the protected form of a password of
    // `passwordBytes` bytes (UTF-8): the prefix and base64 of nonce, tag and
    // sealed text. It does not depend on the key or the nonce.
    static qsizetype protectedLength(qsizetype passwordBytes);

    // The most bytes (UTF-8) a password may have for its protected form to
    // fit in `storedLimit` bytes.
    static qsizetype longestPassword(qsizetype storedLimit);

    // Throws CorvaneError when the key file can be neither read nor made, or
    // when others may read or write it: a password is never stored in the
    // clear instead.
    QString protect(const QString &password) const;

    // A value without the prefix is returned as it is; a protected value that
    // cannot be turned back (another user or machine, damaged text) gives
    // empty text. Throws CorvaneError when the key file is open to others.
    QString unprotect(const QString &stored) const;

    const QString &keyFilePath() const { return m_keyFilePath; }
    const QString &machineIdPath() const { return m_machineIdPath; }

private:
    QString m_keyFilePath;
    QString m_machineIdPath;
};

} // namespace corvane
