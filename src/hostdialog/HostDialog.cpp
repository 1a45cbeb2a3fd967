#include "HostDialog.h"

#include "Blank.h"
#include "EditEx.h"
#include "UserPrompts.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace corvane {

namespace {

// Aqua: the background of a field while it has the focus.
const QColor FocusAqua(0, 255, 255);

QFont dialogFont() {
    // Tahoma is the designed face; where it is missing, Japanese text still
    // needs a face that has the glyphs.
    QFont font;
    font.setFamilies({u"Tahoma"_s, u"Noto Sans CJK JP"_s});
    font.setPointSize(8);
    return font;
}

// A caption whose right edge sits 6 pixels left of its field. The designed
// widths fit the designed face; where the face in use is wider, the caption
// grows to the left rather than being cut.
void addLabel(QWidget *parent, const QString &text, const QRect &geometry) {
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QRect fitted = geometry;
    fitted.setLeft(std::min(geometry.left(), geometry.right() + 1 - label->sizeHint().width()));
    label->setGeometry(fitted);
}

TEditEx *addField(QWidget *parent, const QString &name, const QPoint &at) {
    auto *field = new TEditEx(parent);
    field->setObjectName(name);
    field->setGeometry(QRect(at, QSize(162, 21)));
    field->setKeyMove(true);
    field->setFocusColor(FocusAqua);
    return field;
}

QPushButton *addButton(QWidget *parent, const QString &name, const QString &text, const QPoint &at) {
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setGeometry(QRect(at, QSize(162, 25)));
    // Neither button is ever the dialog's default: Enter presses only the
    // button that has the focus (see keyPressEvent).
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

// The caption "DB<n>" and the field Ed_db<n> of database n.
TEditEx *addDatabaseField(QWidget *parent, int n) {
    const bool left = n <= 5;
    const int row = 27 * (left ? n - 1 : n - 6);
    const QString number = QString::number(n);
    addLabel(parent, u"DB"_s + number, left ? QRect(26, 120 + row, 38, 17) : QRect(254, 120 + row, 44, 17));
    return addField(parent, u"Ed_db"_s + number, QPoint(left ? 70 : 304, 118 + row));
}

bool canTakeFocus(const QWidget *widget) {
    return widget->isVisible() && widget->isEnabled() && widget->focusPolicy() != Qt::NoFocus;
}

} // namespace

TCorvaneF01::TCorvaneF01(UserPrompts &prompts, QString profileDir, HandlerRunner runHandler, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_prompts(prompts)
    , m_profileDir(std::move(profileDir))
    , m_runHandler(std::move(runHandler)) {
    buildControls();
    buildTabOrder();
    connectHandlers();
}

TCorvaneF01::~TCorvaneF01() = default;

void TCorvaneF01::buildControls() {
    setObjectName(u"CorvaneF01"_s);
    setWindowTitle(u"ホスト情報登録画面"_s);
    setFont(dialogFont());
    setFixedSize(483, 260);

    addLabel(this, u"表示名"_s, QRect(28, 13, 36, 13));
    Ed_entry = addField(this, u"Ed_entry"_s, QPoint(70, 10));
    addLabel(this, u"ホスト"_s, QRect(37, 40, 27, 13));
    Ed_host = addField(this, u"Ed_host"_s, QPoint(70, 37));
    addLabel(this, u"ユーザー"_s, QRect(24, 67, 40, 13));
    Ed_user = addField(this, u"Ed_user"_s, QPoint(70, 64));
    addLabel(this, u"ﾊﾟｽﾜｰﾄﾞ"_s, QRect(21, 94, 43, 13));
    Ed_pass = addField(this, u"Ed_pass"_s, QPoint(70, 91));
    Ed_pass->setEchoMode(QLineEdit::Password);

    // Databases 1 to 5 in the left-hand column, 6 to 10 in the right-hand one.
    Ed_db1 = addDatabaseField(this, 1);
    Ed_db2 = addDatabaseField(this, 2);
    Ed_db3 = addDatabaseField(this, 3);
    Ed_db4 = addDatabaseField(this, 4);
    Ed_db5 = addDatabaseField(this, 5);
    Ed_db6 = addDatabaseField(this, 6);
    Ed_db7 = addDatabaseField(this, 7);
    Ed_db8 = addDatabaseField(this, 8);
    Ed_db9 = addDatabaseField(this, 9);
    Ed_db10 = addDatabaseField(this, 10);

    bt_execute = addButton(this, u"bt_execute"_s, u"登録"_s, QPoint(304, 8));
    bt_test = addButton(this, u"bt_test"_s, u"接続テスト"_s, QPoint(304, 62));

    // Centred on the screen rather than over the main window.
    if (const QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TCorvaneF01::buildTabOrder() {
    // The right-hand column runs bottom to top after its first field.
    const std::array<QWidget *, 16> order{Ed_entry, Ed_host, Ed_user, Ed_pass,   Ed_db1,  Ed_db2,
                                          Ed_db3,   Ed_db4,  Ed_db5,  Ed_db6,    Ed_db10, Ed_db9,
                                          Ed_db8,   Ed_db7,  bt_test, bt_execute};
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
}

void TCorvaneF01::connectHandlers() {
    connect(bt_execute, &QPushButton::clicked, this, [this] { m_runHandler([this] { bt_executeClick(); }); });
    connect(bt_test, &QPushButton::clicked, this, [this] { m_runHandler([this] { bt_testClick(); }); });
}

std::array<TEditEx *, HostProfileKeys::DatabaseCount> TCorvaneF01::databaseFields() const {
    return {Ed_db1, Ed_db2, Ed_db3, Ed_db4, Ed_db5, Ed_db6, Ed_db7, Ed_db8, Ed_db9, Ed_db10};
}

void TCorvaneF01::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        m_runHandler([this] { FormShow(); });
}

void TCorvaneF01::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        // Esc does not close the dialog: there is no cancel button.
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter presses the focused button and nothing else; a field has
        // already moved the focus on.
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()); button && button->isEnabled())
            button->click();
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void TCorvaneF01::done(int result) {
    FormClose();
    QDialog::done(result);
}

void TCorvaneF01::FormShow() {
    setWindowTitle(serverKindText(Kind) + u"のホスト情報"_s);
    m_file.emplace(HostProfileFile::PathFor(m_profileDir, serverKindText(Kind)));
    LoadProfile();
    Saved = false;
    Ed_entry->setFocus(Qt::OtherFocusReason);
}

void TCorvaneF01::LoadProfile() {
    if (IsBlank(EntryName))
        return;
    Ed_entry->setText(EntryName);
    const HostProfile profile = ReadHostProfile(*m_file, EntryName);
    Ed_host->setText(profile.hostName);
    Ed_user->setText(profile.userName);
    Ed_pass->setText(profile.passWord);
    const auto databases = databaseFields();
    for (std::size_t i = 0; i < databases.size(); ++i)
        databases.at(i)->setText(profile.databases.at(i));
}

bool TCorvaneF01::CheckInput() {
    const std::array<std::pair<TEditEx *, QString>, 4> required{{
        {Ed_entry, u"エントリー名を入力してください"_s},
        {Ed_host, u"ホストを入力してください"_s},
        {Ed_user, u"ユーザー名を入力してください"_s},
        {Ed_pass, u"パスワードを入力してください"_s},
    }};
    for (const auto &[field, message] : required) {
        if (IsBlank(field->text())) {
            m_prompts.warning(message);
            if (canTakeFocus(field))
                field->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }

    // What the file could not give back as typed (a line break pasted in, a
    // password too long for it) is refused here, where the user can fix it.
    if (const auto problem = CheckHostProfile(typedProfile())) {
        m_prompts.warning(problem->message);
        TEditEx *field = fieldOfKey(problem->key);
        if (canTakeFocus(field))
            field->setFocus(Qt::OtherFocusReason);
        return false;
    }

    // An entry counts as existing only when it names its kind; the name is
    // looked up exactly as typed.
    if (!IsBlank(m_file->ReadString(Ed_entry->text(), HostProfileKeys::Section, QString())))
        return m_prompts.confirm(u"上書きしますか？"_s);
    return true;
}

void TCorvaneF01::bt_executeClick() {
    Q_ASSERT(m_file); // made when the dialog was shown
    if (!CheckInput())
        return;

    WriteHostProfile(*m_file, typedProfile());

    Saved = true;
    accept();
}

HostProfile TCorvaneF01::typedProfile() const {
    // Exactly as typed: the file keeps what the user sees, blanks included.
    HostProfile profile;
    profile.entryName = Ed_entry->text();
    profile.section = serverKindText(Kind);
    profile.hostName = Ed_host->text();
    profile.userName = Ed_user->text();
    profile.passWord = Ed_pass->text();
    const auto databases = databaseFields();
    for (std::size_t i = 0; i < databases.size(); ++i)
        profile.databases.at(i) = databases.at(i)->text();
    return profile;
}

TEditEx *TCorvaneF01::fieldOfKey(const QString &key) const {
    if (key.compare(HostProfileKeys::HostName, Qt::CaseInsensitive) == 0)
        return Ed_host;
    if (key.compare(HostProfileKeys::UserName, Qt::CaseInsensitive) == 0)
        return Ed_user;
    if (key.compare(HostProfileKeys::PassWord, Qt::CaseInsensitive) == 0)
        return Ed_pass;
    const auto databases = databaseFields();
    for (int n = 1; n <= HostProfileKeys::DatabaseCount; ++n) {
        if (key.compare(HostProfileKeys::databaseKey(n), Qt::CaseInsensitive) == 0)
            return databases.at(static_cast<std::size_t>(n - 1));
    }
    return Ed_entry;
}

void TCorvaneF01::bt_testClick() {
    // The connection test is not offered yet; the button is kept for its place
    // in the layout and the tab order.
}

void TCorvaneF01::FormClose() {
    m_file.reset();
}

} // namespace corvane
