#include "applet.h"

#include "applethelper.h"
#include "appletlog.h"
#include "appletshell.h"
#include "numbertext.h"
#include "register.h"
#include "typednumber.h"
#include "universalcontrol.h"
#include "variable.h"

#include <QAction>
#include <QMetaObject>

#include <climits>
#include <cmath>
#include <limits>

Applet::Applet(QWidget *parent) : QWidget(parent)
{
    // A click on the panel's background puts the focus into the panel, where F1 opens its help,
    // rather than leave it in whatever window had it before.
    setFocusPolicy(Qt::ClickFocus);
    connect(this, &Applet::signal_updateAllControls, this, &Applet::slot_updateAllControls);
}

Applet::~Applet()
{
    // the help window has no parent and points back to this applet, so it goes first
    delete helpWindow.data();
    // the menu only borrows the action; a dock's action belongs to the dock
    if (m_ownsAction)
        delete toggleAction;
}

size_t Applet::NameHash::operator()(const QString &name) const noexcept
{
    quint64 hash = 14695981039346656037ULL;
    for (const QChar c : name) {
        hash ^= c.unicode();
        hash *= 1099511628211ULL;
    }
    return size_t(hash);
}

bool Applet::initialize()
{
    const bool result = init();
    if (QAction *toggle = action())
        toggle->setEnabled(false);
    run(QStringLiteral("__"));
    bindAllControls();
    connect(this, &Applet::signal_log, this,
            [](int type, const QString &text) { AppletShell::instance()->addLog(type, text); });
    connectFormSlots();
    slot_updateAllControls();
    active = false;
    m_initialized = true;
    return result;
}

void Applet::connectFormSlots()
{
    // What QMetaObject::connectSlotsByName does, but as unique connections: a form's setupUi makes
    // the same connections already unless its uic ran without them, and a slot must run once.
    const QMetaObject *meta = metaObject();
    const QObjectList objects = findChildren<QObject *>() << this;
    for (int m = 0; m < meta->methodCount(); ++m) {
        const QMetaMethod slot = meta->method(m);
        const QByteArray signature = slot.methodSignature();
        if (slot.methodType() != QMetaMethod::Slot || !signature.startsWith("on_"))
            continue;
        for (QObject *object : objects) {
            const QByteArray objectName = object->objectName().toLatin1();
            if (objectName.isEmpty() || !signature.startsWith("on_" + objectName + '_'))
                continue;
            const QByteArray signalSignature = signature.mid(objectName.size() + 4);
            const int index = object->metaObject()->indexOfSignal(signalSignature.constData());
            if (index < 0)
                continue;
            connect(object, object->metaObject()->method(index), this, slot, Qt::UniqueConnection);
            break;
        }
    }
}

bool Applet::init()
{
    return true;
}

QVariant Applet::run(const QString &, const QVariant &, const QVariant &, const QVariant &,
                     const QVariant &, const QVariant &)
{
    return QVariant();
}

bool Applet::accessParameter(int, const QString &)
{
    return false;
}

void Applet::suspend() { }

void Applet::resume() { }

void Applet::slot_capturedData(QByteArray) { }

void Applet::transferVecData(QByteArray &) { }

Binding *Applet::binding(const QString &name) const
{
    const auto found = bindings.find(name);
    return found == bindings.end() ? nullptr : found->second.get();
}

Binding *Applet::bindingOrCreate(const QString &name)
{
    std::unique_ptr<Binding> &slot = bindings[name];
    if (!slot) {
        slot = std::make_unique<Binding>();
        m_bindingOrder.append(name);
    }
    return slot.get();
}

bool Applet::isReadOnly(const QString &name) const
{
    const Binding *record = binding(name);
    if (!record)
        return false;
    if (record->kind == Binding::RegisterKind)
        return record->reg->isReadOnly();
    if (record->kind == Binding::VariableKind)
        return record->var->isReadOnly();
    return false;
}

