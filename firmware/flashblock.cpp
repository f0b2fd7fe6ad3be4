#include "flashblock.h"

#include <QString>
#include <QVariant>

#include <array>
#include <cstring>

namespace FlashBlock {

namespace {

// The register after one byte whose top eight bits were i, with the byte's bits all zero: the
// bits shifted in never reach the top within eight steps, so the feedback depends on i alone.
std::array<quint32, 256> makeTable()
{
    std::array<quint32, 256> table {};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 r = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 0x80000000u) ? (r << 1) ^ Polynomial : r << 1;
        table[i] = r;
    }
    return table;
}

const std::array<quint32, 256> &table()
{
    static const std::array<quint32, 256> instance = makeTable();
    return instance;
}

char *putHex(char *out, quint32 value, int digits)
{
    static const char hex[] = "0123456789abcdef";
    for (int i = digits - 1; i >= 0; --i)
        out[i] = hex[value & 0xf], value >>= 4;
    return out + digits;
}

const QByteArray keyword = QByteArrayLiteral("set flash=");

} // namespace

quint32 checksum(const char *data, qsizetype size)
{
    const std::array<quint32, 256> &t = table();
    quint32 r = 0;
    for (qsizetype i = 0; i < size; ++i)
        r = ((r << 8) | quint8(data[i])) ^ t[r >> 24];
    return r;
}

QByteArray command(quint32 address, const char *data, qsizetype size)
{
    QByteArray text(keyword.size() + 24 + 2 * size + 1, Qt::Uninitialized);
    char *out = text.data();
    memcpy(out, keyword.constData(), size_t(keyword.size()));
    out += keyword.size();
    out = putHex(out, address, 8);
    out = putHex(out, checksum(data, size), 8);
    out = putHex(out, quint32(size), 8);
    for (qsizetype i = 0; i < size; ++i)
        out = putHex(out, quint8(data[i]), 2);
    *out = '\r';
    return text;
}

QByteArray endCommand(quint32 word)
{
    const char bytes[4] = {char(word & 0xff), char((word >> 8) & 0xff), char((word >> 16) & 0xff),
                           char(word >> 24)};
    QByteArray text = command(EndOfImageAddress, bytes, 4);
    // The address has always gone out as "8007fffC"; the boot code reads either case, and we keep
    // the line it has always seen.
    text[keyword.size() + 7] = 'C';
    return text;
}

bool parseEndWord(const QVariant &value, quint32 *word)
{
    if (!value.isValid())
        return false;
    const QString text = value.toString().trimmed();
    bool ok = false;
    qulonglong number = 0;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        number = text.mid(2).toULongLong(&ok, 16);
    else
        number = text.toULongLong(&ok, 10);
    if (!ok || number > 0xFFFFFFFFull)
        return false;
    *word = quint32(number);
    return true;
}

} // namespace FlashBlock
