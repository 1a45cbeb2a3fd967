/*
 * Turns each prompt into a modal Qt window and hands the user's answer back as a plain value. The
 * message boxes all go through show, which returns the role of the button pressed; the two
 * questions compare that role with the agreeing one. The save dialog stands apart and translates a
 * request into QFileDialog settings. A long operation gets a report object that owns its dialog
 * and acts only when the caller calls advance, so an operation that seldom calls it seldom
 * repaints.
 */
#include "QtUserPrompts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLocale>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <limits>

using namespace Qt::StringLiterals;

namespace corvane {

namespace {

// Question has no case of its own and takes the default, so both kinds of question share one
// title.
QString title(QMessageBox::Icon icon) {
    switch (icon) {
    case QMessageBox::Warning:
        return QStringLiteral("警告");
    case QMessageBox::Critical:
        return QStringLiteral("エラー");
    default:
        return QStringLiteral("確認");
    }
}

// A box without a parent is centred on the screen, as the program's messages are.
QMessageBox::ButtonRole show(QMessageBox::Icon icon, const QString &boxTitle, const QString &text,
                             const QList<std::pair<QString, QMessageBox::ButtonRole>> &buttons) {
    QMessageBox box(icon, boxTitle, text, QMessageBox::NoButton);
    // The first button becomes the default, so the order of the caller's list decides what Enter
    // does: for confirm it is Yes.
    QPushButton *first = nullptr;
    for (const auto &[caption, role] : buttons) {
        QPushButton *button = box.addButton(caption, role);
        if (!first)
            first = button;
    }
    box.setDefaultButton(first);
    box.exec();
    // With no clicked button the answer counts as a rejection, so neither question can come out as
    // agreed.
    return box.clickedButton() ? box.buttonRole(box.clickedButton()) : QMessageBox::RejectRole;
}

QString ok() {
    return QStringLiteral("OK");
}

} // namespace

void QtUserPrompts::warning(const QString &text) {
    show(QMessageBox::Warning, title(QMessageBox::Warning), text, {{ok(), QMessageBox::AcceptRole}});
}

void QtUserPrompts::error(const QString &text) {
    show(QMessageBox::Critical, title(QMessageBox::Critical), text, {{ok(), QMessageBox::AcceptRole}});
}

bool QtUserPrompts::confirm(const QString &text) {
    return show(QMessageBox::Question, title(QMessageBox::Question), text,
                {{QStringLiteral("はい(&Y)"), QMessageBox::YesRole},
                 {QStringLiteral("いいえ(&N)"), QMessageBox::NoRole}}) == QMessageBox::YesRole;
}

bool QtUserPrompts::confirmOkCancel(const QString &text) {
    return show(QMessageBox::Question, title(QMessageBox::Question), text,
                {{ok(), QMessageBox::AcceptRole}, {QStringLiteral("キャンセル"), QMessageBox::RejectRole}}) ==
           QMessageBox::AcceptRole;
}

void QtUserPrompts::applicationError(const QString &text) {
    show(QMessageBox::Critical, QStringLiteral("Corvane"), text, {{ok(), QMessageBox::AcceptRole}});
}

std::optional<QString> QtUserPrompts::saveFileName(const SaveDialogRequest &request) {
    // The parent is null when no window of the program is active; the dialog then stands alone.
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.selectFile(request.fileName);
    if (request.style == SaveDialogStyle::Classic) {
        // Qt's own widget dialog; the filter comes as "description|pattern".
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        // "csv|*.csv" splits into "csv" and "*.csv" and becomes the name filter "csv (*.csv)". A
        // text that does not give exactly two parts sets no filter.
        const QStringList parts = request.filter.split(QLatin1Char('|'));
        if (parts.size() == 2)
            dialog.setNameFilter(QStringLiteral("%1 (%2)").arg(parts.at(0), parts.at(1)));
    } else {
        // Qt adds the suffix to a typed name that has none: with "csv", "report" comes back as
        // "report.csv".
        dialog.setDefaultSuffix(request.defaultSuffix);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

namespace {

// A modal progress dialog that appears once the operation has run for the
// threshold; every advance keeps the window painted and the cancel button
// answered, at most every 50 ms so a fast loop is not slowed down.
class ProgressDialogReport final : public ProgressReport {
public:
    ProgressDialogReport(const QString &what, qint64 total, int threshold)
        : m_what(what)
        , m_total(total)
        , m_threshold(threshold) {
        m_dialog.setWindowTitle(u"Corvane"_s);
        m_dialog.setWindowModality(Qt::ApplicationModal);
        m_dialog.setCancelButtonText(u"キャンセル"_s);
        // The count can reach the total while the operation still runs, so reaching the maximum
        // must neither reset nor hide the dialog.
        m_dialog.setAutoReset(false);
        m_dialog.setAutoClose(false);
        // Rows can pass the range of an int: the bar counts per mille.
        m_dialog.setRange(0, total > 0 ? 1000 : 0);
        // QProgressDialog would show itself after a time of its own; a duration of some 24 days
        // leaves that choice to advance.
        m_dialog.setMinimumDuration(std::numeric_limits<int>::max());
        m_dialog.setLabelText(label(0));
        m_dialog.hide();
        m_clock.start();
    }

    bool advance(qint64 done) override {
        // Within 50 ms of the last paint a call neither repaints nor processes events. Before the
        // dialog is shown this never applies, so those calls go on to process events.
        if (m_shown && m_lastPaint.isValid() && m_lastPaint.elapsed() < 50)
            return !m_dialog.wasCanceled();
        if (!m_shown && m_clock.elapsed() >= m_threshold) {
            m_dialog.show();
            m_shown = true;
        }
        if (m_shown) {
            m_dialog.setLabelText(label(done));
            // The share in per mille, held at 1000: 250 of 2,000 rows give 125. Without a positive
            // total there is nothing to divide by, and the bar stays in its busy state.
            if (m_total > 0)
                m_dialog.setValue(static_cast<int>(std::min<qint64>(1000, done * 1000 / m_total)));
            m_lastPaint.start();
        }
        // A click on the cancel button is delivered here, so the next line can already report it.
        QCoreApplication::processEvents();
        return !m_dialog.wasCanceled();
    }

private:
    QString label(qint64 done) const {
        // Tested before the sign of the total, because this value is negative too and would
        // otherwise show a row count.
        if (m_total == ProgressWithoutRows)
            return m_what;
        const QLocale locale;
        if (m_total >= 0)
            return u"%1\n%2 / %3 行"_s.arg(m_what, locale.toString(done), locale.toString(m_total));
        return u"%1\n%2 行"_s.arg(m_what, locale.toString(done));
    }

    QProgressDialog m_dialog;
    QString m_what;
    qint64 m_total;
    int m_threshold;
    bool m_shown = false;
    QElapsedTimer m_clock;
    // Invalid until the first paint, so the 50 ms limit cannot hold back the first update.
    QElapsedTimer m_lastPaint;
};

} // namespace

// The threshold is copied into the report; a later change reaches only reports made after it.
std::unique_ptr<ProgressReport> QtUserPrompts::progress(const QString &what, qint64 total) {
    return std::make_unique<ProgressDialogReport>(what, total, m_progressThreshold);
}

} // namespace corvane
