// Covers the text forms of the workspace and state files: blocks, markers, long and broken lines.
#include "workspacefile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The buffer gets its bytes before it is opened, because QBuffer ignores setData() once it is
// open. The contents come back by value, so nothing the tests look at depends on the local buffer.
WorkspaceFile::Contents readText(const QByteArray &text)
{
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    return WorkspaceFile::read(buffer);
}

// Flattens the blocks into one string, so that a single comparison covers their names, states,
// order and number. Each block becomes name=state with line feeds shown as '|', and ';' goes
// between blocks: a block A holding the line x:1 gives "A=x:1|". Latin-1 turns each byte into one
// character, so no byte is lost in decoding.
QString describe(const WorkspaceFile::Contents &contents)
{
    QStringList parts;
    for (const WorkspaceFile::Block &block : contents.blocks)
        parts << block.applet + QLatin1Char('=') +
                        QString::fromLatin1(block.state)
                                .replace(QLatin1Char('\n'), QLatin1Char('|'));
    // A block the text breaks off in is not among the blocks; only its name is shown, behind the
    // finished ones, as in "A=x:1|;truncated:B".
    if (contents.truncated)
        parts << QStringLiteral("truncated:") + contents.unfinished;
    return parts.join(QLatin1Char(';'));
}

} // namespace

// QtTest calls the function ending in _data first and then runs the test of the same name once for
// each of its rows.
class TestWorkspaceFile : public QObject
{
    Q_OBJECT

private slots:
    void formatBlock_givesNameBracesAndState();
    void fileNames_onlyWorkspaceFilesByName();
    void read_givesTheBlocks_data();
    void read_givesTheBlocks();
    void read_longLine_staysOneLine();
    void hasAutoloadMarker_anyCaseAnywhere_data();
    void hasAutoloadMarker_anyCaseAnywhere();
    void read_blockKnowsItsFirstLine_data();
    void read_blockKnowsItsFirstLine();
    void place_roundTrip_andBrokenLines_data();
    void place_roundTrip_andBrokenLines();
};

void TestWorkspaceFile::formatBlock_givesNameBracesAndState()
{
    // The state is passed without a final line feed; formatBlock() adds one so that the closing
    // brace stands on a line of its own.
    QCOMPARE(WorkspaceFile::formatBlock(QStringLiteral("SpiK847"), "REG01K847:5\nNXTFreqVal:1000"),
             QByteArray("SpiK847\n{\nREG01K847:5\nNXTFreqVal:1000\n}\n"));
    // the reader gives back what the writer wrote, a line feed after the state included
    const WorkspaceFile::Contents contents =
            readText(WorkspaceFile::formatBlock(QStringLiteral("A"), "x:1") +
                     WorkspaceFile::formatBlock(QStringLiteral("B"), "y:2"));
    QCOMPARE(describe(contents), QString("A=x:1|;B=y:2|"));
}

void TestWorkspaceFile::read_givesTheBlocks_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("blocks");
    QTest::newRow("two blocks") << QByteArray("A\n{\nx:1\n}\nB\n{\ny:2\n}\n") << "A=x:1|;B=y:2|";
    QTest::newRow("marker line skipped, any case")
            << QByteArray("// @AutoLoad\nA\n{\nx:1\n}\n") << "A=x:1|";
    // an empty line in its place: the lines after it keep their numbers
    QTest::newRow("marker line inside a block skipped")
            << QByteArray("A\n{\nx:1\n@autoload\ny:2\n}\n") << "A=x:1||y:2|";
    QTest::newRow("last brace without line feed") << QByteArray("A\n{\nx:1\n}") << "A=x:1|";
    // The carriage return stays part of the line, so "{\r" does not open a block. With no block
    // begun, the text does not count as truncated either.
    QTest::newRow("CRLF file loads no block as named")
            << QByteArray("A\r\n{\r\nx:1\r\n}\r\n") << "";
    // A closing brace ends a block only while one is open; before that it is taken as a name like
    // any other line.
    QTest::newRow("closing brace outside a block is a name")
            << QByteArray("}\n{\nx:1\n}\n") << "}=x:1|";
    // The name stays in force after its block has closed, until another name line replaces it.
    QTest::newRow("second block keeps the applet")
            << QByteArray("A\n{\nx:1\n}\n{\ny:2\n}\n") << "A=x:1|;A=y:2|";
    // The reader does not judge names: both blocks are returned, and each carries the name that
    // stands before it.
    QTest::newRow("unknown name then known")
            << QByteArray("Nobody\n{\nz:9\n}\nA\n{\nx:1\n}\n") << "Nobody=z:9|;A=x:1|";
    // The line y:2 was read before the text ended, yet it is not handed out; B appears only as the
    // unfinished name.
    QTest::newRow("truncated inside a block")
            << QByteArray("A\n{\nx:1\n}\nB\n{\ny:2\n") << "A=x:1|;truncated:B";
    QTest::newRow("empty file") << QByteArray() << "";
    QTest::newRow("name line with blanks is its own name")
            << QByteArray("A \n{\nx:1\n}\n") << "A =x:1|";
}

