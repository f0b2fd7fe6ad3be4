#include "realedit.h"

#include "engineering.h"
#include "prompter.h"
#include "wheelaccumulator.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QWheelEvent>

#include <algorithm>

namespace CustomControls {

namespace {

WheelAccumulator &wheelAccumulator()
{
    static WheelAccumulator accumulator;
    return accumulator;
}

bool hasPrefixLetter(const QString &text)
{
    for (QChar c : QStringLiteral("GMkmunp")) {
        if (text.contains(c))
            return true;
    }
    return false;
}

} // namespace

RealEdit::RealEdit(QWidget *parent)
    : QLineEdit(parent), UniversalControl(this), m_menu(std::make_unique<QMenu>())
{
    // Tab and a click give the edit the keyboard, the wheel does not: a turn over it while the
    // keyboard is elsewhere changes nothing, as over a line edit.
    setFocusPolicy(Qt::StrongFocus);
    m_actionGroup = new QActionGroup(this);
    // Every change of the text marks the edit, typed or written by the program with setText;
    // only setValue shows a value without the mark.
    connect(this, &QLineEdit::textChanged, this, &RealEdit::slot_TextChanged);
    connect(this, &QLineEdit::returnPressed, this, &RealEdit::slot_triggered);
    connect(this, &QLineEdit::editingFinished, this, &RealEdit::slot_triggered);
    setPrecision(2);
    setType(ControlType::RealEdit);
    m_engineering = true;
}

RealEdit::~RealEdit() = default;

void RealEdit::setPrecision(int count)
{
    m_precision = std::clamp(count, 0, MaxPrecision);
    double step = 1.0;
    for (int i = 0; i < m_precision; ++i)
        step /= 10.0;
    m_step = step;
    setValue(value());
}

void RealEdit::setValue(double value)
{
    // The mark and its clearing would cancel out, and each costs a polish of the edit: a refresh
    // of a panel's fields skips the pair.
    m_showingValue = true;
    setText(formatValue(value, m_precision, m_engineering, &m_prefixIndex));
    m_showingValue = false;
    clearMark();
}

double RealEdit::value() const
{
    return parseText(text(), &m_prefixIndex);
}

QMetaMethod RealEdit::activationSignal() const
{
    return QMetaMethod::fromSignal(&RealEdit::signal_activated);
}

void RealEdit::initFromText()
{
    const QString current = text();
    if (hasPrefixLetter(current))
        m_engineering = true;
    else if (!m_engineering)
        setPrecision(decimalsOf(current));
}

double RealEdit::parseText(const QString &text, int *prefix)
{
    // blanks around a typed number are no prefix
    const QString t = text.trimmed();
    const int index = Engineering::prefixOfText(t);
    if (prefix)
        *prefix = index;
    const QChar letter = Engineering::letter(index);
    const double multiplier = Engineering::multiplier(index);
    if (!t.contains(letter))
        return t.toDouble();
    if (t.contains(QLatin1Char('.')) && t.endsWith(letter)) {
        QString number = t;
        number.remove(letter);
        return number.toDouble() * multiplier;
    }
    // the letter stands for the decimal point, as in "4k7"
    static const QRegularExpression pattern(
            QStringLiteral("([0-9]*\\.)?([0-9]+)?[GMkmunp]{1}([0-9]+)?"));
    const QRegularExpressionMatch match = pattern.match(t);
    if (!match.hasMatch())
        return 0.0;
    const QString whole = match.captured(2);
    const QString fraction = match.captured(3);
    const double a = whole.isEmpty() ? 0.0 : whole.toDouble();
    const double f = fraction.isEmpty() ? 0.0 : (QStringLiteral("0.") + fraction).toDouble();
    return (a + f) * multiplier;
}

QString RealEdit::formatValue(double value, int precision, bool engineering, int *prefix)
{
    const int index = engineering ? Engineering::prefixForValue(value) : Engineering::NoPrefix;
    if (prefix)
        *prefix = index;
    QString text = QString::number(value / Engineering::multiplier(index), 'f', precision);
    if (index != Engineering::NoPrefix)
        text += Engineering::letter(index);
    return text;
}

int RealEdit::decimalsOf(const QString &text)
{
    const int point = text.indexOf(QLatin1Char('.'));
    return point < 0 ? 0 : int(text.size()) - point - 1;
}

void RealEdit::resetWheelAccumulator()
{
    wheelAccumulator().reset();
}

void RealEdit::slot_CustomPrecision()
{
    int count = m_precision;
    Prompter::instance()->getInt(QStringLiteral("Precision"), QString(), m_precision, 0,
                                 MaxPrecision, &count);
    setPrecision(count);
}

void RealEdit::slot_TextChanged()
{
    if (!m_showingValue) {
        if (!m_modified)
            m_restoreValue = parseText(m_shownText);
        markModified();
    }
    m_shownText = text();
}

void RealEdit::slot_triggered()
{
    if (!m_modified)
        return;
    // a read-only edit shows data; only a text written by the program can have changed it
    if (isEditable()) {
        // a number the bound field cannot hold would lose its upper bits on the way in: it stays
        // in the edit, red, and nothing is written
        if (!fieldHolds(value())) {
            m_modified = false;
            setStyleSheet(QStringLiteral("color:red"));
            return;
        }
        emit signal_activated();
        if (!m_engineering)
            setPrecision(decimalsOf(text()));
    }
    clearMark();
}

void RealEdit::keyPressEvent(QKeyEvent *event)
{
    QLineEdit::keyPressEvent(event);
    if (isReadOnly()) {
        // a reading: the arrows change nothing in it, nor move anything behind it
        if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)
            event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up:
        stepTo(value() + m_step);
        event->accept();
        break;
    case Qt::Key_Down:
        stepTo(value() - m_step);
        event->accept();
        break;
    case Qt::Key_Escape:
        if (m_modified) {
            setValue(m_restoreValue);
            event->accept();
        }
        break;
    default:
        break;
    }
}

