#pragma once

#include <QList>
#include <QString>

class Register;
class Variable;

// A register or variable definition text built into a panel, in UTF-8, so that a character beyond
// ASCII (the chips' en dash) reaches the help window and the tool tips as itself.
struct DefinitionText
{
    const char *name;
    const char *text;

    QString toString() const { return QString::fromUtf8(text); }
};

// Defines each register or variable from the text at the same place of texts.
void defineAll(const QList<Register *> &registers, const DefinitionText *texts);
void defineAll(const QList<Variable *> &variables, const DefinitionText *texts);
