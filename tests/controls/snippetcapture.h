#pragma once

#include "controlhost.h"
#include "scriptdrag.h"

#include <QByteArray>
#include <QDrag>
#include <QList>
#include <QMap>
#include <QMimeData>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

// Stands in for the main window and the drag machinery: names an applet window as the active
// sub-window (active, which a test may change) and records the data of every drag instead of
// running it, with the drag itself for a look at what is kept after it ended.
class SnippetCapture
{
public:
    struct Drag
    {
        QMap<QString, QByteArray> formats;
        QStringList order;
        QString text;
        QObject *source = nullptr;
        QPointer<QDrag> drag;
    };

    explicit SnippetCapture(QWidget *applet) : active(applet)
    {
        CustomControls::setActiveSubWindowProvider([this] { return active.data(); });
        CustomControls::setDragRunner([this](QDrag *drag) {
            Drag seen;
            const QMimeData *data = drag->mimeData();
            for (const QString &format : data->formats()) {
                seen.formats.insert(format, data->data(format));
                seen.order.append(format);
            }
            seen.text = data->text();
            seen.source = drag->source();
            seen.drag = drag;
            drags.append(seen);
        });
    }

    ~SnippetCapture()
    {
        CustomControls::setDragRunner(nullptr);
        CustomControls::setActiveSubWindowProvider(nullptr);
    }

    SnippetCapture(const SnippetCapture &) = delete;
    SnippetCapture &operator=(const SnippetCapture &) = delete;

    QPointer<QWidget> active;
    QList<Drag> drags;
};
