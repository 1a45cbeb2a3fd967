/*
 * Stores host profiles as sections of an INI file, with the password protected on the way in and
 * unprotected on the way out. A save runs from WriteHostProfile through CheckHostProfile to
 * WriteKeys, which checks and converts the values before it touches the file. Both checks use
 * problemWith, so they apply the same limits and give the same messages. A load fetches one key at
 * a time through ReadString.
 */
#include "HostProfileFile.h"

#include "CorvaneError.h"
#include "IniLimits.h"

#include <QCoreApplication>
#include <QLocale>
#include <utility>

using namespace Qt::StringLiterals;

namespace corvane {

namespace {

// What a reader gets back whole: the value buffer less its terminating zero.
constexpr qsizetype LongestValue = ini::ValueBufferSize - 1;

// Ignores case, so a key spelled "password" is protected and unprotected just like "passWord".
bool isPasswordKey(const QString &key) {
    return key.compare(HostProfileKeys::PassWord, Qt::CaseInsensitive) == 0;
}

QString byteCount(qsizetype bytes) {
    return QLocale(QLocale::Japanese).toString(bytes);
}

// The name the dialog shows for a key, for messages.
QString keyLabel(const QString &key) {
    if (key.isEmpty())
        return u"エントリー名"_s;
    if (key.compare(HostProfileKeys::HostName, Qt::CaseInsensitive) == 0)
        return u"ホスト"_s;
    if (key.compare(HostProfileKeys::UserName, Qt::CaseInsensitive) == 0)
        return u"ユーザー名"_s;
    if (isPasswordKey(key))
        return u"パスワード"_s;
    for (int n = 1; n <= HostProfileKeys::DatabaseCount; ++n) {
        if (key.compare(HostProfileKeys::databaseKey(n), Qt::CaseInsensitive) == 0)
            return u"データベース%1"_s.arg(n);
    }
    // A key without a label, such as "section", appears in messages under its own name.
    return key;
}

QString passwordTooLongText() {
    const qsizetype longest = LongestStorablePassword();
    // A full-width character usually takes three bytes in UTF-8, hence the division by 3; it
    // rounds down, so 100 bytes would be given as 33 characters.
    return u"パスワードが長すぎます（保存できるのは %1 バイトまで、全角文字ならおよそ %2 文字までです）"_s
        .arg(byteCount(longest), byteCount(longest / 3));
}

// `key` empty stands for the entry (section) name.
std::optional<HostProfileProblem> problemWith(const QString &key, const QString &text) {
    if (ini::IniDocument::holdsLineBreak(text))
        return HostProfileProblem{key, u"%1に改行を含めることはできません"_s.arg(keyLabel(key))};
    // An entry name only has to be free of line breaks; the byte limits below apply to values.
    if (key.isEmpty())
        return std::nullopt;
    // The limits count UTF-8 bytes, not characters: "あ" counts as 3.
    const qsizetype bytes = text.toUtf8().size();
    // The limit on a password applies to its plain text and is derived from LongestValue. An empty
    // one is exempt because WriteKeys stores it unprotected.
    if (isPasswordKey(key) && !text.isEmpty() && bytes > LongestStorablePassword())
        return HostProfileProblem{key, passwordTooLongText()};
    if (bytes > LongestValue)
        return HostProfileProblem{key, u"%1が長すぎます（保存できるのは %2 バイトまでです）"_s.arg(
                                           keyLabel(key), byteCount(LongestValue))};
    return std::nullopt;
}

} // namespace

HostProfileFile::HostProfileFile(QString path, PasswordProtector protector)
    : m_file(std::move(path))
    , m_protector(std::move(protector)) {}

// The folder must end with a separator, since the parts are simply joined: "/opt/app/" and "MySQL"
// give "/opt/app/corvane_MySQL.ini".
QString HostProfileFile::PathFor(const QString &executableDir, const QString &kind) {
    return executableDir + u"corvane_"_s + kind + u".ini"_s;
}

void HostProfileFile::ReadSections(QStringList &list) const {
    m_file.ReadSections(list);
}

QString HostProfileFile::ReadString(const QString &section, const QString &key,
                                    const QString &defaultValue) const {
    // For the password key, `defaultValue` passes through unprotect too, so it is treated like a
    // stored value and not like plain text.
    const QString value = m_file.ReadString(section, key, defaultValue);
    return isPasswordKey(key) ? m_protector.unprotect(value) : value;
}

void HostProfileFile::WriteString(const QString &section, const QString &key, const QString &value) {
    WriteKeys(section, {{key, value}});
}

void HostProfileFile::WriteKeys(const QString &section, const QList<std::pair<QString, QString>> &keyValues) {
    if (const auto problem = problemWith(QString(), section))
        throw CorvaneError(problem->message);
    // Collects every converted value first, so a value refused in this loop throws before update
    // is called and no key of the entry is written.
    QList<std::pair<QString, QString>> stored;
    for (const auto &[key, value] : keyValues) {
        if (ini::IniDocument::holdsLineBreak(key))
            throw CorvaneError(u"キー名に改行を含めることはできません"_s);
        if (const auto problem = problemWith(key, value))
            throw CorvaneError(problem->message);
        // An empty password has nothing to hide, and storing it as it is keeps
        // a key file from being made just for it. Protecting comes first, so
        // an unusable key file stops the save before the file is touched.
        const bool protect = isPasswordKey(key) && !value.isEmpty();
        stored.append({key, protect ? m_protector.protect(value) : value});
    }
    // All keys go into one update. If setValue refuses one, the exception leaves the lambda before
    // the keys after it are set.
    m_file.update([&](ini::IniDocument &document) {
        for (const auto &[key, value] : std::as_const(stored)) {
            if (!document.setValue(section, key, value))
                throw CorvaneError(u"%1に改行を含めることはできません"_s.arg(keyLabel(key)));
        }
    });
}

void HostProfileFile::EraseSection(const QString &section) {
    m_file.EraseSection(section);
}

std::optional<HostProfileProblem> CheckHostProfile(const HostProfile &profile) {
    if (auto problem = problemWith(QString(), profile.entryName))
        return problem;
    // The order must follow SaveOrder from index 1 on, because the loop below pairs values[i] with
    // SaveOrder[i + 1]: values[3], databases[0], goes with SaveOrder[4], "database1". Swapping two
    // entries here would blame the wrong field in the message.
    const std::array<const QString *, 3 + HostProfileKeys::DatabaseCount> values{
        &profile.hostName,     &profile.userName,     &profile.passWord,     &profile.databases[0],
        &profile.databases[1], &profile.databases[2], &profile.databases[3], &profile.databases[4],
        &profile.databases[5], &profile.databases[6], &profile.databases[7], &profile.databases[8],
        &profile.databases[9]};
    if (auto problem = problemWith(HostProfileKeys::Section, profile.section))
        return problem;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (auto problem = problemWith(HostProfileKeys::SaveOrder.at(i + 1), *values.at(i)))
            return problem;
    }
    return std::nullopt;
}

