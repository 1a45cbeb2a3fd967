/*
 * Draws a vertical header whose text combines a mark for the current row with the model's own mark
 * for a pending change. The text is built from the model's header data at each paint, so the
 * header keeps no copy of the row state.
 */
#include "RowIndicator.h"

#include "DataSetModel.h"
#include "RowCache.h"

#include <QPainter>
#include <QStyleOptionHeader>

using namespace Qt::StringLiterals;

namespace corvane {

RowIndicator::RowIndicator(QWidget *parent)
    : QHeaderView(Qt::Vertical, parent) {
    setSectionsClickable(true);
    setHighlightSections(false);
    setSectionResizeMode(QHeaderView::Fixed);
}

QString RowIndicator::browseMark() {
    return u"▶"_s;
}

QString RowIndicator::editMark() {
    return u"✎"_s;
}

QString RowIndicator::indicatorText(int row) const {
    const QAbstractItemModel *source = model();
    if (!source || row < 0 || row >= source->rowCount())
        return {};
    const QString pending = source->headerData(row, Qt::Vertical, Qt::DisplayRole).toString();
    // Rows other than the current one show just the model's mark, which may be empty.
    if (!source->headerData(row, Qt::Vertical, DataSetModel::IsCurrentRole).toBool())
        return pending;
    const auto state =
        static_cast<DataSetState>(source->headerData(row, Qt::Vertical, DataSetModel::RowStateRole).toInt());
    const bool typing = state == DataSetState::Edit || state == DataSetState::Insert;
    // The state mark comes first: a current row in edit state with a pending "*" reads "✎*".
    return (typing ? editMark() : browseMark()) + pending;
}

void RowIndicator::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const {
    if (!rect.isValid())
        return;
    QStyleOptionHeader option;
    initStyleOption(&option);
    // Fills in the model's own text, alignment and icon along with the section's position, so the
    // assignments below must come after it to take effect.
    initStyleOptionForIndex(&option, logicalIndex);
    option.rect = rect;
    option.text = indicatorText(logicalIndex);
    option.textAlignment = Qt::AlignCenter;
    option.icon = QIcon();
    painter->save();
    style()->drawControl(QStyle::CE_Header, &option, painter, this);
    painter->restore();
}

QSize RowIndicator::sectionSizeFromContents(int logicalIndex) const {
    // The base measures the model's header text, which lacks the current row's mark; hence the
    // minimum width below.
    QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    // Room for the widest indicator, so the header never changes width while moving.
    const int widest = fontMetrics().horizontalAdvance(editMark() + u"+"_s) +
                       2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
    size.setWidth(std::max(size.width(), widest));
    return size;
}

} // namespace corvane
