/*
 * Turns Intel HEX text into one contiguous block of bytes and the address of its first byte.
 * parse() walks the text once, checks each record and gathers data as chunks pointing into a
 * payload buffer. Once the text has ended properly, it sorts the chunks, refuses overlaps and too
 * wide a span, and copies them into an image. Errors go through fail(), which drops whatever was
 * gathered, so no half-built image is left behind.
 */
#include "heximage.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

enum RecordType {
    DataRecord = 0x00,
    EndOfFileRecord = 0x01,
    SegmentAddressRecord = 0x02,
    StartSegmentRecord = 0x03,
    LinearAddressRecord = 0x04,
    StartLinearRecord = 0x05,
};

// One past the highest 32-bit address; held in 64 bits so that a record's end can be compared
// without wrapping.
constexpr qint64 AddressSpace = qint64(1) << 32;

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Text for error messages: G comes out quoted, a tab as byte 0x09.
QString shown(char c)
{
    const uchar u = uchar(c);
    if (u >= 0x20 && u < 0x7f)
        return QStringLiteral("'%1'").arg(QLatin1Char(c));
    return QStringLiteral("byte 0x%1").arg(u, 2, 16, QLatin1Char('0'));
}

// One data record's bytes: where they go and where they wait in the decoded payload.
struct Chunk
{
    qint64 address;
    // An offset rather than a pointer, since the payload may move as it grows.
    qsizetype offset;
    int length;
    int line;
};

} // namespace

void HexImage::clear()
{
    m_bytes.clear();
    m_base = 0;
    m_records = 0;
    m_dataStart = 0;
    m_dataSpan = 0;
    m_endLine = 0;
    m_recordsAfterEnd = 0;
    m_error = NoError;
    m_errorLine = 0;
    m_errorText.clear();
}

// Clears first, because clear() also resets the error fields; the false result lets parse() return
// the call directly.
bool HexImage::fail(Error error, int line, const QString &text)
{
    clear();
    m_error = error;
    m_errorLine = line;
    m_errorText = text;
    return false;
}

