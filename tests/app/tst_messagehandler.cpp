// Covers the log file: its line forms, its folder and name, appending, and a fatal message.
#include "messagehandler.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

// The fatal test sets this in its child's environment and main looks for it at start. Only its
// presence counts, not its value.
const char *fatalChildVariable = "MAROVIK_TEST_FATAL_CHILD";

// Splits at each line feed, so a file that ends in one gives an empty last item: two log lines
// come back as three items. The size checks below count that extra item. A file that cannot be
// opened gives an empty list.
QStringList fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

} // namespace

class TestMessageHandler : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void formatLogLine_givesTheLineOfEachType_data();
    void formatLogLine_givesTheLineOfEachType();
    void firstMessage_createsFolderAndDateNamedFile();
    void secondRun_sameDay_appendsToTheSameFile();
    void fatalMessage_writesItsLineAndEndsTheProcess();
    void change_betweenTwoLines_secondLandsWhereTheFileNowIs_data();
    void change_betweenTwoLines_secondLandsWhereTheFileNowIs();
    void threads_eachLineStaysWhole();

private:
    QTemporaryDir *m_dir = nullptr;
    QString m_oldDir;
};

// Runs before each test, and before each row of a test with data. The log folder is looked for
// under the working directory, so a fresh temporary one keeps each test's files apart.
void TestMessageHandler::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_oldDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
}

void TestMessageHandler::cleanup()
{
    // The message handler is global to the process, so it is taken out first: no later message is
    // then written through it while the directories change. The old working directory comes back
    // before the temporary one is deleted.
    qInstallMessageHandler(nullptr);
    QDir::setCurrent(m_oldDir);
    delete m_dir;
    m_dir = nullptr;
}

void TestMessageHandler::formatLogLine_givesTheLineOfEachType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("line");
    QTest::newRow("debug") << int(QtDebugMsg) << "Debug[14:03:07]: text here";
    QTest::newRow("warning") << int(QtWarningMsg) << "Warning[14:03:07]: text here";
    QTest::newRow("critical") << int(QtCriticalMsg) << "Critical[14:03:07]: text here";
    QTest::newRow("fatal") << int(QtFatalMsg) << "Fatal[14:03:07]: text here";
}

void TestMessageHandler::formatLogLine_givesTheLineOfEachType()
{
    QFETCH(int, type);
    QFETCH(QString, line);
    // The hour, minute and second are padded to two digits: 14, 3, 7 must read 14:03:07.
    QCOMPARE(formatLogLine(QtMsgType(type), QTime(14, 3, 7), QStringLiteral("text here")), line);
}

void TestMessageHandler::firstMessage_createsFolderAndDateNamedFile()
{
    // Without this check, a folder left from before would let the test pass though nothing was
    // created.
    QVERIFY(!QDir(m_dir->path()).exists(QStringLiteral("log")));
    installMessageHandler(QDate(2026, 3, 5));
    // Day, month and year with no separators: 5 March 2026 gives 05032026.
    QCOMPARE(logFileName, QString("05032026.log"));

    qWarning().noquote() << "first line";
    qDebug() << "init" << 2 << QStringLiteral("SpiK847");

    const QString path = m_dir->filePath(QStringLiteral("log/05032026.log"));
    QVERIFY(QFile::exists(path));
    const QStringList lines = fileLines(path);
    QCOMPARE(lines.size(), 3); // two lines, each ending in a line feed
    QVERIFY(QRegularExpression(QStringLiteral("^Warning\\[\\d\\d:\\d\\d:\\d\\d\\]: first line$"))
                    .match(lines.at(0))
                    .hasMatch());
    // QString items are written in double quotes, as the debug stream gives them
    QVERIFY(lines.at(1).startsWith(QLatin1String("Debug[")));
    QVERIFY(lines.at(1).endsWith(QLatin1String("]: init 2 \"SpiK847\"")));
    QCOMPARE(lines.at(2), QString());
}

void TestMessageHandler::secondRun_sameDay_appendsToTheSameFile()
{
    installMessageHandler(QDate(2026, 12, 31));
    qWarning("run one");
    // Taking the handler out and installing it again with the same date stands in for a second
    // start of the program.
    qInstallMessageHandler(nullptr);
    installMessageHandler(QDate(2026, 12, 31));
    qWarning("run two");

    const QStringList lines = fileLines(m_dir->filePath(QStringLiteral("log/31122026.log")));
    // A file started anew by the second install would give two items here instead of three.
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(0).endsWith(QLatin1String("run one")));
    QVERIFY(lines.at(1).endsWith(QLatin1String("run two")));
}

