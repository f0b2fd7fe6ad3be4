#include "lineedit.h"

#include "numberconvert.h"
#include "numbertext.h"
#include "typednumber.h"
#include "wheelaccumulator.h"

#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace CustomControls {

namespace {

WheelAccumulator &wheelAccumulator()
{
    static WheelAccumulator accumulator;
    return accumulator;
}

// An array text: "#" and what follows, left to the caller of an edit that takes one.
bool isArrayText(const QString &text)
{
    return text.startsWith(QLatin1Char('#'));
}

// The most an edit shows: 32 unsigned bits.
constexpr double Largest = 4294967295.0;

} // namespace

LineEdit::LineEdit(QWidget *parent) : QLineEdit(parent), UniversalControl(this)
{
    setType(ControlType::LineEdit);
    // Tab and a click give the edit the keyboard, the wheel does not: a turn over a panel steps no
    // edit by accident, and the keyboard stays where it was.
    setFocusPolicy(Qt::StrongFocus);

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

    // Every change of the text marks the edit, typed or written by the program (a correction
    // written by a panel is applied at the next Return or leaving, as a typed one); only setValue
    // shows the bound value without the mark.
    connect(this, &QLineEdit::textChanged, this, &LineEdit::slot_TextChanged);
    connect(this, &QLineEdit::returnPressed, this, &LineEdit::slot_triggered);
    connect(this, &QLineEdit::editingFinished, this, &LineEdit::slot_triggered);
}

LineEdit::~LineEdit() = default;

void LineEdit::setValue(double value)
{
    // A refused text the user is still mending stays, red, through a refresh of the field (a
    // client's read of the item, another window's write): leaving the field gives it up with its
    // line and shows the value in use then.
    if (m_refused && hasFocus())
        return;
    if (isArrayMode()) {
        clearMark();
        return;
    }
    // The mark and its clearing would cancel out, and each costs a polish of the edit: a refresh
    // of a panel's fields skips the pair. A number shown stands without colour, also where an
    // unreadable text was red.
    m_showingValue = true;
    showNumber(value);
    m_showingValue = false;
    m_shownValue = value;
    m_showsValue = true;
    setMark(QString());
    m_modified = false;
    m_refused = false;
    // a narrow field shows the leading digits of a number the program put there, not its last
    if (!hasFocus())
        setCursorPosition(0);
}

double LineEdit::value() const
{
    const QString current = text();
    if (takesArrayText() && isArrayText(current)) {
        m_arrayMode = true;
        // the caller reads an array text itself; there is no number to form (the text change
        // marks what is left)
        const_cast<LineEdit *>(this)->setText(current.mid(1));
        return 0.0;
    }
    const TypedNumber read = readTypedNumber(current, m_base);
    // A prefix typed sets the base and leaves the rest as a change still to be applied (the text
    // change marks it). One the edit wrote itself names the base of the number shown only: a
    // fraction in a HEX edit stays "0d1000.5", and the edit HEX.
    if (read.prefixEnd > 0 && !m_showsValue) {
        m_base = read.base;
        const_cast<LineEdit *>(this)->setText(current.mid(read.prefixEnd));
    }
    bool ok = false;
    const double number = takenNumber(read, &ok);
    if (!ok)
        markError();
    return number;
}

QMetaMethod LineEdit::activationSignal() const
{
    return QMetaMethod::fromSignal(&LineEdit::signal_activated);
}

