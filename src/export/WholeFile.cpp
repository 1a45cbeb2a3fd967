/*
 * Passes the result of each open, write, commit or one-call replacement through one helper, which
 * turns a reported failure into a CorvaneError.
 */
#include "WholeFile.h"

#include "CorvaneError.h"
#include "WholeFileReplacement.h"

#include <QDir>
#include <QFileInfo>
#include <cstring>

using namespace Qt::StringLiterals;

namespace corvane {

namespace {

void throwIfFailed(const QString &path, const std::optional<files::ReplacementFailure> &failure) {
    if (!failure)
        return;
    // Any step but Write is worded as a failure to create the file, even when it comes from
    // commit().
    const QString text = failure->step == files::ReplacementFailure::Step::Write
                             ? u"ファイル \"%1\" に書き込めません。%2"_s
                             : u"ファイル \"%1\" を作成できません。%2"_s;
    const QString fullPath = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    // One arg() call fills both places, so a "%2" within the path itself is not replaced.
    throw CorvaneError(text.arg(fullPath, QString::fromLocal8Bit(std::strerror(failure->error))));
}

} // namespace

WholeFileWriter::WholeFileWriter(const QString &path)
    : m_path(path)
    , m_file(std::make_unique<files::WholeFileReplacement>(path)) {
    throwIfFailed(m_path, m_file->open());
}

// Defined here because unique_ptr needs the complete WholeFileReplacement to delete it; the header
// only declares that class.
WholeFileWriter::~WholeFileWriter() = default;

void WholeFileWriter::write(QByteArrayView bytes) {
    throwIfFailed(m_path, m_file->write(bytes));
}

void WholeFileWriter::commit() {
    throwIfFailed(m_path, m_file->commit());
}

void WriteWholeFile(const QString &path, QByteArrayView bytes) {
    throwIfFailed(path, files::replaceWholeFile(path, bytes));
}

} // namespace corvane
