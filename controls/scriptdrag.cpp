/*
 * Assembles VBScript fragments as Latin-1 payloads under named mime formats and runs the drags
 * that carry them. Each snippet begins by assigning an automation object to a script variable and
 * ends by setting that variable to Nothing, with the calls in between using the same name.
 * startRunDrag() joins the two halves: it wraps a run snippet in a QDrag and passes it to
 * runDrag(), which remembers the drag until the next one starts or releaseLastDrag() is called.
 */
#include "scriptdrag.h"

#include <QCoreApplication>
#include <QDrag>
#include <QMimeData>
#include <QPointer>
#include <QWidget>

namespace CustomControls {

namespace {

const QString kControl = QStringLiteral("Marovik");
const QString kApp = QStringLiteral("Brixel");
const QChar kQuote = QLatin1Char('"');

QString quoted(const QString &text)
{
    return kQuote + text + kQuote;
}

QString objectClass()
{
    return quoted(kControl + QLatin1Char('.') + kApp);
}

QString cleanUp()
{
    return QStringLiteral("Set @") + kControl + QStringLiteral(" = Nothing ");
}

void put(QMimeData *data, const char *format, const QString &text)
{
    data->setData(QString::fromLatin1(format), text.toLatin1());
}

DragRunner &dragRunner()
{
    // Being local to the function, the runner is constructed on first use and does not depend on
    // the order of static initialisation. It stays empty until setDragRunner() fills it, and
    // runDrag() takes empty to mean QDrag::exec().
    static DragRunner runner;
    return runner;
}

QPointer<QDrag> &keptDrag()
{
    // The QPointer becomes null by itself when the drag is destroyed along with its source widget,
    // so releaseLastDrag() cannot delete it a second time.
    static QPointer<QDrag> drag;
    return drag;
}

} // namespace

std::unique_ptr<QMimeData> controlSnippet(const QString &path, const QString &field, int access)
{
    const bool set = access & 1;
    const bool get = access & 2;
    const bool run = access & 4;
    auto data = std::make_unique<QMimeData>();

    put(data.get(), "VBScript Init Object",
        QStringLiteral("Set @") + kControl + QStringLiteral(" = CreateObject(") + objectClass() +
                QStringLiteral(") "));
    bool valueSet = false;
    // The run call takes the place of both the get and the set call, since run and set share the
    // "VBScript Set Data" format and one would overwrite the other.
    if (run) {
        put(data.get(), "VBScript Set Data",
            QStringLiteral("call @") + kControl + QStringLiteral(".run(") + quoted(path) +
                    QStringLiteral(", ") + quoted(field) + QStringLiteral(" ) "));
    } else {
        if (get)
            put(data.get(), "VBScript Get Data",
                QStringLiteral("# = @") + kControl + QStringLiteral(".get(") + quoted(path) +
                        QStringLiteral(" ) "));
        if (set) {
            put(data.get(), "VBScript Set Data",
                QStringLiteral("call @") + kControl + QStringLiteral(".set(") + quoted(path) +
                        QStringLiteral(", # ) "));
            valueSet = true;
        }
    }
    put(data.get(), "VBScript Clean-up", cleanUp());

    QString text = path + QStringLiteral(" #") + kControl + QLatin1Char(':');
    QString letters;
    // drop targets read the doubled "w" of a read-write control, so it stays
    if (valueSet)
        letters += QLatin1Char('w');
    if (get) {
        text += QStringLiteral("get");
        letters += QLatin1Char('r');
    }
    if (set) {
        text += QStringLiteral(",set");
        letters += QLatin1Char('w');
    }
    if (run) {
        text += QStringLiteral("run");
        letters += QLatin1Char('x');
    }
    // With path "A.b", access 3 gives the text "A.b #Marovik:get,set" and the letters "wrw";
    // access 4 gives "A.b #Marovik:run" and "x".
    data->setText(text);
    put(data.get(), "ControlAccess", letters);
    put(data.get(), "ControlPath", path);
    put(data.get(), "Control", kControl);
    put(data.get(), "App", kApp);
    put(data.get(), "AppPath", QCoreApplication::applicationDirPath());
    return data;
}

std::unique_ptr<QMimeData> buttonSnippet(const QString &applet, const QString &function,
                                         const QList<QVariant> &arguments)
{
    auto data = std::make_unique<QMimeData>();
    put(data.get(), "VBScript Init Object",
        QStringLiteral("Set @") + kControl + QStringLiteral(" = CreateObject(") + objectClass() +
                QStringLiteral(") "));
    // Applet "A", function "f" and the arguments 1 and 2 give: call @Marovik.run("A.f" ,"1","2").
    // Each argument is written as a quoted string, whatever type its QVariant holds.
    QString call = QStringLiteral("call @") + kControl + QStringLiteral(".run(") +
            quoted(applet + QLatin1Char('.') + function) + QLatin1Char(' ');
    for (const QVariant &argument : arguments)
        call += QLatin1Char(',') + quoted(argument.toString());
    call += QStringLiteral(") ");
    put(data.get(), "VBScript Set Data", call);
    put(data.get(), "VBScript Clean-up", cleanUp());
    data->setText(applet + QLatin1Char('.') + function + QStringLiteral(" #") + kControl +
                  QStringLiteral(":run"));
    return data;
}

std::unique_ptr<QMimeData> runSnippet(const QString &function, const QString &argument)
{
    auto data = std::make_unique<QMimeData>();
    // GetObject with its first argument left out attaches to an instance that is already running,
    // while the CreateObject of the other two snippets makes a new one.
    put(data.get(), "VBScript Init Object",
        QStringLiteral("Set @") + kControl + QStringLiteral(" = GetObject(,") + objectClass() +
                QStringLiteral(") "));
    put(data.get(), "VBScript Set Data",
        QStringLiteral("call @") + kControl + QStringLiteral(".run(") + quoted(function) +
                QStringLiteral(", ") + quoted(argument) + QStringLiteral(" ) "));
    put(data.get(), "VBScript Clean-up", cleanUp());
    data->setText(function + QStringLiteral(" #") + kControl + QStringLiteral(": run"));
    return data;
}

void startRunDrag(QWidget *source, const char *function, const char *argument)
{
    if (!source)
        return;
    // The source becomes the drag's parent, so the drag dies with it at the latest. QDrag takes
    // ownership of the mime data, hence the release() below.
    auto *drag = new QDrag(source);
    drag->setMimeData(
            runSnippet(QString::fromLatin1(function), QString::fromLatin1(argument)).release());
    runDrag(drag);
}

void setDragRunner(DragRunner runner)
{
    dragRunner() = std::move(runner);
}

void runDrag(QDrag *drag)
{
    if (!drag)
        return;
    // When the caller runs the kept drag again it must survive, because it is used right below;
    // only a different one is deleted.
    if (keptDrag() != drag)
        releaseLastDrag();
    // Stored before the run, because exec() returns only when the drag has ended and the source
    // may be destroyed meanwhile.
    keptDrag() = drag;
    if (dragRunner())
        dragRunner()(drag);
    else
        drag->exec(Qt::CopyAction);
}

void releaseLastDrag()
{
    // Deletes the mime data too, since the drag owns it. With no drag kept this deletes a null
    // pointer, which does nothing.
    delete keptDrag().data();
    keptDrag() = nullptr;
}

} // namespace CustomControls
