#include "CorvaneError.h"
#include "FaultInjection.h"
#include "Iconv.h"
#include "IniEncoding.h"
#include "IniFile.h"
#include "TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace corvane;
using namespace Qt::StringLiterals;
using corvane::test::writeBytes;

namespace {

const QString Missing = u"<default>"_s;

QByteArray readBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

QByteArray utf8(const QString &text) {
    return text.toUtf8();
}

QByteArray utf16(const QString &text, QSysInfo::Endian endian) {
    QByteArray bytes = endian == QSysInfo::LittleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (const QChar c : text) {
        const char high = static_cast<char>(c.unicode() >> 8);
        const char low = static_cast<char>(c.unicode() & 0xFF);
        bytes += endian == QSysInfo::LittleEndian ? low : high;
        bytes += endian == QSysInfo::LittleEndian ? high : low;
    }
    return bytes;
}

// CP932 (Shift_JIS) bytes of the fixtures' names, as older tools wrote them.
const QByteArray Honban = "\x96\x7B\x94\xD4";    // 本番
const QByteArray Honbu = "\x96\x7B\x95\x94";     // 本部
const QByteArray Honbanki = Honban + "\x8B\x40"; // 本番機

} // namespace

class TestIniFile final : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath(u"corvane_MySQL.ini"_s);
    }

    void constructionRecordsThePathOnly() {
        const IniFile file(m_path);
        QCOMPARE(file.path(), m_path);
        QVERIFY(!QFile::exists(m_path));
    }

    void readsValues_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        const QByteArray entry = "[dev]\r\nhostName=db01\r\n";
        QTest::newRow("plain key") << entry << u"dev"_s << u"hostName"_s << u"db01"_s;
        QTest::newRow("section other case") << entry << u"DEV"_s << u"hostName"_s << u"db01"_s;
        QTest::newRow("key other case, blanks around =")
            << QByteArray("[dev]\r\nHOSTNAME = db1\r\n") << u"dev"_s << u"hostName"_s << u"db1"_s;
        QTest::newRow("blanks and tabs trimmed")
            << QByteArray("[dev]\r\nk= \t db1 \t \r\n") << u"dev"_s << u"k"_s << u"db1"_s;
        QTest::newRow("inner blanks kept")
            << QByteArray("[dev]\r\nk= a  b \r\n") << u"dev"_s << u"k"_s << u"a  b"_s;
        QTest::newRow("empty value is not the default")
            << QByteArray("[dev]\r\nk=\r\n") << u"dev"_s << u"k"_s << u""_s;
        QTest::newRow("missing key") << entry << u"dev"_s << u"userName"_s << Missing;
        QTest::newRow("missing section") << entry << u"prod"_s << u"hostName"_s << Missing;
        QTest::newRow("key of the next section")
            << QByteArray("[a]\r\nx=1\r\n[b]\r\ny=2\r\n") << u"a"_s << u"y"_s << Missing;
        QTest::newRow("= inside the value") << QByteArray("[s]\r\nk=a=b\r\n") << u"s"_s << u"k"_s << u"a=b"_s;

        QTest::newRow("double quotes") << QByteArray("[s]\r\nk=\"a b\"\r\n") << u"s"_s << u"k"_s << u"a b"_s;
        QTest::newRow("single quotes") << QByteArray("[s]\r\nk='a b'\r\n") << u"s"_s << u"k"_s << u"a b"_s;
        QTest::newRow("blanks inside quotes kept")
            << QByteArray("[s]\r\nk= \"  a \" \r\n") << u"s"_s << u"k"_s << u"  a "_s;
        QTest::newRow("empty quotes") << QByteArray("[s]\r\nk=\"\"\r\n") << u"s"_s << u"k"_s << u""_s;
        QTest::newRow("mismatched quotes")
            << QByteArray("[s]\r\nk=\"a'\r\n") << u"s"_s << u"k"_s << u"\"a'"_s;
        QTest::newRow("one quote alone") << QByteArray("[s]\r\nk=\"\r\n") << u"s"_s << u"k"_s << u"\""_s;
        QTest::newRow("quote at one end") << QByteArray("[s]\r\nk=\"a\r\n") << u"s"_s << u"k"_s << u"\"a"_s;
        QTest::newRow("only one pair removed")
            << QByteArray("[s]\r\nk=\"\"a\"\"\r\n") << u"s"_s << u"k"_s << u"\"a\""_s;

        QTest::newRow("Japanese section and value") << utf8(u"[開発サーバー]\r\nhostName=本番機\r\n"_s)
                                                    << u"開発サーバー"_s << u"hostName"_s << u"本番機"_s;
        QTest::newRow("UTF-8 BOM") << QByteArray("\xEF\xBB\xBF[dev]\r\nk=v\r\n") << u"dev"_s << u"k"_s
                                   << u"v"_s;
        QTest::newRow("LF line ends") << QByteArray("[a]\nx=1\n[b]\ny=2\n") << u"b"_s << u"y"_s << u"2"_s;
        QTest::newRow("CR-only line ends")
            << QByteArray("[a]\rx=1\r[b]\ry=2\r") << u"b"_s << u"y"_s << u"2"_s;
        QTest::newRow("CR-only: a key of the next section stays there")
            << QByteArray("[a]\rx=1\r[b]\ry=2\r") << u"a"_s << u"y"_s << Missing;
        QTest::newRow("mixed line ends") << QByteArray("[a]\r\nx=1\ry=2\nz=3") << u"a"_s << u"y"_s << u"2"_s;
        QTest::newRow("UTF-16 LE with BOM")
            << utf16(u"[本番]\r\nhostName=本番機\r\n"_s, QSysInfo::LittleEndian) << u"本番"_s << u"hostName"_s
            << u"本番機"_s;
        QTest::newRow("UTF-16 BE with BOM") << utf16(u"[本番]\r\nhostName=本番機\r\n"_s, QSysInfo::BigEndian)
                                            << u"本番"_s << u"hostName"_s << u"本番機"_s;
        QTest::newRow("second UTF-8 BOM is text, not a BOM")
            << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF[a]\r\nx=1\r\n") << u"a"_s << u"x"_s << Missing;
        QTest::newRow("CP932 section and value")
            << QByteArray("[" + Honban + "]\r\nhostName=" + Honbanki + "\r\n") << u"本番"_s << u"hostName"_s
            << u"本番機"_s;
        QTest::newRow("CP932 second section")
            << QByteArray("[" + Honban + "]\r\nk=1\r\n[" + Honbu + "]\r\nk=2\r\n") << u"本部"_s << u"k"_s
            << u"2"_s;
        QTest::newRow("CP932 half-width katakana")
            << QByteArray("[a]\r\nk=\xB1\xB2\r\n") << u"a"_s << u"k"_s << u"ｱｲ"_s;
        QTest::newRow("no break after the last line")
            << QByteArray("[a]\r\nx=1") << u"a"_s << u"x"_s << u"1"_s;
        QTest::newRow("blank lines between")
            << QByteArray("\r\n[a]\r\n\r\nx=1\r\n") << u"a"_s << u"x"_s << u"1"_s;
        QTest::newRow("indented header") << QByteArray("  [a]  \r\nx=1\r\n") << u"a"_s << u"x"_s << u"1"_s;
        QTest::newRow("comment is no key") << QByteArray("[a]\r\n;x=1\r\n") << u"a"_s << u";x"_s << Missing;
        QTest::newRow("line without =") << QByteArray("[a]\r\nx\r\n") << u"a"_s << u"x"_s << Missing;
        QTest::newRow("key before any header") << QByteArray("x=1\r\n[a]\r\n") << u"a"_s << u"x"_s << Missing;
        QTest::newRow("first of two sections wins")
            << QByteArray("[a]\r\nx=1\r\n[A]\r\nx=2\r\ny=3\r\n") << u"a"_s << u"x"_s << u"1"_s;
        QTest::newRow("second copy of a section is not read")
            << QByteArray("[a]\r\nx=1\r\n[A]\r\nx=2\r\ny=3\r\n") << u"a"_s << u"y"_s << Missing;
        QTest::newRow("first of two keys wins")
            << QByteArray("[a]\r\nx=1\r\nX=2\r\n") << u"a"_s << u"x"_s << u"1"_s;
        QTest::newRow("] inside a section name")
            << QByteArray("[a]b]\r\nx=1\r\n") << u"a]b"_s << u"x"_s << u"1"_s;
        QTest::newRow("header without ]") << QByteArray("[a\r\nx=1\r\n") << u"a"_s << u"x"_s << Missing;

        // A value written by hand beyond the 2,048-byte buffer: 2,047 bytes
        // come back, less the bytes of a character the cut would split.
        QTest::newRow("3,000 ASCII bytes") << QByteArray("[s]\r\nk=" + QByteArray(3000, 'x') + "\r\n")
                                           << u"s"_s << u"k"_s << QString(2047, u'x');
        QTest::newRow("3,000 bytes of Japanese, cut inside a character")
            << utf8(u"[s]\r\nk="_s + QString(1000, u'あ') + u"\r\n"_s) << u"s"_s << u"k"_s
            << QString(682, u'あ');
        QTest::newRow("3,000 bytes of Japanese, cut between characters")
            << utf8(u"[s]\r\nk=a"_s + QString(999, u'あ') + u"\r\n"_s) << u"s"_s << u"k"_s
            << u"a"_s + QString(682, u'あ');
        QTest::newRow("3,000 bytes of 4-byte characters")
            << utf8(u"[s]\r\nk="_s + u"😀"_s.repeated(750) + u"\r\n"_s) << u"s"_s << u"k"_s
            << u"😀"_s.repeated(511);
        QTest::newRow("2,047 bytes come back whole")
            << QByteArray("[s]\r\nk=" + QByteArray(2047, 'y') + "\r\n") << u"s"_s << u"k"_s
            << QString(2047, u'y');
        QTest::newRow("the cut comes after trimming and quotes")
            << QByteArray("[s]\r\nk= \"" + QByteArray(2047, 'z') + "\" \r\n") << u"s"_s << u"k"_s
            << QString(2047, u'z');
    }

    void readsValues() {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);

        writeBytes(m_path, content);
        QCOMPARE(IniFile(m_path).ReadString(section, key, Missing), expected);
    }

    void missingFileReadsAsDefault() {
        const IniFile file(m_path);
        QCOMPARE(file.ReadString(u"dev"_s, u"hostName"_s, Missing), Missing);
        QStringList sections{u"left over"_s};
        file.ReadSections(sections);
        QVERIFY(sections.isEmpty());
        QVERIFY(!QFile::exists(m_path));
    }

    void unreadableFileReadsAsDefault() {
        QVERIFY(QDir().mkpath(m_path)); // a folder where the file should be
        QCOMPARE(IniFile(m_path).ReadString(u"dev"_s, u"hostName"_s, Missing), Missing);
    }

    void writesLines_data() {
        QTest::addColumn<QByteArray>("before"); // "<no file>" for none
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");

        const QByteArray none = "<no file>";
        QTest::newRow("creates the file")
            << none << u"dev"_s << u"hostName"_s << u"db01"_s << QByteArray("[dev]\r\nhostName=db01\r\n");
        QTest::newRow("new section at the end, no blank line")
            << QByteArray("[a]\r\nx=1\r\n") << u"b"_s << u"y"_s << u"2"_s
            << QByteArray("[a]\r\nx=1\r\n[b]\r\ny=2\r\n");
        QTest::newRow("new key at the end of its section")
            << QByteArray("[a]\r\nx=1\r\n[b]\r\ny=2\r\n") << u"a"_s << u"z"_s << u"3"_s
            << QByteArray("[a]\r\nx=1\r\nz=3\r\n[b]\r\ny=2\r\n");
        QTest::newRow("new key above the blank line before the next section")
            << QByteArray("[a]\r\nx=1\r\n\r\n[b]\r\n") << u"a"_s << u"z"_s << u"3"_s
            << QByteArray("[a]\r\nx=1\r\nz=3\r\n\r\n[b]\r\n");
        QTest::newRow("new key in a section without keys") << QByteArray("[a]\r\n[b]\r\n") << u"a"_s << u"z"_s
                                                           << u"3"_s << QByteArray("[a]\r\nz=3\r\n[b]\r\n");
        QTest::newRow("existing key replaced in place, its case kept")
            << QByteArray("[a]\r\nHOSTNAME = db1\r\ny=2\r\n") << u"a"_s << u"hostName"_s << u"db2"_s
            << QByteArray("[a]\r\nHOSTNAME=db2\r\ny=2\r\n");
        QTest::newRow("section in other case goes to the existing one")
            << QByteArray("[dev]\r\nx=1\r\n") << u"Dev"_s << u"y"_s << u"2"_s
            << QByteArray("[dev]\r\nx=1\r\ny=2\r\n");
        QTest::newRow("first of two sections is written")
            << QByteArray("[a]\r\nx=1\r\n[a]\r\nx=2\r\n") << u"A"_s << u"x"_s << u"9"_s
            << QByteArray("[a]\r\nx=9\r\n[a]\r\nx=2\r\n");
        QTest::newRow("value written exactly, blanks and quotes included")
            << none << u"s"_s << u"k"_s << u" \"db1\" "_s << QByteArray("[s]\r\nk= \"db1\" \r\n");
        QTest::newRow("empty value") << none << u"s"_s << u"k"_s << u""_s << QByteArray("[s]\r\nk=\r\n");
        QTest::newRow("Japanese in UTF-8") << none << u"開発サーバー"_s << u"hostName"_s << u"本番機"_s
                                           << utf8(u"[開発サーバー]\r\nhostName=本番機\r\n"_s);
        QTest::newRow("] in a section name")
            << none << u"a]b"_s << u"k"_s << u"v"_s << QByteArray("[a]b]\r\nk=v\r\n");
        QTest::newRow("other lines kept as they are")
            << QByteArray("; hosts\r\nstray=1\r\n[a]\r\n;note=x\r\nno equals\r\nx=1\r\n") << u"a"_s << u"x"_s
            << u"2"_s << QByteArray("; hosts\r\nstray=1\r\n[a]\r\n;note=x\r\nno equals\r\nx=2\r\n");
        QTest::newRow("LF line ends become CR LF")
            << QByteArray("[a]\nx=1\n") << u"a"_s << u"y"_s << u"2"_s << QByteArray("[a]\r\nx=1\r\ny=2\r\n");
        QTest::newRow("missing last line break added")
            << QByteArray("[a]\r\nx=1") << u"a"_s << u"y"_s << u"2"_s << QByteArray("[a]\r\nx=1\r\ny=2\r\n");
        QTest::newRow("BOM dropped") << QByteArray("\xEF\xBB\xBF[a]\r\nx=1\r\n") << u"a"_s << u"x"_s << u"2"_s
                                     << QByteArray("[a]\r\nx=2\r\n");
        QTest::newRow("CR-only line ends become CR LF, no second section")
            << QByteArray("[a]\rx=1\r") << u"a"_s << u"x"_s << u"2"_s << QByteArray("[a]\r\nx=2\r\n");
        QTest::newRow("UTF-16 LE written back as UTF-8")
            << utf16(u"[本番]\r\nx=1\r\n"_s, QSysInfo::LittleEndian) << u"本番"_s << u"y"_s << u"2"_s
            << utf8(u"[本番]\r\nx=1\r\ny=2\r\n"_s);
        QTest::newRow("UTF-16 BE written back as UTF-8")
            << utf16(u"[本番]\r\nx=1\r\n"_s, QSysInfo::BigEndian) << u"本部"_s << u"y"_s << u"2"_s
            << utf8(u"[本番]\r\nx=1\r\n[本部]\r\ny=2\r\n"_s);
        QTest::newRow("CP932 written back as UTF-8")
            << QByteArray("[" + Honban + "]\r\nhostName=" + Honbanki + "\r\n[" + Honbu + "]\r\nk=1\r\n")
            << u"本部"_s << u"k"_s << u"2"_s << utf8(u"[本番]\r\nhostName=本番機\r\n[本部]\r\nk=2\r\n"_s);
        // The first BOM goes; the second stays text of the first line, which
        // must not turn into a header when the file is read again.
        QTest::newRow("second BOM kept as text")
            << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF[a]\r\nx=1\r\n") << u"b"_s << u"y"_s << u"2"_s
            << QByteArray("\r\n\xEF\xBB\xBF[a]\r\nx=1\r\n[b]\r\ny=2\r\n");
    }

    void writesLines() {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);

        if (before != "<no file>")
            writeBytes(m_path, before);
        IniFile(m_path).WriteString(section, key, value);
        QCOMPARE(readBytes(m_path), after);
    }

    void writtenValuesReadBack_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");

        QTest::newRow("plain") << u"dev"_s << u"db01"_s << u"db01"_s;
        QTest::newRow("trailing blank dropped") << u"dev"_s << u"db01 "_s << u"db01"_s;
        QTest::newRow("leading tab dropped") << u"dev"_s << u"\tdb01"_s << u"db01"_s;
        QTest::newRow("full-width space kept") << u"dev"_s << u"　db01　"_s << u"　db01　"_s;
        QTest::newRow("quotes removed") << u"dev"_s << u"'db01'"_s << u"db01"_s;
        QTest::newRow("Japanese") << u"開発サーバー"_s << u"販売管理"_s << u"販売管理"_s;
        QTest::newRow("] in the section name") << u"a]b"_s << u"v"_s << u"v"_s;
        QTest::newRow("[ in the section name") << u"[x"_s << u"v"_s << u"v"_s;
        QTest::newRow("blanks around the section name") << u" dev "_s << u"v"_s << u"v"_s;
    }

    void writtenValuesReadBack() {
        QFETCH(QString, section);
        QFETCH(QString, value);
        QFETCH(QString, expected);

        IniFile(m_path).WriteString(u"other"_s, u"k"_s, u"x"_s);
        IniFile(m_path).WriteString(section, u"k"_s, value);
        const IniFile reader(m_path); // another object sees the write
        QCOMPARE(reader.ReadString(section, u"k"_s, Missing), expected);
        QStringList sections;
        reader.ReadSections(sections);
        QCOMPARE(sections, (QStringList{u"other"_s, section}));
    }

    void erasesSections_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QByteArray>("after");

        const QByteArray three = "[a]\r\nx=1\r\n[b]\r\ny=2\r\nz=3\r\n[c]\r\nw=4\r\n";
        QTest::newRow("middle of three") << three << u"b"_s << QByteArray("[a]\r\nx=1\r\n[c]\r\nw=4\r\n");
        QTest::newRow("first") << three << u"a"_s << QByteArray("[b]\r\ny=2\r\nz=3\r\n[c]\r\nw=4\r\n");
        QTest::newRow("last") << three << u"c"_s << QByteArray("[a]\r\nx=1\r\n[b]\r\ny=2\r\nz=3\r\n");
        QTest::newRow("other letter case") << three << u"B"_s << QByteArray("[a]\r\nx=1\r\n[c]\r\nw=4\r\n");
        QTest::newRow("missing section leaves the file") << three << u"d"_s << three;
        QTest::newRow("every copy of a section")
            << QByteArray("[a]\r\nx=1\r\n[b]\r\n[A]\r\nx=2\r\n") << u"a"_s << QByteArray("[b]\r\n");
        QTest::newRow("its comments and blank lines go too")
            << QByteArray("[a]\r\n;c\r\nx=1\r\n\r\n[b]\r\ny=2\r\n") << u"a"_s << QByteArray("[b]\r\ny=2\r\n");
        QTest::newRow("CP932: erasing 本番 keeps 本部")
            << QByteArray("[" + Honban + "]\r\nk=1\r\n[" + Honbu + "]\r\nk=2\r\n") << u"本番"_s
            << utf8(u"[本部]\r\nk=2\r\n"_s);
        QTest::newRow("lines before the first header stay")
            << QByteArray("; hosts\r\n[a]\r\nx=1\r\n") << u"a"_s << QByteArray("; hosts\r\n");
    }

    void erasesSections() {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QByteArray, after);

        writeBytes(m_path, before);
        IniFile(m_path).EraseSection(section);
        QCOMPARE(readBytes(m_path), after);
    }

    void erasingFromMissingFileCreatesNothing() {
        IniFile(m_path).EraseSection(u"dev"_s);
        QVERIFY(!QFile::exists(m_path));
    }

    void erasedSectionIsGone() {
        IniFile file(m_path);
        for (const QString &name : {u"a"_s, u"b"_s, u"c"_s}) {
            file.WriteString(name, u"hostName"_s, name + u"-host"_s);
            file.WriteString(name, u"userName"_s, name + u"-user"_s);
        }
        file.EraseSection(u"b"_s);
        QStringList sections;
        file.ReadSections(sections);
        QCOMPARE(sections, (QStringList{u"a"_s, u"c"_s}));
        QCOMPARE(file.ReadString(u"b"_s, u"hostName"_s, Missing), Missing);
        QCOMPARE(file.ReadString(u"b"_s, u"userName"_s, Missing), Missing);
        QCOMPARE(file.ReadString(u"c"_s, u"userName"_s, Missing), u"c-user"_s);
    }

    void listsSections_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("file order") << QByteArray("[b]\r\n[a]\r\n[c]\r\n")
                                    << QStringList{u"b"_s, u"a"_s, u"c"_s};
        QTest::newRow("a name twice is listed once")
            << QByteArray("[a]\r\n[b]\r\n[A]\r\n") << QStringList{u"a"_s, u"b"_s};
        QTest::newRow("empty name left out") << QByteArray("[]\r\n[a]\r\n") << QStringList{u"a"_s};
        QTest::newRow("no sections") << QByteArray("; nothing\r\n") << QStringList{};
        QTest::newRow("Japanese names")
            << utf8(u"[開発]\r\n[本番]\r\n"_s) << QStringList{u"開発"_s, u"本番"_s};
        QTest::newRow("CP932 本番 and 本部 stay two")
            << QByteArray("[" + Honban + "]\r\n[" + Honbu + "]\r\n") << QStringList{u"本番"_s, u"本部"_s};
        QTest::newRow("UTF-16 LE") << utf16(u"[本番]\r\n[本部]\r\n"_s, QSysInfo::LittleEndian)
                                   << QStringList{u"本番"_s, u"本部"_s};
        QTest::newRow("CR-only") << QByteArray("[a]\r[b]\rk=v\r[c]") << QStringList{u"a"_s, u"b"_s, u"c"_s};
        QTest::newRow("second BOM: that line is no header")
            << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF[a]\r\n[b]\r\n") << QStringList{u"b"_s};
    }

    void listsSections() {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, expected);

        writeBytes(m_path, content);
        QStringList sections{u"left over"_s};
        IniFile(m_path).ReadSections(sections);
        QCOMPARE(sections, expected);
    }

    // Section names come back whole, whatever their length: the names that a
    // fixed list buffer used to cut short or leave out (a cut inside or
    // between Japanese characters, a name past the buffer's end).
    void sectionNamesComeBackWhole_data() {
        QTest::addColumn<QStringList>("names");

        QTest::newRow("three names") << QStringList{u"section1"_s, u"section2"_s, u"section3"_s};
        QTest::newRow("Japanese") << QStringList{u"あいう"_s, u"あ"_s};
        QTest::newRow("a name of 16,384 bytes and one after it")
            << QStringList{u"あ"_s.repeated(5461) + u"x"_s, u"後"_s};
        QTest::newRow("a name of 3,000 characters") << QStringList{u"名"_s.repeated(3000)};
    }

    void sectionNamesComeBackWhole() {
        QFETCH(QStringList, names);
        QByteArray content;
        for (const QString &name : std::as_const(names))
            content += '[' + name.toUtf8() + "]\r\nk=v\r\n";
        writeBytes(m_path, content);

        QStringList sections;
        IniFile(m_path).ReadSections(sections);
        QCOMPARE(sections, names);
        for (const QString &name : std::as_const(names))
            QCOMPARE(IniFile(m_path).ReadString(name, u"k"_s, u"none"_s), u"v"_s);
    }

    // Far more names than a list of 16,384 bytes held (1,489 of these whole,
    // then "x" cut from the 1,490th): every one is listed, in file order.
    void sectionListHasNoLimit() {
        QByteArray content;
        QStringList names;
        for (int i = 0; i < 1600; ++i) {
            const QString name = u"xあ%1"_s.arg(i, 6, 10, QChar(u'0'));
            QCOMPARE(name.toUtf8().size(), 10);
            names.append(name);
            content += '[' + name.toUtf8() + "]\r\nk=v\r\n";
        }
        writeBytes(m_path, content);

        QStringList sections;
        IniFile(m_path).ReadSections(sections);
        QCOMPARE(sections.size(), 1600);
        QCOMPARE(sections, names);
    }

    void refusedWriteThrows_data() {
        QTest::addColumn<QString>("relativePath"); // to the temporary folder, or absolute
        QTest::addColumn<bool>("erase");

        // Tests may run as root, where permissions do not stop a write, so the
        // refusals come from the file system's shape.
        QTest::newRow("write, parent is a file") << u"plain/corvane_MySQL.ini"_s << false;
        QTest::newRow("write, path is a folder") << u"folder"_s << false;
        QTest::newRow("write, inside /proc") << u"/proc/corvane_MySQL.ini"_s << false;
        QTest::newRow("erase, path is a folder") << u"folder"_s << true;
    }

    void refusedWriteThrows() {
        QFETCH(QString, relativePath);
        QFETCH(bool, erase);

        writeBytes(m_dir->filePath(u"plain"_s), "[a]\r\nx=1\r\n");
        QVERIFY(QDir(m_dir->path()).mkdir(u"folder"_s));
        const QString path = QDir(m_dir->path()).filePath(relativePath);
        IniFile file(path);
        try {
            if (erase)
                file.EraseSection(u"a"_s);
            else
                file.WriteString(u"a"_s, u"x"_s, u"2"_s);
            QFAIL("the write was not refused");
        } catch (const CorvaneError &error) {
            QCOMPARE(error.text(),
                     QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()) + u" に書き込めません"_s);
        }
        QCOMPARE(readBytes(m_dir->filePath(u"plain"_s)), QByteArray("[a]\r\nx=1\r\n"));
    }

    void relativePathNamedInFullInTheError() {
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir->path()));
        writeBytes(u"plain"_s, "x"); // a file where the folder would be
        QString text;
        try {
            IniFile(u"plain/corvane.ini"_s).WriteString(u"a"_s, u"x"_s, u"1"_s);
        } catch (const CorvaneError &error) {
            text = error.text();
        }
        QDir::setCurrent(previous);
        QCOMPARE(text, QDir(m_dir->path()).filePath(u"plain/corvane.ini"_s) + u" に書き込めません"_s);
    }

    void writeLeavesNoTemporaryFiles() {
        IniFile file(m_path);
        file.WriteString(u"a"_s, u"x"_s, u"1"_s);
        file.WriteString(u"a"_s, u"x"_s, u"2"_s);
        file.EraseSection(u"a"_s);
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{u"corvane_MySQL.ini"_s});
    }
    // A line break would split its line: the value would be cut and the rest
    // could even read as a section of its own. Such a write is refused and
    // the file stays as it was.
    void lineBreaksAreRefused_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");

        QTest::newRow("LF in a value") << u"本番"_s << u"k"_s << u"a\n[x]"_s;
        QTest::newRow("CR LF in a value") << u"本番"_s << u"k"_s << u"a\r\nb"_s;
        QTest::newRow("lone CR in a value") << u"本番"_s << u"k"_s << u"a\rb"_s;
        QTest::newRow("LF in a section name") << u"本番\n本部"_s << u"k"_s << u"v"_s;
        QTest::newRow("CR at the end of a section name") << u"本番\r"_s << u"k"_s << u"v"_s;
        QTest::newRow("LF in a key") << u"本番"_s << u"host\nName"_s << u"v"_s;
    }

    void lineBreaksAreRefused() {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);

        const QByteArray before = utf8(u"[本番]\r\nk=1\r\n"_s);
        writeBytes(m_path, before);
        try {
            IniFile(m_path).WriteString(section, key, value);
            QFAIL("a line break was written");
        } catch (const CorvaneError &error) {
            QVERIFY2(error.text().contains(u"改行"_s), qPrintable(error.text()));
            QVERIFY(error.text().contains(QDir::toNativeSeparators(m_path)));
        }
        QCOMPARE(readBytes(m_path), before);
    }

    // Pairs of byte strings that a careless decoding would turn into one name.
    void cp932BytesNeverMerge_data() {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");

        QTest::newRow("本番 and 本部") << Honban << Honbu;
        QTest::newRow("≒ coded twice (NEC row 13 and JIS)")
            << QByteArray("\x87\x90") << QByteArray("\x81\xE0");
        QTest::newRow("纊 coded twice (NEC-selected and IBM)")
            << QByteArray("\xED\x40") << QByteArray("\xFA\x5C");
        QTest::newRow("two bytes CP932 does not have") << QByteArray("\x80") << QByteArray("\xA0");
        QTest::newRow("lead byte without its trail") << Honban + "\x81 x" << Honban + "\x82 x";
    }

    void cp932BytesNeverMerge() {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);

        writeBytes(m_path, "[" + first + "]\r\nk=1\r\n[" + second + "]\r\nk=2\r\n");
        IniFile file(m_path);
        QStringList sections;
        file.ReadSections(sections);
        QCOMPARE(sections.size(), 2);
        QVERIFY(sections.at(0).compare(sections.at(1), Qt::CaseInsensitive) != 0);
        QCOMPARE(file.ReadString(sections.at(0), u"k"_s, Missing), u"1"_s);
        QCOMPARE(file.ReadString(sections.at(1), u"k"_s, Missing), u"2"_s);

        // A rewrite (in UTF-8) keeps both, under the same names.
        file.WriteString(sections.at(1), u"k"_s, u"3"_s);
        QVERIFY(text::isValidUtf8(readBytes(m_path)));
        QStringList rewritten;
        file.ReadSections(rewritten);
        QCOMPARE(rewritten, sections);
        QCOMPARE(file.ReadString(sections.at(0), u"k"_s, Missing), u"1"_s);

        // Erasing one never erases the other.
        file.EraseSection(sections.at(0));
        file.ReadSections(rewritten);
        QCOMPARE(rewritten, QStringList{sections.at(1)});
        QCOMPARE(file.ReadString(sections.at(1), u"k"_s, Missing), u"3"_s);
    }

    void updateWritesSeveralChangesAtOnce() {
        writeBytes(m_path, "[a]\r\nx=1\r\n[b]\r\ny=2\r\n");
        IniFile file(m_path);
        file.update([](ini::IniDocument &document) {
            QVERIFY(document.eraseSection(u"a"_s));
            QVERIFY(document.setValue(u"本番"_s, u"hostName"_s, u"db01"_s));
            QVERIFY(document.setValue(u"本番"_s, u"userName"_s, u"admin"_s));
        });
        QCOMPARE(readBytes(m_path), utf8(u"[b]\r\ny=2\r\n[本番]\r\nhostName=db01\r\nuserName=admin\r\n"_s));
    }

    void failedUpdateLeavesTheFile() {
        const QByteArray before = "[a]\r\nx=1\r\n";
        writeBytes(m_path, before);
        IniFile file(m_path);
        QVERIFY_THROWS_EXCEPTION(CorvaneError, file.update([](ini::IniDocument &document) {
            document.setValue(u"a"_s, u"x"_s, u"2"_s);
            throw CorvaneError(u"part-way"_s);
        }));
        QCOMPARE(readBytes(m_path), before);
        QCOMPARE(file.ReadString(u"a"_s, u"x"_s, Missing), u"1"_s);
    }

    // Reads share a parsed copy; a change made behind its back (in place, same
    // size, within the same second; or by replacing the file) is seen at once.
    void readsSeeChangesMadeElsewhere() {
        const IniFile file(m_path);
        writeBytes(m_path, "[a]\r\nx=1\r\n");
        QCOMPARE(file.ReadString(u"a"_s, u"x"_s, Missing), u"1"_s);
        writeBytes(m_path, "[a]\r\nx=2\r\n");
        QCOMPARE(file.ReadString(u"a"_s, u"x"_s, Missing), u"2"_s);

        const QString replacement = m_dir->filePath(u"replacement"_s);
        writeBytes(replacement, "[a]\r\nx=3\r\n");
        QVERIFY(QFile::remove(m_path));
        QVERIFY(QFile::rename(replacement, m_path));
        QCOMPARE(file.ReadString(u"a"_s, u"x"_s, Missing), u"3"_s);

        QVERIFY(QFile::remove(m_path));
        QCOMPARE(file.ReadString(u"a"_s, u"x"_s, Missing), Missing);
    }

    // A full disk, for real: a small tmpfs when the test may mount one (root,
    // as in CI), and a file-size limit, which needs no privileges. The write
    // is refused with the usual message and the old file stays whole.
    void fullDiskKeepsTheOldFile_data() {
        QTest::addColumn<QString>("injection");
        QTest::addColumn<QString>("operation");
        for (const QString &injection : {u"tmpfs"_s, u"file-size limit"_s}) {
            for (const QString &operation : {u"create"_s, u"write"_s, u"erase"_s, u"update"_s}) {
                QTest::addRow("%s, %s", qPrintable(injection), qPrintable(operation))
                    << injection << operation;
            }
        }
    }

    void fullDiskKeepsTheOldFile() {
        QFETCH(QString, injection);
        QFETCH(QString, operation);

        // Forty hosts, about 9 KB; a rewrite needs as much again.
        QByteArray before;
        for (int i = 0; i < 40; ++i) {
            before += utf8(u"[本番%1]\r\nsection=MySQL\r\nhostName=db%1\r\nuserName=admin\r\n"_s.arg(i));
            for (int n = 1; n <= 10; ++n)
                before += "database" + QByteArray::number(n) + "=sales\r\n";
        }
        const bool create = operation == u"create"_s;

        const QString folder = m_dir->filePath(u"disk"_s);
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + u"/corvane_MySQL.ini"_s;
        std::unique_ptr<test::SmallTmpfs> tmpfs;
        if (injection == u"tmpfs"_s) {
            tmpfs = std::make_unique<test::SmallTmpfs>(folder, 256 * 1024);
            if (!tmpfs->mounted())
                QSKIP(qPrintable(u"cannot mount a tmpfs here: "_s + tmpfs->failure()));
        }
        if (!create)
            writeBytes(path, before);
        if (tmpfs) // one page left: less than the rewrite needs
            QVERIFY(test::fillFileSystem(folder, create ? 0 : 4096));
        const QStringList filesBefore = QDir(folder).entryList(QDir::Files | QDir::Hidden);

        QString error;
        {
            std::unique_ptr<test::FileSizeLimit> limit;
            if (!tmpfs) {
                limit = std::make_unique<test::FileSizeLimit>(create ? 10 : before.size() / 2);
                QVERIFY(limit->active());
            }
            IniFile file(path);
            try {
                if (operation == u"erase"_s) {
                    // Erasing the first section rewrites nearly the whole file.
                    file.EraseSection(u"本番0"_s);
                } else if (operation == u"update"_s) {
                    file.update([](ini::IniDocument &document) {
                        document.setValue(u"本部"_s, u"hostName"_s, u"db-new"_s);
                        document.setValue(u"本部"_s, u"userName"_s, u"admin"_s);
                    });
                } else {
                    file.WriteString(u"本部"_s, u"hostName"_s, u"db-new"_s);
                }
            } catch (const CorvaneError &e) {
                error = e.text();
            }
        }
        QCOMPARE(error, QDir::toNativeSeparators(path) + u" に書き込めません"_s);
        QCOMPARE(readBytes(path), create ? QByteArray("<no file>") : before);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), filesBefore); // no temporary file left
    }

    // Two processes adding sections at the same moment: every one survives.
    void concurrentWritersLoseNothing() {
        constexpr int PerProcess = 100;
        const QStringList tags{u"本番"_s, u"本部"_s};
        std::vector<std::unique_ptr<QProcess>> children;
        for (const QString &tag : tags) {
            auto child = std::make_unique<QProcess>();
            child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child->start(QCoreApplication::applicationFilePath(),
                         {u"--add-sections"_s, m_path, tag, QString::number(PerProcess)});
            children.push_back(std::move(child));
        }
        for (const auto &child : children) {
            QVERIFY(child->waitForFinished(120000));
            QCOMPARE(child->exitStatus(), QProcess::NormalExit);
            QCOMPARE(child->exitCode(), 0);
        }

        const IniFile file(m_path);
        QStringList sections;
        file.ReadSections(sections);
        QCOMPARE(sections.size(), tags.size() * PerProcess);
        for (const QString &tag : tags) {
            for (int i = 0; i < PerProcess; ++i) {
                const QString name = u"%1-%2"_s.arg(tag).arg(i);
                QVERIFY2(sections.contains(name), qPrintable(name));
                QCOMPARE(file.ReadString(name, u"hostName"_s, Missing), name + u".example"_s);
                QCOMPARE(file.ReadString(name, u"userName"_s, Missing), tag);
            }
        }
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{u"corvane_MySQL.ini"_s}); // the lock file is gone too
    }
};

// The child of concurrentWritersLoseNothing: adds `count` sections named
// "<tag>-<n>", each by two separate writes.
int addSections(const QString &path, const QString &tag, int count) {
    try {
        IniFile file(path);
        for (int i = 0; i < count; ++i) {
            const QString name = u"%1-%2"_s.arg(tag).arg(i);
            file.WriteString(name, u"hostName"_s, name + u".example"_s);
            file.WriteString(name, u"userName"_s, tag);
        }
    } catch (const CorvaneError &error) {
        qWarning("%s", qPrintable(error.text()));
        return 1;
    }
    return 0;
}

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 5 && arguments.at(1) == u"--add-sections"_s)
        return addSections(arguments.at(2), arguments.at(3), arguments.at(4).toInt());
    TestIniFile test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_inifile.moc"
