// Field specifications and register definition texts: the scan never writes past its buffer,
// every separator is consumed, the numbers keep their order, and a definition adds exactly the
// bits its items report, in groups that follow the field names.
#include "fieldspec.h"
#include "fuzzcheck.h"
#include "fuzzinput.h"
#include "register.h"
#include "registerbit.h"

#include <QStringList>

#include <cstring>

namespace {

bool isSeparator(char c)
{
    return c == '[' || c == ']' || c == ':' || c == '=' || c == '#';
}

void checkSpec(const QByteArray &text)
{
    FieldSpec spec;
    const bool ok = spec.parse(text.constData());
    FUZZ_CHECK(ok == spec.isValid());

    // the scan stops at the first NUL or at its limit
    const qsizetype end = qMin<qsizetype>(qstrlen(text.constData()), FieldSpec::ScanLimit);
    const QByteArray scanned = text.left(end);

    qsizetype inParts = 0;
    for (int n = 0; n < FieldSpec::PartCount; ++n) {
        const char *part = spec.part(n);
        const size_t length = std::strlen(part);
        FUZZ_CHECK(part >= reinterpret_cast<const char *>(&spec));
        FUZZ_CHECK(part + length < reinterpret_cast<const char *>(&spec) + sizeof spec);
        for (size_t i = 0; i < length; ++i)
            FUZZ_CHECK(!isSeparator(part[i]));
        inParts += qsizetype(length);
    }
    FUZZ_CHECK(spec.part(-1)[0] == '\0' && spec.part(FieldSpec::PartCount)[0] == '\0');
    if (!ok)
        return;

    // a successful scan keeps every character that is no separator, in its part
    qsizetype kept = 0;
    for (char c : scanned)
        kept += isSeparator(c) ? 0 : 1;
    FUZZ_CHECK(inParts == kept);

    const bool hasBracket = scanned.contains('[');
    FUZZ_CHECK(spec.hasBracket() == hasBracket);
    FUZZ_CHECK(spec.isRange() == scanned.contains(':'));
    FUZZ_CHECK(spec.hasValue() == scanned.contains('='));
    const char first = spec.fieldName()[0];
    FUZZ_CHECK(spec.isNamed() ==
               ((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z')));
    if (!hasBracket || spec.isNamed())
        FUZZ_CHECK(spec.low() == 0 && spec.high() == 0);
    else
        FUZZ_CHECK(spec.low() <= spec.high());
    if (spec.isAllBits())
        FUZZ_CHECK(spec.low() == 0 && spec.high() == 10000);
    if (!spec.hasValue())
        FUZZ_CHECK(spec.value() == 0 && !spec.isLocked());

    // a record used before gives the same result as a fresh one
    FieldSpec reused;
    reused.parse("OTHER[31:7]=$0x1F#used before");
    reused.parse(text.constData());
    FUZZ_CHECK(reused.isValid() && reused.low() == spec.low() && reused.high() == spec.high() &&
               reused.value() == spec.value() && reused.isLocked() == spec.isLocked() &&
               reused.isAllBits() == spec.isAllBits());
    for (int n = 0; n < FieldSpec::PartCount; ++n)
        FUZZ_CHECK(std::strcmp(reused.part(n), spec.part(n)) == 0);
}

// A few items cover every rule; more only multiply fields of up to 10001 bits and slow the run.
constexpr int MaxItems = 8;

void checkDefinition(const QString &fullText)
{
    const QString text = fullText.section(QLatin1Char(';'), 0, MaxItems - 1);
    Register whole;
    whole.setDefinition(text);
    FUZZ_CHECK(whole.definition() == text);

    // item by item, the counts reported add up to the register's width
    Register stepwise;
    int reported = 0;
    for (const QString &item : text.split(QLatin1Char(';'))) {
        const int added = stepwise.addDefinitionItem(item.trimmed());
        FUZZ_CHECK(added >= 0);
        reported += added;
        FUZZ_CHECK(stepwise.width() == reported);
    }
    FUZZ_CHECK(whole.width() == stepwise.width());

    // neighbours with one name share a group; groups count up from 0 in bit order
    int previousGroup = -1;
    QString previousName;
    for (int i = 0; i < whole.width(); ++i) {
        const RegisterBit *b = whole.bit(i);
        FUZZ_CHECK(b != nullptr);
        FUZZ_CHECK(b->value() <= 1);
        FUZZ_CHECK(whole.fieldNames().contains(b->name()));
        if (i == 0)
            // a first run without a name keeps the counter's start, -1
            FUZZ_CHECK(b->group() == (b->name().isEmpty() ? -1 : 0));
        else if (b->name() == previousName)
            FUZZ_CHECK(b->group() == previousGroup);
        else
            FUZZ_CHECK(b->group() == previousGroup + 1);
        previousGroup = b->group();
        previousName = b->name();
        FUZZ_CHECK(b->name() == stepwise.bit(i)->name() && b->value() == stepwise.bit(i)->value());
    }
    FUZZ_CHECK(whole.bit(whole.width()) == nullptr && whole.bit(-1) == nullptr);
}

// An access by specification that reports failure leaves the register as it was.
void checkAccess(const QString &spec, quint32 value)
{
    Register reg(QStringLiteral("@register=REG01 @addr=1;MOTEN#Motor on;IMOT[3:0];"
                                "@field=DIR @readonly=1;MSP[5:0]=$0x15;UNUSED[3]"),
                 QStringLiteral("REG01"));
    reg.setValue(0x2A5u);
    const quint32 before = reg.value();
    const bool written = reg.setFieldValue(spec, value);
    if (!written)
        FUZZ_CHECK(reg.value() == before);
    (void)reg.fieldValue(spec);
    FUZZ_CHECK(reg.width() == 15);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    quietQtMessages();
    FuzzInput input(data, size);
    const quint8 mode = input.byte();
    const QByteArray text = input.rest();
    switch (mode % 3) {
    case 0:
        checkSpec(text);
        break;
    case 1:
        // definitions are Latin-1 texts of the applets
        checkDefinition(QString::fromLatin1(text));
        break;
    default: {
        const quint32 value = quint32(text.size()) * 2654435761u;
        checkAccess(QString::fromLatin1(text), value);
        break;
    }
    }
    return 0;
}
