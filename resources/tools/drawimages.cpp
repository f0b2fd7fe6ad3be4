// Draws the switch, LED, button and board pictures of the embedded resources. Run it after changing
// a picture and commit what it writes: drawimages <resources folder>
#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPair>
#include <QRadialGradient>
#include <QTextStream>

#include <cmath>
#include <functional>

namespace {

using Drawing = std::function<void(QPainter &)>;

bool writePicture(const QString &path, int width, int height, const Drawing &draw)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter);
    }
    if (!image.save(path, "PNG")) {
        QTextStream(stderr) << "cannot write " << path << "\n";
        return false;
    }
    return true;
}

// A lamp seen from the front: dark bezel, coloured dome, a glint at the upper left.
void drawLed(QPainter &p, const QColor &colour)
{
    const QPointF centre(10, 10);
    QRadialGradient bezel(centre, 10);
    bezel.setColorAt(0.8, QColor(70, 70, 70));
    bezel.setColorAt(1.0, QColor(30, 30, 30));
    p.setPen(Qt::NoPen);
    p.setBrush(bezel);
    p.drawEllipse(centre, 9.5, 9.5);

    QRadialGradient dome(QPointF(8, 7.5), 9, QPointF(7, 6.5));
    dome.setColorAt(0.0, colour.lighter(170));
    dome.setColorAt(0.45, colour);
    dome.setColorAt(1.0, colour.darker(190));
    p.setBrush(dome);
    p.drawEllipse(centre, 7.5, 7.5);

    QRadialGradient glint(QPointF(7.5, 6.5), 3.2);
    glint.setColorAt(0.0, QColor(255, 255, 255, 220));
    glint.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setBrush(glint);
    p.drawEllipse(QPointF(7.5, 6.5), 3.2, 3.2);
}

// A slide toggle: the knob sits left when off and right on a green track when on.
void drawToggle(QPainter &p, bool on)
{
    const QRectF track(1, 5, 30, 14);
    p.setPen(QPen(QColor(90, 90, 90), 1));
    QLinearGradient fill(track.topLeft(), track.bottomLeft());
    const QColor base = on ? QColor(50, 170, 70) : QColor(170, 170, 170);
    fill.setColorAt(0, base.darker(130));
    fill.setColorAt(1, base.lighter(115));
    p.setBrush(fill);
    p.drawRoundedRect(track, 7, 7);

    const QPointF knob(on ? 24 : 8, 12);
    QRadialGradient cap(knob - QPointF(2, 2), 9);
    cap.setColorAt(0, Qt::white);
    cap.setColorAt(1, QColor(190, 190, 190));
    p.setPen(QPen(QColor(80, 80, 80), 1));
    p.setBrush(cap);
    p.drawEllipse(knob, 7.5, 7.5);

    // the lit side carries the I, the dark side the O, as on a mains switch
    p.setPen(QPen(on ? Qt::white : QColor(90, 90, 90), 1.5));
    p.setBrush(Qt::NoBrush);
    if (on)
        p.drawLine(QPointF(10, 9), QPointF(10, 15));
    else
        p.drawEllipse(QPointF(23, 12), 2.5, 2.5);
}

void drawPanel(QPainter &p, const QRectF &rect)
{
    p.setPen(QPen(QColor(120, 120, 120), 1));
    QLinearGradient fill(rect.topLeft(), rect.bottomRight());
    fill.setColorAt(0, QColor(235, 235, 235));
    fill.setColorAt(1, QColor(195, 195, 195));
    p.setBrush(fill);
    p.drawRoundedRect(rect, 3, 3);
}

