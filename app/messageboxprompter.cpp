#include "messageboxprompter.h"

#include "dialogcheckboxes.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>

namespace {
QWidget *dialogParent()
{
    return QApplication::activeWindow();
}
} // namespace

void MessageBoxPrompter::information(const QString &title, const QString &text)
{
    QMessageBox::information(dialogParent(), title, text);
}

int MessageBoxPrompter::warning(const QString &title, const QString &text, const QString &details,
                                int buttons, int defaultButton)
{
    return warningBox(title, text, details, buttons, defaultButton)->exec();
}

std::unique_ptr<QMessageBox> MessageBoxPrompter::warningBox(const QString &title,
                                                            const QString &text,
                                                            const QString &details, int buttons,
                                                            int defaultButton)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, title, text,
                                             QMessageBox::StandardButtons(buttons), dialogParent());
    box->setDefaultButton(QMessageBox::StandardButton(defaultButton));
    // Under the text, not behind "Show Details...": the details may hold the very question the
    // buttons answer (the firmware warning's).
    box->setInformativeText(details);
    // A table laid out with tabs keeps its lines whole, so its columns stay under their heads;
    // the box grows to fit it. Other details wrap as a paragraph.
    if (details.contains(QLatin1Char('\t'))) {
        for (QLabel *label : box->findChildren<QLabel *>())
            if (label->text() == details)
                label->setWordWrap(false);
    }
    return box;
}

int MessageBoxPrompter::critical(const QString &title, const QString &text, int buttons,
                                 int defaultButton)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::StandardButtons(buttons),
                    dialogParent());
    box.setDefaultButton(QMessageBox::StandardButton(defaultButton));
    return box.exec();
}

bool MessageBoxPrompter::chooseItems(const QString &title, const QStringList &items, int mode,
                                     QStringList *chosen)
{
    DialogCheckBoxes dialog(mode);
    dialog.setWindowTitle(title);
    dialog.setItems(items);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    QStringList texts;
    dialog.checkedTexts(texts);
    if (chosen)
        *chosen = texts;
    return accepted;
}

int MessageBoxPrompter::question(const QString &title, const QString &text, int buttons,
                                 int defaultButton)
{
    return QMessageBox::question(dialogParent(), title, text, QMessageBox::StandardButtons(buttons),
                                 QMessageBox::StandardButton(defaultButton));
}

QString MessageBoxPrompter::openFileName(const QString &caption, const QString &dir,
                                         const QString &filter)
{
    return QFileDialog::getOpenFileName(dialogParent(), caption, dir, filter);
}

QString MessageBoxPrompter::saveFileName(const QString &caption, const QString &dir,
                                         const QString &filter)
{
    return QFileDialog::getSaveFileName(dialogParent(), caption, dir, filter);
}

bool MessageBoxPrompter::getText(const QString &title, const QString &label, const QString &initial,
                                 QString *answer)
{
    bool ok = false;
    const QString text =
            QInputDialog::getText(dialogParent(), title, label, QLineEdit::Normal, initial, &ok);
    if (ok && answer)
        *answer = text;
    return ok;
}

bool MessageBoxPrompter::getInt(const QString &title, const QString &label, int initial, int min,
                                int max, int *answer)
{
    bool ok = false;
    const int value = QInputDialog::getInt(dialogParent(), title, label, initial, min, max, 1, &ok);
    if (ok && answer)
        *answer = value;
    return ok;
}
