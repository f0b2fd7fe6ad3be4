// Covers the drag-out automation snippets: the exact bytes of every snippet form, texts of any
// length, when the generic and the run drags start, and how long a drag's data stays.
#include "activationcounter.h"
#include "checkbox.h"
#include "pushbutton.h"
#include "snippetcapture.h"
#include "universalcontrol.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

using CustomControls::CheckBox;
using CustomControls::PushButton;
using CustomControls::UniversalControl;

namespace {
// The trailing blank belongs to the expected bytes here and in the next two texts. CreateObject
// makes a new object, while GetObject with its first argument left out attaches to a running one.
const QByteArray kCreate = "Set @Marovik = CreateObject(\"Marovik.Brixel\") ";
const QByteArray kAttach = "Set @Marovik = GetObject(,\"Marovik.Brixel\") ";
const QByteArray kCleanUp = "Set @Marovik = Nothing ";
// Marks a format that is missing, which an empty byte array could not do because a present format
// may hold no bytes.
const QByteArray kAbsent = "<absent>";

// QMimeData::data returns an empty array for an unknown format, so hasFormat is asked first.
QByteArray entry(const QMimeData &data, const char *format)
{
    return data.hasFormat(QString::fromLatin1(format)) ? data.data(QString::fromLatin1(format))
                                                       : kAbsent;
}

// Starts one drag out of applet the way a user does: a Ctrl+press on a check box or on a bound
// function button, or the applet's own run drag.
void dragOutOf(const QString &builder, QWidget *applet)
{
    // The run drag needs no control and no mouse event, so this branch returns before the press
    // below.
    if (builder == QLatin1String("run")) {
        CustomControls::startRunDrag(applet, "ReadAll", "1");
        return;
    }
    QWidget *control = nullptr;
    if (builder == QLatin1String("button")) {
        auto *button = new PushButton(applet);
        button->setAccessibleName("Transfer()");
        // The receiver belongs to the applet and is deleted with it, as is the button. A second
        // call on the same applet adds a new pair beside the first.
        auto *receiver = new ActivationCounter;
        receiver->setParent(applet);
        receiver->setObjectName(applet->objectName());
        button->connectActivated(SLOT(slot_ControlTriggered()), receiver);
        control = button;
    } else {
        auto *box = new CheckBox(applet);
        box->setAccessibleName("SpiIn[0]");
        control = box;
    }
    // The control is never laid out or shown, so it gets a size that surely contains the press
    // point (5, 5).
    control->resize(80, 24);
    QTest::mousePress(control, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
    // The release pairs with the press, so a later call does not start with the button still held.
    QTest::mouseRelease(control, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
}
} // namespace

// A slot ending in _data fills the table for the slot of the same name, which then runs once per
// row. Each row is a fresh run with its own widgets and capture.
class TestScriptDrag : public QObject
{
    Q_OBJECT

private slots:
    void controlSnippet_formsBytesPerAccess_data();
    void controlSnippet_formsBytesPerAccess();
    void controlSnippet_ordersFormats();
    void controlSnippet_namesProgramFolder();
    void buttonSnippet_formsRunCall_data();
    void buttonSnippet_formsRunCall();
    void runSnippet_attachesToRunningObject();
    void snippets_longTexts_areComplete();
    void startScriptDrag_dragsFromActiveApplet();
    void startScriptDrag_withoutActiveApplet_startsNothing();
    void clearScriptDrag_deletesDrag();
    void startRunDrag_dragsFromSource();
    void drag_dataOutlivesTheDragCall_untilTheNextDrag_data();
    void drag_dataOutlivesTheDragCall_untilTheNextDrag();
    void startRunDrag_nullSourceOrTexts_data();
    void startRunDrag_nullSourceOrTexts();
};

// access adds up flags: 1 for set, 2 for get, 4 for run. The letters are not a plain list of
// these: 1 gives ww, 2 gives r, 3 gives wrw, 4 gives x and 7 gives rwx.
void TestScriptDrag::controlSnippet_formsBytesPerAccess_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("access");
    QTest::addColumn<QByteArray>("get");
    QTest::addColumn<QByteArray>("set");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("letters");

    // Access 3 is get plus set. The field "0" shows up in neither call, as only the run form
    // writes it out.
    QTest::newRow("get and set") << "SpiRaw.SpiIn[0]"
                                 << "0" << 3
                                 << QByteArray("# = @Marovik.get(\"SpiRaw.SpiIn[0]\" ) ")
                                 << QByteArray("call @Marovik.set(\"SpiRaw.SpiIn[0]\", # ) ")
                                 << "SpiRaw.SpiIn[0] #Marovik:get,set" << QByteArray("wrw");
    QTest::newRow("get only") << "SpiK847.REG01K847[IMOT]"
                              << "IMOT" << 2
                              << QByteArray("# = @Marovik.get(\"SpiK847.REG01K847[IMOT]\" ) ")
                              << kAbsent << "SpiK847.REG01K847[IMOT] #Marovik:get"
                              << QByteArray("r");
    // The run call takes the place of the set call under the same format name, so a run snippet
    // has no format of its own.
    QTest::newRow("run only")
            << "SpiK847.REG01K847[IMOT]"
            << "IMOT" << 4 << kAbsent
            << QByteArray("call @Marovik.run(\"SpiK847.REG01K847[IMOT]\", \"IMOT\" ) ")
            << "SpiK847.REG01K847[IMOT] #Marovik:run" << QByteArray("x");
    // 7 is 1 + 2 + 4. Run wins over the other two in the script entries, so Get Data is absent and
    // Set Data holds the run call. The plain text still names all three, with no comma before run.
    // An empty field still yields a quoted empty argument.
    QTest::newRow("run hides get and set")
            << "A.B"
            << "" << 7 << kAbsent << QByteArray("call @Marovik.run(\"A.B\", \"\" ) ")
            << "A.B #Marovik:get,setrun" << QByteArray("rwx");
    // The comma is written together with the word set, so it also stands there when no get comes
    // before it.
    QTest::newRow("set only") << "A.NXTFreqVal"
                              << "" << 1 << kAbsent
                              << QByteArray("call @Marovik.set(\"A.NXTFreqVal\", # ) ")
                              << "A.NXTFreqVal #Marovik:,set" << QByteArray("ww");
}

void TestScriptDrag::controlSnippet_formsBytesPerAccess()
{
    QFETCH(QString, path);
    QFETCH(QString, field);
    QFETCH(int, access);
    QFETCH(QByteArray, get);
    QFETCH(QByteArray, set);
    QFETCH(QString, text);
    QFETCH(QByteArray, letters);

    // The caller owns the returned data. During a real drag that ownership passes on to the QDrag.
    const std::unique_ptr<QMimeData> data = CustomControls::controlSnippet(path, field, access);

    QCOMPARE(entry(*data, "VBScript Init Object"), kCreate);
    QCOMPARE(entry(*data, "VBScript Get Data"), get);
    QCOMPARE(entry(*data, "VBScript Set Data"), set);
    QCOMPARE(entry(*data, "VBScript Clean-up"), kCleanUp);
    QCOMPARE(data->text(), text);
    QCOMPARE(entry(*data, "ControlAccess"), letters);
    QCOMPARE(entry(*data, "ControlPath"), path.toLatin1());
    QCOMPARE(entry(*data, "Control"), QByteArray("Marovik"));
    QCOMPARE(entry(*data, "App"), QByteArray("Brixel"));
}

void TestScriptDrag::controlSnippet_ordersFormats()
{
    const std::unique_ptr<QMimeData> data = CustomControls::controlSnippet("A.B", "", 3);
    // QMimeData lists formats in the order they were added, so this pins the order in which the
    // builder adds its entries as well as their names.
    QCOMPARE(data->formats(),
             QStringList({"VBScript Init Object", "VBScript Get Data", "VBScript Set Data",
                          "VBScript Clean-up", "text/plain", "ControlAccess", "ControlPath",
                          "Control", "App", "AppPath"}));
}

void TestScriptDrag::controlSnippet_namesProgramFolder()
{
    const std::unique_ptr<QMimeData> data = CustomControls::controlSnippet("A.B", "", 2);
    QCOMPARE(entry(*data, "AppPath"), QCoreApplication::applicationDirPath().toLatin1());
}

void TestScriptDrag::buttonSnippet_formsRunCall_data()
{
    QTest::addColumn<QList<QVariant>>("arguments");
    QTest::addColumn<QByteArray>("run");

    // One empty argument and no argument differ: a list with a single null string writes ,"" after
    // the path, while an empty list writes nothing there.
    QTest::newRow("empty parentheses")
            << QList<QVariant> {QString()}
            << QByteArray("call @Marovik.run(\"SpiRaw.Transfer\" ,\"\") ");
    // Arguments are quoted as they come, so the blank in front of the 2 survives.
    QTest::newRow("two arguments")
            << QList<QVariant> {QString("1"), QString(" 2")}
            << QByteArray("call @Marovik.run(\"SpiRaw.Transfer\" ,\"1\",\" 2\") ");
    QTest::newRow("no argument list")
            << QList<QVariant> {} << QByteArray("call @Marovik.run(\"SpiRaw.Transfer\" ) ");
}

void TestScriptDrag::buttonSnippet_formsRunCall()
{
    QFETCH(QList<QVariant>, arguments);
    QFETCH(QByteArray, run);

    // The called path is the applet name, a dot and the function name: SpiRaw and Transfer give
    // SpiRaw.Transfer.
    const std::unique_ptr<QMimeData> data =
            CustomControls::buttonSnippet("SpiRaw", "Transfer", arguments);

    QCOMPARE(data->formats(),
             QStringList({"VBScript Init Object", "VBScript Set Data", "VBScript Clean-up",
                          "text/plain"}));
    QCOMPARE(entry(*data, "VBScript Init Object"), kCreate);
    QCOMPARE(entry(*data, "VBScript Set Data"), run);
    QCOMPARE(entry(*data, "VBScript Clean-up"), kCleanUp);
    QCOMPARE(data->text(), QString("SpiRaw.Transfer #Marovik:run"));
}

void TestScriptDrag::runSnippet_attachesToRunningObject()
{
    const std::unique_ptr<QMimeData> data = CustomControls::runSnippet("ReadAll", "3");

    QCOMPARE(data->formats(),
             QStringList({"VBScript Init Object", "VBScript Set Data", "VBScript Clean-up",
                          "text/plain"}));
    // Unlike the control and button snippets, this one attaches to a running object instead of
    // creating one.
    QCOMPARE(entry(*data, "VBScript Init Object"), kAttach);
    QCOMPARE(entry(*data, "VBScript Set Data"),
             QByteArray("call @Marovik.run(\"ReadAll\", \"3\" ) "));
    QCOMPARE(entry(*data, "VBScript Clean-up"), kCleanUp);
    // The blank after the colon is part of this text; the button snippet's text has none.
    QCOMPARE(data->text(), QString("ReadAll #Marovik: run"));
}

void TestScriptDrag::snippets_longTexts_areComplete()
{
    // The path is 5000 + 7 = 5007 characters long. Any length limit inside a builder would cut the
    // text or its closing quote and break the comparisons below.
    const QString path = QString(5000, QLatin1Char('P')) + QStringLiteral(".REG[F]");
    const QByteArray bytes = path.toLatin1();

    const auto control = CustomControls::controlSnippet(path, "F", 3);
    QCOMPARE(entry(*control, "VBScript Get Data"), "# = @Marovik.get(\"" + bytes + "\" ) ");
    QCOMPARE(entry(*control, "VBScript Set Data"), "call @Marovik.set(\"" + bytes + "\", # ) ");
    QCOMPARE(entry(*control, "ControlPath"), bytes);
    QCOMPARE(control->text(), path + QStringLiteral(" #Marovik:get,set"));

    const QString argument(5000, QLatin1Char('a'));
    const auto run = CustomControls::runSnippet(path, argument);
    QCOMPARE(entry(*run, "VBScript Set Data"),
             "call @Marovik.run(\"" + bytes + "\", \"" + argument.toLatin1() + "\" ) ");

    const auto button = CustomControls::buttonSnippet(path, "F", {argument});
    QCOMPARE(entry(*button, "VBScript Set Data"),
             "call @Marovik.run(\"" + bytes + ".F\" ,\"" + argument.toLatin1() + "\") ");
}

void TestScriptDrag::startScriptDrag_dragsFromActiveApplet()
{
    // The applet is declared before the box, so the box is destroyed first and leaves its parent.
    // The other way round, the applet would delete a box that lives on the stack.
    QWidget applet;
    applet.setObjectName("SpiRaw");
    CheckBox box(&applet);
    box.setAccessibleName("SpiIn[0]");
    SnippetCapture capture(&applet);

    UniversalControl::startScriptDrag(&box, 3);
    // Clearing deletes the drag, yet the checks below still work because the capture holds its own
    // copies of the formats and the text.
    UniversalControl::clearScriptDrag();

    QCOMPARE(capture.drags.size(), 1);
    const SnippetCapture::Drag &drag = capture.drags.first();
    // The drag starts from the active applet, not from the box. The applet's object name also
    // becomes the first part of the path: SpiRaw and SpiIn[0] give SpiRaw.SpiIn[0].
    QCOMPARE(drag.source, &applet);
    QCOMPARE(drag.formats.value("ControlPath"), QByteArray("SpiRaw.SpiIn[0]"));
    QCOMPARE(drag.formats.value("ControlAccess"), QByteArray("wrw"));
    QCOMPARE(drag.text, QString("SpiRaw.SpiIn[0] #Marovik:get,set"));
    QVERIFY(drag.formats.contains("VBScript Get Data"));
    QVERIFY(drag.formats.contains("VBScript Set Data"));
}

void TestScriptDrag::startScriptDrag_withoutActiveApplet_startsNothing()
{
    CheckBox box;
    box.setAccessibleName("SpiIn[0]");
    // A null applet in the capture means that none is active. The drag then has no source and no
    // path prefix, so none starts, and the clear that follows finds nothing to delete.
    SnippetCapture capture(nullptr);

    UniversalControl::startScriptDrag(&box, 3);
    UniversalControl::clearScriptDrag();

    QVERIFY(capture.drags.isEmpty());
}

void TestScriptDrag::clearScriptDrag_deletesDrag()
{
    QWidget applet;
    applet.setObjectName("SpiRaw");
    CheckBox box(&applet);
    box.setAccessibleName("SpiIn[0]");
    SnippetCapture capture(&applet);

    UniversalControl::startScriptDrag(&box, 3);
    // The drag is a child of the applet, so counting QDrag children shows whether it still exists.
    // The count is taken right after the clear, with no event loop between, so the deletion has to
    // be immediate.
    QCOMPARE(applet.findChildren<QDrag *>().size(), 1);
    UniversalControl::clearScriptDrag();
    QCOMPARE(applet.findChildren<QDrag *>().size(), 0);
}

void TestScriptDrag::startRunDrag_dragsFromSource()
{
    QWidget source;
    // No applet is active here, and the run drag still starts because it uses the source it is
    // given.
    SnippetCapture capture(nullptr);

    CustomControls::startRunDrag(&source, "ReadAll", "1");

    QCOMPARE(capture.drags.size(), 1);
    QCOMPARE(capture.drags.first().source, &source);
    QCOMPARE(capture.drags.first().formats.value("VBScript Set Data"),
             QByteArray("call @Marovik.run(\"ReadAll\", \"1\" ) "));
    QCOMPARE(capture.drags.first().formats.value("VBScript Init Object"), kAttach);
    QCOMPARE(capture.drags.first().text, QString("ReadAll #Marovik: run"));
}

void TestScriptDrag::drag_dataOutlivesTheDragCall_untilTheNextDrag_data()
{
    QTest::addColumn<QString>("builder");
    QTest::newRow("generic") << "generic";
    QTest::newRow("push button") << "button";
    QTest::newRow("run") << "run";
}

void TestScriptDrag::drag_dataOutlivesTheDragCall_untilTheNextDrag()
{
    QFETCH(QString, builder);
    // The applet is on the heap because the test deletes it midway to see what becomes of the kept
    // drag.
    auto *applet = new QWidget;
    applet->setObjectName("SpiRaw");
    SnippetCapture capture(applet);

    dragOutOf(builder, applet);
    QCOMPARE(capture.drags.size(), 1);
    // a drop target in another program asks for the data once the drag call has returned and
    // the events queued meanwhile have run
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // processEvents does not carry out deferred deletes by itself, which is why they are requested
    // by type just before. A drag given to deleteLater would be gone after these two calls.
    QCoreApplication::processEvents();
    // This reference is good only until the next drag, which adds to the list and may move its
    // elements. The checks after that index the list again.
    const SnippetCapture::Drag &seen = capture.drags.first();
    QVERIFY(seen.drag);
    const QMimeData *data = seen.drag->mimeData();
    QVERIFY(data);
    QCOMPARE(data->formats(), seen.order);
    for (const QString &format : seen.order) {
        // Comparing with the captured bytes alone would also pass if both sides were empty, so
        // each format must hold something first.
        QVERIFY2(!data->data(format).isEmpty(), qPrintable(format));
        QCOMPARE(data->data(format), seen.formats.value(format));
    }
    QCOMPARE(data->text(), seen.text);

    // the next drag lets the last one go
    dragOutOf(builder, applet);
    QCOMPARE(capture.drags.size(), 2);
    // The capture's pointer turns null when its drag is deleted, so it can be tested without
    // touching freed memory.
    QVERIFY(!capture.drags.at(0).drag);
    QVERIFY(capture.drags.at(1).drag);

    // the kept drag goes with its source, and the next drag does not touch it
    delete applet;
    // The applet deletes its child drag here. The drag code has to notice this, or it would delete
    // the same drag again when the next one starts.
    QVERIFY(!capture.drags.at(1).drag);
    QWidget next;
    next.setObjectName("SpiK847");
    // The generic drag asks for the active applet, so the capture must name a living one before
    // the next call.
    capture.active = &next;
    dragOutOf(builder, &next);
    QCOMPARE(capture.drags.size(), 3);
    QVERIFY(capture.drags.at(2).drag);
}

void TestScriptDrag::startRunDrag_nullSourceOrTexts_data()
{
    QTest::addColumn<bool>("withSource");
    QTest::addColumn<int>("drags");
    QTest::newRow("no source") << false << 0;
    // Null texts count as empty ones and do not stop the drag; only a missing source does.
    QTest::newRow("null texts") << true << 1;
}

void TestScriptDrag::startRunDrag_nullSourceOrTexts()
{
    QFETCH(bool, withSource);
    QFETCH(int, drags);
    QWidget source;
    SnippetCapture capture(nullptr);

    CustomControls::startRunDrag(withSource ? &source : nullptr, nullptr, nullptr);

    QCOMPARE(capture.drags.size(), drags);
    // The list is empty in the row without a source, and first() must not be called on an empty
    // list.
    if (drags)
        QCOMPARE(capture.drags.first().formats.value("VBScript Set Data"),
                 QByteArray("call @Marovik.run(\"\", \"\" ) "));
}

QTEST_MAIN(TestScriptDrag)
#include "tst_scriptdrag.moc"
