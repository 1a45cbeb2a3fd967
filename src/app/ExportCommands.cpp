// The export command of both pages: the choice of the target file, the CSV
// writer and the workbook writer.
#include "AppLog.h"
#include "CsvWriter.h"
#include "DataGrid.h"
#include "ExportFormat.h"
#include "FileLocations.h"
#include "LocaleCharset.h"
#include "MainWindow.h"
#include "SourceWalk.h"
#include "UserPrompts.h"
#include "Version.h"
#include "WholeFile.h"
#include "XlsWriter.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QRadioButton>
#include <QTabWidget>

using namespace Qt::StringLiterals;

namespace corvane {

namespace {

// The only system text that picks the newer save dialog.
const QString NewerDialogSystem = u"2.6.0"_s;

// The data set's columns in the order the grid shows them: a column the user
// dragged elsewhere is exported where it is shown; a hidden one is not shown.
QList<int> displayedColumns(const DataGrid &grid, const ClientDataSet &dataSet) {
    const QHeaderView *header = grid.horizontalHeader();
    QList<int> columns;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical >= 0 && logical < dataSet.columnCount() && !header->isSectionHidden(logical))
            columns.append(logical);
    }
    return columns;
}

} // namespace

void TCorvaneF00::bt_exportClick() {
    if (PageControl1->currentIndex() == 0) {
        if (rb_2003->isChecked())
            ExportXls();
        if (rb_csv->isChecked())
            ExportCsv();
    }
    // Read again: an export may have changed the page.
    if (PageControl1->currentIndex() == 1) {
        if (rb2_2003->isChecked())
            ExportXls();
        if (rb2_csv->isChecked())
            ExportCsv();
    }
}

std::optional<TCorvaneF00::ExportTarget> TCorvaneF00::ChooseExportTarget(const ExportFormat &format) {
    ExportSource source;
    QString newerDialogName;
    switch (PageControl1->currentIndex()) {
    case 0:
        source = {&SDS1, DBGrid1, SDS1.commandText()};
        newerDialogName = source.proposedName;
        break;
    case 1:
        // Each dialog gets its own reading of the clock.
        source = {&SDS2, DBGrid2, TimestampFileName(exportHooks.localTime())};
        newerDialogName = TimestampFileName(exportHooks.localTime());
        break;
    default:
        return std::nullopt;
    }

    SaveDialogRequest request;
    if (exportHooks.osVersionText() == NewerDialogSystem) {
        request.style = SaveDialogStyle::Newer;
        request.fileName = newerDialogName;
        request.defaultSuffix = format.defaultExtension;
    } else {
        request.style = SaveDialogStyle::Classic;
        request.fileName = source.proposedName;
        request.filter = format.filter;
    }
    const std::optional<QString> chosen = m_prompts.saveFileName(request);
    if (!chosen)
        return std::nullopt;
    const QString path = ExportTargetPath(*chosen, format);
    // The dialog asked about the name as typed; a file of the name with the
    // extension added is replaced only when the user agrees. No ends the
    // export as a cancel in the dialog does.
    if (path != *chosen && QFileInfo::exists(path) &&
        !m_prompts.confirm(u"%1 は既に存在します。置き換えますか？"_s.arg(QFileInfo(path).fileName())))
        return std::nullopt;
    return ExportTarget{source, path};
}

WalkResult TCorvaneF00::walkSource(const ExportSource &source, ExportSink &writer, const QString &what) {
    ClientDataSet &dataSet = *source.dataSet;
    // Text still in a cell editor belongs to the row being exported.
    source.grid->commitCellEditor();
    SourceWalk walk(dataSet, displayedColumns(*source.grid, dataSet));
    walk.setBeforeRound(exportHooks.beforeRound);
    const std::unique_ptr<ProgressReport> progress =
        m_prompts.progress(what, dataSet.isOpen() ? dataSet.rowCount() : -1);
    walk.setProgress([&progress](qint64 rounds) { return progress->advance(rounds); });
    return walk.run(writer);
}

bool TCorvaneF00::ExportCsv() {
    const std::optional<ExportTarget> target = ChooseExportTarget(CsvExportFormat());
    if (!target)
        return true;
    // Written as it is built, so a big table is never held twice; the file
    // takes its name only once it is complete.
    WholeFileWriter file(target->path);
    CsvWriter writer(EncodedInto(file, LocaleCodeset()));
    const WalkResult result = walkSource(target->source, writer, u"CSV に出力しています"_s);
    // Stopped by the user: nothing is written and nothing said.
    if (result.outcome == WalkOutcome::Cancelled)
        return true;
    const bool failed = result.outcome != WalkOutcome::Completed;
    if (failed) {
        qCInfo(lcApp, "CSV export to %s failed: %s", qUtf8Printable(target->path),
               qUtf8Printable(result.reason));
        m_prompts.error(u"CSV出力に失敗"_s);
    }
    // What was written before a failure is kept, as the user saw it go.
    writer.finish();
    file.commit();
    return !failed;
}

bool TCorvaneF00::ExportXls() {
    const std::optional<ExportTarget> target = ChooseExportTarget(XlsExportFormat());
    if (!target)
        return true;
    XlsWriter writer(TemplatePath(m_folders.program, m_folders.data), target->path);
    const WalkResult result = walkSource(target->source, writer, u"Excel ブックに出力しています"_s);
    switch (result.outcome) {
    case WalkOutcome::Cancelled:
        return true;
    case WalkOutcome::Refused:
        // The template, or a sheet too small for the rows: nothing written.
        m_prompts.error(result.reason);
        return false;
    case WalkOutcome::Failed:
        qCInfo(lcApp, "workbook export to %s failed: %s", qUtf8Printable(target->path),
               qUtf8Printable(result.reason));
        m_prompts.error(u"Xls出力に失敗"_s);
        break;
    case WalkOutcome::Completed:
        break;
    }
    // Written also after a failure in the loop, with every cell before it.
    if (!writer.finish()) {
        m_prompts.error(writer.failure());
        return false;
    }
    return result.outcome == WalkOutcome::Completed;
}

} // namespace corvane
