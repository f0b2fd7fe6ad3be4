// Field access by name on a 16-bit register with ten fields, and parsing of 20 register
// definitions, each against a plain bit-mask baseline measured in the same run.
#include "register.h"

#include <benchmark/benchmark.h>

#include <QStringList>

#include <array>

namespace {

// ten fields covering 16 bits: name, low bit, width
struct Field
{
    const char *name;
    int low;
    int width;
};
// Each low bit is the previous low plus the previous width: F4 at 6 with width 3 puts F5 at 9. The
// baseline uses low directly while the definition text carries only widths, so a gap or a new
// order here would set the two sides working on different bits.
constexpr std::array<Field, 10> fields = {{{"F0", 0, 2},
                                           {"F1", 2, 1},
                                           {"F2", 3, 2},
                                           {"F3", 5, 1},
                                           {"F4", 6, 3},
                                           {"F5", 9, 1},
                                           {"F6", 10, 2},
                                           {"F7", 12, 1},
                                           {"F8", 13, 2},
                                           {"F9", 15, 1}}};

QString tenFieldDefinition()
{
    QStringList items {QStringLiteral("@register=REG01 @addr=1 @purpose=Config")};
    for (const Field &f : fields)
        items << QStringLiteral("%1[%2]#field %1").arg(QLatin1String(f.name)).arg(f.width);
    return items.join(QLatin1Char(';'));
}

// Built before the timed loops so that no string formatting is measured. The REG01 prefix repeats
// the register name in tenFieldDefinition(); F4 becomes REG01[F4].
QStringList specs()
{
    QStringList result;
    for (const Field &f : fields)
        result << QStringLiteral("REG01[%1]").arg(QLatin1String(f.name));
    return result;
}

// 20 registers in the manner of the chip texts: plain and key-list items, 10 to 16 bits each
QStringList twentyDefinitions()
{
    QStringList texts;
    for (int n = 0; n < 20; ++n) {
        // The name takes n as two hex digits, the address takes it in decimal: n = 10 gives
        // REG0aK847 at address 10.
        QString text = QStringLiteral("@register=REG%1K847 @addr=%2 @purpose=%3;")
                               .arg(n, 2, 16, QLatin1Char('0'))
                               .arg(n)
                               .arg(n % 2 ? QStringLiteral("Status") : QStringLiteral("Config"));
        if (n % 2) {
            text += QStringLiteral(
                    "@field=REVID[2:0]   @readonly=1   @descr=Revision ID;@field=DEVID[7:3]   "
                    "@readonly=1   @descr=Device ID;@field=PAR   @readonly=1   @descr=Parity "
                    "bit;UNUSED;");
        } else {
            text += QStringLiteral(
                    "MOTEN#Motor enable;IMOT[3:0]#Current amplitude;DIR#Direction;SLEEP#Sleep "
                    "mode;MSP[5:0]=0x3#Microstep position;UNUSED[2];");
        }
        texts << text;
    }
    return texts;
}

// One pass both writes and reads a field, while the by-name benchmarks do one or the other.
void BM_Baseline_MaskSetGet(benchmark::State &state)
{
    quint32 reg = 0;
    quint32 v = 0;
    size_t i = 0;
    for (auto _ : state) {
        const Field &f = fields[i++ % fields.size()];
        const quint32 mask = ((1u << f.width) - 1u) << f.low;
        // For F4 the mask is 7 shifted left by 6, 0x1C0. Masking the shifted value too keeps one
        // that is too wide out of the neighbouring fields.
        reg = (reg & ~mask) | ((v << f.low) & mask);
        benchmark::DoNotOptimize(reg);
        v += (reg & mask) >> f.low;
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_Baseline_MaskSetGet);

void BM_SetFieldValue_ByName(benchmark::State &state)
{
    Register reg;
    reg.setDefinition(tenFieldDefinition());
    const QStringList names = specs();
    quint32 v = 0;
    size_t i = 0;
    for (auto _ : state) {
        // v grows without regard to the width: the second pass hands 2 to the one-bit F1, so how
        // Register treats an oversized value is part of the measured time.
        benchmark::DoNotOptimize(reg.setFieldValue(names.at(int(i++ % fields.size())), ++v));
    }
}
BENCHMARK(BM_SetFieldValue_ByName);

void BM_FieldValue_ByName(benchmark::State &state)
{
    Register reg;
    reg.setDefinition(tenFieldDefinition());
    reg.setValue(0xA5C3);
    const QStringList names = specs();
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(reg.fieldValue(names.at(int(i++ % fields.size()))));
}
BENCHMARK(BM_FieldValue_ByName);

void BM_SetFieldValue_ByRange(benchmark::State &state)
{
    Register reg;
    reg.setDefinition(tenFieldDefinition());
    // Bits 8 to 6 are those of F4 in the table.
    const QString spec = QStringLiteral("REG01[8:6]");
    quint32 v = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(reg.setFieldValue(spec, ++v));
}
BENCHMARK(BM_SetFieldValue_ByRange);

void BM_Baseline_SplitTwentyTexts(benchmark::State &state)
{
    const QStringList texts = twentyDefinitions();
    for (auto _ : state) {
        // Each text ends in a semicolon, so split() adds an empty last item: 8 items for even n, 6
        // for odd, 140 in all.
        qsizetype items = 0;
        for (const QString &text : texts)
            items += text.split(QLatin1Char(';')).size();
        benchmark::DoNotOptimize(items);
    }
}
BENCHMARK(BM_Baseline_SplitTwentyTexts);

void BM_ParseTwentyDefinitions(benchmark::State &state)
{
    const QStringList texts = twentyDefinitions();
    for (auto _ : state) {
        int bits = 0;
        for (const QString &text : texts) {
            // A new Register for each text keeps earlier definitions out, and puts its
            // construction and destruction into the measured time.
            Register reg;
            reg.setDefinition(text);
            bits += reg.width();
        }
        benchmark::DoNotOptimize(bits);
    }
}
BENCHMARK(BM_ParseTwentyDefinitions);

} // namespace

// Expands to main(), so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
