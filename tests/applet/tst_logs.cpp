// The log applet: sorting and counting by type, the counter label, the error box and the alarm,
// the command line to the board, copying, the dictionary, a flood of lines, and a list that keeps
// the newest rows while the counts stay exact.
#include "beeper.h"
#include "boardemulator.h"
#include "controlboard.h"
#include "fakeappletshell.h"
#include "fakeboardhost.h"
#include "loglist.h"
#include "loglistmodel.h"
#include "logs.h"
#include "logtype.h"
#include "scriptedprompter.h"
#include "tonerecorder.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <QTextDocument>
#include <QThread>
#include <QTimer>

namespace {

// Builds the exact rich text the counter label and its tooltip must hold, so any change to the
// label's markup has to be made here too. label(2, 0, 0), for instance, gives a bold red 2
// followed by two zeros.
QString label(int errors, int warnings, int infos)
{
    return QStringLiteral("Err:<b><font color=red>%1</b></font> Warn:<font color=magenta>%2</font> "
                          "Inf:<font color=black>%3</font>")
            .arg(errors)
            .arg(warnings)
            .arg(infos);
}

// Notes how many rows the list held when the error box came up.
class RowCountingPrompter : public ScriptedPrompter
{
public:
    // The count is read before the base class records the question and answers it, so it shows the
    // list as it stood when the box was asked for. Without a Logs to look at, the count is -1.
    int critical(const QString &title, const QString &text, int buttons, int defaultButton) override
    {
        rowsAtBox = logs ? logs->messageList()->rowCount() : -1;
        return ScriptedPrompter::critical(title, text, buttons, defaultButton);
    }
    // Not owned: the test points it at its own Logs before logging an error.
    Logs *logs = nullptr;
    int rowsAtBox = -1;
};

// Emits log lines from a thread of its own, as the board link's worker does.
class LineSource : public QThread
{
    Q_OBJECT
public:
    explicit LineSource(int lines) : m_lines(lines) { }
signals:
    // The text goes by value, so a queued delivery carries its own copy into the receiver's
    // thread.
    void signal_log(int type, QString text);

protected:
    // Runs in the new thread, while the object itself still belongs to the thread that created it.
    // It must therefore touch nothing of the applet directly and pass each line on through the
    // signal.
    void run() override
    {
        // in bursts, as lines come off a port: the receiver's loop gets to run while they arrive
        for (int i = 0; i < m_lines; ++i) {
            // True for i = 999, 1999 and so on, so 100000 lines bring 100 pauses of at least a
            // millisecond each.
            if (i % 1000 == 999)
                QThread::msleep(1);
            emit signal_log(LogType::Rx,
                            QStringLiteral("<font color=green> RX:line %1 </font>").arg(i));
        }
    }

private:
    int m_lines;
};

} // namespace

// Qt Test calls init() and cleanup() around every test function and every data row, so each starts
// with a new shell, a new Logs, zero counts and an empty list.
class TestLogs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void construct_formAndStatusWidgets();
    void addLog_sortsAndCounts_data();
    void addLog_sortsAndCounts();
    void clear_emptiesListAndCounts();
    void resetStatus_keepsList();
    void addErrors_showsWithNextLine();
    void errorBox_onlyWhileInteractive_data();
    void errorBox_onlyWhileInteractive();
    void horn_playsAlarmOnlyWhenDown();
    void horn_errorBurstPlaysOneAlarmAtATime();
    void visibleText_data();
    void visibleText();
    void copy_currentRowAndAll();
    void copy_whileOldestRowsDrop_takesTheRowTheUserHas_data();
    void copy_whileOldestRowsDrop_takesTheRowTheUserHas();
    void copyAndErrorBox_giveTheCharactersTheListShows_data();
    void copyAndErrorBox_giveTheCharactersTheListShows();
    void translate_wordByWord();
    void commandLine_sendsRawTextToBoard_data();
    void commandLine_sendsRawTextToBoard();
    void commandLine_typedMarkupIsListedEscaped();
    void copy_replyWithErrorWordCopiesWholeRows();
    void flood_everyLineListedWhileEventLoopTurns();
    void pastTheRowLimit_newestRowsKept_countsExact();

private:
    // Both are created in init() and deleted in cleanup(). The shell has to exist first, because
    // initialize() hands the applet's widgets to it.
    FakeAppletShell *m_shell = nullptr;
    Logs *m_logs = nullptr;
};

void TestLogs::init()
{
    m_shell = new FakeAppletShell;
    m_logs = new Logs;
    QVERIFY(m_logs->initialize());
    // The button starts out pressed, as the construction test checks, so without this every error
    // logged by a test would start an alarm.
    m_logs->hornButton()->setChecked(false); // no alarm unless a test asks for it
}

