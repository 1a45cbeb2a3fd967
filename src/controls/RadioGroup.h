#pragma once

#include <QGroupBox>

class QButtonGroup;

namespace corvane {

// A captioned group of radio buttons laid out in columns, with an item index
// (-1 while none is chosen). clicked() is emitted only when the chosen item
// changes, whether by the user or by setItemIndex.
class RadioGroup final : public QGroupBox {
    Q_OBJECT

public:
    RadioGroup(const QString &caption, const QStringList &items, int columns, QWidget *parent = nullptr);

    int itemIndex() const;
    void setItemIndex(int index);
    QString itemText(int index) const;
    int count() const;

signals:
    void clicked();

private:
    QButtonGroup *m_buttons;
};

} // namespace corvane
