/*
 * Pairs definition texts with registers or variables purely by position; the name in each text is
 * not compared, so both orders must match.
 */
#include "definitiontext.h"

#include "register.h"
#include "variable.h"

void defineAll(const QList<Register *> &registers, const DefinitionText *texts)
{
    // The array carries no length: it must hold at least as many texts as there are registers.
    for (int i = 0; i < registers.size(); ++i)
        registers[i]->setDefinition(texts[i].toString());
}

void defineAll(const QList<Variable *> &variables, const DefinitionText *texts)
{
    for (int i = 0; i < variables.size(); ++i)
        variables[i]->setDefinition(texts[i].toString());
}
