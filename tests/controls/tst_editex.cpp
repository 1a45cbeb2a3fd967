/*
 * Drives TEditEx fields with synthetic key, input-method, menu and focus events in a shown, active
 * window, and checks the text, palette, focus and signals that result. The key-moving cases share
 * one builder, makeMovingWindow(), while the others lay out their own fields. Several cases run
 * the same steps on a field with the setting off or on a plain QLineEdit, to show that the setting
 * makes the difference. Number formatting follows the process-wide default locale, so that locale
 * is fixed before the first case and put back after each one. A window has to be active before
 * focus can be checked, which is why showActive() comes before the focus steps.
 */
#include "EditEx.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMetaProperty>
#include <QPalette>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

using namespace Qt::StringLiterals;

namespace corvane {
namespace {

using TAlignment = TEditEx::TAlignment;

// Stands for a focus colour in the tests. It has to differ from the normal background, or the
// colour checks would prove nothing; focusColorAlternates() checks that it does.
const QColor Aqua(0, 255, 255);

// A window that records the keys its children leave unhandled.
class Window final : public QWidget {
public:
    // The layout installs itself on its parent, so layout() in add() is never null.
    Window() { new QVBoxLayout(this); }

    // The window owns the new widget. The object name is what findChild() and focusName() work
    // with, and the order of the calls sets the initial tab order.
    template <typename W> W *add(const QString &name) {
        auto *widget = new W(this);
        widget->setObjectName(name);
        layout()->addWidget(widget);
        return widget;
    }

    // Call this before checking focus: QApplication::focusWidget() reports a widget only in the
    // active window. It returns false when activation times out, so callers wrap it in QVERIFY.
    bool showActive() {
        show();
        activateWindow();
        return QTest::qWaitForWindowActive(this);
    }

