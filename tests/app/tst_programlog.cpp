// Covers the log dock as a user meets it in the running program on the board emulator: older lines
// stay where the user reads them while the KDM20847 panel's error-pin poll adds lines (also when
// the list is full and its oldest rows drop off the top), the error
// counter counts every error line once through an unplugged board and its reconnections, and the
// "Log" box follows the dock through "Restore last" and the dock's own close button, and a damaged
// settings file is listed from the start, before anyone ticks "Log".
#include "applet.h"
#include "appletshell.h"
#include "application.h"
#include "boardemulator.h"
#include "controlboard.h"
#include "localserver.h"
#include "loglist.h"
#include "loglistmodel.h"
#include "logs.h"
#include "logtype.h"
#include "mainapp.h"
#include "messagehandler.h"
#include "paritychipmodel.h"
#include "programstart.h"
#include "scriptedprompter.h"
#include "settingspath.h"
#include "shellfixture.h"
#include "spik847.h"
#include "textfiles.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QtTest>

#include <memory>

namespace {

// Rows in the list before the test looks at it: enough for the list to scroll.
constexpr int FillRows = 300;
// Generous for a loaded machine: the poll adds its lines every half second.
constexpr int WaitMs = 30000;

} // namespace

class TestProgramLog : public QObject
{
    Q_OBJECT

public:
    explicit TestProgramLog(Application *app) : m_app(app) { }

private slots:
    void init();
    void cleanup();

    void pollLines_leaveTheUsersPlace_data();
    void pollLines_leaveTheUsersPlace();
    void errorCounter_unplugAndReconnect_countsEachErrorLineOnce();
    void logBox_followsTheDockThroughRestoreLastAndItsClose();
    void damagedSettingsFile_listedThoughLogWasClearAtStart();

private:
    bool plugIn();
    void unplug();
    void connectBoard();
    void record(int type, const QString &text);
    // The count the log's definition gives for the lines recorded so far: one for each error line
    // and each reply time-out, one for each error word of a received line.
    int expectedErrors() const;
    int shownErrors() const;
    int linesContaining(const QString &text) const;
    // The rows kept up to and with the last one that reads text, or -1 when none does.
    int rowsUpTo(const QString &text) const;
    LogList *list() const { return logsApplet->messageList(); }

    Application *m_app;
    std::unique_ptr<ShellFixture::WorkingDirectory> m_dir;
    std::unique_ptr<BoardEmulator> m_emulator;
    std::unique_ptr<ParityChipModel> m_chip;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    QString m_port;
    QList<QPair<int, QString>> m_lines;
};

void TestProgramLog::init()
{
    m_dir = std::make_unique<ShellFixture::WorkingDirectory>();
    QVERIFY(m_dir->isValid());
    // the board's port is a name of its own that goes away when the board is unplugged, as a USB
    // serial port does
    m_port = m_dir->filePath(QStringLiteral("board"));
    QVERIFY(plugIn());
    qputenv("MAROVIK_EXTRA_PORTS", m_port.toLocal8Bit());
    m_prompter = std::make_unique<ScriptedPrompter>();
    // a quote never closed: every setting the program writes to the file is refused
    if (QTest::currentTestFunction() ==
        QLatin1String("damagedSettingsFile_listedThoughLogWasClearAtStart"))
        TextFiles::writeFile(settingsFilePath(), "[General]\npython_path=\"abc\n");
    QVERIFY(startProgram(*m_app, false));
    m_lines.clear();

    // every source of log lines the program has, as the log applet receives them
    connect(mainApp, &MainApp::signal_log, this, &TestProgramLog::record);
    connect(mainApp->board(), &ControlBoard::signal_log, this, &TestProgramLog::record);
    connect(LocalServer::instance(), &LocalServer::log, this, &TestProgramLog::record);
    for (int i = 0; i < appletCount; ++i)
        if (applets[i])
            connect(applets[i], &Applet::signal_log, this, &TestProgramLog::record);

    auto *logBox = AppletShell::instance()->mainWindow()->findChild<QCheckBox *>(
            QStringLiteral("logCheck"));
    QVERIFY(logBox);
    logBox->setChecked(true);
    connectBoard();
}

