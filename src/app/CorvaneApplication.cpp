#include "CorvaneApplication.h"

#include "DefaultErrorHandler.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace corvane {

CorvaneApplication::CorvaneApplication(int &argc, char **argv, UserPrompts &prompts)
    : QApplication(argc, argv)
    , m_prompts(prompts) {
    setApplicationName(u"Corvane"_s);
    setOrganizationName(u"Corvane"_s);
    // Lets a Wayland desktop match the window to the menu entry and its icon.
    setDesktopFileName(u"corvane"_s);
}

bool CorvaneApplication::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        ShowDefaultError(m_prompts, error);
        return false;
    }
}

bool LoadQtTranslations(QTranslator &translator, const QLocale &locale) {
    // "qt" is the catalogue that takes in each module's own (qtbase_ja.qm...).
    return translator.load(locale, u"qt"_s, u"_"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

} // namespace corvane