void TestLogs::cleanup()
{
    // Teardown runs against the order of init(): Logs goes while its shell still exists. Alarms
    // are stopped in between, so that none runs on into the next test and disturbs its
    // Beeper::count().
    delete m_logs;
    m_logs = nullptr;
    Beeper::stopAll();
    delete m_shell;
    m_shell = nullptr;
}

void TestLogs::construct_formAndStatusWidgets()
{
    // A fresh Logs is used because init() has already changed the horn button of m_logs, and the
    // defaults are what is checked here.
    Logs logs;
    QCOMPARE(logs.objectName(), QStringLiteral("Logs"));
    QCOMPARE(logs.windowTitle(), QStringLiteral("Logs"));
    QCOMPARE(logs.size(), QSize(535, 367));
    QCOMPARE(logs.windowMode(), int(Applet::DockWindow));
    auto *dock = qobject_cast<QDockWidget *>(logs.container());
    QVERIFY(dock);
    QCOMPARE(dock->windowTitle(), QStringLiteral("Logs"));
    QVERIFY(!logs.windowIcon().isNull());
    QVERIFY(logs.hornButton()->isCheckable());
    QVERIFY(logs.hornButton()->isChecked());
    QCOMPARE(logs.hornButton()->size(), QSize(23, 23));
    QVERIFY(!logs.hornButton()->icon().isNull());
    QCOMPARE(logs.counterLabel()->width(), 120);
    QCOMPARE(logs.messageList()->contextMenuPolicy(), Qt::CustomContextMenu);
    // The order of the two actions matters beyond this test: others trigger Copy as at(0) and Copy
    // All as at(1).
    const QList<QAction *> actions = logs.contextMenu()->actions();
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions.at(0)->text(), QStringLiteral("Copy"));
    QCOMPARE(actions.at(1)->text(), QStringLiteral("Copy All"));

    // init() hands the horn and then the label to the status bar
    const int before = int(m_shell->statusWidgets.size());
    QVERIFY(logs.initialize());
    QCOMPARE(m_shell->statusWidgets.size(), before + 2);
    QCOMPARE(m_shell->statusWidgets.at(before), logs.hornButton());
    QCOMPARE(m_shell->statusWidgets.at(before + 1), logs.counterLabel());
    QCOMPARE(logs.counterLabel()->text(), label(0, 0, 0));
    QCOMPARE(logs.counterLabel()->toolTip(), label(0, 0, 0));
}

void TestLogs::addLog_sortsAndCounts_data()
{
    QTest::addColumn<bool>("logOn");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QString>("counts");

    // Counting does not depend on listing: with the log off, an info or a warning still raises its
    // number although no row appears.
    QTest::newRow("info, log off") << false << int(LogType::Info) << false << label(0, 0, 1);
    QTest::newRow("warning, log off") << false << int(LogType::Warning) << false << label(0, 1, 0);
    // Errors are the exception among the types tried here: they are listed even with the log off.
    QTest::newRow("error, log off") << false << int(LogType::Error) << true << label(1, 0, 0);
    // A failure is a type of its own. It does not raise the error count, and it does not share the
    // error's right to be listed while the log is off.
    QTest::newRow("failure, log off") << false << int(LogType::Failure) << false << label(0, 0, 0);
    QTest::newRow("rx, log off") << false << int(LogType::Rx) << false << label(0, 0, 0);
    QTest::newRow("info, log on") << true << int(LogType::Info) << true << label(0, 0, 1);
    QTest::newRow("link info, log on") << true << int(LogType::LinkInfo) << true << label(0, 0, 0);
    QTest::newRow("timeout, log on") << true << int(LogType::RxTimeout) << true << label(0, 0, 0);
    // A code with no known type must not be lost: it is listed like any other line, and no count
    // changes.
    QTest::newRow("unknown code, log on") << true << 4242 << true << label(0, 0, 0);
}

void TestLogs::addLog_sortsAndCounts()
{
    QFETCH(bool, logOn);
    QFETCH(int, type);
    QFETCH(bool, listed);
    QFETCH(QString, counts);

    m_shell->logOn = logOn;
    m_logs->slot_addLog(type, QStringLiteral("<b>line</b>"));
    // The list's own count includes rows still waiting to be shown, so no flush is needed before
    // checking it.
    QCOMPARE(m_logs->messageList()->rowCount(), listed ? 1 : 0);
    if (listed)
        QCOMPARE(m_logs->messageList()->rowText(0), QStringLiteral("<b>line</b>"));
    QCOMPARE(m_logs->counterLabel()->text(), counts);
    QCOMPARE(m_logs->counterLabel()->toolTip(), counts);
}

