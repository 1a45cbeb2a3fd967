#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>

namespace corvane {

// Which of the two save dialogs to show: the classic one takes a filter, the
// newer one a default suffix.
enum class SaveDialogStyle { Classic, Newer };

struct SaveDialogRequest {
    SaveDialogStyle style = SaveDialogStyle::Classic;
    QString fileName;      // proposed name
    QString filter;        // classic dialog, e.g. "csv|*.csv"
    QString defaultSuffix; // newer dialog, e.g. "csv"
};

// The `total` of a report of an operation that has no rows to count (a
// connect): only what is being done is shown.
inline constexpr qint64 ProgressWithoutRows = -2;

// A long operation's report to the user while it runs: what is done so far,
// and whether the user asked to stop. Gone when the operation ends.
class ProgressReport {
public:
    virtual ~ProgressReport() = default;
    // `done` rows so far; false once the user asked to stop.
    virtual bool advance(qint64 done) = 0;
};

// The one way the program talks to the user through modal boxes and save
// dialogs. The real implementation shows Qt dialogs; tests record what would be
// shown and give scripted answers. Titles, icons and buttons are the
// implementation's business; callers pass only the text.
class UserPrompts {
public:
    virtual ~UserPrompts() = default;

    // "警告" with OK.
    virtual void warning(const QString &text) = 0;
    // "エラー" with OK.
    virtual void error(const QString &text) = 0;
    // "確認" with "はい(&Y)" (default) and "いいえ(&N)"; true for Yes.
    virtual bool confirm(const QString &text) = 0;
    // "確認" with "OK" and "キャンセル"; true for OK. The data grid asks this before deleting a row.
    virtual bool confirmOkCancel(const QString &text) = 0;
    // The application's default error box: titled "Corvane", error icon, OK.
    // The text arrives as it should be shown (full stop already added).
    virtual void applicationError(const QString &text) = 0;
    // A save dialog; nothing when the user cancels.
    virtual std::optional<QString> saveFileName(const SaveDialogRequest &request) = 0;
    // A report of a long operation (`what` is being done, `total` rows or -1
    // when not known) that shows, with a cancel button, only once the
    // operation has taken a moment; the window stays painted meanwhile.
    virtual std::unique_ptr<ProgressReport> progress(const QString &what, qint64 total) = 0;
};

} // namespace corvane
