#pragma once

#include <QFrame>
#include <QList>
#include <QString>

class QGridLayout;
class Register;

namespace CustomControls {

class CheckBox;

// A frame of one check box per bit of a register or bit range, highest bit first. It only
// creates, names and places the boxes; it binds nothing.
class BitBox : public QFrame
{
    Q_OBJECT

public:
    // where the k-th box goes (k counts every box, also those placed under an earlier mode)
    enum LayoutMode { OneRow = 0, OneColumn = 1, RowsOfEight = 3, RowsOfSixteen = 4 };

    explicit BitBox(QWidget *parent = nullptr);
    ~BitBox() override;

    // applies to boxes added afterwards; boxes already placed stay
    void setLayoutMode(int mode) { m_layoutMode = mode; }
    int layoutMode() const { return m_layoutMode; }
    CheckBox *addBox(const QString &name);
    CheckBox *addCheckBox(const QString &name) { return addBox(name); }
    // boxes "cb<register>_<bit>" from the most significant bit down
    void addRegister(const Register *reg);
    // boxes "cb<name>_<bit>" for the specification's bits, high to low; nothing when it does not
    // parse
    void addField(const QString &spec);
    void clear();

    int count() const { return int(m_boxes.size()); }
    CheckBox *box(int index) const { return m_boxes.value(index); }
    QGridLayout *grid() const { return m_grid; }

private:
    QList<CheckBox *> m_boxes;
    int m_layoutMode = OneRow;
    QGridLayout *m_grid;
};

} // namespace CustomControls
