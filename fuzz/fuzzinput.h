#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstring>

// Reads a fuzz input piece by piece: a few control bytes first, then texts cut at a separator
// byte, so one input can drive several calls.
class FuzzInput
{
public:
    FuzzInput(const uint8_t *data, size_t size)
        : m_data(reinterpret_cast<const char *>(data), qsizetype(size))
    { }

    bool atEnd() const { return m_pos >= m_data.size(); }
    // 0 once the input is used up
    quint8 byte() { return atEnd() ? 0 : quint8(m_data.at(m_pos++)); }
    // the next bytes, most significant first, as a number of that many bytes
    quint64 bits(int bytes)
    {
        quint64 value = 0;
        for (int i = 0; i < bytes; ++i)
            value = value << 8 | byte();
        return value;
    }
    // the next eight bytes as the bit pattern of a double: any number, NaN and infinities too
    double number()
    {
        const quint64 raw = bits(8);
        double value;
        static_assert(sizeof value == sizeof raw, "a double is 64 bits");
        std::memcpy(&value, &raw, sizeof value);
        return value;
    }
    // the bytes up to the next separator (not included) or the end
    QByteArray until(char separator)
    {
        qsizetype end = m_data.indexOf(separator, m_pos);
        if (end < 0)
            end = m_data.size();
        const QByteArray piece = m_data.mid(m_pos, end - m_pos);
        m_pos = end + 1;
        return piece;
    }
    QByteArray rest()
    {
        const QByteArray piece = m_data.mid(m_pos);
        m_pos = m_data.size();
        return piece;
    }
    const QByteArray &all() const { return m_data; }

private:
    QByteArray m_data;
    qsizetype m_pos = 0;
};

// Keeps the parsers' warnings out of the fuzzer's output and counts them, for targets that
// require a refusal to be logged.
inline int &fuzzWarningCount()
{
    static int count = 0;
    return count;
}

inline void quietQtMessages()
{
    static const bool installed = [] {
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &) {
            if (type == QtWarningMsg || type == QtCriticalMsg)
                ++fuzzWarningCount();
        });
        return true;
    }();
    (void)installed;
}
