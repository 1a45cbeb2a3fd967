#include "QtUserPrompts.h"
#include "TestWidgets.h"
#include "WindowInputBlock.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

using namespace corvane;
using namespace corvane::test;

// The block that keeps a window from taking commands while an operation runs,
// on a plain window: its own input is dropped, other windows answer.
class TestWindowInputBlock final : public QObject {
    Q_OBJECT

private:
    // A window with a button and an F9 action, as the main window has.
    struct Window {
        Window() {
            auto *layout = new QVBoxLayout(&widget);
            button = new QPushButton(u"更新"_s, &widget);
            layout->addWidget(button);
            action = new QAction(&widget);
            action->setShortcut(Qt::Key_F9);
            action->setShortcutContext(Qt::WindowShortcut);
            widget.addAction(action);
            widget.show();
        }
        QWidget widget;
        QPushButton *button = nullptr;
        QAction *action = nullptr;
    };

private slots:
    void windowInputIsDroppedNotReplayed() {
        Window window;
        QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
        QSignalSpy clicks(window.button, &QPushButton::clicked);
        QSignalSpy shortcuts(window.action, &QAction::triggered);
        {
            const WindowInputBlock block(window.widget);
            QTest::mouseClick(window.button, Qt::LeftButton);
            QTest::keyClick(window.button, Qt::Key_F9);
            // Input queued now arrives while the block ends.
            QCoreApplication::postEvent(
                window.button, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, u" "_s));
            QCoreApplication::postEvent(
                window.button, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, u" "_s));
        }
        QTest::qWait(50);
        QCOMPARE(clicks.count(), 0);
        QCOMPARE(shortcuts.count(), 0);

        // Afterwards the window takes input as before.
        QTest::mouseClick(window.button, Qt::LeftButton);
        QTest::keyClick(window.button, Qt::Key_F9);
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(shortcuts.count(), 1);
    }

    // The progress dialog is another window: its cancel acts during the block.
    void progressCancelStillActs() {
        Window window;
        QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
        const WindowInputBlock block(window.widget);
        QtUserPrompts prompts;
        prompts.setProgressThreshold(0);
        const std::unique_ptr<ProgressReport> report = prompts.progress(u"読み込んでいます"_s, 100);
        QVERIFY(report->advance(10));
        QProgressDialog *dialog = visibleProgressDialog();
        QVERIFY(dialog);
        QPushButton *cancel = dialog->findChild<QPushButton *>();
        QVERIFY(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTest::qWait(60);
        QVERIFY(!report->advance(20));
    }

    // A close request waits for the block to end, then closes the window.
    void closeWaitsForTheEnd() {
        Window window;
        QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
        {
            const WindowInputBlock block(window.widget);
            QVERIFY(!window.widget.close());
            QVERIFY(window.widget.isVisible());
        }
        QTRY_VERIFY(!window.widget.isVisible());
    }
};

QTEST_MAIN(TestWindowInputBlock)
#include "tst_window_input_block.moc"