void TestLogs::clear_emptiesListAndCounts()
{
    m_logs->slot_addLog(LogType::Error, QStringLiteral("e"));
    m_logs->slot_addLog(LogType::Warning, QStringLiteral("w"));
    m_logs->slot_addLog(LogType::Info, QStringLiteral("i"));
    QCOMPARE(m_logs->counterLabel()->text(), label(1, 1, 1));
    // The click goes through the real button, found by its object name, so the test covers the
    // connection as well as the clearing. Renaming the widget in the form would make findChild()
    // return null here.
    m_logs->findChild<QPushButton *>(QStringLiteral("pbClear"))->click();
    QCOMPARE(m_logs->messageList()->rowCount(), 0);
    QCOMPARE(m_logs->counterLabel()->text(), label(0, 0, 0));
    QCOMPARE(m_logs->errorCount + m_logs->warningCount + m_logs->infoCount, 0);
}

void TestLogs::resetStatus_keepsList()
{
    m_logs->slot_addLog(LogType::Error, QStringLiteral("e"));
    // The slot is called by name through the meta-object system, so the method must stay a slot
    // under exactly this name. A failed lookup returns false and fails the test.
    QVERIFY(QMetaObject::invokeMethod(m_logs, "slot_ResetStatus"));
    QCOMPARE(m_logs->messageList()->rowCount(), 1);
    QCOMPARE(m_logs->counterLabel()->text(), label(0, 0, 0));
}

void TestLogs::addErrors_showsWithNextLine()
{
    m_shell->logOn = false;
    m_logs->addErrors(2);
    // addErrors() changes the number without redrawing the label. The next line of any type does
    // the redraw, even this Rx line, which is not listed because the log is off.
    QCOMPARE(m_logs->counterLabel()->text(), label(0, 0, 0));
    m_logs->slot_addLog(LogType::Rx, QStringLiteral("A:err B:err"));
    QCOMPARE(m_logs->counterLabel()->text(), label(2, 0, 0));
}

void TestLogs::errorBox_onlyWhileInteractive_data()
{
    QTest::addColumn<bool>("messageBox");
    QTest::addColumn<bool>("interactive");
    QTest::addColumn<bool>("boxShown");

    QTest::newRow("option on, interactive") << true << true << true;
    QTest::newRow("option on, automation") << true << false << false;
    QTest::newRow("option off, interactive") << false << true << false;
}

void TestLogs::errorBox_onlyWhileInteractive()
{
    QFETCH(bool, messageBox);
    QFETCH(bool, interactive);
    QFETCH(bool, boxShown);

    RowCountingPrompter prompter;
    prompter.logs = m_logs;
    m_logs->findChild<QCheckBox *>(QStringLiteral("cbMessageBox"))->setChecked(messageBox);
    // One row is listed beforehand so that the count seen by the box can be told apart: 1 means
    // the error was not yet listed, 2 would mean it was.
    m_logs->slot_addLog(LogType::Info, QStringLiteral("before"));
    {
        // The pointer makes the scope conditional, and the braces end it right after the error is
        // logged, before the results are read.
        std::unique_ptr<NonInteractiveScope> automation;
        if (!interactive)
            automation = std::make_unique<NonInteractiveScope>();
        m_logs->slot_addLog(LogType::Error, QStringLiteral("<font color=red>Boom</font>"));
    }
    QCOMPARE(prompter.asked.size(), boxShown ? 1 : 0);
    if (boxShown) {
        QCOMPARE(prompter.asked.at(0).kind, QStringLiteral("critical"));
        QCOMPARE(prompter.asked.at(0).title, QStringLiteral("Error"));
        QCOMPARE(prompter.asked.at(0).text, QStringLiteral("Boom"));
        QCOMPARE(prompter.rowsAtBox, 1); // listed only once the box is closed
    }
    // counted and listed either way
    QCOMPARE(m_logs->errorCount, 1);
    QCOMPARE(m_logs->messageList()->rowCount(), 2);
}

