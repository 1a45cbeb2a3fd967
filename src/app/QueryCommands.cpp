// The query page: running the statement typed into the memo.
#include "AppLog.h"
#include "DefaultErrorHandler.h"
#include "MainWindow.h"
#include "UserPrompts.h"

#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTabWidget>

using namespace Qt::StringLiterals;

namespace corvane {

void TCorvaneF00::bt_executeClick() {
    Act_F9->trigger();
}

void TCorvaneF00::Act_F9Execute() {
    if (PageControl1->currentWidget() != QueryEdit)
        return;
    SDS2.setCommandText(Memo1->toPlainText().split(u'\n').join(u"\r\n"_s));
    // Nothing about a run is reported: rows appear in the grid or nothing does,
    // as the notice in the memo tells the user.
    try {
        if (SDS2.commandText().isEmpty())
            return;
        SDS2.close();
        const std::unique_ptr<ProgressReport> progress =
            m_prompts.progress(u"クエリの結果を読み込んでいます"_s, -1);
        SDS2.setReadProgress([&progress](qint64 rows) { return progress->advance(rows); });
        const auto forget = qScopeGuard([this] { SDS2.setReadProgress({}); });
        SDS2.open();
    } catch (const std::exception &error) {
        qCInfo(lcApp, "query page: the statement failed: %s", qUtf8Printable(ErrorText(error)));
        SDS2.close();
    }
}

} // namespace corvane
