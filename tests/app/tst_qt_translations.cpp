// Qt's own texts follow the user's locale: under Japanese the editors'
// context menus and the file dialog speak Japanese (qt6-translations-l10n).
#include "CorvaneApplication.h"

#include <QLocale>
#include <QTest>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace corvane {

class QtTranslationsTest final : public QObject {
    Q_OBJECT

private slots:
    void japaneseTexts_data();
    void japaneseTexts();
    void localeWithoutTranslation();
};

void QtTranslationsTest::japaneseTexts_data() {
    QTest::addColumn<QByteArray>("context");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("line edit: undo") << QByteArray("QLineEdit") << QByteArray("&Undo");
    QTest::newRow("line edit: paste") << QByteArray("QLineEdit") << QByteArray("&Paste");
    QTest::newRow("text editor: select all") << QByteArray("QWidgetTextControl") << QByteArray("Select All");
    QTest::newRow("file dialog: file name") << QByteArray("QFileDialog") << QByteArray("File &name:");
    QTest::newRow("file dialog: save") << QByteArray("QFileDialog") << QByteArray("&Save");
}

void QtTranslationsTest::japaneseTexts() {
    QFETCH(QByteArray, context);
    QFETCH(QByteArray, text);

    QTranslator translator;
    QVERIFY2(LoadQtTranslations(translator, QLocale(QLocale::Japanese, QLocale::Japan)),
             "no Japanese Qt translations: is qt6-translations-l10n installed?");
    const QString translated = translator.translate(context.constData(), text.constData());
    QVERIFY2(!translated.isEmpty(), text.constData());
    QVERIFY(translated != QString::fromLatin1(text));
}

// A language Qt has no texts for: nothing loaded, and Qt stays in English.
void QtTranslationsTest::localeWithoutTranslation() {
    QTranslator translator;
    QVERIFY(!LoadQtTranslations(translator, QLocale(QLocale::Icelandic, QLocale::Iceland)));
    QVERIFY(translator.isEmpty());
}

} // namespace corvane

QTEST_GUILESS_MAIN(corvane::QtTranslationsTest)
#include "tst_qt_translations.moc"
