// The host registration dialog on its own: layout, loading an entry, the
// checks before a save, what a save writes, and the keys that move the focus.
#include "DefaultErrorHandler.h"
#include "EditEx.h"
#include "HostDialog.h"
#include "HostProfileFile.h"
#include "RecordingPrompts.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

using namespace corvane;
using namespace Qt::StringLiterals;
using corvane::test::readBytes;
using corvane::test::RecordingPrompts;
using corvane::test::writeText;

namespace {

// The colour each edit field is expected to take while it has the focus.
const QColor Aqua(0, 255, 255);

// The fourteen fields in the order their values are typed by fill().
const QStringList FieldNames{u"Ed_entry"_s, u"Ed_host"_s, u"Ed_user"_s, u"Ed_pass"_s, u"Ed_db1"_s,
                             u"Ed_db2"_s,   u"Ed_db3"_s,  u"Ed_db4"_s,  u"Ed_db5"_s,  u"Ed_db6"_s,
                             u"Ed_db7"_s,   u"Ed_db8"_s,  u"Ed_db9"_s,  u"Ed_db10"_s};

// Asks the window for its own focus child, so the answer does not depend on which window is
// active. Empty when no child has had the focus.
QString focusName(const QWidget &window) {
    return window.focusWidget() ? window.focusWidget()->objectName() : QString();
}

} // namespace

