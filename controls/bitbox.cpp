/*
 * Builds a grid of check boxes by turning a register's width or a parsed bit range into addBox
 * calls from the high bit down. The list of boxes is also the position counter: each new box is
 * placed by how many came before it.
 */
#include "bitbox.h"

#include "checkbox.h"
#include "fieldspec.h"
#include "register.h"

#include <QGridLayout>

namespace CustomControls {

BitBox::BitBox(QWidget *parent) : QFrame(parent), m_grid(new QGridLayout(this)) { }

BitBox::~BitBox() = default;

CheckBox *BitBox::addBox(const QString &name)
{
    auto *box = new CheckBox(this);
    box->setObjectName(name);
    const int k = int(m_boxes.size());
    m_boxes.append(box);
    int row = 0;
    int column = 0;
    switch (m_layoutMode) {
    case OneRow:
        column = k;
        break;
    case OneColumn:
        row = k;
        break;
    case RowsOfEight:
        row = k / 8;
        column = k % 8;
        break;
    case RowsOfSixteen:
        // The 18th box has k = 17 and goes to row 1, column 1.
        row = k / 16;
        column = k % 16;
        break;
    default:
        break;
    }
    m_grid->addWidget(box, row, column);
    return box;
}

void BitBox::addRegister(const Register *reg)
{
    if (!reg)
        return;
    for (int i = reg->width() - 1; i >= 0; --i)
        addBox(QString("cb%1_%2").arg(reg->name()).arg(i));
}

void BitBox::addField(const QString &spec)
{
    FieldSpec field;
    if (!field.parse(spec))
        return;
    const QString name = QString::fromLatin1(field.name());
    for (int i = field.high(); i >= field.low(); --i)
        addBox(QString("cb%1_%2").arg(name).arg(i));
}

void BitBox::clear()
{
    for (CheckBox *box : qAsConst(m_boxes)) {
        m_grid->removeWidget(box);
        delete box;
    }
    // Emptying the list also starts the placing over at the first cell.
    m_boxes.clear();
}

} // namespace CustomControls
