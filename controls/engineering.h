#pragma once

#include <QChar>
#include <QString>

namespace CustomControls {

// Numbers written with a one-letter prefix of a power of a thousand, the letters "GMk munp" by
// index: G 1e9, M 1e6, k 1e3, blank 1, m 1e-3, u 1e-6, n 1e-9, p 1e-12.
namespace Engineering {

constexpr int PrefixCount = 8;
constexpr int NoPrefix = 3;

// Out-of-range indexes count as NoPrefix.
QChar letter(int index);
double multiplier(int index);
// The first index whose multiplier the magnitude of value reaches; NoPrefix when none does (0,
// magnitudes below 1e-12, NaN).
int prefixForValue(double value);
// The highest index whose letter occurs anywhere in text (case-sensitive, the blank counts);
// NoPrefix when none occurs.
int prefixOfText(const QString &text);

// value divided by its prefix's multiplier with six significant digits, followed by the letter
// (a blank when there is no prefix). The index used goes to *prefix when given.
QString format(double value, int *prefix = nullptr);
// Removes every occurrence of the text's prefix letter and scales the rest; a text that is no
// number gives 0. The index used goes to *prefix when given.
double parse(const QString &text, int *prefix = nullptr);

} // namespace Engineering
} // namespace CustomControls
