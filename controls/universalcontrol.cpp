/*
 * Implements what bound controls share: splitting the accessible name into its parts, connecting a
 * control's signals to slots given as text, checking values against a field's width, and dragging
 * out script snippets. Subclasses supply the activation and refusal signals through virtual
 * methods; the defaults are invalid, and the connect methods then return false. The parsed name is
 * cached at its first use, so the accessible name must be set before anything asks for it.
 */
#include "universalcontrol.h"

#include "controlhost.h"
#include "controlslog.h"
#include "scriptdrag.h"

#include <QCursor>
#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <cmath>

namespace CustomControls {

UniversalControl::UniversalControl(QWidget *self) : m_self(self) { }

UniversalControl::~UniversalControl() = default;

QString UniversalControl::bindingName(int part) const
{
    // The cache is filled even from an empty name, so a call made too early fixes the parts as
    // empty for the control's lifetime.
    if (!m_parsed) {
        m_bindingName = m_self ? m_self->accessibleName() : QString();
        parseBindingName(m_bindingName, nullptr, &m_registerPart, &m_fieldPart);
        m_parsed = true;
    }
    switch (part) {
    case 0:
        return m_fieldPart;
    case 1:
        return m_registerPart;
    case 2:
        return m_bindingName;
    default:
        return QString();
    }
}

void UniversalControl::setFieldWidth(int bits)
{
    // A negative width becomes 0, which fieldHolds takes as no field.
    m_fieldWidth = qBound(0, bits, 32);
}

bool UniversalControl::fieldHolds(double v) const
{
    if (m_fieldWidth == 0)
        return true;
    if (std::isnan(v))
        return false;
    const double whole = std::trunc(v);
    // With 4 bits the limit is 2^4 - 1 = 15: 15.9 passes as 15 and 16 is refused. -0.5 truncates
    // to zero and passes, while -1 does not.
    return whole >= 0 && whole <= std::ldexp(1.0, m_fieldWidth) - 1;
}

bool UniversalControl::connectActivated(const char *member, QObject *receiver)
{
    // Set before connecting, so the control counts as bound even when the slot is not found and
    // the result is false.
    m_bound = true;
    return connectSignalToMember(activationSignal(), member, receiver);
}

bool UniversalControl::connectRefused(const char *member, QObject *receiver)
{
    const QMetaMethod signal = refusalSignal();
    return signal.isValid() && connectSignalToMember(signal, member, receiver);
}

void UniversalControl::disconnectActivated()
{
    for (const QMetaMethod &signal : {activationSignal(), refusalSignal()}) {
        // The null receiver and empty method act as wildcards, so connections made to these
        // signals elsewhere go too.
        if (m_self && signal.isValid())
            QObject::disconnect(m_self, signal, nullptr, QMetaMethod());
    }
}

void UniversalControl::setOptions(const QString &) { }

void UniversalControl::setRange(double, double) { }

void UniversalControl::initFromText() { }

QMetaMethod UniversalControl::activationSignal() const
{
    return QMetaMethod();
}

QMetaMethod UniversalControl::refusalSignal() const
{
    return QMetaMethod();
}

void UniversalControl::parseBindingName(const QString &name, QString *object, QString *registerName,
                                        QString *field)
{
    QString text = name;
    for (QChar &c : text) {
        if (c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char('[') ||
            c == QLatin1Char(']') || c == QLatin1Char('.'))
            c = QLatin1Char(' ');
    }
    // Empty pieces are kept and count: "REG[3]" becomes "REG 3 " and splits into "REG", "3" and an
    // empty third part, whereas "REG.F" gives two.
    const QStringList parts = text.split(QLatin1Char(' '));
    switch (parts.size()) {
    case 1:
        if (registerName)
            *registerName = parts.at(0);
        break;
    case 2:
    case 3:
        if (registerName)
            *registerName = parts.at(0);
        if (field)
            *field = parts.at(1);
        break;
    // "OBJ.REG[3]" lands here, its fourth part being the empty one after the closing bracket.
    case 4:
        if (object)
            *object = parts.at(0);
        if (registerName)
            *registerName = parts.at(1);
        if (field)
            *field = parts.at(2);
        break;
    default:
        break;
    }
}

void UniversalControl::startScriptDrag(UniversalControl *control, int access)
{
    if (!control)
        return;
    QWidget *applet = activeSubWindowWidget();
    // when another window was active (another program, a help window), the press comes before
    // the panel's sub-window becomes active, so the snippet names the applet holding the control
    QWidget *self = control->widget();
    // An active applet that already contains the control is kept; otherwise the holder replaces
    // it, if there is one. With no holder, the active applet still names the snippet.
    if (self && !(applet && applet->isAncestorOf(self))) {
        if (QWidget *own = holdingApplet(self))
            applet = own;
    }
    if (!applet) {
        qCDebug(lcControls) << "no active applet window: no snippet drag";
        return;
    }
    // a snippet of no item ("SpiRaw.") would only be refused where it is used
    QString item = control->bindingName(2);
    // The binding comes first; the shown item serves only a control whose accessible name is
    // empty.
    if (item.isEmpty())
        item = control->shownItem();
    if (item.isEmpty()) {
        qCDebug(lcControls) << "a control that names no item: no snippet drag";
        return;
    }
    const QString path = applet->objectName() + QLatin1Char('.') + item;
    auto *drag = new QDrag(applet);
    // release() hands the data over to the drag, which owns it from here on.
    drag->setMimeData(controlSnippet(path, control->bindingName(0), access).release());
    runDrag(drag);
}

void UniversalControl::clearScriptDrag()
{
    releaseLastDrag();
}

bool UniversalControl::isCtrlOnly()
{
    return QGuiApplication::keyboardModifiers() == Qt::ControlModifier;
}

bool UniversalControl::dragOnCtrlPress(const QMouseEvent *event, int access)
{
    // The modifiers must equal Ctrl exactly, so Ctrl+Shift with a left press starts nothing.
    if (!event || event->button() != Qt::LeftButton || !isCtrlOnly())
        return false;
    startScriptDrag(this, access);
    return true;
}

void UniversalControl::paintCtrlHighlight()
{
    if (!m_self || !isCtrlOnly())
        return;
    const QRect area(0, 0, m_self->width(), m_self->height());
    // The cursor's position is read afresh at each paint, so the highlight changes only when the
    // widget repaints; controls must call update() as the pointer moves or leaves.
    if (!area.contains(m_self->mapFromGlobal(QCursor::pos())))
        return;
    QPainter painter(m_self);
    painter.fillRect(area, QColor(255, 170, 0, 100));
}

bool UniversalControl::connectSignalToMember(const QMetaMethod &signal, const char *member,
                                             QObject *receiver)
{
    if (!m_self || !signal.isValid() || !member || !*member || !receiver)
        return false;
    // SLOT() and SIGNAL() put a code digit before the signature
    const char *signature = (*member >= '0' && *member <= '2') ? member + 1 : member;
    // indexOfMethod compares text exactly, so the signature needs Qt's normal form, without spare
    // blanks, to be found.
    const QByteArray normalized = QMetaObject::normalizedSignature(signature);
    const int index = receiver->metaObject()->indexOfMethod(normalized.constData());
    if (index < 0) {
        qCWarning(lcControls) << "no such slot to activate:" << normalized;
        return false;
    }
    // The lookup uses the receiver's run-time class, so slots declared in a derived class are
    // found too. The connection object converts to false if Qt refuses the pair, for instance when
    // the arguments do not match.
    return bool(QObject::connect(m_self, signal, receiver, receiver->metaObject()->method(index),
                                 Qt::AutoConnection));
}

} // namespace CustomControls
