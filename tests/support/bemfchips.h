#pragma once

#include "nibblechipmodel.h"
#include "paritychipmodel.h"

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