void RealEdit::wheelEvent(QWheelEvent *event)
{
    // a turn this edit does not step goes on to what holds it, which may scroll
    if (isReadOnly() || !m_focused) {
        event->ignore();
        return;
    }
    const qint64 notches = wheelAccumulator().addNotches(event);
    if (notches == 0)
        return;
    double multiplier = Engineering::multiplier(m_prefixIndex);
    if (event->modifiers() == Qt::ShiftModifier) {
        stepTo(value() + notches * multiplier);
    } else {
        const double delta = notches * m_step;
        const double current = value();
        // stepping down from exactly one unit of a prefix continues in the next finer prefix
        if (current == multiplier && delta < 0)
            multiplier = Engineering::multiplier(
                    std::min(m_prefixIndex + 1, Engineering::PrefixCount - 1));
        stepTo(current + delta * multiplier);
    }
}

void RealEdit::stepTo(double stepped)
{
    // the first step of an edit keeps what Escape returns to
    if (!m_modified)
        m_restoreValue = value();
    setValue(stepped);
    markModified();
}

void RealEdit::focusInEvent(QFocusEvent *event)
{
    m_focused = true;
    QLineEdit::focusInEvent(event);
}

void RealEdit::focusOutEvent(QFocusEvent *event)
{
    m_focused = false;
    QLineEdit::focusOutEvent(event);
}

void RealEdit::contextMenuEvent(QContextMenuEvent *event)
{
    // an empty menu would only flash a frame
    if (!m_menu->actions().isEmpty())
        m_menu->popup(event->globalPos());
    event->accept();
}

void RealEdit::mousePressEvent(QMouseEvent *event)
{
    QLineEdit::mousePressEvent(event);
    if (isBound())
        dragOnCtrlPress(event);
}

void RealEdit::paintEvent(QPaintEvent *event)
{
    QLineEdit::paintEvent(event);
    if (isBound())
        paintCtrlHighlight();
}

void RealEdit::markModified()
{
    m_modified = true;
    // a style sheet set again, even the same one, polishes the edit anew at every keystroke
    if (styleSheet() != QLatin1String("color:blue;"))
        setStyleSheet(QStringLiteral("color:blue;"));
}

void RealEdit::clearMark()
{
    // a refused number's red goes as well
    if (!m_modified && styleSheet().isEmpty())
        return;
    setStyleSheet(QString());
    m_modified = false;
}

} // namespace CustomControls
