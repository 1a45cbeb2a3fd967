/*
 * Reads and writes xls files by ways that do not go through the report layer, so that tests can
 * compare results. libgsf opens the compound file for the raw workbook stream and the list of
 * entries, and can wrap a given stream in a new file. Two outside readers, xlrd through a Python
 * script and Gnumeric through ssconvert, run as child processes, and their output is parsed into
 * cells or rows. These two return an empty text on success and a message otherwise, and replace
 * the caller's sheets only after the process has succeeded.
 */
#include "XlsFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace corvane::test {

namespace {

struct Unref {
    void operator()(void *object) const {
        if (object)
            g_object_unref(object);
    }
};
// unique_ptr does not call its deleter for a null pointer, so g_error_free needs no check of its
// own.
struct ErrorFree {
    void operator()(GError *error) const { g_error_free(error); }
};

// Splits at commas outside quotes and drops the enclosing quotes: "a,""b""",c gives the fields
// a,"b" and c. An empty line gives one empty field, not an empty list.
QStringList parseCsvLine(const QString &line) {
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one. It must be tested before the closing
            // quote, or the field would end at the first of the pair.
            if (c == u'"' && i + 1 < line.size() && line[i + 1] == u'"') {
                field += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    fields << field;
    return fields;
}

} // namespace

QByteArray readWorkbookStream(const QString &path, QString *why) {
    const auto fail = [&](const QString &text) {
        if (why)
            *why = text;
        return QByteArray();
    };
    GError *error = nullptr;
    const std::unique_ptr<GsfInput, Unref> input(
        gsf_input_stdio_new(QFile::encodeName(path).constData(), &error));
    std::unique_ptr<GError, ErrorFree> inputError(error);
    if (!input)
        return fail(u"cannot open %1"_s.arg(path));
    // GLib expects the error pointer to be null when a call begins, and the one before may have
    // set it; that error already belongs to inputError.
    error = nullptr;
    const std::unique_ptr<GsfInfile, Unref> root(gsf_infile_msole_new(input.get(), &error));
    std::unique_ptr<GError, ErrorFree> rootError(error);
    if (!root)
        return fail(u"%1 is no compound file"_s.arg(path));
    for (int i = 0; i < gsf_infile_num_children(root.get()); ++i) {
        // Letter case is ignored, and the first entry that matches is taken.
        if (g_ascii_strcasecmp(gsf_infile_name_by_index(root.get(), i), "Workbook") != 0)
            continue;
        const std::unique_ptr<GsfInput, Unref> stream(gsf_infile_child_by_index(root.get(), i));
        QByteArray bytes(qsizetype(gsf_input_size(stream.get())), '\0');
        if (!bytes.isEmpty() &&
            !gsf_input_read(stream.get(), size_t(bytes.size()), reinterpret_cast<guint8 *>(bytes.data())))
            return fail(u"cannot read the workbook stream of %1"_s.arg(path));
        return bytes;
    }
    return fail(u"%1 has no workbook stream"_s.arg(path));
}

namespace {

// Walks depth first. A folder is listed under its own name, and its entries follow with the
// folder's path in front, as in folder/entry.
void listEntries(GsfInfile *folder, const QString &prefix, QStringList &names) {
    for (int i = 0; i < gsf_infile_num_children(folder); ++i) {
        const QString name = prefix + QString::fromUtf8(gsf_infile_name_by_index(folder, i));
        names << name;
        const std::unique_ptr<GsfInput, Unref> child(gsf_infile_child_by_index(folder, i));
        // The type alone does not tell folders from streams, because libgsf hands out both as
        // infiles here; a stream reports -1 children. An empty folder reports 0 and is entered
        // without effect.
        if (GSF_IS_INFILE(child.get()) && gsf_infile_num_children(GSF_INFILE(child.get())) >= 0)
            listEntries(GSF_INFILE(child.get()), name + u'/', names);
    }
}

} // namespace

// A file that cannot be opened or is no compound file gives an empty list.
QStringList compoundFileEntries(const QString &path) {
    GError *error = nullptr;
    const std::unique_ptr<GsfInput, Unref> input(
        gsf_input_stdio_new(QFile::encodeName(path).constData(), &error));
    std::unique_ptr<GError, ErrorFree> inputError(error);
    if (!input)
        return {};
    error = nullptr;
    const std::unique_ptr<GsfInfile, Unref> root(gsf_infile_msole_new(input.get(), &error));
    std::unique_ptr<GError, ErrorFree> rootError(error);
    QStringList names;
    if (root)
        listEntries(root.get(), QString(), names);
    // Sorting makes the result independent of the order in which the file stores its entries.
    names.sort();
    return names;
}

bool writeCompoundFile(const QString &path, const QString &streamName, const QByteArray &stream) {
    GError *error = nullptr;
    const std::unique_ptr<GsfOutput, Unref> sink(
        gsf_output_stdio_new(QFile::encodeName(path).constData(), &error));
    std::unique_ptr<GError, ErrorFree> sinkError(error);
    if (!sink)
        return false;
    const std::unique_ptr<GsfOutfile, Unref> root(gsf_outfile_msole_new(sink.get()));
    const std::unique_ptr<GsfOutput, Unref> child(
        gsf_outfile_new_child(root.get(), streamName.toUtf8().constData(), FALSE));
    const bool written = gsf_output_write(child.get(), size_t(stream.size()),
                                          reinterpret_cast<const guint8 *>(stream.constData()));
    // The child must be closed before the root, whose closing completes the compound file. If the
    // child fails to close, the root's close is not tried.
    const bool closed = gsf_output_close(child.get()) && gsf_output_close(GSF_OUTPUT(root.get()));
    return written && closed;
}

QString readWithXlrd(const QString &path, QList<XlsSheet> &sheets) {
    QProcess python;
    python.start(u"/usr/bin/python3"_s, {QStringLiteral(CORVANE_READ_XLS_SCRIPT), path});
    // False after 60 seconds, and also when the interpreter could not be started.
    if (!python.waitForFinished(60000))
        return u"xlrd did not finish"_s;
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return u"xlrd failed: %1"_s.arg(QString::fromUtf8(python.readAllStandardError()));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(python.readAllStandardOutput(), &error);
    if (document.isNull())
        return u"xlrd wrote no JSON: %1"_s.arg(error.errorString());
    sheets.clear();
    for (const QJsonValue sheetValue : document.object().value(u"sheets"_s).toArray()) {
        const QJsonObject object = sheetValue.toObject();
        XlsSheet sheet;
        sheet.name = object.value(u"name"_s).toString();
        // A cell is an array of row, column, type, value and format index: [4, 1, 2, 3.5, 17] is
        // stored under row 4, column 1. A missing format index becomes -1, which no real index can
        // be.
        for (const QJsonValue cellValue : object.value(u"cells"_s).toArray()) {
            const QJsonArray cell = cellValue.toArray();
            XlsCell read;
            read.type = cell.at(2).toInt();
            read.value = cell.at(3).toVariant();
            read.xf = cell.at(4).toInt(-1);
            sheet.cells.insert({cell.at(0).toInt(), cell.at(1).toInt()}, read);
        }
        sheets << sheet;
    }
    return {};
}

bool haveSsconvert() {
    return !QStandardPaths::findExecutable(u"ssconvert"_s).isEmpty();
}

QString readWithGnumeric(const QString &path, QList<QList<QStringList>> &sheets) {
    // The folder and the exported files vanish when this method returns, so everything has to be
    // read before that.
    QTemporaryDir folder;
    if (!folder.isValid())
        return u"no temporary folder"_s;
    QProcess ssconvert;
    // With -S ssconvert writes one file per sheet and puts the sheet's number, from 0, in place of
    // %n.
    ssconvert.start(u"ssconvert"_s, {u"-S"_s, u"--export-type=Gnumeric_stf:stf_csv"_s, path,
                                     folder.filePath(u"sheet.%n.csv"_s)});
    if (!ssconvert.waitForFinished(60000))
        return u"ssconvert did not finish"_s;
    const QString errors = QString::fromUtf8(ssconvert.readAllStandardError()).trimmed();
    // Any text on the error channel counts as a failure, even with exit code 0, so warnings about
    // the file are reported too.
    if (ssconvert.exitStatus() != QProcess::NormalExit || ssconvert.exitCode() != 0 || !errors.isEmpty())
        return u"ssconvert (exit %1): %2"_s.arg(ssconvert.exitCode()).arg(errors);
    sheets.clear();
    // The number of sheets is not known beforehand; the first number without a file ends the loop.
    for (int n = 0;; ++n) {
        QFile file(folder.filePath(u"sheet.%1.csv"_s.arg(n)));
        if (!file.open(QIODevice::ReadOnly))
            break;
        QList<QStringList> rows;
        // Texts here hold no line breaks, so a line is a row; an empty row is
        // an empty line.
        QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        // The break after the last row leaves one empty piece: a and b, each with a line break,
        // split into a, b and an empty text. Only that one is removed, so empty rows at the end of
        // the sheet remain.
        if (!lines.isEmpty() && lines.back().isEmpty())
            lines.removeLast();
        for (const QString &line : std::as_const(lines))
            rows << parseCsvLine(line);
        sheets << rows;
    }
    return {};
}

} // namespace corvane::test
