#pragma once

#include "applet.h"
#include "nibblechipmodel.h"
#include "nibbleregisteraccess.h"
#include "paritychipmodel.h"
#include "peerapplets.h"
#include "register.h"
#include "variable.h"

#include <QHash>
#include <QList>

#include <mutex>
#include <type_traits>

// A chip model whose status registers answer a new value at every read, in turn from a list (and
// round again), as a motor turning under the BEMF measurement would. For the KDM20847/46 model a
// read frame has bit 15 clear and the address in bits 14..10; for the KDM20841/44 model a word
// with a clear top nibble asks for the register in bits 11..8 (the first bank).
template<class Base>
class TurningChip : public Base
{
public:
    using Base::Base;

    void answerInTurn(int address, const QList<quint32> &values)
    {
        std::lock_guard<std::mutex> lock(this->m_mutex);
        m_turns[address] = {values, 0};
    }

protected:
    quint16 clock(quint16 word) override
    {
        const int address = readAddress(word);
        auto turn = m_turns.find(address);
        if (turn != m_turns.end() && !turn->values.isEmpty()) {
            this->storeRegister(address, turn->values.at(turn->next));
            turn->next = (turn->next + 1) % turn->values.size();
        }
        return Base::clock(word);
    }

private:
    struct Turn
    {
        QList<quint32> values;
        int next = 0;
    };

    static int readAddress(quint16 word)
    {
        if constexpr (std::is_same_v<Base, ParityChipModel>)
            return (word & 0x8000) ? -1 : (word >> 10) & 0x1F;
        else
            return (word & 0xF000) ? -1 : (word >> 8) & 0x0F;
    }

    QHash<int, Turn> m_turns;
};

// The KDM20841 panel reduced to what the BEMF sweep uses of it: the register it reads with its
// fields and address, NXTFreqVal, NXTPulse, and the register read it offers.
class BemfPanelStub : public Applet
{
public:
    BemfPanelStub() : access(this, NibbleRegisterAccess::Chip::KDM20841)
    {
        setObjectName(QStringLiteral("SpiK841"));
        reg07.setDefinition(QStringLiteral("@register=REG07K841 @addr=7 @purpose=Status;"
                                           "@field=Bemf[4:0] @readonly=1;@field=Bemfs @readonly=1;"
                                           "@field=DIRpin @readonly=1;@field=PAR @readonly=1;"));
        nxtFreqVal.setDefinition(QStringLiteral("@variable=NXTFreqVal@value=1000"));
        nxtPulse.setDefinition(QStringLiteral("@variable=NXTPulse"));
        PeerApplets::offerRegisterRead(this, [this](int address, unsigned int *value) {
            return access.readRegister(address, value);
        });
    }
    ~BemfPanelStub() override { releaseAction(); }

    bool init() override
    {
        return addRegister(&reg07, -1) && addVariable(&nxtFreqVal) && addVariable(&nxtPulse);
    }

    Register reg07;
    Variable nxtFreqVal;
    Variable nxtPulse;

private:
    NibbleRegisterAccess access;
};
