#include "prompter.h"

#include <QDebug>

namespace {

class DefaultPrompter : public Prompter
{
public:
    void information(const QString &title, const QString &text) override
    {
        qDebug().noquote() << "Unanswered box:" << title << text;
    }
    int warning(const QString &title, const QString &text, const QString &, int,
                int defaultButton) override
    {
        qDebug().noquote() << "Unanswered warning:" << title << text;
        // The caller's default is returned unchecked, so it must be an answer that can stand
        // without a person.
        return defaultButton;
    }
    int question(const QString &title, const QString &text, int, int defaultButton) override
    {
        qDebug().noquote() << "Unanswered question:" << title << text;
        return defaultButton;
    }
    QString openFileName(const QString &, const QString &, const QString &) override
    {
        return QString();
    }
    QString saveFileName(const QString &, const QString &, const QString &) override
    {
        return QString();
    }
    bool getText(const QString &title, const QString &, const QString &, QString *) override
    {
        qDebug().noquote() << "Unanswered text question:" << title;
        return false;
    }
    bool getInt(const QString &title, const QString &, int, int, int, int *) override
    {
        qDebug().noquote() << "Unanswered number question:" << title;
        return false;
    }
};

DefaultPrompter defaultPrompter;
Prompter *installedPrompter = nullptr;

} // namespace

Prompter *Prompter::instance()
{
    return installedPrompter ? installedPrompter : &defaultPrompter;
}

void Prompter::install(Prompter *prompter)
{
    // The pointer is only borrowed: install nullptr or another prompter before destroying this
    // one.
    installedPrompter = prompter;
}