// A vertical slide selector with the knob at one of its positions (0 = top).
void drawSlideSelector(QPainter &p, int positions, int selected)
{
    drawPanel(p, QRectF(0.5, 0.5, 31, 31));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 60, 60));
    p.drawRoundedRect(QRectF(13, 3, 6, 26), 3, 3);

    const double step = positions > 1 ? 26.0 / (positions - 1) : 0;
    // one marker per position on the left, the selected one lit
    for (int i = 0; i < positions; ++i) {
        const double y = 3 + step * i;
        p.setBrush(i == selected ? QColor(40, 190, 60) : QColor(140, 140, 140));
        p.drawEllipse(QPointF(5, y), 2, 2);
    }
    const double knobHeight = positions > 2 ? 8 : 10;
    double centre = 3 + step * selected;
    centre = qBound(knobHeight / 2 + 0.5, centre, 31.5 - knobHeight / 2);
    const QRectF knob(9, centre - knobHeight / 2, 14, knobHeight);
    QLinearGradient cap(knob.topLeft(), knob.bottomLeft());
    cap.setColorAt(0, QColor(250, 250, 250));
    cap.setColorAt(1, QColor(150, 150, 150));
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(cap);
    p.drawRoundedRect(knob, 2, 2);
    p.setPen(QPen(QColor(40, 160, 60), 2));
    p.drawLine(QPointF(11, centre), QPointF(21, centre));
}

// A rotary selector of four positions: top, upper left, lower left, bottom (1 to 4).
void drawRotarySelector(QPainter &p, int selected)
{
    drawPanel(p, QRectF(0.5, 0.5, 49, 49));
    const QPointF centre(27, 25);
    const QPointF contacts[4] = {{26, 7}, {8, 15}, {8, 35}, {26, 42}};
    p.setPen(QPen(QColor(70, 70, 70), 1));
    for (int i = 0; i < 4; ++i) {
        p.setBrush(i == selected ? QColor(40, 190, 60) : QColor(150, 150, 150));
        p.drawEllipse(contacts[i], 3.5, 3.5);
    }
    QRadialGradient cap(centre - QPointF(3, 3), 14);
    cap.setColorAt(0, QColor(250, 250, 250));
    cap.setColorAt(1, QColor(130, 130, 130));
    p.setBrush(cap);
    p.drawEllipse(centre, 11, 11);
    p.setPen(QPen(QColor(30, 30, 30), 3, Qt::SolidLine, Qt::RoundCap));
    const QPointF towards = contacts[selected] - centre;
    const double length = std::sqrt(QPointF::dotProduct(towards, towards));
    p.drawLine(centre, centre + towards * (10.0 / length));
}

// A logic level on a small scope screen.
void drawSignal(QPainter &p, bool high)
{
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(QColor(25, 35, 45));
    p.drawRoundedRect(QRectF(0.5, 0.5, 19, 19), 3, 3);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(high ? QColor(90, 230, 90) : QColor(150, 170, 190), 2, Qt::SolidLine, Qt::FlatCap,
                  Qt::MiterJoin));
    if (high) {
        const QPointF trace[4] = {{2, 15}, {6, 15}, {6, 5}, {18, 5}};
        p.drawPolyline(trace, 4);
    } else {
        p.drawLine(QPointF(2, 15), QPointF(18, 15));
    }
}

// A rocker switch: dark with an O when off, lit green with an I when on.
void drawRocker(QPainter &p, bool on)
{
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(QColor(70, 70, 70));
    p.drawRoundedRect(QRectF(0.5, 0.5, 19, 19), 3, 3);
    const QRectF rocker(3, 3, 14, 14);
    QLinearGradient fill(rocker.topLeft(), rocker.bottomLeft());
    const QColor base = on ? QColor(60, 200, 80) : QColor(120, 120, 120);
    // the pressed half is the darker one
    fill.setColorAt(0, on ? base.darker(140) : base.lighter(130));
    fill.setColorAt(1, on ? base.lighter(130) : base.darker(140));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(rocker, 2, 2);
    p.setPen(QPen(on ? Qt::white : QColor(40, 40, 40), 1.6));
    p.setBrush(Qt::NoBrush);
    if (on)
        p.drawLine(QPointF(10, 6), QPointF(10, 14));
    else
        p.drawEllipse(QPointF(10, 10), 3.5, 3.5);
}

