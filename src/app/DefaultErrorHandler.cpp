#include "DefaultErrorHandler.h"

#include "CorvaneError.h"

namespace corvane {

QString DefaultErrorText(const QString &text)
{
    if (text.isEmpty() || text.endsWith(QLatin1Char('.')) || text.endsWith(QChar(0x3002)))
        return text;
    return text + QLatin1Char('.');
}

void ShowDefaultError(UserPrompts &prompts, const std::exception &error)
{
    const auto *ours = dynamic_cast<const CorvaneError *>(&error);
    const QString text = ours ? ours->text() : QString::fromLocal8Bit(error.what());
    prompts.applicationError(DefaultErrorText(text));
}

} // namespace corvane
