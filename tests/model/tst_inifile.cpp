// Covers the entry-by-entry writing of INI files: every line it does not change kept byte for byte,
// values QSettings reads back as they were set, and the file replaced in one step.
#include "filelimit.h"
#include "inifile.h"
#include "textfiles.h"

#include <QSettings>
#include <QSize>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using TextFiles::readFile;
using TextFiles::writeFile;

// Returns the number the file system gives the file at this path, or 0 when stat() fails. A file
// rewritten in place keeps its number, while one renamed over the path brings its own, so
// comparing two results tells the two ways of saving apart.
quint64 inode(const QString &path)
{
    // The word struct is needed because stat is also the name of the function called below; the
    // empty braces zero the fields.
    struct stat info
    { };
    // The encoded name is a temporary that lives until the end of this expression, so its pointer
    // stays valid throughout the stat() call.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? quint64(info.st_ino) : 0;
}

} // namespace

using Entries = QList<IniFile::Entry>;
// Lets the list travel in a QVariant, which is how Qt Test stores the cells of a data table and
// how QFETCH takes them out again. The macro specialises a global Qt template, so it stands
// outside the unnamed namespace and ahead of the first addColumn<Entries>().
Q_DECLARE_METATYPE(Entries)

class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs slots by name: the one ending in _data fills a table, and the slot without the
    // suffix then runs once for each row. Renaming one of the two without the other breaks the
    // pair.
    void update_changesOnlyItsEntries_data();
    void update_changesOnlyItsEntries();
    void update_valueReadsBackThroughQSettings_sameValueAgainChangesNothing_data();
    void update_valueReadsBackThroughQSettings_sameValueAgainChangesNothing();
    void update_structure_refusedTextUnchanged();
    void update_quoteNeverClosed_refusedTextUnchanged_data();
    void update_quoteNeverClosed_refusedTextUnchanged();
    void updateFile_replacesInOneStep_unchangedLeftAlone();
    void damage_namesTheFault_data();
    void damage_namesTheFault();
};

