#include "messageboxprompter.h"

#include "dialogcheckboxes.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>

namespace {

QWidget *dialogParent()
{
    return QApplication::activeWindow();
}

// The texts of a line laid out with tabs, one a column: the first tab indents the line, each
// further tab before its first text leaves a column empty, and a run of tabs after a text ends it.
QStringList tabCells(const QString &line)
{
    qsizetype indent = 0;
    while (indent < line.size() && line.at(indent) == QLatin1Char('\t'))
        ++indent;
    QStringList cells;
    for (qsizetype i = 1; i < indent; ++i)
        cells.append(QString());
    static const QRegularExpression tabs(QStringLiteral("\t+"));
    for (const QString &text : line.mid(indent).split(tabs, Qt::SkipEmptyParts))
        cells.append(text.trimmed());
    return cells;
}

// The details as rich text, whose lines laid out with tabs become a table: tab stops fall where
// the font puts them, so a value wider than one stop pushes its column past the heading above it.
QString tableText(const QString &details)
{
    QString html;
    QList<QStringList> rows;
    QStringList paragraph;
    const auto endParagraph = [&]() {
        if (!paragraph.isEmpty())
            html += QStringLiteral("<p style=\"margin:0\">%1</p>")
                            .arg(paragraph.join(QStringLiteral("<br>")));
        paragraph.clear();
    };
    const auto endTable = [&]() {
        if (rows.isEmpty())
            return;
        qsizetype columns = 0;
        for (const QStringList &row : std::as_const(rows))
            columns = qMax(columns, row.size());
        html += QStringLiteral("<table cellspacing=\"0\" cellpadding=\"0\">");
        for (const QStringList &row : std::as_const(rows)) {
            // the first, empty column stands for the lines' indent
            html += QStringLiteral("<tr><td width=\"24\"></td>");
            for (qsizetype c = 0; c < columns; ++c)
                html += QStringLiteral("<td style=\"padding-right:16px\">%1</td>")
                                .arg(c < row.size() ? row.at(c).toHtmlEscaped() : QString());
            html += QStringLiteral("</tr>");
        }
        html += QStringLiteral("</table>");
        rows.clear();
    };
    for (const QString &line : details.split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1Char('\t'))) {
            endParagraph();
            rows.append(tabCells(line));
        } else {
            endTable();
            paragraph.append(line.toHtmlEscaped());
        }
    }
    endParagraph();
    endTable();
    return html;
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
    const bool table = details.contains(QLatin1Char('\t'));
    box->setInformativeText(table ? tableText(details) : details);
    // A table keeps its lines whole, so its columns stay under their heads; the box grows to fit
    // it. Other details wrap as a paragraph.
    if (table) {
        if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) {
            label->setTextFormat(Qt::RichText);
            label->setWordWrap(false);
        }
    }
    return box;
}

int MessageBoxPrompter::critical(const QString &title, const QString &text, int buttons,
                                 int defaultButton)
{
    return criticalBox(title, text, buttons, defaultButton)->exec();
}

std::unique_ptr<QMessageBox> MessageBoxPrompter::criticalBox(const QString &title,
                                                             const QString &text, int buttons,
                                                             int defaultButton)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, title, text,
                                             QMessageBox::StandardButtons(buttons), dialogParent());
    box->setDefaultButton(QMessageBox::StandardButton(defaultButton));
    // An error's text may carry what the board sent: it is read as it stands, never as markup
    // (which a text that merely starts like a tag would otherwise become).
    box->setTextFormat(Qt::PlainText);
    return box;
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
