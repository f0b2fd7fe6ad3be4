// Covers the chip panels whose forms wait for their first show, in the running program against the
// board emulator: before any panel is shown, every kind of name answers through the pipe and a
// workspace loads into it, and the form, once shown, shows those values; a value set on a panel
// without its form sends the board the same frames as one set after the form is there; a panel
// without its form already has the size, title and name its form gives it.
#include "application.h"
#include "characteristic.h"
#include "emulatedprogram.h"
#include "localserver.h"
#include "mainapp.h"
#include "paritychipmodel.h"
#include "pipeclient.h"
#include "profilemotion.h"
#include "spik841.h"
#include "spik844.h"
#include "spik846.h"
#include "spik847.h"
#include "spiraw.h"
#include "universalcontrol.h"

#include <QFile>
#include <QtTest>
#include <qcustomplot.h>

#include <functional>
#include <memory>

namespace {

// The value the control of the form bound to spec shows; NaN when the form has no such control.
double shownValue(const Applet *panel, const QString &spec)
{
    for (const CustomControls::UniversalControl *control : panel->collectedControls())
        if (control->bindingName(2) == spec)
            return control->value();
    return qQNaN();
}

// Every command the board received, but the error-pin poll that runs beside everything.
QList<QByteArray> commandsBut(const QList<QByteArray> &commands, const QByteArray &poll)
{
    QList<QByteArray> kept;
    for (const QByteArray &command : commands)
        if (command != poll)
            kept.append(command);
    return kept;
}

} // namespace

class TestPanelForms : public QObject
{
    Q_OBJECT

public:
    explicit TestPanelForms(Application *app) : m_app(app) { }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void hiddenPanel_answersPipeAndWorkspace_formShowsThem_data();
    void hiddenPanel_answersPipeAndWorkspace_formShowsThem();
    void hiddenToolPanel_answersPipe_formShowsIt_data();
    void hiddenToolPanel_answersPipe_formShowsIt();
    void valueSetBeforeFirstShow_sendsTheFramesOfOneSetAfter_data();
    void valueSetBeforeFirstShow_sendsTheFramesOfOneSetAfter();
    void windowShownDirectly_buildsAndShowsTheForm();
    void panelWithoutForm_hasItsFormsSizeTitleAndName_data();
    void panelWithoutForm_hasItsFormsSizeTitleAndName();

private:
    QByteArray request(const QByteArray &text);

    Application *m_app;
    // the board's generator takes the panels' generator commands, as a board does
    EmulatedProgram m_program;
};

void TestPanelForms::initTestCase()
{
    QVERIFY(m_program.start(*m_app));
}

void TestPanelForms::cleanupTestCase()
{
    QVERIFY(m_program.prompter->asked.isEmpty());
    m_program.stop();
}

QByteArray TestPanelForms::request(const QByteArray &text)
{
    QByteArray answer;
    const QString path = LocalServer::instance()->pipeName();
    PipeClient::runBesideEventLoop([&] { answer = PipeClient::exchange(path, text, 30000); });
    return answer;
}

void TestPanelForms::hiddenPanel_answersPipeAndWorkspace_formShowsThem_data()
{
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("chip");
    for (const char *chip : {"847", "846", "844", "841"})
        QTest::newRow(chip) << QStringLiteral("SpiK%1").arg(QLatin1String(chip))
                            << QString::fromLatin1(chip);
}

void TestPanelForms::hiddenPanel_answersPipeAndWorkspace_formShowsThem()
{
    QFETCH(QString, panel);
    QFETCH(QString, chip);
    Applet *applet = MainApp::findApplet(panel, MainApp::ByName);
    QVERIFY(applet);
    QVERIFY(!applet->hasForm());
    const QByteArray name = panel.toLatin1();
    const QByteArray field = "REG01K" + chip.toLatin1() + "[MOTEN]";

    // a register field, a whole register, a variable and a function, by name
    QCOMPARE(request("set\t" + name + '.' + field + "\ti1\n"), QByteArray("ok\n"));
    QCOMPARE(request("get\t" + name + '.' + field + '\n'), QByteArray("i1"));
    QVERIFY(request("get\t" + name + ".REG01K" + chip.toLatin1() + '\n').startsWith('i'));
    QCOMPARE(request("set\t" + name + ".NXTFreqVal\tf1234\n"), QByteArray("ok\n"));
    QCOMPARE(request("get\t" + name + ".NXTFreqVal\n"), QByteArray("f1234"));
    m_program.emulator->clearRecord();
    QCOMPARE(request("run\t" + name + ".WriteREG01K" + chip.toLatin1() + '\n'), QByteArray("i0"));
    QVERIFY2(m_program.emulator->waitForCommand("set SPI0CS0DATA", 10000),
             m_program.emulator->commands().join('|').constData());

    // a workspace block for the panel
    const QString workspace = m_program.dir->filePath(panel + QStringLiteral(".brixel"));
    QFile file(workspace);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(name + "\n{\nBurstVal:77.000000\n77.000000\n}\n");
    file.close();
    mainApp->loadWorkspace(workspace);
    QCOMPARE(request("get\t" + name + ".BurstVal\n"), QByteArray("f77"));
    QVERIFY(!applet->hasForm());

    applet->showWindow();
    QVERIFY(applet->hasForm());
    QCOMPARE(shownValue(applet, QString::fromLatin1(field)), 1.0);
    QCOMPARE(shownValue(applet, QStringLiteral("NXTFreqVal")), 1234.0);
    QCOMPARE(shownValue(applet, QStringLiteral("BurstVal")), 77.0);
    // and the form follows the names from then on
    QCOMPARE(request("set\t" + name + '.' + field + "\ti0\n"), QByteArray("ok\n"));
    QCOMPARE(shownValue(applet, QString::fromLatin1(field)), 0.0);
    applet->hideWindow();
}

