#pragma once

#include <QString>

// The "key=value" items of the register and variable definition texts, scanned by hand: they are
// read for every register and variable at start, and a regular expression would keep its
// library in memory for the whole run for this alone.
namespace DefinitionItem {

// A letter, digit or underscore (ASCII only), as "\w" reads it: the characters of a key, and of
// the names the program's buttons call.
bool isWordChar(QChar c);

// The first word directly followed by '=' is the key and the rest after that '=' the value, as
// the pattern "(\w+)=" finds them; an item without one is a key of its own with an empty value.
// Both come trimmed.
void split(const QString &item, QString *key, QString *value);

} // namespace DefinitionItem
