#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

class Applet;
class Register;
struct FunctionHelp;

// The named functions of a driver panel as one table: name, help text and what it does. A panel
// fills the table once in its constructor and hands every run() to dispatch(), which leaves a help
// entry for each function and runs the one whose name matches exactly.
class FunctionTable
{
public:
    // Does what the function does; false when its work failed (a board exchange failed or was
    // refused).
    using Action = std::function<bool()>;
    // Takes one register to the chip; true when the chip took it.
    using RegisterWrite = std::function<bool()>;
    // The chip exchanges of a panel: read hands back the chip's whole answer.
    using ReadChip = std::function<bool(int address, unsigned int *reply)>;
    using WriteChip = std::function<bool(int address, unsigned int value)>;

    // Whether a function talks to the board (a register write or read, a pin, the generator):
    // the panel holds its button off while the board is held (a burst goes out). A function of
    // many commands is an Operation, which run() runs as one on the board (BoardOperation), or an
    // OwnOperation, which starts one itself that outlasts the call (a burst); their buttons are
    // held while any operation runs. Opening another window is Local.
    enum class Effect { ReachesBoard, Operation, OwnOperation, Local };

    void add(const QString &name, const QString &description, Action action,
             Effect effect = Effect::ReachesBoard);
    // "Write<register name>", "Write register 0x<address>": runs write, the one way the panel
    // takes reg to the chip (also for an imported register set).
    void addRegisterWrite(Register *reg, RegisterWrite write);
    // The same, writing the register's value to its chip address.
    void addWrite(Register *reg, WriteChip write);
    // "Read<register name>", "Read register 0x<address>": readRegister() below.
    void addRead(Applet *panel, Register *reg, ReadChip read, unsigned int dataMask);
    bool isEmpty() const { return m_entries.isEmpty(); }

    // Inserts {description, "", ""} for every function help lacks (an entry already there stays
    // as it is, whatever it says), then runs the function named function, compared exactly: no
    // parentheses, no applet name, case counts. True when one ran; *succeeded then tells whether
    // it did its work.
    bool dispatch(const QString &function, QMap<QString, FunctionHelp> &help,
                  bool *succeeded = nullptr) const;

    // Runs the write function of reg, as its Write button does. False when it failed, and when
    // reg has none (*found false then: a status register is the chip's to set).
    bool runRegisterWrite(const Register *reg, bool *found) const;

    // The names in table order.
    QStringList names() const;
    // True for the name of a function that talks to the board.
    bool reachesBoard(const QString &name) const;
    // True for the name of a function that starts an operation of many commands.
    bool startsOperation(const QString &name) const;
    bool isEffect(const QString &name, Effect effect) const;

    // The register's chip address: its "addr" attribute in decimal; 0 when that is empty or no
    // number.
    static int chipAddress(const Register &reg);
    // The address as "0x" and two upper-case hexadecimal digits.
    static QString addressText(const Register &reg);
    // Writes the register's value to its chip address; the result of write.
    static bool writeRegister(Register &reg, const WriteChip &write);
    // Reads the register's chip address and, only when that succeeded, stores the answer's data
    // bits (dataMask) in the whole register through the panel, so its controls follow.
    static bool readRegister(Applet &panel, Register &reg, const ReadChip &read,
                             unsigned int dataMask);

private:
    struct Entry
    {
        QString name;
        QString description;
        Action action;
        // set for a register's write function
        const Register *target = nullptr;
        RegisterWrite write;
        Effect effect = Effect::ReachesBoard;
    };
    QList<Entry> m_entries;
};
