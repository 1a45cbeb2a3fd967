#include "IniFile.h"

#include "CorvaneError.h"
#include "IniDocument.h"
#include "IniLimits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace corvane {

namespace {

enum class FileState { Missing, Read, Unreadable };

struct FileContent {
    FileState state = FileState::Missing;
    QByteArray bytes;
};

FileContent readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QFileInfo::exists(path) ? FileState::Unreadable : FileState::Missing, {}};
    return {FileState::Read, file.readAll()};
}

std::optional<ini::IniDocument> readDocument(const QString &path) {
    const FileContent content = readFile(path);
    if (content.state != FileState::Read)
        return std::nullopt;
    return ini::IniDocument::parse(content.bytes);
}

[[noreturn]] void throwCannotWrite(const QString &path) {
    const QString fullPath = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    throw CorvaneError(u"%1 に書き込めません"_s.arg(fullPath));
}

// The document that a write changes. A file that exists but cannot be read
// is refused, since rewriting it from nothing would lose its other sections.
ini::IniDocument documentForWrite(const QString &path) {
    const FileContent content = readFile(path);
    if (content.state == FileState::Unreadable)
        throwCannotWrite(path);
    return ini::IniDocument::parse(content.bytes);
}

void save(const QString &path, const ini::IniDocument &document) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throwCannotWrite(path);
    const QByteArray bytes = document.serialize();
    if (file.write(bytes) != bytes.size() || !file.commit())
        throwCannotWrite(path);
}

} // namespace

IniFile::IniFile(QString path)
    : m_path(std::move(path)) {}

void IniFile::ReadSections(QStringList &list) const {
    list.clear();
    if (const auto document = readDocument(m_path))
        list = ini::limitSectionList(document->sectionNames(), ini::SectionListBufferSize);
}

QString IniFile::ReadString(const QString &section, const QString &key, const QString &defaultValue) const {
    const auto document = readDocument(m_path);
    if (!document)
        return defaultValue;
    const auto value = document->value(section, key);
    if (!value)
        return defaultValue;
    return QString::fromUtf8(ini::leftAtCharBoundary(*value, ini::ValueBufferSize - 1));
}

void IniFile::WriteString(const QString &section, const QString &key, const QString &value) {
    ini::IniDocument document = documentForWrite(m_path);
    document.setValue(section, key, value);
    save(m_path, document);
}

void IniFile::EraseSection(const QString &section) {
    ini::IniDocument document = documentForWrite(m_path);
    if (document.eraseSection(section))
        save(m_path, document);
}

} // namespace corvane
