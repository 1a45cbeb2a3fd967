#pragma once

#include "SourceWalk.h"

#include <QByteArray>
#include <QString>

namespace corvane {

// Fills the workbook template through the report library as the walk reads
// the source: the field names from the "**head" cell to the right, each
// round's values from the "**data" cell, one row further down per round,
// every value as text.
//
// The report is opened when the walk begins (so a cancelled dialog or a
// closed data set never calls the library) and released with the writer.
// What the sheet cannot hold (rows or columns past its edge from the
// markers, a text longer than a cell) is refused before any file is written.
class XlsWriter final : public ExportSink {
public:
    XlsWriter(QString templatePath, QString outputPath);
    ~XlsWriter() override;
    XlsWriter(const XlsWriter &) = delete;
    XlsWriter &operator=(const XlsWriter &) = delete;

    bool begin(int columnCount, int roundCount) override;
    bool header(int column, const QString &fieldName) override;
    void beginRound(int) override {}
    bool cell(int round, int column, const QString &text) override;
    bool cellUtf8(int round, int column, QByteArrayView text) override;
    void endRound(int) override {}
    // The cells written before a failure stay, as the first cells of its round.
    void abandonRound(int) override {}
    QString refusal() const override { return m_failure; }

    // Closes the page and writes the workbook whole to the output path.
    // False with failure() set when it cannot be written.
    bool finish();
    const QString &failure() const { return m_failure; }

private:
    // One cell: the marker's cell moved by the offsets receives the text.
    bool PutXlsCell(const char *marker, int column, int row, const QString &text);
    bool PutXlsCell(const char *marker, int column, int row, QByteArrayView utf8);
    bool check(int result);

    QString m_templatePath;
    QString m_outputPath;
    qint32 m_handle = 0;
    QString m_failure;
};

} // namespace corvane
