#pragma once

#include <QString>
#include <QStringList>

// Every modal box and file dialog of the program goes through here, so that tests answer them
// instead of a person and no test ever waits on a dialog. The shell installs a prompter that shows
// real boxes; without one, every question gets its default answer and file dialogs return nothing.
class Prompter
{
public:
    // The same values as QMessageBox's standard buttons, so the shell can pass them through.
    enum Button {
        NoButton = 0x00000000,
        Ok = 0x00000400,
        Yes = 0x00004000,
        No = 0x00010000,
        Abort = 0x00040000,
        Ignore = 0x00100000,
        Close = 0x00200000,
        Cancel = 0x00400000,
    };

    virtual ~Prompter() = default;

    virtual void information(const QString &title, const QString &text) = 0;
    // Returns the button pressed; buttons is an or-ed set of Button values. details, when not
    // empty, stands under text in the box, where it is read without a click.
    virtual int warning(const QString &title, const QString &text, const QString &details,
                        int buttons, int defaultButton) = 0;
    virtual int question(const QString &title, const QString &text, int buttons,
                         int defaultButton) = 0;
    // Return an empty text when the user cancels.
    virtual QString openFileName(const QString &caption, const QString &dir,
                                 const QString &filter) = 0;
    virtual QString saveFileName(const QString &caption, const QString &dir,
                                 const QString &filter) = 0;
    // Asks for one line of text; false (and *answer untouched) when the user cancels.
    virtual bool getText(const QString &title, const QString &label, const QString &initial,
                         QString *answer) = 0;
    // Asks for a whole number from min to max; false (and *answer untouched) on cancel.
    virtual bool getInt(const QString &title, const QString &label, int initial, int min, int max,
                        int *answer) = 0;

    // An error box with a critical icon, whose text is plain text, never markup. Prompters that
    // do not tell it apart show a warning.
    virtual int critical(const QString &title, const QString &text, int buttons, int defaultButton)
    {
        return warning(title, text, QString(), buttons, defaultButton);
    }
    // Lets the user pick among items: mode 0 any number (check boxes), 1 exactly one (radio
    // buttons), 2 push buttons. An item may end in "=1" or "=0" for its first state. False when
    // the user cancels; *chosen gets the ticked texts in item order either way. Without a real
    // prompter nothing is chosen.
    virtual bool chooseItems(const QString & /*title*/, const QStringList & /*items*/, int /*mode*/,
                             QStringList *chosen)
    {
        if (chosen)
            chosen->clear();
        return false;
    }

    // Never null: the installed prompter, or the stand-in that answers with defaults.
    static Prompter *instance();
    // Installs prompter (not owned); nullptr returns to the stand-in.
    static void install(Prompter *prompter);
};
