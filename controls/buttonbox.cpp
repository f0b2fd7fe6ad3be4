/*
 * Turns a list of texts into a row or column of mutually exclusive buttons and maps the checked
 * one to a number. setButtons fills the list that the other methods walk; before it runs there is
 * no button, so value gives 0 and setValue changes nothing. A user's click passes through
 * slot_on_click to signal_clicked, the activation signal, while setValue only checks a button and
 * so does not activate.
 */
#include "buttonbox.h"

#include "numberconvert.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>

namespace CustomControls {

ButtonBox::ButtonBox(QWidget *parent) : QGroupBox(parent), UniversalControl(this)
{
    setType(ControlType::ButtonBox);
    setMouseTracking(true);
}

ButtonBox::~ButtonBox() = default;

void ButtonBox::setButtons(int layoutKind, int buttonKind, const QStringList &texts)
{
    if (texts.isEmpty() || m_built)
        return;
    m_built = true;
    m_layout = new QBoxLayout(layoutKind == 1 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_layout->setContentsMargins(2, 2, 2, 2);
    for (const QString &text : texts) {
        QAbstractButton *button = nullptr;
        if (buttonKind == 0)
            button = new QPushButton(text);
        else if (buttonKind == 1)
            button = new QRadioButton(text);
        else
            continue;
        // Auto-exclusion works among siblings, which the buttons become when setLayout gives them
        // this box as parent.
        button->setAutoExclusive(true);
        button->setCheckable(true);
        // A read-only state set before the buttons existed takes effect here.
        button->setEnabled(m_editable);
        m_buttons.append(button);
        m_layout->addWidget(button);
        connect(button, &QAbstractButton::clicked, this, &ButtonBox::slot_on_click);
    }
    setLayout(m_layout);
}

QAbstractButton *ButtonBox::button(int index) const
{
    return index >= 0 && index < m_buttons.size() ? m_buttons.at(index) : nullptr;
}

void ButtonBox::setEditable(bool editable)
{
    m_editable = editable;
    for (QAbstractButton *button : std::as_const(m_buttons))
        button->setEnabled(editable);
}

void ButtonBox::setValue(double value)
{
    const int index = toInt(value);
    for (int i = 0; i < m_buttons.size(); ++i) {
        if (i < index) {
            // With two or more buttons Qt refuses to uncheck the checked one of an exclusive set;
            // checking the button at index is what moves the check.
            m_buttons.at(i)->setChecked(false);
        } else if (i == index) {
            m_buttons.at(i)->setChecked(true);
            break;
        }
    }
}

double ButtonBox::value() const
{
    for (int i = int(m_buttons.size()) - 1; i >= 0; --i) {
        if (m_buttons.at(i)->isChecked())
            return i;
    }
    return 0.0;
}

QMetaMethod ButtonBox::activationSignal() const
{
    return QMetaMethod::fromSignal(&ButtonBox::signal_clicked);
}

void ButtonBox::disconnectActivated()
{
    if (isBound())
        UniversalControl::disconnectActivated();
}

void ButtonBox::setOptions(const QString &options)
{
    const QStringList items = options.trimmed().split(QLatin1Char('@'));
    for (const QString &item : items) {
        // "@readonly=TRUE" splits into an empty item, skipped because it is no pair, and a pair
        // that disables the buttons. A value other than 1 or true enables them.
        const QStringList pieces = item.trimmed().split(QLatin1Char('='));
        if (pieces.size() != 2 || pieces.at(0).trimmed() != QLatin1String("readonly"))
            continue;
        const QString flag = pieces.at(1).trimmed().toLower();
        setEditable(!(flag == QLatin1String("1") || flag == QLatin1String("true")));
    }
}

void ButtonBox::slot_on_click()
{
    emit signal_clicked();
}

void ButtonBox::mousePressEvent(QMouseEvent *event)
{
    if (m_editable)
        QGroupBox::mousePressEvent(event);
    // Called for a read-only box too, which holds back only the ordinary press.
    dragOnCtrlPress(event);
}

void ButtonBox::mouseMoveEvent(QMouseEvent *)
{
    update();
}

void ButtonBox::leaveEvent(QEvent *)
{
    update();
}

void ButtonBox::paintEvent(QPaintEvent *event)
{
    QGroupBox::paintEvent(event);
    paintCtrlHighlight();
}

} // namespace CustomControls