bool Applet::addRegister(Register *reg, int expectedSize)
{
    if (!reg || reg->name().isEmpty())
        return false;
    if (expectedSize < 1 || expectedSize == reg->width()) {
        qCDebug(lcApplet).noquote() << QStringLiteral("\"%3.add(reg:%2:%1)\"")
                                               .arg(reg->width())
                                               .arg(reg->name(), objectName());
        return addRegister(reg->name(), reg);
    }
    qCWarning(lcApplet).noquote() << QStringLiteral(
                                             "Register size control fail : %1 .size %2 != %3")
                                             .arg(reg->name())
                                             .arg(reg->width())
                                             .arg(expectedSize);
    return false;
}

bool Applet::addRegister(const QString &name, Register *reg)
{
    return addData(name, Binding::RegisterKind, reg, nullptr);
}

bool Applet::addVariable(Variable *var)
{
    if (!var || var->name().isEmpty())
        return false;
    return addVariable(var->name(), var);
}

bool Applet::addVariable(const QString &name, Variable *var)
{
    return addData(name, Binding::VariableKind, nullptr, var);
}

bool Applet::addData(const QString &name, int kind, Register *reg, Variable *var)
{
    Binding *record = binding(name);
    if (record && record->kind != Binding::None) {
        qCWarning(lcApplet).noquote()
                << QStringLiteral("\"Applet %1 already contains %2\"").arg(objectName(), name);
        return false;
    }
    if (!record)
        record = bindingOrCreate(name);
    if (!reg && !var)
        return false;
    record->kind = kind;
    record->reg = reg;
    record->var = var;
    if (reg)
        reg->connectUpdates(this, &Applet::slot_updateSet, &Applet::slot_updateGet);
    else
        var->connectUpdates(this, &Applet::slot_updateSet, &Applet::slot_updateGet);
    return true;
}

void Applet::removeRegister(Register *reg)
{
    if (reg)
        removeBinding(reg->name());
}

void Applet::removeVariable(Variable *var)
{
    if (var)
        removeBinding(var->name());
}

void Applet::removeBinding(const QString &name)
{
    unbindControls(name);
    const auto found = bindings.find(name);
    if (found == bindings.end())
        return;
    bindings.erase(found);
    m_bindingOrder.removeOne(name);
    ++m_removedBindings;
}

void Applet::unbindControls(const QString &name)
{
    Binding *record = binding(name);
    if (!record)
        return;
    while (!record->controls.isEmpty())
        record->controls.takeFirst()->disconnectActivated();
}

QString Applet::specName(const QString &spec)
{
    // what "(.*)\[.*\]" and "([a-zA-Z_].*)" find, without a regular expression on the path that
    // every set and get of every pipe request takes; '.' matches no line break
    if (spec.contains(QLatin1Char('\n')))
        return QString();
    const qsizetype n = spec.size();
    if (n >= 2 && spec.at(n - 1) == QLatin1Char(']')) {
        const qsizetype open = spec.lastIndexOf(QLatin1Char('['), n - 2);
        if (open >= 0)
            return spec.left(open);
    }
    if (n > 0) {
        const QChar c = spec.at(0);
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('_'))
            return spec;
    }
    return QString();
}

