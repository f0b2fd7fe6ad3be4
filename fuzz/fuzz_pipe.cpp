// Automation pipe requests: every request line gets "ok\n", "err\n" or one typed value, a refused
// request changes no register or variable, interactive mode is back on after each, and a typed
// value read from a request writes back to a text that reads the same.
#include "appletshell.h"
#include "automationhost.h"
#include "fuzzcheck.h"
#include "fuzzinput.h"
#include "localserver.h"
#include "mainapp.h"
#include "scriptedprompter.h"
#include "shellfixture.h"

#include <QApplication>
#include <QVariantList>

namespace {

// Hands the pipe's requests to the controller, as the program's own start-up wires them.
class ControllerHost : public AutomationHost
{
public:
    bool isAutomationReady() const override { return mainApp != nullptr; }
    bool set(const QString &name, const QVariant &value) override
    {
        return mainApp->set(name, value);
    }
    bool get(const QString &name, QVariant *result) override { return mainApp->get(name, result); }
    bool run(const QString &name, QVariant *result, const QVariant &p1, const QVariant &p2,
             const QVariant &p3, const QVariant &p4, const QVariant &p5) override
    {
        return mainApp->run(name, result, p1, p2, p3, p4, p5);
    }
};

// The controller with test applets in place of the panels, connected to the mock-up, set up once.
bool startController()
{
    static int argc = 1;
    static char name[] = "fuzz_pipe";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
    static ShellFixture::WorkingDirectory folder;
    static ScriptedPrompter prompter;
    mainApp = MainApp::instance();
    mainApp->setAppletSlots(ShellFixture::testTable());
    if (!mainApp->init())
        return false;
    mainApp->start();
    static ControllerHost host;
    LocalServer::instance()->setHost(&host);
    return mainApp->connectBoard(QStringLiteral("mockup"));
}

const char *const panels[] = {"SpiK847", "SpiK846", "SpiK844", "SpiRaw"};

// The data of every test applet, as text, to see whether a request changed any of it.
QString snapshot()
{
    QString text;
    for (const char *name : panels) {
        ShellTestApplet *applet = ShellFixture::testApplet(QString::fromLatin1(name));
        if (!applet)
            continue;
        text += QString::fromLatin1(applet->reg.toBitString()) + QLatin1Char('|') +
                Variable::toTypedText(applet->freq) + QLatin1Char('|') +
                Variable::toTypedText(applet->pulse) + QLatin1Char('|') +
                QString::fromLatin1(applet->pulse.bytes().toHex()) + QLatin1Char(';');
    }
    return text;
}

// One typed value of a register or variable: a prefix letter, or "None".
bool isTypedValue(const QByteArray &reply)
{
    if (reply.isEmpty() || reply.contains('\n'))
        return false;
    return reply == "None" || QByteArray("ifsx").contains(reply.at(0));
}

void checkValue(const QString &field)
{
    bool fits = true;
    const QVariant value = LocalServer::parseValue(field, &fits);
    const QString written = LocalServer::formatValue(value);
    FUZZ_CHECK(!written.isEmpty());
    // a number too large for its type is refused: no value, never a 0 in its place
    if (!fits) {
        FUZZ_CHECK(!value.isValid() && QStringLiteral("if").contains(field.at(0)));
        return;
    }
    if (field.startsWith(QLatin1String("i#")) || field.startsWith(QLatin1String("f#"))) {
        FUZZ_CHECK(value.metaType().id() == QMetaType::QVariantList);
        FUZZ_CHECK(value.toList().size() == field.mid(2).count(QLatin1Char(';')) + 1);
    } else if (field.isEmpty() || !QStringLiteral("ifsx").contains(field.at(0))) {
        FUZZ_CHECK(!value.isValid() && written == QLatin1String("None"));
        return;
    } else if (field.at(0) == QLatin1Char('s')) {
        FUZZ_CHECK(value.toString() == field.mid(1));
    }
    // a written value is a fixed point: read and written again, it stays the same text
    const QVariant again = LocalServer::parseValue(written);
    FUZZ_CHECK(LocalServer::formatValue(again) == written);
}

void checkRequests(const QByteArray &text)
{
    static const bool ready = startController();
    FUZZ_CHECK(ready);
    LocalServer *server = LocalServer::instance();
    // the server cuts what a client writes into lines before it runs them
    for (const QByteArray &line : text.split('\n')) {
        const QString before = snapshot();
        const QByteArray reply = server->process(line);
        FUZZ_CHECK(interactiveMode);
        const qsizetype nul = line.indexOf('\0');
        const QList<QByteArray> fields = (nul < 0 ? line : line.left(nul)).split('\t');
        const QByteArray keyword = fields.first();
        if (keyword == "set" && fields.size() == 3)
            FUZZ_CHECK(reply == "ok\n" || reply == "err\n");
        else if (keyword == "get" && fields.size() == 2)
            FUZZ_CHECK(reply == "err\n" || isTypedValue(reply));
        else if (keyword == "run" && fields.size() >= 2 && fields.size() <= 7)
            // a function's result is whatever it returns, but never a set's "ok"
            FUZZ_CHECK(reply != "ok\n");
        else
            FUZZ_CHECK(reply == "err\n");
        if (reply == "err\n" && keyword != "run")
            FUZZ_CHECK(snapshot() == before);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    quietQtMessages();
    FuzzInput input(data, size);
    if (input.byte() % 2 == 0)
        checkValue(QString::fromLatin1(input.rest()));
    else
        checkRequests(input.rest());
    return 0;
}