// A fatal message ends its process, so this program starts itself as a child with the variable
// set, and main then logs and dies there. The child works in the temporary directory, so its log
// can be read here afterwards.
void TestMessageHandler::fatalMessage_writesItsLineAndEndsTheProcess()
{
    QProcess child;
    child.setWorkingDirectory(m_dir->path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(fatalChildVariable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(60000));
    // Reaching the return in main would count as a normal exit, so this shows that the fatal
    // message itself ended the child.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    const QStringList lines = fileLines(m_dir->filePath(QStringLiteral("log/01022026.log")));
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(0).endsWith(QLatin1String("before the end")));
    QVERIFY(lines.at(1).startsWith(QLatin1String("Fatal[")));
    QVERIFY(lines.at(1).endsWith(QLatin1String("]: the end")));
}

void TestMessageHandler::change_betweenTwoLines_secondLandsWhereTheFileNowIs_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("the file is named after another day") << "name";
    QTest::newRow("another working directory") << "directory";
    QTest::newRow("the log folder was removed") << "removed";
    QTest::newRow("nothing") << "";
}

// Each line must go to the path that the current name and working directory give when it is
// written, not to the file the first line went to.
void TestMessageHandler::change_betweenTwoLines_secondLandsWhereTheFileNowIs()
{
    QFETCH(QString, change);
    QTemporaryDir other;
    QVERIFY(other.isValid());
    installMessageHandler(QDate(2026, 3, 5));
    qWarning("line one");
    const QString first = m_dir->filePath(QStringLiteral("log/05032026.log"));
    QString second = first;
    if (change == QLatin1String("name")) {
        installMessageHandler(QDate(2026, 3, 6));
        second = m_dir->filePath(QStringLiteral("log/06032026.log"));
    } else if (change == QLatin1String("directory")) {
        QVERIFY(QDir::setCurrent(other.path()));
        second = other.filePath(QStringLiteral("log/05032026.log"));
    } else if (change == QLatin1String("removed")) {
        QVERIFY(QDir(m_dir->filePath(QStringLiteral("log"))).removeRecursively());
    }

    qWarning("line two");

    const QStringList lines = fileLines(second);
    QVERIFY(lines.last().isEmpty());
    // The last item is the empty one after the final line feed, so the newest line is the one
    // before it.
    QVERIFY(lines.at(lines.size() - 2).endsWith(QLatin1String("]: line two")));
    if (change == QLatin1String("removed"))
        QCOMPARE(lines.size(), 2);
    // After a change of name or directory the first file still holds line one alone; with no
    // change both lines share one file.
    if (second != first)
        QCOMPARE(fileLines(first).size(), 2);
    else if (change.isEmpty())
        QCOMPARE(lines.size(), 3);
}

void TestMessageHandler::threads_eachLineStaysWhole()
{
    installMessageHandler(QDate(2026, 4, 1));
    constexpr int threads = 4;
    constexpr int perThread = 100;
    QList<QThread *> writers;
    for (int t = 0; t < threads; ++t) {
        // The number is captured by copy, because the loop changes its variable while the threads
        // run.
        writers << QThread::create([t] {
            for (int i = 0; i < perThread; ++i)
                qDebug().noquote() << QStringLiteral("writer %1 line %2 ").arg(t).arg(i)
                                   << QString(100, QLatin1Char('x'));
        });
        writers.last()->start();
    }
    for (QThread *writer : std::as_const(writers)) {
        // A thread must have finished before its object is deleted, and all must have finished
        // before the file is read.
        QVERIFY(writer->wait(60000));
        delete writer;
    }

    const QStringList lines = fileLines(m_dir->filePath(QStringLiteral("log/01042026.log")));
    // Four writers of 100 lines each give 400 lines, and the empty last item makes 401.
    QCOMPARE(lines.size(), threads * perThread + 1);
    // Two spaces stand before the x's: one ends the text and the debug stream adds one between
    // items. Lines of different writers may come in any order, but none may be mixed with another.
    const QRegularExpression whole(
            QStringLiteral("^Debug\\[\\d\\d:\\d\\d:\\d\\d\\]: writer \\d line \\d+  x{100}$"));
    for (int i = 0; i < threads * perThread; ++i)
        QVERIFY2(whole.match(lines.at(i)).hasMatch(), qPrintable(lines.at(i)));
}

int main(int argc, char *argv[])
{
    // Checked before the application object and the tests are set up, so the child only logs its
    // two lines and ends.
    if (qEnvironmentVariableIsSet(fatalChildVariable)) {
        // the child of the fatal test: no clean-up may run after the fatal line
        installMessageHandler(QDate(2026, 2, 1));
        qDebug("before the end");
        qFatal("the end");
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestMessageHandler test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_messagehandler.moc"
