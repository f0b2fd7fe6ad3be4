#pragma once

#include "register.h"

#include <QSignalSpy>
#include <QStringList>

#include <memory>
#include <vector>

// Records the three signals of a set of registers (a register and its slice, say), so a test can
// assert which object emitted which signal how often and with which name.
class RegisterSpy
{
public:
    enum Signal { Changed, UpdateSet, UpdateGet };

    void watch(Register *reg)
    {
        Entry e;
        e.reg = reg;
        e.changed = std::make_unique<QSignalSpy>(reg, &Register::changed);
        e.updateSet = std::make_unique<QSignalSpy>(reg, &Register::signal_updateSet);
        e.updateGet = std::make_unique<QSignalSpy>(reg, &Register::signal_updateGet);
        m_entries.push_back(std::move(e));
    }

    int count(const Register *reg, Signal which) const
    {
        const Entry *e = find(reg);
        return e ? int(spy(*e, which).count()) : -1;
    }

    // the regname arguments of one signal, in order of emission
    QStringList names(const Register *reg, Signal which) const
    {
        QStringList result;
        if (const Entry *e = find(reg)) {
            for (const QList<QVariant> &args : spy(*e, which))
                result << args.value(0).toString();
        }
        return result;
    }

    // total of one signal over every watched object other than reg
    int countElsewhere(const Register *reg, Signal which) const
    {
        int total = 0;
        for (const Entry &e : m_entries) {
            if (e.reg != reg)
                total += int(spy(e, which).count());
        }
        return total;
    }

    void clear()
    {
        for (Entry &e : m_entries) {
            e.changed->clear();
            e.updateSet->clear();
            e.updateGet->clear();
        }
    }

private:
    struct Entry
    {
        const Register *reg = nullptr;
        std::unique_ptr<QSignalSpy> changed;
        std::unique_ptr<QSignalSpy> updateSet;
        std::unique_ptr<QSignalSpy> updateGet;
    };

    const Entry *find(const Register *reg) const
    {
        for (const Entry &e : m_entries) {
            if (e.reg == reg)
                return &e;
        }
        return nullptr;
    }

    static const QSignalSpy &spy(const Entry &e, Signal which)
    {
        return which == Changed ? *e.changed : which == UpdateSet ? *e.updateSet : *e.updateGet;
    }

    std::vector<Entry> m_entries;
};