// Each row gives a text, the entries to write and the exact bytes expected afterwards. QSettings
// keeps keys without a group under [General], so a real group called General is spelled
// [%General]; the rows use both, and "General/a" must not land in the plain section.
void TestIniFile::update_changesOnlyItsEntries_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<QByteArray>("after");

    // An invalid QVariant stands for "no value" and is expected in the file as @Invalid().
    const QVariant none;
    // The new key goes right behind _Path0, the last entry of its section, and not behind the
    // stray line or the blank line that follow.
    QTest::newRow("end of the list after its last entry, notes and stray lines kept")
            << QByteArray("; rig 3, ask Ana first\n[%General]\n# workspaces\n_Path0=/lab/rig3\n"
                          "not a setting\n\n[Other]\n; kept\nx=1\n")
            << Entries {{"General/_Path1", none}}
            << QByteArray("; rig 3, ask Ana first\n[%General]\n# workspaces\n_Path0=/lab/rig3\n"
                          "_Path1=@Invalid()\nnot a setting\n\n[Other]\n; kept\nx=1\n");
    // Only the bytes from the first slash to the end of python3 change; the blanks around the
    // equals sign and the two before the note must survive.
    QTest::newRow("value replaced, blanks and trailing note kept")
            << QByteArray("[%General]\npython_path = /usr/bin/python3  ; the lab's\n")
            << Entries {{"General/python_path", "/opt/py"}}
            << QByteArray("[%General]\npython_path = /opt/py  ; the lab's\n");
    QTest::newRow("empty value filled")
            << QByteArray("[%General]\na=\nb=2\n") << Entries {{"General/a", 1}}
            << QByteArray("[%General]\na=1\nb=2\n");
    // The added line b=x takes CR LF as well, so the file does not end up with mixed line ends.
    QTest::newRow("CR LF line ends kept and used")
            << QByteArray("; note\r\n[%General]\r\na=1\r\n")
            << Entries {{"General/a", 2}, {"General/b", "x"}}
            << QByteArray("; note\r\n[%General]\r\na=2\r\nb=x\r\n");
    // The missing line end has to be added before the new key, or the result would be a=1b=2 on
    // one line.
    QTest::newRow("last line without a line end")
            << QByteArray("[%General]\na=1") << Entries {{"General/b", 2}}
            << QByteArray("[%General]\na=1\nb=2\n");
    // A trailing backslash carries the value on to the next line. The first line feed is used up
    // by that, so a second is needed to end the entry; with just one, b=1 would become part of the
    // value of a.
    QTest::newRow("last line ends in a backslash: an empty line ends it first")
            << QByteArray("[General]\na=x\\") << Entries {{"b", 1}}
            << QByteArray("[General]\na=x\\\n\nb=1\n");
    // The lone carriage return already there and the added line feed form one line end, which the
    // backslash swallows; the empty line then ends the entry. The new line uses a plain line feed.
    QTest::newRow("last line ends in a backslash and a carriage return")
            << QByteArray("[General]\na=x\\\r") << Entries {{"b", 1}}
            << QByteArray("[General]\na=x\\\r\n\nb=1\n");
    // The empty line that ends the carried-over entry also separates the new section, so no second
    // one is expected before the header.
    QTest::newRow("last line ends in a backslash and a carriage return, section added")
            << QByteArray("[x]\na=x\\\r") << Entries {{"b", 1}}
            << QByteArray("[x]\na=x\\\r\n\n[General]\nb=1\n");
    // Two backslashes are one escaped backslash and carry nothing over, so a single line feed is
    // enough here.
    QTest::newRow("last line ends in an escaped backslash")
            << QByteArray("[General]\na=x\\\\") << Entries {{"b", 1}}
            << QByteArray("[General]\na=x\\\\\nb=1\n");
    // The old value runs from "one" through "two" on the next line. Replacing just the first line
    // would leave "two" behind as a stray line.
    QTest::newRow("value carried over two lines replaced whole")
            << QByteArray("[%General]\na=one\\\ntwo\nb=2\n") << Entries {{"General/a", 3}}
            << QByteArray("[%General]\na=3\nb=2\n");
    // The section has no live entry to follow, so the key is placed directly under its header,
    // ahead of the note.
    QTest::newRow("commented-out key and same key of another section untouched")
            << QByteArray("[Other]\n_Path0=/x\n[%General]\n;_Path0=/old\n")
            << Entries {{"General/_Path0", "/y"}}
            << QByteArray("[Other]\n_Path0=/x\n[%General]\n_Path0=/y\n;_Path0=/old\n");
    // The unfinished note line is ended first, then an empty line sets off the new section. The
    // keys stay in the order b, a and are not sorted.
    QTest::newRow("missing section added at the end, in the order given")
            << QByteArray("; only a note") << Entries {{"General/b", 2}, {"General/a", 1}}
            << QByteArray("; only a note\n\n[%General]\nb=2\na=1\n");
    // With an empty text there is nothing to separate from, so the header comes first without an
    // empty line above it.
    QTest::newRow("keys without a group in [General]")
            << QByteArray() << Entries {{"comm_timeout", 50}, {"ignore_version", false}}
            << QByteArray("[General]\ncomm_timeout=50\nignore_version=false\n");
    // The lines above the first header count as the group-less section: a is changed there and c
    // is added there, with no [General] header created.
    QTest::newRow("keys before any section header have no group")
            << QByteArray("a=1\n[x]\nb=2\n") << Entries {{"a", 5}, {"c", 6}}
            << QByteArray("a=5\nc=6\n[x]\nb=2\n");
    // Both entries name the same line, so the result has one a=3 and no second line for the key.
    QTest::newRow("a key written twice: the later value")
            << QByteArray("[%General]\na=1\n") << Entries {{"General/a", 2}, {"General/a", 3}}
            << QByteArray("[%General]\na=3\n");
    // The key x/y/z belongs to section x\y with the name z. The z under [x] is the key x/z and
    // must stay 1.
    QTest::newRow("key under a section of two levels")
            << QByteArray("[x\\y]\nz=1\n[x]\nz=1\n") << Entries {{"x/y/z", 2}}
            << QByteArray("[x\\y]\nz=2\n[x]\nz=1\n");
    // The key is matched by its decoded name but keeps its spelling in the file: %E9 stays escaped
    // and the raw UTF-8 bytes stay raw. The plain "naive" is a different key.
    QTest::newRow("key spelled with escapes, and beyond ASCII as it stands")
            << QByteArray("[%General]\nr%E9sum%E9=1\nna\xc3\xafve=1\nnaive=1\n")
            << Entries {{QString::fromUtf8("General/r\xc3\xa9sum\xc3\xa9"), 2},
                        {QString::fromUtf8("General/na\xc3\xafve"), 3}}
            << QByteArray("[%General]\nr%E9sum%E9=2\nna\xc3\xafve=3\nnaive=1\n");
    // Keys are compared without the blanks around them, so the indented line counts too, and its
    // own blanks are kept.
    QTest::newRow("a key on several lines: each takes the value")
            << QByteArray("[General]\na=1\nb=1\n a = 1\n") << Entries {{"a", 2}}
            << QByteArray("[General]\na=2\nb=1\n a = 2\n");
    // A line end inside quotes belongs to the value, while a quote after a semicolon opens
    // nothing. Mixing these up would hide b or c inside a value and add them again at the end.
    QTest::newRow("quoted value over two lines, and quotes in notes: the keys after them found")
            << QByteArray("[General]\na=\"one\ntwo\"\n; it's \"x\nb=1 ; say \"hi\nc=1\n")
            << Entries {{"b", 2}, {"c", 2}}
            << QByteArray("[General]\na=\"one\ntwo\"\n; it's \"x\nb=2 ; say \"hi\nc=2\n");
    // The three bytes of the mark must not keep the header behind them from being recognised. A
    // backslash in a key is the slash of the QSettings name, so sub\key is General/sub/key.
    QTest::newRow("UTF-8 mark and subkeys") << QByteArray("\xef\xbb\xbf[%General]\nsub\\key=1\n")
                                            << Entries {{"General/sub/key", 2}}
                                            << QByteArray("\xef\xbb\xbf[%General]\nsub\\key=2\n");
}

