#pragma once

#include <QApplication>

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

} // namespace corvane
