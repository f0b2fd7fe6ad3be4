// Register-set files: any file reads into name/value pairs and unreadable lines that each came
// from one line, in order; applied to an applet, a register takes a value only from a text of '0'
// and '1' and keeps its width, a register with a read-only bit and a read-only variable never
// change, a variable takes only a number within its limits, and every line not taken as it stands
// is logged; the program's own file reads back to what it wrote.
#include "applet.h"
#include "appletshell.h"
#include "fuzzcheck.h"
#include "fuzzinput.h"
#include "logtype.h"
#include "register.h"
#include "registersetfile.h"
#include "variable.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace {

QString writeFile(const QByteArray &text)
{
    static QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("values.101.SpiK847"));
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(text) == text.size());
    return path;
}

// Counts the log lines of the file, by kind.
class CountingShell : public AppletShell
{
public:
    void addLog(int type, const QString &) override
    {
        ++(type == LogType::Error ? errors : others);
    }
    bool isLogOn() override { return false; }
    QMainWindow *mainWindow() override { return nullptr; }
    QMdiArea *mdiArea() override { return nullptr; }
    void addStatusWidget(QWidget *) override { }
    QStringList paths() override { return {}; }
    void addPath(const QString &) override { }
    int errors = 0;
    int others = 0;
};

// A writable register, a status register, a variable with limits, one of whole numbers and a
// read-only one.
class FileApplet : public Applet
{
public:
    FileApplet()
        : reg(QStringLiteral("@register=REG01;MOTEN;IMOT[3:0];X[7]"), QString()),
          status(QStringLiteral("@register=STAT;@field=DIR @readonly=1;Y[3]"), QString()),
          freq(QStringLiteral("@variable=NXTFreqVal@value=1000@min=10@max=5000")),
          count(QStringLiteral("@variable=BurstVal@value=1@min=1@max=1000")),
          fixed(QStringLiteral("@variable=Fixed@value=3"))
    {
        setObjectName(QStringLiteral("SpiK847"));
        count.setWholeNumbersOnly(true);
        fixed.setReadOnly(true);
    }
    bool init() override
    {
        return addRegister(&reg, -1) && addRegister(&status, -1) && addVariable(&freq) &&
                addVariable(&count) && addVariable(&fixed);
    }
    Register reg;
    Register status;
    Variable freq;
    Variable count;
    Variable fixed;
};

FileApplet &applet()
{
    static FileApplet *one = [] {
        static int argc = 1;
        static char name[] = "fuzz_registerset";
        static char *argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
        auto *made = new FileApplet;
        FUZZ_CHECK(made->initialize());
        return made;
    }();
    return *one;
}

bool isBitText(const QString &text)
{
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c == QLatin1Char('0') || c == QLatin1Char('1');
    });
}

void checkRead(const QByteArray &text)
{
    QList<RegisterSetEntry> entries;
    RegisterSetRest rest;
    QString error;
    FUZZ_CHECK(RegisterSetFile::read(writeFile(text), &entries, &error, &rest));
    FUZZ_CHECK(entries.size() + rest.unreadable.size() <= text.count('\n') + 1);
    FUZZ_CHECK(rest.nulLine == 0 || text.contains('\0'));
    int last = 0;
    for (const RegisterSetEntry &entry : std::as_const(entries)) {
        FUZZ_CHECK(entry.line > last);
        last = entry.line;
        FUZZ_CHECK(!entry.name.contains(QLatin1String("::")) &&
                   !entry.value.contains(QLatin1String("::")));
        FUZZ_CHECK(!entry.name.contains(QLatin1Char('\n')) &&
                   !entry.value.contains(QLatin1Char('\n')));
    }

    FileApplet &target = applet();
    const int width = target.reg.width();
    CountingShell shell;
    AppletShell::install(&shell);
    for (const RegisterSetEntry &entry : std::as_const(entries)) {
        // one line at a time, so each change is seen against its line
        const QByteArray before = target.reg.toBitString();
        const QByteArray status = target.status.toBitString();
        const double freq = target.freq.value();
        const double count = target.count.value();
        const int errors = shell.errors;
        const int lines = RegisterSetFile::apply(&target, QStringLiteral("values"), {entry}, {});
        FUZZ_CHECK(lines == 0 || lines == 1);
        FUZZ_CHECK(target.status.toBitString() == status && target.fixed.value() == 3);
        FUZZ_CHECK(target.reg.width() == width);
        FUZZ_CHECK(target.freq.value() >= 10 && target.freq.value() <= 5000);
        FUZZ_CHECK(target.count.value() == std::trunc(target.count.value()));
        const QByteArray after = target.reg.toBitString();
        const bool isRegister = entry.name == QLatin1String("REG01");
        if (isRegister) {
            FUZZ_CHECK(lines == int(isBitText(entry.value)));
            // bit i of the text sets bit i; the bits past the text keep their values
            for (int i = 0; i < width; ++i)
                FUZZ_CHECK(after.at(i) ==
                           (lines && i < entry.value.size() ? entry.value.at(i).toLatin1()
                                                            : before.at(i)));
        } else {
            FUZZ_CHECK(after == before);
        }
        if (entry.name != QLatin1String("NXTFreqVal"))
            FUZZ_CHECK(target.freq.value() == freq);
        if (entry.name != QLatin1String("BurstVal"))
            FUZZ_CHECK(target.count.value() == count);
        // one error line for a line not taken, and for a bit text of another width
        const bool readOnly =
                entry.name == QLatin1String("STAT") || entry.name == QLatin1String("Fixed");
        const bool told = lines ? isRegister && entry.value.size() != width : !readOnly;
        FUZZ_CHECK(shell.errors == errors + (told ? 1 : 0));
    }
    AppletShell::install(nullptr);
}

// What the program writes reads back to the same bits and value, every line taken as it stands.
void checkRoundTrip(FuzzInput &input)
{
    FileApplet &target = applet();
    for (int i = 0; i < target.reg.width(); ++i)
        target.reg.setBit(i, input.byte() & 1);
    double number = input.number();
    if (!(number >= 10 && number <= 5000))
        number = 10 + std::fmod(std::abs(std::isfinite(number) ? number : 0), 4990);
    FUZZ_CHECK(target.freq.setValue(number));
    const QByteArray bits = target.reg.toBitString();

    const QByteArray text =
            RegisterSetFile::text({{QStringLiteral("REG01"), &target.reg, nullptr},
                                   {QStringLiteral("NXTFreqVal"), nullptr, &target.freq},
                                   {QStringLiteral("Nothing"), nullptr, nullptr}});
    QList<RegisterSetEntry> entries;
    RegisterSetRest rest;
    QString error;
    FUZZ_CHECK(RegisterSetFile::read(writeFile(text), &entries, &error, &rest));
    FUZZ_CHECK(entries.size() == 2 && rest.unreadable.isEmpty() && rest.nulLine == 0);

    target.reg.invert();
    FUZZ_CHECK(target.freq.setValue(number == 10 ? 11 : 10));
    CountingShell shell;
    AppletShell::install(&shell);
    FUZZ_CHECK(RegisterSetFile::apply(&target, QStringLiteral("values"), entries, rest) == 2);
    AppletShell::install(nullptr);
    FUZZ_CHECK(shell.errors == 0 && shell.others == 0);
    FUZZ_CHECK(target.reg.toBitString() == bits);
    FUZZ_CHECK(target.freq.value() == number);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    quietQtMessages();
    FuzzInput input(data, size);
    if (input.byte() % 2 == 0)
        checkRead(input.rest());
    else
        checkRoundTrip(input);
    return 0;
}
