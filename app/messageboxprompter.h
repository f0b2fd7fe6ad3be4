#pragma once

#include "prompter.h"

#include <memory>

class QMessageBox;

// The prompter of the running program: real message boxes and file dialogs.
class MessageBoxPrompter : public Prompter
{
public:
    void information(const QString &title, const QString &text) override;
    int warning(const QString &title, const QString &text, const QString &details, int buttons,
                int defaultButton) override;
    // The box warning() shows, made but not shown, so its texts and buttons can be looked at.
    static std::unique_ptr<QMessageBox> warningBox(const QString &title, const QString &text,
                                                   const QString &details, int buttons,
                                                   int defaultButton);
    int critical(const QString &title, const QString &text, int buttons,
                 int defaultButton) override;
    // The box critical() shows, made but not shown.
    static std::unique_ptr<QMessageBox> criticalBox(const QString &title, const QString &text,
                                                    int buttons, int defaultButton);
    int question(const QString &title, const QString &text, int buttons,
                 int defaultButton) override;
    bool chooseItems(const QString &title, const QStringList &items, int mode,
                     QStringList *chosen) override;
    QString openFileName(const QString &caption, const QString &dir,
                         const QString &filter) override;
    QString saveFileName(const QString &caption, const QString &dir,
                         const QString &filter) override;
    bool getText(const QString &title, const QString &label, const QString &initial,
                 QString *answer) override;
    bool getInt(const QString &title, const QString &label, int initial, int min, int max,
                int *answer) override;
};
