#pragma once

#include <QtGlobal>

// The report library: fills a template workbook (Excel 97, BIFF8) with texts
// placed relative to marker cells and writes the result as a new Excel 97
// workbook. The nine functions keep the names and argument order of the
// library the program was first written against; unlike that library, each
// returns a result code (an XlsReportResult, 0 = success) and says why it
// failed through XlsReportErrorText.
//
// One report goes through the calls in this order:
//   XlsReportCreate, XlsReportPutFileName, XlsReportStartFile,
//   XlsReportPageBegin, then any number of XlsReportCell +
//   XlsReportPutValueString pairs, XlsReportPageEnd, XlsReportOutFile,
//   XlsReportRelease.
//
// Failures are sticky: after the first failure every later call on the same
// report does nothing and returns that failure again (XlsReportRelease still
// frees the report), so a caller may check once at the end; XlsReportOutFile
// never writes a file for a failed report.
//
// Texts are zero-terminated UTF-8, and so are the messages, except the value
// of XlsReportPutValueText, which comes with its length and may hold zero
// bytes. The cells are written as text; the workbook keeps them as Unicode.
//
// Markers: a marker is a cell whose whole text is "**head" or "**data"
// (plain or rich text). XlsReportStartFile looks for both in the template's
// worksheets in tab order, each sheet from its first row to its last and each
// row from left to right; the first cell found for each marker is the
// marker, and the two may stand on different sheets. A later cell with the
// same text is an ordinary cell and stays as it is. A template without
// either marker is refused. In the output, both marker cells hold what was
// written there, or nothing (an empty cell keeping the marker's format) when
// no value was written to them.
//
// Every written cell takes the format of its marker's cell and replaces
// whatever the template had in that cell; all other cells, sheets and parts
// of the template are kept as they are.
//
// A report is used from one thread at a time; different reports may be used
// from different threads.

enum XlsReportResult : int {
    XlsReportOk = 0,
    // The handle names no report (never created, or released).
    XlsReportBadHandle = 1,
    // A null pointer, or a page or format argument other than the ones
    // documented below.
    XlsReportBadArgument = 2,
    // A call out of the order above, e.g. a value without a cell before it.
    XlsReportWrongOrder = 3,
    // The template is missing or cannot be read.
    XlsReportTemplateUnreadable = 4,
    // The template is no Excel 97 workbook: not a compound file, an Excel 95
    // or older workbook, or a damaged workbook stream.
    XlsReportNotExcel97 = 5,
    // The template is protected with a password (encrypted).
    XlsReportEncrypted = 6,
    // "**head" or "**data" is not in the template, or XlsReportCell named
    // another marker.
    XlsReportMarkerMissing = 7,
    // A cell to be written belongs to a shared or array formula or a data
    // table of the template, which would break if one cell of it changed.
    XlsReportCellLocked = 8,
    // The cell lies above the first or below the last row (65,536) of a sheet.
    XlsReportRowLimit = 9,
    // The cell lies left of the first or right of the last column (256).
    XlsReportColumnLimit = 10,
    // The value is longer than a cell holds (32,767 UTF-16 code units).
    XlsReportTextTooLong = 11,
    // The output file could not be written; nothing is left at its path.
    XlsReportOutputUnwritable = 12,
    // Memory ran out.
    XlsReportOutOfMemory = 13,
};

// Creates a report and stores its handle (never 0) in *handle.
// `windowHandle` is not used. XlsReportBadArgument when `handle` is null.
int XlsReportCreate(quintptr windowHandle, qint32 *handle);

// Names the template workbook (a path). Read by XlsReportStartFile.
int XlsReportPutFileName(qint32 handle, const char *templatePath);

// Reads the template and finds its markers. Fails with
// XlsReportTemplateUnreadable, XlsReportNotExcel97, XlsReportEncrypted or
// XlsReportMarkerMissing.
int XlsReportStartFile(qint32 handle);

// How many columns and rows there are from the cell of `marker` to the
// sheet's edge, the marker's own cell included: the largest column offset +
// 1 and the largest row offset + 1 that XlsReportCell accepts for it. For a
// marker in A1: 256 columns and 65,536 rows. Lets a caller refuse too large a
// table before writing anything. A question only, it never fails the
// report: XlsReportWrongOrder before XlsReportStartFile,
// XlsReportMarkerMissing for a marker other than "**head" and "**data",
// XlsReportBadArgument for a null pointer, or the report's own failure.
int XlsReportCellRoom(qint32 handle, const char *marker, qint32 *columns, qint32 *rows);

// Says how many values are about to be written (XlsReportPutValueString or
// XlsReportPutValueText calls), so that a large report makes room for them
// once. A hint only: more or fewer may follow. Before XlsReportStartFile
// XlsReportWrongOrder; XlsReportBadArgument for a negative count; it never
// fails the report.
int XlsReportExpectValues(qint32 handle, qint64 count);

// Opens the page to write into. The template has one page: `range` must be
// "all" and `page` must be "1".
int XlsReportPageBegin(qint32 handle, const char *range, const char *page);

// Chooses the cell for the next value: `columnOffset` columns right of and
// `rowOffset` rows below the cell of `marker` ("**head" or "**data"); 0 and
// 0 name the marker's cell. Fails with XlsReportMarkerMissing for another
// marker, XlsReportRowLimit or XlsReportColumnLimit for a cell outside the
// sheet.
int XlsReportCell(qint32 handle, const char *marker, qint32 columnOffset, qint32 rowOffset);

// Writes the text into the cell chosen by the last XlsReportCell (again into
// the same cell when called twice; the last value wins). The text is stored
// as it is, never as a number or formula; an empty text leaves an empty cell
// in the marker's format. XlsReportTextTooLong above 32,767 UTF-16 code
// units. Invalid UTF-8 sequences become U+FFFD.
int XlsReportPutValueString(qint32 handle, const char *value);

// XlsReportPutValueString for a text of `length` bytes, which may hold zero
// bytes: the cell receives all of them (a workbook string carries its length,
// so U+0000 is a character like any other). XlsReportBadArgument for a null
// value or a negative length.
int XlsReportPutValueText(qint32 handle, const char *value, qint32 length);

// Closes the page. No cell can be written afterwards.
int XlsReportPageEnd(qint32 handle);

// Writes the filled workbook to `outputPath` as an Excel 97 workbook
// (`format` must be 97), replacing a file that is there. The file is written
// beside the target under a temporary name, synced to disk and then renamed,
// so the path holds either the whole workbook or what it held before; on
// failure (XlsReportOutputUnwritable) no temporary file is left.
int XlsReportOutFile(qint32 handle, const char *outputPath, qint32 format);

// Frees the report, also a failed one. The handle is not valid afterwards.
int XlsReportRelease(qint32 handle);

// The message of the report's failure, in Japanese, naming the cause and the
// path or cell involved; "" while the report has not failed. For an unknown
// handle, the message saying so. The text stays valid until the next call
// with the same handle.
const char *XlsReportErrorText(qint32 handle);
