#pragma once

#include <QHeaderView>

namespace corvane {

// The row indicator of a DataGrid (its vertical header). The current row
// carries "▶" while browsing and "✎" while its values are being typed (edit
// or insert state); a row with a pending change carries the model's mark
// after it: "*" for a changed row, "+" for a new one.
class RowIndicator final : public QHeaderView {
    Q_OBJECT

public:
    explicit RowIndicator(QWidget *parent = nullptr);

    static QString browseMark();
    static QString editMark();

    // What the indicator shows for a row.
    QString indicatorText(int row) const;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;
};

} // namespace corvane
