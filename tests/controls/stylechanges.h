#pragma once

#include <QEvent>
#include <QObject>

// Counts the style changes a widget goes through: each new style sheet polishes it anew, which
// a refresh of many fields must not pay for.
class StyleChanges : public QObject
{
public:
    explicit StyleChanges(QObject *watched) { watched->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::StyleChange)
            ++count;
        return false;
    }
};
