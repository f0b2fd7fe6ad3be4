#pragma once

#include <QtGlobal>

class QString;

// The parsed form of a field specification NAME[hi:lo]=[$][0x]value#descr, every part optional.
// It knows nothing of registers: what the parts and numbers mean is the caller's business.
class FieldSpec
{
public:
    enum Part { NamePart = 0, FieldPart = 1, SecondPart = 2, ValuePart = 3, DescriptionPart = 4 };
    static constexpr int PartCount = 5;
    static constexpr int BufferSize = 1000;
    // characters of a text beyond this are not scanned, so the parts and their NULs always fit
    static constexpr int ScanLimit = BufferSize - PartCount;

    FieldSpec();

    // clear() then scan(); the result is the valid flag
    bool parse(const char *text);
    // parses the Latin-1 form of the text
    bool parse(const QString &text);
    // keeps low, high, value and the locked, all-bits and valid flags of an earlier scan
    bool scan(const char *text);
    void clear();

    // each part pointer stays valid until the next scan
    const char *name() const { return part(NamePart); }
    const char *fieldName() const { return part(FieldPart); }
    const char *description() const { return part(DescriptionPart); }
    const char *part(int n) const;

    bool isNamed() const { return m_named; }
    bool isRange() const { return m_range; }
    bool isLocked() const { return m_locked; }
    bool isValid() const { return m_valid; }
    bool hasBracket() const { return m_bracket; }
    bool hasValue() const { return m_hasValue; }
    bool isAllBits() const { return m_allBits; }

    int low() const { return m_low; }
    int high() const { return m_high; }
    quint32 value() const { return m_value; }

private:
    char m_buffer[BufferSize];
    bool m_range = false;
    bool m_bracket = false;
    bool m_named = false;
    bool m_hasValue = false;
    bool m_locked = false;
    bool m_allBits = false;
    bool m_valid = false;
    int m_low = 0;
    int m_high = 0;
    quint32 m_value = 0;
};