// A buffer gate with its in and out lines, pointing the way the data flows.
void drawBuffer(QPainter &p, bool right)
{
    if (!right) {
        p.translate(32, 0);
        p.scale(-1, 1);
    }
    p.setPen(QPen(QColor(30, 30, 30), 2));
    p.drawLine(QPointF(1, 16), QPointF(9, 16));
    p.drawLine(QPointF(24, 16), QPointF(31, 16));
    QPainterPath gate;
    gate.moveTo(9, 6);
    gate.lineTo(24, 16);
    gate.lineTo(9, 26);
    gate.closeSubpath();
    p.setBrush(QColor(255, 236, 150));
    p.setPen(QPen(QColor(30, 30, 30), 1.5, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawPath(gate);
}

// A round push button: raised grey when released, pressed in and lit when on.
void drawButton(QPainter &p, bool pressed, const QColor &lit)
{
    const QPointF centre(10, 10);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(QColor(150, 150, 150));
    p.drawEllipse(centre, 9.5, 9.5);
    const QColor base = pressed ? lit : QColor(215, 215, 215);
    QLinearGradient fill(QPointF(0, 3), QPointF(0, 17));
    fill.setColorAt(0, pressed ? base.darker(150) : base.lighter(120));
    fill.setColorAt(1, pressed ? base.lighter(110) : base.darker(140));
    p.setPen(QPen(QColor(90, 90, 90), 0.8));
    p.setBrush(fill);
    p.drawEllipse(centre, pressed ? 6.5 : 7.5, pressed ? 6.5 : 7.5);
}

// The control board from above: green board, MCU in the middle, pin headers along two edges, the
// USB socket on the left, mounting holes in the corners.
void drawBoard(QPainter &p)
{
    const QRectF pcb(4, 4, 172, 155);
    QLinearGradient green(pcb.topLeft(), pcb.bottomRight());
    green.setColorAt(0, QColor(30, 120, 60));
    green.setColorAt(1, QColor(15, 85, 40));
    p.setPen(QPen(QColor(10, 60, 30), 1.5));
    p.setBrush(green);
    p.drawRoundedRect(pcb, 6, 6);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 190, 150));
    for (const QPointF &corner :
         {QPointF(12, 12), QPointF(168, 12), QPointF(12, 151), QPointF(168, 151)})
        p.drawEllipse(corner, 4.5, 4.5);
    p.setBrush(QColor(40, 40, 40));
    for (const QPointF &corner :
         {QPointF(12, 12), QPointF(168, 12), QPointF(12, 151), QPointF(168, 151)})
        p.drawEllipse(corner, 2.5, 2.5);

    // traces from the MCU towards the headers
    p.setPen(QPen(QColor(60, 160, 90), 1));
    for (int i = 0; i < 8; ++i) {
        p.drawLine(QPointF(70 + i * 6, 58), QPointF(40 + i * 14, 26));
        p.drawLine(QPointF(70 + i * 6, 106), QPointF(40 + i * 14, 138));
    }

    // pin headers, top and bottom
    for (int row = 0; row < 2; ++row) {
        const qreal y = row == 0 ? 14 : 140;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(25, 25, 25));
        p.drawRect(QRectF(34, y, 118, 10));
        p.setBrush(QColor(225, 190, 80));
        for (int i = 0; i < 10; ++i)
            p.drawRect(QRectF(37 + i * 11.6, y + 3, 4, 4));
    }

    // USB socket
    p.setPen(QPen(QColor(120, 120, 120), 1));
    QLinearGradient metal(QPointF(0, 66), QPointF(0, 96));
    metal.setColorAt(0, QColor(230, 230, 230));
    metal.setColorAt(1, QColor(150, 150, 150));
    p.setBrush(metal);
    p.drawRect(QRectF(0, 68, 22, 26));
    p.setBrush(QColor(60, 60, 60));
    p.drawRect(QRectF(2, 76, 14, 10));

    // the MCU with its pins
    const QRectF chip(64, 56, 56, 52);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(190, 190, 190));
    for (int i = 0; i < 9; ++i) {
        const qreal x = chip.left() + 4 + i * 6;
        const qreal y = chip.top() + 4 + i * 5.4;
        p.drawRect(QRectF(x, chip.top() - 4, 2.5, 4));
        p.drawRect(QRectF(x, chip.bottom(), 2.5, 4));
        p.drawRect(QRectF(chip.left() - 4, y, 4, 2.5));
        p.drawRect(QRectF(chip.right(), y, 4, 2.5));
    }
    p.setBrush(QColor(35, 35, 40));
    p.drawRect(chip);
    p.setBrush(QColor(70, 70, 75));
    p.drawEllipse(QPointF(chip.left() + 7, chip.top() + 7), 2.5, 2.5);

    // crystal and two status lamps
    p.setBrush(QColor(200, 200, 205));
    p.drawRoundedRect(QRectF(132, 72, 20, 9), 4, 4);
    p.setBrush(QColor(60, 220, 80));
    p.drawEllipse(QPointF(140, 100), 3.5, 3.5);
    p.setBrush(QColor(235, 60, 50));
    p.drawEllipse(QPointF(152, 100), 3.5, 3.5);

    p.setPen(QColor(235, 235, 225));
    QFont font = p.font();
    font.setPixelSize(9);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(30, 116, 124, 14), Qt::AlignCenter, QStringLiteral("QUORVEXMCU"));
}

