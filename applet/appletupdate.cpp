// Keeping the bound controls, the registers and variables and the board in step.
#include "applet.h"

#include "numberconvert.h"
#include "prompter.h"
#include "pushbutton.h"
#include "register.h"
#include "universalcontrol.h"
#include "variable.h"

#include <QAction>
#include <QApplication>
#include <QCursor>

namespace {

constexpr int MaxRunArguments = 5;

bool isAllKeyword(const QString &names)
{
    return names == QLatin1String("all") || names == QLatin1String("*");
}

} // namespace

bool Applet::accessParameterGuarded(int direction, const QString &name)
{
    // a board transaction processes events while it waits, so the same name can come back here
    // before its first access is done; that inner request counts as done
    if (busyNames.contains(name))
        return true;
    busyNames.append(name);
    const bool result = accessParameter(direction, name);
    busyNames.removeAll(name);
    return result;
}

void Applet::slot_updateControls(const QString &names)
{
    if (names.isEmpty() || names.contains(QLatin1Char('*'))) {
        slot_updateAllControls();
        return;
    }
    const QStringList parts = names.split(QLatin1Char(';'));
    for (const QString &part : parts)
        refreshName(part);
}

void Applet::slot_updateControls(const Register &reg)
{
    slot_updateControls(reg.name());
}

void Applet::slot_updateControls(const Variable &var)
{
    slot_updateControls(var.name());
}

void Applet::slot_updateAllControls()
{
    // a copy: a control's refresh may reach code that binds or drops names
    const QStringList names = m_bindingOrder;
    for (const QString &name : names)
        refreshName(name);
}

void Applet::refreshName(const QString &name)
{
    refreshRecord(binding(name));
}

void Applet::refreshRecord(const Binding *record)
{
    if (!record)
        return;
    if (record->kind == Binding::RegisterKind) {
        for (CustomControls::UniversalControl *control : record->controls) {
            if (control->type() != CustomControls::ControlType::PushButton)
                control->setValue(double(record->reg->fieldValue(control->bindingName(2))));
        }
    } else if (record->kind == Binding::VariableKind) {
        for (CustomControls::UniversalControl *control : record->controls) {
            if (control->type() != CustomControls::ControlType::PushButton)
                control->setValue(record->var->value());
        }
    }
}

void Applet::slot_updateSet(const QString &name)
{
    if (!active)
        return;
    refreshName(name);
    accessParameterGuarded(Write, name);
    emit signal_RegisterChanged(name);
}

void Applet::slot_updateGet(const QString &name)
{
    if (!active)
        return;
    accessParameterGuarded(Read, name);
    refreshName(name);
}

void Applet::slot_ControlTriggered()
{
    auto *control = dynamic_cast<CustomControls::UniversalControl *>(sender());
    if (!control)
        return;
    if (control->type() == CustomControls::ControlType::PushButton) {
        if (auto *button = dynamic_cast<CustomControls::PushButton *>(control))
            runWithArguments(button->functionName(), button->arguments());
        return;
    }
    const QString name = control->bindingName(1);
    if (const Binding *record = binding(name)) {
        if (record->kind == Binding::RegisterKind)
            record->reg->setFieldValue(control->bindingName(2),
                                       CustomControls::toUInt32Bits(control->value()));
        else if (record->kind == Binding::VariableKind)
            record->var->setValue(control->value());
    }
    // a refused write puts the data's value back into the control
    slot_updateControls(name);
}

QVariant Applet::runWithArguments(const QString &function, const QList<QVariant> &arguments)
{
    if (arguments.size() > MaxRunArguments)
        return QVariant();
    QVariant a[MaxRunArguments];
    for (qsizetype i = 0; i < arguments.size(); ++i)
        a[i] = arguments.at(i);
    return run(function, a[0], a[1], a[2], a[3], a[4]);
}

bool Applet::readParameters(const QString &names)
{
    return transferParameters(names, Read);
}

bool Applet::writeParameters(const QString &names)
{
    return transferParameters(names, Write);
}

bool Applet::transferParameters(const QString &names, int direction)
{
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    bool result;
    if (names.isEmpty() || isAllKeyword(names)) {
        result = transferList(m_bindingOrder, direction);
    } else {
        result = true;
        const QStringList items = names.split(QLatin1Char(';'));
        for (const QString &item : items) {
            // the keywords count only in the caller's list: a bound name "all" is just a name
            if (isAllKeyword(item))
                transferList(m_bindingOrder, direction);
            else if (!transferList({item}, direction))
                result = false;
        }
    }
    QApplication::restoreOverrideCursor();
    return result;
}

bool Applet::transferList(const QStringList &names, int direction)
{
    bool result = true;
    for (const QString &item : names) {
        if (direction == Write && isReadOnly(item))
            continue;
        if (!accessParameterGuarded(direction, item)) {
            const QString text = direction == Read
                    ? QStringLiteral("%1 Parameter %2 fail to read").arg(objectName(), item)
                    : QStringLiteral("%1 Parameter %2 fail to write").arg(objectName(), item);
            Prompter::instance()->warning(QString(), text, QString(), Prompter::Ok, Prompter::Ok);
            result = false;
        } else if (direction == Read) {
            slot_updateControls(item);
        }
    }
    return result;
}

void Applet::activate()
{
    if (!isEnabled())
        return;
    resume();
    if (QAction *toggle = action())
        toggle->setEnabled(true);
    active = true;
}

void Applet::deactivate()
{
    if (!isEnabled())
        return;
    if (QAction *toggle = action())
        toggle->setEnabled(false);
    suspend();
    active = false;
}

void Applet::applyEnableProfile(const QString &profile)
{
    for (QWidget *widget : std::as_const(widgets)) {
        if (!widget)
            continue;
        const QString description = widget->accessibleDescription();
        if (description.isEmpty() || !description.contains(profile)) {
            widget->setEnabled(true);
            continue;
        }
        bool enabled = true;
        const QStringList parts = description.split(QLatin1Char(';'));
        for (const QString &part : parts) {
            const qsizetype colon = part.indexOf(QLatin1Char(':'));
            const QString key = colon < 0 ? part : part.left(colon);
            if (key == profile)
                enabled = colon >= 0 && part.mid(colon + 1).toInt(nullptr, 10) != 0;
        }
        widget->setEnabled(enabled);
    }
}