bool TestProgramLog::plugIn()
{
    m_emulator = std::make_unique<BoardEmulator>();
    if (!m_emulator->start())
        return false;
    m_chip = std::make_unique<ParityChipModel>(ParityChipModel::Chip::KDM20847);
    m_chip->attachTo(*m_emulator);
    // the error pin the KDM20847 panel polls is high while all is well
    m_emulator->setValue("DIO21", "1");
    return QFile::link(m_emulator->devicePath(), m_port);
}

void TestProgramLog::unplug()
{
    QFile::remove(m_port);
    m_emulator->stop();
    m_chip.reset();
    m_emulator.reset();
}

void TestProgramLog::cleanup()
{
    if (mainApp) {
        disconnect(mainApp, nullptr, this, nullptr);
        if (mainApp->board())
            disconnect(mainApp->board(), nullptr, this, nullptr);
    }
    disconnect(LocalServer::instance(), nullptr, this, nullptr);
    stopProgram();
    qInstallMessageHandler(previousMessageHandler);
    if (m_emulator)
        unplug();
    m_prompter.reset();
    m_dir.reset();
    qunsetenv("MAROVIK_EXTRA_PORTS");
}

void TestProgramLog::connectBoard()
{
    auto *window = AppletShell::instance()->mainWindow();
    auto *ports = window->findChild<QComboBox *>(QStringLiteral("portCombo"));
    QVERIFY(ports);
    const int index = ports->findText(m_port);
    QVERIFY2(index >= 0, qPrintable(m_port));
    ports->setCurrentIndex(index);
    auto *button = window->findChild<QPushButton *>(QStringLiteral("connectButton"));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(mainApp->isConnected(), WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(spiK847Applet->isPollingErrorPin(), WaitMs);
}

void TestProgramLog::record(int type, const QString &text)
{
    m_lines.append({type, text});
}

int TestProgramLog::expectedErrors() const
{
    static const QRegularExpression errorWord(QStringLiteral("\\w+:err"));
    int count = 0;
    for (const auto &[type, text] : m_lines) {
        if (type == LogType::Error || type == LogType::RxTimeout)
            ++count;
        else if (type == LogType::Rx)
            for (auto it = errorWord.globalMatch(text); it.hasNext(); it.next())
                ++count;
    }
    return count;
}

int TestProgramLog::shownErrors() const
{
    static const QRegularExpression shown(QStringLiteral("Err:<b><font color=red>(\\d+)<"));
    const QRegularExpressionMatch match = shown.match(logsApplet->counterLabel()->text());
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

int TestProgramLog::linesContaining(const QString &text) const
{
    int count = 0;
    for (const auto &line : m_lines)
        count += line.second.contains(text) ? 1 : 0;
    return count;
}

int TestProgramLog::rowsUpTo(const QString &text) const
{
    for (int row = list()->rowCount() - 1; row >= 0; --row)
        if (list()->rowText(row) == text)
            return row;
    return -1;
}

void TestProgramLog::pollLines_leaveTheUsersPlace_data()
{
    // rows above the bottom the user scrolls to
    QTest::addColumn<int>("scrollBack");
    // the row the user clicks, counted from the top of the view; -1 none
    QTest::addColumn<int>("selectFromTop");
    // the list holds as many rows as it keeps: each new row pushes the oldest out
    QTest::addColumn<bool>("full");

    QTest::newRow("scrolled back") << 40 << -1 << false;
    QTest::newRow("scrolled back, a row selected") << 40 << 2 << false;
    QTest::newRow("list full, scrolled back") << 40 << -1 << true;
    QTest::newRow("list full, scrolled back, a row selected") << 40 << 2 << true;
}

void TestProgramLog::pollLines_leaveTheUsersPlace()
{
    QFETCH(int, scrollBack);
    QFETCH(int, selectFromTop);
    QFETCH(bool, full);

    logsApplet->showWindow();
    for (int i = 0; i < FillRows; ++i)
        logsApplet->slot_addLog(LogType::Info, QStringLiteral("older line %1").arg(i));
    list()->flush();
    if (full) {
        // a smaller list than a day's log fills, the same as far as the user can see
        list()->logModel()->setMaxRows(list()->rowCount());
    }
    QTRY_VERIFY(list()->verticalScrollBar()->maximum() > scrollBack);
    QScrollBar *bar = list()->verticalScrollBar();
    bar->setValue(bar->maximum() - scrollBack);

    int selected = -1;
    if (selectFromTop >= 0) {
        // rows the view counts are rows kept
        list()->flush();
        const QModelIndex row = list()->indexAt(QPoint(5, 5));
        QVERIFY(row.isValid());
        selected = row.row() + selectFromTop;
        const QRect rect = list()->visualRect(list()->logModel()->index(selected, 0));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(list()->currentRow(), selected);
    }
    // the place the user reads, once the lines that came meanwhile are in the list
    list()->flush();
    if (selected >= 0)
        selected = list()->currentRow();
    const QString selectedText = selected >= 0 ? list()->rowText(selected) : QString();
    const QModelIndex top = list()->indexAt(QPoint(5, 5));
    QVERIFY(top.isValid());
    const QString topText = list()->rowText(top.row());
    const int topY = list()->visualRect(top).top();
    const int rowHeight = list()->visualRect(top).height();
    const int place = bar->value();
    const int before = list()->rowCount();
    // rows below the last line of the fill, which no other line reads
    const QString lastFilled = QStringLiteral("older line %1").arg(FillRows - 1);
    const auto rowsBelow = [this, &lastFilled] {
        return list()->rowCount() - 1 - rowsUpTo(lastFilled);
    };
    const int belowBefore = rowsBelow();

    // the panel's poll: a command and its reply twice a second
    QTRY_VERIFY_WITH_TIMEOUT(rowsBelow() >= belowBefore + 4, WaitMs);
    QTRY_VERIFY(list()->logModel()->rowCount() == list()->rowCount() &&
                list()->logModel()->droppedRows() == 0);
    const int added = rowsBelow() - belowBefore;
    QVERIFY(list()->rowText(list()->rowCount() - 1).contains(QLatin1String("DIO21")));
    QCOMPARE(list()->rowCount(), full ? before : before + added);

    // the lines the user reads are where they were, whatever went above them
    const QModelIndex nowTop = list()->indexAt(QPoint(5, 5));
    QCOMPARE(list()->rowText(nowTop.row()), topText);
    QCOMPARE(list()->visualRect(nowTop).top(), topY);
    QCOMPARE(bar->value(), full ? place - added * rowHeight : place);
    if (selected >= 0) {
        if (full)
            selected -= added;
        QCOMPARE(list()->currentRow(), selected);
        QCOMPARE(list()->rowText(selected), selectedText);
        QVERIFY(list()->selectionModel()->isRowSelected(selected, QModelIndex()));
        // "Copy" copies the row the user picked, not the newest
        logsApplet->contextMenu()->actions().at(0)->trigger();
        QVERIFY(list()->rowText(selected).startsWith(QLatin1String("older line")));
        QCOMPARE(QGuiApplication::clipboard()->text(), list()->rowText(selected));

        QTest::keyClick(list(), Qt::Key_Escape);
        QVERIFY(!list()->selectionModel()->hasSelection());
    }
    // back at the bottom with nothing selected, the list follows the newest line again
    bar->setValue(bar->maximum());
    const int below = rowsBelow();
    QTRY_VERIFY_WITH_TIMEOUT(rowsBelow() >= below + 2, WaitMs);
    QTRY_VERIFY(list()->logModel()->rowCount() == list()->rowCount() &&
                list()->logModel()->droppedRows() == 0);
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(list()->currentRow(), list()->logModel()->rowCount() - 1);
}

void TestProgramLog::errorCounter_unplugAndReconnect_countsEachErrorLineOnce()
{
    ControlBoard *board = mainApp->board();
    // the link's own timing, shortened: a probe after 300 ms without traffic, three attempts
    board->setIdleProbeInterval(300);
    board->setReconnectTiming(200, 3);
    logsApplet->findChild<QPushButton *>(QStringLiteral("pbClear"))->click();
    m_lines.clear();
    QCOMPARE(shownErrors(), 0);

    // unplugged while the poll waits for its answer: the board falls silent, the poll's
    // transaction times out, then the port goes away and the link gives up after its attempts.
    // (Pulled between two polls instead, the link may find the port gone before any transaction
    // fails, and the disconnect would be the only error line to count.)
    m_emulator->setSilent(true);
    QTRY_VERIFY_WITH_TIMEOUT(expectedErrors() >= 1, WaitMs);
    unplug();
    QTRY_VERIFY_WITH_TIMEOUT(linesContaining(QStringLiteral("Disconnect due to errors")) == 1,
                             WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!mainApp->isConnected(), WaitMs);
    QVERIFY(expectedErrors() >= 2);
    QTRY_COMPARE(shownErrors(), expectedErrors());

    // plugged in again and connected by the user
    QVERIFY(plugIn());
    connectBoard();
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE(shownErrors(), expectedErrors());

    // unplugged for a moment: the link finds the board again by itself
    board->setReconnectTiming(200, 50);
    const int connections = linesContaining(QStringLiteral("Connected to"));
    unplug();
    QTRY_VERIFY_WITH_TIMEOUT(linesContaining(QStringLiteral("Auto reconnecting...")) == 2, WaitMs);
    QVERIFY(plugIn());
    QTRY_VERIFY_WITH_TIMEOUT(linesContaining(QStringLiteral("Connected to")) > connections, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(mainApp->isConnected(), WaitMs);
    QTRY_COMPARE(shownErrors(), expectedErrors());
    QCOMPARE(logsApplet->errorCount, expectedErrors());
}

void TestProgramLog::logBox_followsTheDockThroughRestoreLastAndItsClose()
{
    auto *window = AppletShell::instance()->mainWindow();
    auto *logBox = window->findChild<QCheckBox *>(QStringLiteral("logCheck"));
    auto *connectButton = window->findChild<QPushButton *>(QStringLiteral("connectButton"));
    auto *restoreLast = window->findChild<QPushButton *>(QStringLiteral("restoreLastButton"));
    QVERIFY(logBox && connectButton && restoreLast);
    QWidget *dock = logsApplet->container();
    QVERIFY(logBox->isChecked());
    QVERIFY(dock->isVisibleTo(window));

    // the disconnect keeps the open dock in the state file; then the user clears the box
    connectButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(!mainApp->isConnected(), WaitMs);
    logBox->setChecked(false);
    QVERIFY(!dock->isVisibleTo(window));
    connectBoard();
    if (QTest::currentTestFailed())
        return;

    // "Restore last" opens the dock, and the box with it: the list takes lines again
    restoreLast->click();
    QVERIFY(dock->isVisibleTo(window));
    QVERIFY(logBox->isChecked());
    logsApplet->slot_addLog(LogType::Info, QStringLiteral("after the restore"));
    list()->flush();
    QCOMPARE(list()->rowText(list()->rowCount() - 1), QStringLiteral("after the restore"));

    // the dock's own close button clears the box
    dock->close();
    QVERIFY(!logBox->isChecked());
}

// The line comes while "Log" is still clear, as it is at every start: ticking it later shows it,
// naming the file and the line.
void TestProgramLog::damagedSettingsFile_listedThoughLogWasClearAtStart()
{
    list()->flush();
    const QString expected =
            QStringLiteral("Settings file %1 is damaged (line 2 opens a quote that is never "
                           "closed): settings are not saved until it is fixed")
                    .arg(QDir::toNativeSeparators(settingsFilePath()));
    QStringList rows;
    for (int row = 0; row < list()->rowCount(); ++row)
        rows << Logs::visibleText(list()->rowText(row));
    QVERIFY2(rows.contains(expected), qPrintable(rows.join(QLatin1Char('\n'))));
    QVERIFY(logsApplet->errorCount >= 1);
}

int main(int argc, char **argv)
{
    Application app(argc, argv);
    TestProgramLog test(&app);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_programlog.moc"
