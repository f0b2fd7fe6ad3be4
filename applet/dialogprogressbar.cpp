/*
 * Shows progress, text and a picture stacked in one column, and handles pending events after each
 * change of progress or text.
 */
#include "dialogprogressbar.h"

#include <QCoreApplication>

DialogProgressBar::DialogProgressBar(QWidget *parent, const QPixmap &picture) : QDialog(parent)
{
    // The layout and widgets are members: they are destroyed before the QDialog base and leave its
    // children then, so nothing is deleted twice.
    setLayout(&m_layout);
    setModal(true);
    m_layout.addWidget(&m_bar);
    m_layout.addWidget(&m_text);
    if (!picture.isNull()) {
        m_picture.setPixmap(picture);
        m_picture.setFixedSize(200, 200);
    }
    m_layout.addWidget(&m_picture);
}

DialogProgressBar::~DialogProgressBar() = default;

void DialogProgressBar::setProgress(int value, int maximum)
{
    m_bar.setValue(value);
    m_bar.setMaximum(maximum);
    // Slots may run in here, before the caller continues.
    QCoreApplication::processEvents();
}

int DialogProgressBar::value() const
{
    return m_bar.value();
}

void DialogProgressBar::setText(const QString &text)
{
    m_text.setText(text);
    QCoreApplication::processEvents();
}

void DialogProgressBar::addWidget(QWidget *widget)
{
    m_layout.addWidget(widget);
}
