// The grid on a big table: opens it as the window does, shows it in the data
// grid (offscreen) and pages from the first row to the last, painting every
// page. Prints one line of key=value pairs for bench/run. With "plain", a
// bare QTableView over a model that only hands out the data set's values
// does the same: the floor of the grid's paging.
#include "CorvaneError.h"
#include "DataGrid.h"
#include "Measurements.h"
#include "ProcessMemory.h"
#include "UserPrompts.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QScrollBar>
#include <cstdio>

using namespace Qt::StringLiterals;

using namespace corvane;
using namespace corvane::bench;

namespace {

// Scrolling asks nothing; a box would be a fault of the measurement.
class SilentPrompts final : public UserPrompts {
public:
    void warning(const QString &) override {}
    void error(const QString &) override {}
    bool confirm(const QString &) override { return false; }
    bool confirmOkCancel(const QString &) override { return false; }
    void applicationError(const QString &) override {}
    std::optional<QString> saveFileName(const SaveDialogRequest &) override { return std::nullopt; }
    std::unique_ptr<ProgressReport> progress(const QString &, qint64) override {
        class Silent final : public ProgressReport {
        public:
            bool advance(qint64) override { return true; }
        };
        return std::make_unique<Silent>();
    }
};

// The least a model can do: every value as the view asks for it.
class PlainModel final : public QAbstractTableModel {
public:
    explicit PlainModel(const ClientDataSet &dataSet)
        : m_dataSet(dataSet) {}
    int rowCount(const QModelIndex &parent) const override {
        return parent.isValid() ? 0 : m_dataSet.rowCount();
    }
    int columnCount(const QModelIndex &parent) const override {
        return parent.isValid() ? 0 : m_dataSet.columnCount();
    }
    QVariant data(const QModelIndex &index, int role) const override {
        return role == Qt::DisplayRole ? m_dataSet.value(index.row(), index.column()) : QVariant();
    }

private:
    const ClientDataSet &m_dataSet;
};

} // namespace

int main(int argc, char *argv[]) {
    SqlConnection::prepareProcess();
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    const bool plain = args.size() == 3 && args.at(2) == u"plain"_s;
    const std::optional<ServerKind> kind =
        args.size() == 2 || plain ? serverKindFromText(args.at(0)) : std::nullopt;
    if (!kind) {
        std::fprintf(stderr, "usage: corvane_bench_scroll MySQL|FireBird TABLE [plain]\n");
        return 2;
    }
    try {
        BenchTable bench(*kind, args.at(1));
        bench.connect();
        SilentPrompts prompts;
        DataGrid dataGrid(prompts);
        QTableView plainView;
        PlainModel plainModel(bench.dataSet);
        QTableView &grid = plain ? plainView : dataGrid;
        grid.resize(1000, 700);
        grid.show();
        const ProcessMemory before = readProcessMemory();
        bench.open();
        if (plain)
            plainView.setModel(&plainModel);
        else
            dataGrid.setDataSet(&bench.dataSet);
        QCoreApplication::processEvents();
        QScrollBar *bar = grid.verticalScrollBar();
        QElapsedTimer timer;
        timer.start();
        qint64 pages = 0;
        for (int value = bar->minimum();; value += bar->pageStep()) {
            bar->setValue(std::min(value, bar->maximum()));
            grid.viewport()->repaint();
            ++pages;
            if (value >= bar->maximum())
                break;
        }
        const double elapsed = millisecondsSince(timer);
        const ProcessMemory after = readProcessMemory();
        std::printf("rows=%d pages=%lld scroll_ms=%s peak_added_bytes=%lld\n", bench.dataSet.rowCount(),
                    static_cast<long long>(pages), qPrintable(millisecondsText(elapsed)),
                    static_cast<long long>((after.peakKiB - before.residentKiB) * 1024));
    } catch (const CorvaneError &error) {
        std::fprintf(stderr, "corvane_bench_scroll: %s\n", qUtf8Printable(error.text()));
        return 1;
    }
    return 0;
}