// The toolbar buttons' pictures, 24 by 24, drawn with a dark outline so they read on any button.
const QColor ink(45, 45, 55);

// An alarm horn: a flared bell facing right with two sound waves.
void drawHorn(QPainter &p)
{
    QPainterPath bell;
    bell.moveTo(3, 9);
    bell.lineTo(8, 9);
    bell.lineTo(14, 3.5);
    bell.lineTo(14, 20.5);
    bell.lineTo(8, 15);
    bell.lineTo(3, 15);
    bell.closeSubpath();
    QLinearGradient fill(QPointF(0, 3), QPointF(0, 21));
    fill.setColorAt(0, QColor(255, 214, 90));
    fill.setColorAt(1, QColor(220, 140, 20));
    p.setPen(QPen(ink, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
    p.drawPath(bell);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(200, 40, 40), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(11, 7, 8, 10), -50 * 16, 100 * 16);
    p.drawArc(QRectF(11, 3.5, 12, 17), -50 * 16, 100 * 16);
}

// A sheet of paper with text lines and a folded corner.
void drawLogSheet(QPainter &p)
{
    QPainterPath sheet;
    sheet.moveTo(5, 2.5);
    sheet.lineTo(15, 2.5);
    sheet.lineTo(19.5, 7);
    sheet.lineTo(19.5, 21.5);
    sheet.lineTo(5, 21.5);
    sheet.closeSubpath();
    p.setPen(QPen(ink, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(250, 250, 245));
    p.drawPath(sheet);
    p.setBrush(QColor(210, 210, 200));
    QPainterPath fold;
    fold.moveTo(15, 2.5);
    fold.lineTo(15, 7);
    fold.lineTo(19.5, 7);
    fold.closeSubpath();
    p.drawPath(fold);
    const QColor lines[] = {QColor(40, 80, 200), QColor(90, 90, 90), QColor(200, 40, 40),
                            QColor(90, 90, 90)};
    for (int i = 0; i < 4; ++i) {
        p.setPen(QPen(lines[i], 1.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(7.5, 10 + 3 * i), QPointF(i % 2 ? 14.5 : 17, 10 + 3 * i));
    }
}

// A tray with a thick arrow: leaving it upward (export) or entering it downward (import).
void drawTrayArrow(QPainter &p, bool out, const QColor &colour)
{
    p.setPen(QPen(ink, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(200, 205, 215));
    QPainterPath tray;
    tray.moveTo(3, 14);
    tray.lineTo(3, 21);
    tray.lineTo(21, 21);
    tray.lineTo(21, 14);
    tray.lineTo(17, 14);
    tray.lineTo(17, 17);
    tray.lineTo(7, 17);
    tray.lineTo(7, 14);
    tray.closeSubpath();
    p.drawPath(tray);

    QPainterPath arrow;
    if (out) {
        arrow.moveTo(12, 1.5);
        arrow.lineTo(18, 8);
        arrow.lineTo(14.5, 8);
        arrow.lineTo(14.5, 15);
        arrow.lineTo(9.5, 15);
        arrow.lineTo(9.5, 8);
        arrow.lineTo(6, 8);
    } else {
        arrow.moveTo(12, 15.5);
        arrow.lineTo(18, 9);
        arrow.lineTo(14.5, 9);
        arrow.lineTo(14.5, 1.5);
        arrow.lineTo(9.5, 1.5);
        arrow.lineTo(9.5, 9);
        arrow.lineTo(6, 9);
    }
    arrow.closeSubpath();
    p.setBrush(colour);
    p.setPen(QPen(colour.darker(170), 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(arrow);
}

// A screen on a stand showing a trace.
void drawMonitor(QPainter &p)
{
    p.setPen(QPen(ink, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(70, 75, 90));
    p.drawRoundedRect(QRectF(2.5, 3, 19, 14), 1.5, 1.5);
    QLinearGradient glass(QPointF(0, 4.5), QPointF(0, 15.5));
    glass.setColorAt(0, QColor(40, 90, 60));
    glass.setColorAt(1, QColor(20, 50, 35));
    p.setBrush(glass);
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(4.5, 5, 15, 10));
    p.setPen(QPen(QColor(120, 255, 140), 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath trace;
    trace.moveTo(5.5, 11);
    trace.lineTo(9, 11);
    trace.lineTo(10.5, 7);
    trace.lineTo(12.5, 13.5);
    trace.lineTo(14, 10);
    trace.lineTo(18.5, 10);
    p.setBrush(Qt::NoBrush);
    p.drawPath(trace);
    p.setPen(QPen(ink, 1.3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(QColor(150, 150, 160));
    p.drawRect(QRectF(10, 17, 4, 3));
    p.drawRoundedRect(QRectF(6, 20, 12, 2), 1, 1);
}

// Two arrows chasing each other round a circle.
void drawRefresh(QPainter &p)
{
    const QColor colour(30, 140, 60);
    const QRectF ring(4, 4, 16, 16);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour, 2.6, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(ring, 20 * 16, 140 * 16);
    p.drawArc(ring, 200 * 16, 140 * 16);
    p.setPen(QPen(colour.darker(140), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(colour);
    const auto head = [&p](const QPointF &tip, const QPointF &a, const QPointF &b) {
        QPainterPath path;
        path.moveTo(tip);
        path.lineTo(a);
        path.lineTo(b);
        path.closeSubpath();
        p.drawPath(path);
    };
    // the heads sit at the arcs' ends (20 and 200 degrees), pointing along the turn
    head(QPointF(20.5, 15.5), QPointF(23, 9), QPointF(16.5, 10));
    head(QPointF(3.5, 8.5), QPointF(1, 15), QPointF(7.5, 14));
}

// --- the driver panels' signal-line schematic (board/images) ---

const QColor LineColour(40, 70, 140);

// A buffer triangle on a line, tip towards +x (right) or -x.
void drawBufferTriangle(QPainter &p, const QPointF &centre, qreal size, bool pointsRight)
{
    const qreal dir = pointsRight ? 1 : -1;
    QPainterPath path;
    path.moveTo(centre + QPointF(dir * size / 2, 0));
    path.lineTo(centre + QPointF(-dir * size / 2, -size / 2));
    path.lineTo(centre + QPointF(-dir * size / 2, size / 2));
    path.closeSubpath();
    p.setPen(QPen(LineColour.darker(130), 1.2));
    p.setBrush(QColor(250, 250, 255));
    p.drawPath(path);
}

// The board's connector as a vertical bar barX from the left edge, with one gold pad and its name
// per pin; pins are (y, name) in picture coordinates, matched to the lines of the panel's form.
void drawConnector(QPainter &p, int height, const QList<QPair<int, QString>> &pins, qreal barX = 40)
{
    QLinearGradient body(QPointF(barX - 6, 0), QPointF(barX + 6, 0));
    body.setColorAt(0, QColor(70, 70, 70));
    body.setColorAt(0.5, QColor(120, 120, 120));
    body.setColorAt(1, QColor(60, 60, 60));
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(barX - 6, 12, 12, height - 24), 3, 3);

    QFont font(QStringLiteral("Sans"));
    font.setPixelSize(12);
    font.setBold(true);
    p.setFont(font);
    for (const auto &pin : pins) {
        const qreal y = pin.first;
        QLinearGradient gold(QPointF(0, y - 5), QPointF(0, y + 5));
        gold.setColorAt(0, QColor(250, 215, 110));
        gold.setColorAt(1, QColor(190, 140, 40));
        p.setPen(QPen(QColor(140, 100, 20), 1));
        p.setBrush(gold);
        p.drawRoundedRect(QRectF(barX - 9, y - 5, 18, 10), 2, 2);
        p.setPen(QColor(30, 30, 30));
        p.drawText(QRectF(barX + 13, y - 9, 60, 18), Qt::AlignLeft | Qt::AlignVCenter, pin.second);
    }
}

// A signal line across the picture at y with a buffer on it; the line ends at the right edge,
// where the connector's pin is.
void drawSignalLine(QPainter &p, qreal fromX, qreal toX, qreal y, qreal bufferX, bool pointsRight)
{
    p.setPen(QPen(LineColour, 2, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(fromX, y), QPointF(toX, y));
    drawBufferTriangle(p, QPointF(bufferX, y), 16, pointsRight);
}

// The NXT generator's line: from the generator's controls through the indicator to the
// connector.
void drawGeneratorLine(QPainter &p)
{
    drawSignalLine(p, 135, 241, 40, 160, true);
}

// A wave drawn as a polyline through the given level pattern: 1 high, 0 low.
void drawWave(QPainter &p, const QRectF &box, const QString &levels, const QColor &colour)
{
    QPainterPath path;
    const qreal step = box.width() / levels.size();
    const auto yOf = [&box](QChar level) {
        return level == QLatin1Char('1') ? box.top() : box.bottom();
    };
    path.moveTo(box.left(), yOf(levels.at(0)));
    for (int i = 0; i < levels.size(); ++i) {
        const qreal y = yOf(levels.at(i));
        path.lineTo(box.left() + i * step, y);
        path.lineTo(box.left() + (i + 1) * step, y);
    }
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// A small scope screen behind each signal picture.
void drawSignalScreen(QPainter &p, const QRectF &rect)
{
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(QColor(20, 35, 25));
    p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
}

void drawLineLevel(QPainter &p, const QString &levels, const QString &word = QString())
{
    const QRectF screen(0, 0, p.device()->width(), p.device()->height());
    drawSignalScreen(p, screen);
    const QColor trace(90, 240, 120);
    if (!word.isEmpty()) {
        drawWave(p, QRectF(4, 17, screen.width() - 8, 7), levels, trace.darker(150));
        QFont font(QStringLiteral("Sans"));
        font.setPixelSize(word.size() > 3 ? 9 : 11);
        font.setBold(true);
        p.setFont(font);
        p.setPen(QColor(255, 230, 90));
        p.drawText(QRectF(0, 1, screen.width(), 14), Qt::AlignCenter, word);
        return;
    }
    drawWave(p, QRectF(4, 6, screen.width() - 8, 17), levels, trace);
}

// The largest pixel size up to maxPixels at which text fits into width: the picture must hold the
// whole word whichever font the machine that draws it has for the family.
QFont fittedFont(QFont font, const QString &text, int maxPixels, qreal width)
{
    for (int pixels = maxPixels; pixels > 6; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetricsF(font).horizontalAdvance(text) <= width)
            break;
    }
    return font;
}

// The maker's mark: a ring with a stepped arrow through it and the name beside it.
void drawMakerLogo(QPainter &p)
{
    const QPointF centre(38, 50);
    p.setPen(QPen(QColor(0, 90, 160), 7));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, 26, 26);
    p.setPen(QPen(QColor(230, 120, 20), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath step;
    step.moveTo(18, 62);
    step.lineTo(32, 62);
    step.lineTo(32, 48);
    step.lineTo(46, 48);
    step.lineTo(46, 36);
    step.lineTo(60, 36);
    p.drawPath(step);

    // the words stand between the ring and a margin as wide as the ring's on the left
    const qreal left = 72;
    const qreal width = p.device()->width() - left - 8;
    const QString name = QStringLiteral("quorvex");
    QFont font(QStringLiteral("Sans"));
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    p.setFont(fittedFont(font, name, 26, width));
    p.setPen(QColor(0, 90, 160));
    p.drawText(QRectF(left, 28, width, 34), Qt::AlignLeft | Qt::AlignVCenter, name);

    const QString line = QStringLiteral("MOTION DRIVERS");
    font.setBold(false);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    p.setFont(fittedFont(font, line, 10, width));
    p.setPen(QColor(90, 90, 90));
    p.drawText(QRectF(left + 1, 60, width, 14), Qt::AlignLeft | Qt::AlignVCenter, line);
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: drawimages <resources folder>\n";
        return 2;
    }
    QDir root(QString::fromLocal8Bit(argv[1]));
    if (!root.mkpath("switches") || !root.mkpath("leds") || !root.mkpath("buttons") ||
        !root.mkpath("board/images")) {
        QTextStream(stderr) << "cannot create the picture folders in " << root.path() << "\n";
        return 1;
    }
    const auto sw = [&root](const QString &name) {
        return root.filePath("switches/" + name + ".png");
    };
    const auto led = [&root](const QString &name) {
        return root.filePath("leds/" + name + ".png");
    };

    const auto button = [&root](const QString &name) {
        return root.filePath("buttons/" + name + ".png");
    };

    bool ok = true;
    ok &= writePicture(button("horn"), 24, 24, drawHorn);
    ok &= writePicture(button("log"), 24, 24, drawLogSheet);
    ok &= writePicture(button("export"), 24, 24,
                       [](QPainter &p) { drawTrayArrow(p, true, QColor(40, 110, 220)); });
    ok &= writePicture(button("import"), 24, 24,
                       [](QPainter &p) { drawTrayArrow(p, false, QColor(230, 140, 30)); });
    ok &= writePicture(button("monitor"), 24, 24, drawMonitor);
    ok &= writePicture(button("refresh"), 24, 24, drawRefresh);
    ok &= writePicture(led("img_led_gray"), 20, 20,
                       [](QPainter &p) { drawLed(p, QColor(150, 150, 150)); });
    ok &= writePicture(led("img_led_green"), 20, 20,
                       [](QPainter &p) { drawLed(p, QColor(30, 200, 50)); });
    ok &= writePicture(led("img_led_red"), 20, 20,
                       [](QPainter &p) { drawLed(p, QColor(225, 30, 30)); });
    ok &= writePicture(led("img_led_yellow"), 20, 20,
                       [](QPainter &p) { drawLed(p, QColor(245, 205, 30)); });

    ok &= writePicture(sw("img_sw_off"), 32, 24, [](QPainter &p) { drawToggle(p, false); });
    ok &= writePicture(sw("img_sw_on"), 32, 24, [](QPainter &p) { drawToggle(p, true); });
    // position 1 is the top one
    ok &= writePicture(sw("img_sw1_2_on1"), 32, 32,
                       [](QPainter &p) { drawSlideSelector(p, 2, 0); });
    ok &= writePicture(sw("img_sw1_2_on2"), 32, 32,
                       [](QPainter &p) { drawSlideSelector(p, 2, 1); });
    for (int i = 0; i < 3; ++i)
        ok &= writePicture(sw(QString("img_sw1_3_on%1").arg(i + 1)), 32, 32,
                           [i](QPainter &p) { drawSlideSelector(p, 3, i); });
    for (int i = 0; i < 4; ++i)
        ok &= writePicture(sw(QString("img_sw1_4_on%1").arg(i + 1)), 50, 50,
                           [i](QPainter &p) { drawRotarySelector(p, i); });
    ok &= writePicture(sw("img_signal_0"), 20, 20, [](QPainter &p) { drawSignal(p, false); });
    ok &= writePicture(sw("img_signal_1"), 20, 20, [](QPainter &p) { drawSignal(p, true); });
    ok &= writePicture(sw("switch_on_0"), 20, 20, [](QPainter &p) { drawRocker(p, false); });
    ok &= writePicture(sw("switch_on_1"), 20, 20, [](QPainter &p) { drawRocker(p, true); });
    ok &= writePicture(sw("img_buffer_left"), 32, 32, [](QPainter &p) { drawBuffer(p, false); });
    ok &= writePicture(sw("img_buffer_right"), 32, 32, [](QPainter &p) { drawBuffer(p, true); });
    ok &= writePicture(sw("img_btn_off"), 20, 20,
                       [](QPainter &p) { drawButton(p, false, QColor()); });
    ok &= writePicture(sw("img_btn_on"), 20, 20,
                       [](QPainter &p) { drawButton(p, true, QColor(40, 190, 60)); });
    ok &= writePicture(sw("img_btn_on_red"), 20, 20,
                       [](QPainter &p) { drawButton(p, true, QColor(220, 40, 40)); });
    ok &= writePicture(root.filePath("board/quorvexmcu.png"), 180, 163, drawBoard);

    // The driver panels' schematic, each picture the size its label has in the panel's form: the
    // connector's pins sit where the form's NXT, DIR and ERRB lines reach it.
    const auto image = [&root](const QString &name) {
        return root.filePath("board/images/" + name + ".png");
    };
    ok &= writePicture(image("board"), 101, 621, [](QPainter &p) {
        drawConnector(p, 621, {{106, "NXT"}, {245, "DIR"}, {322, "ERRB"}});
    });
    ok &= writePicture(image("board_846"), 101, 451, [](QPainter &p) {
        drawConnector(p, 451, {{106, "NXT"}, {240, "DIR"}, {317, "ERRB"}});
    });
    ok &= writePicture(image("board_844"), 101, 751, [](QPainter &p) {
        drawConnector(p, 751,
                      {{110, "NXT"},
                       {259, "DIR"},
                       {341, "RHB"},
                       {422, "STEP0"},
                       {505, "STEP1"},
                       {586, "ERRB"}});
    });
    // The KDM20841 board has the proportions of the large original (252 x 2152) at the size its
    // label shows it: a style sheet's image is only ever scaled down, and a large picture costs
    // every panel its decoding at start and its scaling at every paint.
    ok &= writePicture(image("board_841"), 62, 531, [](QPainter &p) {
        drawConnector(p, 531, {{115, "NXT"}, {267, "DIR"}, {350, "RHB"}, {435, "ERRB"}}, 12);
    });
    ok &= writePicture(image("white"), 842, 600,
                       [](QPainter &p) { p.fillRect(0, 0, 842, 600, Qt::white); });
    ok &= writePicture(image("white_846"), 821, 461,
                       [](QPainter &p) { p.fillRect(0, 0, 821, 461, Qt::white); });
    ok &= writePicture(image("white_841"), 1291, 491,
                       [](QPainter &p) { p.fillRect(0, 0, 1291, 491, Qt::white); });
    ok &= writePicture(image("dir_small"), 241, 101, drawGeneratorLine);
    ok &= writePicture(image("dir_big"), 171, 31,
                       [](QPainter &p) { drawSignalLine(p, 14, 171, 15, 80, true); });
    ok &= writePicture(image("dir_big_reverse"), 171, 31,
                       [](QPainter &p) { drawSignalLine(p, 24, 171, 15, 80, false); });
    ok &= writePicture(image("img_signal_low"), 37, 29, [](QPainter &p) { drawLineLevel(p, "0"); });
    ok &= writePicture(image("img_signal_high"), 37, 29,
                       [](QPainter &p) { drawLineLevel(p, "1"); });
    ok &= writePicture(image("img_signal_pwm"), 37, 29,
                       [](QPainter &p) { drawLineLevel(p, "0101010"); });
    ok &= writePicture(image("img_signal_ext"), 37, 29,
                       [](QPainter &p) { drawLineLevel(p, "0101010", "EXT"); });
    ok &= writePicture(image("img_signal_burst"), 39, 29,
                       [](QPainter &p) { drawLineLevel(p, "0010101000", "BURST"); });
    ok &= writePicture(image("quorvex_logo"), 191, 101, drawMakerLogo);
    return ok ? 0 : 1;
}