// update() edits the text in place, so it gets a copy of the row's input; comparing whole texts
// also catches changes to lines that no entry names.
void TestIniFile::update_changesOnlyItsEntries()
{
    QFETCH(QByteArray, before);
    QFETCH(Entries, entries);
    QFETCH(QByteArray, after);
    QByteArray text = before;
    QString error;
    QVERIFY2(IniFile::update(&text, entries, &error), qPrintable(error));
    QCOMPARE(text, after);
}

void TestIniFile::update_valueReadsBackThroughQSettings_sameValueAgainChangesNothing_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("plain") << QVariant("/usr/bin/python3");
    QTest::newRow("empty") << QVariant(QString(""));
    // An unquoted comma would make QSettings read a list of two strings.
    QTest::newRow("comma") << QVariant("C:/Program Files, old/updater.exe");
    QTest::newRow("blanks around") << QVariant("  padded  ");
    QTest::newRow("quotes and backslashes") << QVariant("say \"hi\" C:\\temp\\");
    QTest::newRow("separators") << QVariant("a;b=c");
    // A leading @ introduces the special notations of QSettings, so this string must be escaped to
    // come back as text and not as "no value".
    QTest::newRow("starts with @") << QVariant("@Invalid()");
    QTest::newRow("line ends and tab") << QVariant("one\ntwo\r\tthree");
    // QSettings reads as many hex digits after \x as follow, so the control character written as
    // \x1 directly before a9 would come back as one different character.
    QTest::newRow("control then hex digit") << QVariant(QString("x") + QChar(1) + "a9");
    // QSettings drops it as a byte order mark where it follows an escape at the value's start
    QTest::newRow("U+FEFF after a leading escape")
            << QVariant(QString(QChar(1)) + QChar(0xFEFF) + QStringLiteral("3"));
    QTest::newRow("U+FEFF after a leading quote")
            << QVariant(QStringLiteral("\"") + QChar(0xFEFF) + QStringLiteral("a\" said"));
    QTest::newRow("accents and emoji") << QVariant(QString::fromUtf8("Prüfstand \xf0\x9f\x94\xa7"));
    QTest::newRow("whole number") << QVariant(50);
    QTest::newRow("boolean") << QVariant(false);
    QTest::newRow("real") << QVariant(0.125);
    QTest::newRow("no value") << QVariant();
    // The closing parenthesis inside the data must not be taken for the end of the @ByteArray(...)
    // notation, and the byte 0xff is not valid UTF-8 by itself.
    QTest::newRow("bytes") << QVariant(QByteArray("a\x01\xff)b"));
    QTest::newRow("list") << QVariant(QStringList {"a", "b, c", "@d"});
    // The empty last item is easily lost, which would bring the list back one item shorter.
    QTest::newRow("list ending in an empty item") << QVariant(QStringList {"a", ""});
    QTest::newRow("list of empty items") << QVariant(QStringList {"", "", ""});
}