void TestLogs::horn_playsAlarmOnlyWhenDown()
{
    ToneRecorder recorder;
    m_logs->slot_addLog(LogType::Error, QStringLiteral("quiet"));
    QCOMPARE(Beeper::count(), 0);

    m_logs->hornButton()->setChecked(true);
    m_logs->slot_addLog(LogType::Warning, QStringLiteral("no alarm for a warning"));
    QCOMPARE(Beeper::count(), 0);
    m_logs->slot_addLog(LogType::Error, QStringLiteral("loud"));
    // The alarm is still counted when slot_addLog() returns, so it plays on its own and does not
    // hold up the logging of lines.
    QCOMPARE(Beeper::count(), 1);
    // The notes are compared after the alarm has ended; reading them earlier could find just part
    // of the sequence.
    QTRY_COMPARE(Beeper::count(), 0);
    QCOMPARE(recorder.notes(), (QList<QPair<int, int>> {{1000, 100}, {1200, 200}, {2000, 100}}));
}

// A burst of errors must not start a thread per line.
void TestLogs::horn_errorBurstPlaysOneAlarmAtATime()
{
    ToneRecorder recorder;
    // The long hold keeps the first alarm going while the other 199 errors arrive. A count of 1
    // then shows that they started none of their own, not that earlier alarms had already
    // finished.
    recorder.holdMs = 60000;
    m_logs->hornButton()->setChecked(true);
    for (int i = 0; i < 200; ++i)
        m_logs->slot_addLog(LogType::Error, QStringLiteral("error %1").arg(i));
    QCOMPARE(Beeper::count(), 1);
    // Errors that start no alarm are still counted in full.
    QCOMPARE(m_logs->errorCount, 200);
    // Stopping must cut a held alarm short and be complete on return, since the count is read
    // without turning the event loop.
    Beeper::stopAll();
    QCOMPARE(Beeper::count(), 0);
}

void TestLogs::visibleText_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("text");

    QTest::newRow("coloured") << "<font color=red>x</font>"
                              << "x";
    QTest::newRow("plain") << "y"
                           << "y";
    // Entities have to be decoded after the tags are taken out. The other way round, &lt;cr&gt;
    // would become <cr> first and then be removed as if it were a tag.
    QTest::newRow("command") << "<b>get A&lt;cr&gt;</b>"
                             << "get A<cr>";
    // The blank before the closing paragraph tag stays at the end of the text, and everything
    // after the inner closing font tag is kept.
    QTest::newRow("reply with an error word")
            << "<p style=\"color:green\">RX(+0ms):<font color=red>foo:err</font> DIO21=1&lt;cr&gt; "
               "</p>"
            << "RX(+0ms):foo:err DIO21=1<cr> ";
    // The blank straight after the opening font tag starts the visible text and is dropped, while
    // those between words stay.
    QTest::newRow("nested tags") << "<font color=blue> TX:get <b>A</b> B&lt;cr&gt;</font>"
                                 << "TX:get A B<cr>";
    // A closing tag with no opening one is removed, and a lone > is ordinary text.
    QTest::newRow("close before the first >") << "a</b>c>d"
                                              << "ac>d";
    QTest::newRow("no close") << "<b>open"
                              << "open";
}

void TestLogs::visibleText()
{
    QFETCH(QString, row);
    QFETCH(QString, text);
    // visibleText() is static and works on the row's text alone, so no line needs to be logged
    // first.
    QCOMPARE(Logs::visibleText(row), text);
}

void TestLogs::copy_currentRowAndAll()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // A known text on the clipboard makes it possible to tell "left alone" from "set to empty".
    clipboard->setText(QStringLiteral("untouched"));
    QVERIFY(QMetaObject::invokeMethod(m_logs, "slot_ActionCopy"));
    QCOMPARE(clipboard->text(), QStringLiteral("untouched")); // no current row yet

    QVERIFY(QMetaObject::invokeMethod(m_logs, "slot_ActionCopyAll"));
    // Copy All differs from Copy here: on an empty list it does write to the clipboard, and what
    // it writes is an empty text.
    QCOMPARE(clipboard->text(), QString());

    m_logs->slot_addLog(LogType::Info, QStringLiteral("<font color=red>x</font>"));
    m_logs->slot_addLog(LogType::Info, QStringLiteral("y"));
    // A row becomes current when its batch reaches the view, so without the flush there would be
    // nothing for Copy to take.
    m_logs->messageList()->flush();
    QCOMPARE(m_logs->messageList()->currentRow(), 1);
    m_logs->contextMenu()->actions().at(1)->trigger();
    // Copy All ends every row with a line feed, the last one included, whereas Copy adds none.
    QCOMPARE(clipboard->text(), QStringLiteral("x\ny\n"));
    m_logs->messageList()->selectRow(0);
    m_logs->contextMenu()->actions().at(0)->trigger();
    QCOMPARE(clipboard->text(), QStringLiteral("x"));
}