    // Key codes of the presses that came up from a child, oldest first. Nothing clears the list by
    // itself, so a test that presses keys more than once clears it in between.
    QList<int> keysReached;

protected:
    void keyPressEvent(QKeyEvent *event) override {
        keysReached.append(event->key());
        QWidget::keyPressEvent(event);
    }
};

// Reads the palette's active group, not painted pixels, so the answer does not depend on a
// repaint.
QColor background(const QWidget &widget) {
    return widget.palette().color(QPalette::Active, QPalette::Base);
}

// The window of the focus-moving cases: the tab order differs from the layout
// order, and a disabled and a hidden field lie in it.
//   layout: label, Ed_a, Ed_off (disabled), bt_mid, Ed_c, Ed_b, Ed_hidden
//   tab order: Ed_a, [Ed_off], bt_mid, Ed_b, Ed_c, [Ed_hidden]
std::unique_ptr<Window> makeMovingWindow() {
    auto window = std::make_unique<Window>();
    window->add<QLabel>(u"label"_s)->setText(u"label"_s);
    const QStringList names{u"Ed_a"_s, u"Ed_off"_s, u"bt_mid"_s, u"Ed_c"_s, u"Ed_b"_s, u"Ed_hidden"_s};
    for (const QString &name : names) {
        // The policy is set explicitly so that the button is a tab stop whatever the style
        // prefers.
        if (name.startsWith(u"Ed_"))
            window->add<TEditEx>(name)->setKeyMove(true);
        else
            window->add<QPushButton>(name)->setFocusPolicy(Qt::StrongFocus);
    }
    // Widgets start in creation order, which puts Ed_c before Ed_b. The first call moves Ed_b
    // directly behind bt_mid, and the second keeps Ed_c directly behind Ed_b, with Ed_hidden still
    // last.
    auto *edB = window->findChild<TEditEx *>(u"Ed_b"_s);
    QWidget::setTabOrder(window->findChild<QWidget *>(u"bt_mid"_s), edB);
    QWidget::setTabOrder(edB, window->findChild<QWidget *>(u"Ed_c"_s));
    window->findChild<QWidget *>(u"Ed_off"_s)->setEnabled(false);
    // A child hidden explicitly stays hidden when its window is shown later, so this can be done
    // before showActive().
    window->findChild<QWidget *>(u"Ed_hidden"_s)->setVisible(false);
    return window;
}

// The placeholder keeps "no focus at all" apart from a focused widget that has no object name.
QString focusName() {
    const QWidget *focus = QApplication::focusWidget();
    return focus ? focus->objectName() : u"(none)"_s;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once per row.
class EditExTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void propertyDefaults_data();
    void propertyDefaults();
    void focusColorAlternates();
    void laterBackgroundShowsUntilFirstFocusLoss();
    void settingsOnlyStored();

    void keyMoveOffLeavesKeysToBase_data();
    void keyMoveOffLeavesKeysToBase();
    void keyMoveOnMovesFocus_data();
    void keyMoveOnMovesFocus();
    void keyMoveStepsLikeTab_data();
    void keyMoveStepsLikeTab();
    void keyMoveKeyStillReachesBase();

    void numericTyping_data();
    void numericTyping();
    void numericBackspaceAndDelete();
    void numericMenuPasteNotFiltered();
    void numericControlCharactersDiscarded_data();
    void numericControlCharactersDiscarded();
    void numericInputMethodCommitFiltered();
    void numericFocusRoundTrip_data();
    void numericFocusRoundTrip();
    void numericEnterFormatsBeforeReturnPressed();
    void contextMenuKeepsFieldAsFocused();

    void textAlign_data();
    void textAlign();
};

// Expected texts such as "1,234" need a comma as the group separator, whatever locale the machine
// uses.
void EditExTest::initTestCase() {
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
}

// Runs after each data row, even a failed one, so the locale that numericFocusRoundTrip() sets
// cannot leak into a later case.
void EditExTest::cleanup() {
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
}

void EditExTest::propertyDefaults_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("KeyMove") << u"KeyMove"_s << QVariant(false);
    QTest::newRow("Numeric") << u"Numeric"_s << QVariant(false);
    QTest::newRow("Few") << u"Few"_s << QVariant(false);
    QTest::newRow("FewFig") << u"FewFig"_s << QVariant(0);
    // The expected colour comes from a plain QLineEdit, so the row holds under any theme.
    QTest::newRow("FocusColor") << u"FocusColor"_s
                                << QVariant(QLineEdit().palette().color(QPalette::Active, QPalette::Base));
    QTest::newRow("TextAlign") << u"TextAlign"_s << QVariant::fromValue(TAlignment::taLeftJustify);
}

void EditExTest::propertyDefaults() {
    QFETCH(QString, name);
    QFETCH(QVariant, expected);

    const QMetaObject &meta = TEditEx::staticMetaObject;
    const int index = meta.indexOfProperty(name.toLatin1().constData());
    // Indexes below propertyOffset() belong to the base classes, so this demands that TEditEx
    // declares the property itself. An unknown name gives -1 and fails here too.
    QVERIFY2(index >= meta.propertyOffset(), qPrintable(name));
    QVERIFY(meta.property(index).isWritable());

    TEditEx edit;
    QCOMPARE(edit.property(name.toLatin1().constData()), expected);
}

void EditExTest::focusColorAlternates() {
    Window window;
    auto *first = window.add<TEditEx>(u"first"_s);
    auto *second = window.add<TEditEx>(u"second"_s);
    first->setFocusColor(Aqua);
    // Read after setFocusColor(), so the checks below also show that setting the focus colour
    // leaves the normal colour alone.
    const QColor normal = first->normalColor();
    QCOMPARE(normal, QLineEdit().palette().color(QPalette::Active, QPalette::Base));
    QVERIFY(normal != Aqua);
    QCOMPARE(background(*first), normal);

    QVERIFY(window.showActive());
    // The second round shows that gaining the focus again does not make Aqua the remembered normal
    // colour.
    for (int round = 0; round < 2; ++round) {
        first->setFocus(Qt::TabFocusReason);
        QCOMPARE(background(*first), Aqua);
        second->setFocus(Qt::TabFocusReason);
        QCOMPARE(background(*first), normal);
    }
    // A field whose focus colour was never set keeps the window colour.
    QCOMPARE(background(*second), normal);
}

// Losing the focus brings back normalColor(), not the Base colour the palette had before. The
// background goes from red to Aqua on focus, and then to the normal colour, so the red does not
// return.
void EditExTest::laterBackgroundShowsUntilFirstFocusLoss() {
    Window window;
    // First in the tab order, so it takes the focus when the window shows.
    auto *other = window.add<TEditEx>(u"other"_s);
    auto *field = window.add<TEditEx>(u"field"_s);
    const QColor normal = field->normalColor();
    QPalette designed = field->palette();
    designed.setColor(QPalette::Base, Qt::red);
    field->setPalette(designed);
    field->setFocusColor(Aqua);
    QVERIFY(window.showActive());

    other->setFocus();
    QCOMPARE(background(*field), QColor(Qt::red));
    field->setFocus();
    QCOMPARE(background(*field), Aqua);
    other->setFocus();
    QCOMPARE(background(*field), normal);
    QCOMPARE(field->normalColor(), normal);
}

void EditExTest::settingsOnlyStored() {
    Window window;
    auto *field = window.add<TEditEx>(u"field"_s);
    auto *other = window.add<TEditEx>(u"other"_s);
    QVERIFY(window.showActive());
    field->setFocus();
    field->setText(u"1234"_s);

    // Neither the colour nor the text changes while the focus stays.
    field->setFocusColor(Aqua);
    // Setting Numeric formats nothing by itself; the focus changes do. "1234" stays as it is here,
    // becomes "1,234" when the other field takes the focus, and is "1234" again when the focus
    // returns.
    field->setNumeric(true);
    QVERIFY(background(*field) != Aqua);
    QCOMPARE(field->text(), u"1234"_s);

    other->setFocus();
    QCOMPARE(field->text(), u"1,234"_s);
    field->setFocus();
    QCOMPARE(background(*field), Aqua);
    QCOMPARE(field->text(), u"1234"_s);
}

// These are the keys that move the focus once KeyMove is on.
void EditExTest::keyMoveOffLeavesKeysToBase_data() {
    QTest::addColumn<Qt::Key>("key");
    QTest::newRow("Return") << Qt::Key_Return;
    QTest::newRow("Enter") << Qt::Key_Enter;
    QTest::newRow("Up") << Qt::Key_Up;
    QTest::newRow("Down") << Qt::Key_Down;
}

// Without KeyMove the field does what a plain QLineEdit does with the key.
void EditExTest::keyMoveOffLeavesKeysToBase() {
    QFETCH(Qt::Key, key);

    Window window;
    auto *field = window.add<TEditEx>(u"field"_s);
    auto *plain = window.add<QLineEdit>(u"plain"_s);
    window.add<QLineEdit>(u"after"_s);
    QVERIFY(window.showActive());

    struct Outcome {
        QString focus;
        QList<int> keysReached;
        qsizetype returnPressed;
        QString text;
    };
    // Runs identical steps on either edit. The key record belongs to the shared window, so it is
    // cleared for each run, and the spy is created last so that it counts only this key.
    const auto press = [&](QLineEdit *edit) {
        edit->setText(u"abc"_s);
        edit->setCursorPosition(1);
        edit->setFocus();
        window.keysReached.clear();
        QSignalSpy returnPressed(edit, &QLineEdit::returnPressed);
        QTest::keyClick(edit, key);
        return Outcome{focusName(), window.keysReached, returnPressed.count(), edit->text()};
    };

    const Outcome ours = press(field);
    const Outcome base = press(plain);
    // The focus is compared with fixed names because each edit has to keep it; the other results
    // only have to match each other.
    QCOMPARE(ours.focus, u"field"_s);
    QCOMPARE(base.focus, u"plain"_s);
    QCOMPARE(ours.keysReached, base.keysReached);
    QCOMPARE(ours.returnPressed, base.returnPressed);
    QCOMPARE(ours.text, base.text);
}

void EditExTest::keyMoveOnMovesFocus_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("Return skips disabled") << u"Ed_a"_s << Qt::Key_Return << u"bt_mid"_s;
    QTest::newRow("Enter skips disabled") << u"Ed_a"_s << Qt::Key_Enter << u"bt_mid"_s;
    QTest::newRow("Down skips disabled") << u"Ed_a"_s << Qt::Key_Down << u"bt_mid"_s;
    QTest::newRow("Return follows tab order") << u"Ed_b"_s << Qt::Key_Return << u"Ed_c"_s;
    QTest::newRow("Up follows tab order") << u"Ed_c"_s << Qt::Key_Up << u"Ed_b"_s;
    QTest::newRow("Up skips disabled") << u"Ed_b"_s << Qt::Key_Up << u"bt_mid"_s;
    // From Ed_c the next stop would be Ed_hidden, which is skipped. The search then wraps past the
    // label, which takes no focus, and ends at Ed_a. Up from Ed_a makes the same trip backwards
    // and lands on Ed_c.
    QTest::newRow("Return in last wraps") << u"Ed_c"_s << Qt::Key_Return << u"Ed_a"_s;
    QTest::newRow("Down in last wraps") << u"Ed_c"_s << Qt::Key_Down << u"Ed_a"_s;
    QTest::newRow("Up in first wraps") << u"Ed_a"_s << Qt::Key_Up << u"Ed_c"_s;
}

