#pragma once

#include <QColor>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>

namespace corvane {

// Paints and edits the cells of a DataGrid.
// - NULL is painted as DataSetModel::nullText() in grey italics, so it is never
//   taken for an empty text (or for a text that happens to read "(NULL)").
// - A cell whose value differs from the value as read gets a tinted background:
//   the user sees what is not yet committed.
// - Both read under a light and a dark palette: the tint is pale yellow on a
//   light base and dark amber on a dark one, its text is the palette's where
//   that reads on it (black or white where not), and the grey is the one
//   nearest mid-grey that reads on the cell's background.
// - The editor is a line edit holding the value as text. Only typed text is
//   written back, so opening and leaving an editor changes nothing (a NULL
//   stays NULL, a number keeps every digit). An empty text is written as an
//   empty text; only a column that cannot hold one (a number, a date) takes
//   it as NULL.
class DataGridDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    // Asked before an editor opens on a cell; false keeps it closed.
    using EditGate = std::function<bool(const QModelIndex &)>;
    // Told of typed text that the column cannot hold; the cell keeps its value.
    using RefusalHandler = std::function<void(const QModelIndex &, const QString &)>;

    explicit DataGridDelegate(QObject *parent = nullptr);

    void setEditGate(EditGate gate) { m_gate = std::move(gate); }
    void setRefusalHandler(RefusalHandler handler) { m_refused = std::move(handler); }

    // The looks under the default (light) palette, on a plain cell.
    static QColor nullColor();
    static QColor changedColor();
    // The looks under a palette; the grey on a cell of `background`.
    static QColor nullColor(const QPalette &palette, const QColor &background);
    static QColor changedColor(const QPalette &palette);

    // Completes a view's options for a cell with this delegate's look.
    void styleCell(QStyleOptionViewItem *option, const QModelIndex &index) const {
        initStyleOption(option, index);
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

    // The text an editor starts with for a value; nothing for bytes that are no text.
    static std::optional<QString> editText(const QVariant &value);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    EditGate m_gate;
    RefusalHandler m_refused;
};

} // namespace corvane