void TestLogs::copy_whileOldestRowsDrop_takesTheRowTheUserHas_data()
{
    QTest::addColumn<int>("selected");   // -1: none, the list follows the newest line
    QTest::addColumn<int>("arriving");   // lines that come before the next batch is shown
    QTest::addColumn<QString>("copied"); // empty: the clipboard is left alone

    QTest::newRow("selected line still kept") << 500 << 300 << "line 500";
    QTest::newRow("selected line pushed out") << 100 << 300 << QString();
    QTest::newRow("newest line current") << -1 << 300 << "line 99999";
}

// A flood at the row limit: each new line pushes the oldest out at once, while the view still
// counts it until the next batch is shown. Copy in between takes the line the user has, not the
// one that moved into its place.
void TestLogs::copy_whileOldestRowsDrop_takesTheRowTheUserHas()
{
    QFETCH(int, selected);
    QFETCH(int, arriving);
    QFETCH(QString, copied);
    m_shell->logOn = true;
    LogList *list = m_logs->messageList();
    const int limit = list->logModel()->maxRows();
    QCOMPARE(limit, LogListModel::MaxRows);
    for (int i = 0; i < limit; ++i)
        m_logs->slot_addLog(LogType::Tx, QStringLiteral("line %1").arg(i));
    list->flush();
    if (selected >= 0)
        list->selectRow(selected);
    // The event loop does not run in this loop, so no batch reaches the view and the in-between
    // state lasts until Copy is triggered.
    for (int i = 0; i < arriving; ++i)
        m_logs->slot_addLog(LogType::Tx, QStringLiteral("line %1").arg(limit + i));
    QCOMPARE(list->rowCount(), limit);
    QCOMPARE(list->logModel()->droppedRows(), arriving);

    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("untouched"));
    m_logs->contextMenu()->actions().at(0)->trigger();
    QCOMPARE(clipboard->text(), copied.isEmpty() ? QStringLiteral("untouched") : copied);
}

void TestLogs::copyAndErrorBox_giveTheCharactersTheListShows_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("text"); // the box's, Copy's, and Copy All's without its line feed

    QTest::newRow("quotes") << "Board reply to get DIO21 holds no value of DIO21: &quot;&quot;"
                            << "Board reply to get DIO21 holds no value of DIO21: \"\"";
    QTest::newRow("escaped markup") << "<font color=red>Not sent: &lt;b&gt;x&lt;/b&gt; &amp; y</font>"
                                    << "Not sent: <b>x</b> & y";
    // One level of escaping is undone and no more: &amp;lt; becomes &lt; and must stay that way,
    // because that is what the list paints.
    QTest::newRow("escaped twice") << "set A=&amp;lt;b&amp;gt;"
                                   << "set A=&lt;b&gt;";
    QTest::newRow("command marker")
            << "<font color=blue> TX(10:00:00.000,to=500):get A&lt;cr&gt; </font>"
            << "TX(10:00:00.000,to=500):get A<cr> ";
    QTest::newRow("text after a red error word")
            << "<p style=\"color:green\">RX(+5ms):<font color=red>DIO21:err</font> &quot;x&quot;</p>"
            << "RX(+5ms):DIO21:err \"x\"";
    QTest::newRow("bold words") << "<b>Disconnected</b> from <i>/dev/pts/3</i>"
                                << "Disconnected from /dev/pts/3";
    // Blanks at the start of a row are dropped, but the one at the end is kept.
    QTest::newRow("leading blanks") << "  &quot;a&quot; &amp; b "
                                    << "\"a\" & b ";
    // Runs of blanks and tabs shrink to one blank, as HTML shows them.
    QTest::newRow("white space folded") << "a  b\tc"
                                        << "a b c";
    QTest::newRow("plain") << "Cannot open COM9"
                           << "Cannot open COM9";
}

void TestLogs::copyAndErrorBox_giveTheCharactersTheListShows()
{
    QFETCH(QString, row);
    QFETCH(QString, text);

    ScriptedPrompter prompter;
    m_logs->findChild<QCheckBox *>(QStringLiteral("cbMessageBox"))->setChecked(true);
    // With the box option ticked, a single error feeds all the paths compared below: the box, Copy
    // and Copy All.
    m_logs->slot_addLog(LogType::Error, row);
    QCOMPARE(prompter.asked.size(), 1);
    QCOMPARE(prompter.asked.at(0).text, text);
    // the box shows the row whole, as the list paints it
    QTextDocument painted;
    painted.setHtml(row);
    // Qt's own rich text document serves as a second opinion, so the expected texts in the table
    // cannot drift away from what is really painted.
    QCOMPARE(prompter.asked.at(0).text, painted.toPlainText());

    QClipboard *clipboard = QGuiApplication::clipboard();
    m_logs->messageList()->flush();
    m_logs->messageList()->selectRow(0);
    m_logs->contextMenu()->actions().at(0)->trigger();
    QCOMPARE(clipboard->text(), text);
    m_logs->contextMenu()->actions().at(1)->trigger();
    QCOMPARE(clipboard->text(), text + QLatin1Char('\n'));
}

