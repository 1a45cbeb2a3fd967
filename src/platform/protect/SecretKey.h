#pragma once

#include <QString>
#include <array>
#include <optional>

namespace corvane::protect {

// 32 bytes of key material, wiped when it goes out of scope.
class SecretKey final {
public:
    static constexpr std::size_t Size = 32;

    SecretKey() = default;
    SecretKey(const SecretKey &) = delete;
    SecretKey &operator=(const SecretKey &) = delete;
    SecretKey(SecretKey &&other) noexcept; // the source is wiped
    SecretKey &operator=(SecretKey &&) = delete;
    ~SecretKey();

    unsigned char *data() { return m_bytes.data(); }
    const unsigned char *data() const { return m_bytes.data(); }

private:
    std::array<unsigned char, Size> m_bytes{};
};

// libsodium is ready to use (initialised once per process).
bool sodiumReady();

// The per-user key in `keyFilePath`, or nothing when the file is missing,
// unreadable or not a key. Throws CorvaneError (insecureKeyFileText) when
// group or others may read or write the file.
std::optional<SecretKey> readKeyFile(const QString &keyFilePath);

// Why a key file open to other users is refused, and how to fix it.
QString insecureKeyFileText(const QString &keyFilePath);

// The key in `keyFilePath`, making the file with a new random key when it
// does not exist (mode 0600, in a folder made with mode 0700). An existing
// file is never replaced, so a second process making it at the same moment
// ends up with the same key. Throws CorvaneError when neither works.
SecretKey readOrCreateKeyFile(const QString &keyFilePath);

// The key that seals the passwords: the per-user key bound to this machine
// by a keyed hash of its id. A machine without a readable id is bound by the
// key file alone.
SecretKey machineBoundKey(const SecretKey &userKey, const QString &machineIdPath);

} // namespace corvane::protect
