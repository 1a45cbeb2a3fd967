#include "MainWindow.h"
#include "RecordingPrompts.h"
#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace corvane;
using namespace corvane::test;

// The window's size, place, maximised state and splitters are kept in a
// settings file of their own between runs, and the window always opens with
// its title bar on the screen: at 150 % on a 1280 × 800 screen the designed
// window, centred, used to put its title bar above the top.
class TestWindowGeometry final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    RecordingPrompts m_prompts;

    QString settingsPath() const { return m_dir->filePath(u"corvane.conf"_s); }

    std::unique_ptr<TCorvaneF00> openWindow() {
        const QString folder = m_dir->path() + u'/';
        auto window = std::make_unique<TCorvaneF00>(
            m_prompts, TCorvaneF00::Folders{folder, folder, folder, settingsPath()});
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        QCoreApplication::processEvents(); // the check after the first show
        return window;
    }

    static QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    void framesAreFittedIntoTheAvailableArea_data() {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("fitted");
        // 1280 × 800 at 150 %: 853 × 533 logical pixels less a 30-pixel panel.
        const QRect scaled(0, 0, 853, 503);
        QTest::newRow("designed window centred at 150 %")
            << QRect(22, -45, 808, 596) << scaled << QRect(22, 0, 808, 503);
        QTest::newRow("fits as it is") << QRect(10, 20, 300, 200) << scaled << QRect(10, 20, 300, 200);
        QTest::newRow("off to the right and below")
            << QRect(5000, 3000, 300, 200) << scaled << QRect(553, 303, 300, 200);
        QTest::newRow("off to the left and above")
            << QRect(-900, -700, 300, 200) << scaled << QRect(0, 0, 300, 200);
        QTest::newRow("larger than the screen")
            << QRect(-10, -10, 2000, 1500) << scaled << QRect(0, 0, 853, 503);
        QTest::newRow("second screen's area")
            << QRect(100, 100, 400, 300) << QRect(1920, 0, 1280, 1024) << QRect(1920, 100, 400, 300);
    }
    void framesAreFittedIntoTheAvailableArea() {
        QFETCH(QRect, frame);
        QFETCH(QRect, available);
        QFETCH(QRect, fitted);
        QCOMPARE(FitFrameWithin(frame, available), fitted);
    }

    void settingsLiveInTheUsersConfigurationFolder() {
        qputenv("XDG_CONFIG_HOME", m_dir->path().toUtf8());
        QCOMPARE(WindowSettingsPath(), m_dir->path() + u"/corvane/corvane.conf"_s);
        qunsetenv("XDG_CONFIG_HOME");
    }

    // Without a settings file: the designed client area, centred across.
    void firstStartKeepsTheDesignedSize() {
        const auto window = openWindow();
        QVERIFY(window);
        QCOMPARE(window->size(), QSize(792, 566));
        QVERIFY(available().contains(window->frameGeometry()));
        QVERIFY(qAbs(window->geometry().center().x() - available().center().x()) <= 1);
    }

    void placementIsKeptAcrossRuns() {
        const QRect placed(40, 30, 700, 480);
        {
            const auto window = openWindow();
            QVERIFY(window);
            window->setGeometry(placed);
            window->PageControl1->setCurrentIndex(1); // the query page's splitter laid out
            window->Splitter2->setSizes({120, 300});
            window->Splitter1->setSizes({100, 300});
            QTRY_COMPARE(window->geometry(), placed);
            QVERIFY(window->close());
        }
        QVERIFY(QFile::exists(settingsPath()));
        const auto window = openWindow();
        QVERIFY(window);
        QCOMPARE(window->geometry(), placed);
        window->PageControl1->setCurrentIndex(1);
        QCOMPARE(window->Splitter2->sizes().constFirst(), 120);
        // The hidden page's splitter shares its height out once the page
        // shows: as it was, within rounding.
        QVERIFY2(qAbs(window->Splitter1->sizes().constFirst() - 100) <= 5,
                 qPrintable(QString::number(window->Splitter1->sizes().constFirst())));
        QVERIFY(!window->isMaximized());
    }

    void maximisedIsKept() {
        {
            const auto window = openWindow();
            QVERIFY(window);
            window->showMaximized();
            QTRY_VERIFY(window->isMaximized());
            QVERIFY(window->close());
        }
        const auto window = openWindow();
        QVERIFY(window);
        QVERIFY(window->windowState() & Qt::WindowMaximized);
    }

    // A place kept from a larger or another screen is moved onto this one.
    void keptPlaceOffTheScreenIsMovedOnto_data() {
        QTest::addColumn<QRect>("kept");
        QTest::newRow("far right and below") << QRect(5000, 4000, 600, 400);
        QTest::newRow("above and left") << QRect(-3000, -2000, 600, 400);
        QTest::newRow("larger than the screen") << QRect(-50, -50, 4000, 3000);
    }
    void keptPlaceOffTheScreenIsMovedOnto() {
        QFETCH(QRect, kept);
        {
            QSettings settings(settingsPath(), QSettings::IniFormat);
            settings.setValue(u"MainWindow/geometry"_s, kept);
        }
        const auto window = openWindow();
        QVERIFY(window);
        QVERIFY2(available().contains(window->frameGeometry()),
                 qPrintable(u"%1,%2 %3x%4"_s.arg(window->frameGeometry().x())
                                .arg(window->frameGeometry().y())
                                .arg(window->frameGeometry().width())
                                .arg(window->frameGeometry().height())));
    }
};

QTEST_MAIN(TestWindowGeometry)
#include "tst_window_geometry.moc"
