#include "lineedit.h"

#include "numberconvert.h"
#include "wheelaccumulator.h"

#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QWheelEvent>

namespace CustomControls {

namespace {

WheelAccumulator &wheelAccumulator()
{
    static WheelAccumulator accumulator;
    return accumulator;
}

} // namespace

LineEdit::LineEdit(QWidget *parent) : QLineEdit(parent), UniversalControl(this)
{
    setType(ControlType::LineEdit);
    setFocusPolicy(Qt::WheelFocus);

    m_menu = new QMenu(this);
    m_hex = m_menu->addAction(QStringLiteral("HEX"));
    m_bin = m_menu->addAction(QStringLiteral("BIN"));
    m_dec = m_menu->addAction(QStringLiteral("DEC"));
    m_array = m_menu->addAction(QStringLiteral("ARRAY"));
    m_modeGroup = new QActionGroup(this);
    m_modeGroup->setExclusive(true);
    for (QAction *action : {m_bin, m_hex, m_dec, m_array}) {
        action->setCheckable(true);
        m_modeGroup->addAction(action);
    }
    m_dec->setChecked(true);
    for (QAction *action : {m_bin, m_hex, m_dec, m_array})
        connect(action, &QAction::toggled, this, &LineEdit::slot_ActionMode);

    // Only the user's typing marks the edit: a refresh by the program (setText, setValue) changes
    // the text without a mark, so refreshing a panel never touches the style sheet.
    connect(this, &QLineEdit::textEdited, this, &LineEdit::slot_TextChanged);
    connect(this, &QLineEdit::returnPressed, this, &LineEdit::slot_triggered);
    connect(this, &QLineEdit::editingFinished, this, &LineEdit::slot_triggered);
}

LineEdit::~LineEdit() = default;

void LineEdit::setValue(double value)
{
    if (m_arrayMode) {
        clearMark();
        return;
    }
    showNumber(toUInt32Bits(value));
    // a number the program shows stands without colour, also where an unreadable text was red
    setMark(QString());
    m_modified = false;
}

double LineEdit::value() const
{
    auto *self = const_cast<LineEdit *>(this);
    const QString current = text();
    QString digits = current;
    // a prefix read off the text leaves the rest as a change still to be applied
    const auto dropPrefix = [self](const QString &rest) {
        self->setText(rest);
        self->markModified();
    };
    if (current.startsWith(QLatin1String("0x"))) {
        m_base = 16;
        digits = current.mid(2);
        dropPrefix(digits);
    } else if (current.startsWith(QLatin1String("0b"))) {
        m_base = 2;
        digits = current.mid(2);
        dropPrefix(digits);
    } else if (current.startsWith(QLatin1String("0d"))) {
        m_base = 10;
        digits = current.mid(2);
        dropPrefix(digits);
    } else if (current.startsWith(QLatin1Char('#'))) {
        // the caller reads an array text itself; there is no number to form
        m_arrayMode = true;
        dropPrefix(current.mid(1));
        return 0.0;
    }
    bool ok = false;
    const uint number = digits.toUInt(&ok, m_base);
    if (!ok) {
        markError();
        return 0.0;
    }
    return double(number);
}

QMetaMethod LineEdit::activationSignal() const
{
    return QMetaMethod::fromSignal(&LineEdit::signal_activated);
}

void LineEdit::initFromText()
{
    value();
}

void LineEdit::setBase(int base)
{
    if (base != 2 && base != 10 && base != 16)
        return;
    const double number = value();
    m_base = base;
    setValue(number);
}

QString LineEdit::toolTipText() const
{
    const qint64 number = toInt64(value());
    return QStringLiteral("<font color=blue>%4</><font color=magenta>=%1<br>0x%2<br>0b%3</><br>"
                          "<font color=grey>%5</>")
            .arg(QString::number(number), QString::number(number, 16).toUpper(),
                 QString::number(number, 2), accessibleName(), descriptionText());
}

void LineEdit::resetWheelAccumulator()
{
    wheelAccumulator().reset();
}

void LineEdit::slot_TextChanged()
{
    markModified();
}

void LineEdit::slot_ActionMode(bool)
{
    if (m_syncingMenu)
        return;
    bool ok = false;
    uint number = text().toUInt(&ok, m_base);
    if (!ok)
        number = 0;
    QAction *mode = m_modeGroup->checkedAction();
    if (mode == m_array) {
        m_arrayMode = true;
    } else if (mode == m_bin || mode == m_dec || mode == m_hex) {
        // choosing a number form leaves array mode, or the choice would show nothing
        m_arrayMode = false;
        m_base = mode == m_bin ? 2 : mode == m_hex ? 16 : 10;
    }
    setValue(number);
}

void LineEdit::slot_triggered()
{
    if (!m_modified)
        return;
    // a read-only edit shows data; only a text written by the program can have changed it
    if (isEditable())
        emit signal_activated();
    clearMark();
}

bool LineEdit::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip)
        setToolTip(toolTipText());
    return QLineEdit::event(event);
}

void LineEdit::mousePressEvent(QMouseEvent *event)
{
    QLineEdit::mousePressEvent(event);
    dragOnCtrlPress(event);
}

void LineEdit::wheelEvent(QWheelEvent *event)
{
    if (isReadOnly() || !m_hasFocus)
        return;
    const qint64 steps = wheelAccumulator().addNotches(event);
    if (steps == 0)
        return;
    setValue(value() + steps);
    markModified();
}

void LineEdit::keyPressEvent(QKeyEvent *event)
{
    QLineEdit::keyPressEvent(event);
    if (event->key() == Qt::Key_Up) {
        setValue(value() + 1);
        event->accept();
    } else if (event->key() == Qt::Key_Down) {
        setValue(value() - 1);
        event->accept();
    }
}

void LineEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    m_hasFocus = true;
    // only a click keeps the focus, so the wheel over a panel never steps an edit by accident
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton))
        clearFocus();
}

void LineEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    m_hasFocus = false;
}

void LineEdit::paintEvent(QPaintEvent *event)
{
    QLineEdit::paintEvent(event);
    if (isBound())
        paintCtrlHighlight();
}

void LineEdit::contextMenuEvent(QContextMenuEvent *event)
{
    syncModeActions();
    // under the program's style sheet a child does not take its parent's font: the menu shows in
    // the field's own
    m_menu->setFont(font());
    m_menu->popup(event->globalPos());
    event->accept();
}

void LineEdit::markModified()
{
    m_modified = true;
    setMark(QStringLiteral("color:blue;"));
}

void LineEdit::markError() const
{
    const_cast<LineEdit *>(this)->setMark(QStringLiteral("color:red"));
}

void LineEdit::setMark(const QString &sheet)
{
    // a style sheet set again, even the same one, polishes the edit anew at every keystroke
    if (styleSheet() != sheet)
        setStyleSheet(sheet);
}

void LineEdit::clearMark()
{
    if (!m_modified)
        return;
    setMark(QString());
    m_modified = false;
}

void LineEdit::showNumber(quint32 number)
{
    setText(QString::number(number, m_base).toUpper());
}

void LineEdit::syncModeActions()
{
    QAction *mode = m_arrayMode ? m_array : m_base == 2 ? m_bin : m_base == 16 ? m_hex : m_dec;
    // the check only mirrors the current mode, so it must not run the mode switch
    m_syncingMenu = true;
    mode->setChecked(true);
    m_syncingMenu = false;
}

} // namespace CustomControls
