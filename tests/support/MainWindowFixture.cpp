#include "MainWindowFixture.h"

#include "HostProfileFile.h"

#include <QFile>
#include <QTest>

namespace corvane::test {

bool MainWindowFixture::openWindow() {
    QFile::remove(HostProfileFile::PathFor(exeDir(), QStringLiteral("MySQL")));
    QFile::remove(HostProfileFile::PathFor(exeDir(), QStringLiteral("FireBird")));
    m_prompts.clear();
    m_window = std::make_unique<TCorvaneF00>(m_prompts, exeDir());
    m_window->show();
    return QTest::qWaitForWindowExposed(m_window.get());
}

} // namespace corvane::test
