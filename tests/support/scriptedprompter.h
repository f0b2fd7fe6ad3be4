#pragma once

#include "prompter.h"

#include <QList>
#include <QPair>
#include <QQueue>
#include <QString>

#include <functional>

// Answers every box and file dialog from a queue the test fills, and records what was asked.
// Installs itself for its lifetime. An unexpected question gets the default button or an empty
// name.
class ScriptedPrompter : public Prompter
{
public:
    struct Asked
    {
        // "information", "warning", "critical", "question", "open", "save", "text", "number",
        // "choose" (text: the items joined by '|', details: the mode); for "text", text is the
        // initial text and details the label
        QString kind;
        QString title;
        QString text;
        QString details;
    };

    ScriptedPrompter();
    ~ScriptedPrompter() override;

    void answerButton(int button) { m_buttons.enqueue(button); }
    void answerFile(const QString &path) { m_files.enqueue(path); }
    // A null text answers "cancel".
    void answerText(const QString &text) { m_texts.enqueue(text); }
    // The texts ticked in the next choice, and whether it is accepted (Ok) or cancelled.
    void answerChoice(const QStringList &chosen, bool accepted = true)
    {
        m_choices.enqueue({chosen, accepted});
    }

    QList<Asked> asked;
    // Runs while each box or dialog is open, before it is answered: what a person's pause lets
    // happen meanwhile (events that run, a loop left open for a while).
    std::function<void(const Asked &)> whileOpen;

    void information(const QString &title, const QString &text) override;
    int warning(const QString &title, const QString &text, const QString &details, int buttons,
                int defaultButton) override;
    int critical(const QString &title, const QString &text, int buttons,
                 int defaultButton) override;
    int question(const QString &title, const QString &text, int buttons,
                 int defaultButton) override;
    // Unanswered, a choice is cancelled with nothing ticked.
    bool chooseItems(const QString &title, const QStringList &items, int mode,
                     QStringList *chosen) override;
    QString openFileName(const QString &caption, const QString &dir,
                         const QString &filter) override;
    QString saveFileName(const QString &caption, const QString &dir,
                         const QString &filter) override;
    bool getText(const QString &title, const QString &label, const QString &initial,
                 QString *answer) override;
    // Answered from the text queue: a number is taken (and clamped to the range), a null text
    // cancels.
    bool getInt(const QString &title, const QString &label, int initial, int min, int max,
                int *answer) override;

private:
    void record(const Asked &question);
    int nextButton(int defaultButton);
    QString nextFile();

    QQueue<int> m_buttons;
    QQueue<QString> m_files;
    QQueue<QString> m_texts;
    QQueue<QPair<QStringList, bool>> m_choices;
};
