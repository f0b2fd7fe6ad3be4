/*
 * Ties the image switch to the binding interface: a value set from outside selects a state, and a
 * click goes out through the signal that connectActivated connects. The caption supplies model,
 * angle and mirroring when initFromText runs. The mouse and paint handlers add the Ctrl gestures
 * of UniversalControl, a drag on press and a highlight repainted as the pointer moves.
 */
#include "switch.h"

#include "numberconvert.h"
#include "optionstring.h"

#include <QEvent>
#include <QMouseEvent>

namespace CustomControls {

Switch::Switch(QWidget *parent) : MySwitch(parent), UniversalControl(this)
{
    // Without tracking, move events come only while a button is held, and the highlight would not
    // follow a hovering pointer.
    setMouseTracking(true);
    setType(ControlType::Switch);
}

Switch::~Switch() = default;

void Switch::setValue(double value)
{
    setCurrentState(toInt(value));
}

QMetaMethod Switch::activationSignal() const
{
    return QMetaMethod::fromSignal(&MySwitch::signal_clicked);
}

int Switch::modelForType(const QString &type)
{
    static const QList<QPair<QString, int>> types = {
            {"[/--]", Toggle},     {"[/-2]", Selector2},      {"[/-3]", Selector3},
            {"[/-4]", Selector4},  {"[x]", Signal},           {"[on-off]", OnOff},
            {"[off-on]", OffOn},   {"[<>]", Buffer},          {"[RED]", LedRed},
            {"[GREEN]", LedGreen}, {"[RED-GREEN]", LedGreen}, {"[*]", Button},
            {"[R]", ButtonRed},
    };
    for (const auto &entry : types) {
        if (entry.first == type)
            return entry.second;
    }
    // Tells initFromText to leave the model alone; the match is exact, brackets and case included.
    return -1;
}

void Switch::initFromText()
{
    const QString caption = text();
    QString type;
    double newAngle = angle();
    bool mirrorX = mirroredX();
    bool mirrorY = mirroredY();

    if (caption.startsWith('[')) {
        const QStringList fields = caption.split(',');
        type = fields.value(0);
        // A field left out reads as empty text, so "[RED]" alone sets angle 0 and clears mirrorX,
        // while "[RED],90,1" gives 90 and true. mirrorY keeps its setting in this form.
        newAngle = fields.value(1).toDouble();
        mirrorX = fields.value(2).toInt(nullptr, 10) != 0;
    } else if (!caption.isEmpty()) {
        // a key the caption lacks keeps the switch's current setting
        OptionString options(caption, ",", "=");
        options.value("type", &type);
        options.value("angle", &newAngle);
        options.value("mirrorX", &mirrorX);
        options.value("mirrorY", &mirrorY);
    }

    const int row = modelForType(type);
    if (row >= 0)
        setModel(row);
    setAngle(newAngle);
    setMirroredX(mirrorX);
    setMirroredY(mirrorY);
}

QString Switch::toolTipText() const
{
    // Name and description go in with one arg() call, so a "%3" inside the name is not taken for a
    // marker.
    return QString("<font color=blue>%2</><font color=magenta>=%1</><br><font color=grey>%3</>")
            .arg(toInt(value()))
            .arg(accessibleName(), descriptionText());
}

bool Switch::event(QEvent *event)
{
    // Set just before the inherited handler shows the tip, so that it carries the present value.
    if (event->type() == QEvent::ToolTip)
        setToolTip(toolTipText());
    return MySwitch::event(event);
}

void Switch::mousePressEvent(QMouseEvent *event)
{
    MySwitch::mousePressEvent(event);
    dragOnCtrlPress(event, ScriptAccess::GetSet);
}

void Switch::mouseMoveEvent(QMouseEvent *)
{
    update();
}

void Switch::leaveEvent(QEvent *)
{
    // The pointer is outside now, so this repaint drops the highlight.
    update();
}

void Switch::paintEvent(QPaintEvent *event)
{
    MySwitch::paintEvent(event);
    // Comes last so that the translucent colour lies over the switch image.
    paintCtrlHighlight();
}

} // namespace CustomControls
