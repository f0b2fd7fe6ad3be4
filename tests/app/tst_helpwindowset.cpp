// Covers the help window's Set in the running program on the board emulator, with real keys and
// clicks under X11: a value is checked as a pipe client's set of the same name is (a text that is
// no number, a fraction or a number too wide for a register field, a number outside a variable's
// limits), a refusal writes nothing and lists one error line also with Log clear; the value
// field shows the longest value its names take whole; the board is sent the whole number of
// what Get shows; and Escape closes the window, as it closes a dialog.
#include "applet.h"
#include "emulatedprogram.h"
#include "lineedit.h"
#include "loglist.h"
#include "logs.h"
#include "mainapp.h"
#include "mainwindow.h"
#include "register.h"
#include "variable.h"
#include "xsession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

namespace {

constexpr int WaitMs = 30000;

Applet *applet(const QString &name)
{
    return MainApp::findApplet(name, MainApp::ByName);
}

// The value the applet holds for spec, read from its data (no board is asked).
double heldValue(Applet *owner, const QString &spec)
{
    const Binding *record = owner->binding(Applet::specName(spec));
    if (!record)
        return -1;
    return record->reg ? double(record->reg->fieldValue(spec)) : record->var->value();
}

} // namespace

class TestHelpWindowSet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void set_checkedAsAPipeClientsSet_data();
    void set_checkedAsAPipeClientsSet();
    void valueField_showsTheLongestValueWhole();
    void set_valueAHairUnderAWholeNumber_boardGetsTheNumberGetShows_data();
    void set_valueAHairUnderAWholeNumber_boardGetsTheNumberGetShows();
    void escape_closesTheWindowF1BringsItBack();

private:
    // The help window of the panel, opened as the user does: the panel's shortcut, then F1.
    QWidget *openHelp(const QString &panel, const QString &shortcut);
    // Replaces the text of the field with typed, by real keys.
    bool typeInto(QWidget *field, const QString &typed);

    EmulatedProgram m_program;
};

void TestHelpWindowSet::initTestCase()
{
    QVERIFY(m_program.start(*qApp));
    MainWindow *main = mainApp->mainWindow();
    main->setGeometry(0, 0, 1280, 1000);
    QVERIFY(QTest::qWaitForWindowActive(main, WaitMs));
    // the list shows errors, also with Log clear
    main->findChild<QCheckBox *>(QStringLiteral("logCheck"))->setChecked(false);
}

void TestHelpWindowSet::cleanupTestCase()
{
    m_program.stop();
}

QWidget *TestHelpWindowSet::openHelp(const QString &panel, const QString &shortcut)
{
    Applet *owner = applet(panel);
    QWidget *help = owner ? owner->helpWidget() : nullptr;
    if (help && help->isActiveWindow())
        return help;
    if (help)
        help->hide();
    mainApp->mainWindow()->activateWindow();
    if (!QTest::qWaitForWindowActive(mainApp->mainWindow(), WaitMs) ||
        !XSession::keys({shortcut}) ||
        !QTest::qWaitFor([owner] { return owner->isAncestorOf(QApplication::focusWidget()); },
                         WaitMs) ||
        !XSession::keys({QStringLiteral("F1")}) ||
        !QTest::qWaitFor([owner] { return owner->helpWidget(); }, WaitMs))
        return nullptr;
    help = owner->helpWidget();
    return QTest::qWaitForWindowActive(help, WaitMs) ? help : nullptr;
}

