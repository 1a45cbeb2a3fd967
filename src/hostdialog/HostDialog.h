#pragma once

#include "HostProfileFile.h"
#include "ServerKind.h"

#include <QDialog>
#include <QString>
#include <array>
#include <functional>
#include <optional>

class QKeyEvent;
class QPushButton;
class QShowEvent;

namespace corvane {

class TEditEx;
class UserPrompts;

// Runs one event handler of the dialog. The caller decides what an error that
// leaves the handler does; the main window sends it to the default error box,
// so the dialog shows write failures exactly as every other handler does.
using HandlerRunner = std::function<void(const std::function<void()> &)>;

// The modal host registration dialog: edits one entry of the host profile file
// of `Kind`. The caller sets `Kind` and `EntryName` (empty for a new entry),
// shows the dialog modally and reads `Saved` after it has closed.
class TCorvaneF01 final : public QDialog {
    Q_OBJECT

public:
    // `profileDir` is the directory the host profile files live in, with its
    // trailing separator.
    TCorvaneF01(UserPrompts &prompts, QString profileDir, HandlerRunner runHandler,
                QWidget *parent = nullptr);
    ~TCorvaneF01() override;

    ServerKind Kind = ServerKind::MySQL;
    QString EntryName;
    bool Saved = false;

    // Controls, named as the dialog's layout names them.
    TEditEx *Ed_entry = nullptr;
    TEditEx *Ed_host = nullptr;
    TEditEx *Ed_user = nullptr;
    TEditEx *Ed_pass = nullptr;
    TEditEx *Ed_db1 = nullptr;
    TEditEx *Ed_db2 = nullptr;
    TEditEx *Ed_db3 = nullptr;
    TEditEx *Ed_db4 = nullptr;
    TEditEx *Ed_db5 = nullptr;
    TEditEx *Ed_db6 = nullptr;
    TEditEx *Ed_db7 = nullptr;
    TEditEx *Ed_db8 = nullptr;
    TEditEx *Ed_db9 = nullptr;
    TEditEx *Ed_db10 = nullptr;
    QPushButton *bt_execute = nullptr;
    QPushButton *bt_test = nullptr;

    // Every way of closing ends here: the save and the window's close box.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildControls();
    void buildTabOrder();
    void connectHandlers();

    // Ed_db1 … Ed_db10: database n of the entry is field n.
    std::array<TEditEx *, HostProfileKeys::DatabaseCount> databaseFields() const;

    void FormShow();
    void LoadProfile();
    // The entry as the fields hold it.
    HostProfile typedProfile() const;
    // The field of a key that CheckHostProfile names (the entry name for none).
    TEditEx *fieldOfKey(const QString &key) const;
    bool CheckInput();
    void bt_executeClick();
    void bt_testClick();
    void FormClose();

    UserPrompts &m_prompts;
    const QString m_profileDir;
    const HandlerRunner m_runHandler;
    std::optional<HostProfileFile> m_file;
};

} // namespace corvane