bool HexImage::parse(const QByteArray &text)
{
    clear();
    const char *p = text.constData();
    const qsizetype n = text.size();
    qsizetype pos = 0;
    int line = 1;
    int recordLine = 0;
    qint64 upper = 0;
    // With no data, high stays -1, which is tested after the loop.
    qint64 low = std::numeric_limits<qint64>::max();
    qint64 high = -1;
    bool ended = false;
    std::vector<Chunk> chunks;
    QByteArray payload;
    // Two digits make one byte, so half the text length is always enough.
    payload.reserve(n / 2);
    // The count is a single byte, so a record holds at most 255 data bytes besides its five fixed
    // ones.
    uchar record[5 + 255];

    while (pos < n) {
        const char c = p[pos];
        // a line ends with LF, CR LF or CR alone
        if (c == '\n' || (c == '\r' && (pos + 1 >= n || p[pos + 1] != '\n')))
            ++line;
        // Text behind the end-of-file record that is no record (a DOS end-of-file mark, say) was
        // always left alone; the records there are read as any other.
        if (isBlank(c) || (ended && c != ':')) {
            ++pos;
            continue;
        }
        if (c != ':') {
            if (recordLine == 0)
                return fail(NotHex, line, QStringLiteral("the text does not begin with a record"));
            return fail(BadRecord, line, QStringLiteral("%1 outside a record").arg(shown(c)));
        }
        recordLine = line;
        // Taken before the switch sets ended, so the first end-of-file record does not count as
        // one behind the end.
        const bool behindEnd = ended;

        // count, address (2), type, data (count), checksum: each as two hex digits
        int fields = 5;
        // The bound grows once the count byte is read: a count of 0x10 makes 21 fields.
        for (int i = 0; i < fields; ++i) {
            const qsizetype at = pos + 1 + 2 * i;
            for (int d = 0; d < 2; ++d) {
                // Past the end of the text a colon stands in, so a truncated record takes the same
                // path as one cut by the next record.
                const char digit = at + d < n ? p[at + d] : ':';
                if (digit == ':' || digit == '\r' || digit == '\n')
                    return fail(BadRecord, line, QStringLiteral("the record is cut short"));
                if (hexValue(digit) < 0)
                    return fail(BadRecord, line,
                                QStringLiteral("%1 is not a hex digit").arg(shown(digit)));
            }
            record[i] = uchar(hexValue(p[at]) << 4 | hexValue(p[at + 1]));
            if (i == 0)
                fields += record[0];
        }
        // The next record may follow at once, even on the same line.
        pos += 1 + 2 * fields;
        if (pos < n && !isBlank(p[pos]) && p[pos] != ':')
            return fail(BadRecord, line,
                        QStringLiteral("%1 after the record's checksum").arg(shown(p[pos])));

        const int count = record[0];
        // All bytes, checksum included, must add up to 0 modulo 256. For 01 00 00 00 AA the
        // checksum is 55; if 56 is stated, the sum is 01 and wanted becomes 56 - 01 = 55.
        uchar sum = 0;
        for (int i = 0; i < fields; ++i)
            sum += record[i];
        if (sum != 0) {
            const uchar stated = record[fields - 1];
            const uchar wanted = uchar(stated - sum);
            return fail(BadRecord, line,
                        QStringLiteral("checksum 0x%1 is wrong, the record needs 0x%2")
                                .arg(stated, 2, 16, QLatin1Char('0'))
                                .arg(wanted, 2, 16, QLatin1Char('0')));
        }

        const int address = record[1] << 8 | record[2];
        const uchar *data = record + 4;
        // Reports the error itself through fail(), so the cases below only return false.
        const auto wantCount = [&](int wanted, const char *what) {
            if (count == wanted)
                return true;
            fail(BadRecord, line,
                 QStringLiteral("%1 record with %2 data bytes, not %3")
                         .arg(QLatin1String(what))
                         .arg(count)
                         .arg(wanted));
            return false;
        };
        switch (record[3]) {
        case DataRecord:
            if (count > 0) {
                // The sum is not wrapped at 64 KiB: a record at offset 0xFFF8 with 16 bytes runs
                // on into the next 64 KiB.
                const qint64 absolute = upper + address;
                if (absolute + count > AddressSpace)
                    return fail(BadRecord, line,
                                QStringLiteral("data beyond the 32-bit address range"));
                chunks.push_back({absolute, payload.size(), count, line});
                payload.append(reinterpret_cast<const char *>(data), count);
                low = qMin(low, absolute);
                high = qMax(high, absolute + count);
            }
            break;
        case EndOfFileRecord:
            if (!wantCount(0, "end-of-file"))
                return false;
            if (!ended)
                m_endLine = line;
            ended = true;
            break;
        case SegmentAddressRecord:
            if (!wantCount(2, "extended segment address"))
                return false;
            // Replaces the whole upper part: 0x1000 gives 0x10000.
            upper = qint64(data[0] << 8 | data[1]) << 4;
            break;
        case LinearAddressRecord:
            if (!wantCount(2, "extended linear address"))
                return false;
            // 0x8005 gives 0x80050000; widening before the shift keeps the top bit from
            // overflowing an int.
            upper = qint64(data[0] << 8 | data[1]) << 16;
            break;
        // Only the length is checked; the start address itself is not kept.
        case StartSegmentRecord:
        case StartLinearRecord:
            if (!wantCount(4, "start address"))
                return false;
            break;
        default:
            return fail(UnknownType, line,
                        QStringLiteral("record type %1 is not supported")
                                .arg(record[3], 2, 16, QLatin1Char('0')));
        }
        ++m_records;
        if (behindEnd)
            ++m_recordsAfterEnd;
    }

    if (recordLine == 0)
        return fail(NotHex, line, QStringLiteral("the text holds no record"));
    if (!ended)
        return fail(NoEndOfFile, recordLine,
                    QStringLiteral("no end-of-file record after this line: the file may be cut "
                                   "short"));
    // Valid records without data are a success with a span of 0, which Bootloader::loadHex refuses
    // by itself.
    if (high < 0)
        return true;

    // In address order, the first record that starts below the end of the one before it marks the
    // lowest address written twice; the later of the two in the file is the one named.
    std::sort(chunks.begin(), chunks.end(), [](const Chunk &a, const Chunk &b) {
        return a.address != b.address ? a.address < b.address : a.line < b.line;
    });
    for (size_t i = 1; i < chunks.size(); ++i) {
        const Chunk &before = chunks[i - 1];
        const Chunk &chunk = chunks[i];
        // Touching is allowed: after 16 bytes at 0x100, a record at 0x110 passes and one at 0x10F
        // fails, even if the bytes agree.
        if (chunk.address < before.address + before.length)
            return fail(Overlap, qMax(chunk.line, before.line),
                        QStringLiteral("the data at 0x%1 overlap those of line %2")
                                .arg(chunk.address, 8, 16, QLatin1Char('0'))
                                .arg(qMin(chunk.line, before.line)));
    }

    // Tested before the image is allocated, since two tiny records far apart could ask for
    // gigabytes.
    if (high - low > MaxBytes) {
        fail(TooLarge, 0,
             QStringLiteral("the data spans %1 bytes, from 0x%2 to 0x%3; at most %4 fit")
                     .arg(high - low)
                     .arg(low, 8, 16, QLatin1Char('0'))
                     .arg(high - 1, 8, 16, QLatin1Char('0'))
                     .arg(MaxBytes));
        // Set after fail(), which zeroes them; the caller needs start and span to describe the
        // oversized image.
        m_dataStart = quint32(low);
        m_dataSpan = high - low;
        return false;
    }

    m_base = quint32(low);
    m_dataStart = m_base;
    m_dataSpan = high - low;
    // Gaps between records keep 0xFF, the erased value.
    m_bytes = QByteArray(qsizetype(high - low), char(0xff));
    char *image = m_bytes.data();
    for (const Chunk &chunk : chunks)
        memcpy(image + (chunk.address - low), payload.constData() + chunk.offset,
               size_t(chunk.length));
    return true;
}