void TestPanelForms::hiddenToolPanel_answersPipe_formShowsIt_data()
{
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("spec");
    QTest::addColumn<double>("value");
    QTest::newRow("raw SPI: a register bit")
            << QStringLiteral("SpiRaw") << QStringLiteral("SpiIn[3]") << 1.0;
    QTest::newRow("raw SPI: a variable")
            << QStringLiteral("SpiRaw") << QStringLiteral("SPIFreq") << 500.0;
    QTest::newRow("BEMF: a variable")
            << QStringLiteral("Characteristic") << QStringLiteral("FreqTest1") << 1500.0;
    QTest::newRow("motion profile: a length")
            << QStringLiteral("ProfileMotion") << QStringLiteral("pos2") << 150.0;
}

void TestPanelForms::hiddenToolPanel_answersPipe_formShowsIt()
{
    QFETCH(QString, panel);
    QFETCH(QString, spec);
    QFETCH(double, value);
    Applet *applet = MainApp::findApplet(panel, MainApp::ByName);
    QVERIFY(applet);
    const QByteArray name = panel.toLatin1() + '.' + spec.toLatin1();
    const QByteArray typed = spec.contains('[') ? "i" + QByteArray::number(int(value))
                                                : "f" + QByteArray::number(value);
    QCOMPARE(request("set\t" + name + '\t' + typed + '\n'), QByteArray("ok\n"));
    QCOMPARE(request("get\t" + name + '\n'), typed);
    if (!applet->hasForm()) {
        applet->showWindow();
        QVERIFY(applet->hasForm());
    }
    QCOMPARE(shownValue(applet, spec), value);
    // the board's connection set the plot up before the form was there, and the plot is drawn
    // in the fonts of one made with its panel
    if (auto *bemf = qobject_cast<Characteristic *>(applet)) {
        QCOMPARE(bemf->plot()->graphCount(), 6);
        QCOMPARE(bemf->plot()->xAxis->label(), QStringLiteral("Frequency [Hz]"));
        Applet::setFormsBuiltOnFirstShow(false);
        Characteristic withForm;
        Applet::setFormsBuiltOnFirstShow(true);
        for (QCPAxis *axis : bemf->plot()->axisRect()->axes()) {
            const QCPAxis *same = withForm.plot()->axisRect()->axis(axis->axisType());
            QCOMPARE(axis->labelFont(), same->labelFont());
            QCOMPARE(axis->tickLabelFont(), same->tickLabelFont());
            QCOMPARE(axis->selectedLabelFont(), same->selectedLabelFont());
        }
        QCOMPARE(bemf->plot()->legend->font(), withForm.plot()->legend->font());
    }
    applet->hideWindow();
}

void TestPanelForms::valueSetBeforeFirstShow_sendsTheFramesOfOneSetAfter_data()
{
    using Make = std::function<Applet *()>;
    QTest::addColumn<Make>("make");
    QTest::addColumn<QString>("chip");
    QTest::newRow("847") << Make([] { return new SpiK847; }) << QStringLiteral("847");
    QTest::newRow("846") << Make([] { return new SpiK846; }) << QStringLiteral("846");
    QTest::newRow("844") << Make([] { return new SpiK844; }) << QStringLiteral("844");
    QTest::newRow("841") << Make([] { return new SpiK841; }) << QStringLiteral("841");
}

