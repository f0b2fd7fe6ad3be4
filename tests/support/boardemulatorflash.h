#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>

class BoardEmulator;

// The board's boot code for the emulator: takes the "set flash=" commands, checks each block's
// layout, length, checksum and address range, writes it into a flash memory of its own and answers
// "flash:ok" or "flash:err". Other lines go on to the next handler, or to the emulator's own.
//
// It takes the emulator's command hook for its lifetime. Every switch may be flipped at any time
// from the test thread. Flash commands are counted from 0 since construction or clear().
class BoardEmulatorFlash
{
public:
    static constexpr quint32 Start = 0x80050000u;
    static constexpr quint32 End = 0x80080000u; // one past the application area
    static constexpr quint32 EndWordAddress = 0x8007FFFCu;
    static constexpr int MaxBlock = 256;

    using Handler = std::function<bool(const QByteArray &line, QByteArray *reply)>;

    explicit BoardEmulatorFlash(BoardEmulator &board, Handler next = Handler());
    ~BoardEmulatorFlash();
    BoardEmulatorFlash(const BoardEmulatorFlash &) = delete;
    BoardEmulatorFlash &operator=(const BoardEmulatorFlash &) = delete;

    // Failure switches, by the index of the flash command (end-of-image command included).
    void failCommand(int index);   // answers "flash:err" and writes nothing
    void garbleCommand(int index); // answers a line that holds neither ok nor err, writes nothing
    void silenceFrom(int index);   // answers nothing from that command on, writes nothing
    // Called on the emulator's thread as each flash command arrives, before it is answered.
    void setOnCommand(std::function<void(int index)> callback);

    // Erases the memory (all 0xFF) and forgets the commands and switches.
    void clear();

    // The application area as written so far, 0xFF where nothing was.
    QByteArray memory() const;
    QByteArray read(quint32 address, int size) const;
    // The end-of-image word as the board reads it (least significant byte at the lowest address).
    quint32 endWord() const;
    int commandCount() const;  // flash commands seen
    int acceptedCount() const; // answered "flash:ok"
    // Why each refused command was refused, in order ("3: checksum" ...).
    QStringList rejections() const;
    bool waitForCommands(int count, int timeoutMs) const;

    // The checksum as the boot code computes it, bit by bit.
    static quint32 checksum(const QByteArray &data);

private:
    bool handle(const QByteArray &line, QByteArray *reply);
    QString check(const QByteArray &body, quint32 *address, QByteArray *data) const;

    BoardEmulator &m_board;
    Handler m_next;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    QByteArray m_memory;
    int m_commands = 0;
    int m_accepted = 0;
    QList<int> m_fail;
    QList<int> m_garble;
    int m_silentFrom = -1;
    QStringList m_rejections;
    std::function<void(int)> m_onCommand;
};