void EditExTest::keyMoveOnMovesFocus() {
    QFETCH(QString, start);
    QFETCH(Qt::Key, key);
    QFETCH(QString, expected);

    const auto window = makeMovingWindow();
    QVERIFY(window->showActive());
    auto *field = window->findChild<TEditEx *>(start);
    field->setFocus();
    QCOMPARE(focusName(), start);

    QTest::keyClick(field, key);
    QCOMPARE(focusName(), expected);
    // The key was handled where it was pressed; the window never saw it.
    QCOMPARE(window->keysReached, QList<int>());
}

void EditExTest::keyMoveStepsLikeTab_data() {
    QTest::addColumn<QString>("start");
    QTest::newRow("Ed_a") << u"Ed_a"_s;
    QTest::newRow("Ed_b") << u"Ed_b"_s;
    QTest::newRow("Ed_c") << u"Ed_c"_s;
}

void EditExTest::keyMoveStepsLikeTab() {
    QFETCH(QString, start);

    const auto window = makeMovingWindow();
    QVERIFY(window->showActive());
    auto *field = window->findChild<TEditEx *>(start);
    // Puts the focus back on the start field before each key, so the two landings in a comparison
    // do not depend on which is evaluated first. From Ed_b, for example, Down and Tab both give
    // Ed_c.
    const auto landing = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        field->setFocus();
        QTest::keyClick(field, key, modifiers);
        return focusName();
    };

    QCOMPARE(landing(Qt::Key_Down, Qt::NoModifier), landing(Qt::Key_Tab, Qt::NoModifier));
    // Shift+Tab arrives as Key_Backtab with Shift held, so the reference key is sent that way.
    QCOMPARE(landing(Qt::Key_Up, Qt::NoModifier), landing(Qt::Key_Backtab, Qt::ShiftModifier));
}