QMetaMethod LineEdit::refusalSignal() const
{
    return QMetaMethod::fromSignal(&LineEdit::signal_refused);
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

QString LineEdit::numberText(double value)
{
    return shownNumberText(value);
}

void LineEdit::resetWheelAccumulator()
{
    wheelAccumulator().reset();
}

void LineEdit::slot_TextChanged()
{
    if (m_showingValue)
        return;
    m_showsValue = false;
    // a read-only edit shows data the program wrote; there is nothing pending to take
    if (isReadOnly())
        return;
    // a text typed over a refused one is a change of its own
    m_refused = false;
    markModified();
}

void LineEdit::slot_ActionMode(bool)
{
    if (m_syncingMenu)
        return;
    // A text still pending is taken or refused first, as on leaving the edit (with the form's own
    // checks of a field left), so the new form shows the value in use, not a number nobody uses.
    if (m_modified)
        emit editingFinished();
    if (m_refused)
        giveUpRefusedText();
    bool ok = false;
    // what the program showed last is the value in use, a fraction of a real number included
    const double number =
            m_showsValue ? m_shownValue : takenNumber(readTypedNumber(text(), m_base), &ok);
    QAction *mode = m_modeGroup->checkedAction();
    if (mode == m_array) {
        // an edit that stands for a number has no array mode (its entry is greyed)
        if (takesArrayText())
            m_arrayMode = true;
        else
            syncModeActions();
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
    if (isEditable()) {
        // a refused text stays in the edit, red, for the user to mend until the edit is left
        const QString why = refusal();
        if (!why.isEmpty()) {
            refuseText(why);
            return;
        }
        emit signal_activated();
    }
    clearMark();
}

void LineEdit::refuseText(const QString &why)
{
    m_modified = false;
    m_refused = true;
    m_refusedWhy = why;
    markError();
}

void LineEdit::finishEditing()
{
    slot_triggered();
    if (m_refused)
        giveUpRefusedText();
}

void LineEdit::giveUpRefusedText()
{
    m_refused = false;
    emit signal_refused(text(), m_refusedWhy);
}

QString LineEdit::refusal() const
{
    const QString current = text();
    // an array text is the caller's to read
    if (isArrayMode() || (takesArrayText() && isArrayText(current)))
        return QString();
    // An edit that stands for no variable or field leaves its text to its owner: what it cannot
    // use reads as 0.
    if (!isBound() && !isRealValued() && fieldWidth() == 0) {
        const TypedNumber read = readTypedNumber(current, m_base);
        bool ok = false;
        const double number = takenNumber(read, &ok);
        if (!ok)
            return limitsRefusal(0, read.base).isEmpty() ? QString() : tr("is not a number");
        return limitsRefusal(number, read.base);
    }
    // Where "#" does not start an array text, it starts a text that is no number: a bound field
    // shows what the program uses, which no array text is.
    if (isArrayText(current.trimmed()))
        return tr("is not a number");
    const TypedNumber read = readTypedNumber(current, m_base);
    // the numbers of a refusal are named in the base the text was typed in
    const int base = read.base;
    const double number = read.number;
    if (isRealValued() && base == 10) {
        // A variable of real numbers has no 0 to fall back on: a text that is no number writes
        // nothing, so a typing slip never becomes a frequency. Nor does a fraction where the
        // variable takes whole numbers only.
        if (!std::isfinite(number))
            return tr("is not a number");
        if (takesWholeNumbersOnly() && number != std::trunc(number))
            return tr("is not a whole number");
        return limitsRefusal(number, base);
    }
    if (std::isnan(number)) {
        // A variable of whole numbers takes an unreadable text as 0 unless its limits leave 0
        // out; a register field has no 0 to fall back on: a typing slip would put 0 into a motor
        // register.
        if (fieldWidth() == 0 && !isRealValued() && limitsRefusal(0, base).isEmpty())
            return QString();
        return tr("is not a number");
    }
    if (number != std::trunc(number))
        return tr("is not a whole number");
    const QString beyondLimits = limitsRefusal(number, base);
    if (!beyondLimits.isEmpty())
        return beyondLimits;
    // A number the bound field cannot hold would lose its upper bits on the way in, and one
    // beyond the edit's 32 bits would be shown as another.
    const double largest =
            fieldWidth() > 0 ? double((quint64(1) << fieldWidth()) - 1) : Largest;
    if (number < 0 || number > largest)
        return tr("is outside %1 to %2").arg(numberInBase(0, base), numberInBase(largest, base));
    return QString();
}

QString LineEdit::limitsRefusal(double number, int base) const
{
    // the variable would refuse it and the field show its old value again, as if nothing was typed
    if (number < m_minimum)
        return tr("is below %1").arg(numberInBase(m_minimum, base));
    if (number > m_maximum)
        return tr("is above %1").arg(numberInBase(m_maximum, base));
    return QString();
}

QString LineEdit::numberInBase(double number, int base)
{
    // a fraction has no digits in another base; it shows as decimal
    if (base == 10 || number != std::trunc(number) || std::fabs(number) > 0x1p53)
        return exactNumberText(number);
    const QString prefix = base == 16 ? QStringLiteral("0x") : QStringLiteral("0b");
    const QString digits = QString::number(qint64(std::fabs(number)), base).toUpper();
    return (number < 0 ? QStringLiteral("-") : QString()) + prefix + digits;
}

void LineEdit::stepBy(qint64 steps)
{
    if (steps == 0 || isReadOnly() || isArrayMode())
        return;
    const QString current = text();
    if (takesArrayText() && isArrayText(current))
        return;
    const TypedNumber read = readTypedNumber(current, m_base);
    // The stepped number stands as typed, so it is written in the base a typed text is read in:
    // a fraction shown as "0d1000.5" in a HEX edit steps to 1001.5, as the same text typed would.
    const int base = read.prefixEnd > 0 ? read.base : m_base;
    const bool decimalReal = isRealValued() && base == 10;
    const double number = read.number;
    // a text that is no number has nothing to step from
    if (std::isnan(number) || (decimalReal && !std::isfinite(number)))
        return;
    // The step stops at the first and the last number the edit takes, as a spin box's does: it
    // never makes a text the edit would refuse, nor wraps round past 0.
    double lowest = std::max(m_minimum, m_stepLowest);
    double highest = std::min(m_maximum, m_stepHighest);
    const bool whole = !decimalReal || takesWholeNumbersOnly();
    if (whole) {
        lowest = std::ceil(lowest);
        highest = std::floor(highest);
    }
    if (!decimalReal) {
        // the edit shows 32 unsigned bits, a field fewer
        lowest = std::max(lowest, 0.0);
        const int bits = fieldWidth() > 0 ? fieldWidth() : 32;
        highest = std::min(highest, std::ldexp(1.0, bits) - 1);
    }
    if (lowest > highest)
        return;
    // a fraction where whole numbers are taken steps to the next whole number
    const double from = !whole ? number : steps > 0 ? std::floor(number) : std::ceil(number);
    const double stepped = std::clamp(from + double(steps), lowest, highest);
    if (stepped == number)
        return;
    // the stepped number stands as a typed one: marked, taken on Return or leaving the edit
    m_base = base;
    setText(decimalReal ? numberText(stepped) : QString::number(quint64(stepped), base).toUpper());
}

void LineEdit::setRange(double min, double max)
{
    m_minimum = min;
    m_maximum = max;
}

void LineEdit::setStepLimits(double lowest, double highest)
{
    m_stepLowest = lowest;
    m_stepHighest = highest;
}

double LineEdit::takenNumber(const TypedNumber &read, bool *ok) const
{
    const double number = read.number;
    if (isRealValued() && read.base == 10)
        *ok = std::isfinite(number);
    else
        *ok = std::isfinite(number) && number == std::trunc(number) && number >= 0 &&
                number <= Largest;
    return *ok ? number : 0.0;
}

bool LineEdit::takesArrayText() const
{
    return !isBound() && !isRealValued() && fieldWidth() == 0 && !m_numbersOnly;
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
    // a turn this edit does not step goes on to what holds it, which may scroll
    if (isReadOnly() || !m_hasFocus) {
        event->ignore();
        return;
    }
    stepBy(wheelAccumulator().addNotches(event));
}

void LineEdit::keyPressEvent(QKeyEvent *event)
{
    {
        // Return in a field left as it was has nothing to take (see focusOutEvent)
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        const QSignalBlocker untouched(enter && !hasPendingText() ? this : nullptr);
        QLineEdit::keyPressEvent(event);
    }
    // A read-only edit shows a reading: the keys change nothing in it, nor move anything behind
    // it.
    if (event->key() == Qt::Key_Up) {
        stepBy(1);
        event->accept();
    } else if (event->key() == Qt::Key_Down) {
        stepBy(-1);
        event->accept();
    }
}

void LineEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    m_hasFocus = true;
}

void LineEdit::focusOutEvent(QFocusEvent *event)
{
    // Leaving applies a change, or refuses it. QLineEdit announces a leaving as the end of an edit
    // (editingFinished) once the text changed, a value the program showed included; a field the
    // keyboard only passed through (a click in and out, Tab, a window that opened with the
    // keyboard in it) announces nothing, so that no check a form makes of a field left (a clamp
    // to the frequency's limits, a speed read from the text) changes a value nobody typed.
    {
        const QSignalBlocker untouched(hasPendingText() ? nullptr : this);
        QLineEdit::focusOutEvent(event);
    }
    m_hasFocus = false;
    // The user has left the edit (a context menu of its own takes the keyboard only for a
    // moment): a refused text gives way to the value in use, so that no work starts from a
    // field that shows another value than the one it uses.
    if (m_refused && event->reason() != Qt::PopupFocusReason)
        giveUpRefusedText();
}

void LineEdit::paintEvent(QPaintEvent *event)
{
    QLineEdit::paintEvent(event);
    if (namesItem())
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

void LineEdit::showNumber(double value)
{
    // A real number the base has no digits for (a fraction, a sign, more than 32 bits) is shown
    // in decimal: the edit never shows another number than the one it stands for. The base the
    // user chose stays, for the next whole value and for what is typed, so the text says it is
    // decimal ("0d1000.5"): a text is read the one way it shows, whoever typed it.
    const bool digitsInBase = value == std::trunc(value) && value >= 0 && value <= Largest;
    if (isRealValued() && std::isfinite(value) && m_base == 10)
        setText(numberText(value));
    else if (isRealValued() && std::isfinite(value) && !digitsInBase)
        setText(QStringLiteral("0d") + numberText(value));
    else
        setText(QString::number(toUInt32Bits(value), m_base).toUpper());
}

void LineEdit::syncModeActions()
{
    QAction *mode = isArrayMode() ? m_array : m_base == 2 ? m_bin : m_base == 16 ? m_hex : m_dec;
    // an edit that stands for a number shows what the program uses, which no array text is
    m_array->setEnabled(takesArrayText());
    // the check only mirrors the current mode, so it must not run the mode switch
    m_syncingMenu = true;
    mode->setChecked(true);
    m_syncingMenu = false;
}

} // namespace CustomControls
