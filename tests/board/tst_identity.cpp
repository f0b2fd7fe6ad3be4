// Covers the board identification on connect: the identity answer, the firmware check, the warning
// box and its log lines, against the board emulator.
#include "boardemulator.h"
#include "boardhost.h"
#include "controlboard.h"
#include "fakeboardhost.h"
#include "logtype.h"
#include "prompter.h"
#include "scriptedprompter.h"

#include <QHash>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>

namespace {
// Compared verbatim with the log. notCompatible is both the text of the box and the line logged
// for it, while detected follows even when ignore_version keeps the box away.
const QString notCompatible = QStringLiteral("QUORVEXMCU FW version not compatible!");
const QString detected = QStringLiteral("Incompatible version of QUORVEXMCU FW detected");
const QString errorReading = QStringLiteral("Error reading IDN");
// Only ends a wait for an answer that comes; a loaded machine may take seconds.
constexpr int AnsweredTimeoutMs = 10000;

// Picks the text (argument 1) of each recorded signal_log whose type (argument 0) is Firmware, in
// the order emitted. Lines of other types are dropped, so whatever else a connection logs does not
// upset the exact list comparisons.
QStringList firmwareLines(const QSignalSpy &logs)
{
    QStringList lines;
    for (const QList<QVariant> &args : logs) {
        if (args.at(0).toInt() == LogType::Firmware)
            lines << args.at(1).toString();
    }
    return lines;
}

} // namespace

