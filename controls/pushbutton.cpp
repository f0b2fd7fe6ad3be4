#include "pushbutton.h"

#include "scriptdrag.h"

#include <QDrag>
#include <QEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QRegularExpression>

namespace CustomControls {

PushButton::PushButton(QWidget *parent) : QPushButton(parent), UniversalControl(this)
{
    setType(ControlType::PushButton);
    setMouseTracking(true);
}

PushButton::~PushButton() = default;

void PushButton::setAccessibleName(const QString &call)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
            QStringLiteral("((.*)\\.)?([\\w\\d_]+)\\((.*)\\)")));
    const QRegularExpressionMatch match = pattern.match(call);
    if (match.hasMatch()) {
        m_objectPart = match.captured(2);
        m_functionName = match.captured(3);
        m_argumentText = match.captured(4);
        m_arguments.clear();
        const QStringList pieces = m_argumentText.split(QLatin1Char(','));
        for (const QString &piece : pieces)
            m_arguments.append(piece);
    }
    QWidget::setAccessibleName(call);
}

QString PushButton::bindingName(int part) const
{
    switch (part) {
    case 0:
        return m_argumentText;
    case 1:
        return m_functionName;
    case 2:
        return accessibleName();
    default:
        return QString();
    }
}

bool PushButton::connectActivated(const char *member, QObject *receiver)
{
    setBound();
    m_receiver = receiver;
    return connectSignalToMember(activationSignal(), member, receiver);
}

QMetaMethod PushButton::activationSignal() const
{
    return QMetaMethod::fromSignal(&QAbstractButton::clicked);
}

QString PushButton::toolTipText() const
{
    if (m_objectPart.trimmed().isEmpty())
        return QStringLiteral("<font color=blue>%1<b>(</b><font color=green>%2</font><b>)</b>"
                              "</font><br><font color=grey>%3</font><br>")
                .arg(m_functionName, m_argumentText, descriptionText());
    return QStringLiteral("<font color=#0000ff>%1.%2<b>(</b><font color=green>(%3)</font><b>)</b>"
                          "</font><br><font color=grey>%4</font><br>")
            .arg(m_objectPart, m_functionName, m_argumentText, descriptionText());
}

bool PushButton::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip)
        setToolTip(toolTipText());
    return QPushButton::event(event);
}

void PushButton::mousePressEvent(QMouseEvent *event)
{
    QPushButton::mousePressEvent(event);
    // the snippet names the applet, which only the connection tells
    if (event->button() != Qt::LeftButton || !isCtrlOnly() || !m_receiver)
        return;
    QPointer<QDrag> drag = new QDrag(m_receiver);
    drag->setMimeData(
            buttonSnippet(m_receiver->objectName(), m_functionName, m_arguments).release());
    runDrag(drag);
    // the drag is a child of the applet, which may go while the drag runs
    if (drag)
        drag->deleteLater();
}

void PushButton::mouseMoveEvent(QMouseEvent *)
{
    update();
}

void PushButton::leaveEvent(QEvent *)
{
    update();
}

void PushButton::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    paintCtrlHighlight();
}

} // namespace CustomControls