// Drives one dialog per test without the main window. A test prepares the profile file if it needs
// one, calls open(), types with fill(), presses a button or a key, and then compares the recorded
// prompts, the Saved flag, the dialog's visibility and the file. The file must be ready before
// open(), because the dialog loads its entry when it is shown.
class TestHostDialog final : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Referred to by the dialog and by the handler runner given to it, so it is declared first and
    // destroyed after it.
    std::unique_ptr<RecordingPrompts> m_prompts;
    // Not made by init() but by open(), with windowAsDesigned() building its own.
    std::unique_ptr<TCorvaneF01> m_dialog;

    // Default folder for the dialog; failedWriteKeepsTheDialogOpen() passes another one to open().
    QString exeDir() const { return m_dir->path() + u'/'; }
    QString profilePath(const QString &kind = u"MySQL"_s) const {
        return HostProfileFile::PathFor(exeDir(), kind);
    }

    // A dialog as the main window shows it, but modeless so the test can drive it.
    [[nodiscard]] bool open(const QString &kind, const QString &entryName, const QString &dir = {}) {
        // The last argument is the runner for the dialog's handlers. Sending them through
        // RunHandler with the recorder lets a failed write end as a recorded ApplicationError that
        // the test can read.
        m_dialog = std::make_unique<TCorvaneF01>(
            *m_prompts, dir.isEmpty() ? exeDir() : dir,
            [this](const std::function<void()> &handler) { RunHandler(*m_prompts, handler); });
        // Kind and EntryName have to be set before show(), which uses them for the caption and for
        // loading the entry.
        m_dialog->Kind = serverKindFromText(kind).value();
        m_dialog->EntryName = entryName;
        m_dialog->show();
        m_dialog->activateWindow();
        // False when the window does not become active in time. Callers wrap open() in QVERIFY,
        // because the key and focus tests mean nothing in an inactive window.
        return QTest::qWaitForWindowActive(m_dialog.get());
    }

    // Null for a name that no field has, so callers keep to the names in FieldNames.
    TEditEx *field(const QString &name) const { return m_dialog->findChild<TEditEx *>(name); }

    // Types the given texts into the fields in FieldNames order; the rest stay as they are.
    void fill(const QStringList &texts) const {
        // Takes at most fourteen texts, as a longer list would run past FieldNames. An empty
        // string in the list does clear its field.
        for (qsizetype i = 0; i < texts.size(); ++i)
            field(FieldNames.at(i))->setText(texts.at(i));
    }

    // Entry, host, user and password are the smallest set that passes the checks before a save.
    void fillRequired() const { fill({u"dev"_s, u"db01"_s, u"admin"_s, u"secret"_s}); }

    // The dialog as left after a refused or failed save.
    void verifyStillOpen() const {
        // A failing QVERIFY returns from this helper only. The test is marked as failed, but the
        // caller's remaining lines still run.
        QVERIFY(m_dialog->isVisible());
        QVERIFY(!m_dialog->Saved);
    }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Makes no dialog, so that a test can write the profile first.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_prompts = std::make_unique<RecordingPrompts>();
    }

    // The dialog goes before the next init() replaces the recorder it refers to.
    void cleanup() { m_dialog.reset(); }

    // The dialog is never shown here, so it still has its design caption; showing replaces that
    // with the kind's. No handler is triggered either, so an empty runner will do.
    void windowAsDesigned() {
        m_dialog = std::make_unique<TCorvaneF01>(*m_prompts, exeDir(), [](const std::function<void()> &) {});
        QCOMPARE(m_dialog->windowTitle(), u"ホスト情報登録画面"_s);
        QCOMPARE(m_dialog->size(), QSize(483, 260));
        // Equal minimum and maximum sizes keep the user from resizing the dialog.
        QCOMPARE(m_dialog->minimumSize(), QSize(483, 260));
        QCOMPARE(m_dialog->maximumSize(), QSize(483, 260));
        const Qt::WindowFlags flags = m_dialog->windowFlags();
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        // Families are tried in order, so the second supplies the Japanese glyphs that the first
        // does not have.
        QCOMPARE(m_dialog->font().families(), QStringList({u"Tahoma"_s, u"Noto Sans CJK JP"_s}));
        QCOMPARE(m_dialog->font().pointSize(), 8);
        QCOMPARE(m_dialog->bt_execute->text(), u"登録"_s);
        QCOMPARE(m_dialog->bt_test->text(), u"接続テスト"_s);
    }

    void controlsAsDesigned_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("Ed_entry") << u"Ed_entry"_s << QRect(70, 10, 162, 21);
        QTest::newRow("Ed_host") << u"Ed_host"_s << QRect(70, 37, 162, 21);
        QTest::newRow("Ed_user") << u"Ed_user"_s << QRect(70, 64, 162, 21);
        QTest::newRow("Ed_pass") << u"Ed_pass"_s << QRect(70, 91, 162, 21);
        for (int n = 1; n <= 10; ++n) {
            const QString name = u"Ed_db"_s + QString::number(n);
            // Two columns of five, 27 pixels apart: field 1 is at (70, 118), 5 at (70, 226), 6
            // starts the right column at (304, 118) and 10 ends it at (304, 226).
            const QPoint at = n <= 5 ? QPoint(70, 118 + 27 * (n - 1)) : QPoint(304, 118 + 27 * (n - 6));
            QTest::newRow(qPrintable(name)) << name << QRect(at, QSize(162, 21));
        }
        QTest::newRow("bt_execute") << u"bt_execute"_s << QRect(304, 8, 162, 25);
        QTest::newRow("bt_test") << u"bt_test"_s << QRect(304, 62, 162, 25);
    }

    void controlsAsDesigned() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QVERIFY(open(u"MySQL"_s, QString()));
        const QWidget *control = m_dialog->findChild<QWidget *>(name);
        QVERIFY2(control, qPrintable(name));
        QCOMPARE(control->geometry(), geometry);

        // The two buttons finish in this branch; the checks after it are for edit fields.
        if (const auto *button = qobject_cast<const QPushButton *>(control)) {
            // No default button: Enter in a field never presses one.
            QVERIFY(!button->isDefault());
            QVERIFY(!button->autoDefault());
            return;
        }
        const auto *edit = qobject_cast<const TEditEx *>(control);
        QVERIFY(edit);
        // With keyMove on, Enter and the arrow keys move the focus, as keysMoveTheFocus() tries
        // out.
        QVERIFY(edit->keyMove());
        QCOMPARE(edit->focusColor(), Aqua); // the right-hand column too
        QVERIFY(!edit->numeric());
        // Ed_pass alone hides what is typed.
        QCOMPARE(edit->echoMode(), name == u"Ed_pass"_s ? QLineEdit::Password : QLineEdit::Normal);
    }

    void labelsSitBesideTheirFields_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("fieldName");
        // A caption ends six pixels before its field: here 28 + 36 = 64 with the field at 70, and
        // for DB6 254 + 44 = 298 with the field at 304.
        QTest::newRow("表示名") << u"表示名"_s << QRect(28, 13, 36, 13) << u"Ed_entry"_s;
        QTest::newRow("ホスト") << u"ホスト"_s << QRect(37, 40, 27, 13) << u"Ed_host"_s;
        QTest::newRow("ユーザー") << u"ユーザー"_s << QRect(24, 67, 40, 13) << u"Ed_user"_s;
        QTest::newRow("ﾊﾟｽﾜｰﾄﾞ") << u"ﾊﾟｽﾜｰﾄﾞ"_s << QRect(21, 94, 43, 13) << u"Ed_pass"_s;
        QTest::newRow("DB1") << u"DB1"_s << QRect(26, 120, 38, 17) << u"Ed_db1"_s;
        QTest::newRow("DB5") << u"DB5"_s << QRect(26, 228, 38, 17) << u"Ed_db5"_s;
        QTest::newRow("DB6") << u"DB6"_s << QRect(254, 120, 44, 17) << u"Ed_db6"_s;
        QTest::newRow("DB10") << u"DB10"_s << QRect(254, 228, 44, 17) << u"Ed_db10"_s;
    }

    void labelsSitBesideTheirFields() {
        QFETCH(QString, text);
        QFETCH(QRect, geometry);
        QFETCH(QString, fieldName);
        QVERIFY(open(u"MySQL"_s, QString()));
        const QList<QLabel *> labels = m_dialog->findChildren<QLabel *>();
        // Labels are looked up by the text they show, so the row's text is also the check of the
        // wording.
        const auto found =
            std::find_if(labels.cbegin(), labels.cend(), [&](const QLabel *l) { return l->text() == text; });
        QVERIFY2(found != labels.cend(), qPrintable(text));
        // As designed, but never narrower than its text: a wider face grows
        // the caption to the left, and the right edge stays beside the field.
        const QRect actual = (*found)->geometry();
        QCOMPARE(actual.right(), geometry.right());
        QCOMPARE(actual.top(), geometry.top());
        QCOMPARE(actual.height(), geometry.height());
        // Where the font in use needs more room than the design gave, the label's size hint wins.
        // With the right edge fixed, the extra width can only go to the left.
        QCOMPARE(actual.width(), std::max(geometry.width(), (*found)->sizeHint().width()));
        // Uses x plus width because QRect::right() is one less than that.
        QCOMPARE(actual.x() + actual.width() + 6, field(fieldName)->x());
    }

    void showingSetsCaptionAndFocus_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("MySQL") << u"MySQL"_s;
        QTest::newRow("FireBird") << u"FireBird"_s;
    }

    // An empty EntryName means a new registration, so the fields start blank.
    void showingSetsCaptionAndFocus() {
        QFETCH(QString, kind);
        QVERIFY(open(kind, QString()));
        QCOMPARE(m_dialog->windowTitle(), kind + u"のホスト情報"_s);
        QCOMPARE(focusName(*m_dialog), u"Ed_entry"_s);
        QVERIFY(!m_dialog->Saved);
        for (const QString &name : FieldNames)
            QVERIFY2(field(name)->text().isEmpty(), qPrintable(name));
        QVERIFY(!QFile::exists(profilePath(kind))); // showing writes nothing
    }

    void loadsTheEntry_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("fileText"); // empty: written through HostProfileFile
        QTest::addColumn<QStringList>("expected");
        // Databases 1, 2 and 10 are set and 3 to 9 are blank, so a loader that closed up the gaps
        // would put "archive" in the wrong field.
        const QStringList full{u"開発サーバー"_s, u"db01"_s, u"admin"_s, u"s3cret パス"_s, u"sales"_s,
                               u"stock"_s,        QString(), QString(),  QString(),        QString(),
                               QString(),         QString(), QString(),  u"archive"_s};
        QTest::newRow("protected password") << u"FireBird"_s << QByteArray() << full;
        // What a person may have typed by hand: a key in capitals with spaces around the equals
        // sign, an unprotected password and a value in quotes. The quotes are dropped on reading,
        // and the missing user name and databases come out empty.
        QTest::newRow("hand-written file")
            << u"MySQL"_s
            << QByteArray("[開発サーバー]\nHOSTNAME = db1\npassWord=plain\ndatabase5=\"quoted\"\n")
            << QStringList{u"開発サーバー"_s, u"db1"_s,  QString(), u"plain"_s,  QString(),
                           QString(),         QString(), QString(), u"quoted"_s, QString(),
                           QString(),         QString(), QString(), QString()};
    }

    void loadsTheEntry() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, fileText);
        QFETCH(QStringList, expected);
        if (fileText.isEmpty()) {
            HostProfile profile;
            profile.entryName = expected.at(0);
            profile.section = kind;
            profile.hostName = expected.at(1);
            profile.userName = expected.at(2);
            profile.passWord = expected.at(3);
            // The first four texts are entry, host, user and password, so database 1 is at index 4
            // and database 10 at index 13.
            for (int n = 0; n < HostProfileKeys::DatabaseCount; ++n)
                profile.databases.at(static_cast<std::size_t>(n)) = expected.at(4 + n);
            HostProfileFile file(profilePath(kind));
            WriteHostProfile(file, profile);
        } else {
            writeText(profilePath(kind), fileText);
        }

        QVERIFY(open(kind, expected.at(0)));
        for (qsizetype i = 0; i < FieldNames.size(); ++i)
            QCOMPARE(field(FieldNames.at(i))->text(), expected.at(i));
        // Loading must not move the focus: it starts in the entry name as for a new entry.
        QCOMPARE(focusName(*m_dialog), u"Ed_entry"_s);
    }

    // The checks go down the fields in order and stop at the first blank one, so a row expects one
    // warning however many fields are blank.
    void requiredFields_data() {
        QTest::addColumn<QStringList>("typed"); // entry, host, user, password
        QTest::addColumn<QString>("warning");   // empty: the save goes ahead
        QTest::addColumn<QString>("focus");
        const QString entry = u"エントリー名を入力してください"_s;
        const QString host = u"ホストを入力してください"_s;
        const QString user = u"ユーザー名を入力してください"_s;
        const QString pass = u"パスワードを入力してください"_s;
        QTest::newRow("everything empty")
            << QStringList{QString(), QString(), QString(), QString()} << entry << u"Ed_entry"_s;
        QTest::newRow("entry spaces only")
            << QStringList{u"   "_s, u"h"_s, u"u"_s, u"p"_s} << entry << u"Ed_entry"_s;
        // Tab and carriage return count as blank just as spaces do. The blank check also comes
        // before the one for line breaks: this text contains a carriage return, yet the warning is
        // about the missing name.
        QTest::newRow("entry control characters")
            << QStringList{u" \t\r "_s, u"h"_s, u"u"_s, u"p"_s} << entry << u"Ed_entry"_s;
        // U+3000 counts as text, so the entry name passes and the empty host is the first to be
        // refused.
        QTest::newRow("entry full-width space is not blank")
            << QStringList{u"\u3000"_s, QString(), QString(), QString()} << host << u"Ed_host"_s;
        QTest::newRow("host spaces only")
            << QStringList{u"e"_s, u"  "_s, u"u"_s, u"p"_s} << host << u"Ed_host"_s;
        QTest::newRow("user empty") << QStringList{u"e"_s, u"h"_s, QString(), u"p"_s} << user << u"Ed_user"_s;
        QTest::newRow("password spaces only")
            << QStringList{u"e"_s, u"h"_s, u"u"_s, u" "_s} << pass << u"Ed_pass"_s;
        QTest::newRow("password empty, rest blank too")
            << QStringList{u"e"_s, u"h"_s, u"u"_s, QString()} << pass << u"Ed_pass"_s;
        // The same rule for the four fields together: this is the one row that is saved.
        QTest::newRow("full-width spaces everywhere")
            << QStringList{u"\u3000"_s, u"\u3000"_s, u"\u3000"_s, u"\u3000"_s} << QString() << QString();
    }

    void requiredFields() {
        QFETCH(QStringList, typed);
        QFETCH(QString, warning);
        QFETCH(QString, focus);
        QVERIFY(open(u"MySQL"_s, QString()));
        fill(typed);
        // Puts the focus somewhere else first, so that finding it in the refused field proves the
        // dialog moved it there.
        m_dialog->bt_test->setFocus();

        QTest::mouseClick(m_dialog->bt_execute, Qt::LeftButton);

        if (warning.isEmpty()) {
            QVERIFY(m_prompts->shown().isEmpty());
            QVERIFY(m_dialog->Saved);
            QVERIFY(!m_dialog->isVisible());
            // The entry name is a single full-width space here, and the file has to give it back
            // under exactly that name.
            QCOMPARE(HostProfileFile(profilePath()).ReadString(typed.at(0), u"section"_s, QString()),
                     u"MySQL"_s);
            return;
        }
        QCOMPARE(m_prompts->shown().size(), 1);
        QCOMPARE(m_prompts->shown().front().kind, RecordingPrompts::Kind::Warning);
        QCOMPARE(m_prompts->shown().front().text, warning);
        QCOMPARE(focusName(*m_dialog), focus);
        verifyStillOpen();
        // The refusal comes before the file is touched; not even an empty one is created.
        QVERIFY(!QFile::exists(profilePath()));
        for (qsizetype i = 0; i < typed.size(); ++i) // the fields stay as typed
            QCOMPARE(field(FieldNames.at(i))->text(), typed.at(i));
    }

    // What the file could not give back as typed is refused at the dialog,
    // with the field at fault keeping the focus and nothing written.
    void unsavableTextRefused_data() {
        QTest::addColumn<QStringList>("typed"); // entry, host, user, password, DB1
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("focus");
        QTest::newRow("line break pasted into the entry name")
            << QStringList{u"本番\n"_s, u"h"_s, u"u"_s, u"p"_s}
            << u"エントリー名に改行を含めることはできません"_s << u"Ed_entry"_s;
        // A lone carriage return is refused like a line feed, and the warning says which of the
        // ten databases is meant.
        QTest::newRow("carriage return in a database name")
            << QStringList{u"本番"_s, u"h"_s, u"u"_s, u"p"_s, u"社員\rDB"_s}
            << u"データベース1に改行を含めることはできません"_s << u"Ed_db1"_s;
        // One byte over the limit of 1484. The figure for full-width characters follows from three
        // bytes each in UTF-8: 494 make 1482 and fit, 495 make 1485 and do not.
        QTest::newRow("password beyond what the file holds")
            << QStringList{u"本番"_s, u"h"_s, u"u"_s, QString(1485, u'p')}
            << u"パスワードが長すぎます（保存できるのは 1,484 バイトまで、全角文字ならおよそ 494 文字までです）"_s
            << u"Ed_pass"_s;
    }

    void unsavableTextRefused() {
        QFETCH(QStringList, typed);
        QVERIFY(open(u"MySQL"_s, QString()));
        // Rows with four texts leave DB1 empty, which is no obstacle to a save.
        fill(typed);
        m_dialog->bt_test->setFocus();
        QTest::mouseClick(m_dialog->bt_execute, Qt::LeftButton);
        QCOMPARE(m_prompts->shown().size(), 1);
        QCOMPARE(m_prompts->shown().front().kind, RecordingPrompts::Kind::Warning);
        // QTEST compares with the data column of that name, so neither column needs a QFETCH.
        QTEST(m_prompts->shown().front().text, "warning");
        QTEST(focusName(*m_dialog), "focus");
        verifyStillOpen();
        QVERIFY(!QFile::exists(profilePath()));
    }

    // The question depends on whether the typed name already has an entry with a section value in
    // the file, not on whether the file exists.
    void overwriteQuestion_data() {
        QTest::addColumn<QByteArray>("fileText");
        QTest::addColumn<QString>("typedEntry");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QStringList>("sectionsAfter"); // when saved
        const QByteArray existing("[dev]\nsection=MySQL\nhostName=old\n");
        QTest::newRow("new entry") << QByteArray() << u"dev"_s << true << false << QStringList{u"dev"_s};
        QTest::newRow("existing entry, yes") << existing << u"dev"_s << true << true << QStringList{u"dev"_s};
        QTest::newRow("existing entry, no") << existing << u"dev"_s << false << true << QStringList();
        // Entry names match regardless of letter case, so "DEV" overwrites "dev", and the heading
        // keeps its old spelling.
        QTest::newRow("name differs in letter case")
            << existing << u"DEV"_s << true << true << QStringList{u"dev"_s};
        QTest::newRow("other entry only")
            << existing << u"prod"_s << true << false << QStringList{u"dev"_s, u"prod"_s};
        // Without a section value the heading does not count as an existing entry. The save goes
        // ahead unasked and fills that same heading, so no second [dev] appears. Blanks alone, as
        // in the next row, count as no value.
        QTest::newRow("entry without section")
            << QByteArray("[dev]\nhostName=old\n") << u"dev"_s << true << false << QStringList{u"dev"_s};
        QTest::newRow("entry with blank section") << QByteArray("[dev]\nsection=   \nhostName=old\n")
                                                  << u"dev"_s << true << false << QStringList{u"dev"_s};
        // A section value in other letters still makes the entry an existing one; the save then
        // writes it as MySQL.
        QTest::newRow("section of another letter case")
            << QByteArray("[dev]\nsection=mysql\n") << u"dev"_s << true << true << QStringList{u"dev"_s};
    }

    void overwriteQuestion() {
        QFETCH(QByteArray, fileText);
        QFETCH(QString, typedEntry);
        QFETCH(bool, answer);
        QFETCH(bool, asked);
        QFETCH(QStringList, sectionsAfter);
        if (!fileText.isEmpty())
            writeText(profilePath(), fileText);
        const QByteArray before = readBytes(profilePath());
        QVERIFY(open(u"MySQL"_s, QString()));
        fill({typedEntry, u"newhost"_s, u"admin"_s, u"secret"_s});
        // Queued for rows without a question too; there it is simply not used.
        m_prompts->answerNext(answer);

        QTest::mouseClick(m_dialog->bt_execute, Qt::LeftButton);

        QCOMPARE(m_prompts->texts(), asked ? QStringList{u"上書きしますか？"_s} : QStringList());
        if (asked)
            QCOMPARE(m_prompts->shown().front().kind, RecordingPrompts::Kind::Confirm);
        // Only a question answered with no stops the save: asked with no gives false, while not
        // asked or asked with yes gives true.
        const bool saved = !asked || answer;
        if (!saved) {
            verifyStillOpen();
            QCOMPARE(readBytes(profilePath()), before);
            return;
        }
        QVERIFY(m_dialog->Saved);
        QVERIFY(!m_dialog->isVisible());
        const HostProfileFile file(profilePath());
        QStringList sections;
        file.ReadSections(sections);
        QCOMPARE(sections, sectionsAfter);
        // Read with the name as typed, so the "DEV" row also shows that lookups ignore letter
        // case.
        QCOMPARE(file.ReadString(typedEntry, u"hostName"_s, QString()), u"newhost"_s);
        QCOMPARE(file.ReadString(typedEntry, u"section"_s, QString()), u"MySQL"_s);
    }

    void modifyWithoutChanges_data() {
        QTest::addColumn<bool>("answer");
        QTest::newRow("yes rewrites the same values") << true;
        QTest::newRow("no keeps the dialog open") << false;
    }

    // Saving an entry just as it was loaded still asks, because the check looks at the name and
    // not at what changed. Either answer must leave the same values in the file.
    void modifyWithoutChanges() {
        QFETCH(bool, answer);
        HostProfile profile;
        profile.entryName = u"dev"_s;
        profile.section = u"FireBird"_s;
        profile.hostName = u"fb01"_s;
        profile.userName = u"SYSDBA"_s;
        profile.passWord = u"masterkey"_s;
        // Index 2 is the third database; the two before it stay empty and must come back empty.
        profile.databases.at(2) = u"/data/sales.fdb"_s;
        HostProfileFile file(HostProfileFile::PathFor(exeDir(), u"FireBird"_s));
        WriteHostProfile(file, profile);
        QVERIFY(open(u"FireBird"_s, u"dev"_s));
        m_prompts->answerNext(answer);

        QTest::mouseClick(m_dialog->bt_execute, Qt::LeftButton);

        QCOMPARE(m_prompts->texts(), QStringList{u"上書きしますか？"_s});
        QCOMPARE(m_dialog->Saved, answer);
        QCOMPARE(m_dialog->isVisible(), !answer);
        const HostProfile after = ReadHostProfile(file, u"dev"_s);
        QCOMPARE(after.hostName, profile.hostName);
        QCOMPARE(after.userName, profile.userName);
        QCOMPARE(after.passWord, profile.passWord);
        // Compares the ten databases in order, blank ones included.
        QCOMPARE(after.databases, profile.databases);
    }

    void saveWritesFourteenKeysInOrder() {
        QVERIFY(open(u"MySQL"_s, QString()));
        // A space, an equals sign and Japanese text in one password: characters that careless line
        // parsing or encoding would damage.
        const QString password = u"pa ss=ワード"_s;
        // Leading and trailing spaces in host and database 7, and the two spaces in database 6,
        // are written as typed. Blank text is refused only in the required fields.
        fill({u"開発サーバー"_s, u" db01 "_s, u"admin"_s, password, u"sales"_s, u"stock"_s, QString(),
              QString(), QString(), u"  "_s, u"在庫 "_s, QString(), QString(), u"last"_s});

        QTest::mouseClick(m_dialog->bt_execute, Qt::LeftButton);

        QVERIFY(m_prompts->shown().isEmpty());
        QVERIFY(m_dialog->Saved);
        QVERIFY(!m_dialog->isVisible());

        const QString text = QString::fromUtf8(readBytes(profilePath()));
        // The readable password must not appear anywhere in the file, not just on its own line.
        QVERIFY(!text.contains(password));
        // Splitting at CR LF checks the line ends as well: with bare line feeds there would be one
        // long piece instead of 15, a heading and fourteen keys. The empty piece after the last
        // line end is skipped.
        const QStringList lines = text.split(u"\r\n"_s, Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 15);
        QCOMPARE(lines.at(0), u"[開発サーバー]"_s);
        const QStringList expected{u"section=MySQL"_s, u"hostName= db01 "_s, u"userName=admin"_s,
                                   u"passWord="_s,     u"database1=sales"_s, u"database2=stock"_s,
                                   u"database3="_s,    u"database4="_s,      u"database5="_s,
                                   u"database6=  "_s,  u"database7=在庫 "_s, u"database8="_s,
                                   u"database9="_s,    u"database10=last"_s};
        for (qsizetype i = 0; i < expected.size(); ++i) {
            if (i == 3) // the password: its protected form only
                QVERIFY2(lines.at(i + 1).startsWith(expected.at(i)), qPrintable(lines.at(i + 1)));
            else
                QCOMPARE(lines.at(i + 1), expected.at(i));
        }
        const QString stored = lines.at(4).mid(u"passWord="_s.size());
        QVERIFY(PasswordProtector::isProtected(stored));
        // Reading through HostProfileFile gives the typed password back, although the line holds
        // its protected form.
        QCOMPARE(HostProfileFile(profilePath()).ReadString(u"開発サーバー"_s, u"passWord"_s, QString()),
                 password);
    }

    // Modifying under a new name works as a copy: the new entry is added after the old one, which
    // stays untouched.
    void renamedEntryLeavesTheOldOne() {
        HostProfile profile;
        profile.entryName = u"old"_s;
        profile.section = u"MySQL"_s;
        profile.hostName = u"db01"_s;
        profile.userName = u"admin"_s;
        profile.passWord = u"secret"_s;
        profile.databases.at(0) = u"sales"_s;
        HostProfileFile file(profilePath());
        WriteHostProfile(file, profile);
        QVERIFY(open(u"MySQL"_s, u"old"_s));
        // Only the name is typed; the other values come from loading "old".
        m_dialog->Ed_entry->setText(u"new"_s);

        QTest::mouseClick(m_dialog->bt_execute, Qt::LeftButton);

        QVERIFY(m_prompts->shown().isEmpty()); // "new" does not exist yet
        QVERIFY(m_dialog->Saved);
        QStringList sections;
        // This object was made before the dialog saved. Finding "new" through it shows that reads
        // go to the file and not to something remembered from earlier.
        file.ReadSections(sections);
        QCOMPARE(sections, QStringList({u"old"_s, u"new"_s}));
        // Both entries must hold the same values, the password included, which was loaded and
        // saved again without being typed.
        for (const QString &entry : sections) {
            const HostProfile read = ReadHostProfile(file, entry);
            QCOMPARE(read.hostName, profile.hostName);
            QCOMPARE(read.passWord, profile.passWord);
            QCOMPARE(read.databases, profile.databases);
        }
    }

    void closeBoxSavesNothing_data() {
        QTest::addColumn<QString>("entryName");
        QTest::newRow("new entry") << QString();
        QTest::newRow("existing entry") << u"dev"_s;
    }

    void closeBoxSavesNothing() {
        QFETCH(QString, entryName);
        if (!entryName.isEmpty())
            writeText(profilePath(), "[dev]\nsection=MySQL\nhostName=old\n");
        const QByteArray before = readBytes(profilePath());
        QVERIFY(open(u"MySQL"_s, entryName));
        // The host differs from the one in the file, so a save on closing would change the bytes
        // compared below.
        fill({u"dev"_s, u"changed"_s, u"admin"_s, u"secret"_s, u"sales"_s});

        QVERIFY(m_dialog->close());

        QVERIFY(!m_dialog->isVisible());
        QVERIFY(!m_dialog->Saved);
        QVERIFY(m_prompts->shown().isEmpty());
        QCOMPARE(readBytes(profilePath()), before);
        // For a new entry there was no file, and closing must not create one.
        QCOMPARE(QFile::exists(profilePath()), !entryName.isEmpty());
    }

    // QDialog closes on Escape by default, and this dialog must not. The key is sent to a field
    // and to the dialog itself, since either could handle it.
    void escapeDoesNothing() {
        QVERIFY(open(u"MySQL"_s, QString()));
        fillRequired();
        QTest::keyClick(m_dialog->Ed_host, Qt::Key_Escape);
        QTest::keyClick(m_dialog.get(), Qt::Key_Escape);
        verifyStillOpen();
        QVERIFY(m_prompts->shown().isEmpty());
        QCOMPARE(m_dialog->Ed_host->text(), u"db01"_s);
    }

    void connectionTestDoesNothing() {
        QVERIFY(open(u"MySQL"_s, QString()));
        // With the required fields filled, a save started by the wrong button would go through and
        // leave a file, which the last check would find.
        fillRequired();
        QTest::mouseClick(m_dialog->bt_test, Qt::LeftButton);
        QTest::keyClick(m_dialog->bt_test, Qt::Key_Return);
        verifyStillOpen();
        QVERIFY(m_prompts->shown().isEmpty());
        QVERIFY(!QFile::exists(profilePath()));
    }

    // The rows follow the tab order, not the layout: after Ed_db6 comes Ed_db10, then 9, 8 and 7,
    // and then bt_test. Up from the first field wraps round to bt_execute, the last stop.
    void keysMoveTheFocus_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("to");
        QTest::newRow("Enter in Ed_db7") << u"Ed_db7"_s << int(Qt::Key_Return) << u"bt_test"_s;
        QTest::newRow("Up in Ed_entry") << u"Ed_entry"_s << int(Qt::Key_Up) << u"bt_execute"_s;
        QTest::newRow("Enter in Ed_pass") << u"Ed_pass"_s << int(Qt::Key_Return) << u"Ed_db1"_s;
        QTest::newRow("keypad Enter in Ed_db10") << u"Ed_db10"_s << int(Qt::Key_Enter) << u"Ed_db9"_s;
        QTest::newRow("Down in Ed_db5") << u"Ed_db5"_s << int(Qt::Key_Down) << u"Ed_db6"_s;
        QTest::newRow("Down in Ed_db6") << u"Ed_db6"_s << int(Qt::Key_Down) << u"Ed_db10"_s;
        QTest::newRow("Up in Ed_db10") << u"Ed_db10"_s << int(Qt::Key_Up) << u"Ed_db6"_s;
    }

    void keysMoveTheFocus() {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(QString, to);
        QVERIFY(open(u"MySQL"_s, QString()));
        fillRequired(); // a save would go through, yet Enter in a field never saves
        field(from)->setFocus();
        // Makes sure of the starting point, as a focus that never arrived would make the result
        // below meaningless.
        QCOMPARE(focusName(*m_dialog), from);

        QTest::keyClick(field(from), Qt::Key(key));

        QCOMPARE(focusName(*m_dialog), to);
        verifyStillOpen();
        QVERIFY(!QFile::exists(profilePath()));
        QVERIFY(m_prompts->shown().isEmpty());
    }

    // The counterpart of keysMoveTheFocus(): with the focus on the button itself Return does press
    // it, even though controlsAsDesigned() requires it to be neither default nor auto-default.
    void enterPressesTheFocusedButton() {
        QVERIFY(open(u"MySQL"_s, QString()));
        fillRequired();
        m_dialog->bt_execute->setFocus();
        QTest::keyClick(m_dialog->bt_execute, Qt::Key_Return);
        QVERIFY(m_dialog->Saved);
        QVERIFY(!m_dialog->isVisible());
        QCOMPARE(HostProfileFile(profilePath()).ReadString(u"dev"_s, u"hostName"_s, QString()), u"db01"_s);
    }

    void tabOrder_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("expected");
        // Sixteen stops, one for each field and button, starting after Ed_entry and ending back on
        // it. In the right column the order goes from Ed_db6 to Ed_db10 and then up to Ed_db7.
        const QStringList forward{u"Ed_host"_s, u"Ed_user"_s, u"Ed_pass"_s,    u"Ed_db1"_s,
                                  u"Ed_db2"_s,  u"Ed_db3"_s,  u"Ed_db4"_s,     u"Ed_db5"_s,
                                  u"Ed_db6"_s,  u"Ed_db10"_s, u"Ed_db9"_s,     u"Ed_db8"_s,
                                  u"Ed_db7"_s,  u"bt_test"_s, u"bt_execute"_s, u"Ed_entry"_s};
        // Skips the closing Ed_entry and reverses the rest, so the list runs from bt_execute to
        // Ed_host; Ed_entry is then added again as the last stop.
        QStringList backward(forward.crbegin() + 1, forward.crend());
        backward.append(u"Ed_entry"_s);
        QTest::newRow("Tab") << int(Qt::Key_Tab) << forward;
        QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << backward;
    }

    void tabOrder() {
        QFETCH(int, key);
        QFETCH(QStringList, expected);
        QVERIFY(open(u"MySQL"_s, QString()));
        QCOMPARE(focusName(*m_dialog), u"Ed_entry"_s);
        QStringList visited;
        for (qsizetype i = 0; i < expected.size(); ++i) {
            // The key goes to whichever widget has the focus now, so each press carries on from
            // where the last one ended.
            QTest::keyClick(m_dialog->focusWidget(), Qt::Key(key));
            visited.append(focusName(*m_dialog));
        }
        QCOMPARE(visited, expected);
    }

    void failedWriteKeepsTheDialogOpen() {
        // A directory path whose parent is a regular file can never be written.
        const QString blocker = m_dir->filePath(u"blocker"_s);
        writeText(blocker, "not a directory");
        // Passed to open() in place of exeDir(), with the same closing slash.
        const QString dir = blocker + u'/';
        QVERIFY(open(u"MySQL"_s, QString(), dir));
        fillRequired();

        QTest::mouseClick(m_dialog->bt_execute, Qt::LeftButton);

        // Built with PathFor from the same folder, so the expected message names the very file the
        // dialog tried to write.
        const QString path = QDir::toNativeSeparators(HostProfileFile::PathFor(dir, u"MySQL"_s));
        QCOMPARE(m_prompts->shown().size(), 1);
        // An ApplicationError and not a Warning: the input passed the checks, and the failure came
        // later, from the write itself.
        QCOMPARE(m_prompts->shown().front().kind, RecordingPrompts::Kind::ApplicationError);
        QCOMPARE(m_prompts->shown().front().text, path + u" に書き込めません."_s);
        verifyStillOpen();
        // The typed values are still there, so the user can try again without entering them anew.
        QCOMPARE(m_dialog->Ed_host->text(), u"db01"_s);
    }
};

// The dialog is a real widget and gets real focus, so a QApplication is needed here too.
QTEST_MAIN(TestHostDialog)
#include "tst_hostdialog.moc"