// Qt Test runs the private slots, with init() and cleanup() around each data row, so no state
// passes from one row to the next. Tests script the emulator, host and prompter first, because
// connectBoard() does the identification before it returns.
class TestIdentity : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_emulator = std::make_unique<BoardEmulator>();
        QVERIFY(m_emulator->start());
        m_prompter = std::make_unique<ScriptedPrompter>();
        m_host = std::make_unique<FakeBoardHost>();
        m_board = std::make_unique<ControlBoard>();
        // The emulator answers both queries: a first answer that came after its wait ended would
        // be read as the second on a loaded machine.
        m_board->setTimeout(AnsweredTimeoutMs);
    }

    // Takes things down in the reverse order of init(): the board goes first, while the host, the
    // prompter and the emulator it talks to still exist. The null check covers an init() that
    // stopped before the board was made.
    void cleanup()
    {
        if (m_board && m_board->isConnected())
            m_board->disconnectBoard(ControlBoard::DisconnectByUser);
        m_board.reset();
        m_host.reset();
        m_prompter.reset();
        m_emulator.reset();
    }

    // The first three columns are input, the rest is what the board must show afterwards. The
    // answer matters only in rows where a box appears.
    void connect_identity_givesFirmwareAndWarning_data()
    {
        QTest::addColumn<QByteArray>("identity");
        QTest::addColumn<bool>("ignoreVersion");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("buildDate");
        QTest::addColumn<bool>("compatible");
        QTest::addColumn<QString>("boxVersion"); // the details' "Ver." line; empty: no box
        // How many times the host was asked to show the bootloader window: 1 only where a box
        // appears and is answered with Yes.
        QTest::addColumn<int>("bootloader");
        QTest::addColumn<QStringList>("lines");

        // The baseline that passes: type, version and build date in comma-separated fields.
        // oldBuild differs only in its version, one lower (0x1044B against 0x1044C).
        const QByteArray good = "Quorvex,STEPPER,0x1044C,Mon Aug 26 10:00:00 2024";
        const QByteArray oldBuild = "Quorvex,STEPPER,0x1044B,Mon Aug 26 10:00:00 2024";
        const int yes = Prompter::Yes;
        const int no = Prompter::No;
        const QStringList boxLines {notCompatible, detected};

        // The asctime-like date comes out as day.month.year hour:minute, so "Mon Aug 26 10:00:00
        // 2024" becomes "26.08.2024 10:00" and the seconds are dropped.
        QTest::newRow("compatible")
                << good << false << no << "STEPPER" << 0x1044C << "26.08.2024 10:00" << true
                << QString() << 0 << QStringList();
        // asctime pads a one-digit day with a space, hence the two spaces before 3. The row also
        // shows that a version above 0x1044C is accepted.
        QTest::newRow("compatible, asctime day")
                << QByteArray("Quorvex,STEPPER,0x20001,Tue Sep  3 08:15:00 2024") << false << no
                << "STEPPER" << 0x20001 << "03.09.2024 08:15" << true << QString() << 0
                << QStringList();
        // In the box's "Ver." line the required version is on the left and the reported one on the
        // right, both as eight hex digits.
        QTest::newRow("old build, No")
                << oldBuild << false << no << "STEPPER" << 0x1044B << "26.08.2024 10:00" << false
                << "\tVer.:\t0x0001044c\t\t0x0001044b\n"
                << 0 << boxLines;
        QTest::newRow("old build, Yes")
                << oldBuild << false << yes << "STEPPER" << 0x1044B << "26.08.2024 10:00" << false
                << "\tVer.:\t0x0001044c\t\t0x0001044b\n"
                << 1 << boxLines;
        // Yes is scripted but never asked for: with ignore_version there is no box, no box line in
        // the log and no bootloader window. The firmware still counts as incompatible.
        QTest::newRow("old build, ignored")
                << oldBuild << true << yes << "STEPPER" << 0x1044B << "26.08.2024 10:00" << false
                << QString() << 0 << QStringList {detected};
        // The version is good but the build is one day older than the baseline, so the date alone
        // is enough to fail the check.
        QTest::newRow("old date") << QByteArray("Quorvex,STEPPER,0x1044C,Sun Aug 25 10:00:00 2024")
                                  << false << no << "STEPPER" << 0x1044C << "25.08.2024 10:00"
                                  << false << "\tVer.:\t0x0001044c\t\t0x0001044c\n"
                                  << 0 << boxLines;
        // The type is compared case-sensitively and kept as received, so a good version and date
        // do not save it.
        QTest::newRow("lower-case type")
                << QByteArray("Quorvex,stepper,0x1044C,Mon Aug 26 10:00:00 2024") << false << no
                << "stepper" << 0x1044C << "26.08.2024 10:00" << false
                << "\tVer.:\t0x0001044c\t\t0x0001044c\n"
                << 0 << boxLines;
        // The last field is no date, which leaves the build date empty. Type and version are still
        // taken, and no read error is logged.
        QTest::newRow("format v2")
                << QByteArray("Quorvex,STEPPER,0x1044C,2.4.1 [V2]") << false << no << "STEPPER"
                << 0x1044C << QString() << false << "\tVer.:\t0x0001044c\t\t0x0001044c\n"
                << 0 << boxLines;
        // An unreadable identity leaves the defaults UNKNOWN, 0 and 01.01.1900 01:01. The read
        // error is logged first, then the usual incompatibility lines.
        QTest::newRow("empty answer")
                << QByteArray() << false << no << "UNKNOWN" << 0 << "01.01.1900 01:01" << false
                << "\tVer.:\t0x0001044c\t\t0x00000000\n"
                << 0 << QStringList {errorReading, notCompatible, detected};
        // Semicolons instead of commas give no fields to split, so the result is the same as for
        // an empty answer. Yes still opens the bootloader window.
        QTest::newRow("garbled answer")
                << QByteArray("Quorvex;STEPPER;0x1044C") << false << yes << "UNKNOWN" << 0
                << "01.01.1900 01:01" << false << "\tVer.:\t0x0001044c\t\t0x00000000\n"
                << 1 << QStringList {errorReading, notCompatible, detected};
        // ignore_version silences the box and its line, but not the read error.
        QTest::newRow("empty answer, ignored")
                << QByteArray() << true << no << "UNKNOWN" << 0 << "01.01.1900 01:01" << false
                << QString() << 0 << QStringList {errorReading, detected};
    }

    void connect_identity_givesFirmwareAndWarning()
    {
        QFETCH(QByteArray, identity);
        QFETCH(bool, ignoreVersion);
        QFETCH(int, answer);
        QFETCH(QString, type);
        QFETCH(int, version);
        QFETCH(QString, buildDate);
        QFETCH(bool, compatible);
        QFETCH(QString, boxVersion);
        QFETCH(int, bootloader);
        QFETCH(QStringList, lines);

        m_emulator->setIdentity(identity);
        m_host->options.insert(QStringLiteral("ignore_version"), ignoreVersion);
        m_prompter->answerButton(answer);
        // Must be in place before connectBoard(), as a spy records only what is emitted after its
        // creation.
        QSignalSpy logs(m_board.get(), &ControlBoard::signal_log);

        QVERIFY(m_board->connectBoard(m_emulator->devicePath()));

        QCOMPARE(m_board->firmwareType(), type);
        QCOMPARE(m_board->firmwareVersion(), version);
        QCOMPARE(m_board->firmwareBuildDate(), buildDate);
        QCOMPARE(m_board->isFirmwareCompatible(), compatible);
        QCOMPARE(m_host->bootloaderShown, bootloader);
        QCOMPARE(firmwareLines(logs), lines);
        if (boxVersion.isEmpty()) {
            QCOMPARE(m_prompter->asked.size(), 0);
        } else {
            QCOMPARE(m_prompter->asked.size(), 1);
            const ScriptedPrompter::Asked &box = m_prompter->asked.first();
            QCOMPARE(box.kind, QStringLiteral("warning"));
            QCOMPARE(box.title, QStringLiteral("Marovik"));
            QCOMPARE(box.text, notCompatible);
            QVERIFY2(box.details.contains(boxVersion), qPrintable(box.details));
            // Required type first, reported type second. The closing newline makes the reported
            // type match to its end, so a longer one would not pass.
            QVERIFY(box.details.contains(QStringLiteral("\tType:\tSTEPPER\t\t\t") + type + '\n'));
        }
        // the connection stands whatever the firmware
        QVERIFY(m_board->isConnected());
    }

    // Checks the order across two sources, the log and the host callback, by collecting both in
    // one list: the box text is logged first, the window opens on Yes, and the final line comes
    // after it.
    void connect_answerYes_logsBoxTextThenOpensFirmwareWindow()
    {
        m_emulator->setIdentity("Quorvex,STEPPER,0x1044B,Mon Aug 26 10:00:00 2024");
        m_prompter->answerButton(Prompter::Yes);
        QStringList events;
        // Ends the connection when the test returns. It is declared after events and so destroyed
        // before it, which keeps the lambda from writing to a dead list when cleanup()
        // disconnects.
        QObject context;
        connect(m_board.get(), &ControlBoard::signal_log, &context,
                [&events](int type, const QString &text) {
                    if (type == LogType::Firmware)
                        events << text;
                });
        m_host->onBootloader = [&events] { events << QStringLiteral("firmware window"); };

        QVERIFY(m_board->connectBoard(m_emulator->devicePath()));
        // m_host lives until cleanup(), longer than events, so the callback holding a reference to
        // the list is dropped here.
        m_host->onBootloader = nullptr;
        QCOMPARE(events,
                 (QStringList {notCompatible, QStringLiteral("firmware window"), detected}));
    }

    void connect_lineEnding_readsIdentity_data()
    {
        QTest::addColumn<QByteArray>("ending");
        QTest::newRow("LF") << QByteArray("\n");
        QTest::newRow("CR") << QByteArray("\r");
        QTest::newRow("CRLF") << QByteArray("\r\n");
    }

    void connect_lineEnding_readsIdentity()
    {
        QFETCH(QByteArray, ending);
        m_emulator->setLineEnding(ending);
        m_emulator->setIdentity("Quorvex,STEPPER,0x1044C,Mon Aug 26 10:00:00 2024");
        QVERIFY(m_board->connectBoard(m_emulator->devicePath()));
        QVERIFY(m_board->isFirmwareCompatible());
        // The date is the last field of the answer, so a leftover line-ending character would end
        // up in it.
        QCOMPARE(m_board->firmwareBuildDate(), QStringLiteral("26.08.2024 10:00"));
        QCOMPARE(m_prompter->asked.size(), 0);
    }

    void connect_twoAnswers_usesSecond()
    {
        // Shared with the handler, which stays in the emulator after this function returns. It is
        // atomic so that the handler may count from another thread.
        auto queries = std::make_shared<std::atomic<int>>(0);
        m_emulator->setCommandHandler([queries](const QByteArray &line, QByteArray *reply) {
            if (line != "*IDN?")
                return false;
            *reply = ++*queries == 1
                    ? QByteArray("Quorvex,OTHER,0x1,Mon Jan 1 01:01:01 1900")
                    : QByteArray("Quorvex,STEPPER,0x1044C,Mon Aug 26 10:00:00 2024");
            return true;
        });
        QVERIFY(m_board->connectBoard(m_emulator->devicePath()));
        // One connection asks for the identity twice. The first answer carries the type OTHER, so
        // using it would show in the next check.
        QCOMPARE(queries->load(), 2);
        QCOMPARE(m_board->firmwareType(), QStringLiteral("STEPPER"));
        QVERIFY(m_board->isFirmwareCompatible());
    }

    void connect_silentIdentity_errorReadingIdn()
    {
        // a board that takes the query but never answers it
        m_emulator->setCommandHandler([](const QByteArray &line, QByteArray *reply) {
            reply->clear();
            return line == "*IDN?";
        });
        m_host->options.insert(QStringLiteral("ignore_version"), true);
        // Here the wait really has to run out, so the long timeout from init() would only be spent
        // idling.
        m_board->setTimeout(ControlBoard::DefaultTimeoutMs);
        QSignalSpy logs(m_board.get(), &ControlBoard::signal_log);
        QVERIFY(m_board->connectBoard(m_emulator->devicePath()));
        QCOMPARE(firmwareLines(logs), (QStringList {errorReading, detected}));
        QCOMPARE(m_board->firmwareType(), QStringLiteral("UNKNOWN"));
        QVERIFY(m_board->isConnected());
    }

    void connect_again_resetsFirmware()
    {
        m_emulator->setIdentity("Quorvex,STEPPER,0x1044C,Mon Aug 26 10:00:00 2024");
        QVERIFY(m_board->connectBoard(m_emulator->devicePath()));
        QVERIFY(m_board->isFirmwareCompatible());
        m_board->disconnectBoard(ControlBoard::DisconnectByUser);

        // The second identity is unreadable and would bring up the box. The test is only about
        // values left over from the first connection.
        m_host->options.insert(QStringLiteral("ignore_version"), true);
        m_emulator->setIdentity("garbage");
        QVERIFY(m_board->connectBoard(m_emulator->devicePath()));
        QCOMPARE(m_board->firmwareType(), QStringLiteral("UNKNOWN"));
        QCOMPARE(m_board->firmwareVersion(), 0);
        QVERIFY(!m_board->isFirmwareCompatible());
    }

    void disconnect_forgetsFirmware_data()
    {
        QTest::addColumn<bool>("byUser");
        QTest::newRow("by the user") << true;
        // the worker's disconnection reaches the GUI thread queued
        QTest::newRow("board lost") << false;
    }

    void disconnect_forgetsFirmware()
    {
        QFETCH(bool, byUser);
        m_emulator->setIdentity("Quorvex,STEPPER,0x1044C,Mon Aug 26 10:00:00 2024");
        // Small values, so that a silent board is noticed and given up on well within the waits
        // below.
        m_board->setIdleProbeInterval(100);
        m_board->setReconnectTiming(50, 2);
        QVERIFY(m_board->connectBoard(m_emulator->devicePath()));
        QVERIFY(m_board->isFirmwareCompatible());

        if (byUser) {
            m_board->disconnectBoard(ControlBoard::DisconnectByUser);
        } else {
            // lost, then given up after the reconnection's attempts
            QSignalSpy disconnected(m_board.get(), &ControlBoard::signal_disconnected);
            m_emulator->setSilent(true);
            // The first signal is the loss, the second the end of the reconnection attempts.
            // Waiting for both keeps a running reconnection out of the connectBoard() call below.
            QTRY_COMPARE_WITH_TIMEOUT(disconnected.count(), 2, 30000);
        }
        // Polls, since the reset may arrive through the event loop. Once the type is back to its
        // default, version and date are checked without a further wait, so they have to be reset
        // together with it.
        QTRY_COMPARE_WITH_TIMEOUT(m_board->firmwareType(), QStringLiteral("UNKNOWN"), 30000);
        QCOMPARE(m_board->firmwareVersion(), 0);
        QCOMPARE(m_board->firmwareBuildDate(), QStringLiteral("01.01.1900 01:01"));
        QVERIFY(!m_board->isFirmwareCompatible());

        // a connection that identifies nothing shows no board's firmware
        QVERIFY(m_board->connectBoard(QStringLiteral("mockup")));
        QCOMPARE(m_board->firmwareType(), QStringLiteral("UNKNOWN"));
        QVERIFY(!m_board->isFirmwareCompatible());
    }

    void firmwareBuildDate_format_formatsDate()
    {
        m_emulator->setIdentity("Quorvex,STEPPER,0x1044C,Mon Aug 26 10:00:00 2024");
        QVERIFY(m_board->connectBoard(m_emulator->devicePath()));
        QCOMPARE(m_board->firmwareBuildDate(QStringLiteral("yyyy-MM-dd")),
                 QStringLiteral("2024-08-26"));
    }

    // Needs no connection. The text goes to both the box and the Firmware log, the details only to
    // the box, and the pressed button is returned.
    void warnIncompatible_answer_returnsButtonAndLogs()
    {
        QSignalSpy logs(m_board.get(), &ControlBoard::signal_log);
        m_prompter->answerButton(Prompter::Yes);
        QCOMPARE(m_board->warnIncompatible("Text", "Details", Prompter::Yes | Prompter::No),
                 int(Prompter::Yes));
        QCOMPARE(m_prompter->asked.size(), 1);
        QCOMPARE(m_prompter->asked.first().details, QStringLiteral("Details"));
        QCOMPARE(firmwareLines(logs), QStringList {QStringLiteral("Text")});
    }

private:
    // Members are destroyed from last to first, which gives the same order as cleanup(): board,
    // host, prompter, emulator.
    std::unique_ptr<BoardEmulator> m_emulator;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<FakeBoardHost> m_host;
    std::unique_ptr<ControlBoard> m_board;
};

// Runs on a QCoreApplication, so no display is needed while queued signals still get an event
// loop. The .moc include below is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestIdentity)
#include "tst_identity.moc"
