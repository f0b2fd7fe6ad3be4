// Covers the stand-in main window: connecting to the mock-up, typing a board command,
// disconnecting, all through the controller.
#include "boardconsole.h"
#include "controlboard.h"
#include "htmllistbox.h"
#include "mainapp.h"
#include "scriptedprompter.h"
#include "shellfixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// Drives the real controller and its window through clicks and key presses, then checks the
// controller's connection state against what the widgets show. The steps build on each other: the
// command field is enabled only between the two clicks of one button, whose text tells which way
// the next click goes.
class TestBoardConsole : public QObject
{
    Q_OBJECT

private slots:
    void mockup_connectCommandDisconnect_showsTraffic();
};

void TestBoardConsole::mockup_connectCommandDisconnect_showsTraffic()
{
    // Comes before the controller's init(), so the current directory and XDG_RUNTIME_DIR already
    // point to the temporary directory by then.
    ShellFixture::WorkingDirectory dir;
    ScriptedPrompter prompter;
    mainApp = MainApp::instance();
    mainApp->setAppletSlots(ShellFixture::testTable());
    QVERIFY(mainApp->init());
    mainApp->start();
    BoardConsole *window = mainApp->mainWindow();
    auto *ports = window->findChild<QComboBox *>();
    // the port box takes typed device paths, so it has a line edit of its own
    QLineEdit *command = nullptr;
    for (QLineEdit *edit : window->findChildren<QLineEdit *>())
        if (edit->placeholderText().startsWith(QLatin1String("Board command")))
            command = edit;
    auto *log = window->findChild<CustomControls::HtmlListBox *>();
    QPushButton *connectButton = nullptr;
    for (QPushButton *button : window->findChildren<QPushButton *>())
        if (button->text() == QLatin1String("Connect"))
            connectButton = button;
    // findChild gives null where nothing matches; stopping here keeps the steps below from
    // dereferencing it.
    QVERIFY(ports && command && log && connectButton);

    const int mockup = ports->findText(QStringLiteral("mockup"));
    QVERIFY(mockup >= 0);
    QVERIFY(ports->findText(QStringLiteral("script")) >= 0);
    ports->setCurrentIndex(mockup);
    QVERIFY(!command->isEnabled());

    connectButton->click();
    QVERIFY(mainApp->isConnected());
    // The size is checked first because at(0) needs an entry.
    QCOMPARE(prompter.asked.size(), 1);
    QCOMPARE(prompter.asked.at(0).kind, QString("information"));
    QVERIFY(command->isEnabled());
    QCOMPARE(connectButton->text(), QString("Disconnect"));

    // Counted after connecting, so rows already logged don't matter: with 5 rows before, the sent
    // line is row 5, the reply row 6 and the count 7.
    const int before = log->rowCount();
    command->setText(QStringLiteral("get AIN1 DIO2"));
    QTest::keyClick(command, Qt::Key_Return);
    QVERIFY(command->text().isEmpty());
    // Nothing waits here, so both rows must be in the log by the time the key press returns.
    QCOMPARE(log->rowCount(), before + 2);
    QVERIFY(log->rowText(before).contains(QLatin1String("TX(")));
    QVERIFY(log->rowText(before + 1).contains(QLatin1String("DIO2=0")));

    connectButton->click();
    QVERIFY(!mainApp->isConnected());
    QCOMPARE(connectButton->text(), QString("Connect"));
    QVERIFY(!command->isEnabled());
    mainApp->shutdown();
}

QTEST_MAIN(TestBoardConsole)
#include "tst_boardconsole.moc"
