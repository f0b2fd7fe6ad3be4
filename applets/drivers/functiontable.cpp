/*
 * Keeps a panel's named functions as an ordered list of entries and finds them by scanning it from
 * the front, so dispatch() runs the first entry whose name matches. Register entries capture the
 * register pointer and the chip callback, so the register must outlive the table. The chip address
 * is worked out from the "addr" attribute again at each exchange, while names and help texts are
 * fixed when an entry is added.
 */
#include "functiontable.h"

#include "applet.h"
#include "register.h"

#include <algorithm>

void FunctionTable::add(const QString &name, const QString &description, Action action,
                        Effect effect)
{
    m_entries.append({name, description, std::move(action), nullptr, {}, effect});
}

void FunctionTable::addRegisterWrite(Register *reg, RegisterWrite write)
{
    // The same callable is stored twice, as the action for dispatch() and as the write for
    // runRegisterWrite(), so both routes take the register to the chip in the same way.
    m_entries.append({QStringLiteral("Write") + reg->name(),
                      QStringLiteral("Write register ") + addressText(*reg), write, reg, write,
                      Effect::ReachesBoard});
}

void FunctionTable::addWrite(Register *reg, WriteChip write)
{
    addRegisterWrite(reg, [reg, write] { return writeRegister(*reg, write); });
}

bool FunctionTable::runRegisterWrite(const Register *reg, bool *found) const
{
    for (const Entry &entry : m_entries) {
        // Entries made by add(), the reads among them, have no target, so a register with only a
        // read function counts as not found.
        if (reg && entry.target == reg && entry.write) {
            if (found)
                *found = true;
            return entry.write();
        }
    }
    if (found)
        *found = false;
    return false;
}

void FunctionTable::addRead(Applet *panel, Register *reg, ReadChip read, unsigned int dataMask)
{
    add(QStringLiteral("Read") + reg->name(), QStringLiteral("Read register ") + addressText(*reg),
        [panel, reg, read, dataMask] { return readRegister(*panel, *reg, read, dataMask); });
}

bool FunctionTable::dispatch(const QString &function, QMap<QString, FunctionHelp> &help,
                             bool *succeeded) const
{
    // The help is filled on every call, not only the first: the browser window may have been
    // built from a map that someone cleared.
    for (const Entry &entry : m_entries) {
        if (!help.contains(entry.name))
            help.insert(entry.name, FunctionHelp {entry.description, QString(), QString()});
    }
    for (const Entry &entry : m_entries) {
        if (entry.name == function) {
            // An entry without an action counts as done; calling an empty std::function would
            // throw.
            const bool done = !entry.action || entry.action();
            if (succeeded)
                *succeeded = done;
            return true;
        }
    }
    // No name matched: *succeeded keeps the caller's value and means something only after a true
    // result.
    return false;
}

QStringList FunctionTable::names() const
{
    QStringList result;
    for (const Entry &entry : m_entries)
        result.append(entry.name);
    return result;
}

bool FunctionTable::reachesBoard(const QString &name) const
{
    return std::any_of(m_entries.cbegin(), m_entries.cend(), [&name](const Entry &entry) {
        // Both operation kinds count here too; an unknown name gives false.
        return entry.effect != Effect::Local && entry.name == name;
    });
}

bool FunctionTable::startsOperation(const QString &name) const
{
    return isEffect(name, Effect::Operation) || isEffect(name, Effect::OwnOperation);
}

bool FunctionTable::isEffect(const QString &name, Effect effect) const
{
    return std::any_of(m_entries.cbegin(), m_entries.cend(), [&name, effect](const Entry &entry) {
        return entry.effect == effect && entry.name == name;
    });
}

int FunctionTable::chipAddress(const Register &reg)
{
    bool ok = false;
    // Base 10 only: " 12 " gives 12, but "0x0C" does not parse and ends as 0, the same as a real
    // address 0.
    const int address = reg.attribute(QStringLiteral("addr")).trimmed().toInt(&ok, 10);
    return ok ? address : 0;
}

QString FunctionTable::addressText(const Register &reg)
{
    // Address 10 gives "0x0A"; the padding never cuts, so 256 gives "0x100".
    return QStringLiteral("0x") +
            QString::number(chipAddress(reg), 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

bool FunctionTable::writeRegister(Register &reg, const WriteChip &write)
{
    const unsigned int value = reg.toUInt(true);
    return write(chipAddress(reg), value);
}

bool FunctionTable::readRegister(Applet &panel, Register &reg, const ReadChip &read,
                                 unsigned int dataMask)
{
    unsigned int reply = 0;
    if (!read(chipAddress(reg), &reply))
        return false;
    // With a dataMask of 0xFF, a reply of 0x1A5 stores 0xA5.
    panel.set(reg.name() + QStringLiteral("[]"), uint(reply & dataMask));
    return true;
}
