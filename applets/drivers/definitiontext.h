#pragma once

#include <QString>

// A register or variable definition text built into a panel. The texts are 8-bit strings taken
// byte for byte (Latin-1): a description byte above 0x7F is the character of the same code.
struct DefinitionText
{
    const char *name;
    const char *text;

    QString toString() const { return QString::fromLatin1(text); }
};
