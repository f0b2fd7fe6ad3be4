#pragma once

#include <QKeyEvent>
#include <QList>
#include <QWidget>

// Stands in for the widget behind a control (a panel, a scroll area): keeps every key press its
// children passed on to it.
class KeyCatcher : public QWidget
{
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        keys << event->key();
        QWidget::keyPressEvent(event);
    }
};