namespace {

bool isText(const QVariant &value)
{
    const int type = value.metaType().id();
    return type == QMetaType::QString || type == QMetaType::QByteArray;
}

// A client's text or bytes as a number, read as the same text typed into a number field is (so
// "0x10" is 16 and the bytes of a line feed are no number, not 0); NaN for any other kind of value
// and for a text that is no number.
double textNumber(const QVariant &value)
{
    if (!isText(value))
        return std::numeric_limits<double>::quiet_NaN();
    const QString text = value.metaType().id() == QMetaType::QString
            ? value.toString()
            : QString::fromLatin1(value.toByteArray());
    return CustomControls::readTypedNumber(text, 10).number;
}

// The unsigned number a set request writes into register bits, converted as Qt converts it (a real
// number is rounded, a negative one keeps its low 32 bits); a text as a number field reads it,
// whole and within 32 unsigned bits. Text that is no such number, NaN, the infinities and reals
// beyond 64 bits do not convert and are refused.
bool registerNumber(const QVariant &value, quint32 *number)
{
    const int type = value.metaType().id();
    if (type == QMetaType::Double || type == QMetaType::Float) {
        const double x = value.toDouble();
        constexpr double limit = 9223372036854775807.0;
        if (!std::isfinite(x) || x >= limit || x < -limit)
            return false;
        *number = quint32(quint64(qRound64(x)));
        return true;
    }
    if (isText(value)) {
        const double x = textNumber(value);
        if (!(x >= 0 && x <= 4294967295.0) || x != std::trunc(x))
            return false;
        *number = quint32(x);
        return true;
    }
    bool ok = false;
    *number = value.toUInt(&ok);
    return ok;
}

// The whole number a client's value stands for; false for a fraction, a text that is no whole
// number as a number field reads it, or a list. A real beyond 64 bits stands for the nearest
// 64-bit number, which no field holds either.
bool wholeNumber(const QVariant &value, qint64 *number)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        *number = value.toLongLong();
        return true;
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong u = value.toULongLong();
        *number = u > qulonglong(LLONG_MAX) ? LLONG_MAX : qint64(u);
        return true;
    }
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        const double x = isText(value) ? textNumber(value) : value.toDouble();
        if (!std::isfinite(x) || x != std::trunc(x))
            return false;
        constexpr double limit = 9223372036854775808.0;
        *number = x >= limit ? LLONG_MAX : x <= -limit ? LLONG_MIN : qint64(x);
        return true;
    }
    default:
        return false;
    }
}

// The number a client's value for a variable stands for: a text or bytes read as a number field
// reads what is typed into it, anything else as Qt converts it. NaN when it is none.
double variableNumber(const QVariant &value)
{
    if (isText(value))
        return textNumber(value);
    bool ok = false;
    const double x = value.toDouble(&ok);
    return ok ? x : std::numeric_limits<double>::quiet_NaN();
}

// A client's value as a refusal names it, as it came: bytes as the pipe writes them (x0a), so
// that a line feed among them does not break the line; a text in quotes, so that an empty one is
// seen; a number with every digit that tells it from another.
QString valueText(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::QByteArray:
        return QLatin1Char('x') + QString::fromLatin1(value.toByteArray().toHex());
    case QMetaType::QString:
        return QLatin1Char('"') + value.toString() + QLatin1Char('"');
    case QMetaType::Double:
    case QMetaType::Float:
        return exactNumberText(value.toDouble());
    case QMetaType::QVariantList: {
        // as the pipe writes a list after its type letter: #1;2
        QStringList parts;
        for (const QVariant &element : value.toList())
            parts << valueText(element);
        return QLatin1Char('#') + parts.join(QLatin1Char(';'));
    }
    default:
        return value.toString();
    }
}

// A variable's limits as the user reads them: every digit (10000000, not 1e+07), and no end
// where a side has none.
QString limitsText(double minimum, double maximum)
{
    constexpr double unbounded = std::numeric_limits<double>::max();
    const QString low = exactNumberText(minimum);
    const QString high = exactNumberText(maximum);
    if (maximum >= unbounded && minimum > -unbounded)
        return Applet::tr("%1 or more").arg(low);
    if (minimum <= -unbounded && maximum < unbounded)
        return Applet::tr("%1 or less").arg(high);
    return Applet::tr("%1 to %2").arg(low, high);
}

// The values a variable takes one of, as the user reads them: "32, 16, 8, 4, 2 or 1".
QString choicesText(const QList<double> &values)
{
    QStringList texts;
    for (const double value : values)
        texts << exactNumberText(value);
    const QString last = texts.isEmpty() ? QString() : texts.takeLast();
    return texts.isEmpty() ? last
                           : Applet::tr("%1 or %2").arg(texts.join(QLatin1String(", ")), last);
}

} // namespace

