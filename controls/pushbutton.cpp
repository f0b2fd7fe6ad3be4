#include "pushbutton.h"

#include "definitionitem.h"
#include "scriptdrag.h"

#include <QDrag>
#include <QEvent>
#include <QMimeData>
#include <QMouseEvent>

namespace CustomControls {

namespace {

// Whether text from `from` on is NAME(ARGS) with nothing after the closing parenthesis.
bool callFrom(const QString &text, qsizetype from, FunctionCall *call)
{
    qsizetype i = from;
    while (i < text.size() && DefinitionItem::isWordChar(text.at(i)))
        ++i;
    if (i == from || i >= text.size() || text.at(i) != u'(')
        return false;
    call->function = text.mid(from, i - from);
    call->arguments = text.mid(i + 1, text.size() - i - 2);
    return true;
}

} // namespace

bool parseFunctionCall(const QString &text, FunctionCall *call)
{
    // Scanned by hand, since a button is bound whenever a form is built and a pattern would keep
    // the regular expression library in memory for the whole run. The object part ends at the
    // last dot after which a whole call follows; no part holds a line break.
    if (!text.endsWith(u')') || text.contains(u'\n'))
        return false;
    for (qsizetype dot = text.lastIndexOf(u'.'); dot >= 0;
         dot = dot > 0 ? text.lastIndexOf(u'.', dot - 1) : -1) {
        if (callFrom(text, dot + 1, call)) {
            call->object = text.left(dot);
            return true;
        }
    }
    if (!callFrom(text, 0, call))
        return false;
    call->object.clear();
    return true;
}

PushButton::PushButton(QWidget *parent) : QPushButton(parent), UniversalControl(this)
{
    setType(ControlType::PushButton);
    setMouseTracking(true);
}

PushButton::~PushButton() = default;

void PushButton::setAccessibleName(const QString &call)
{
    FunctionCall parsed;
    if (parseFunctionCall(call, &parsed)) {
        m_objectPart = parsed.object;
        m_functionName = parsed.function;
        m_argumentText = parsed.arguments;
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
    auto *drag = new QDrag(m_receiver);
    drag->setMimeData(
            buttonSnippet(m_receiver->objectName(), m_functionName, m_arguments).release());
    runDrag(drag);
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