// After moving the focus, the key still goes through QLineEdit's own handling,
// where Enter emits returnPressed().
void EditExTest::keyMoveKeyStillReachesBase() {
    const auto window = makeMovingWindow();
    QVERIFY(window->showActive());
    auto *field = window->findChild<TEditEx *>(u"Ed_b"_s);
    QSignalSpy returnPressed(field, &QLineEdit::returnPressed);

    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(focusName(), u"Ed_c"_s);
    QCOMPARE(returnPressed.count(), 1);

    // The first key left the focus on Ed_c, so the field needs it back before the next one. The
    // spy keeps counting, which is why the second check expects 2.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(focusName(), u"Ed_c"_s);
    QCOMPARE(returnPressed.count(), 2);
}

void EditExTest::numericTyping_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");

    QTest::newRow("letters between digits") << u"a1b2"_s << u"12"_s;
    QTest::newRow("minus and point kept") << u"-1.5x"_s << u"-1.5"_s;
    QTest::newRow("space and comma dropped") << u" 1,000 "_s << u"1000"_s;
    QTest::newRow("shifted letters dropped") << u"A9Z"_s << u"9"_s;
    QTest::newRow("full-width digits dropped") << u"\uff11\uff122"_s << u"2"_s;
}

void EditExTest::numericTyping() {
    QFETCH(QString, typed);
    QFETCH(QString, expected);

    Window window;
    auto *field = window.add<TEditEx>(u"field"_s);
    auto *plain = window.add<TEditEx>(u"plain"_s);
    field->setNumeric(true);
    QVERIFY(window.showActive());

    // Sends one event per character with an unknown key code, so only the text of the event can
    // decide whether it is kept. The plain field shows that the same events do type everything
    // when Numeric is off.
    const auto type = [&](TEditEx *edit) {
        edit->setFocus();
        for (const QChar ch : typed) {
            const Qt::KeyboardModifiers modifiers = ch.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), modifiers);
        }
        return edit->text();
    };
    QCOMPARE(type(field), expected);
    QCOMPARE(type(plain), typed);
}

