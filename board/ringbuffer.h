#pragma once

#include <QByteArray>
#include <QMutex>

// A circular byte FIFO of fixed capacity with line and frame extraction. Not locked itself: the
// link's rings are used under boardMutex.
class RingBuffer
{
public:
    explicit RingBuffer(int capacity = 0);
    ~RingBuffer();
    RingBuffer(const RingBuffer &) = delete;
    RingBuffer &operator=(const RingBuffer &) = delete;

    void allocate(int capacity);
    void deallocate();
    void clear();

    int count() const { return m_count; }
    int capacity() const { return m_capacity; }

    int write(const char *data, int len);
    int read(char *data, int len);
    void append(const QByteArray &data);
    QByteArray take(int n);
    QByteArray takeAll();
    QByteArray takeLine(bool *found = nullptr);
    QByteArray takeFrame(bool *found = nullptr);
    int writeSome(const char *data, int len);
    int readSome(char *data, int len);

private:
    char at(int offset) const { return m_storage[(m_readPos + offset) % m_capacity]; }

    int m_readPos = 0;
    int m_writePos = 0;
    int m_count = 0;
    int m_capacity = 0;
    char *m_storage = nullptr;
};

// The byte path between the GUI thread and the link's worker: commands to the board, bytes from it.
extern RingBuffer txRing;
extern RingBuffer rxRing;
// The link's one lock: every ring operation and the link's paused and stream flags.
extern QMutex boardMutex;
