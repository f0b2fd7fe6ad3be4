// Typed texts, value translation tables, variable definitions and option strings: the type letter
// alone decides the type, a written typed text reads back to itself, every pair of a table can be
// looked up from both sides, and option values never carry their separators.
#include "fuzzcheck.h"
#include "fuzzinput.h"
#include "optionstring.h"
#include "valuetranslation.h"
#include "variable.h"

#include <QList>
#include <QPair>
#include <QStringList>

#include <cmath>

namespace {

void checkTypedText(const QString &text)
{
    const Variable v = Variable::fromTypedText(text);
    Variable::Type expected = Variable::TypeNone;
    if (text.size() >= 2) {
        const QChar letter = text.at(0);
        if (letter == QLatin1Char('i'))
            expected = Variable::TypeInteger;
        else if (letter == QLatin1Char('f'))
            expected = Variable::TypeReal;
        else if (letter == QLatin1Char('s'))
            expected = Variable::TypeString;
    }
    FUZZ_CHECK(v.type() == expected);

    const QString written = Variable::toTypedText(v);
    FUZZ_CHECK(written.isEmpty() == (expected == Variable::TypeNone));
    if (expected == Variable::TypeNone)
        return;
    FUZZ_CHECK(written.at(0) == text.at(0));
    if (expected == Variable::TypeInteger)
        FUZZ_CHECK(std::trunc(v.value()) == v.value());
    if (expected == Variable::TypeString) {
        QByteArray bytes = text.mid(1).toLatin1();
        const qsizetype nul = bytes.indexOf('\0');
        if (nul >= 0)
            bytes.truncate(nul);
        FUZZ_CHECK(written == QLatin1Char('s') + QString::fromLatin1(bytes));
    }

    // a written typed text is a fixed point: reading and writing it again changes nothing
    const Variable again = Variable::fromTypedText(written);
    if (written.size() >= 2) {
        FUZZ_CHECK(again.type() == expected);
        FUZZ_CHECK(Variable::toTypedText(again) == written);
    }
}

void checkTranslation(const QString &text)
{
    ValueTranslation table(text);
    if (text.startsWith(QLatin1Char('='))) {
        FUZZ_CHECK(table.isEmpty() && table.expression() == text.mid(1));
        return;
    }
    int pairs = 0;
    // an empty string is written as the bare letter "s", which reads back as no value
    bool allReadBack = true;
    QList<QPair<Variable *, Variable *>> sides;
    for (const QString &item : text.split(QLatin1Char(';'))) {
        const QStringList parts = item.split(QStringLiteral("::"));
        if (parts.size() != 2)
            continue;
        auto *shown = new Variable(Variable::fromTypedText(parts.at(0)));
        auto *stored = new Variable(Variable::fromTypedText(parts.at(1)));
        if (shown->isNull() || stored->isNull()) {
            delete shown;
            delete stored;
            continue;
        }
        ++pairs;
        allReadBack = allReadBack && Variable::toTypedText(*shown).size() >= 2 &&
                Variable::toTypedText(*stored).size() >= 2;
        sides.append(qMakePair(shown, stored));
    }
    // later pairs may change where a value leads, never whether it is found
    for (const auto &pair : std::as_const(sides)) {
        if (allReadBack) {
            FUZZ_CHECK(!table.lookup(1, *pair.first).isNull());
            FUZZ_CHECK(!table.lookup(0, *pair.second).isNull());
        }
        delete pair.first;
        delete pair.second;
    }
    FUZZ_CHECK(table.isEmpty() == (pairs == 0));
    FUZZ_CHECK(table.texts(0).size() <= pairs && table.texts(1).size() <= pairs);
    FUZZ_CHECK(table.texts(2).isEmpty() && table.texts(-1).isEmpty());

    Variable holder;
    holder.setDefinition(QStringLiteral("@variable=Mode@value=0"));
    FUZZ_CHECK(holder.setTranslation(new ValueTranslation(text)));
    (void)holder.translated();
    (void)holder.translatedText();
    (void)holder.setTranslated(text);
}

void checkDefinition(const QString &text)
{
    Variable v(text);
    FUZZ_CHECK(!v.name().contains(QLatin1Char('@')));
    FUZZ_CHECK(!v.description().contains(QLatin1Char('@')));
    for (const QString &key : v.attributeKeys())
        FUZZ_CHECK(!key.contains(QLatin1Char('@')) && !v.attribute(key).contains(QLatin1Char('@')));
    FUZZ_CHECK(v.type() >= Variable::TypeNone && v.type() <= Variable::TypeString);

    // the same text on a fresh variable gives the same variable
    Variable twin(text);
    FUZZ_CHECK(Variable::toTypedText(twin) == Variable::toTypedText(v));
    FUZZ_CHECK(twin.name() == v.name() && twin.isReadOnly() == v.isReadOnly());
    // a write afterwards obeys the limits and the read-only flag, whatever the text set up
    const double before = v.value();
    if (v.setValue(1.5)) {
        FUZZ_CHECK(!v.isReadOnly());
        FUZZ_CHECK(v.value() >= v.minimum() && v.value() <= v.maximum());
    } else if (v.isReadOnly()) {
        FUZZ_CHECK(v.value() == before || std::isnan(before));
    }
}

void checkOptions(const QString &text, const QString &itemSeparator, const QString &pairSeparator)
{
    OptionString options(text, itemSeparator, pairSeparator);
    const int pairs = options.parse(text);
    FUZZ_CHECK(pairs >= 0 && pairs <= text.count(itemSeparator) + 1);
    FUZZ_CHECK(options.keys().size() <= pairs);
    for (const QString &key : options.keys()) {
        FUZZ_CHECK(key == key.trimmed());
        FUZZ_CHECK(!key.contains(itemSeparator) && !key.contains(pairSeparator));
        QString value;
        FUZZ_CHECK(options.value(key, &value));
        FUZZ_CHECK(value == value.trimmed() && !value.contains(pairSeparator));
        FUZZ_CHECK(options.value(key).toString() == value);
        (void)options.toInt(10);
        (void)options.toInt(16);
        (void)options.toBool();
        (void)options.toDouble();
        FUZZ_CHECK(options.toBytes().size() <= value.size() / 2 + 1);
    }
    // an absent key never hands on the value of another
    const QString absent = QStringLiteral("\x01absent\x02");
    if (!options.contains(absent)) {
        int n = -1;
        FUZZ_CHECK(!options.value(absent, &n) && n == -1);
        FUZZ_CHECK(options.value(absent).toInt() == 0);
        FUZZ_CHECK(!options.value(absent).toBool());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    quietQtMessages();
    FuzzInput input(data, size);
    const quint8 mode = input.byte();
    switch (mode % 4) {
    case 0:
        checkTypedText(QString::fromUtf8(input.rest()));
        break;
    case 1:
        checkTranslation(QString::fromUtf8(input.rest()));
        break;
    case 2:
        checkDefinition(QString::fromUtf8(input.rest()));
        break;
    default: {
        // the caption options of a switch use "," and "="; other callers may choose their own
        QString item = QStringLiteral(",");
        QString pair = QStringLiteral("=");
        if (mode & 0x80) {
            item = QString::fromUtf8(input.until('\0'));
            pair = QString::fromUtf8(input.until('\0'));
            if (item.isEmpty() || pair.isEmpty() || item == pair)
                return 0;
        }
        checkOptions(QString::fromUtf8(input.rest()), item, pair);
        break;
    }
    }
    return 0;
}
