/*
 * Parses a field text into flags, a bit range, a value and up to five text parts. parse clears the
 * old results and calls scan, which copies the characters into one buffer, ending a part with a
 * NUL at each rising level. part then finds a text by counting those NULs, and scan itself uses it
 * to read the numbers once the buffer is complete.
 */
#include "fieldspec.h"

#include "modellog.h"

#include <QString>

#include <climits>
#include <utility>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The number at the start of a text, as atoi reads it, but saturated instead of overflowing.
int leadingInt(const char *p)
{
    while (isBlank(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    qint64 n = 0;
    // The negative limit is one larger, so INT_MIN itself can be read. Clamping at every digit
    // also keeps n * 10 within 64 bits however long the text is.
    const qint64 limit = negative ? -qint64(INT_MIN) : qint64(INT_MAX);
    for (; *p >= '0' && *p <= '9'; ++p) {
        n = n * 10 + (*p - '0');
        if (n > limit)
            n = limit;
    }
    return int(negative ? -n : n);
}

int digitValue(char c, int base)
{
    int d = -1;
    if (c >= '0' && c <= '9')
        d = c - '0';
    else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
    return d < base ? d : -1;
}

// A whole text that is one unsigned number with blanks around it; anything else reads as 0.
quint32 strictUnsigned(const char *p, int base)
{
    while (isBlank(*p))
        ++p;
    quint64 n = 0;
    int digits = 0;
    for (int d; (d = digitValue(*p, base)) >= 0; ++p, ++digits) {
        n = n * quint64(base) + quint64(d);
        // Checked per digit, so n cannot overflow 64 bits; 4294967296 reads as 0 rather than
        // wrapping.
        if (n > 0xffffffffULL)
            return 0;
    }
    while (isBlank(*p))
        ++p;
    return (digits > 0 && *p == '\0') ? quint32(n) : 0;
}

} // namespace

FieldSpec::FieldSpec()
{
    // five empty parts, so a record that was never parsed reads as empty texts
    for (int i = 0; i < PartCount; ++i)
        m_buffer[i] = '\0';
}

bool FieldSpec::parse(const char *text)
{
    clear();
    m_valid = scan(text);
    return m_valid;
}

bool FieldSpec::parse(const QString &text)
{
    const QByteArray latin1 = text.toLatin1();
    return parse(latin1.constData());
}

// Resets flags and numbers only; the buffer keeps its texts until the next scan.
void FieldSpec::clear()
{
    m_range = m_bracket = m_named = m_hasValue = m_locked = m_allBits = m_valid = false;
    m_low = m_high = 0;
    m_value = 0;
}

const char *FieldSpec::part(int n) const
{
    if (n < 0 || n >= PartCount)
        return "";
    const char *p = m_buffer;
    for (int i = 0; i < n; ++i) {
        while (*p)
            ++p;
        ++p;
    }
    return p;
}

bool FieldSpec::scan(const char *text)
{
    m_range = m_bracket = m_hasValue = m_named = false;
    if (!text)
        text = "";

    // every character costs at most one buffer place and the levels at most five NULs in all,
    // so the scan limit keeps every write inside the buffer
    int out = 0;
    int level = 0;
    // Ends the current part and any skipped ones: "name=5" goes from level 0 to 3, leaving the two
    // parts between empty.
    auto raiseTo = [&](int target) {
        while (level < target) {
            m_buffer[out++] = '\0';
            ++level;
        }
    };

    bool failed = false;
    for (int n = 0; n < ScanLimit && text[n] != '\0'; ++n) {
        const char c = text[n];
        int target;
        switch (c) {
        case '[':
            m_bracket = true;
            target = 1;
            break;
        case ':':
            m_range = true;
            target = 2;
            break;
        case '=':
            m_hasValue = true;
            target = 3;
            break;
        case '#':
            raiseTo(4);
            continue;
        case ']':
            continue;
        default:
            m_buffer[out++] = c;
            continue;
        }
        // Marks may be skipped or repeated but not go back, so '[' after '=' fails. A repeated
        // mark adds nothing to the buffer.
        if (target < level) {
            failed = true;
            break;
        }
        raiseTo(target);
    }
    // Runs after a failure too, so part always finds five terminated texts.
    raiseTo(PartCount);

    if (failed) {
        qCWarning(lcModel).noquote()
                << QStringLiteral("ERROR parsing field %1 ").arg(QString::fromLatin1(text));
        return false;
    }

    const char *first = part(FieldPart);
    m_named = isAsciiLetter(first[0]);
    // A name in the brackets leaves the range at 0. Empty brackets select all bits, "[3:0]" is
    // swapped to low 0 and high 3, and "[4]" sets both to 4.
    if (m_bracket && !m_named) {
        if (first[0] == '\0') {
            m_low = 0;
            m_high = 10000;
            m_allBits = true;
        } else if (m_range) {
            m_low = leadingInt(first);
            m_high = leadingInt(part(SecondPart));
            if (m_high < m_low)
                std::swap(m_low, m_high);
        } else {
            m_low = m_high = leadingInt(first);
        }
    }

    if (m_hasValue) {
        const char *v = part(ValuePart);
        if (*v == '$') {
            m_locked = true;
            ++v;
        }
        // The prefix counts only in lower case and directly at the start or after '$': "$0x1F" is
        // locked with value 31.
        if (v[0] == '0' && v[1] == 'x')
            m_value = strictUnsigned(v + 2, 16);
        else
            m_value = strictUnsigned(v, 10);
    }
    return true;
}
