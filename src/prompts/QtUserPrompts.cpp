#include "QtUserPrompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace corvane {

namespace {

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
    QPushButton *first = nullptr;
    for (const auto &[caption, role] : buttons) {
        QPushButton *button = box.addButton(caption, role);
        if (!first)
            first = button;
    }
    box.setDefaultButton(first);
    box.exec();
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
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.selectFile(request.fileName);
    if (request.style == SaveDialogStyle::Classic) {
        // Qt's own widget dialog; the filter comes as "description|pattern".
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        const QStringList parts = request.filter.split(QLatin1Char('|'));
        if (parts.size() == 2)
            dialog.setNameFilter(QStringLiteral("%1 (%2)").arg(parts.at(0), parts.at(1)));
    } else {
        dialog.setDefaultSuffix(request.defaultSuffix);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace corvane
