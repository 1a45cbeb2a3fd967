#pragma once

#include "Failure.h"

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <memory>
#include <optional>

typedef struct _GsfInfile GsfInfile;

namespace corvane::xls {

struct GObjectUnref {
    void operator()(void *object) const;
};
using InfilePtr = std::unique_ptr<GsfInfile, GObjectUnref>;

// The template's compound file (OLE2): its workbook stream, and every other
// stream and storage, which the output carries over as they are.
class CompoundFile final {
public:
    CompoundFile();
    ~CompoundFile();
    CompoundFile(const CompoundFile &) = delete;
    CompoundFile &operator=(const CompoundFile &) = delete;

    // Reads the whole file and its workbook stream. Fails with
    // XlsReportTemplateUnreadable or XlsReportNotExcel97.
    Failure open(const QString &path);

    const QByteArray &workbookStream() const { return m_workbook; }

    // Writes a compound file with the template's entries and class ids, the
    // workbook stream replaced by `workbook`, to `file` (which stays open).
    // Returns why it cannot.
    std::optional<QString> write(const QByteArray &workbook, std::FILE *file) const;

private:
    QByteArray m_bytes; // the file; the infile reads from it
    InfilePtr m_root;
    QByteArray m_workbook;
    int m_workbookIndex = -1;
    int m_bookIndex = -1;
};

} // namespace corvane::xls