void TestPanelForms::valueSetBeforeFirstShow_sendsTheFramesOfOneSetAfter()
{
    using Make = std::function<Applet *()>;
    QFETCH(Make, make);
    QFETCH(QString, chip);
    QVERIFY(Applet::formsBuiltOnFirstShow());
    std::unique_ptr<Applet> panel(make());
    QVERIFY(panel->initialize());
    panel->activate();
    QVERIFY(!panel->hasForm());
    const QString field = QStringLiteral("REG01K%1[MOTEN]").arg(chip);
    const QString write = QStringLiteral("WriteREG01K%1").arg(chip);

    // the generator switched on and off, a field set and written, the generator on again
    const auto frames = [&] {
        m_program.emulator->clearRecord();
        panel->set(QStringLiteral("NXTPulse"), 1);
        panel->set(QStringLiteral("NXTPulse"), 0);
        panel->set(field, 1);
        panel->run(write);
        panel->set(field, 0);
        panel->run(write);
        panel->set(QStringLiteral("NXTPulse"), 1);
        return commandsBut(m_program.emulator->commands(), "get DIO21");
    };
    const QList<QByteArray> before = frames();
    QVERIFY(before.contains("set PWM0START"));
    QVERIFY(before.contains("set PWM0STOP"));

    // the form comes with the generator on: it shows that, and tells the board nothing
    m_program.emulator->clearRecord();
    panel->ensureForm();
    QVERIFY(panel->hasForm());
    QCOMPARE(commandsBut(m_program.emulator->commands(), "get DIO21"), QList<QByteArray>());
    QCOMPARE(shownValue(panel.get(), QStringLiteral("NXTPulse")), 1.0);
    panel->set(QStringLiteral("NXTPulse"), 0);
    QCOMPARE(commandsBut(m_program.emulator->commands(), "get DIO21"), QList<QByteArray> {"set PWM0STOP"});

    QCOMPARE(frames(), before);
    panel->deactivate();
}

void TestPanelForms::windowShownDirectly_buildsAndShowsTheForm()
{
    // not through the applet's own show or its menu action: the window shown as it is
    auto *panel = new SpiRaw;
    QVERIFY(panel->initialize());
    // the window takes the applet as its widget, and deletes it with itself
    std::unique_ptr<QWidget> window(panel->createWindow(Applet::MdiWindow, nullptr));
    QVERIFY(window);
    QVERIFY(!panel->hasForm());
    window->show();
    QVERIFY(panel->hasForm());
    const QList<QWidget *> children = panel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    QVERIFY(children.size() > 5);
    for (const QWidget *child : children)
        QVERIFY2(child->isVisible(), qPrintable(child->objectName()));
}

void TestPanelForms::panelWithoutForm_hasItsFormsSizeTitleAndName_data()
{
    using Make = std::function<Applet *()>;
    QTest::addColumn<Make>("make");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::newRow("847") << Make([] { return new SpiK847; }) << QStringLiteral("SpiK847")
                         << QStringLiteral("KDM20847");
    QTest::newRow("846") << Make([] { return new SpiK846; }) << QStringLiteral("SpiK846")
                         << QStringLiteral("KDM20846");
    QTest::newRow("844") << Make([] { return new SpiK844; }) << QStringLiteral("SpiK844")
                         << QStringLiteral("KDM20844");
    QTest::newRow("841") << Make([] { return new SpiK841; }) << QStringLiteral("SpiK841")
                         << QStringLiteral("KDM20841");
    QTest::newRow("raw SPI") << Make([] { return new SpiRaw; }) << QStringLiteral("SpiRaw")
                             << QStringLiteral("SPI Raw");
    QTest::newRow("BEMF") << Make([] { return new Characteristic; })
                          << QStringLiteral("Characteristic")
                          << QStringLiteral("BEMF characterization");
    QTest::newRow("motion profile")
            << Make([] { return new ProfileMotion; }) << QStringLiteral("ProfileMotion")
            << QStringLiteral("NXT frequency profile");
}

void TestPanelForms::panelWithoutForm_hasItsFormsSizeTitleAndName()
{
    using Make = std::function<Applet *()>;
    QFETCH(Make, make);
    QFETCH(QString, name);
    QFETCH(QString, title);
    // the window is made before the form is there: the panel must already have the form's size
    std::unique_ptr<Applet> waiting(make());
    QVERIFY(!waiting->hasForm());
    const QSize size = waiting->size();
    waiting->setTitle(waiting->title() + QStringLiteral(" (Ctrl+9)"));
    waiting->ensureForm();
    QCOMPARE(waiting->size(), size);
    QCOMPARE(waiting->title(), title + QStringLiteral(" (Ctrl+9)"));
    QCOMPARE(waiting->objectName(), name);

    Applet::setFormsBuiltOnFirstShow(false);
    std::unique_ptr<Applet> built(make());
    Applet::setFormsBuiltOnFirstShow(true);
    QVERIFY(built->hasForm());
    QCOMPARE(built->size(), size);
    QCOMPARE(built->font(), waiting->font());
}

int main(int argc, char **argv)
{
    Application app(argc, argv);
    TestPanelForms test(&app);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_panelforms.moc"