void TestWorkspaceFile::read_givesTheBlocks()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, blocks);
    QCOMPARE(describe(readText(text)), blocks);
}

void TestWorkspaceFile::read_longLine_staysOneLine()
{
    // a line of 998 bytes and a brace: read in 999-byte pieces, the brace would close the block
    const QByteArray longValue = "x:" + QByteArray(996, '7') + "}";
    // The second long line ends in an opening brace, which must stay part of the state. Only the
    // brace alone on the next line closes the block, and block B behind it shows that the reader
    // is in step again.
    const QByteArray text =
            "A\n{\n" + longValue + "\n" + QByteArray(5000, 'y') + "{\n}\nB\n{\nz:1\n}\n";
    const WorkspaceFile::Contents contents = readText(text);
    QCOMPARE(contents.blocks.size(), 2);
    QCOMPARE(contents.blocks.at(0).applet, QString("A"));
    QCOMPARE(contents.blocks.at(0).state, longValue + "\n" + QByteArray(5000, 'y') + "{\n");
    QCOMPARE(contents.blocks.at(1).applet, QString("B"));
    QVERIFY(!contents.truncated);
}

void TestWorkspaceFile::hasAutoloadMarker_anyCaseAnywhere_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("marked");
    QTest::newRow("plain") << QByteArray("@autoload\n") << true;
    QTest::newRow("mixed case") << QByteArray("@AutoLoad\n") << true;
    // The marker may have text on both sides and a CRLF ending; the at sign is required, as the
    // next row shows.
    QTest::newRow("inside a comment") << QByteArray("# load me @AUTOLOAD please\r\n") << true;
    QTest::newRow("without at") << QByteArray("autoload\n") << false;
    QTest::newRow("name line") << QByteArray("SpiK847\n") << false;
}

void TestWorkspaceFile::hasAutoloadMarker_anyCaseAnywhere()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, marked);
    QCOMPARE(WorkspaceFile::hasAutoloadMarker(line), marked);
}

void TestWorkspaceFile::read_blockKnowsItsFirstLine_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<int>>("firstLines");
    QTest::newRow("two blocks") << QByteArray("A\n{\nx:1\n}\nB\n{\ny:2\nz:3\n}\n")
                                << QList<int> {3, 7};
    // the marker counts as a line of the file, as every line does
    QTest::newRow("after the marker") << QByteArray("@autoload\nA\n{\nx:1\n}\n") << QList<int> {4};
    QTest::newRow("empty block") << QByteArray("A\n{\n}\nB\n{\ny:2\n}") << QList<int> {3, 6};
    QTest::newRow("long line before") << QByteArray(5000, 'n') + "\n{\nx:1\n}\n" << QList<int> {3};
}

// Each block's lines are told by their numbers in the file, so the reader keeps where it began.
void TestWorkspaceFile::read_blockKnowsItsFirstLine()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<int>, firstLines);
    QList<int> got;
    // The loop may run over a member of the temporary result, since binding to a data member keeps
    // the whole object alive until the loop ends.
    for (const WorkspaceFile::Block &block : readText(text).blocks)
        got << block.firstLine;
    QCOMPARE(got, firstLines);
}

