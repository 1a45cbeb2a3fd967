#pragma once

#include <QApplication>

class QLocale;
class QTranslator;

namespace corvane {

class UserPrompts;

// The application object: title "Corvane", and a last line of defence that
// turns an error escaping any event into the default error box instead of
// ending the program.
class CorvaneApplication final : public QApplication {
    Q_OBJECT

public:
    CorvaneApplication(int &argc, char **argv, UserPrompts &prompts);

    bool notify(QObject *receiver, QEvent *event) override;

private:
    UserPrompts &m_prompts;
};

// Loads Qt's own texts (the file dialogs, the editors' context menus) for
// `locale` from Qt's translations folder into `translator`; false when Qt has
// none for it. The program's own texts are Japanese whatever the locale.
bool LoadQtTranslations(QTranslator &translator, const QLocale &locale);

} // namespace corvane
