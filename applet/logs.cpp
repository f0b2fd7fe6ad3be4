/*
 * Takes in the program's messages, counts them by type, lists them and raises the alarm on errors.
 * slot_addLog() is the way in: it updates the counters, may sound the horn and open a box, then
 * appends the row and refreshes the status label. In the other direction, slot_ControllerSend()
 * turns the typed line into a command for the board. Both ways pass through translate(), which
 * swaps words using the dictionary filled by setDictionary().
 */
#include "logs.h"

#include "appletshell.h"
#include "beeper.h"
#include "controlboard.h"
#include "htmltextitemdelegate.h"
#include "loglist.h"
#include "logtype.h"
#include "picturefile.h"
#include "prompter.h"
#include "ui_logs.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>

#include <array>

// Three notes, 100 + 200 + 100 = 400 milliseconds in all.
const QString Logs::AlarmTune = QStringLiteral("1000:100;1200:200;2000:100");

Logs::Logs(QWidget *parent) : Applet(parent), ui(new Ui::Logs)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("Logs"));
    setWindowTitle(QStringLiteral("Logs"));
    setWindowIcon(CustomControls::pictureIcon(QStringLiteral(":/buttons/log")));

    // both live in the main window's status bar once init() hands them over
    m_horn = new QPushButton;
    m_horn->setIcon(CustomControls::pictureIcon(QStringLiteral(":/buttons/horn")));
    m_horn->setCheckable(true);
    m_horn->setChecked(true);
    m_horn->setFixedSize(23, 23);
    m_horn->setToolTip(tr("Alarm on errors"));
    m_counter = new QLabel;
    m_counter->setFixedWidth(120);
    m_counter->setTextFormat(Qt::RichText);

    createWindow(DockWindow, AppletShell::instance()->mainWindow());

    m_menu = new QMenu;
    QAction *copy = m_menu->addAction(tr("Copy"));
    QAction *copyAll = m_menu->addAction(tr("Copy All"));
    connect(copy, &QAction::triggered, this, &Logs::slot_ActionCopy);
    connect(copyAll, &QAction::triggered, this, &Logs::slot_ActionCopyAll);
    connect(ui->leCommand, &QLineEdit::returnPressed, this, &Logs::slot_ControllerSend);
    connect(ui->pbClear, &QPushButton::clicked, this, &Logs::slot_pbClear_clicked);
    connect(ui->lbLog, &QWidget::customContextMenuRequested, this, &Logs::slot_LogContextMenu);
}

Logs::~Logs()
{
    // not yet handed to a status bar, they are still ours
    if (m_horn && !m_horn->parent())
        delete m_horn.data();
    if (m_counter && !m_counter->parent())
        delete m_counter.data();
    // Created without a parent, so nothing else deletes it.
    delete m_menu;
    delete ui;
}

bool Logs::init()
{
    AppletShell::instance()->addStatusWidget(m_horn);
    AppletShell::instance()->addStatusWidget(m_counter);
    ui->lbLog->clear();
    resetCounts();
    updateStatus();
    return true;
}

LogList *Logs::messageList() const
{
    return ui->lbLog;
}

void Logs::slot_addLog(int type, const QString &text)
{
    // The log switch decides only whether a row is listed; the counters below advance either way,
    // and an error is listed even with the log off.
    bool listed = AppletShell::instance()->isLogOn();
    switch (type) {
    case LogType::Warning:
        ++warningCount;
        break;
    case LogType::Error:
        ++errorCount;
        listed = true;
        // one alarm at a time: a burst of errors must not start a thread per line
        if (m_horn && m_horn->isChecked() && Beeper::count() == 0)
            Beeper::play(AlarmTune);
        // the box shows the characters the list shows; markup from the board stays text there
        if (ui->cbMessageBox->isChecked() && interactiveMode)
            Prompter::instance()->critical(QStringLiteral("Error"),
                                           CustomControls::HtmlTextItemDelegate::plainText(text),
                                           Prompter::Ok, Prompter::Ok);
        break;
    case LogType::Info:
        ++infoCount;
        break;
    // Other types, such as traffic, touch no counter and are listed only while the log is on.
    default:
        break;
    }
    if (listed)
        ui->lbLog->appendRow(translate(text, false));
    updateStatus();
}

QString Logs::statusText() const
{
    return QStringLiteral("Err:<b><font color=red>%1</b></font> Warn:<font "
                          "color=magenta>%2</font> Inf:<font color=black>%3</font>")
            .arg(errorCount)
            .arg(warningCount)
            .arg(infoCount);
}

void Logs::updateStatus()
{
    // traffic lines leave the counts alone; the label is written and laid out again only when
    // they change
    const std::array<int, 3> counts {errorCount, warningCount, infoCount};
    // Without a label the shown counts stay as they were, so they never claim something that was
    // not written.
    if (counts == m_shownCounts || !m_counter)
        return;
    m_shownCounts = counts;
    const QString text = statusText();
    m_counter->setText(text);
    m_counter->setToolTip(text);
}

