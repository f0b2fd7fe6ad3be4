// Keeping the bound controls, the registers and variables and the board in step.
#include "applet.h"

#include "appletshell.h"
#include "boardoperation.h"
#include "controlboard.h"

#include "logtype.h"
#include "numberconvert.h"
#include "numbertext.h"
#include "prompter.h"
#include "pushbutton.h"
#include "register.h"
#include "universalcontrol.h"
#include "variable.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QLineEdit>

#include <optional>

namespace {

constexpr int MaxRunArguments = 5;
// A summary box names this many failed parameters; its details list them all.
constexpr int NamesInFailureBox = 6;

bool isAllKeyword(const QString &names)
{
    return names == QLatin1String("all") || names == QLatin1String("*");
}

// A board transaction processes events while it waits, so the same name can come back here
// before its first access is done; that inner request counts as done.
template<typename Access>
bool guarded(QStringList &busy, const QString &name, Access access)
{
    if (busy.contains(name))
        return true;
    busy.append(name);
    const bool result = access();
    busy.removeAll(name);
    return result;
}

// One box for a whole bulk transfer: a box per name would hold the user for every register.
void reportTransferFailures(const QString &applet, const QStringList &failed, int direction)
{
    if (failed.isEmpty())
        return;
    const QString verb =
            direction == Applet::Read ? QStringLiteral("read") : QStringLiteral("write");
    QString text;
    QString details;
    if (failed.size() == 1) {
        text = QStringLiteral("%1 Parameter %2 fail to %3").arg(applet, failed.first(), verb);
    } else {
        QString shown = failed.mid(0, NamesInFailureBox).join(QStringLiteral(", "));
        if (failed.size() > NamesInFailureBox) {
            shown += QStringLiteral(" and %1 more").arg(failed.size() - NamesInFailureBox);
            // every name, as one paragraph that wraps: a line each would make the box taller
            // than the screen when a whole panel fails
            details = failed.join(QStringLiteral(", "));
        }
        text = QStringLiteral("%1 Parameters %2 fail to %3").arg(applet, shown, verb);
    }
    Prompter::instance()->warning(QString(), text, details, Prompter::Ok, Prompter::Ok);
}

} // namespace

bool Applet::accessParameterGuarded(int direction, const QString &name)
{
    return guarded(busyNames, name, [&] { return accessParameter(direction, name); });
}

bool Applet::transferGuarded(int direction, const QString &name)
{
    return guarded(busyNames, name, [&] {
        return direction == Write ? writeParameter(name) : accessParameter(Read, name);
    });
}

bool Applet::writeParameter(const QString &name)
{
    return accessParameter(Write, name);
}

const QStringList &Applet::boardActionNames()
{
    // ticking the pulse generator's run switch starts the generator on the board
    static const QStringList names {QStringLiteral("NXTPulse")};
    return names;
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
    if (m_formDeferred) {
        refreshWithoutForm(record);
        return;
    }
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

void Applet::slot_ControlRefused(const QString &text, const QString &why)
{
    auto *control = dynamic_cast<CustomControls::UniversalControl *>(sender());
    if (!control)
        return;
    slot_updateControls(control->bindingName(1));
    QWidget *widget = control->widget();
    const auto *edit = qobject_cast<const QLineEdit *>(widget);
    const QString kept = edit ? edit->text() : exactNumberText(control->value());
    // A form may name the field as its captions do; else it goes by the address the tooltip and
    // the pipe give it.
    QString caption = widget ? widget->property("caption").toString() : QString();
    if (caption.isEmpty())
        caption = objectName() + QLatin1Char('.') + control->bindingName(2);
    logRefusedText(caption, text, why, kept);
}

void Applet::logRefusedText(const QString &caption, const QString &text, const QString &why,
                            const QString &kept)
{
    // the user must see it, also with Log clear
    emit signal_log(LogType::Error,
                    tr("%1: \"%2\" %3; it keeps %4").arg(caption, text, why, kept).toHtmlEscaped());
}

QVariant Applet::runWithArguments(const QString &function, const QList<QVariant> &arguments)
{
    if (arguments.size() > MaxRunArguments)
        return QVariant();
    QVariant a[MaxRunArguments];
    for (qsizetype i = 0; i < arguments.size(); ++i)
        a[i] = arguments.at(i);
    return runReporting(function, a[0], a[1], a[2], a[3], a[4], nullptr);
}

bool Applet::readParameters(const QString &names)
{
    QStringList failed;
    const bool result = transferParameters(names, Read, &failed);
    reportTransferFailures(objectName(), failed, Read);
    return result;
}

bool Applet::writeParameters(const QString &names)
{
    QStringList failed;
    bool result;
    {
        std::optional<BoardOperation> operation;
        if (bulkWriteReachesBoard()) {
            operation.emplace(AppletShell::instance()->board(),
                              tr("a register set is written to %1").arg(objectName()),
                              tr("write of %1's items").arg(objectName()),
                              BoardOperation::LetsRequestsThrough);
            if (operation->isRefused())
                return false;
        }
        result = transferParameters(names, Write, &failed);
    }
    // the operation is over before the box waits for the user
    reportTransferFailures(objectName(), failed, Write);
    return result;
}

bool Applet::refuseBulkWrite(const QString &operation)
{
    ControlBoard *board = AppletShell::instance()->board();
    return bulkWriteReachesBoard() && board && board->refuseWhileOperation(operation);
}

bool Applet::transferParameters(const QString &names, int direction, QStringList *failed)
{
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    bool result;
    if (names.isEmpty() || isAllKeyword(names)) {
        result = transferList(m_bindingOrder, direction, failed);
    } else {
        result = true;
        const QStringList items = names.split(QLatin1Char(';'));
        for (const QString &item : items) {
            // the keywords count only in the caller's list: a bound name "all" is just a name
            if (isAllKeyword(item))
                transferList(m_bindingOrder, direction, failed);
            else if (!transferList({item}, direction, failed))
                result = false;
        }
    }
    QApplication::restoreOverrideCursor();
    return result;
}

bool Applet::transferList(const QStringList &names, int direction, QStringList *failed)
{
    ControlBoard *board = AppletShell::instance()->board();
    const bool connectedAtStart = board && board->isConnected();
    bool result = true;
    for (const QString &item : names) {
        if (direction == Write && isReadOnly(item))
            continue;
        if (!transferGuarded(direction, item)) {
            const QString text = direction == Read
                    ? QStringLiteral("%1 Parameter %2 fail to read").arg(objectName(), item)
                    : QStringLiteral("%1 Parameter %2 fail to write").arg(objectName(), item);
            emit signal_log(LogType::Failure, text.toHtmlEscaped());
            failed->append(item);
            result = false;
            // the link went meanwhile: what is left would only fail the same way
            if (connectedAtStart && !(board && board->isConnected()))
                break;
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