void EditExTest::numericBackspaceAndDelete() {
    Window window;
    auto *field = window.add<TEditEx>(u"field"_s);
    auto *plain = window.add<TEditEx>(u"plain"_s);
    field->setNumeric(true);
    QVERIFY(window.showActive());

    // In the numeric field Backspace changes nothing, while Home and Delete still work: "123"
    // stays and then loses its first digit, giving "23". The plain field goes from "123" to "12"
    // to "2".
    for (auto *edit : {field, plain}) {
        edit->setFocus();
        edit->setText(u"123"_s);
        edit->setCursorPosition(3);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClick(edit, Qt::Key_Home);
        QTest::keyClick(edit, Qt::Key_Delete);
    }
    QCOMPARE(field->text(), u"23"_s);
    QCOMPARE(plain->text(), u"2"_s);
}

// The context menu's Paste and the key-down Shift+Insert put the clipboard in
// unfiltered; the next focus loss turns it into a number.
void EditExTest::numericMenuPasteNotFiltered() {
    Window window;
    auto *field = window.add<TEditEx>(u"field"_s);
    auto *other = window.add<TEditEx>(u"other"_s);
    field->setNumeric(true);
    QVERIFY(window.showActive());
    field->setFocus();

    // The clipboard is filled before the menu is made, because QLineEdit decides whether Paste is
    // enabled when it creates the menu. The text holds a letter and a comma, both of which typing
    // would drop.
    QApplication::clipboard()->setText(u"a1,2"_s);
    // The caller owns the menu that createStandardContextMenu() returns.
    const std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
    QAction *paste = nullptr;
    // Only the start of the text is compared, since a shortcut may follow the label.
    for (QAction *action : menu->actions()) {
        if (action->text().startsWith(u"&Paste"))
            paste = action;
    }
    QVERIFY(paste);
    QVERIFY(paste->isEnabled());
    paste->trigger();
    QCOMPARE(field->text(), u"a1,2"_s);
    // The cursor stands behind the first paste, so the second one is appended. On focus loss the
    // letters and commas go, which leaves 1212, shown as "1,212".
    QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(field->text(), u"a1,2a1,2"_s);
    other->setFocus();
    QCOMPARE(field->text(), u"1,212"_s);
}