void TestIniFile::update_valueReadsBackThroughQSettings_sameValueAgainChangesNothing()
{
    QFETCH(QVariant, value);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.ini"));
    // once as a new entry, once over an existing one
    for (const QByteArray &start :
         {QByteArray("[%General]\nz=1\n"), QByteArray("[%General]\nk=old\n")}) {
        writeFile(path, start);
        QString error;
        QVERIFY2(IniFile::updateFile(path, {{"General/k", value}}, &error), qPrintable(error));
        const QSettings file(path, QSettings::IniFormat);
        QCOMPARE(file.status(), QSettings::NoError);
        const QVariant read = file.value(QStringLiteral("General/k"));
        // An INI file holds text, so 50 and false come back as the strings "50" and "false"; plain
        // values are therefore compared as strings, and lists and byte arrays by their own types.
        // No value must stay invalid rather than become an empty string.
        if (!value.isValid())
            QVERIFY(!read.isValid());
        else if (value.typeId() == QMetaType::QStringList)
            QCOMPARE(read.toStringList(), value.toStringList());
        else if (value.typeId() == QMetaType::QByteArray)
            QCOMPARE(read.toByteArray(), value.toByteArray());
        else
            QCOMPARE(read.toString(), value.toString());
        // The first start text holds a neighbouring entry, which must still be readable; the
        // second has none to check.
        if (start.contains("z=1"))
            QCOMPARE(file.value(QStringLiteral("General/z")).toString(), QStringLiteral("1"));
        // the program writes its options at every end: the same value leaves the file as it is
        const QByteArray written = readFile(path);
        QVERIFY2(IniFile::updateFile(path, {{"General/k", value}}, &error), qPrintable(error));
        QCOMPARE(readFile(path), written);
    }
}

void TestIniFile::update_structure_refusedTextUnchanged()
{
    QByteArray text("[%General]\na=1\n");
    QString error;
    // The number alone could be written, but a QSize has no accepted form. One refused entry
    // refuses the whole call, so General/b must not appear either.
    QVERIFY(!IniFile::update(&text, {{"General/b", 2}, {"General/size", QSize(3, 4)}}, &error));
    QCOMPARE(text, QByteArray("[%General]\na=1\n"));
    QVERIFY2(error.contains(QLatin1String("General/size")), qPrintable(error));
}

void TestIniFile::update_quoteNeverClosed_refusedTextUnchanged_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<QString>("reason");
    // QSettings reads all from the open quote on as one value: an option added at the end would
    // be added again at every save, and a value written over that line would take the user's
    // lines after it into itself
    const QByteArray open("[General]\ncomm_timeout=50\nspec_path=\"C:/specs\n; the lab's\nx=1\n");
    // Even comm_timeout, which stands before the open quote, is not written: the call is refused
    // as a whole.
    QTest::newRow("key added after it")
            << open << Entries {{"comm_timeout", 60}, {"flash_end_word", ""}}
            << "line 3 opens a quote that is never closed";
    QTest::newRow("its own key written")
            << open << Entries {{"spec_path", "/x"}} << "line 3 opens a quote that is never closed";
    QTest::newRow("after a quoted value over two lines")
            << QByteArray("[General]\na=\"one\ntwo\"\nb=say \"hi\n") << Entries {{"c", 1}}
            << "line 4 opens a quote";
}

void TestIniFile::update_quoteNeverClosed_refusedTextUnchanged()
{
    QFETCH(QByteArray, text);
    QFETCH(Entries, entries);
    QFETCH(QString, reason);
    const QByteArray before = text;
    QString error;
    QVERIFY(!IniFile::update(&text, entries, &error));
    QCOMPARE(text, before);
    QVERIFY2(error.contains(reason), qPrintable(error));
}

