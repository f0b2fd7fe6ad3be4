/*
 * Builds a dialog with one button per text in a list and reports which are ticked. The mode given
 * at construction decides the kind of button, setItems() turns the texts into rows, and the query
 * methods read the state straight from the buttons. m_buttons and m_items grow together, so one
 * index names the button, its list item and its row.
 */
#include "dialogcheckboxes.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

DialogCheckBoxes::DialogCheckBoxes(int mode, QWidget *parent) : QDialog(parent), m_mode(mode)
{
    m_list = new QListWidget(this);
    m_layout = new QVBoxLayout(this);
    m_buttonBox =
            new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal);
    m_layout->addWidget(m_list);
    m_layout->addWidget(m_buttonBox);
    setLayout(m_layout);
    if (mode != RadioButtons) {
        // The action role neither accepts nor rejects, so a click here leaves the dialog open.
        // Radio buttons go without the pair, since setting all of an exclusive group makes no
        // sense.
        QPushButton *allOn = m_buttonBox->addButton(tr("All On"), QDialogButtonBox::ActionRole);
        QPushButton *allOff = m_buttonBox->addButton(tr("All Off"), QDialogButtonBox::ActionRole);
        connect(allOn, &QPushButton::clicked, this, &DialogCheckBoxes::slot_SetAllOn);
        connect(allOff, &QPushButton::clicked, this, &DialogCheckBoxes::slot_SetAllOff);
    }
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &QDialog::close);
}

DialogCheckBoxes::~DialogCheckBoxes()
{
    // Buttons and items go before the list, which deletes the items it still holds: deleted first,
    // it would leave the pointers in m_items dangling.
    for (int i = 0; i < m_buttons.size(); ++i) {
        delete m_buttons.at(i);
        delete m_items.at(i);
    }
    delete m_buttonBox;
    delete m_layout;
    delete m_list;
}

void DialogCheckBoxes::setItems(const QStringList &items)
{
    int made = 0;
    for (const QString &item : items) {
        QAbstractButton *button = nullptr;
        switch (m_mode) {
        case CheckBoxes: {
            auto *box = new QCheckBox;
            box->setStyleSheet(
                    QStringLiteral("QCheckBox:checked{background-color: rgb(255, 170, 0);}"));
            button = box;
            break;
        }
        case RadioButtons:
            button = new QRadioButton;
            break;
        case PushButtons:
            button = new QPushButton;
            break;
        // An unknown mode adds no row.
        default:
            continue;
        }
        // A lone radio button refuses to be unticked; its first state is set as a plain
        // button, and only the user's clicks make the row exclusive.
        const bool exclusive = button->autoExclusive();
        button->setAutoExclusive(false);
        // the first radio or push button starts ticked; a push button cannot hold it
        if (m_mode != CheckBoxes && made == 0)
            button->setChecked(true);
        ++made;

        // "Gain=1" gives the text Gain and a ticked box; "Gain=0" and "Gain=x" leave it unticked,
        // as toInt() yields 0 for what is no number. Without '=', or with more than one, the state
        // set above stays.
        const QStringList pieces = item.split(QLatin1Char('='));
        button->setText(pieces.first());
        if (pieces.size() == 2)
            button->setChecked(pieces.at(1).toInt(nullptr, 10) != 0);
        // Exclusive again before setItemWidget() gives the buttons the list's viewport as their
        // common parent, which is what makes them one group.
        button->setAutoExclusive(exclusive);
        button->setFixedSize(150, 15);

        auto *row = new QListWidgetItem;
        m_items.append(row);
        m_buttons.append(button);
        m_list->addItem(row);
        m_list->setItemWidget(row, button);
    }
}

int DialogCheckBoxes::checkedTexts(QStringList &texts) const
{
    texts.clear();
    for (const QAbstractButton *button : m_buttons) {
        if (button->isChecked())
            texts.append(button->text());
    }
    return int(texts.size());
}

int DialogCheckBoxes::checkedIndexes(QList<int> &indexes) const
{
    // With indexes holding 5 and rows 0 and 2 ticked, the list becomes 5, 0, 2 and the result is
    // 3.
    for (int i = 0; i < m_buttons.size(); ++i) {
        if (m_buttons.at(i)->isChecked())
            indexes.append(i);
    }
    return int(indexes.size());
}

void DialogCheckBoxes::addWidget(QWidget *widget)
{
    m_layout->addWidget(widget);
}

void DialogCheckBoxes::slot_SetAllOn()
{
    setAll(true);
}

void DialogCheckBoxes::slot_SetAllOff()
{
    setAll(false);
}

void DialogCheckBoxes::setAll(bool on)
{
    for (QAbstractButton *button : std::as_const(m_buttons))
        button->setChecked(on);
}