void Logs::resetCounts()
{
    errorCount = 0;
    infoCount = 0;
    warningCount = 0;
}

void Logs::slot_pbClear_clicked()
{
    ui->lbLog->clear();
    resetCounts();
    updateStatus();
}

// Unlike Clear, this zeroes the counts and leaves the rows in the list.
void Logs::slot_ResetStatus()
{
    resetCounts();
    updateStatus();
}

void Logs::slot_LogContextMenu(const QPoint &pos)
{
    // A scroll area reports the position in its viewport's coordinates, so the viewport does the
    // mapping; the list itself would put the menu off by its frame.
    m_menu->exec(ui->lbLog->viewport()->mapToGlobal(pos));
}

QString Logs::visibleText(const QString &row)
{
    return CustomControls::HtmlTextItemDelegate::plainText(row);
}

void Logs::slot_ActionCopy()
{
    // currentRow() and rowText() both number the rows kept, so rows pushed out since the last
    // flush do not shift the line copied.
    const int row = ui->lbLog->currentRow();
    // with no current row (after Clear) there is nothing to copy, and the clipboard stays
    if (row < 0)
        return;
    QGuiApplication::clipboard()->setText(visibleText(ui->lbLog->rowText(row)));
}

void Logs::slot_ActionCopyAll()
{
    QString all;
    // This count includes rows still waiting to be shown, so they are copied too. Every row ends
    // in a newline, and an empty list sets an empty text, where Copy would leave the clipboard
    // alone.
    const int rows = ui->lbLog->rowCount();
    for (int row = 0; row < rows; ++row)
        all += visibleText(ui->lbLog->rowText(row)) + QLatin1Char('\n');
    QGuiApplication::clipboard()->setText(all);
}

void Logs::slot_ControllerSend()
{
    // Each "<cr>" becomes a newline, and one is added only when the text does not already end in
    // "<cr>": "A<cr>B" is sent as "A\nB\n" and "A<cr>" as "A\n". An empty line sends a lone
    // newline.
    QByteArray command = ui->leCommand->text().toLatin1();
    if (!command.endsWith("<cr>"))
        command += '\n';
    command.replace("<cr>", "\n");
    const qsizetype nul = command.indexOf('\0');
    if (nul >= 0)
        command.truncate(nul);
    // Translated last, once "<cr>" is gone, so that its letters are not taken for a word of the
    // dictionary.
    command = translate(QString::fromLatin1(command), true).toLatin1();
    // the link logs the command and its reply lines, escaped; a refused transfer shows nothing
    if (m_board)
        m_board->transfer(command);
}

// Replaces whole words, from key to display word for the log and back for a command. With R1
// standing for Gain, "R1=5" is listed as "Gain=5" and a typed "Gain=5" is sent as "R1=5", while
// "R10" is left alone. With the translator unticked or no dictionary, the text comes back
// unchanged.
QString Logs::translate(const QString &text, bool toCommand) const
{
    if (!ui->cbTranslater->isChecked() || m_dictionary.isEmpty())
        return text;
    // A word is a run of letters, digits and underscores, so an entry with a space or a dash in it
    // is never found.
    static const QRegularExpression word(QStringLiteral("(\\w+)"));
    QString out = text;
    qsizetype pos = 0;
    for (;;) {
        const QRegularExpressionMatch match = word.match(out, pos);
        if (!match.hasMatch())
            break;
        const QString found = match.captured(1);
        QString replacement;
        bool replace = false;
        if (toCommand) {
            // the first key, in key order, that carries this display word
            for (auto it = m_dictionary.cbegin(); it != m_dictionary.cend(); ++it) {
                if (it.value() == found) {
                    replacement = it.key();
                    replace = true;
                    break;
                }
            }
        } else {
            auto it = m_dictionary.constFind(found);
            if (it != m_dictionary.cend()) {
                replacement = it.value();
                replace = true;
            }
        }
        if (replace) {
            out.replace(match.capturedStart(1), match.capturedLength(1), replacement);
            // The search goes on behind the inserted text, so a replacement that is itself an
            // entry is not translated again; two entries that swap names work.
            pos = match.capturedStart(1) + replacement.size();
        } else {
            // The match is greedy, so the character after it belongs to no word and can be
            // skipped. At the end of the text this puts pos one past the length, where match()
            // finds nothing and the loop ends.
            pos = match.capturedEnd(1) + 1;
        }
    }
    return out;
}

// Adds to the dictionary already there: a key given again takes the new value, and others stay.
// Entries of the longer list without a partner are ignored. The translator is ticked even when
// nothing is added.
void Logs::setDictionary(const QStringList &keys, const QStringList &values)
{
    ui->cbTranslater->setChecked(true);
    for (int i = 0; i < keys.size() && i < values.size(); ++i) {
        if (keys.at(i).trimmed().isEmpty())
            continue;
        m_dictionary.insert(keys.at(i), values.at(i));
    }
}