bool TestHelpWindowSet::typeInto(QWidget *field, const QString &typed)
{
    if (!XSession::click(field) ||
        !QTest::qWaitFor([field] { return field->hasFocus() || field->isAncestorOf(
                                                                          QApplication::focusWidget()); },
                         WaitMs) ||
        !XSession::keys({QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")}))
        return false;
    return typed.isEmpty() || XSession::type(typed);
}

void TestHelpWindowSet::set_checkedAsAPipeClientsSet_data()
{
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("before");
    QTest::addColumn<QString>("typed");
    // the value held afterwards; the value before for a refusal
    QTest::addColumn<double>("after");
    QTest::addColumn<bool>("refused");

    const QString k847 = QStringLiteral("SpiK847");
    const QString msp = QStringLiteral("REG04K847[MSP]"); // six bits
    QTest::newRow("field, too wide") << k847 << "ctrl+1" << msp << 5.0 << "64" << 5.0 << true;
    QTest::newRow("field, too wide by one more") << k847 << "ctrl+1" << msp << 5.0 << "65" << 5.0
                                                  << true;
    QTest::newRow("field, no number") << k847 << "ctrl+1" << msp << 5.0 << "abc" << 5.0 << true;
    QTest::newRow("field, fraction") << k847 << "ctrl+1" << msp << 5.0 << "1.5" << 5.0 << true;
    QTest::newRow("field, nothing") << k847 << "ctrl+1" << msp << 5.0 << "" << 5.0 << true;
    QTest::newRow("field, negative") << k847 << "ctrl+1" << msp << 5.0 << "-1" << 5.0 << true;
    QTest::newRow("field, largest") << k847 << "ctrl+1" << msp << 5.0 << "63" << 63.0 << false;
    QTest::newRow("field, in hex") << k847 << "ctrl+1" << msp << 5.0 << "0x2A" << 42.0 << false;
    const QString burst = QStringLiteral("BurstVal"); // 1 to 10000000 pulses
    QTest::newRow("pulses, below") << k847 << "ctrl+1" << burst << 7.0 << "0" << 7.0 << true;
    QTest::newRow("pulses, above") << k847 << "ctrl+1" << burst << 7.0 << "99999999" << 7.0
                                   << true;
    QTest::newRow("pulses, fraction") << k847 << "ctrl+1" << burst << 7.0 << "2.5" << 7.0 << true;
    QTest::newRow("pulses, taken") << k847 << "ctrl+1" << burst << 7.0 << "500" << 500.0 << false;
    const QString bemf = QStringLiteral("Characteristic");
    const QString step = QStringLiteral("FreqTestStep"); // from 1 up
    QTest::newRow("step, half") << bemf << "ctrl+6" << step << 100.0 << "0.5" << 100.0 << true;
    QTest::newRow("step, zero") << bemf << "ctrl+6" << step << 100.0 << "0" << 100.0 << true;
    QTest::newRow("step, negative") << bemf << "ctrl+6" << step << 100.0 << "-5" << 100.0 << true;
    QTest::newRow("step, taken") << bemf << "ctrl+6" << step << 100.0 << "50" << 50.0 << false;
    const QString raw = QStringLiteral("SpiRaw");
    const QString clock = QStringLiteral("SPIFreq"); // whole kHz, 1 to 10000
    QTest::newRow("SPI clock, fraction") << raw << "ctrl+7" << clock << 300.0 << "123.4" << 300.0
                                         << true;
    QTest::newRow("SPI clock, taken") << raw << "ctrl+7" << clock << 300.0 << "123" << 123.0
                                      << false;
    const QString profile = QStringLiteral("ProfileMotion");
    const QString mode = QStringLiteral("SM"); // 32, 16, 8, 4, 2 or 1
    QTest::newRow("step mode, none of the box")
            << profile << "ctrl+5" << mode << 16.0 << "12" << 16.0 << true;
    QTest::newRow("step mode, taken") << profile << "ctrl+5" << mode << 16.0 << "4" << 4.0
                                      << false;
    QTest::newRow("length, beyond 32 bits")
            << profile << "ctrl+5" << QString("pos2") << 100.0 << "4294967296" << 100.0 << true;
    const QString speed = QStringLiteral("Freq2"); // from 1 FS/s up
    QTest::newRow("speed, negative")
            << profile << "ctrl+5" << speed << 25.0 << "-5" << 25.0 << true;
    QTest::newRow("speed, zero") << profile << "ctrl+5" << speed << 25.0 << "0" << 25.0 << true;
    QTest::newRow("speed, taken") << profile << "ctrl+5" << speed << 25.0 << "12.5" << 12.5
                                  << false;
    QTest::newRow("lowest typed speed, negative")
            << profile << "ctrl+5" << QString("Freqmin") << 1.0 << "-100" << 1.0 << true;
}

void TestHelpWindowSet::set_checkedAsAPipeClientsSet()
{
    QFETCH(QString, panel);
    QFETCH(QString, shortcut);
    QFETCH(QString, name);
    QFETCH(double, before);
    QFETCH(QString, typed);
    QFETCH(double, after);
    QFETCH(bool, refused);
    Applet *owner = applet(panel);
    QVERIFY(owner && owner->set(name, before));
    QWidget *help = openHelp(panel, shortcut);
    QVERIFY(help);
    auto *names = help->findChild<QComboBox *>(QStringLiteral("cbName"));
    auto *value = help->findChild<CustomControls::LineEdit *>(QStringLiteral("leValue"));
    auto *set = help->findChild<QPushButton *>(QStringLiteral("pbSet"));
    QVERIFY(names && value && set);

    LogList *list = logsApplet->messageList();
    const int errors = logsApplet->errorCount;
    const int rows = list->rowCount();
    QVERIFY(typeInto(names, name));
    QTRY_COMPARE_WITH_TIMEOUT(names->currentText(), name, WaitMs);
    QVERIFY(typeInto(value, typed));
    QTRY_COMPARE_WITH_TIMEOUT(value->text(), typed, WaitMs);
    QVERIFY(XSession::click(set));

    if (refused) {
        QTRY_COMPARE_WITH_TIMEOUT(logsApplet->errorCount, errors + 1, WaitMs);
        QCOMPARE(list->rowCount(), rows + 1);
        const QString line = list->rowText(rows);
        QVERIFY2(line.contains(name.toHtmlEscaped()), qPrintable(line));
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(heldValue(owner, name), after, WaitMs);
        QCOMPARE(logsApplet->errorCount, errors);
    }
    QCOMPARE(heldValue(owner, name), after);
}

void TestHelpWindowSet::valueField_showsTheLongestValueWhole()
{
    QWidget *help = openHelp(QStringLiteral("SpiK847"), QStringLiteral("ctrl+1"));
    QVERIFY(help);
    auto *value = help->findChild<CustomControls::LineEdit *>(QStringLiteral("leValue"));
    QVERIFY(value);
    // the pulses take up to eight digits
    QVERIFY(typeInto(value, QStringLiteral("99999999")));
    QTRY_COMPARE_WITH_TIMEOUT(value->text(), QStringLiteral("99999999"), WaitMs);
    const int middle = value->height() / 2;
    // scrolled to its end, the field still shows the first digit at its left ...
    QVERIFY(XSession::keys({QStringLiteral("End")}));
    QTRY_COMPARE_WITH_TIMEOUT(value->cursorPosition(), 8, WaitMs);
    QCOMPARE(value->cursorPositionAt(QPoint(3, middle)), 0);
    // ... and scrolled to its start, the last digit at its right
    QVERIFY(XSession::keys({QStringLiteral("Home")}));
    QTRY_COMPARE_WITH_TIMEOUT(value->cursorPosition(), 0, WaitMs);
    QCOMPARE(value->cursorPositionAt(QPoint(value->width() - 3, middle)), 8);
}

// A value a hair under a whole number that Set writes is kept as typed; Get shows it as that
// whole number, and the board is sent that number.
void TestHelpWindowSet::set_valueAHairUnderAWholeNumber_boardGetsTheNumberGetShows_data()
{
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QByteArray>("command");
    const QString k847 = QStringLiteral("SpiK847");
    QTest::newRow("frequency a hair under 1500")
            << k847 << "ctrl+1" << "NXTFreqVal" << "1499.9999999999998" << "1500" << "NXTFreq"
            << QByteArray("set PWM0FREQ=1500");
    QTest::newRow("frequency a hair under 1 Hz")
            << k847 << "ctrl+1" << "NXTFreqVal" << "0.99999999999999994" << "1" << "NXTFreq"
            << QByteArray("set PWM0FREQ=1");
    QTest::newRow("profile speed a hair under 3 at SM 32")
            << "ProfileMotion" << "ctrl+5" << "Freq1" << "2.9999999999999996" << "3"
            << "sendProfile" << QByteArray("set STEPPERFREQ1=96");
}

void TestHelpWindowSet::set_valueAHairUnderAWholeNumber_boardGetsTheNumberGetShows()
{
    QFETCH(QString, panel);
    QFETCH(QString, shortcut);
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, function);
    QFETCH(QByteArray, command);
    Applet *owner = applet(panel);
    QVERIFY(owner);
    const double before = heldValue(owner, name);
    const auto restore = qScopeGuard([&] { owner->set(name, before); });
    QVERIFY(applet(QStringLiteral("ProfileMotion"))->set(QStringLiteral("SM"), 32));
    QWidget *help = openHelp(panel, shortcut);
    QVERIFY(help);
    auto *names = help->findChild<QComboBox *>(QStringLiteral("cbName"));
    auto *value = help->findChild<CustomControls::LineEdit *>(QStringLiteral("leValue"));
    auto *set = help->findChild<QPushButton *>(QStringLiteral("pbSet"));
    auto *get = help->findChild<QPushButton *>(QStringLiteral("pbGet"));
    QVERIFY(names && value && set && get);
    const int errors = logsApplet->errorCount;
    QVERIFY(typeInto(names, name));
    QTRY_COMPARE_WITH_TIMEOUT(names->currentText(), name, WaitMs);
    QVERIFY(typeInto(value, typed));
    QTRY_COMPARE_WITH_TIMEOUT(value->text(), typed, WaitMs);
    QVERIFY(XSession::click(set));
    QTRY_COMPARE_WITH_TIMEOUT(heldValue(owner, name), typed.toDouble(), WaitMs);
    QVERIFY(XSession::click(get));
    QTRY_COMPARE_WITH_TIMEOUT(value->text(), shown, WaitMs);
    m_program.emulator->clearRecord();

    QVariant result;
    mainApp->run(panel + QLatin1Char('.') + function, &result);

    QVERIFY(m_program.settle());
    const QList<QByteArray> sent = m_program.emulator->commands();
    QVERIFY2(sent.contains(command), sent.join(" | ").constData());
    QCOMPARE(logsApplet->errorCount, errors);
}

// The user's way: a name typed, then Escape, as in a dialog; F1 in the panel opens the window
// again with the name still there.
void TestHelpWindowSet::escape_closesTheWindowF1BringsItBack()
{
    QWidget *help = openHelp(QStringLiteral("SpiK847"), QStringLiteral("ctrl+1"));
    QVERIFY(help);
    auto *names = help->findChild<QComboBox *>(QStringLiteral("cbName"));
    QVERIFY(names);
    QVERIFY(typeInto(names, QStringLiteral("BurstVal")));
    QTRY_COMPARE_WITH_TIMEOUT(names->currentText(), QStringLiteral("BurstVal"), WaitMs);

    QVERIFY(XSession::keys({QStringLiteral("Escape")}));

    QTRY_VERIFY_WITH_TIMEOUT(!help->isVisible(), WaitMs);
    QCOMPARE(applet(QStringLiteral("SpiK847"))->helpWidget(), help);
    QCOMPARE(openHelp(QStringLiteral("SpiK847"), QStringLiteral("ctrl+1")), help);
    QCOMPARE(names->currentText(), QStringLiteral("BurstVal"));
}

MAROVIK_X11_TEST_MAIN(TestHelpWindowSet)

#include "tst_helpwindowset.moc"