void EditExTest::numericControlCharactersDiscarded_data() {
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    // The character as a platform may deliver it; empty: as QTest makes it.
    QTest::addColumn<QString>("text");
    // A plain field holding "1234" with "12" selected, the clipboard "9".
    QTest::addColumn<QString>("plainText");
    QTest::addColumn<QString>("plainClipboard");

    // Ctrl with a letter gives the character numbered by the letter's place in the alphabet: V is
    // the 22nd and X the 24th, hex 16 and 18 in the last two rows.
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    QTest::newRow("Ctrl+V pastes") << Qt::Key_V << ctrl << QString() << u"934"_s << u"9"_s;
    QTest::newRow("Ctrl+C copies") << Qt::Key_C << ctrl << QString() << u"1234"_s << u"12"_s;
    QTest::newRow("Ctrl+X cuts") << Qt::Key_X << ctrl << QString() << u"34"_s << u"12"_s;
    // Only the typed 4 is undone, which turns "1234" back into "123".
    QTest::newRow("Ctrl+Z undoes") << Qt::Key_Z << ctrl << QString() << u"123"_s << u"9"_s;
    QTest::newRow("Ctrl+V as character 22") << Qt::Key_V << ctrl << u"\x16"_s << u"934"_s << u"9"_s;
    QTest::newRow("Ctrl+X as character 24") << Qt::Key_X << ctrl << u"\x18"_s << u"34"_s << u"12"_s;
}

// A key that types a control character never reaches the base edit in numeric
// mode: it neither edits the text nor touches the clipboard, and it goes no
// further. A plain field does what the key says.
void EditExTest::numericControlCharactersDiscarded() {
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, text);
    QFETCH(QString, plainText);
    QFETCH(QString, plainClipboard);

    Window window;
    auto *field = window.add<TEditEx>(u"field"_s);
    auto *plain = window.add<TEditEx>(u"plain"_s);
    field->setNumeric(true);
    QVERIFY(window.showActive());

    struct Outcome {
        QString text;
        QString clipboard;
        QList<int> keysReached;
    };
    const auto press = [&](TEditEx *edit) {
        edit->setFocus();
        // setText() clears the undo history, so the 4 typed next is the one step that Ctrl+Z can
        // take back. The selection and the clipboard are set after it, because typing would
        // replace a selection and an earlier run may have changed the clipboard.
        edit->setText(u"123"_s);
        edit->setCursorPosition(3);
        QTest::keyClick(edit, Qt::Key_4);
        edit->setSelection(0, 2);
        QApplication::clipboard()->setText(u"9"_s);
        window.keysReached.clear();
        if (text.isEmpty())
            QTest::keyClick(edit, key, modifiers);
        else
            QTest::sendKeyEvent(QTest::Click, edit, key, text, modifiers);
        return Outcome{edit->text(), QApplication::clipboard()->text(), window.keysReached};
    };

    const Outcome base = press(plain);
    QCOMPARE(base.text, plainText);
    QCOMPARE(base.clipboard, plainClipboard);

    const Outcome numeric = press(field);
    QCOMPARE(numeric.text, u"1234"_s);
    QCOMPARE(numeric.clipboard, u"9"_s);
    // QTest presses the modifier keys too; those go up to the window in both.
    QVERIFY(!numeric.keysReached.contains(key));
    // The "12" selected by press() is still selected, so the key did not even move the cursor.
    QCOMPARE(field->selectedText(), u"12"_s);
}

void EditExTest::numericInputMethodCommitFiltered() {
    Window window;
    auto *field = window.add<TEditEx>(u"field"_s);
    field->setNumeric(true);
    QVERIFY(window.showActive());
    field->setFocus();

    QInputMethodEvent commit;
    // The commit arrives as one string but is filtered character by character: the full-width
    // digit, the space, the letter and the kanji go, and "2.5" is left.
    commit.setCommitString(u"\uff11 2a.5\u5186"_s);
    QApplication::sendEvent(field, &commit);
    QCOMPARE(field->text(), u"2.5"_s);

    // Numeric is turned off while the field keeps the focus, so "2.5" is not reformatted and the
    // kanji is simply appended.
    field->setNumeric(false);
    QInputMethodEvent plainCommit;
    plainCommit.setCommitString(u"\u5186"_s);
    QApplication::sendEvent(field, &plainCommit);
    QCOMPARE(field->text(), u"2.5\u5186"_s);
}

