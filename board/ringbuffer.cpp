/*
 * Keeps bytes in a circular store and gives them back in order, by count, by line or by frame.
 * write() and read() do the copying and move the positions; the other transfers go through them.
 * The positions are equal both when the ring is empty and when it is full, so m_count tells the
 * two apart.
 */
#include "ringbuffer.h"

#include <algorithm>
#include <cstring>

RingBuffer txRing(100000);
RingBuffer rxRing(100000);
QMutex boardMutex;

RingBuffer::RingBuffer(int capacity)
{
    if (capacity > 0)
        allocate(capacity);
}

RingBuffer::~RingBuffer()
{
    deallocate();
}

void RingBuffer::allocate(int capacity)
{
    // Whatever the old storage still held is lost; nothing is carried over.
    deallocate();
    m_storage = new char[capacity];
    m_capacity = capacity;
}

void RingBuffer::deallocate()
{
    delete[] m_storage;
    m_storage = nullptr;
    m_capacity = 0;
    clear();
}

void RingBuffer::clear()
{
    m_readPos = 0;
    m_writePos = 0;
    m_count = 0;
}

int RingBuffer::write(const char *data, int len)
{
    // Only what fits is taken, so the result can be less than len. Without storage n is 0, and the
    // return also avoids a modulo by zero.
    const int n = std::min(len, m_capacity - m_count);
    if (n <= 0)
        return 0;
    // Copies in two parts at the wrap: with capacity 10, write position 8 and 5 bytes, 2 go to the
    // end, 3 to the start, and the position becomes 3.
    const int first = std::min(n, m_capacity - m_writePos);
    std::memcpy(m_storage + m_writePos, data, size_t(first));
    std::memcpy(m_storage, data + first, size_t(n - first));
    m_writePos = (m_writePos + n) % m_capacity;
    m_count += n;
    return n;
}

int RingBuffer::read(char *data, int len)
{
    const int n = std::min(len, m_count);
    if (n <= 0)
        return 0;
    const int first = std::min(n, m_capacity - m_readPos);
    std::memcpy(data, m_storage + m_readPos, size_t(first));
    std::memcpy(data + first, m_storage, size_t(n - first));
    m_readPos = (m_readPos + n) % m_capacity;
    m_count -= n;
    return n;
}

void RingBuffer::append(const QByteArray &data)
{
    if (!data.isEmpty())
        write(data.constData(), int(data.size()));
}

QByteArray RingBuffer::take(int n)
{
    // A negative n gives an empty array, and no more than the held bytes is asked for, so read()
    // fills all of the uninitialized array.
    QByteArray out(std::max(0, std::min(n, m_count)), Qt::Uninitialized);
    read(out.data(), int(out.size()));
    return out;
}

QByteArray RingBuffer::takeAll()
{
    return take(m_count);
}

QByteArray RingBuffer::takeLine(bool *found)
{
    for (int i = 0; i < m_count; ++i) {
        const char c = at(i);
        // Either character ends a line, so "OK\r\n" comes out as "OK\r" and then "\n" alone.
        if (c == '\n' || c == '\r') {
            if (found)
                *found = true;
            return take(i + 1);
        }
    }
    if (found)
        *found = false;
    return QByteArray();
}

QByteArray RingBuffer::takeFrame(bool *found)
{
    // Only held bytes count: a 0x0C at the oldest position has no held predecessor.
    for (int i = 1; i < m_count; ++i) {
        if (at(i) == 0x0C && at(i - 1) == 0x10) {
            if (found)
                *found = true;
            // Takes everything from the oldest byte through the 0x10 0x0C pair. Without a pair
            // nothing is consumed, and a later call searches again from the oldest byte.
            return take(i + 1);
        }
    }
    if (found)
        *found = false;
    return QByteArray();
}

int RingBuffer::writeSome(const char *data, int len)
{
    return len == 0 ? 0 : write(data, len);
}

int RingBuffer::readSome(char *data, int len)
{
    return len == 0 ? 0 : read(data, len);
}
