#pragma once

#include <QColor>
#include <QLineEdit>

class QFocusEvent;
class QInputMethodEvent;
class QKeyEvent;

namespace corvane {

// The single-line entry field used throughout the windows: a QLineEdit with its
// own background colour while focused, Enter/Up/Down moving through the tab
// order, a numeric mode that shows its value with thousands separators once the
// focus leaves, and a choice of text alignment.
class TEditEx final : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(bool KeyMove READ keyMove WRITE setKeyMove)
    Q_PROPERTY(bool Numeric READ numeric WRITE setNumeric)
    Q_PROPERTY(bool Few READ few WRITE setFew)
    Q_PROPERTY(int FewFig READ fewFig WRITE setFewFig)
    Q_PROPERTY(QColor FocusColor READ focusColor WRITE setFocusColor)
    Q_PROPERTY(TAlignment TextAlign READ textAlign WRITE setTextAlign)

public:
    enum class TAlignment { taLeftJustify, taRightJustify, taCenter };
    Q_ENUM(TAlignment)

    explicit TEditEx(QWidget *parent = nullptr);

    // Enter and Down move the focus to the next control of the window's tab
    // order, Up to the previous one.
    bool keyMove() const { return m_keyMove; }
    void setKeyMove(bool on) { m_keyMove = on; }

    // Only digits, '-' and '.' can be typed; keys that type a control
    // character (Backspace, Ctrl+V, Ctrl+C, Ctrl+X, Ctrl+Z, ...) do nothing.
    // Delete, the cursor keys and the context menu's Paste still work. The
    // value is shown formatted while the field does not have the focus.
    bool numeric() const { return m_numeric; }
    void setNumeric(bool on) { m_numeric = on; }

    // In numeric mode, show FewFig decimals instead of none.
    bool few() const { return m_few; }
    void setFew(bool on) { m_few = on; }

    // Stored as given; the formatting clamps it to 0..4.
    int fewFig() const { return m_fewFig; }
    void setFewFig(int decimals) { m_fewFig = decimals; }

    // Background while the field has the focus. Takes effect at the next focus
    // change. The text on it keeps the palette's text colour where that can
    // be read on it, and is black or white where not (aqua under a dark palette).
    QColor focusColor() const { return m_focusColor; }
    void setFocusColor(const QColor &color) { m_focusColor = color; }

    // Applied at once, on every assignment; the text stays.
    TAlignment textAlign() const { return m_textAlign; }
    void setTextAlign(TAlignment align);

    // The background taken at construction and restored on every focus loss.
    QColor normalColor() const { return m_normalColor; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void setBackground(const QColor &color);
    bool moveFocusFor(const QKeyEvent &event);

    bool m_keyMove = false;
    bool m_numeric = false;
    bool m_few = false;
    int m_fewFig = 0;
    QColor m_focusColor;
    QColor m_normalColor;
    QColor m_normalText; // the palette's text colour at construction
    TAlignment m_textAlign = TAlignment::taLeftJustify;
};

} // namespace corvane
