#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// A firmware image read from an Intel HEX text. Every record is checked (hex digits, length,
// checksum, type) before a single byte is taken, so a damaged file gives no image at all. Data
// (00), end-of-file (01), extended segment (02) and extended linear address (04) records are acted
// on; the start-address records (03, 05) carry nothing for the image and are only checked. The scan
// ends at the end-of-file record, which must be there: a file cut short usually loses it.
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

    Error error() const { return m_error; }
    // 1-based line of the first bad record; 0 when there is no error.
    int errorLine() const { return m_errorLine; }
    QString errorText() const { return m_errorText; }

private:
    bool fail(Error error, int line, const QString &text);

    QByteArray m_bytes;
    quint32 m_base = 0;
    int m_records = 0;
    Error m_error = NoError;
    int m_errorLine = 0;
    QString m_errorText;
};
