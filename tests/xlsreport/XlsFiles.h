#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

// Excel 97 files for the report layer's tests: their workbook stream, and
// what the independent readers (xlrd, Gnumeric) make of them.
namespace corvane::test {

// The workbook stream of an .xls file (read with libgsf); empty with `why`
// set when there is none.
QByteArray readWorkbookStream(const QString &path, QString *why = nullptr);

// The names of every stream and storage, storages' entries as "folder/name".
QStringList compoundFileEntries(const QString &path);

// Writes a compound file that holds one stream named `streamName`.
bool writeCompoundFile(const QString &path, const QString &streamName, const QByteArray &stream);

// xlrd's cell types.
enum XlrdType { XlrdEmpty = 0, XlrdText = 1, XlrdNumber = 2, XlrdBlank = 6 };

struct XlsCell {
    int type = XlrdEmpty;
    QVariant value;
    int xf = -1;
    bool operator==(const XlsCell &other) const {
        return type == other.type && value == other.value && xf == other.xf;
    }
};
using CellPlace = QPair<int, int>; // row, column

struct XlsSheet {
    QString name;
    QMap<CellPlace, XlsCell> cells;
};

// Every cell of every sheet as xlrd reads it (/usr/bin/python3, which has
// python3-xlrd). Returns why it could not, or "".
QString readWithXlrd(const QString &path, QList<XlsSheet> &sheets);

// Whether Gnumeric's ssconvert is installed.
bool haveSsconvert();

// Every sheet as Gnumeric exports it to CSV (rows of cell texts). Anything
// ssconvert prints on stderr counts as a failure: it warns about damaged
// files but still converts them. Returns why it failed, or "".
QString readWithGnumeric(const QString &path, QList<QList<QStringList>> &sheets);

} // namespace corvane::test
