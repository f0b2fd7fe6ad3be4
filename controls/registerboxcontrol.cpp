/*
 * Lays a caption and one editor side by side and forwards the row's caption, value and binding to
 * whichever widgets the kind created. The binding name has no field of its own: it is stored as
 * the editor's accessible name and read back from there. A buddy label is added on demand and
 * stays blank until updateBuddy() runs the formatter on the template and the current binding.
 */
#include "registerboxcontrol.h"

#include "checkbox.h"
#include "lineedit.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace CustomControls {

RegisterBoxControl::RegisterBoxControl(QWidget *parent, int kind) : QWidget(parent), m_kind(kind)
{
    // The layout exists for every kind. Any other kind leaves it empty and the widget pointers
    // null, which is why the accessors below test them.
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(5, 0, 5, 0);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    if (kind == CheckBoxKind) {
        m_captionLabel = new QLabel(this);
        m_checkBox = new CheckBox(this);
        m_checkBox->setFixedWidth(17);
        layout->addWidget(m_captionLabel);
        layout->addWidget(m_checkBox);
    } else if (kind == LineEditKind) {
        m_captionLabel = new QLabel(this);
        m_lineEdit = new LineEdit(this);
        m_lineEdit->setFixedWidth(80);
        layout->addWidget(m_captionLabel);
        layout->addWidget(m_lineEdit);
    }
}

RegisterBoxControl::~RegisterBoxControl() = default;

void RegisterBoxControl::setCaption(const QString &text)
{
    if (m_captionLabel)
        m_captionLabel->setText(text);
}

QString RegisterBoxControl::caption() const
{
    return m_captionLabel ? m_captionLabel->text() : QString();
}

void RegisterBoxControl::setCaptionStyleSheet(const QString &sheet)
{
    if (m_captionLabel)
        m_captionLabel->setStyleSheet(sheet);
}

QString RegisterBoxControl::captionStyleSheet() const
{
    return m_captionLabel ? m_captionLabel->styleSheet() : QString();
}

void RegisterBoxControl::setValue(int value)
{
    // Any non-zero value ticks the box, so 2 and -1 look the same as 1; the line edit gets the
    // number itself.
    if (m_kind == CheckBoxKind && m_checkBox)
        m_checkBox->setChecked(value != 0);
    else if (m_kind == LineEditKind && m_lineEdit)
        m_lineEdit->setValue(value);
}

void RegisterBoxControl::setBinding(const QString &name)
{
    if (m_kind == CheckBoxKind && m_checkBox)
        m_checkBox->setAccessibleName(name);
    else if (m_kind == LineEditKind && m_lineEdit)
        m_lineEdit->setAccessibleName(name);
}

QString RegisterBoxControl::binding() const
{
    if (m_kind == CheckBoxKind && m_checkBox)
        return m_checkBox->accessibleName();
    if (m_kind == LineEditKind && m_lineEdit)
        return m_lineEdit->accessibleName();
    return QString();
}

void RegisterBoxControl::setBuddy(const QString &buddyTemplate, BuddyFormatter formatter)
{
    // An empty formatter changes nothing, so a later call can still add the label; once there is
    // one, template and formatter stay fixed.
    if (!formatter || m_buddyLabel)
        return;
    m_formatter = std::move(formatter);
    m_buddyTemplate = buddyTemplate;
    m_buddyLabel = new QLabel(this);
    layout()->addWidget(m_buddyLabel);
}

QString RegisterBoxControl::buddyText() const
{
    return m_buddyLabel ? m_buddyLabel->text() : QString();
}

void RegisterBoxControl::updateBuddy()
{
    if (!m_buddyLabel || !m_formatter)
        return;
    if ((m_kind == CheckBoxKind && m_checkBox) || (m_kind == LineEditKind && m_lineEdit))
        m_buddyLabel->setText(m_formatter(m_buddyTemplate, binding()));
}

int RegisterBoxControl::totalWidth() const
{
    // Adds up the widgets alone, without margins, spacing or buddy label: a 60 pixel caption
    // beside the 80 pixel edit gives 140.
    int total = 0;
    if (m_checkBox)
        total += m_checkBox->width();
    if (m_lineEdit)
        total += m_lineEdit->width();
    if (m_captionLabel)
        total += m_captionLabel->width();
    return total;
}

void RegisterBoxControl::contextMenuEvent(QContextMenuEvent *event)
{
    // An accepted event is not passed on to the parent widget, so a right click here opens no menu
    // of the surrounding panel.
    event->accept();
}

} // namespace CustomControls
