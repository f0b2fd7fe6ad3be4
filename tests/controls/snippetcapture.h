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
// sub-window and records the data of every drag instead of running it.
class SnippetCapture
{
public:
    struct Drag
    {
        QMap<QString, QByteArray> formats;
        QStringList order;
        QString text;
        QObject *source = nullptr;
    };

    explicit SnippetCapture(QWidget *applet)
    {
        QPointer<QWidget> active(applet);
        CustomControls::setActiveSubWindowProvider([active] { return active.data(); });
        CustomControls::setDragRunner([this](QDrag *drag) {
            Drag seen;
            const QMimeData *data = drag->mimeData();
            for (const QString &format : data->formats()) {
                seen.formats.insert(format, data->data(format));
                seen.order.append(format);
            }
            seen.text = data->text();
            seen.source = drag->source();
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

    QList<Drag> drags;
};
