/*
 * Turns the values of a grid's cells into editable text and back, and colours cells that are NULL
 * or changed. An edit passes through createEditor, setEditorData and setModelData in that order;
 * editText decides both whether a cell can be typed in and what the editor first shows. Two
 * callbacks tie this to the grid: the gate may put the row into edit state or veto the editor, and
 * the refusal handler hears of text the model did not take. Painting shares no state with editing
 * and reads only the model's roles and the palette.
 */
#include "DataGridDelegate.h"

#include "DataSetModel.h"
#include "ReadableColors.h"

#include <QDate>
#include <QDateTime>
#include <QLineEdit>
#include <QLocale>
#include <QPalette>
#include <QTime>
#include <limits>

using namespace Qt::StringLiterals;

namespace corvane {

namespace {

// Milliseconds appear only when there are some, so that opening a cell does not hide them: 250 ms
// past 08:15:30 gives 08:15:30.250, a whole second just 08:15:30.
QString timeText(const QTime &time) {
    return time.toString(time.msec() != 0 ? u"HH:mm:ss.zzz"_s : u"HH:mm:ss"_s);
}

} // namespace

DataGridDelegate::DataGridDelegate(QObject *parent)
    : QStyledItemDelegate(parent) {}

namespace {

// What NULL's grey and the tint of a changed cell start from.
const QColor MidGrey(128, 128, 128);
const QColor PaleYellow(255, 240, 180);
const QColor DarkAmber(90, 74, 16);

} // namespace

QColor DataGridDelegate::nullColor() {
    return readableGreyOn(Qt::white, MidGrey, Qt::black);
}

QColor DataGridDelegate::changedColor() {
    return PaleYellow;
}

QColor DataGridDelegate::nullColor(const QPalette &palette, const QColor &background) {
    return readableGreyOn(background, MidGrey, palette.color(QPalette::Text));
}

QColor DataGridDelegate::changedColor(const QPalette &palette) {
    return isDark(palette.color(QPalette::Base)) ? DarkAmber : PaleYellow;
}

// An empty optional means the value has no faithful text form, while NULL gives an empty string
// and so stays editable.
std::optional<QString> DataGridDelegate::editText(const QVariant &value) {
    if (value.isNull())
        return QString();
    switch (value.metaType().id()) {
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        const QString text = QString::fromUtf8(bytes);
        // Decoding replaces invalid UTF-8 with U+FFFD, so the bytes come back different: a lone FF
        // returns as EF BF BD and the cell is taken as binary.
        if (text.toUtf8() != bytes)
            return std::nullopt;
        return text;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        // The shortest text that reads back as the same number.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QTime:
        return timeText(value.toTime());
    case QMetaType::QDateTime: {
        const QDateTime dateTime = value.toDateTime();
        return dateTime.date().toString(Qt::ISODate) + u' ' + timeText(dateTime.time());
    }
    default:
        return value.toString();
    }
}

QWidget *DataGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                        const QModelIndex &index) const {
    // Binary values are shown in hexadecimal; typing over them as text would garble them.
    if (!editText(index.data(Qt::EditRole)))
        return nullptr;
    // Asked after the binary check, since the grid's gate starts the row's edit; the other way
    // round, a cell that opens no editor would still leave its row in edit state.
    if (m_gate && !m_gate(index))
        return nullptr;
    auto *editor = new QLineEdit(parent);
    editor->setFrame(false);
    // QLineEdit's default limit of 32767 characters would cut a long value, and the next edit
    // would write the shortened text back.
    editor->setMaxLength(std::numeric_limits<int>::max());
    return editor;
}

void DataGridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const {
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line)
        return;
    const bool isNull = index.data(DataSetModel::IsNullRole).toBool();
    // setText also clears the modified flag, so only what the user types afterwards counts as a
    // change in setModelData.
    line->setText(editText(index.data(Qt::EditRole)).value_or(QString()));
    line->setPlaceholderText(isNull ? DataSetModel::nullText() : QString());
}

void DataGridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                    const QModelIndex &index) const {
    auto *line = qobject_cast<QLineEdit *>(editor);
    // An editor opened and left untouched writes nothing; otherwise a NULL cell would be set to an
    // empty string just by visiting it.
    if (!line || !line->isModified())
        return;
    const QString text = line->text();
    // Empty text is first offered as a value of its own, and becomes NULL only where the model
    // refuses that.
    const bool written = model->setData(index, text, Qt::EditRole) ||
                         (text.isEmpty() && model->setData(index, QVariant(), Qt::EditRole));
    // Cleared before the refusal is reported, so a second commit of this editor while the message
    // is open neither writes nor reports again.
    line->setModified(false);
    if (!written && m_refused)
        m_refused(index, text);
}

void DataGridDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // Follows the tint applied below, so that the grey of a NULL in a changed cell is picked
    // against the colour really behind it.
    QColor background = option->palette.color(QPalette::Base);
    if (index.data(DataSetModel::CellChangedRole).toBool()) {
        background = changedColor(option->palette);
        option->backgroundBrush = background;
        option->palette.setColor(QPalette::Text,
                                 readableTextOn(background, option->palette.color(QPalette::Text)));
    }
    if (index.data(DataSetModel::IsNullRole).toBool()) {
        option->font.setItalic(true);
        option->palette.setColor(QPalette::Text, nullColor(option->palette, background));
    }
}

} // namespace corvane
