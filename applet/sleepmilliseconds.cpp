/*
 * Wraps QThread::msleep so that a negative time cannot turn into a huge unsigned wait.
 */
#include "sleepmilliseconds.h"

#include <QThread>

void sleepMilliseconds(int ms)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}
