#include "applet.h"

#include "applethelper.h"
#include "appletlog.h"
#include "appletshell.h"
#include "register.h"
#include "universalcontrol.h"
#include "variable.h"

#include <QAction>
#include <QMetaObject>

#include <cmath>

Applet::Applet(QWidget *parent) : QWidget(parent)
{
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

// The unsigned number a set request writes into register bits, converted as Qt converts it (a real
// number is rounded, a negative one keeps its low 32 bits). Text that is no number, NaN, the
// infinities and reals beyond 64 bits do not convert and are refused.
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
    bool ok = false;
    *number = value.toUInt(&ok);
    return ok;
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
            bool ok = false;
            const double x = value.toDouble(&ok);
            if (ok)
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
