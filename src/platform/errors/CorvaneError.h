#pragma once

#include <QString>
#include <stdexcept>

namespace corvane {

// An error that goes on to the application's default error box (titled
// "Corvane"). Only the paths that end there throw; everything else returns
// values.
class CorvaneError : public std::runtime_error {
public:
    explicit CorvaneError(const QString &text)
        : std::runtime_error(text.toStdString())
        , m_text(text) {}
    const QString &text() const noexcept { return m_text; }

private:
    QString m_text;
};

// The user stopped a long operation (a read, an export) on purpose: it ends
// without a message.
class OperationCancelled : public std::exception {
public:
    const char *what() const noexcept override { return "cancelled by the user"; }
};

} // namespace corvane