void TestLogs::translate_wordByWord()
{
    QCOMPARE(m_logs->translate(QStringLiteral("SPI0CS0DATA"), false),
             QStringLiteral("SPI0CS0DATA")); // empty dictionary, box unticked

    // Keys and values pair up by position: SPI0CS0DATA with DATA, a blank with X, and ALT with
    // DATA. NOVALUE has no partner, as the second list is one shorter, and that must do no harm.
    m_logs->setDictionary({QStringLiteral("SPI0CS0DATA"), QStringLiteral(" "),
                           QStringLiteral("ALT"), QStringLiteral("NOVALUE")},
                          {QStringLiteral("DATA"), QStringLiteral("X"), QStringLiteral("DATA")});
    // Setting a dictionary ticks the box by itself, so translation is on from here.
    QVERIFY(m_logs->findChild<QCheckBox *>(QStringLiteral("cbTranslater"))->isChecked());
    // A key matches a whole word. The first SPI0CS0DATA stands between a colon and an equals sign
    // and is replaced; SPI0CS0DATAX is a different word. The blank between them also stays,
    // although a blank was given as a key.
    QCOMPARE(m_logs->translate(QStringLiteral("RX:SPI0CS0DATA=12 SPI0CS0DATAX"), false),
             QStringLiteral("RX:DATA=12 SPI0CS0DATAX"));
    // back to the board: the first key in key order that carries the word
    QCOMPARE(m_logs->translate(QStringLiteral("get DATA"), true), QStringLiteral("get ALT"));
    // inserted text is not looked up again
    m_logs->setDictionary({QStringLiteral("A")}, {QStringLiteral("A A")});
    QCOMPARE(m_logs->translate(QStringLiteral("A,A"), false), QStringLiteral("A A,A A"));

    m_shell->logOn = true;
    // Translation happens before the row is stored, so rowText() already returns the translated
    // word.
    m_logs->slot_addLog(LogType::Rx, QStringLiteral("SPI0CS0DATA=5"));
    QCOMPARE(m_logs->messageList()->rowText(0), QStringLiteral("DATA=5"));

    // Unticking the box makes translate() hand the text back unchanged, even with a dictionary
    // still set.
    m_logs->findChild<QCheckBox *>(QStringLiteral("cbTranslater"))->setChecked(false);
    QCOMPARE(m_logs->translate(QStringLiteral("SPI0CS0DATA"), false),
             QStringLiteral("SPI0CS0DATA"));
}

void TestLogs::commandLine_sendsRawTextToBoard_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("translate");
    QTest::addColumn<QList<QByteArray>>("commands");

    QTest::newRow("one line") << "get A" << false << QList<QByteArray> {"get A"};
    // A marker at the end closes the command and does not start an empty second one.
    QTest::newRow("ends with marker") << "get A<cr>" << false << QList<QByteArray> {"get A"};
    QTest::newRow("marker inside")
            << "get A<cr>get B" << false << QList<QByteArray> {"get A", "get B"};
    // An empty line is still sent, as one empty command.
    QTest::newRow("empty") << "" << false << QList<QByteArray> {""};
    // On the way to the board the dictionary runs backwards: the user types the value, DATA, and
    // the board receives the key.
    QTest::newRow("dictionary") << "get DATA" << true << QList<QByteArray> {"get SPI0CS0DATA"};
}

void TestLogs::commandLine_sendsRawTextToBoard()
{
    QFETCH(QString, typed);
    QFETCH(bool, translate);
    QFETCH(QList<QByteArray>, commands);

    // The fakes and the emulator are declared before the board, so they are destroyed after it and
    // outlive the connection.
    FakeBoardHost host;
    ScriptedPrompter prompter;
    BoardEmulator emulator;
    QVERIFY(emulator.start());
    ControlBoard board;
    QVERIFY(board.connectBoard(emulator.devicePath(), true));
    // Discards what was exchanged while connecting, so the comparison below sees just the typed
    // commands.
    emulator.clearRecord();
    m_logs->setBoard(&board);
    // Connected after connectBoard(), so lines logged while the link came up do not reach the list
    // and the row count below starts from zero.
    connect(&board, &ControlBoard::signal_log, m_logs, &Logs::slot_addLog);
    if (translate)
        m_logs->setDictionary({QStringLiteral("SPI0CS0DATA")}, {QStringLiteral("DATA")});
    m_shell->logOn = true;

    auto *line = m_logs->findChild<QLineEdit *>(QStringLiteral("leCommand"));
    line->setText(typed);
    QTest::keyClick(line, Qt::Key_Return);
    QCOMPARE(line->text(), typed); // the command line keeps its text
    QCOMPARE(emulator.commands(), commands);
    // the link listed the command and one reply line per command line
    QCOMPARE(m_logs->messageList()->rowCount(), 1 + commands.size());
    QVERIFY(m_logs->messageList()->rowText(0).contains(QLatin1String("TX(")));
    board.disconnectBoard(ControlBoard::DisconnectByUser);
}

