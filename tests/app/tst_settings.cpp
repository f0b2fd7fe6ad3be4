/*
 * Drives the settings list through its fields and compares the resulting file bytes, the shown
 * texts and the logged errors. Each test writes an INI file into a fresh working directory, has
 * Settings build its list with init(), then ends an edit in a field or calls the slot directly and
 * reads the file back. Two files are in play: test.ini, written by the tests themselves, and
 * marovik.ini, which MainApp reads and writes in the same directory. Settings is never handed the
 * shell, yet its messages are read from there, so the shell has to exist before init() runs.
 */
#include "fakeappletshell.h"
#include "filelimit.h"
#include "logtype.h"
#include "mainapp.h"
#include "settings.h"
#include "shellfixture.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTest>
#include <QVBoxLayout>

#include <sys/stat.h>

// The settings applet: the list of the settings file's keys, the write-back of values as text
// (numbers only where the program reads one) that changes nothing else in the file, the directory
// list's end, and damaged or missing files left as they were.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this pair around each test function and each row of a data table, so no file,
    // list or log entry carries over from one row to the next.
    void init();
    void cleanup();

    void init_listsKeysInOrder_editWritesEveryKey();
    void writeBack_textUnlessReadAsNumber_data();
    void writeBack_textUnlessReadAsNumber();
    void enterUnchanged_restoresMissingKeys_keepsOthersChanges();
    void leftUnchanged_writesNothingAndSaysNothing();
    void writeBack_keepsNotesAndOtherEntriesByteForByte();
    void pathList_endSurvivesWriteBack();
    void pathList_readAgain_leavesTheFileAlone();
    void damagedFile_listedButNeverWritten_data();
    void damagedFile_listedButNeverWritten();
    void oversizedFile_neitherListedNorWritten();
    void missingFile_emptyList_writesNothing();
    void operations_answerAsAnAppletWithoutData();
    void defaultFile_isTheProgramsSettingsFile();

private:
    // Depends on m_dir, so it can be called only between init() and cleanup(). MainApp uses
    // another name in this directory, so the two files do not collide.
    QString filePath() const { return m_dir->filePath(QStringLiteral("test.ini")); }
    void writeFile(const QByteArray &bytes);
    QByteArray readFile() const;
    // The lines of the file's group section, as written.
    QStringList generalLines() const;
    // Ends the edit with Return, which the tests treat differently from merely leaving a field:
    // Return on an unchanged field still restores missing keys, a bare editingFinished() does not.
    void finishEdit(const QString &key, const QString &text);

    std::unique_ptr<ShellFixture::WorkingDirectory> m_dir;
    std::unique_ptr<FakeAppletShell> m_shell;
    std::unique_ptr<Settings> m_settings;
};

void TestSettings::init()
{
    // The directory comes first because filePath() below is built from it. A failed check here
    // makes QtTest skip the test function.
    m_dir = std::make_unique<ShellFixture::WorkingDirectory>();
    QVERIFY(m_dir->isValid());
    m_shell = std::make_unique<FakeAppletShell>();
    m_settings = std::make_unique<Settings>();
    m_settings->setFilePath(filePath());
}

void TestSettings::cleanup()
{
    // Released in the reverse order of creation, so the shell and the directory outlive the widget
    // that uses them. Resetting an empty pointer does nothing, so this also works after init()
    // stopped halfway.
    m_settings.reset();
    m_shell.reset();
    m_dir.reset();
}

