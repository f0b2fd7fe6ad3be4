#pragma once

#include <QByteArray>
#include <QList>

// Writes Intel HEX records for the tests, with right checksums unless told otherwise.
namespace HexWriter {

inline QByteArray record(int type, int address, const QByteArray &data, int checksumError = 0)
{
    QByteArray bytes;
    bytes.append(char(data.size()));
    bytes.append(char((address >> 8) & 0xff));
    bytes.append(char(address & 0xff));
    bytes.append(char(type));
    bytes.append(data);
    quint8 sum = 0;
    for (char byte : bytes)
        sum += quint8(byte);
    bytes.append(char(quint8(-sum + checksumError)));
    return ':' + bytes.toHex().toUpper();
}

inline QByteArray data(int address, const QByteArray &bytes)
{
    return record(0x00, address, bytes);
}

inline QByteArray linear(int upper)
{
    return record(0x04, 0,
                  QByteArray::fromHex(QByteArray::number(upper, 16).rightJustified(4, '0')));
}

inline QByteArray segment(int segment)
{
    return record(0x02, 0,
                  QByteArray::fromHex(QByteArray::number(segment, 16).rightJustified(4, '0')));
}

inline QByteArray endOfFile()
{
    return QByteArrayLiteral(":00000001FF");
}

inline QByteArray lines(const QList<QByteArray> &records)
{
    QByteArray text;
    for (const QByteArray &line : records)
        text += line + "\r\n";
    return text;
}

// An image of bytes from the absolute address on, with an end-of-file record: data records of up
// to 16 bytes that never cross a 64 KiB boundary, each boundary opened by a linear address record.
inline QByteArray imageAt(quint32 address, const QByteArray &bytes)
{
    QList<QByteArray> records;
    qint64 upper = -1;
    for (int offset = 0; offset < bytes.size();) {
        const quint32 at = address + quint32(offset);
        if (qint64(at >> 16) != upper) {
            upper = at >> 16;
            records << linear(int(upper));
        }
        const int room = int(0x10000 - (at & 0xffff));
        const int size = qMin(qMin(16, room), int(bytes.size()) - offset);
        records << data(int(at & 0xffff), bytes.mid(offset, size));
        offset += size;
    }
    records << endOfFile();
    return lines(records);
}

// An image of bytes at upper:0.
inline QByteArray image(const QByteArray &bytes, int upper = 0x8005)
{
    return imageAt(quint32(upper) << 16, bytes);
}

// Bytes that differ from block to block and from the 0xFF of erased flash.
inline QByteArray pattern(int size, int seed = 1)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = char(x >> 16);
    }
    return bytes;
}

} // namespace HexWriter
