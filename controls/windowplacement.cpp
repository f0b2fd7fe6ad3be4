#include "windowplacement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

namespace CustomControls {

namespace {

// One axis: the start that puts [start, start + length) into [low, high), or low when it is longer.
int fitSpan(int start, int length, int low, int high)
{
    if (length >= high - low)
        return low;
    return qBound(low, start, high - length);
}

} // namespace

QMargins frameMargins(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(),
                    frame.right() - client.right(), frame.bottom() - client.bottom());
}

QRect fitIntoWorkArea(const QRect &geometry, const QMargins &frame, const QRect &area,
                      bool resizable)
{
    // the room the client area has once the frame is inside the work area
    const QRect room = area.marginsRemoved(frame);
    QSize size = geometry.size();
    if (resizable)
        size = size.boundedTo(room.size());
    const int x = fitSpan(geometry.x(), size.width(), room.left(), room.right() + 1);
    const int y = fitSpan(geometry.y(), size.height(), room.top(), room.bottom() + 1);
    return QRect(QPoint(x, y), size);
}

void placeOnWorkArea(QWidget *window)
{
    if (!window)
        return;
    const QWidget *anchor = QApplication::activeWindow();
    if (anchor == window)
        anchor = nullptr;
    QScreen *screen = anchor ? anchor->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // the layout grows a window that was never shown to what its contents need; that size is
    // the one to place
    window->ensurePolished();
    if (window->layout())
        window->layout()->activate();

    // a window never shown has no frame yet: it will get one like the window it opens from
    QMargins frame = frameMargins(window);
    if (frame.isNull() && anchor)
        frame = frameMargins(anchor);

    QRect geometry = window->geometry();
    if (!window->testAttribute(Qt::WA_Moved)) {
        const QRect over =
                anchor && area.intersects(anchor->frameGeometry()) ? anchor->frameGeometry() : area;
        geometry.moveCenter(over.center());
    }
    const bool resizable = window->minimumSize() != window->maximumSize();
    const QRect placed = fitIntoWorkArea(geometry, frame, area, resizable);
    if (placed.size() != window->size())
        window->resize(placed.size());
    // a window's position is that of its frame
    window->move(placed.topLeft() - QPoint(frame.left(), frame.top()));
}

} // namespace CustomControls
