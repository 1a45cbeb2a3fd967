#include "CorvaneApplication.h"

#include "DefaultErrorHandler.h"

using namespace Qt::StringLiterals;

namespace corvane {

CorvaneApplication::CorvaneApplication(int &argc, char **argv, UserPrompts &prompts)
    : QApplication(argc, argv)
    , m_prompts(prompts) {
    setApplicationName(u"Corvane"_s);
    setOrganizationName(u"Corvane"_s);
}

bool CorvaneApplication::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        ShowDefaultError(m_prompts, error);
        return false;
    }
}

} // namespace corvane