// A reply that holds an error word and more is copied whole, as the list shows it.
void TestLogs::copy_replyWithErrorWordCopiesWholeRows()
{
    FakeBoardHost host;
    ScriptedPrompter prompter;
    BoardEmulator emulator;
    // DIO21 is given a value and foo is not, so a single reply carries both an error word and a
    // good value.
    emulator.setValue("DIO21", "1");
    QVERIFY(emulator.start());
    ControlBoard board;
    QVERIFY(board.connectBoard(emulator.devicePath(), true));
    m_logs->setBoard(&board);
    connect(&board, &ControlBoard::signal_log, m_logs, &Logs::slot_addLog);
    m_shell->logOn = true;
    // Starts from an empty list, so that row 0 is the sent command and row 1 its reply.
    m_logs->findChild<QPushButton *>(QStringLiteral("pbClear"))->click();

    auto *line = m_logs->findChild<QLineEdit *>(QStringLiteral("leCommand"));
    line->setText(QStringLiteral("get foo DIO21"));
    QTest::keyClick(line, Qt::Key_Return);
    LogList *list = m_logs->messageList();
    QTRY_COMPARE_WITH_TIMEOUT(list->rowCount(), 2, 10000);
    list->flush();
    QClipboard *clipboard = QGuiApplication::clipboard();
    list->selectRow(1);
    m_logs->contextMenu()->actions().at(0)->trigger();
    // The time in the reply differs from run to run, so a pattern stands in for it. The rest is
    // exact, down to the blank at the end of the row.
    static const QRegularExpression reply(QStringLiteral("^RX\\(\\+\\d+m?s\\):foo:err DIO21=1<cr> $"));
    QVERIFY2(reply.match(clipboard->text()).hasMatch(), qPrintable(clipboard->text()));
    const QString row = clipboard->text();

    m_logs->contextMenu()->actions().at(1)->trigger();
    const QStringList rows = clipboard->text().split(QLatin1Char('\n'));
    // Two rows give three parts, because the line feed after the last row leaves an empty part
    // behind it.
    QCOMPARE(rows.size(), 3);
    QVERIFY2(rows.at(0).startsWith(QLatin1String("TX(")) &&
                     rows.at(0).endsWith(QLatin1String("):get foo DIO21<cr> ")),
             qPrintable(rows.at(0)));
    QCOMPARE(rows.at(1), row);
    QCOMPARE(rows.at(2), QString());
    board.disconnectBoard(ControlBoard::DisconnectByUser);
}

void TestLogs::commandLine_typedMarkupIsListedEscaped()
{
    FakeBoardHost host;
    ScriptedPrompter prompter;
    ControlBoard board;
    QVERIFY(board.connectBoard(QStringLiteral("mockup"), true));
    m_logs->setBoard(&board);
    connect(&board, &ControlBoard::signal_log, m_logs, &Logs::slot_addLog);
    m_shell->logOn = true;
    m_logs->findChild<QPushButton *>(QStringLiteral("pbClear"))->click();

    auto *line = m_logs->findChild<QLineEdit *>(QStringLiteral("leCommand"));
    line->setText(QStringLiteral("get <img src=x>"));
    QTest::keyClick(line, Qt::Key_Return);
    // The number of replies is of no interest here; what matters is that the sent line is there as
    // row 0.
    QVERIFY(m_logs->messageList()->rowCount() >= 1);
    const QString sent = m_logs->messageList()->rowText(0);
    // Rows are shown as rich text, so an unescaped <img src=x> would be taken as a picture tag and
    // vanish from the log instead of being readable as typed.
    QVERIFY2(sent.contains(QLatin1String("get &lt;img src=x&gt;")), qPrintable(sent));
    QVERIFY(!sent.contains(QLatin1String("<img")));
    board.disconnectBoard(ControlBoard::DisconnectByUser);
}

