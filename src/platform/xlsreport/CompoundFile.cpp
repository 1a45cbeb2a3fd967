/*
 * Reads an OLE2 compound file into memory with libgsf, gives out its workbook stream and writes a
 * copy with that stream replaced. A successful open leaves the root storage, the stream and the
 * indexes of the workbook entries; write then walks the same root by index, so it must come after
 * open. The other entries go through copyEntry, which calls itself for nested storages. Outputs
 * are closed explicitly once filled, because some write errors show only then, and failures come
 * back as text.
 */
#include "CompoundFile.h"

#include <QFile>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>

using namespace Qt::StringLiterals;

namespace corvane::xls {

// Drops the one reference the smart pointer holds; the object itself goes only when no other
// holder is left.
void GObjectUnref::operator()(void *object) const {
    if (object)
        g_object_unref(object);
}

namespace {

using InputPtr = std::unique_ptr<GsfInput, GObjectUnref>;
using OutputPtr = std::unique_ptr<GsfOutput, GObjectUnref>;

// g_error_free must not get null; unique_ptr does not call its deleter for a null pointer, so no
// check is needed here.
struct GErrorFree {
    void operator()(GError *error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

// Compound-file names compare without regard to case; some writers name the
// stream "WORKBOOK".
bool sameName(const char *name, const char *wanted) {
    // An entry without a name matches nothing. The comparison folds ASCII letters only and does
    // not depend on the locale.
    return name && g_ascii_strcasecmp(name, wanted) == 0;
}

// Closes the output and returns nothing on success, otherwise the output's own error text, or a
// fixed text when it carries none.
std::optional<QString> closeFailure(GsfOutput *output) {
    if (gsf_output_close(output))
        return std::nullopt;
    const GError *error = gsf_output_error(output);
    return error ? QString::fromUtf8(error->message) : u"書き出しを閉じられません"_s;
}

// Copies a stream, or a storage with all it holds, under `name`.
std::optional<QString> copyEntry(GsfInput *input, const char *name, GsfOutfile *parent) {
    // An OLE2 stream is an infile too, so the type alone does not tell it from a storage; a
    // negative child count does. An empty storage has 0 children and is still copied as a storage.
    const bool storage = GSF_IS_INFILE(input) && gsf_infile_num_children(GSF_INFILE(input)) >= 0;
    OutputPtr child(gsf_outfile_new_child(parent, name, storage));
    if (!child)
        return u"\"%1\" を作れません"_s.arg(QString::fromUtf8(name));
    if (storage) {
        GsfInfile *folder = GSF_INFILE(input);
        guint8 classId[16];
        // The class id belongs to the storage itself and not to its children, so copying the
        // entries alone would lose it.
        if (gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(folder), classId))
            gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(child.get()), classId);
        const int count = gsf_infile_num_children(folder);
        for (int i = 0; i < count; ++i) {
            const InputPtr entry(gsf_infile_child_by_index(folder, i));
            if (!entry)
                return u"\"%1\" の中身を読めません"_s.arg(QString::fromUtf8(name));
            // The nested call closes its own child before it returns, so a storage is closed only
            // after everything inside it.
            if (auto why =
                    copyEntry(entry.get(), gsf_infile_name_by_index(folder, i), GSF_OUTFILE(child.get())))
                return why;
        }
    } else if (!gsf_input_copy(input, child.get())) {
        return u"\"%1\" を写せません"_s.arg(QString::fromUtf8(name));
    }
    return closeFailure(child.get());
}

} // namespace

CompoundFile::CompoundFile() = default;
CompoundFile::~CompoundFile() = default;

// Goes from file to bytes, root storage and workbook stream, stopping at the first failure. Call
// it once per object: the entry indexes keep the first match they find and are not reset here.
Failure CompoundFile::open(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {XlsReportTemplateUnreadable,
                u"テンプレート \"%1\" を読めません: %2"_s.arg(path, file.errorString())};
    m_bytes = file.readAll();
    // readAll has no failure result of its own; a read that breaks off just gives fewer bytes, so
    // the error state is checked separately.
    if (file.error() != QFileDevice::NoError)
        return {XlsReportTemplateUnreadable,
                u"テンプレート \"%1\" を読めません: %2"_s.arg(path, file.errorString())};
    const auto notExcel97 = [&](const QString &why) {
        return Failure{XlsReportNotExcel97,
                       u"テンプレート \"%1\" は Excel 97 のブックではありません: %2"_s.arg(path, why)};
    };

    // FALSE leaves the bytes owned by m_bytes, which therefore must stay unchanged for as long as
    // m_root is in use.
    const InputPtr input(
        gsf_input_memory_new(reinterpret_cast<const guint8 *>(m_bytes.constData()), m_bytes.size(), FALSE));
    GError *error = nullptr;
    m_root.reset(gsf_infile_msole_new(input.get(), &error));
    // Takes ownership right after the call, so the error is freed on every return below; it stays
    // null when the open succeeded.
    const ErrorPtr errorOwner(error);
    if (!m_root)
        return notExcel97(u"OLE2 の複合文書ではありません"_s);

    // The first match of each name wins. Both indexes are kept because write treats the two
    // entries differently.
    const int count = gsf_infile_num_children(m_root.get());
    for (int i = 0; i < count; ++i) {
        const char *name = gsf_infile_name_by_index(m_root.get(), i);
        if (sameName(name, "Workbook") && m_workbookIndex < 0)
            m_workbookIndex = i;
        else if (sameName(name, "Book") && m_bookIndex < 0)
            m_bookIndex = i;
    }
    if (m_workbookIndex < 0) {
        // With only a "Book" stream the message can say the file is from Excel 5.0/95 or earlier;
        // with neither, that the stream is absent.
        return notExcel97(m_bookIndex >= 0 ? u"Excel 5.0/95 以前のブックです"_s
                                           : u"Workbook ストリームがありません"_s);
    }
    const InputPtr stream(gsf_infile_child_by_index(m_root.get(), m_workbookIndex));
    // A storage may bear the name as well; it has no bytes to read as a workbook, so it is refused
    // by the same test copyEntry uses.
    if (!stream || (GSF_IS_INFILE(stream.get()) && gsf_infile_num_children(GSF_INFILE(stream.get())) >= 0))
        return notExcel97(u"Workbook がストリームではありません"_s);
    const gsf_off_t size = gsf_input_size(stream.get());
    m_workbook.resize(qsizetype(size));
    // An empty stream is not read at all: m_workbook stays empty and open succeeds.
    if (size > 0 &&
        !gsf_input_read(stream.get(), size_t(size), reinterpret_cast<guint8 *>(m_workbook.data())))
        return notExcel97(u"Workbook ストリームを読めません"_s);
    return {};
}

std::optional<QString> CompoundFile::write(const QByteArray &workbook, std::FILE *file) const {
    // TRUE keeps the FILE open when the sink is closed, since it belongs to the caller.
    const OutputPtr sink(gsf_output_stdio_new_FILE("", file, TRUE));
    if (!sink)
        return u"出力を開けません"_s;
    // The sink's error names the system's reason (a full disk) when a write
    // through the compound file fails.
    const auto failure = [&](const QString &what) {
        const GError *error = gsf_output_error(sink.get());
        return error ? QString::fromUtf8(error->message) : what;
    };
    // Declared after the sink, so on an early return the compound file is released before the sink
    // it writes to.
    OutputPtr root(GSF_OUTPUT(gsf_outfile_msole_new(sink.get())));
    if (!root)
        return u"複合文書を作れません"_s;
    GsfOutfile *outfile = GSF_OUTFILE(root.get());
    guint8 classId[16];
    if (gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(m_root.get()), classId))
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(outfile), classId);

    const int count = gsf_infile_num_children(m_root.get());
    for (int i = 0; i < count; ++i) {
        const char *name = gsf_infile_name_by_index(m_root.get(), i);
        // A workbook saved for Excel 95 too keeps that copy in "Book"; it
        // would still hold the template's cells.
        if (i == m_bookIndex)
            continue;
        // The entry keeps its place and the exact spelling of its name from the template; only the
        // bytes are new.
        if (i == m_workbookIndex) {
            const OutputPtr stream(gsf_outfile_new_child(outfile, name, FALSE));
            if (!stream || !gsf_output_write(stream.get(), size_t(workbook.size()),
                                             reinterpret_cast<const guint8 *>(workbook.constData())))
                return failure(u"Workbook ストリームを書けません"_s);
            if (const auto why = closeFailure(stream.get()))
                return failure(*why);
            continue;
        }
        const InputPtr entry(gsf_infile_child_by_index(m_root.get(), i));
        if (!entry)
            return u"\"%1\" を読めません"_s.arg(QString::fromUtf8(name));
        if (const auto why = copyEntry(entry.get(), name, outfile))
            return failure(*why);
    }
    // Closing the compound file closes its sink too, as a rule.
    std::optional<QString> why = closeFailure(root.get());
    // The sink is closed here only if closing the root left it open, so it is not closed twice.
    if (!why && !gsf_output_is_closed(sink.get()))
        why = closeFailure(sink.get());
    if (why)
        return failure(*why);
    return std::nullopt;
}

} // namespace corvane::xls