void EditExTest::numericFocusRoundTrip_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("initial");
    QTest::addColumn<bool>("few");
    QTest::addColumn<int>("fewFig");
    QTest::addColumn<QString>("focused");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("focusedAgain");

    const QLocale ja(QLocale::Japanese, QLocale::Japan);
    QTest::newRow("grouped") << ja << u"1,234,567"_s << false << 0 << u"1234567"_s << u"1,234,567"_s
                             << u"1234567"_s;
    QTest::newRow("plain digits") << ja << u"1234567"_s << false << 0 << u"1234567"_s << u"1,234,567"_s
                                  << u"1234567"_s;
    // The focus loss pads to two decimals, and the next focus removes only the group separator, so
    // the added zero stays in the edit text.
    QTest::newRow("Few 2") << ja << u"1234.5"_s << true << 2 << u"1234.5"_s << u"1,234.50"_s << u"1234.50"_s;
    QTest::newRow("empty") << ja << QString() << false << 0 << QString() << u"0"_s << u"0"_s;
    // Each character passes the typing filter, but together they are no number, so the focus loss
    // shows 0 and the typed text is gone.
    QTest::newRow("minus inside") << ja << u"1-2"_s << false << 0 << u"1-2"_s << u"0"_s << u"0"_s;
    // This is above 9223372036854775807, the largest signed 64-bit integer, and it becomes 0
    // rather than being cut to a limit.
    QTest::newRow("twenty digits") << ja << u"12345678901234567890"_s << false << 0
                                   << u"12345678901234567890"_s << u"0"_s << u"0"_s;
    // With Few off no decimals are shown, and -2.5 rounds to -3, not to -2.
    QTest::newRow("rounded half away from zero")
        << ja << u"-2.5"_s << false << 0 << u"-2.5"_s << u"-3"_s << u"-3"_s;
    // The Swiss locale groups with U+2019 instead of a comma. The third decimal is rounded away,
    // and taking the separators out again gives "1234567.89".
    QTest::newRow("Swiss separators")
        << QLocale(QLocale::German, QLocale::Switzerland) << u"1234567.891"_s << true << 2 << u"1234567.891"_s
        << u"1\u2019234\u2019567.89"_s << u"1234567.89"_s;
}

void EditExTest::numericFocusRoundTrip() {
    QFETCH(QLocale, locale);
    QFETCH(QString, initial);
    QFETCH(bool, few);
    QFETCH(int, fewFig);
    QFETCH(QString, focused);
    QFETCH(QString, shown);
    QFETCH(QString, focusedAgain);

    QLocale::setDefault(locale);
    Window window;
    auto *field = window.add<TEditEx>(u"field"_s);
    auto *other = window.add<TEditEx>(u"other"_s);
    field->setNumeric(true);
    field->setFew(few);
    field->setFewFig(fewFig);
    QVERIFY(window.showActive());
    // The field comes first in the tab order and may already have the focus. Moving it away first
    // means the text is set in an unfocused field, and the setFocus() below is a real focus gain
    // that converts it.
    other->setFocus();
    field->setText(initial);

    field->setFocus();
    QCOMPARE(field->text(), focused);
    other->setFocus();
    QCOMPARE(field->text(), shown);
    field->setFocus();
    QCOMPARE(field->text(), focusedAgain);
}

