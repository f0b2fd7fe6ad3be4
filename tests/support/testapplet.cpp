/*
 * A small applet that shows a test what its base class asks for: init() registers the members with
 * the base, while run() and accessParameter() log their calls and give answers the test can
 * predict or set.
 */
#include "testapplet.h"

#include "ui_testapplet.h"

namespace {

const char *const reg01Definition = "@register=REG01;MOTEN#Motor enable;MODE[4]#Step mode;"
                                    "@field=REV[2] @readonly=1 @descr=Revision;SPARE[9]#Spare";
const char *const statDefinition = "@register=STAT @readonly=1;FLAGS[8]#Status flags";

} // namespace

TestApplet::TestApplet(QWidget *parent)
    : Applet(parent), reg01(QString::fromLatin1(reg01Definition), QString()),
      stat(QString::fromLatin1(statDefinition), QString()),
      freq(2.5, QStringLiteral("Freq"), QStringLiteral("Step frequency"), 0.0, 100.0),
      level(10, QStringLiteral("Level"), QStringLiteral("Current level"), 0.0, 100.0),
      ui(new Ui::TestApplet)
{
    ui->setupUi(this);
    // Set after setupUi(), so that the form's own properties cannot replace them.
    setObjectName(QStringLiteral("TestApplet"));
    setWindowTitle(QStringLiteral("Test Applet"));
    level.setReadOnly(true);
}

TestApplet::~TestApplet()
{
    // Frees just the struct of pointers; the widgets are children of the applet and go with it.
    delete ui;
}

bool TestApplet::init()
{
    ++initCalls;
    // The base gets addresses, so these have to be members. They are added even when initResult
    // makes init() report failure.
    addRegister(&reg01, 16);
    addRegister(&stat, -1);
    addVariable(&freq);
    addVariable(&level);
    return initResult;
}

QVariant TestApplet::run(const QString &function, const QVariant &a1, const QVariant &a2,
                         const QVariant &a3, const QVariant &a4, const QVariant &a5)
{
    // Help is filled in by the first run() of any function; the check keeps an entry already
    // there.
    if (!functionHelp.contains(QStringLiteral("WriteREG01")))
        functionHelp.insert(QStringLiteral("WriteREG01"),
                            {QStringLiteral("Write REG01 to the chip"), QString(), QString()});
    if (!functionHelp.contains(QStringLiteral("Sum")))
        functionHelp.insert(QStringLiteral("Sum"),
                            {QStringLiteral("Adds its arguments"), QStringLiteral("a, b"),
                             QStringLiteral("a + b")});
    if (function == QLatin1String("WriteREG01") || function == QLatin1String("Sum")) {
        runs.append({function, {a1, a2, a3, a4, a5}});
        // An argument that is no number counts as 0: 2 and "x" add up to 2.
        if (function == QLatin1String("Sum"))
            return a1.toDouble() + a2.toDouble();
        return true;
    }
    return Applet::run(function, a1, a2, a3, a4, a5);
}

bool TestApplet::accessParameter(int direction, const QString &name)
{
    // Logged before onAccess runs, so an access the callback causes comes later in the list.
    // accessResult is read afterwards, so the callback can still change the answer.
    accesses.append({direction, name});
    if (onAccess)
        onAccess(direction, name);
    return accessResult;
}
