#pragma once

#include <QByteArray>
#include <QList>
#include <QVector>

#include <condition_variable>
#include <mutex>

class BoardEmulator;
class PulseGeneratorModel;

// A driver chip behind the board's SPI0CS0DATA, for the board emulator.
//
// A set of SPI0CS0DATA carries a byte count in two hexadecimal digits and that many bytes, one
// 16-bit word per two bytes; every word is clocked through the chip, and the word the chip sends
// back is kept. A get answers SPI0CS0DATA= with the count and the words kept since the last get,
// so one frame reads back as "02wwww" and a frame with its follow-up as "04wwwwwwww". Other
// commands go on to the emulator's own handling.
//
// Every accessor is thread-safe: the emulator calls in on its own thread. Destroy the model before
// the emulator it is attached to.
class SpiChipModel
{
public:
    virtual ~SpiChipModel();
    SpiChipModel(const SpiChipModel &) = delete;
    SpiChipModel &operator=(const SpiChipModel &) = delete;

    // Becomes the emulator's command handler (replacing any other).
    void attachTo(BoardEmulator &emulator);
    // The handler itself, for a test that chains it with another.
    bool handleCommand(const QByteArray &line, QByteArray *reply);

    // From now on the chip measures the motor that this generator turns: its BEMF and speed
    // registers take a new reading (MotorBemf) at each read while the generator runs, and keep
    // the last one while it stands. Without it, or with null, they answer what was stored.
    // The generator must outlive the model or be unset first.
    void followGenerator(const PulseGeneratorModel *generator);

    // Chip registers by full address (0..31), kept to the register width.
    void presetRegister(int address, quint32 value);
    quint32 peekRegister(int address) const;

    // Every word the chip has clocked in, in order, as it reached the chip (the newest
    // MaxLoggedFrames, so a long run of the emulator program does not grow without end).
    QList<quint16> frames() const;
    void clearFrames();
    bool waitForFrames(int count, int timeoutMs) const;

    // Failure switches. A refused set answers SPI0CS0DATA:err and the chip sees none of its words;
    // count -1 refuses from then on, 0 stops refusing; after lets that many through first.
    void refuseSets(int count, int after = 0);
    void refuseGets(int count, int after = 0);
    // The next word reaches the chip with these bits flipped, as noise on the line would.
    void flipNextFrame(quint16 mask);
    // The next get answers SPI0CS0DATA= and this text instead of the words.
    void replaceNextReply(const QByteArray &value);

    static constexpr int RegisterCount = 32;
    // The most words a get hands back; older ones are dropped, as a board's buffer would.
    static constexpr int MaxKeptWords = 64;
    static constexpr int MaxLoggedFrames = 100000;

protected:
    explicit SpiChipModel(int registerBits);

    // One word in, the word the chip sends back. Called with the model's lock held.
    virtual quint16 clock(quint16 word) = 0;
    // For clock(): the frequency the followed generator turns the motor at; 0 while it stands or
    // none is followed.
    int motorFrequency() const;
    // For clock(): the registers without locking again.
    quint32 registerAt(int address) const;
    void storeRegister(int address, quint32 value);

    mutable std::mutex m_mutex;

private:
    struct Refusal
    {
        int after = 0;
        int count = 0;
        bool take(); // true when this command is to be refused
    };

    QByteArray setReply(const QByteArray &value);
    QByteArray getReply();

    mutable std::condition_variable m_changed;
    BoardEmulator *m_emulator = nullptr;
    const PulseGeneratorModel *m_generator = nullptr;
    const quint32 m_mask;
    QVector<quint32> m_registers;
    QList<quint16> m_frames;
    QList<quint16> m_kept;
    Refusal m_setRefusal;
    Refusal m_getRefusal;
    quint16 m_flip = 0;
    bool m_replaceReply = false;
    QByteArray m_replacement;
};
