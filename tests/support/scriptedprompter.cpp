/*
 * Stands in for the user in dialogs: it notes each question and answers from queues filled
 * beforehand. Each dialog method records first, then takes the next answer of its kind, in the
 * order they were queued. With an empty queue, buttons fall back to the dialog's default and the
 * other dialogs count as cancelled.
 */
#include "scriptedprompter.h"

ScriptedPrompter::ScriptedPrompter()
{
    Prompter::install(this);
}

ScriptedPrompter::~ScriptedPrompter()
{
    // Uninstalls whatever prompter is current, so two of these should not overlap in lifetime.
    Prompter::install(nullptr);
}

void ScriptedPrompter::information(const QString &title, const QString &text)
{
    record({QStringLiteral("information"), title, text, QString()});
}

int ScriptedPrompter::warning(const QString &title, const QString &text, const QString &details,
                              int, int defaultButton)
{
    record({QStringLiteral("warning"), title, text, details});
    return nextButton(defaultButton);
}

int ScriptedPrompter::critical(const QString &title, const QString &text, int, int defaultButton)
{
    record({QStringLiteral("critical"), title, text, QString()});
    return nextButton(defaultButton);
}

bool ScriptedPrompter::chooseItems(const QString &title, const QStringList &items, int mode,
                                   QStringList *chosen)
{
    // The items are joined with "|" and the mode is kept as text, so a test can compare both as
    // strings.
    record({QStringLiteral("choose"), title, items.join(QLatin1Char('|')), QString::number(mode)});
    const QPair<QStringList, bool> answer =
            m_choices.isEmpty() ? qMakePair(QStringList(), false) : m_choices.dequeue();
    if (chosen)
        *chosen = answer.first;
    return answer.second;
}

int ScriptedPrompter::question(const QString &title, const QString &text, int, int defaultButton)
{
    record({QStringLiteral("question"), title, text, QString()});
    return nextButton(defaultButton);
}

QString ScriptedPrompter::openFileName(const QString &caption, const QString &,
                                       const QString &filter)
{
    record({QStringLiteral("open"), caption, filter, QString()});
    return nextFile();
}

QString ScriptedPrompter::saveFileName(const QString &caption, const QString &,
                                       const QString &filter)
{
    record({QStringLiteral("save"), caption, filter, QString()});
    return nextFile();
}

bool ScriptedPrompter::getText(const QString &title, const QString &label, const QString &initial,
                               QString *answer)
{
    record({QStringLiteral("text"), title, initial, label});
    const QString text = m_texts.isEmpty() ? QString() : m_texts.dequeue();
    // A null string means cancelled, whereas a queued empty but non-null string is accepted as an
    // answer.
    if (text.isNull())
        return false;
    if (answer)
        *answer = text;
    return true;
}

bool ScriptedPrompter::getInt(const QString &title, const QString &, int initial, int min, int max,
                              int *answer)
{
    record({QStringLiteral("number"), title, QString::number(initial), QString()});
    // Numbers come from the same queue as getText's answers, so the two kinds must be queued in
    // the order they are asked. Text that is no number is used up and counts as cancelled.
    const QString text = m_texts.isEmpty() ? QString() : m_texts.dequeue();
    bool ok = false;
    const int value = text.toInt(&ok);
    if (text.isNull() || !ok)
        return false;
    // Clamps as a spin box would: "25" with a range of 1 to 10 answers 10.
    if (answer)
        *answer = qBound(min, value, max);
    return true;
}

int ScriptedPrompter::nextButton(int defaultButton)
{
    return m_buttons.isEmpty() ? defaultButton : m_buttons.dequeue();
}

QString ScriptedPrompter::nextFile()
{
    return m_files.isEmpty() ? QString() : m_files.dequeue();
}

// The hook runs before the caller takes its answer, so it sees the program as it is while the
// dialog is open. The question is already in asked by then.
void ScriptedPrompter::record(const Asked &question)
{
    asked.append(question);
    if (whileOpen)
        whileOpen(question);
}
