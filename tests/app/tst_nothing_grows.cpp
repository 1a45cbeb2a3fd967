#include "CheckDone.h"
#include "MainWindowFixture.h"
#include "ScratchDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

using namespace corvane;
using namespace corvane::test;

namespace {

// What a process holds that a day of use must not pile up.
struct Footprint {
    qsizetype descriptors = 0;
    int threads = 0;
    qint64 residentKiB = 0;
};

qint64 statusField(const QByteArray &status, const QByteArray &name) {
    for (const QByteArray &line : status.split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

Footprint footprint() {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = status.readAll();
    return {QDir(u"/proc/self/fd"_s).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size(),
            int(statusField(text, "Threads")), statusField(text, "VmRSS")};
}

// The address sanitizer keeps freed memory in quarantine, so resident memory
// says nothing there; descriptors and threads still do.
constexpr bool residentMemoryIsMeaningful =
#if defined(__SANITIZE_ADDRESS__)
    false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    false;
#else
    true;
#endif
#else
    true;
#endif

// The number of cycles: 1,000 unless the environment asks for another; fewer
// under the address sanitizer, where each cycle is many times slower and only
// descriptors and threads are compared.
int cycleCount() {
    bool ok = false;
    const int wanted = qEnvironmentVariableIntValue("CORVANE_GROWTH_CYCLES", &ok);
    if (ok && wanted > 10)
        return wanted;
    return residentMemoryIsMeaningful ? 1000 : 200;
}

// Lets deferred deletes and queued work of the last cycle finish before measuring.
void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

// Hours of use in a few minutes: the same open, edit, commit cycle and the same
// export again and again must not leave descriptors, threads or memory behind.
class TestNothingGrows final : public QObject, private MainWindowFixture {
    Q_OBJECT

private:
    QString makeTables() {
        QStringList statements;
        for (const QString &table : {u"left_t"_s, u"right_t"_s}) {
            statements.append(
                u"create table %1 (id int not null primary key, label varchar(40))"_s.arg(q(table)));
            for (int id = 1; id <= 20; ++id)
                statements.append(u"insert into %1 values (%2, '行%2')"_s.arg(q(table)).arg(id));
        }
        return m_scratch->execAll(statements);
    }

    // Once after the tenth cycle and once after the last; the figures are
    // printed, as a benchmark prints them, and the comparison is the test.
    void compare(const char *what, const Footprint &tenth, const Footprint &last) {
        qInfo("%s: descriptors %lld -> %lld, threads %d -> %d, resident %lld KiB -> %lld KiB", what,
              qlonglong(tenth.descriptors), qlonglong(last.descriptors), tenth.threads, last.threads,
              tenth.residentKiB, last.residentKiB);
        QVERIFY2(last.descriptors <= tenth.descriptors, what);
        QVERIFY2(last.threads <= tenth.threads, what);
        if (residentMemoryIsMeaningful)
            QVERIFY2(last.residentKiB <= tenth.residentKiB + tenth.residentKiB / 20, what);
    }

private slots:
    void init() {
        QFETCH(ServerKind, kind);
        CORVANE_REQUIRE_SERVER(env, kind);
        CHECK_DONE(openSession(env, [this] { return makeTables(); }));
    }

    void cleanup() { closeSession(); }

    void editCycles_data() { addKindRows(); }
    void editCycles() {
        const int cycles = cycleCount();
        Footprint tenth;
        for (int cycle = 1; cycle <= cycles; ++cycle) {
            // Opening the other table closes the one before.
            QVERIFY(openTable(cycle % 2 ? u"left_t"_s : u"right_t"_s));
            ClientDataSet &data = m_window->SDS1;
            QVERIFY(data.moveTo(cycle % 20));
            QVERIFY(data.setValue(data.fieldIndex(u"label"_s), u"第%1回"_s.arg(cycle)));
            QTest::mouseClick(m_window->bt_commit, Qt::LeftButton);
            QCOMPARE(m_prompts.texts(), QStringList());
            QCOMPARE(data.changeCount(), 0);
            settle();
            if (cycle == 10)
                tenth = footprint();
        }
        compare("open, edit, commit", tenth, footprint());
    }

    void exports_data() { addKindRows(); }
    void exports() {
        QFile::remove(exeDir() + u"corvane.xls"_s);
        QVERIFY(QFile::copy(QStringLiteral(CORVANE_TEMPLATE_FILE), exeDir() + u"corvane.xls"_s));
        QVERIFY(openTable(u"left_t"_s));
        QTemporaryDir out;
        QVERIFY(out.isValid());
        const int cycles = cycleCount();
        Footprint tenth;
        for (int cycle = 1; cycle <= cycles; ++cycle) {
            // Both writers, each replacing its file of the cycle before.
            const bool csv = cycle % 2;
            (csv ? m_window->rb_csv : m_window->rb_2003)->setChecked(true);
            const QString file = out.filePath(csv ? u"left.csv"_s : u"left.xls"_s);
            m_prompts.saveNext(file);
            QTest::mouseClick(m_window->bt_export, Qt::LeftButton);
            QCOMPARE(m_prompts.boxTexts(), QStringList());
            m_prompts.clear();
            QVERIFY(QFile::exists(file));
            settle();
            if (cycle == 10)
                tenth = footprint();
        }
        compare("export", tenth, footprint());
    }
};

QTEST_MAIN(TestNothingGrows)
#include "tst_nothing_grows.moc"