// Lines queued from another thread, as the board link sends them: all are listed, and timers keep
// firing while they arrive.
void TestLogs::flood_everyLineListedWhileEventLoopTurns()
{
    constexpr int Lines = 100000;
    m_shell->logOn = true;
    // The window has to be really shown: a hidden list keeps its rows waiting, and the model would
    // never reach the full count.
    m_shell->mainWindow()->show();
    m_logs->showWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_shell->mainWindow()));

    LineSource source(Lines);
    // The queued connection makes slot_addLog() run in this thread's event loop, where the widgets
    // may be touched, and not in the sender's thread.
    connect(&source, &LineSource::signal_log, m_logs, &Logs::slot_addLog, Qt::QueuedConnection);
    int ticks = 0;
    int ticksDuringFlood = 0;
    QTimer ticker;
    ticker.setInterval(5);
    connect(&ticker, &QTimer::timeout, this, [&] {
        ++ticks;
        const int listed = m_logs->messageList()->rowCount();
        // Ticks before the first line or after the last prove nothing, so just those that see a
        // partly filled list count as firing during the flood.
        if (listed > 0 && listed < Lines)
            ++ticksDuringFlood;
    });
    ticker.start();
    source.start();
    QTRY_COMPARE_WITH_TIMEOUT(m_logs->messageList()->rowCount(), Lines, 60000);
    // The thread must have ended before source goes out of scope, because destroying a running
    // QThread aborts the program.
    source.wait();
    // All lines have been received by now, but the last ones may still wait for their batch, so
    // the model is given time to catch up.
    QTRY_COMPARE(m_logs->messageList()->logModel()->rowCount(), Lines);
    QCOMPARE(m_logs->messageList()->currentRow(), Lines - 1);
    QCOMPARE(m_logs->messageList()->rowText(0),
             QStringLiteral("<font color=green> RX:line 0 </font>"));
    QCOMPARE(m_logs->messageList()->rowText(Lines - 1),
             QStringLiteral("<font color=green> RX:line %1 </font>").arg(Lines - 1));
    QVERIFY2(ticksDuringFlood > 0, "no timer fired while the lines came in");
    QVERIFY(ticks > 0);
}

// A log left running fills its list: the oldest rows go, the counts and the label go on.
void TestLogs::pastTheRowLimit_newestRowsKept_countsExact()
{
    const int limit = m_logs->messageList()->logModel()->maxRows();
    QCOMPARE(limit, LogListModel::MaxRows);
    // With the limit at 100000 this makes 102500 lines, numbered 0 to 102499.
    const int lines = limit + 2500;
    int errors = 0;
    int warnings = 0;
    int listedErrors = 0;
    m_shell->logOn = true;
    for (int i = 0; i < lines; ++i) {
        // the last lines come with Log clear: only their errors are listed
        if (i == lines - 1000)
            m_shell->logOn = false;
        const QString text = QStringLiteral("line %1").arg(i);
        if (i % 100 == 0) {
            m_logs->slot_addLog(LogType::Error, text);
            ++errors;
            // Counts the errors logged after Log was cleared, the rows that still get in during
            // the last 1000 lines: 101500, 101600 and so on up to 102400, ten in all.
            listedErrors += m_shell->logOn ? 0 : 1;
        } else if (i % 100 == 1) {
            m_logs->slot_addLog(LogType::Warning, text);
            ++warnings;
        } else {
            m_logs->slot_addLog(LogType::Tx, text);
        }
    }
    // With the log off, the Rx line after this is not listed, so the rows stay as they are. It
    // does redraw the label, which is how the three added errors come to show.
    m_logs->addErrors(3);
    m_logs->slot_addLog(LogType::Rx, QStringLiteral("A:err B:err C:err"));
    LogList *list = m_logs->messageList();
    QCOMPARE(list->rowCount(), limit);
    // the newest rows: the lines before Log was cleared up to the limit, then the errors after
    const int first = lines - 1000 - (limit - listedErrors);
    QCOMPARE(list->rowText(0), QStringLiteral("line %1").arg(first));
    QCOMPARE(list->rowText(limit - listedErrors - 1), QStringLiteral("line %1").arg(lines - 1001));
    QCOMPARE(list->rowText(limit - 1), QStringLiteral("line %1").arg(lines - 100));
    // The totals cover every line logged, including those already pushed out: 1025 errors plus the
    // 3 added make 1028, against 1025 warnings.
    QCOMPARE(m_logs->errorCount, errors + 3);
    QCOMPARE(m_logs->warningCount, warnings);
    QCOMPARE(m_logs->counterLabel()->text(), label(errors + 3, warnings, 0));
}

QTEST_MAIN(TestLogs)
#include "tst_logs.moc"
