/*
 * Paints the project name over the MDI area's background, sized and placed afresh from the
 * viewport at each paint.
 */
#include "mdiarea.h"

#include <QFont>
#include <QPainter>

MdiArea::MdiArea(QWidget *parent) : QMdiArea(parent) { }

QString MdiArea::watermarkText()
{
    return QStringLiteral("Marovik");
}

MdiArea::Watermark MdiArea::watermark(const QSize &viewport)
{
    // the name spans about half the width at any size
    const double size = viewport.width() / 1.5 / 14 * 1.76;
    Watermark mark;
    mark.pixelSize = int(size);
    // A viewport of 1200 by 600 gives pixel size 100 and baseline (300, 350).
    mark.baseline = QPoint(viewport.width() / 4, int(viewport.height() / 2 + size / 2));
    return mark;
}

void MdiArea::paintEvent(QPaintEvent *event)
{
    // The base class goes first: the background it fills would cover the name.
    QMdiArea::paintEvent(event);
    QPainter painter(viewport());
    const Watermark mark = watermark(viewport()->size());
    QFont font;
    // Widths under 12 give 0, which QFont rejects.
    if (mark.pixelSize > 0)
        font.setPixelSize(mark.pixelSize);
    painter.setFont(font);
    painter.setPen(QColor(167, 167, 167, 255));
    painter.drawText(mark.baseline, watermarkText());
}