void TestSettings::writeFile(const QByteArray &bytes)
{
    // Replaces the whole content. The QFile closes at the end of the scope, which flushes the
    // bytes, so Settings and MainApp see them as soon as this returns. A failed open ends only
    // this helper; the calling test runs on, already marked as failed.
    QFile file(filePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray TestSettings::readFile() const
{
    QFile file(filePath());
    // A missing file and an empty one both give an empty array, so a test that has to tell them
    // apart asks QFile::exists() as well.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList TestSettings::generalLines() const
{
    const QString text = QString::fromUtf8(readFile());
    // QSettings writes a group that is really named General as [%General], because plain [General]
    // holds the keys without a group. That is why the keys here read "General/a".
    const int start = text.indexOf(QLatin1String("[%General]\n"));
    if (start < 0)
        return {};
    // 11 is the length of the header with its line break: ten characters from bracket to bracket
    // plus one. Blank lines are dropped, so "a=1\n\n[Other]\nx=1\n" becomes a=1, [Other], x=1
    // before the cut below.
    QStringList lines = text.mid(start + 11).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const auto next = std::find_if(lines.begin(), lines.end(),
                                   [](const QString &l) { return l.startsWith(QLatin1Char('[')); });
    // Cuts from the next section header on. Without another section, next is the end of the list
    // and nothing is erased.
    lines.erase(next, lines.end());
    return lines;
}

void TestSettings::finishEdit(const QString &key, const QString &text)
{
    QLineEdit *edit = m_settings->lineEdit(key);
    // An unlisted key gives a null field here; the message names the key, and the return keeps the
    // lines below from using the null pointer.
    QVERIFY2(edit, qPrintable(key));
    edit->setText(text);
    // what the user does: Enter in the field
    QTest::keyClick(edit, Qt::Key_Return);
}

void TestSettings::init_listsKeysInOrder_editWritesEveryKey()
{
    // The keys stand in reverse order on purpose: the list has to come out sorted, while the
    // write-back further down has to keep the order of the file.
    writeFile("[%General]\nb=x\na=1\n");
    QVERIFY(m_settings->init());
    QCOMPARE(m_settings->keys(), QStringList({"General/a", "General/b"}));

    // one row per key, label then line edit, in key order
    const QList<QLabel *> labels = m_settings->findChildren<QLabel *>();
    QStringList labelTexts;
    for (QLabel *label : labels)
        labelTexts << label->text();
    QCOMPARE(labelTexts, QStringList({"General/a", "General/b"}));
    QCOMPARE(m_settings->value(QStringLiteral("General/a")), QStringLiteral("1"));
    QCOMPARE(m_settings->value(QStringLiteral("General/b")), QStringLiteral("x"));
    // Asking for a key that is not in the list gives an empty text, not an error.
    QCOMPARE(m_settings->value(QStringLiteral("General/none")), QString());

    finishEdit(QStringLiteral("General/b"), QStringLiteral("y"));
    QCOMPARE(readFile(), QByteArray("[%General]\nb=y\na=1\n")); // in the order the file had

    // running init again rebuilds the list from the file as it is now
    writeFile("[%General]\nc=3\n");
    QVERIFY(m_settings->init());
    QCOMPARE(m_settings->keys(), QStringList({"General/c"}));
    // Counted without running the event loop in between, so the fields of the earlier list must be
    // gone as children by the time init() returns.
    QCOMPARE(m_settings->findChildren<QLineEdit *>().size(), 1);
    QVERIFY(m_shell->logs.isEmpty());
}

void TestSettings::writeBack_textUnlessReadAsNumber_data()
{
    // Each row holds the line as stored, the text the field must show, the text typed into it, the
    // line expected afterwards, and whether the input is refused with an error. In a refused row
    // the expected line equals the stored one.
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("refused");

    QTest::newRow("looks like a whole number, takes a number") << QByteArray("n=50") << "50"
                                                               << "60"
                                                               << "n=60" << false;
    QTest::newRow("looks like a whole number, takes text") << QByteArray("n=50") << "50"
                                                           << "fast"
                                                           << "n=fast" << false;
    QTest::newRow("text key holding 0 takes a path") << QByteArray("updater_path=0") << "0"
                                                     << "/opt/updater"
                                                     << "updater_path=/opt/updater" << false;
    // A comma separates list items in an INI file, so this text has to be quoted; bare 1,5 would
    // be read back as a list of two.
    QTest::newRow("looks like a number, takes any text") << QByteArray("d=2.5") << "2.5"
                                                         << "1,5"
                                                         << "d=\"1,5\"" << false;
    QTest::newRow("looks like a boolean, takes any word") << QByteArray("b=true") << "true"
                                                          << "yes"
                                                          << "b=yes" << false;
    // comm_timeout is the one key in this table that takes nothing but a whole number. The spaces
    // around the input are dropped, so " 80 " is written as 80, while "fast" and "2.5" in the next
    // rows leave 50 in the file.
    QTest::newRow("time-out is read as a whole number") << QByteArray("comm_timeout=50") << "50"
                                                        << " 80 "
                                                        << "comm_timeout=80" << false;
    QTest::newRow("time-out, text refused") << QByteArray("comm_timeout=50") << "50"
                                            << "fast"
                                            << "comm_timeout=50" << true;
    QTest::newRow("time-out, fraction refused") << QByteArray("comm_timeout=50") << "50"
                                                << "2.5"
                                                << "comm_timeout=50" << true;
    QTest::newRow("text") << QByteArray("t=hello") << "hello"
                          << "world"
                          << "t=world" << false;
    QTest::newRow("text may look like a number") << QByteArray("t=hello") << "hello"
                                                 << "42"
                                                 << "t=42" << false;
    QTest::newRow("text with a comma stays one text") << QByteArray("t=\"a,b\"") << "a,b"
                                                      << "c,d"
                                                      << "t=\"c,d\"" << false;
    // The stored form decides the written one. This value is stored unquoted and so is a list: the
    // input is split at its commas and written with ", " between the items. The quoted text in the
    // row above stays a single quoted text.
    QTest::newRow("list") << QByteArray("l=a, b") << "a, b"
                          << "a, b,c"
                          << "l=a, b, c" << false;
    QTest::newRow("bytes") << QByteArray("ba=@ByteArray(xy)") << "xy"
                           << "zz"
                           << "ba=@ByteArray(zz)" << false;
    // An empty field over a key without a value must stay @Invalid() and not turn into "k=", which
    // would be an empty text.
    QTest::newRow("no value, left empty") << QByteArray("k=@Invalid()") << ""
                                          << ""
                                          << "k=@Invalid()" << false;
    QTest::newRow("no value, filled in") << QByteArray("k=@Invalid()") << ""
                                         << "7"
                                         << "k=7" << false;
    QTest::newRow("directory named like a number") << QByteArray("_Path0=2024") << "2024"
                                                   << "/lab/runs"
                                                   << "_Path0=/lab/runs" << false;
    // A directory key without a value marks the end of the list, so emptying one writes
    // @Invalid(). An ordinary text key, as in the next row, becomes an empty text instead.
    QTest::newRow("directory emptied ends the list") << QByteArray("_Path0=/lab") << "/lab"
                                                     << ""
                                                     << "_Path0=@Invalid()" << false;
    QTest::newRow("text emptied stays text") << QByteArray("t=hello") << "hello"
                                             << ""
                                             << "t=" << false;
    // The field for such a value is read-only and empty, so the typed column is not used here; the
    // test edits the other key and checks that this line comes through unchanged.
    QTest::newRow("structure kept as stored") << QByteArray("sz=@Size(3 4)") << ""
                                              << ""
                                              << "sz=@Size(3 4)" << false;
}

void TestSettings::writeBack_textUnlessReadAsNumber()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(bool, refused);

    // The key name is whatever stands before the first equals sign: "comm_timeout=50" gives
    // "General/comm_timeout".
    const QString key =
            QStringLiteral("General/") + QString::fromLatin1(stored.left(stored.indexOf('=')));
    // The second key is a witness: it shows that writing one entry leaves its neighbour in place,
    // and it gives the read-only row something to edit.
    writeFile("[%General]\n" + stored + "\nzother=1\n");
    QVERIFY(m_settings->init());
    QLineEdit *edit = m_settings->lineEdit(key);
    QVERIFY(edit);
    QCOMPARE(edit->text(), shown);
    if (edit->isReadOnly()) {
        // a stored structure has no text to edit; the other keys are still written around it
        finishEdit(QStringLiteral("General/zother"), QStringLiteral("2"));
    } else {
        finishEdit(key, typed);
    }
    const QStringList lines = generalLines();
    QVERIFY2(lines.contains(written), qPrintable(lines.join(QLatin1Char('|'))));
    // zother=2 comes from the read-only branch above; in the other rows the neighbour must still
    // hold 1.
    QVERIFY2(lines.contains(QLatin1String("zother=1")) || lines.contains(QLatin1String("zother=2")),
             qPrintable(lines.join(QLatin1Char('|'))));
    QCOMPARE(m_shell->logTexts(LogType::Error).size(), refused ? 1 : 0);
    if (refused) {
        // the field goes back to what the file holds, and the log says why
        QCOMPARE(edit->text(), shown);
        QVERIFY(m_shell->logTexts(LogType::Error).first().contains(key));
    }

    // a second finished edit without change writes nothing new
    const QByteArray before = readFile();
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(readFile(), before);
}

void TestSettings::enterUnchanged_restoresMissingKeys_keepsOthersChanges()
{
    writeFile("[%General]\na=1\nb=x\n");
    QVERIFY(m_settings->init());

    // another program empties the file: Enter without a change writes every listed key again
    writeFile("");
    // No text is set first, so this is Return alone. The section header has to come back too,
    // since generalLines() returns nothing without it.
    QTest::keyClick(m_settings->lineEdit(QStringLiteral("General/b")), Qt::Key_Return);
    QCOMPARE(generalLines(), QStringList({"a=1", "b=x"}));

    // a value someone else changed after the list was built is not put back to the old one
    {
        // The inner block matters: QSettings writes its changes at the latest in its destructor,
        // so the 5 is on disk before the next edit starts.
        QSettings other(filePath(), QSettings::IniFormat);
        other.setValue(QStringLiteral("General/a"), 5);
    }
    finishEdit(QStringLiteral("General/b"), QStringLiteral("y"));
    // The list was built while a was 1 and its field was not touched, so a keeps the 5 from the
    // file and only b is written.
    QCOMPARE(generalLines(), QStringList({"a=5", "b=y"}));
}

void TestSettings::leftUnchanged_writesNothingAndSaysNothing()
{
    // a damaged file is said to be so once, when the list is built; leaving a field as it was
    // (as closing the window does) adds nothing
    const QByteArray damaged("[%General]\na=1\nthis is no setting\n");
    writeFile(damaged);
    QVERIFY(m_settings->init());
    QCOMPARE(m_shell->logTexts(LogType::Error).size(), 1);
    // Emits the signal without a key press, which is how a field reports that it lost the focus.
    // Return would take the restoring path instead.
    emit m_settings->lineEdit(QStringLiteral("General/a"))->editingFinished();
    QCOMPARE(readFile(), damaged);
    QCOMPARE(m_shell->logTexts(LogType::Error).size(), 1);

    // a sound file another program emptied meanwhile stays as that program left it
    writeFile("[%General]\na=1\nb=x\n");
    QVERIFY(m_settings->init());
    writeFile("");
    emit m_settings->lineEdit(QStringLiteral("General/b"))->editingFinished();
    QCOMPARE(readFile(), QByteArray());
    // Counts the messages of the whole test: the one from the damaged file is still there, and
    // neither the second init() nor leaving the field added another.
    QCOMPARE(m_shell->logs.size(), 1);
}

void TestSettings::writeBack_keepsNotesAndOtherEntriesByteForByte()
{
    // Holds what a rewrite through QSettings would lose or reformat: notes on their own lines and
    // behind a value, spaces around an equals sign, a blank line and a second section.
    const QByteArray notes = "; rig 3 -- ask Ana first\n[%General]\n# set by the lab\n"
                             "python_path = /usr/bin/python3\nupdater_path=0 ; none yet\n\n"
                             "[Other]\nx=1\n";
    writeFile(notes);
    QVERIFY(m_settings->init());
    finishEdit(QStringLiteral("General/updater_path"), QStringLiteral("/opt/updater"));
    QByteArray expected = notes;
    // The expectation is derived from the original bytes, so a change anywhere but in this one
    // value fails the comparison. The pattern includes the semicolon to show that the note behind
    // the value stays.
    expected.replace("updater_path=0 ;", "updater_path=/opt/updater ;");
    QCOMPARE(readFile(), expected);
    QVERIFY(m_shell->logs.isEmpty());
}

void TestSettings::pathList_endSurvivesWriteBack()
{
    // the program's own settings file and directory list, as the controller keeps them
    m_settings->setFilePath(QString());
    const QString first = m_dir->filePath(QStringLiteral("first"));
    const QString second = m_dir->filePath(QStringLiteral("second"));
    MainApp::addPath(first);
    // The working directory leads the list without being stored; the first added directory is
    // _Path0, as the check after init() shows.
    QCOMPARE(MainApp::paths(), QStringList({m_dir->path(), first}));
    // Reading the time-out for the first time also stores its default of 50. This has to happen
    // before init(), or there would be no comm_timeout field to edit below.
    QCOMPARE(MainApp::setting(QStringLiteral("comm_timeout")).toInt(), 50);

    QVERIFY(m_settings->init());
    QCOMPARE(m_settings->value(QStringLiteral("General/_Path0")), first);
    // _Path1 is the end mark at this moment, one past the last directory, and so its field is
    // empty.
    QCOMPARE(m_settings->value(QStringLiteral("General/_Path1")), QString());

    // a workspace saved elsewhere while the list is open adds a directory at the list's end
    MainApp::addPath(second);
    // The open list still shows _Path1 as empty although the file now holds the second directory
    // there. Saving the time-out must not write that stale empty field back, or the list would end
    // after the first directory.
    finishEdit(QStringLiteral("General/comm_timeout"), QStringLiteral("80"));
    QCOMPARE(MainApp::paths(), QStringList({m_dir->path(), first, second}));
    QCOMPARE(MainApp::setting(QStringLiteral("comm_timeout")).toInt(), 80);

    // the list's end is still there for the next directory
    const QString third = m_dir->filePath(QStringLiteral("third"));
    MainApp::addPath(third);
    QCOMPARE(MainApp::paths(), QStringList({m_dir->path(), first, second, third}));
    QVERIFY(m_shell->logs.isEmpty());
}

// The file as one version of it: a write replaces the file, so it gets another inode.
static quint64 fileVersion(const QString &path)
{
    // The word struct is needed because stat is also the name of the function; the braces start
    // all members at zero.
    struct stat info
    { };
    // Gives 0 when the file cannot be examined, which the caller checks for before comparing
    // versions. The encoded name is a temporary that lives until the call has returned.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? quint64(info.st_ino) : 0;
}

void TestSettings::pathList_readAgain_leavesTheFileAlone()
{
    // the first reading writes the list's end; reading again must not write it once more, or the
    // watcher of the working directory rebuilds the workspace menu, which reads the list again
    const QString path = m_dir->filePath(QStringLiteral("marovik.ini"));
    QCOMPARE(MainApp::paths(), QStringList({m_dir->path()}));
    const quint64 version = fileVersion(path);
    QVERIFY(version != 0);
    QCOMPARE(MainApp::paths(), QStringList({m_dir->path()}));
    // The first reading of a setting that is missing stores its default and so replaces the file;
    // the version is taken again afterwards, and the repeated readings below have to leave that
    // one in place.
    QCOMPARE(MainApp::setting(QStringLiteral("comm_timeout")).toInt(), 50);
    const quint64 withTimeout = fileVersion(path);
    QCOMPARE(MainApp::setting(QStringLiteral("comm_timeout")).toInt(), 50);
    QCOMPARE(MainApp::paths(), QStringList({m_dir->path()}));
    QCOMPARE(fileVersion(path), withTimeout);
    QVERIFY(withTimeout != version);

    // a key standing there without a value still gets its default when it has one
    writeFile("[%General]\npython_path=@Invalid()\n");
    m_settings->setFilePath(path);
    // QFile::rename() does not overwrite an existing file, so the old one has to go first.
    QFile::remove(path);
    QVERIFY(QFile::rename(filePath(), path));
    // The key exists but has no value, so testing for its presence alone would give an empty
    // result here; the default has to step in as well.
    QCOMPARE(MainApp::setting(QStringLiteral("python_path")).toString().isEmpty(), false);
}

void TestSettings::damagedFile_listedButNeverWritten_data()
{
    // Each row has the sound entry a=1 ahead of the damage, so the test can check that the
    // readable part is still listed. The reason is a piece of text that the logged error must
    // contain.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");

    QTest::newRow("unclosed section")
            << QByteArray("[%General]\na=1\n[Other\nb=2\n") << "unclosed section header";
    QTest::newRow("line without =")
            << QByteArray("[%General]\na=1\nthis is no setting\n") << "line 3";
    QTest::newRow("control character")
            << QByteArray("[%General]\na=1\nb=\x01\x02\n") << "control character";
    QTest::newRow("not UTF-8") << QByteArray("[%General]\na=1\nb=\xff\xfe\n") << "UTF-8";
    // The doubled backslashes put the escape sequences themselves into the file as text, unlike
    // the control character row, whose bytes stand in the file raw.
    QTest::newRow("unknown stored type")
            << QByteArray("[%General]\na=1\nb=@Variant(\\0\\0\\0\\x7f)\n") << "unknown type";
}

void TestSettings::damagedFile_listedButNeverWritten()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    writeFile(bytes);

    QVERIFY(m_settings->init());
    QStringList errors = m_shell->logTexts(LogType::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(reason), qPrintable(errors.first()));
    QVERIFY(errors.first().contains(QLatin1String("test.ini")));
    // what could be read is shown, but not for editing
    QLineEdit *edit = m_settings->lineEdit(QStringLiteral("General/a"));
    QVERIFY(edit);
    QCOMPARE(edit->text(), QStringLiteral("1"));
    QVERIFY(edit->isReadOnly());

    // Read-only stops the user, not setText(), so the field now differs from the file and the slot
    // has a change it must refuse to write.
    edit->setText(QStringLiteral("2"));
    m_settings->slot_le_editingFinished();
    QCOMPARE(readFile(), bytes);
    errors = m_shell->logTexts(LogType::Error);
    QCOMPARE(errors.size(), 2);
    // The first error came from building the list, the second from the refused write; the file has
    // kept its bytes in between.
    QVERIFY(errors.last().startsWith(QLatin1String("Settings not saved")));
}

void TestSettings::oversizedFile_neitherListedNorWritten()
{
    // a sound entry in front, the rest of it a hole far beyond any settings file
    writeFile("[%General]\na=1\n");
    // One byte past the limit, the smallest size that must be refused. Extending the file leaves
    // the entry at its front readable, so an empty list can only come from the size check.
    QVERIFY(QFile::resize(filePath(), FileLimit::MaxBytes + 1));
    QVERIFY(m_settings->init());
    QVERIFY(m_settings->keys().isEmpty());
    // The message spells the limit out as 16 MiB while the size is computed from MaxBytes, so a
    // change of that constant needs this text changed too.
    QCOMPARE(m_shell->logTexts(LogType::Error),
             QStringList {QStringLiteral("Settings file %1 not read: the file has %2 bytes, more "
                                         "than the 16 MiB such a file may have; nothing is listed "
                                         "or written back.")
                                  .arg(filePath())
                                  .arg(FileLimit::MaxBytes + 1)});
    m_settings->slot_le_editingFinished();
    QCOMPARE(QFileInfo(filePath()).size(), FileLimit::MaxBytes + 1);
    QVERIFY(readFile().startsWith("[%General]\na=1\n"));
}

void TestSettings::missingFile_emptyList_writesNothing()
{
    // A missing file is not an error: init() succeeds with an empty list, and neither it nor the
    // slot below creates the file or logs anything.
    QVERIFY(m_settings->init());
    QVERIFY(m_settings->keys().isEmpty());
    QVERIFY(m_settings->findChildren<QLineEdit *>().isEmpty());
    m_settings->slot_le_editingFinished();
    QVERIFY(!QFile::exists(filePath()));
    QVERIFY(m_shell->logs.isEmpty());
}

void TestSettings::operations_answerAsAnAppletWithoutData()
{
    writeFile("[%General]\na=1\n");
    QCOMPARE(m_settings->objectName(), QStringLiteral("Settings"));
    QCOMPARE(m_settings->windowTitle(), QStringLiteral("Settings"));
    QCOMPARE(m_settings->size(), QSize(310, 537));
    QVERIFY(m_settings->initialize());
    const QByteArray before = readFile();
    // Unknown and empty operation names alike answer false; the comparison at the end of the test
    // shows that none of these calls touched the file.
    for (const char *name : {"__", "Anything", ""})
        QCOMPARE(m_settings->run(QString::fromLatin1(name)), QVariant(false));
    QVERIFY(!m_settings->accessParameter(Applet::Read, QStringLiteral("a")));
    // Uses a key that does exist in the file, so the refusal does not come from a wrong name:
    // settings are changed through the fields, not through the applet interface.
    QVERIFY(!m_settings->set(QStringLiteral("General/a"), 2));
    QVERIFY(!m_settings->get(QStringLiteral("General/a")).isValid());
    QVERIFY(!m_settings->saveState().contains("General"));
    QCOMPARE(readFile(), before);
}

void TestSettings::defaultFile_isTheProgramsSettingsFile()
{
    // A separate object on which setFilePath() is not called, unlike the one made in init(), so it
    // shows the path Settings starts with.
    Settings settings;
    QCOMPARE(settings.filePath(), m_dir->filePath(QStringLiteral("marovik.ini")));
    MainApp::writeSetting(QStringLiteral("General"), QStringLiteral("python_path"),
                          QStringLiteral("/usr/bin/python3"));
    // opening the window reads the file as it is then
    settings.show();
    // Qt delivers the show event within show(), so the list is filled here without running the
    // event loop and without a call to init().
    QCOMPARE(settings.keys(), QStringList({"General/python_path"}));
    QCOMPARE(settings.value(QStringLiteral("General/python_path")),
             QStringLiteral("/usr/bin/python3"));
    MainApp::writeSetting(QStringLiteral("General"), QStringLiteral("comm_timeout"), 50);
    // Hiding and showing again has to read the file anew, which brings in the key written while
    // the window was open.
    settings.hide();
    settings.show();
    QCOMPARE(settings.keys(), QStringList({"General/comm_timeout", "General/python_path"}));
}

// Supplies main() with a QApplication, which has to exist before init() creates the first widget.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