bool Applet::set(const QString &spec, const QVariant &value)
{
    bool result = false;
    const QString name = specName(spec);
    Binding *record =
            (spec.isEmpty() || value.isNull() || name.isEmpty()) ? nullptr : binding(name);
    if (record) {
        const quint64 removedBefore = m_removedBindings;
        if (record->kind == Binding::RegisterKind) {
            quint32 number = 0;
            if (registerNumber(value, &number))
                result = record->reg->setFieldValue(spec, number);
        } else if (record->kind == Binding::VariableKind) {
            const double x = variableNumber(value);
            if (!std::isnan(x))
                result = record->var->setValue(x);
        }
        // the write's announcement may have reached code that dropped the name
        if (m_removedBindings == removedBefore)
            refreshRecord(record);
        else
            refreshName(name);
        if (result)
            return true;
    }
    qCDebug(lcApplet).noquote() << "Request fail: " << QStringLiteral("\"%1\"").arg(spec);
    return false;
}

QVariant Applet::get(const QString &spec)
{
    QVariant result;
    const QString name = specName(spec);
    Binding *record = name.isEmpty() ? nullptr : binding(name);
    if (!record) {
        qCDebug(lcApplet).noquote() << "Requested reg fail :" << QStringLiteral("\"%1\"").arg(spec);
        return result;
    }
    const quint64 removedBefore = m_removedBindings;
    const bool accessed = accessParameter(Read, name);
    if (m_removedBindings != removedBefore)
        record = binding(name);
    if (record && record->kind == Binding::RegisterKind)
        result = QVariant(uint(record->reg->fieldValue(spec)));
    else if (record && record->kind == Binding::VariableKind)
        result = QVariant(record->var->value());
    if (accessed)
        refreshRecord(record);
    return result;
}

QString Applet::clientWriteRefusal(const QString &spec, const QVariant &value)
{
    const QString name = specName(spec);
    const Binding *record = name.isEmpty() ? nullptr : binding(name);
    if (!record || record->kind == Binding::None)
        return unknownNameText(name.isEmpty() ? spec : name);
    if (value.isNull())
        return tr("%1 takes a value, and none came").arg(spec);
    if (record->kind == Binding::RegisterKind) {
        bool readOnly = false;
        const int bits = record->reg->addressedWidth(spec, &readOnly);
        if (bits <= 0)
            return tr("%1 has no field or bit %2").arg(name, spec.mid(name.size()));
        if (readOnly)
            return tr("%1 is read-only").arg(spec);
        qint64 number = 0;
        if (!wholeNumber(value, &number))
            return tr("%1 takes a whole number, not %2").arg(spec, valueText(value));
        const quint64 largest = bits >= 32 ? 0xFFFFFFFFULL : (quint64(1) << bits) - 1;
        // A real, a text or an unsigned number beyond 64 bits stands for the nearest 64-bit
        // number, which is not what came: the value is named as it came.
        const int type = value.metaType().id();
        const bool numberIsWhatCame = !isText(value) && type != QMetaType::Double &&
                type != QMetaType::Float && type != QMetaType::ULong &&
                type != QMetaType::ULongLong;
        if (number < 0 || quint64(number) > largest)
            return tr("%1 holds 0 to %2, not %3")
                    .arg(spec)
                    .arg(largest)
                    .arg(numberIsWhatCame ? QString::number(number) : valueText(value));
    } else if (record->kind == Binding::VariableKind) {
        const Variable *var = record->var;
        if (var->isReadOnly())
            return tr("%1 is read-only").arg(spec);
        const double x = variableNumber(value);
        if (std::isnan(x))
            return tr("%1 takes a number, not %2").arg(spec, valueText(value));
        if (x < var->minimum() || x > var->maximum())
            return tr("%1 holds %2, not %3")
                    .arg(spec, limitsText(var->minimum(), var->maximum()), exactNumberText(x));
        if (var->takesWholeNumbersOnly() && x != std::trunc(x))
            return tr("%1 takes a whole number, not %2").arg(spec, exactNumberText(x));
        if (!var->takesValue(x))
            return tr("%1 takes %2, not %3")
                    .arg(spec, choicesText(var->allowedValues()), exactNumberText(x));
    }
    return QString();
}

