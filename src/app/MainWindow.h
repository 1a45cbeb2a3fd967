#pragma once

#include "BrowseState.h"
#include "ClientDataSet.h"
#include "DefaultErrorHandler.h"
#include "SourceWalk.h"
#include "SqlConnection.h"
#include "TableListing.h"
#include "WindowInputBlock.h"
#include "WindowPlacement.h"

#include <QDateTime>
#include <QMainWindow>
#include <QPersistentModelIndex>
#include <functional>
#include <optional>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QRadioButton;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace corvane {

class DataGrid;
struct ExportFormat;
class RadioGroup;
class UserPrompts;

// The main window: the server choice, the host and table trees, the table page
// and the query page. Each handler is named after its control and event.
class TCorvaneF00 final : public QMainWindow {
    Q_OBJECT

public:
    // Where the window's files live, each folder with its trailing separator.
    struct Folders {
        QString profiles; // the host profile files
        QString program;  // the executable's: a workbook template here wins
        QString data;     // the installed data: the workbook template otherwise
        // The file that keeps the window's size, place and splitters between
        // runs; empty keeps nothing.
        QString windowSettings = {};
    };
    TCorvaneF00(UserPrompts &prompts, Folders folders, QWidget *parent = nullptr);
    // Every file in `folder`, as a copy of the program in a folder of its own
    // has them.
    TCorvaneF00(UserPrompts &prompts, const QString &folder, QWidget *parent = nullptr);
    ~TCorvaneF00() override;

    const BrowseState &browseState() const { return m_browse; }
    // True while a read, an export, a commit or a connect runs; the window
    // then takes no other command.
    bool operationRunning() const { return m_inputBlock.has_value(); }

    // The one connection, opened on demand by the data sets, and the data sets
    // of the table page and the query page.
    SqlConnection FDB;
    ClientDataSet SDS1{FDB};
    ClientDataSet SDS2{FDB};

    // Empties every field of the browse state but ProfilePath.
    void ClearBrowseState();
    // Closes the query data set, the table data set and the connection.
    void CloseDataSets();
    // Rebuilds the host tree from the profile file of the current kind.
    void LoadHostTree();
    // Connects to the current database and lists its tables (Connecting.cpp).
    // Missing credentials are reported in a box; a driver error leaves it and
    // reaches the default error box. The window stays painted meanwhile and
    // the wait can be stopped, which ends it as a failed connect, silently.
    void OpenDatabase();
    void ConnectAndListTables();
    // Opens the table of the selected table node with its first row ready for
    // editing; false (with both data sets and the connection closed) on failure.
    bool OpenTable();

    // What one export reads, fixed by the active page when it starts.
    struct ExportSource {
        ClientDataSet *dataSet = nullptr;
        DataGrid *grid = nullptr;
        QString proposedName;
    };
    struct ExportTarget {
        ExportSource source;
        QString path; // the chosen name with the format's extension
    };
    // The active page's source and the file the user chose for it in a save
    // dialog; nothing when the user cancelled (or no page is active).
    std::optional<ExportTarget> ChooseExportTarget(const ExportFormat &format);
    // Write the active page's grid to a file (ExportCommands.cpp). False after
    // a failure inside the writing loop, true otherwise (also after a cancel).
    // An error that leaves them reaches the default error box.
    bool ExportCsv();
    bool ExportXls();

    // What an export takes from the system; tests replace them.
    struct ExportHooks {
        std::function<QString()> osVersionText;     // GetOsVersionText
        std::function<QDateTime()> localTime;       // the clock
        std::function<void(int round)> beforeRound; // before each round of the writing loop
    };
    ExportHooks exportHooks;

    // Controls, named as the user-interface layout names them.
    QFrame *pn_head = nullptr;
    RadioGroup *Rg_Select = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QFrame *pn_info = nullptr;
    QSplitter *Splitter2 = nullptr;
    QFrame *pn_host = nullptr;
    QLabel *Image1 = nullptr;
    QTreeWidget *Tr_host = nullptr;
    QFrame *pn_table = nullptr;
    QLabel *Image2 = nullptr;
    QTreeWidget *Tr_tables = nullptr;
    QFrame *pn_split = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QWidget *DataInfomation = nullptr;
    QFrame *pn_dtbutton = nullptr;
    QToolButton *bt_commit = nullptr;
    QToolButton *bt_rollback = nullptr;
    QToolButton *bt_export = nullptr;
    QRadioButton *rb_2003 = nullptr;
    QRadioButton *rb_csv = nullptr;
    DataGrid *DBGrid1 = nullptr;
    QWidget *QueryEdit = nullptr;
    QSplitter *Splitter1 = nullptr;
    QFrame *pn_query = nullptr;
    QFrame *pn_qrbutton = nullptr;
    QToolButton *bt_execute = nullptr;
    QToolButton *bt_export2 = nullptr;
    QRadioButton *rb2_2003 = nullptr;
    QRadioButton *rb2_csv = nullptr;
    QFrame *pn_qrsql = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    DataGrid *DBGrid2 = nullptr;
    QAction *Act_F9 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *pm_host_ins = nullptr;
    QAction *pm_host_mod = nullptr;
    QAction *pm_host_del = nullptr;

    // Shows the host registration dialog for a new entry (empty name) or an
    // existing one, and returns when it has closed.
    void OpenHostDialog(const QString &entryName);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    QWidget *buildHostColumn();
    QWidget *buildTablePage();
    QWidget *buildQueryPage();
    void connectHandlers();

    // Runs a handler; an error that leaves it reaches the default error box.
    template <typename Handler> void handle(Handler &&handler) {
        RunHandler(m_prompts, std::forward<Handler>(handler));
    }
    // Runs a handler that may take long (it reads, writes or connects): from
    // its first moment to its end, the window's input is dropped, so only the
    // progress report's cancel acts. Nested calls share the outer block.
    template <typename Handler> void handleOperation(Handler &&handler) {
        const bool outermost = !m_inputBlock;
        if (outermost)
            m_inputBlock.emplace(*this);
        handle(std::forward<Handler>(handler));
        if (outermost)
            m_inputBlock.reset();
    }

    void FormShow();
    void FormClose();
    void FormDestroy();
    void Rg_SelectClick();
    void Tr_hostChange(QTreeWidgetItem *node);
    void Tr_tablesChange(QTreeWidgetItem *node);
    void Tr_hostDblClick();
    void Tr_tablesDblClick();
    void bt_commitClick();
    void bt_rollbackClick();
    void bt_executeClick();
    void Act_F9Execute();
    void bt_exportClick();

    // True when nothing typed would be lost, or the user agreed to drop it.
    bool ConfirmDiscardPendingChanges();
    // The walk of an export's source into its writer, the cell editor's text
    // included, with a progress report of `what` (ExportCommands.cpp).
    WalkResult walkSource(const ExportSource &source, ExportSink &writer, const QString &what);

    // The host tree's pop-up commands (HostCommands.cpp).
    void buildHostCommands();
    void pm_host_insClick();
    void pm_host_modClick();
    void pm_host_delClick();

    UserPrompts &m_prompts;
    const Folders m_folders;
    BrowseState m_browse;
    bool m_tableOpenCancelled = false;            // the last OpenTable() was stopped by the user
    std::optional<WindowInputBlock> m_inputBlock; // while a long operation runs
    TableListing m_tableListing;                  // connects and lists on a thread of its own
    std::optional<WindowPlacement> m_placement;   // kept between runs
    QAction *m_commitShortcut = nullptr;          // Ctrl+S on the table page
    QPersistentModelIndex m_openTableNode;        // the table node whose table SDS1 shows
};

} // namespace corvane