void TestWorkspaceFile::place_roundTrip_andBrokenLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("visible");
    // The fields are name, x, y, width, height and visibility.
    QTest::newRow("visible") << QByteArray("SpiK847,10,20,300,400,1") << true << "SpiK847"
                             << QRect(10, 20, 300, 400) << true;
    QTest::newRow("hidden, negative place") << QByteArray("Logs,-5,0,200,100,0") << true << "Logs"
                                            << QRect(-5, 0, 200, 100) << false;
    // Both ends of the range are accepted, as is a width of 1, and a visibility other than 0 means
    // visible, even -7. One more, 1048577, is refused in a row below.
    QTest::newRow("edge of the places taken")
            << QByteArray("A,-1048576,1048576,1,1048576,-7") << true << "A"
            << QRect(-1048576, 1048576, 1, 1048576) << true;
    // no window's place: the window would be 0 by 0 pixels or beyond any screen
    QTest::newRow("no number") << QByteArray("A,x,2,3,4,1") << false << "" << QRect() << false;
    QTest::newRow("visible no number")
            << QByteArray("A,1,2,3,4,yes") << false << "" << QRect() << false;
    QTest::newRow("no width") << QByteArray("A,1,2,0,4,1") << false << "" << QRect() << false;
    // 99999999999 is above 2147483647, the largest 32-bit int, and the whole line is refused
    // rather than the number being cut down.
    QTest::newRow("beyond an int")
            << QByteArray("A,1,2,3,99999999999,1") << false << "" << QRect() << false;
    QTest::newRow("beyond any screen")
            << QByteArray("A,1048577,2,3,4,1") << false << "" << QRect() << false;
    QTest::newRow("CR at the end")
            << QByteArray("A,1,2,3,4,1\r") << true << "A" << QRect(1, 2, 3, 4) << true;
    QTest::newRow("five fields") << QByteArray("A,1,2,3,4") << false << "" << QRect() << false;
    QTest::newRow("seven fields") << QByteArray("A,1,2,3,4,1,9") << false << "" << QRect() << false;
    QTest::newRow("empty text") << QByteArray() << false << "" << QRect() << false;
}

void TestWorkspaceFile::place_roundTrip_andBrokenLines()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, parsed);
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(bool, visible);
    WorkspaceFile::WindowPlace place;
    QString damage;
    QCOMPARE(WorkspaceFile::parsePlace(line, &place, &damage), parsed);
    // Six fields mean five commas: "A,1,2,0,4,1" must give a damage text, while "A,1,2,3,4" with
    // four commas must leave it empty. The other columns of such rows are only fillers, so the
    // test stops here.
    if (!parsed) {
        // a line of six fields is said to be damaged; any other is no place line at all
        QCOMPARE(damage.isEmpty(), line.count(',') != 5);
        return;
    }
    QCOMPARE(place.applet, name);
    QCOMPARE(place.geometry, geometry);
    QCOMPARE(place.visible, visible);
    // This does not depend on the row. The written line is the text of the first row plus a line
    // feed.
    QCOMPARE(WorkspaceFile::formatPlace({QStringLiteral("SpiK847"), QRect(10, 20, 300, 400), true}),
             QByteArray("SpiK847,10,20,300,400,1\n"));
}

void TestWorkspaceFile::fileNames_onlyWorkspaceFilesByName()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDir folder(dir.path());
    // The files stay empty, so only the name can decide. The ending counts in any case, but it
    // must come last and have a name before it, and a hidden file is left out.
    for (const char *name : {"b.brixel", "A.BRIXEL", "c.Brixel", "d.brixel.bak", "e.txt", "brixel",
                             ".hidden.brixel"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // A folder whose name fits must not be listed as a file.
    QVERIFY(folder.mkdir(QStringLiteral("f.brixel")));

    // Bare names come back, sorted and in their own spelling, without the folder's path.
    QCOMPARE(WorkspaceFile::fileNames(folder),
             QStringList({QStringLiteral("A.BRIXEL"), QStringLiteral("b.brixel"),
                          QStringLiteral("c.Brixel")}));
    // A folder that does not exist gives an empty list, the same as one without workspace files.
    QCOMPARE(WorkspaceFile::fileNames(QDir(folder.filePath(QStringLiteral("missing")))),
             QStringList());
}

// No window is opened here and QRect belongs to QtCore, so the tests run without a GUI
// application.
QTEST_GUILESS_MAIN(TestWorkspaceFile)
#include "tst_workspacefile.moc"
