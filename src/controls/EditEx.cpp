#include "EditEx.h"

#include "NumericText.h"
#include "ReadableColors.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QPalette>

namespace corvane {

namespace {

// A key press that would put its text into the field: printable text without
// Ctrl/Alt/Meta.
bool insertsText(const QKeyEvent &event) {
    constexpr Qt::KeyboardModifiers commandModifiers =
        Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    return !(event.modifiers() & commandModifiers) && !event.text().isEmpty() &&
           event.text().front().isPrint();
}

// A key press that types a control character, as the system's own edit takes
// it: Backspace, and Ctrl with a letter or one of @ [ \ ] ^ _ (Ctrl+V is
// character 22, which is what pastes there; so do copy, cut and undo). Enter,
// Tab, Esc and Delete are left out: they act as keys, not as typed characters.
bool typesControlCharacter(const QKeyEvent &event) {
    switch (event.key()) {
    case Qt::Key_Backspace:
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    case Qt::Key_Delete:
        return false;
    default:
        break;
    }
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if ((modifiers & Qt::ControlModifier) && !(modifiers & (Qt::AltModifier | Qt::MetaModifier)) &&
        event.key() >= Qt::Key_At && event.key() <= Qt::Key_Underscore)
        return true;
    // What a platform already delivers as a control character.
    const QString text = event.text();
    return text.size() == 1 && text.front().category() == QChar::Other_Control;
}

Qt::Alignment horizontalAlignment(TEditEx::TAlignment align) {
    switch (align) {
    case TEditEx::TAlignment::taRightJustify:
        return Qt::AlignRight;
    case TEditEx::TAlignment::taCenter:
        return Qt::AlignHCenter;
    case TEditEx::TAlignment::taLeftJustify:
        break;
    }
    return Qt::AlignLeft;
}

} // namespace

TEditEx::TEditEx(QWidget *parent)
    : QLineEdit(parent)
    , m_focusColor(palette().color(QPalette::Active, QPalette::Base))
    , m_normalColor(m_focusColor)
    , m_normalText(palette().color(QPalette::Active, QPalette::Text)) {}

void TEditEx::setTextAlign(TAlignment align) {
    m_textAlign = align;
    setAlignment((alignment() & ~Qt::AlignHorizontal_Mask) | horizontalAlignment(align));
}

void TEditEx::keyPressEvent(QKeyEvent *event) {
    const bool moved = m_keyMove && moveFocusFor(*event);

    // Discarded, not passed on: the character is consumed as if typed.
    if (m_numeric && typesControlCharacter(*event)) {
        event->accept();
        return;
    }
    if (m_numeric && insertsText(*event)) {
        const QString kept = StripNonNumeric(event->text());
        if (kept != event->text()) {
            if (!kept.isEmpty()) {
                QKeyEvent filtered(event->type(), Qt::Key_unknown, event->modifiers(), kept,
                                   event->isAutoRepeat(), event->count());
                QLineEdit::keyPressEvent(&filtered);
            }
            event->accept();
            return;
        }
    }

    // The key still goes to the base after a move, so returnPressed() and
    // editingFinished() fire for Enter as usual. It is then taken as handled:
    // passed up to the window it would act a second time, e.g. press a dialog's
    // default button.
    QLineEdit::keyPressEvent(event);
    if (moved)
        event->accept();
}

void TEditEx::inputMethodEvent(QInputMethodEvent *event) {
    // Text committed by an input method is typed text too: in numeric mode it
    // loses what is not a digit, '-' or '.', full-width digits included.
    const QString kept = StripNonNumeric(event->commitString());
    if (!m_numeric || kept == event->commitString()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent filtered(event->preeditString(), event->attributes());
    filtered.setCommitString(kept, event->replacementStart(), event->replacementLength());
    QLineEdit::inputMethodEvent(&filtered);
    event->setAccepted(filtered.isAccepted());
}

void TEditEx::focusInEvent(QFocusEvent *event) {
    // A context menu borrows the focus only while it is open; the field keeps
    // its look and its text through it.
    if (event->reason() != Qt::PopupFocusReason) {
        if (m_numeric) {
            const QString stripped = StripNonNumeric(text());
            if (stripped != text())
                setText(stripped);
        }
        setBackground(m_focusColor);
    }
    QLineEdit::focusInEvent(event);
}

void TEditEx::focusOutEvent(QFocusEvent *event) {
    if (event->reason() != Qt::PopupFocusReason) {
        if (m_numeric) {
            const qint64 value = ParseCurrency(StripNonNumeric(text())).value_or(0);
            setText(FormatCurrency(value, m_few, m_fewFig, QLocale()));
        }
        setBackground(m_normalColor);
    }
    QLineEdit::focusOutEvent(event);
}

void TEditEx::setBackground(const QColor &color) {
    // Only the enabled looks: a disabled field keeps the style's own colour.
    QPalette colors = palette();
    const QColor text = readableTextOn(color, m_normalText);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        colors.setColor(group, QPalette::Base, color);
        colors.setColor(group, QPalette::Text, text);
    }
    setPalette(colors);
}

bool TEditEx::moveFocusFor(const QKeyEvent &event) {
    // The same step as Tab and Shift+Tab: the window's tab order, skipping
    // controls that cannot take the focus, wrapping at both ends.
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
        return focusNextPrevChild(true);
    case Qt::Key_Up:
        return focusNextPrevChild(false);
    default:
        return false;
    }
}

} // namespace corvane