// Enter in a numeric field moves on first, so the base's returnPressed()
// already sees the formatted value.
void EditExTest::numericEnterFormatsBeforeReturnPressed() {
    const auto window = makeMovingWindow();
    QVERIFY(window->showActive());
    auto *field = window->findChild<TEditEx *>(u"Ed_a"_s);
    field->setNumeric(true);
    field->setFocus();
    QTest::keyClicks(field, u"12345"_s);

    // The text is recorded inside the signal, because after keyClick() it would look formatted
    // even if returnPressed() had come first.
    QString textAtReturn;
    QObject::connect(field, &QLineEdit::returnPressed, field, [&] { textAtReturn = field->text(); });
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(focusName(), u"bt_mid"_s);
    QCOMPARE(textAtReturn, u"12,345"_s);
}

// A pop-up menu (the context menu with Paste) borrows the focus only while it
// is open: the field keeps its edit text and its focus colour through it.
void EditExTest::contextMenuKeepsFieldAsFocused() {
    Window window;
    auto *field = window.add<TEditEx>(u"field"_s);
    field->setNumeric(true);
    field->setFocusColor(Aqua);
    QVERIFY(window.showActive());
    field->setFocus();
    // Set while the field has the focus, so it stays unformatted. An ordinary focus loss would
    // turn it into "1,234", which is how the checks below would notice one.
    field->setText(u"1234"_s);

    QMenu menu(field);
    menu.addAction(u"item"_s);
    // popup() returns at once, whereas exec() would block until the menu closed and leave no
    // chance to look at the field.
    menu.popup(field->mapToGlobal(QPoint()));
    QVERIFY(menu.isVisible());
    QCOMPARE(field->text(), u"1234"_s);
    QCOMPARE(background(*field), Aqua);

    menu.close();
    QCOMPARE(QApplication::focusWidget(), field);
    QCOMPARE(field->text(), u"1234"_s);
    QCOMPARE(background(*field), Aqua);
}

void EditExTest::textAlign_data() {
    QTest::addColumn<TAlignment>("before");
    QTest::addColumn<TAlignment>("align");
    QTest::addColumn<Qt::Alignment>("expected");

    QTest::newRow("right") << TAlignment::taLeftJustify << TAlignment::taRightJustify
                           << Qt::Alignment(Qt::AlignRight);
    QTest::newRow("centre") << TAlignment::taRightJustify << TAlignment::taCenter
                            << Qt::Alignment(Qt::AlignHCenter);
    QTest::newRow("left") << TAlignment::taCenter << TAlignment::taLeftJustify
                          << Qt::Alignment(Qt::AlignLeft);
    // The property already holds this value, so the row fails if the setter returns early on an
    // unchanged value and leaves the alignment that textAlign() sets directly.
    QTest::newRow("same value again")
        << TAlignment::taRightJustify << TAlignment::taRightJustify << Qt::Alignment(Qt::AlignRight);
}

void EditExTest::textAlign() {
    QFETCH(TAlignment, before);
    QFETCH(TAlignment, align);
    QFETCH(Qt::Alignment, expected);

    Window window;
    auto *field = window.add<TEditEx>(u"field"_s);
    field->setTextAlign(before);
    field->setText(u"1,234 abc"_s);
    QVERIFY(window.showActive());
    // Changed behind the property's back: the next assignment applies anyway.
    field->setAlignment(Qt::AlignJustify | Qt::AlignVCenter);

    // setProperty() returns true only for a declared property that took the value; for an unknown
    // name it would add a dynamic property and return false.
    QVERIFY(field->setProperty("TextAlign", QVariant::fromValue(align)));
    QCOMPARE(field->textAlign(), align);
    QCOMPARE(field->alignment() & Qt::AlignHorizontal_Mask, expected);
    // Only the horizontal part may change, so the vertical centring set above has to survive.
    QCOMPARE(field->alignment() & Qt::AlignVertical_Mask, Qt::Alignment(Qt::AlignVCenter));
    QCOMPARE(field->text(), u"1,234 abc"_s);
}

} // namespace corvane

// Creates the QApplication that widgets need and runs the slots. The moc file is included below
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(corvane::EditExTest)
#include "tst_editex.moc"
