#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// A firmware image read from an Intel HEX text. Every record is checked (hex digits, length,
// checksum, type) before a single byte is taken, so a damaged file gives no image at all. Data
// (00), end-of-file (01), extended segment (02) and extended linear address (04) records are acted
// on; the start-address records (03, 05) carry nothing for the image and are only checked. Two data
// records may not write the same byte: which of them the file meant cannot be told. The file must
// hold an end-of-file record: a file cut short usually loses it. The scan goes on past it: the
// records that follow are checked and loaded as any other (their data go into the image), and
// counted, so the caller can say so; other text there is passed over. Lines end with LF, CR LF or
// CR alone.
class HexImage
{
public:
    // The most bytes an image may span from its lowest to its highest address.
    static constexpr int MaxBytes = 2000000;

    enum Error {
        NoError,
        NotHex,      // the text does not begin with a record
        BadRecord,   // a record is malformed, cut short or has a wrong checksum
        UnknownType, // a record type that is not acted on
        NoEndOfFile, // the text ends without an end-of-file record
        Overlap,     // two data records write the same address
        TooLarge,    // the data spans more than MaxBytes
    };

    // Parses text; on any error the image is empty (size 0) and error(), errorLine() and
    // errorText() say what and where.
    bool parse(const QByteArray &text);
    void clear();

    // The bytes from the lowest data address to the highest; bytes no record writes are 0xFF,
    // as in erased flash.
    const QByteArray &bytes() const { return m_bytes; }
    int size() const { return int(m_bytes.size()); }
    // Absolute address of bytes()[0]; 0 for an image without data.
    quint32 baseAddress() const { return m_base; }
    int recordCount() const { return m_records; }

    // Where the data lie: the lowest address and the bytes from it to the highest. Also set when
    // they span too much (TooLarge), so a caller can say how far they reach; 0 without data and
    // after any other error.
    quint32 dataStart() const { return m_dataStart; }
    qint64 dataSpan() const { return m_dataSpan; }

    // The line of the (first) end-of-file record, and how many records follow it, read as the
    // others are; 0 after an error.
    int endLine() const { return m_endLine; }
    int recordsAfterEnd() const { return m_recordsAfterEnd; }

    Error error() const { return m_error; }
    // 1-based line of the first bad record; 0 when there is no error.
    int errorLine() const { return m_errorLine; }
    QString errorText() const { return m_errorText; }

private:
    bool fail(Error error, int line, const QString &text);

    QByteArray m_bytes;
    quint32 m_base = 0;
    int m_records = 0;
    quint32 m_dataStart = 0;
    qint64 m_dataSpan = 0;
    int m_endLine = 0;
    int m_recordsAfterEnd = 0;
    Error m_error = NoError;
    int m_errorLine = 0;
    QString m_errorText;
};
