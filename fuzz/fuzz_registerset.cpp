// Register-set files: any file reads into name/value pairs that each came from one line; a value
// goes into a register bit by bit without changing its width, and into a variable only when it is
// a number, under the variable's limits; the program's own file reads back to what it wrote.
#include "fuzzcheck.h"
#include "fuzzinput.h"
#include "register.h"
#include "registersetfile.h"
#include "variable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>

namespace {

QString writeFile(const QByteArray &text)
{
    static QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("values.101.SpiK847"));
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(text) == text.size());
    return path;
}

void checkRead(const QByteArray &text)
{
    QList<RegisterSetEntry> entries;
    QString error;
    FUZZ_CHECK(RegisterSetFile::read(writeFile(text), &entries, &error));
    FUZZ_CHECK(entries.size() <= text.count('\n') + 1);

    Register reg(QStringLiteral("@register=REG01;MOTEN;IMOT[3:0];@field=DIR @readonly=1;X[7]"),
                 QStringLiteral("REG01"));
    Variable var(QStringLiteral("@variable=NXTFreqVal@value=1000@min=10@max=5000"));
    for (const RegisterSetEntry &entry : std::as_const(entries)) {
        FUZZ_CHECK(!entry.name.contains(QLatin1String("::")) &&
                   !entry.value.contains(QLatin1String("::")));
        FUZZ_CHECK(!entry.name.contains(QLatin1Char('\n')) &&
                   !entry.value.contains(QLatin1Char('\n')));

        // bit i of the text sets bit i; the register keeps its width and the bits past the text
        const QByteArray before = reg.toBitString();
        RegisterSetFile::applyToRegister(&reg, entry.value);
        const QByteArray after = reg.toBitString();
        FUZZ_CHECK(after.size() == before.size() && reg.width() == 13);
        const QByteArray bits = entry.value.toLatin1();
        for (int i = 0; i < reg.width(); ++i) {
            if (i < bits.size())
                FUZZ_CHECK(reg.bitValue(i) == (bits.at(i) != '0' ? 1 : 0));
            else
                FUZZ_CHECK(after.at(i) == before.at(i));
        }

        const double old = var.value();
        bool accepted = false;
        const bool number = RegisterSetFile::applyToVariable(&var, entry.value, &accepted);
        bool isNumber = false;
        entry.value.toDouble(&isNumber);
        FUZZ_CHECK(number == isNumber);
        if (!number || !accepted)
            FUZZ_CHECK(var.value() == old);
        FUZZ_CHECK(var.value() >= var.minimum() && var.value() <= var.maximum());
    }
}

// What the program writes reads back to the same bits and value.
void checkRoundTrip(FuzzInput &input)
{
    Register reg(QStringLiteral("@register=REG02;A[5:0];B[9:0]"), QStringLiteral("REG02"));
    for (int i = 0; i < reg.width(); ++i)
        reg.setBit(i, input.byte() & 1);
    Variable var(QStringLiteral("@variable=Level@value=0"));
    double number = input.number();
    if (std::isnan(number) || std::isinf(number))
        number = 0;
    var.setValue(number);

    const QByteArray text = RegisterSetFile::text({{QStringLiteral("REG02"), &reg, nullptr},
                                                   {QStringLiteral("Level"), nullptr, &var},
                                                   {QStringLiteral("Nothing"), nullptr, nullptr}});
    QList<RegisterSetEntry> entries;
    QString error;
    FUZZ_CHECK(RegisterSetFile::read(writeFile(text), &entries, &error));
    FUZZ_CHECK(entries.size() == 2);
    FUZZ_CHECK(entries.at(0).name == QLatin1String("REG02") &&
               entries.at(1).name == QLatin1String("Level"));

    Register readBack(QStringLiteral("@register=REG02;A[5:0];B[9:0]"), QStringLiteral("REG02"));
    RegisterSetFile::applyToRegister(&readBack, entries.at(0).value);
    FUZZ_CHECK(readBack.toBitString() == reg.toBitString());
    Variable level(QStringLiteral("@variable=Level@value=1"));
    FUZZ_CHECK(RegisterSetFile::applyToVariable(&level, entries.at(1).value));
    FUZZ_CHECK(level.value() == var.value());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    quietQtMessages();
    FuzzInput input(data, size);
    if (input.byte() % 2 == 0)
        checkRead(input.rest());
    else
        checkRoundTrip(input);
    return 0;
}