void TestIniFile::updateFile_replacesInOneStep_unchangedLeftAlone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("marovik.ini"));
    QString error;
    // The file does not exist yet, so this call has to create it along with its section.
    QVERIFY(IniFile::updateFile(path, {{"General/_Path0", QVariant()}}, &error));
    QCOMPARE(readFile(path), QByteArray("[%General]\n_Path0=@Invalid()\n"));

    const quint64 first = inode(path);
    QVERIFY(IniFile::updateFile(path, {{"General/_Path0", QVariant()}}, &error));
    // Writing the same value must not replace the file at all, which equal contents alone would
    // not show.
    QCOMPARE(inode(path), first);
    QVERIFY(IniFile::updateFile(path, {{"General/_Path0", "/lab"}}, &error));
    QVERIFY(inode(path) != first);
    // Hidden files are listed too, so a temporary file left behind by the replacement would show
    // up here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {"marovik.ini"});

    // a file that cannot be written stays as it was
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // The result is kept and not checked at once: a failing check returns from the slot, and the
    // directory would stay read-only and could not be cleaned up.
    const bool refused = !IniFile::updateFile(path, {{"General/_Path1", "/x"}}, &error);
    QFile::setPermissions(dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Root may write despite the permission bits, so the refusal can be expected just for other
    // users.
    if (::geteuid() != 0) {
        QVERIFY(refused);
        QVERIFY(!error.isEmpty());
        QCOMPARE(readFile(path), QByteArray("[%General]\n_Path0=/lab\n"));
    }
}

// An empty reason means the file must be found sound; otherwise the reason is a part of the
// message that must appear in it.
void TestIniFile::damage_namesTheFault_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::newRow("sound, with notes") << QByteArray("; n\n# m\n[General]\na=1\n") << QString();
    QTest::newRow("sound, notes among the entries")
            << QByteArray("[General]\na=1\n# m\n; n\nb=2\n") << QString();
    // ';' ends an entry, and so the header
    QTest::newRow("header cut short") << QByteArray("[General]\na=1\n[x;y]\nb=2\n")
                                      << "INI format";
    QTest::newRow("line without =") << QByteArray("[General]\na=1\ngarbage\n") << "line 3";
    QTest::newRow("unclosed section") << QByteArray("[General\na=1\n") << "unclosed section";
    QTest::newRow("not UTF-8") << QByteArray("[General]\na=\xff\n") << "UTF-8";
    QTest::newRow("control character") << QByteArray("[General]\na=\x01\n") << "control character";
    QTest::newRow("sound, marked as UTF-8")
            << QByteArray("\xef\xbb\xbf[General]\na=1\n") << QString();
    QTest::newRow("sound, a value written as none")
            << QByteArray("[General]\na= @Invalid() \nb=2\n") << QString();
    QTest::newRow("quote never closed")
            << QByteArray("[General]\na=1\nb=\"open\nc=2\n") << "line 3 opens a quote";
    QTest::newRow("sound, quotes in notes")
            << QByteArray("[General]\n; it's \"x\nb=1 ; say \"hi\nc=\"a, b\"\n") << QString();
    // The data of @Variant begins with a four-byte type number, here 127, and the message must
    // name that as the fault.
    QTest::newRow("value of an unknown type")
            << QByteArray("[General]\na=1\n[x]\nb=@Variant(\\0\\0\\0\\x7f)\n")
            << "unknown type";
    QTest::newRow("value of an unknown type, quoted")
            << QByteArray("[General]\na=\"@Variant(\\0\\0\\0\\x7f)\"\n") << "unknown type";
    // taken off as QString::trimmed() takes off blanks: the line is a header
    QTest::newRow("header between no-break spaces, then a stray line")
            << QByteArray("\xc2\xa0[General\xc2\xa0\na=1\nstray\n") << "line 1 is an unclosed";
    // Filled up to exactly one byte over the limit: the text starts with 14 bytes, and MaxBytes +
    // 1 - 14 more are appended.
    QByteArray large("[General]\na=1\n");
    large.append(FileLimit::MaxBytes + 1 - large.size(), 'x');
    QTest::newRow("larger than any INI file of the program's") << large << "more than the 16 MiB";
}

void TestIniFile::damage_namesTheFault()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("options.ini"));
    // A file that does not exist yet is not damaged.
    QCOMPARE(IniFile::damage(path), QString());
    writeFile(path, bytes);
    const QString found = IniFile::damage(path);
    if (reason.isEmpty())
        QCOMPARE(found, QString());
    else
        QVERIFY2(found.contains(reason), qPrintable(found));
    // the same with the file opened by the caller, whose values were read already
    const std::unique_ptr<QSettings> settings = IniFile::open(path, nullptr);
    if (settings) {
        for (const QString &key : settings->allKeys())
            settings->value(key);
        QCOMPARE(IniFile::damage(path, *settings), found);
    }
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
