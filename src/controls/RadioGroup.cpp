/*
 * Lays out radio buttons and uses each item's position as its id in the button group, so that
 * choosing, reading and naming an item are all lookups by id.
 */
#include "RadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

namespace corvane {

RadioGroup::RadioGroup(const QString &caption, const QStringList &items, int columns, QWidget *parent)
    : QGroupBox(caption, parent)
    , m_buttons(new QButtonGroup(this)) {
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(6, 0, 6, 0);
    grid->setSpacing(0);
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items.at(i), this);
        m_buttons->addButton(button, i);
        // Fills row by row, so with three columns item 4 lands in row 1, column 1. columns must be
        // above zero, as it divides here.
        grid->addWidget(button, i / columns, i % columns);
    }
    // A change of choice toggles two buttons, the old one off and the new one on; only the latter
    // is reported.
    connect(m_buttons, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            emit clicked();
    });
}

int RadioGroup::itemIndex() const {
    return m_buttons->checkedId();
}

void RadioGroup::setItemIndex(int index) {
    // An index without a button, -1 included, leaves the choice as it is.
    if (QAbstractButton *button = m_buttons->button(index))
        button->setChecked(true);
}

QString RadioGroup::itemText(int index) const {
    const QAbstractButton *button = m_buttons->button(index);
    return button ? button->text() : QString();
}

int RadioGroup::count() const {
    return int(m_buttons->buttons().size());
}

} // namespace corvane