bool Applet::setFromClient(const QString &spec, const QVariant &value, QString *refusal)
{
    const QString why = clientWriteRefusal(spec, value);
    if (refusal)
        *refusal = why;
    if (!why.isEmpty()) {
        qCDebug(lcApplet).noquote() << "Request fail: " << QStringLiteral("\"%1\"").arg(spec);
        return false;
    }
    return set(spec, value);
}

QVariant Applet::getFromClient(const QString &spec, QString *refusal)
{
    const QString name = specName(spec);
    const Binding *record = name.isEmpty() ? nullptr : binding(name);
    // a register reads 0 for a field it does not have, which a client would take for a value
    if (record && record->kind == Binding::RegisterKind && record->reg->addressedWidth(spec) <= 0) {
        if (refusal)
            *refusal = tr("%1 has no field or bit %2").arg(name, spec.mid(name.size()));
        qCDebug(lcApplet).noquote() << "Requested reg fail :" << QStringLiteral("\"%1\"").arg(spec);
        return QVariant();
    }
    const QVariant value = get(spec);
    if (refusal)
        *refusal = value.isValid() ? QString() : unknownNameText(name.isEmpty() ? spec : name);
    return value;
}

QString Applet::unknownNameText(const QString &name) const
{
    // in quotes, so that a blank in the name is seen
    QString text = tr("%1 has no register or variable \"%2\"").arg(objectName(), name);
    const QString trimmed = name.trimmed();
    if (trimmed != name && binding(trimmed))
        text += tr(" (the blanks around %1 count as part of the name)").arg(trimmed);
    return text;
}

bool Applet::runFromClient(const QString &function, QVariant *result, const QVariant &a1,
                           const QVariant &a2, const QVariant &a3, const QVariant &a4,
                           const QVariant &a5, QString *refusal)
{
    // every function an applet knows has its help entry from the first run() on
    if (!functionHelp.contains(function)) {
        if (refusal)
            *refusal = tr("%1 has no function %2").arg(objectName(), function);
        return false;
    }
    bool failed = false;
    bool refused = false;
    const QVariant value = runReporting(function, a1, a2, a3, a4, a5, &failed, &refused);
    if (result)
        *result = value;
    // the applet may be gone by now: only the arguments are used; a refusal has said why
    if (refusal)
        *refusal = failed && !refused ? tr("%1 failed").arg(function) : QString();
    return !failed;
}

bool Applet::functionReachesBoard(const QString &)
{
    return false;
}

QVariant Applet::runReporting(const QString &function, const QVariant &a1, const QVariant &a2,
                              const QVariant &a3, const QVariant &a4, const QVariant &a5,
                              bool *failed, bool *refused)
{
    // A function that waits for the board lets events in, and with them other runs of this
    // applet; each keeps its own report, and the outer one's is put back when they end.
    const bool outer = m_runFailed;
    const bool outerRefused = m_runRefused;
    m_runFailed = false;
    m_runRefused = false;
    const QPointer<Applet> alive(this);
    const QVariant result = run(function, a1, a2, a3, a4, a5);
    if (!alive) {
        // closed while the function ran: it did not finish its work
        if (failed)
            *failed = true;
        return result;
    }
    if (failed)
        *failed = m_runFailed;
    if (refused)
        *refused = m_runRefused;
    m_runFailed = outer;
    m_runRefused = outerRefused;
    return result;
}