qsizetype LongestStorablePassword() {
    return PasswordProtector::longestPassword(LongestValue);
}

// The trailing separator matters: CurrentProfileDirectory compares this text with a folder that
// ends in one.
QString ExecutableDirectory() {
    return QCoreApplication::applicationDirPath() + u'/';
}

HostProfile ReadHostProfile(const HostProfileFile &file, const QString &entryName) {
    const auto read = [&](const QString &key) { return file.ReadString(entryName, key, QString()); };
    HostProfile profile;
    profile.entryName = entryName;
    profile.section = read(HostProfileKeys::Section);
    profile.hostName = read(HostProfileKeys::HostName);
    profile.userName = read(HostProfileKeys::UserName);
    profile.passWord = read(HostProfileKeys::PassWord);
    for (int n = 1; n <= HostProfileKeys::DatabaseCount; ++n)
        profile.databases.at(static_cast<std::size_t>(n - 1)) = read(HostProfileKeys::databaseKey(n));
    profile.sslCA = read(HostProfileKeys::SslCa);
    return profile;
}

void WriteHostProfile(HostProfileFile &file, const HostProfile &profile) {
    // Reports the first problem in the order entry name, section, then the remaining keys of
    // SaveOrder. WriteKeys checks again, which covers callers that reach it directly.
    if (const auto problem = CheckHostProfile(profile))
        throw CorvaneError(problem->message);
    QList<std::pair<QString, QString>> keyValues{
        {HostProfileKeys::Section, profile.section},
        {HostProfileKeys::HostName, profile.hostName},
        {HostProfileKeys::UserName, profile.userName},
        {HostProfileKeys::PassWord, profile.passWord},
    };
    // Keys count from 1 and the array from 0, so "database1" takes databases[0] and "database10"
    // takes databases[9].
    for (int n = 1; n <= HostProfileKeys::DatabaseCount; ++n)
        keyValues.append(
            {HostProfileKeys::databaseKey(n), profile.databases.at(static_cast<std::size_t>(n - 1))});
    file.WriteKeys(profile.entryName, keyValues);
}

} // namespace corvane
