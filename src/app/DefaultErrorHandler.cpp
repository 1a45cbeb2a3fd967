/*
 * Turns a caught exception into one sentence of text and hands it to the prompts' application
 * error box.
 */
#include "DefaultErrorHandler.h"

#include "CorvaneError.h"

namespace corvane {

QString DefaultErrorText(const QString &text) {
    // 0x3002 is the ideographic full stop, so a Japanese sentence keeps its own ending.
    if (text.isEmpty() || text.endsWith(u'.') || text.endsWith(QChar(0x3002)))
        return text;
    return text + u'.';
}

QString ErrorText(const std::exception &error) {
    const auto *ours = dynamic_cast<const CorvaneError *>(&error);
    return ours ? ours->text() : QString::fromLocal8Bit(error.what());
}

void ShowDefaultError(UserPrompts &prompts, const std::exception &error) {
    prompts.applicationError(DefaultErrorText(ErrorText(error)));
}

} // namespace corvane
