// Builds the main window's controls: sizes and places as the window was designed.
#include "DataGrid.h"
#include "MainWindow.h"
#include "Pictures.h"
#include "RadioGroup.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvane {

namespace {

// Creates an object and gives it its object name. The arguments go on to the constructor
// unchanged, so a parent among them becomes the owner. Objects made without one (pn_info and the
// two tab pages) must be put into a layout or tab widget, which then takes them over.
template <typename Widget, typename... Args> Widget *named(const char *name, Args &&...args) {
    auto *widget = new Widget(std::forward<Args>(args)...);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A panel without bevel.
QFrame *panel(const char *name, QWidget *parent) {
    auto *frame = named<QFrame>(name, parent);
    frame->setFrameShape(QFrame::NoFrame);
    return frame;
}

// Installs the layout on the owner at once. A widget holds only one layout, so call this once for
// each owner. Without margins and spacing, the fixed pixel heights of the panels add up exactly.
QVBoxLayout *column(QWidget *owner) {
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// The geometry is relative to the parent, and no layout moves the button later. Since a click
// leaves the focus where it was, a cell editor can still be open when a handler runs;
// bt_commitClick and bt_rollbackClick therefore commit or discard its text themselves.
QToolButton *toolButton(const char *name, const QString &caption, QWidget *parent, QRect geometry) {
    auto *button = named<QToolButton>(name, parent);
    button->setText(caption);
    button->setGeometry(geometry);
    button->setFocusPolicy(Qt::NoFocus); // tool buttons never take the keyboard focus
    button->setAutoRaise(true);
    return button;
}

// Radio buttons with the same parent exclude each other, so each button strip forms its own group
// and needs no button group object.
QRadioButton *radio(const char *name, const QString &caption, QWidget *parent, QPoint at, bool checked) {
    auto *button = named<QRadioButton>(name, caption, parent);
    // 93 x 17 as designed, wider when the fallback font needs it.
    button->setGeometry(QRect(at, QSize(qMax(93, button->sizeHint().width()), 17)));
    button->setChecked(checked);
    return button;
}

DataGrid *grid(const char *name, UserPrompts &prompts, QWidget *parent) {
    return named<DataGrid>(name, prompts, parent);
}

// The icon size matches the 16 x 16 pixmaps of DrawTreeImage, so they are drawn unscaled.
QTreeWidget *tree(const char *name, QWidget *parent) {
    auto *view = named<QTreeWidget>(name, parent);
    view->setHeaderHidden(true);
    view->setColumnCount(1);
    view->setIndentation(19);
    view->setIconSize(QSize(16, 16));
    view->setRootIsDecorated(true);
    return view;
}

QLabel *banner(const char *name, const QString &word, QWidget *parent) {
    auto *label = named<QLabel>(name, parent);
    label->setPixmap(DrawBanner(word));
    // Equal to the pixmap size in DrawBanner and to the fixed width of pn_info; change all three
    // together.
    label->setFixedSize(177, 32);
    return label;
}

} // namespace

void TCorvaneF00::buildControls() {
    setWindowTitle(u"Corvane"_s);
    setWindowIcon(DrawProgramIcon());
    QFont font;
    font.setFamilies({u"Tahoma"_s, u"Noto Sans CJK JP"_s});
    // A size in pixels rather than points keeps the text in step with the fixed pixel geometry.
    // The font is set before Rg_Select is made because that control's height is derived from its
    // size hint.
    font.setPixelSize(13);
    setFont(font);

    auto *client = new QWidget(this);
    auto *clientLayout = column(client);
    setCentralWidget(client);

    // The head height of 57 also enters two sums: the upper bound of Rg_Select below and the
    // splitter sizes in buildHostColumn. With the group at y 10 the bound is 47, so a hint of 52
    // is cut to 47 and one of 30 is raised to 41.
    pn_head = panel("pn_head", client);
    pn_head->setFixedHeight(57);
    Rg_Select = named<RadioGroup>("Rg_Select", u"サーバーを選択"_s, QStringList{u"MySQL"_s, u"FireBird"_s}, 2,
                                  pn_head);
    // 41 pixels high as designed; the fallback font for Japanese is taller
    // than the designed one, so let it grow within the head panel.
    Rg_Select->setGeometry(16, 10, 161, qBound(41, Rg_Select->sizeHint().height(), 57 - 10));
    clientLayout->addWidget(pn_head);

    // From left to right: the host column, a fixed gap of 4 pixels, and the pages, which alone
    // have a stretch factor. At a client width of 792 the pages get 792 - 177 - 4 = 611.
    auto *body = new QWidget(client);
    auto *bodyLayout = new QHBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    bodyLayout->addWidget(buildHostColumn());
    pn_split = panel("pn_split", body);
    pn_split->setFixedWidth(4);
    bodyLayout->addWidget(pn_split);
    PageControl1 = named<QTabWidget>("PageControl1", body);
    // The tab widget takes ownership of both pages. The widget returned by buildQueryPage must
    // itself be the tab page, since Act_F9Execute compares the current page with QueryEdit.
    PageControl1->addTab(buildTablePage(), u"テーブルデータ"_s);
    PageControl1->addTab(buildQueryPage(), u"クエリ"_s);
    PageControl1->setCurrentIndex(0);
    bodyLayout->addWidget(PageControl1, 1);
    clientLayout->addWidget(body, 1);

    StatusBar1 = named<QStatusBar>("StatusBar1", this);
    StatusBar1->setFixedHeight(19);
    setStatusBar(StatusBar1);

    Act_F9 = named<QAction>("Act_F9", u"F9"_s, this);
    Act_F9->setShortcut(QKeySequence(Qt::Key_F9));
    Act_F9->setShortcutContext(Qt::WindowShortcut);
    Act_F9->setProperty("category", u"ファンクションキー"_s);
    // A shortcut works only once its action is attached to a widget. Attached to the window, F9
    // works wherever the focus is in it; bt_executeClick triggers the same action, so key and
    // button share one path.
    addAction(Act_F9);

    PopupMenu1 = named<QMenu>("PopupMenu1", this);

    // The size and place come from WindowPlacement: the designed size,
    // centred, on the first start.
}

// Returns the column without a parent; adding it to the body layout in buildControls gives it one.
QWidget *TCorvaneF00::buildHostColumn() {
    pn_info = panel("pn_info", nullptr);
    pn_info->setFixedWidth(177);
    auto *infoLayout = column(pn_info);

    Splitter2 = named<QSplitter>("Splitter2", Qt::Vertical, pn_info);
    Splitter2->setHandleWidth(3);
    Splitter2->setChildrenCollapsible(false);

    pn_host = panel("pn_host", Splitter2);
    auto *hostLayout = column(pn_host);
    Image1 = banner("Image1", u"HostName"_s, pn_host);
    hostLayout->addWidget(Image1);
    Tr_host = tree("Tr_host", pn_host);
    Tr_host->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The tree opens no menu itself but emits customContextMenuRequested, leaving the menu to the
    // receiver.
    Tr_host->setContextMenuPolicy(Qt::CustomContextMenu);
    hostLayout->addWidget(Tr_host, 1);

    pn_table = panel("pn_table", Splitter2);
    auto *tableLayout = column(pn_table);
    Image2 = banner("Image2", u"Tables"_s, pn_table);
    tableLayout->addWidget(Image2);
    Tr_tables = tree("Tr_tables", pn_table);
    // Table labels can be edited in place, as a tree view allows by default.
    Tr_tables->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    tableLayout->addWidget(Tr_tables, 1);

    // Both panels already have the splitter as parent; adding them in this order fixes the host
    // panel as index 0 and the table panel as index 1, which the sizes and the stretch factor
    // below rely on.
    Splitter2->addWidget(pn_host);
    Splitter2->addWidget(pn_table);
    // The second size is what remains of the 566 pixel client height after head, status bar, host
    // panel and handle: 566 - 57 - 19 - 241 - 3 = 246.
    Splitter2->setSizes({241, 566 - 57 - 19 - 241 - 3});
    // The host panel keeps a stretch factor of 0, so extra height goes to the table list.
    Splitter2->setStretchFactor(1, 1);
    infoLayout->addWidget(Splitter2);
    return pn_info;
}

QWidget *TCorvaneF00::buildTablePage() {
    DataInfomation = named<QWidget>("DataInfomation");
    auto *layout = column(DataInfomation);

    pn_dtbutton = panel("pn_dtbutton", DataInfomation);
    pn_dtbutton->setFixedHeight(33);
    // The strip is laid out by hand in steps of 70: buttons 64 wide at x 2, 72 and 142, then the
    // first radio button at 212. A new control means moving those to its right.
    bt_commit = toolButton("bt_commit", u"更新"_s, pn_dtbutton, QRect(2, 2, 64, 25));
    bt_rollback = toolButton("bt_rollback", u"キャンセル"_s, pn_dtbutton, QRect(72, 2, 64, 25));
    bt_export = toolButton("bt_export", u"出力"_s, pn_dtbutton, QRect(142, 3, 64, 25));
    rb_2003 = radio("rb_2003", u"Excel97-2003"_s, pn_dtbutton, QPoint(212, 10), false);
    rb_csv = radio("rb_csv", u"csv"_s, pn_dtbutton, QPoint(311, 10), true);
    layout->addWidget(pn_dtbutton);

    DBGrid1 = grid("DBGrid1", m_prompts, DataInfomation);
    layout->addWidget(DBGrid1, 1);
    return DataInfomation;
}

// Builds a splitter with the buttons and the memo above and the result grid below.
QWidget *TCorvaneF00::buildQueryPage() {
    QueryEdit = named<QWidget>("QueryEdit");
    auto *layout = column(QueryEdit);

    Splitter1 = named<QSplitter>("Splitter1", Qt::Vertical, QueryEdit);
    Splitter1->setHandleWidth(3);
    Splitter1->setChildrenCollapsible(false);

    pn_query = panel("pn_query", Splitter1);
    auto *queryLayout = column(pn_query);
    pn_qrbutton = panel("pn_qrbutton", pn_query);
    pn_qrbutton->setFixedHeight(33);
    bt_execute = toolButton("bt_execute", u"更新"_s, pn_qrbutton, QRect(2, 2, 64, 25));
    bt_export2 = toolButton("bt_export2", u"出力"_s, pn_qrbutton, QRect(72, 2, 64, 25));
    rb2_2003 = radio("rb2_2003", u"Excel97-2003"_s, pn_qrbutton, QPoint(142, 10), false);
    rb2_csv = radio("rb2_csv", u"csv"_s, pn_qrbutton, QPoint(241, 10), true);
    queryLayout->addWidget(pn_qrbutton);

    pn_qrsql = panel("pn_qrsql", pn_query);
    auto *sqlLayout = column(pn_qrsql);
    Memo1 = named<QPlainTextEdit>("Memo1", pn_qrsql);
    // The lines are joined with a bare newline, the form the memo uses; Act_F9Execute turns it
    // into CR LF when it takes the text as a statement.
    Memo1->setPlainText(QStringList{
        u"＊＊諸注意＊＊"_s, QString(), u"トランザクションが効いていないので自動でcommitされます。"_s,
        QString(), u"なお実行後の戻り値は設定していません。"_s, QString(), u"ver1 で実装いたします。"_s}
                            .join(u'\n'));
    sqlLayout->addWidget(Memo1);
    queryLayout->addWidget(pn_qrsql, 1);

    DBGrid2 = grid("DBGrid2", m_prompts, Splitter1);
    // Query results are for viewing only; pending changes are handled for SDS1 alone.
    DBGrid2->setReadOnly(true);

    Splitter1->addWidget(pn_query);
    Splitter1->addWidget(DBGrid2);
    Splitter1->setSizes({214, 250});
    Splitter1->setStretchFactor(1, 1);
    layout->addWidget(Splitter1);
    return QueryEdit;
}

} // namespace corvane
