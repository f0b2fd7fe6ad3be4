#pragma once

#include <QMdiArea>
#include <QPoint>

// The main window's MDI area: the applets' sub-windows in front of the project name, painted as a
// grey watermark scaled to the width of the area.
class MdiArea : public QMdiArea
{
    Q_OBJECT

public:
    struct Watermark
    {
        // 0 when the area is too narrow for a pixel size: the default font size is used then
        int pixelSize = 0;
        QPoint baseline;
    };

    explicit MdiArea(QWidget *parent = nullptr);

    // Where and how large the watermark is drawn in a viewport of the given size.
    static Watermark watermark(const QSize &viewport);
    static QString watermarkText();

protected:
    void paintEvent(QPaintEvent *event) override;
};
