// Covers the controller's files in a temporary working directory: "options.ini", the settings
// file and its directory list, workspace files (save, load, autoload, damaged files, the pulse
// generator left alone) and the state file.
#include "controlboard.h"
#include "filelimit.h"
#include "htmltextitemdelegate.h"
#include "loglist.h"
#include "logs.h"
#include "logtype.h"
#include "mainapp.h"
#include "mainwindow.h"
#include "scriptedprompter.h"
#include "scriptrunner.h"
#include "settings.h"
#include "settingspath.h"
#include "shellfixture.h"
#include "textfiles.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QLockFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <dlfcn.h>
#include <mutex>
#include <unistd.h>

using namespace ShellFixture;

namespace {

// A disk that a busy machine keeps busy: while held, syncing a file of the given directory to it
// (Qt syncs a saved file with fdatasync before it gives it its name, so the file has none yet)
// waits until the test lets it go, or until heldMs have passed. With a text, only a file that holds
// it waits: two files written to the same directory are told apart by what they hold.
class SlowDisk
{
public:
    // This is longer than the five seconds the QTRY_ macros wait by default, so a test that polls
    // waiting() sees the sync held before the hold can run out by itself.
    static constexpr int HeldSyncMs = 10000;

    // The fdatasync below is a plain C function that no object can be passed to, so it and the
    // tests meet at this one instance. C++ makes the first construction of a local static
    // thread-safe, which matters because a sync can come from another thread than the test's.
    static SlowDisk &instance()
    {
        static SlowDisk disk;
        return disk;
    }

    // The directory must exist: its canonical path is kept because sync() compares it with the
    // name the kernel reports, in which symbolic links are resolved. m_outwaited starts again at
    // zero for each hold, while m_waiting is left alone, since it belongs to the threads that are
    // inside sync() at the moment.
    void hold(const QString &directory, const QByteArray &holding = QByteArray(),
              int heldMs = HeldSyncMs)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_directory = QFileInfo(directory).canonicalFilePath();
        m_holding = holding;
        m_heldMs = heldMs;
        m_held = true;
        m_outwaited = 0;
    }
    // Wakes the syncs that wait and lets later ones pass until the next hold(). Calling it twice
    // does no harm, and the tests rely on that: a scope guard releases the disk again after the
    // test has done so itself.
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_held = false;
        }
        // Notified after the lock is given up, so that a woken thread does not run straight into a
        // mutex that is still taken.
        m_changed.notify_all();
    }
    // syncs that wait now
    int waiting() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_waiting;
    }
    // syncs that waited until their time ran out: someone waited for the disk
    int outwaited() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_outwaited;
    }

    // Runs on the thread that syncs and blocks it there. A sync is held only if a hold is on, the
    // file lies directly in the held directory and it contains the wanted text; otherwise the call
    // returns at once.
    void sync(int fd)
    {
        char target[4096];
        // On Linux the link under /proc/self/fd names the open file's directory even when the file
        // has no name yet; the made-up last part is dropped by path() below. readlink writes no
        // terminating zero, so the length it returns is passed on to fromLocal8Bit.
        const ssize_t length = ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd))
                                                  .constData(),
                                          target, sizeof target - 1);
        const QString file =
                length > 0 ? QString::fromLocal8Bit(target, int(length)) : QString();
        std::unique_lock<std::mutex> lock(m_mutex);
        // The cheap tests come first, so the file is read only when a hold is on and the directory
        // fits. path() is the direct parent, so files in subdirectories pass. If readlink failed,
        // the name is empty and its path cannot equal an absolute directory.
        if (!m_held || QFileInfo(file).path() != m_directory || !holds(fd, m_holding))
            return;
        ++m_waiting;
        // wait_for gives the mutex back while it sleeps, so the test can still call waiting(),
        // outwaited() and release(). It returns the predicate's value: true after a release, false
        // when the time ran out with the disk still held, and only the latter counts as outwaited.
        if (!m_changed.wait_for(lock, std::chrono::milliseconds(m_heldMs),
                                [this] { return !m_held; }))
            ++m_outwaited;
        --m_waiting;
    }

private:
    // pread reads from offset 0 without moving the file position the writer uses. Only the first
    // 64 KiB are searched, and a file that cannot be read counts as not holding the text, so its
    // sync is not held.
    static bool holds(int fd, const QByteArray &text)
    {
        if (text.isEmpty())
            return true;
        QByteArray bytes(64 * 1024, '\0');
        const ssize_t length = ::pread(fd, bytes.data(), size_t(bytes.size()), 0);
        return length > 0 && bytes.left(length).contains(text);
    }

    // Mutable so that the const counters can lock it. It guards all the members below, which the
    // test's thread and the syncing threads share.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    // The wait in sync() ends early only when this turns false, so it must change under the mutex
    // and be followed by a notify.
    bool m_held = false;
    QString m_directory;
    QByteArray m_holding;
    int m_heldMs = HeldSyncMs;
    int m_waiting = 0;
    int m_outwaited = 0;
};

} // namespace

// A definition in the program itself is found before the C library's when shared libraries are
// linked at start, so Qt's own calls to fdatasync land here. The real call follows the wait and
// its result is returned, so callers still see genuine disk errors.
extern "C" int fdatasync(int fd)
{
    using Sync = int (*)(int);
    // RTLD_NEXT looks for the symbol after this object in the search order, which gives the C
    // library's function. Calling fdatasync by its name here would call this function again
    // without end.
    static const Sync real = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fdatasync"));
    SlowDisk::instance().sync(fd);
    return real(fd);
}

namespace {

using TextFiles::readFile;
using TextFiles::writeFile;

// Reads the recorded signal_log emissions, whose first argument is the type and whose second is
// the text, and returns the texts of one type in the order they were emitted. The spy must exist
// before the action under test, because it records nothing from earlier.
QStringList logLines(const QSignalSpy &spy, int type)
{
    QStringList lines;
    for (const QList<QVariant> &entry : spy)
        if (entry.at(0).toInt() == type)
            lines << entry.at(1).toString();
    return lines;
}

QStringList warnings(const QSignalSpy &spy)
{
    return logLines(spy, LogType::Warning);
}

// Line 1 of a state file made from the hex digits of the geometry the window writes.
using GeometryLine = QByteArray (*)(const QByteArray &hex);

} // namespace

// The macro specialises a Qt template and so has to stand outside any namespace, which is why the
// unnamed namespace is closed just before it. Without it the function pointer could not be a
// column of a test table.
Q_DECLARE_METATYPE(GeometryLine)

class TestMainAppFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void options_firstRun_writesDefaults();
    void options_fileOverlaysKnownKeysOnly();
    void options_missingKeyAsked_isWrittenAtShutdown();
    void setting_missingKey_isWrittenWithItsDefault_data();
    void setting_missingKey_isWrittenWithItsDefault();
    void settingsWindow_afterStart_listsEverySettingToEdit_data();
    void settingsWindow_afterStart_listsEverySettingToEdit();
    void paths_emptyDirectory_isWorkingDirectoryAlone();
    void addPath_fillsTheFirstFreeIndexOnce();
    void paths_endAtAMissingOrEmptyEntry_data();
    void paths_endAtAMissingOrEmptyEntry();
    void startup_settingsFileWithNotes_keptByteForByte();
    void options_unreadableLine_keptInPlace_changesSaved_data();
    void options_unreadableLine_keptInPlace_changesSaved();
    void options_unreadableValue_replacedOnceTheProgramSetsIt();
    void options_quoteNeverClosed_fileLeftAsItIs_saidInTheLog();
    void settings_quoteNeverClosed_saidOnceAtStart_data();
    void settings_quoteNeverClosed_saidOnceAtStart();
    void iniFileOverTheCap_neitherReadNorWritten_data();
    void iniFileOverTheCap_neitherReadNorWritten();
    void startup_removesLeftoversOfKilledSaves_onlyOurOwn();

    void saveWorkspace_offersActiveFirst_writesChosenBlocksInTableOrder();
    void saveWorkspace_cancelled_writesNothing();
    void saveWorkspace_typedWithoutExtension_replacesAFileOnlyWhenAsked_data();
    void saveWorkspace_typedWithoutExtension_replacesAFileOnlyWhenAsked();
    void loadWorkspace_roundTrip_blocksInAnyOrder();
    void loadWorkspace_damagedFiles_loadWhatIsWhole_data();
    void loadWorkspace_damagedFiles_loadWhatIsWhole();
    void loadWorkspace_whileConnected_neverSwitchesTheGenerator();
    void autoload_loadsMarkedFilesOfEveryDirectoryInOrder();
    void autoload_damagedFile_listedWithLogClear();
    void loadWorkspace_oversizedFile_refusedEverywhere();

    void saveState_oneLinePerApplet_restoreBringsWindowsBack();
    void disconnect_diskSlowToTakeTheStateFile_endsAtOnce_fileFollows();
    void disconnect_stateFileCannotBeWritten_errorLineNamesFileAndReason();
    void shutdown_diskSlowToTakeTheStateFile_endsOnceItIsWritten();
    void restoreState_withoutBoard_warnsAndChangesNothing();
    void restoreState_oversizedFile_refusedWithALogLine();
    void restoreState_damagedGeometry_passedOverWithALogLine_data();
    void restoreState_damagedGeometry_passedOverWithALogLine();
    void restoreState_placeNoWindowHas_windowKeptWithALogLine_data();
    void restoreState_placeNoWindowHas_windowKeptWithALogLine();

private:
    void startController();
    QString blockOf(const QString &applet);

    // Deleted last in cleanup(), because the controller still writes its files there while it
    // shuts down.
    std::unique_ptr<WorkingDirectory> m_dir;
    std::unique_ptr<ScriptedPrompter> m_prompter;
};

// Qt Test calls this before every test function and every data row, so each row gets its own
// directory. The controller is only fetched, not started: tests first put their files and signal
// spies in place and then call startController() themselves.
void TestMainAppFiles::init()
{
    m_dir = std::make_unique<WorkingDirectory>();
    QVERIFY(m_dir->isValid());
    m_prompter = std::make_unique<ScriptedPrompter>();
    mainApp = MainApp::instance();
}

// Runs after every row, also after tests that have already called shutdown() and after those that
// never started the controller, so shutdown() has to bear both. It comes first because it may
// still write files and ask questions, for which directory and prompter must be there.
void TestMainAppFiles::cleanup()
{
    mainApp->shutdown();
    m_prompter.reset();
    m_dir.reset();
}

// The applet table has to be set before init(), and init() has to succeed before start(). A failed
// QVERIFY leaves only this helper, not the test that called it: the test is marked as failed but
// runs on with a controller that was not started.
void TestMainAppFiles::startController()
{
    mainApp->setAppletSlots(testTable());
    QVERIFY(mainApp->init());
    mainApp->start();
}

// The directory holds no options.ini, so the values checked first are the built-in defaults;
// shutdown() then has to write them out.
void TestMainAppFiles::options_firstRun_writesDefaults()
{
    startController();
    QCOMPARE(mainApp->option(QStringLiteral("comm_timeout")).toInt(), 50);
    QCOMPARE(mainApp->option(QStringLiteral("python_path")).toString(), QString("python3"));
    QCOMPARE(mainApp->option(QStringLiteral("ignore_version")).toBool(), false);
    mainApp->shutdown();

    // The whole file is compared: the keys stand in alphabetical order, and an option whose
    // default is empty is written as its key and an equals sign. The updater's path is asked of
    // the program, so the test does not fix its value.
    const QByteArray expected = "[General]\ncomm_timeout=50\nflash_end_word=\nignore_version=false\n"
                                "python_path=python3\nscript_path=\nspec_path=\nupdater_path=" +
            MainApp::defaultUpdaterPath().toUtf8() + "\n";
    QCOMPARE(readFile(m_dir->filePath(QStringLiteral("options.ini"))), expected);
    // written in one step: no scratch file is left beside it
    QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral("options.ini*")}, QDir::Files),
             QStringList {"options.ini"});
}

void TestMainAppFiles::options_fileOverlaysKnownKeysOnly()
{
    // The file differs from the defaults in three known options, has one key the program does not
    // know and lacks python_path. The first are to be used, the unknown key only kept, and the
    // missing one filled from its default.
    writeFile(m_dir->filePath(QStringLiteral("options.ini")),
              "; bench 2 keeps its own time-out\n[General]\nignore_version=true\n"
              "comm_timeout=70\nextra=kept\nflash_end_word=0xA5A5F00D\n");
    startController();
    QCOMPARE(mainApp->option(QStringLiteral("ignore_version")).toBool(), true);
    // the firmware window's end-of-image word is set in the file only
    QCOMPARE(mainApp->option(QStringLiteral("flash_end_word")).toString(),
             QString("0xA5A5F00D"));
    QCOMPARE(mainApp->option(QStringLiteral("comm_timeout")).toInt(), 70);
    QCOMPARE(mainApp->option(QStringLiteral("python_path")).toString(), QString("python3"));
    // Only this option is changed by the program, so after shutdown every other value read from
    // the file must be the one the user wrote.
    mainApp->setOption(QStringLiteral("ignore_version"), false);
    mainApp->shutdown();

    // Opened after shutdown(), so QSettings parses what was really saved. Options are read without
    // a group, because QSettings keeps keys that have no group in the section [General].
    QSettings file(m_dir->filePath(QStringLiteral("options.ini")), QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("extra")).toString(), QString("kept"));
    QCOMPARE(file.value(QStringLiteral("ignore_version")).toString(), QString("false"));
    QCOMPARE(file.value(QStringLiteral("comm_timeout")).toInt(), 70);
    QCOMPARE(file.value(QStringLiteral("flash_end_word")).toString(), QString("0xA5A5F00D"));
    // the user's note stays where it was
    QVERIFY(readFile(m_dir->filePath(QStringLiteral("options.ini")))
                    .startsWith("; bench 2 keeps its own time-out\n[General]\n"));
}

// Asking for an unknown option returns an invalid value but also registers the key. The file then
// holds it without a value, which QSettings reports as contained yet not valid.
void TestMainAppFiles::options_missingKeyAsked_isWrittenAtShutdown()
{
    startController();
    QVERIFY(!mainApp->option(QStringLiteral("never_set")).isValid());
    mainApp->shutdown();
    QSettings file(m_dir->filePath(QStringLiteral("options.ini")), QSettings::IniFormat);
    QVERIFY(file.contains(QStringLiteral("never_set")));
    QVERIFY(!file.value(QStringLiteral("never_set")).isValid());
}

void TestMainAppFiles::setting_missingKey_isWrittenWithItsDefault_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("python") << "python_path" << QVariant(QStringLiteral("python3"));
    QTest::newRow("updater") << "updater_path" << QVariant(MainApp::defaultUpdaterPath());
    QTest::newRow("time-out") << "comm_timeout" << QVariant(50);
}

// Works without startController(): the settings functions are static and need neither init() nor
// start(). Reading a key the file lacks returns its default and writes that default to the file in
// the same call.
void TestMainAppFiles::setting_missingKey_isWrittenWithItsDefault()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QCOMPARE(MainApp::setting(key).toString(), value.toString());
    QCOMPARE(settingsFilePath(), m_dir->filePath(QStringLiteral("marovik.ini")));
    QSettings file(settingsFilePath(), QSettings::IniFormat);
    // Settings live under a group that is itself called General. QSettings writes that group as
    // [%General], since plain [General] stands for keys without a group; this is why the texts for
    // marovik.ini in these tests say [%General] and those for options.ini say [General].
    QCOMPARE(file.value(QStringLiteral("General/") + key).toString(), value.toString());

    // A value written explicitly must win over the default that the read above has just stored,
    // and the next read must see it at once.
    MainApp::writeSetting(QStringLiteral("General"), key, QStringLiteral("/opt/other"));
    QCOMPARE(MainApp::setting(key).toString(), QString("/opt/other"));
}

void TestMainAppFiles::settingsWindow_afterStart_listsEverySettingToEdit_data()
{
    QTest::addColumn<QByteArray>("text"); // empty: no settings file yet
    QTest::addColumn<QString>("interpreter");
    QTest::newRow("first start") << QByteArray() << "python3";
    QTest::newRow("the user's interpreter")
            << QByteArray("[%General]\npython_path=/opt/py/bin/python3\n") << "/opt/py/bin/python3";
}

// The settings window lists what the file holds: after the start it holds the interpreter, the
// updater and the time-out, the user's values kept, so they are edited there from the first
// start on, and what is edited there is what the program uses.
void TestMainAppFiles::settingsWindow_afterStart_listsEverySettingToEdit()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, interpreter);
    // The file has to be there before the start, because the start fills in the missing settings
    // and must leave the user's interpreter alone.
    if (!text.isEmpty())
        writeFile(settingsFilePath(), text);
    startController();
    // keys reach only a window on the screen
    Settings window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.value(QStringLiteral("General/python_path")), interpreter);
    QCOMPARE(window.value(QStringLiteral("General/updater_path")), MainApp::defaultUpdaterPath());
    QCOMPARE(window.value(QStringLiteral("General/comm_timeout")), QStringLiteral("50"));
    // No row lists a directory, so this entry can only be the value-less end of the directory list
    // that the start writes. It gives the user a line in which to enter the first directory.
    QVERIFY(window.keys().contains(QStringLiteral("General/_Path0")));

    // setText() alone emits no returnPressed or editingFinished, so the Return key is what submits
    // the text as a user would.
    for (const char *key : {"python_path", "updater_path"}) {
        QLineEdit *edit = window.lineEdit(QStringLiteral("General/") + QLatin1String(key));
        QVERIFY(edit);
        edit->setText(QStringLiteral("/opt/lab/") + QLatin1String(key));
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // The typed values are read back through the program's own functions rather than from the
    // window. The text typed for python_path, for example, must be what ScriptRunner would start.
    QCOMPARE(ScriptRunner::interpreter(), QStringLiteral("/opt/lab/python_path"));
    QCOMPARE(MainApp::setting(QStringLiteral("updater_path")).toString(),
             QStringLiteral("/opt/lab/updater_path"));
}

// The working directory comes first without being stored. Asking for the list also writes its end,
// _Path0 without a value, so the file changes although the call looks like a pure read.
void TestMainAppFiles::paths_emptyDirectory_isWorkingDirectoryAlone()
{
    QCOMPARE(MainApp::paths(), QStringList {QDir::currentPath()});
    QSettings file(settingsFilePath(), QSettings::IniFormat);
    QVERIFY(file.contains(QStringLiteral("General/_Path0")));
    QVERIFY(!file.value(QStringLiteral("General/_Path0")).isValid());
}

// Traced: /data/one goes to _Path0 and /data/two to _Path1; the second /data/one and the working
// directory are already listed and add nothing; /data/One goes to _Path2, because names are
// compared with regard to case. With the working directory in front that makes four entries.
void TestMainAppFiles::addPath_fillsTheFirstFreeIndexOnce()
{
    MainApp::addPath(QStringLiteral("/data/one"));
    MainApp::addPath(QStringLiteral("/data/two"));
    MainApp::addPath(QStringLiteral("/data/one"));
    MainApp::addPath(QDir::currentPath());
    MainApp::addPath(QStringLiteral("/data/One")); // another directory on this file system
    QCOMPARE(MainApp::paths(),
             QStringList({QDir::currentPath(), "/data/one", "/data/two", "/data/One"}));
    QSettings file(settingsFilePath(), QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("General/_Path1")).toString(), QString("/data/two"));
}

// In each row entries stand behind the gap, and they must not be listed: the list ends at the
// first index that is missing, empty or without a value. nextKey is that index, where the next
// directory is to be stored.
void TestMainAppFiles::paths_endAtAMissingOrEmptyEntry_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("nextKey");
    QTest::newRow("no value at 1")
            << QByteArray("[%General]\n_Path0=/a\n_Path1=@Invalid()\n_Path2=/c\n")
            << QStringList {"/a"} << "_Path1";
    QTest::newRow("missing 1") << QByteArray("[%General]\n_Path0=/a\n_Path2=/c\n")
                               << QStringList {"/a"} << "_Path1";
    // The list ends at index 0 already, so the working directory at _Path1 is not reached and a
    // new directory takes _Path0.
    QTest::newRow("empty 0, the working directory after it")
            << QByteArray("[%General]\n_Path0=\n_Path1=.\n") << QStringList() << "_Path0";
}

void TestMainAppFiles::paths_endAtAMissingOrEmptyEntry()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, listed);
    QFETCH(QString, nextKey);
    writeFile(settingsFilePath(), text);
    // The working directory is expected in front of the stored entries even when the file gives
    // none.
    QCOMPARE(MainApp::paths(), QStringList {QDir::currentPath()} + listed);
    MainApp::addPath(QStringLiteral("/new"));
    QSettings file(settingsFilePath(), QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("General/") + nextKey).toString(), QString("/new"));
}

void TestMainAppFiles::startup_settingsFileWithNotes_keptByteForByte()
{
    // a hand-kept file whose directory list has no end entry yet
    const QByteArray notes = "; rig 3: ask Ana before changing\n[%General]\n"
                             "# the rig's workspaces\n_Path0=/lab/rig3\n"
                             "not a setting, but the user's line\n\n[Lab]\n; kept too\nbench=3\n";
    // Written before the start, since it is the start that adds to this file. The notes, the blank
    // line, the stray line and the second section are what a plain rewrite through QSettings would
    // lose or reorder.
    writeFile(settingsFilePath(), notes);
    startController();
    QCOMPARE(MainApp::paths(), QStringList({m_dir->path(), "/lab/rig3"}));
    mainApp->shutdown();

    // only the list's end and the settings with a default are added, after the last entry;
    // every other byte is as it was
    QByteArray expected = notes;
    // The stray line is the first thing after _Path0, the last entry of [%General], so its
    // position is where the additions belong. They are expected in a fixed order: the list's end
    // first, then interpreter, updater and time-out.
    expected.insert(expected.indexOf("not a setting"),
                    "_Path1=@Invalid()\npython_path=python3\nupdater_path=" +
                            MainApp::defaultUpdaterPath().toUtf8() + "\ncomm_timeout=50\n");
    QCOMPARE(readFile(settingsFilePath()), expected);
}

// Each row damages the file in another way but leaves comm_timeout=70 readable. The reason column
// is only a part of the expected warning, so the rest of its wording may change.
void TestMainAppFiles::options_unreadableLine_keptInPlace_changesSaved_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("reason");
    // where the options the file lacks go: after its last entry of [General]
    QTest::addColumn<QByteArray>("insertAfter");
    QTest::newRow("a stray line among the user's keys")
            << QByteArray("[General]\ncomm_timeout=70\nextra_key=42\nthis is no option\n"
                          "spec_path=/lab/specs\n")
            << "line 4" << QByteArray("spec_path=/lab/specs\n");
    // From the broken header on, the lines no longer belong to [General], so the new options have
    // to go before it, after extra_key=42.
    QTest::newRow("unclosed section header")
            << QByteArray("[General]\ncomm_timeout=70\nextra_key=42\n[Other\nx=1\n")
            << "unclosed section" << QByteArray("extra_key=42\n");
    // The byte 0xfc on its own is not valid UTF-8. The literal is split after it because a hex
    // escape takes every hex digit that follows, and the f of the next part would be read as one.
    QTest::newRow("not UTF-8 in a key of the user's")
            << QByteArray("[General]\ncomm_timeout=70\nrig=Pr\xfc"
                          "fstand\n")
            << "UTF-8"
            << QByteArray("rig=Pr\xfc"
                          "fstand\n");
    // The backslashes are doubled so that the file holds the escapes as text, the way QSettings
    // writes them, and not the bytes they stand for. The program does not set this option here, so
    // the unreadable line has to stay.
    QTest::newRow("an option's value of an unknown type")
            << QByteArray("[General]\ncomm_timeout=70\n"
                          "flash_end_word=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x5junk)\n"
                          "spec_path=/lab/specs\n")
            << "unknown type" << QByteArray("spec_path=/lab/specs\n");
}

void TestMainAppFiles::options_unreadableLine_keptInPlace_changesSaved()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, reason);
    QFETCH(QByteArray, insertAfter);
    const QString path = m_dir->filePath(QStringLiteral("options.ini"));
    writeFile(path, before);

    // The spy has to be in place before the start, because that is when the file is read and the
    // warning is given.
    QSignalSpy spy(mainApp, &MainApp::signal_log);
    startController();
    // named where the user looks, as a warning: the file is the user's and nothing is lost
    QVERIFY(logLines(spy, LogType::Error).isEmpty());
    const QStringList named = warnings(spy).filter(QStringLiteral("options.ini"));
    QCOMPARE(named.size(), 1);
    QVERIFY2(named.first().contains(reason), qPrintable(named.first()));
    // what could be read is used, and the file is not touched at start
    QCOMPARE(mainApp->option(QStringLiteral("comm_timeout")).toInt(), 70);
    QCOMPARE(readFile(path), before);

    // a change is saved, and every line of the file stays byte for byte: nothing is set aside
    mainApp->setOption(QStringLiteral("ignore_version"), true);
    mainApp->shutdown();
    const QByteArray after = readFile(path);
    // the options the file lacked go in one block after its last entry of [General]
    const qsizetype at = before.indexOf(insertAfter) + insertAfter.size();
    // The saved file is taken apart at the insertion point: it must begin with all that stood
    // before that point and end with all that stood after it. For the unclosed section it begins
    // with the lines up to extra_key=42 and ends with "[Other" and "x=1".
    QVERIFY2(after.size() > before.size() && after.startsWith(before.left(at)) &&
                     after.endsWith(before.mid(at)),
             after.constData());
    // whole lines, the first of them at the block's start
    const QByteArray added = '\n' + after.mid(at, after.size() - before.size());
    QVERIFY2(added.contains("\nignore_version=true\n") && added.contains("\nupdater_path="),
             added.constData());
    // Neither a scratch file nor a copy of the damaged file may remain beside it.
    QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral("options.ini*")}, QDir::Files),
             QStringList {"options.ini"});
    // Reading the result with QSettings shows that the new lines are not only present but take
    // effect, in spite of the damage around them.
    const QSettings file(path, QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("ignore_version")).toString(), QString("true"));
    QCOMPARE(file.value(QStringLiteral("comm_timeout")).toInt(), 70);
}

void TestMainAppFiles::options_quoteNeverClosed_fileLeftAsItIs_saidInTheLog()
{
    // QSettings reads everything after the open quote as its value: options added after it would
    // be lost, and added again at every end of the program
    const QString path = m_dir->filePath(QStringLiteral("options.ini"));
    // The quote opens on the fourth line, counting the note and the section header, and that is
    // the number both messages must name. comm_timeout stands before it and is therefore still
    // read.
    const QByteArray before("; bench 2\n[General]\ncomm_timeout=70\nspec_path=\"C:/specs\n"
                            "; the lab's notes\nrig=3\n");
    writeFile(path, before);
    QSignalSpy spy(mainApp, &MainApp::signal_log);
    startController();
    QCOMPARE(mainApp->option(QStringLiteral("comm_timeout")).toInt(), 70);
    const QStringList named = warnings(spy).filter(QStringLiteral("options.ini"));
    QCOMPARE(named.size(), 1);
    QVERIFY2(named.first().contains(QStringLiteral("line 4 opens a quote")),
             qPrintable(named.first()));

    // There has to be a change to save, so that shutdown() is made to refuse it: the file stays as
    // it was and the loss is reported.
    mainApp->setOption(QStringLiteral("ignore_version"), true);
    mainApp->shutdown();
    QCOMPARE(readFile(path), before);
    // The same damage is a warning at start, when nothing is lost yet, and an error at the end,
    // when the changed option could not be saved.
    const QStringList notSaved =
            logLines(spy, LogType::Error).filter(QStringLiteral("options.ini"));
    QCOMPARE(notSaved.size(), 1);
    QVERIFY2(notSaved.first().contains(QStringLiteral("line 4 opens a quote")),
             qPrintable(notSaved.first()));
}

// Only the first row stops the program from writing. The other two are there to show that a
// properly closed quote and a stray line neither raise the message nor block writing.
void TestMainAppFiles::settings_quoteNeverClosed_saidOnceAtStart_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("damage"); // empty: nothing to say
    // QSettings reads the rest of the file as the value of the line that opens the quote, so
    // every setting the program writes after it is refused
    QTest::newRow("quote never closed")
            << QByteArray("; rig 3\n[%General]\n_Path0=/lab/rig3\n"
                          "python_path=\"/opt/py/bin/python3\nupdater_path=/opt/up\n")
            << "line 4 opens a quote that is never closed";
    QTest::newRow("quoted value closed")
            << QByteArray("[%General]\npython_path=\"/opt/py 3/python3\"\n") << QString();
    QTest::newRow("a stray line, still written")
            << QByteArray("[%General]\nnot a setting\n_Path0=/lab/rig3\n") << QString();
}

void TestMainAppFiles::settings_quoteNeverClosed_saidOnceAtStart()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, damage);
    // Unlike the options file, this one is written during the run as well, so the damage has to be
    // reported at the start and not only at the end.
    writeFile(settingsFilePath(), text);
    QSignalSpy spy(mainApp, &MainApp::signal_log);
    startController();
    // what the program writes meanwhile: the directory list's end, a typed updater, a directory
    MainApp::writeSetting(QStringLiteral("General"), QStringLiteral("updater_path"),
                          QStringLiteral("/opt/up2"));
    // With the entries the start adds, this is one of several refused writes. The message is
    // expected once all the same, not once for each write.
    MainApp::addPath(QStringLiteral("/lab/rig4"));
    mainApp->shutdown();

    QVERIFY(warnings(spy).filter(QStringLiteral("marovik.ini")).isEmpty());
    // an error: listed whether or not Log is ticked, since the user must mend the file
    const QStringList named =
            logLines(spy, LogType::Error).filter(QStringLiteral("marovik.ini"));
    // For the harmless rows the silence must not mean that writing was given up, so the typed
    // updater is looked for in the file.
    if (damage.isEmpty()) {
        QCOMPARE(named, QStringList());
        QVERIFY(readFile(settingsFilePath()).contains("updater_path=/opt/up2"));
        return;
    }
    // once, where the user looks: which file, which line, and what it costs
    QCOMPARE(named,
             QStringList {QStringLiteral("Settings file %1 is damaged (%2): settings are not "
                                         "saved until it is fixed")
                                  .arg(QDir::toNativeSeparators(settingsFilePath()), damage)});
    // The refused writes must leave no trace, not even a part of one.
    QCOMPARE(readFile(settingsFilePath()), text);
}

// The counterpart to the rows above, in which an unreadable value is kept: once the program sets
// the option itself, its new value takes the place of the bad line.
void TestMainAppFiles::options_unreadableValue_replacedOnceTheProgramSetsIt()
{
    const QString path = m_dir->filePath(QStringLiteral("options.ini"));
    writeFile(path,
              "[General]\nflash_end_word=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x5junk)\n"
              "comm_timeout=70\n");
    startController();
    // the default serves meanwhile: the firmware window writes its own end-of-image word
    QCOMPARE(mainApp->option(QStringLiteral("flash_end_word")).toString(), QString());
    mainApp->setOption(QStringLiteral("flash_end_word"), QStringLiteral("0xA5A5F00D"));
    mainApp->shutdown();
    // The new value stands where the old line stood, before comm_timeout, and is not added at the
    // end.
    QVERIFY2(readFile(path).startsWith("[General]\nflash_end_word=0xA5A5F00D\ncomm_timeout=70\n"),
             readFile(path).constData());
}

// Both files go through the same test. They differ in the word the message begins with and in
// which of the values checked below the file would have changed.
void TestMainAppFiles::iniFileOverTheCap_neitherReadNorWritten_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("options") << "options.ini" << "Options file"
                             << QByteArray("[General]\ncomm_timeout=70\n");
    QTest::newRow("settings") << "marovik.ini" << "Settings file"
                              << QByteArray("[%General]\n_Path0=/lab/rig3\npython_path=/opt/py\n");
}

void TestMainAppFiles::iniFileOverTheCap_neitherReadNorWritten()
{
    QFETCH(QString, name);
    QFETCH(QString, what);
    QFETCH(QByteArray, text);
    // a sound file in front, the rest of it a hole far beyond any INI file of the program's
    const QString path = m_dir->filePath(name);
    writeFile(path, text);
    // Growing a file this way fills it with zero bytes, which take no disk space on file systems
    // that support holes. One byte over the limit is the smallest size that must be refused.
    QVERIFY(QFile::resize(path, FileLimit::MaxBytes + 1));
    QSignalSpy spy(mainApp, &MainApp::signal_log);

    startController();
    QCOMPARE(logLines(spy, LogType::Error),
             QStringList {QStringLiteral("%1 %2 not read: the file has %3 bytes, more than the 16 "
                                         "MiB such a file may have; the program runs on its "
                                         "defaults and does not write to the file")
                                  .arg(what, path)
                                  .arg(FileLimit::MaxBytes + 1)});
    // Had the start of the file been read, the options row would give 70 here, and the settings
    // row would list /lab/rig3 and name /opt/py. The defaults show that the size was checked
    // before any of the content was used.
    QCOMPARE(mainApp->option(QStringLiteral("comm_timeout")).toInt(), 50);
    QCOMPARE(MainApp::paths(), QStringList {m_dir->path()});
    QCOMPARE(MainApp::setting(QStringLiteral("python_path")).toString(), QString("python3"));

    // what the program would write meanwhile, and at the end, leaves the file as it was
    mainApp->setOption(QStringLiteral("ignore_version"), true);
    MainApp::addPath(QStringLiteral("/lab/rig4"));
    MainApp::writeSetting(QStringLiteral("General"), QStringLiteral("updater_path"),
                          QStringLiteral("/opt/up"));
    // Drops the error given at start, so that what is compared after shutdown() was said by
    // shutdown() alone.
    spy.clear();
    mainApp->shutdown();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.size(), FileLimit::MaxBytes + 1);
    // The content is checked in two pieces: first the original text, then the remainder, which
    // must still consist of zero bytes only. The size alone would not show a change made in place.
    QCOMPARE(file.read(text.size()), text);
    const QByteArray rest = file.readAll();
    QCOMPARE(rest.count('\0'), rest.size());
    QCOMPARE(QDir(m_dir->path()).entryList({name + QLatin1Char('*')}, QDir::Files),
             QStringList {name});
    // The settings are written when they change, the options at the end of the program, so a
    // message at shutdown is expected for the options file only.
    if (name == QLatin1String("options.ini"))
        QCOMPARE(logLines(spy, LogType::Error),
                 QStringList {QStringLiteral("Options not saved to %1: it was not read at start "
                                             "(the file has %2 bytes, more than the 16 MiB such "
                                             "a file may have), so it is left as it is")
                                      .arg(path)
                                      .arg(FileLimit::MaxBytes + 1)});
}

void TestMainAppFiles::startup_removesLeftoversOfKilledSaves_onlyOurOwn()
{
    // Qt's temporary files add a dot and six random letters to a name. The second name carries two
    // such endings and has to be recognised as well.
    const QStringList leftovers {"options.ini.bolJJd", "options.ini.EgLPIh.hGtXkJ",
                                 "marovik.ini.PNoAjS", "Marovik.state.tcpqmN"};
    // These names come close to the pattern without being a leftover: six letters that form a
    // word, six characters with digits among them, another file's name in front, or a lock file's
    // name before the ending. A rule that looked at the length alone would delete a user's backup.
    const QStringList kept {"options.ini.backup", "options.ini.Backup",     "options.ini.bak",
                            "options.ini.ab12Cd", "options.ini.damaged",    "my.options.ini.zmqDyy",
                            "notes.txt.quOjMU",   "options.ini.lock.RLMIcY"};
    // An hour ago, because age is what tells a leftover from a save in progress:
    // options.ini.YfAMwe below has the same form of name but a fresh time, and must stay.
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    for (const QString &name : leftovers + kept) {
        writeFile(m_dir->filePath(name), QByteArray(4096, 'x'));
        QFile file(m_dir->filePath(name));
        // setFileTime() works only on an open file. ReadWrite opens it without cutting off its
        // content.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    // a save of another copy of the program, under way right now
    writeFile(m_dir->filePath(QStringLiteral("options.ini.YfAMwe")), "[General]\n");

    // the lock of a killed save names a process that is gone; the held one a live process
    QProcess gone;
    // The program true ends at once. Waiting until it has finished ensures that its process number
    // belongs to no running process when the lock is examined.
    gone.start(QStringLiteral("true"), {});
    QVERIFY(gone.waitForStarted());
    // Has to be read before the process finishes, since QProcess returns 0 afterwards.
    const qint64 goneId = gone.processId();
    QVERIFY(gone.waitForFinished());
    QByteArray lock;
    {
        // A real lock is taken so that the forged one has the format and the host details of the
        // Qt in use. It has to be read while held, because leaving the block releases the lock and
        // removes its file.
        QLockFile own(m_dir->filePath(QStringLiteral("own.lock")));
        QVERIFY(own.tryLock(0));
        lock = readFile(m_dir->filePath(QStringLiteral("own.lock")));
    }
    // The first line of a QLockFile is the process number. Only that line is replaced and the rest
    // kept, so the lock looks like one from this machine whose owner has died.
    lock = QByteArray::number(goneId) + lock.mid(lock.indexOf('\n'));
    writeFile(m_dir->filePath(QStringLiteral("marovik.ini.lock")), lock);
    QLockFile held(m_dir->filePath(QStringLiteral("options.ini.lock")));
    // Held by this test's own process, which is alive, so the start may not remove it. The
    // argument 0 means that tryLock does not wait.
    QVERIFY(held.tryLock(0));

    startController();
    QStringList present = QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : leftovers)
        QVERIFY2(!present.contains(name), qPrintable(name));
    for (const QString &name : kept + QStringList {"options.ini.YfAMwe", "options.ini.lock"})
        QVERIFY2(present.contains(name), qPrintable(name));
    QVERIFY(!present.contains(QStringLiteral("marovik.ini.lock")));
    held.unlock();
}

// Builds the text a workspace file holds for one applet, from the applet's present values.
// saveState() ends with a line feed of its own, so an empty line stands before the closing brace,
// as in the files saveWorkspace() writes.
QString TestMainAppFiles::blockOf(const QString &applet)
{
    return applet + QStringLiteral("\n{\n") + QString::fromLatin1(testApplet(applet)->saveState()) +
            QStringLiteral("\n}\n");
}

void TestMainAppFiles::saveWorkspace_offersActiveFirst_writesChosenBlocksInTableOrder()
{
    startController();
    ShellTestApplet *k847 = testApplet(QStringLiteral("SpiK847"));
    ShellTestApplet *raw = testApplet(QStringLiteral("SpiRaw"));
    raw->showWindow();
    mainApp->mainWindow()->mdiArea()->setActiveSubWindow(
            qobject_cast<QMdiSubWindow *>(raw->container()));
    // Guards the premise of the test: without an active SpiRaw window the order and the tick
    // expected below would mean nothing.
    QCOMPARE(mainApp->mainWindow()->activeSubWindowWidget(), raw);
    k847->reg.setFieldValue(QStringLiteral("REG01[]"), 0x9);
    k847->freq.setValue(2500);
    raw->freq.setValue(0.25);

    QDir().mkdir(QStringLiteral("work"));
    const QString path = m_dir->filePath(QStringLiteral("work/bench.brixel"));
    // Answers are queued before the call, because the dialogs run inside saveWorkspace(). SpiRaw
    // is chosen first on purpose: the file must nevertheless hold SpiK847 first, as the applet
    // table does.
    m_prompter->answerChoice({QStringLiteral("SpiRaw"), QStringLiteral("SpiK847")});
    m_prompter->answerFile(path);
    mainApp->saveWorkspace();

    QCOMPARE(m_prompter->asked.size(), 2);
    QCOMPARE(m_prompter->asked.first().kind, QString("choose"));
    QCOMPARE(m_prompter->asked.first().title, QString("Select windows save..."));
    // The active window is moved to the front and is the only one ticked; the others follow in
    // table order.
    QCOMPARE(m_prompter->asked.first().text,
             QString("SpiRaw=1|Logs|Settings|SpiK847|SpiK846|SpiK844"));
    QCOMPARE(m_prompter->asked.first().details, QString("0"));
    QCOMPARE(m_prompter->asked.last().title, QString("Save workspace"));
    QCOMPARE(m_prompter->asked.last().text, QString("Files (*.brixel)"));
    // Each value stands twice, once with its name and once alone on the next line. The register
    // value 0x9 becomes 0b1001 and the frequency 0.25 becomes 0.250000.
    QCOMPARE(QString::fromLatin1(readFile(path)),
             QStringLiteral("SpiK847\n{\nREG01:0b1001\n0b1001\nNXTFreqVal:2500.000000\n"
                            "2500.000000\nNXTPulse:0.000000\n0.000000\n\n}\n"
                            "SpiRaw\n{\nREG01:0b0000\n0b0000\nNXTFreqVal:0.250000\n0.250000\n"
                            "NXTPulse:0.000000\n0.000000\n\n}\n"));
    // Saving also adds the file's directory to the directory list, in which the program looks for
    // workspaces at start.
    QVERIFY(MainApp::paths().contains(m_dir->filePath(QStringLiteral("work"))));
}

// Goes through the three ways of giving up: cancelling the choice, confirming it with nothing
// ticked, and leaving the file dialog without a name.
void TestMainAppFiles::saveWorkspace_cancelled_writesNothing()
{
    startController();
    const QString path = m_dir->filePath(QStringLiteral("kept.brixel"));
    writeFile(path, "old contents\n");
    // The false stands for Cancel, so the ticked name that comes with it must be ignored.
    m_prompter->answerChoice({QStringLiteral("SpiK847")}, false);
    mainApp->saveWorkspace(); // the choice is cancelled
    m_prompter->answerChoice({});
    mainApp->saveWorkspace(); // nothing chosen
    m_prompter->answerChoice({QStringLiteral("SpiK847")});
    m_prompter->answerFile(QString());
    mainApp->saveWorkspace(); // no file chosen
    QCOMPARE(readFile(path), QByteArray("old contents\n"));
    // A save that was given up may not add a directory to the list either.
    QCOMPARE(MainApp::paths(), QStringList {QDir::currentPath()});
}

void TestMainAppFiles::saveWorkspace_typedWithoutExtension_replacesAFileOnlyWhenAsked_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("replace") << int(Prompter::Yes) << true;
    QTest::newRow("keep") << int(Prompter::No) << false;
}

void TestMainAppFiles::saveWorkspace_typedWithoutExtension_replacesAFileOnlyWhenAsked()
{
    QFETCH(int, answer);
    QFETCH(bool, replaced);
    startController();
    // the dialog asked about "kept" only: the file the extension leads to is asked about here
    const QString path = m_dir->filePath(QStringLiteral("kept.brixel"));
    writeFile(path, "old contents\n");
    m_prompter->answerChoice({QStringLiteral("SpiK847")});
    // The user types "kept", and the extension .brixel added by the program leads to a file that
    // exists already.
    m_prompter->answerFile(m_dir->filePath(QStringLiteral("kept")));
    m_prompter->answerButton(answer);
    mainApp->saveWorkspace();
    // Three prompts: the choice of windows, the file dialog and the question about replacing.
    QCOMPARE(m_prompter->asked.size(), 3);
    QCOMPARE(m_prompter->asked.last().kind, QString("question"));
    QCOMPARE(m_prompter->asked.last().title, QString("Save workspace"));
    QCOMPARE(m_prompter->asked.last().text,
             QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(path));
    QCOMPARE(readFile(path) != "old contents\n", replaced);
    // With either answer, no file may appear under the name as typed, without its extension.
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("kept"))));
}

void TestMainAppFiles::loadWorkspace_roundTrip_blocksInAnyOrder()
{
    startController();
    ShellTestApplet *k847 = testApplet(QStringLiteral("SpiK847"));
    ShellTestApplet *k846 = testApplet(QStringLiteral("SpiK846"));
    k847->reg.setFieldValue(QStringLiteral("REG01[IMOT]"), 5);
    k847->freq.setValue(1234.5);
    // With six fixed decimals this value would be saved as 0.000000, so the round trip also shows
    // that very small numbers survive it.
    k846->freq.setValue(3e-9);
    // Both blocks are taken now, while the applets hold the values that are to come back. The loop
    // overwrites those values before each load.
    const QString first = blockOf(QStringLiteral("SpiK847"));
    const QString second = blockOf(QStringLiteral("SpiK846"));

    for (const QString &text : {first + second, second + first}) {
        // Other values are set before each pass; otherwise a load that did nothing would pass
        // unnoticed.
        k847->reg.setFieldValue(QStringLiteral("REG01[]"), 0);
        k847->freq.setValue(1);
        k846->freq.setValue(1);
        writeFile(m_dir->filePath(QStringLiteral("round.brixel")), text.toLatin1());
        m_prompter->answerFile(m_dir->filePath(QStringLiteral("round.brixel")));
        // An empty path makes loadWorkspace() ask for the file, which is why an answer is queued
        // just before.
        mainApp->loadWorkspace(QString());
        QCOMPARE(m_prompter->asked.last().title, QString("Load workspace"));
        QCOMPARE(k847->reg.fieldValue(QStringLiteral("REG01[IMOT]")), 5u);
        QCOMPARE(k847->freq.value(), 1234.5);
        QCOMPARE(k846->freq.value(), 3e-9);
    }
}

// The numbers are the two applets' frequencies after loading. The test sets both to 1 beforehand,
// so 1.0 means that nothing was loaded into that applet. The %1 in the messages is replaced by the
// file's path.
void TestMainAppFiles::loadWorkspace_damagedFiles_loadWhatIsWhole_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("k847");
    QTest::addColumn<double>("k846");
    QTest::addColumn<QStringList>("log");
    QTest::newRow("truncated in the second block")
            << QByteArray("SpiK847\n{\nNXTFreqVal:10\n}\nSpiK846\n{\nNXTFreqVal:20\n") << 10.0
            << 1.0
            << QStringList {"Workspace %1 ends inside the block of \"SpiK846\"; that block was "
                            "not loaded"};
    QTest::newRow("unknown applet skipped")
            << QByteArray("Gone\n{\nNXTFreqVal:30\n}\nSpiK846\n{\nNXTFreqVal:20\n}\n") << 1.0
            << 20.0 << QStringList {"Workspace %1: no applet named \"Gone\", block skipped"};
    // "Note:" and 993 letters make 998 bytes, so the brace is the 999th. A brace at the end of a
    // longer line must not close the block, even for a reader that takes lines in pieces of that
    // size; the frequency after it is still loaded.
    QTest::newRow("long line with a brace where a 999-byte piece ends")
            << QByteArray("SpiK847\n{\nNote:" + QByteArray(993, 'x') + "}\nNXTFreqVal:10\n}\n")
            << 10.0 << 1.0 << QStringList();
    QTest::newRow("last line without line feed")
            << QByteArray("SpiK846\n{\nNXTFreqVal:20\n}") << 1.0 << 20.0 << QStringList();

    // files that give no block at all are said once; one that gives any block is not
    const QStringList noBlock {"Workspace %1 holds no workspace block; nothing was loaded"};
    // With the carriage return, "SpiK847\r" is no applet's name and "{\r" no opening brace, so no
    // block is recognised and no unknown applet is reported.
    QTest::newRow("CRLF names and braces match nothing")
            << QByteArray("SpiK847\r\n{\r\nNXTFreqVal:10\r\n}\r\n") << 1.0 << 1.0 << noBlock;
    QByteArray noise(4096, '\0');
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    QRandomGenerator random(47);
    for (char &byte : noise)
        byte = char(random.bounded(256));
    QTest::newRow("random bytes") << noise << 1.0 << 1.0 << noBlock;
    QTest::newRow("the marker line alone") << QByteArray("@autoload\n") << 1.0 << 1.0 << noBlock;
    QTest::newRow("empty file") << QByteArray() << 1.0 << 1.0 << noBlock;
    // The skipped block is already named in a message, so the general one about a file without
    // blocks is not expected on top.
    QTest::newRow("only an unknown applet's block")
            << QByteArray("@autoload\nGone\n{\nNXTFreqVal:30\n}\n") << 1.0 << 1.0
            << QStringList {"Workspace %1: no applet named \"Gone\", block skipped"};
    QTest::newRow("only a block cut short")
            << QByteArray("SpiK847\n{\nNXTFreqVal:10\n") << 1.0 << 1.0
            << QStringList {"Workspace %1 ends inside the block of \"SpiK847\"; that block was "
                            "not loaded"};
    QTest::newRow("marked file with one block")
            << QByteArray("@autoload\nSpiK847\n{\nNXTFreqVal:10\n}\n") << 10.0 << 1.0
            << QStringList();
}

void TestMainAppFiles::loadWorkspace_damagedFiles_loadWhatIsWhole()
{
    QFETCH(QByteArray, text);
    QFETCH(double, k847);
    QFETCH(double, k846);
    QFETCH(QStringList, log);
    startController();
    testApplet(QStringLiteral("SpiK847"))->freq.setValue(1);
    testApplet(QStringLiteral("SpiK846"))->freq.setValue(1);
    const QString path = m_dir->filePath(QStringLiteral("damaged.brixel"));
    writeFile(path, text);
    QSignalSpy spy(mainApp, &MainApp::signal_log);
    // Given a path, loadWorkspace() opens that file without asking, so no answer is queued for a
    // dialog.
    mainApp->loadWorkspace(path);
    QCOMPARE(testApplet(QStringLiteral("SpiK847"))->freq.value(), k847);
    QCOMPARE(testApplet(QStringLiteral("SpiK846"))->freq.value(), k846);
    QStringList expected;
    for (const QString &line : log)
        expected << line.arg(path);
    // listed as errors are: with Log clear the user still sees the file was not (all) loaded
    QCOMPARE(logLines(spy, LogType::Error), expected);
    QCOMPARE(warnings(spy), QStringList());
}

void TestMainAppFiles::loadWorkspace_whileConnected_neverSwitchesTheGenerator()
{
    startController();
    QVERIFY(mainApp->connectBoard(QStringLiteral("mockup")));
    ShellTestApplet *panel = testApplet(QStringLiteral("SpiK847"));
    // The panel must be active, or the missing board action below would prove nothing.
    QVERIFY(panel->isActive());
    const QByteArray block = "NXTFreqVal:4000\nNXTPulse:1.000000\n";
    const QString path = m_dir->filePath(QStringLiteral("pulse.brixel"));
    writeFile(path, "SpiK847\n{\n" + block + "}\n");

    mainApp->loadWorkspace(path);
    QCOMPARE(panel->freq.value(), 4000.0);
    // The block asks for a pulse of 1, but the value, the check box and the list of board actions
    // all stay as they were, while the frequency next to it is taken over.
    QCOMPARE(panel->pulse.value(), 0.0);
    QVERIFY(!panel->pulseBox->isChecked());
    QCOMPARE(panel->boardActions, QStringList());

    // what the workspace leaves out: handed to the panel, the same text starts the generator
    panel->loadState(block);
    QCOMPARE(panel->boardActions, QStringList {"set PWM0START"});
    mainApp->disconnectBoard();
}

void TestMainAppFiles::autoload_loadsMarkedFilesOfEveryDirectoryInOrder()
{
    QDir().mkdir(QStringLiteral("more"));
    const QString more = m_dir->filePath(QStringLiteral("more"));
    // the working directory listed again after an empty entry must not load twice
    writeFile(settingsFilePath(),
              "[%General]\n_Path0=" + more.toUtf8() +
                      "\n_Path1=\n_Path2=" + QDir::currentPath().toUtf8() + "\n");
    writeFile(m_dir->filePath(QStringLiteral("b.brixel")),
              "@autoload\nSpiK847\n{\nNXTFreqVal:2\n}\nSpiK846\n{\nNXTFreqVal:2\n}\n");
    // The marker counts in other upper and lower case and with text in front of it.
    writeFile(m_dir->filePath(QStringLiteral("A.brixel")),
              "# @AutoLoad\nSpiK847\n{\nNXTFreqVal:1\n}\nSpiRaw\n{\nNXTFreqVal:1\n}\n");
    // This file lacks the marker and the next one the extension. Their values 99 and 98 occur
    // nowhere else, so they would stand out in the load log.
    writeFile(m_dir->filePath(QStringLiteral("c.brixel")), "SpiK847\n{\nNXTFreqVal:99\n}\n");
    writeFile(m_dir->filePath(QStringLiteral("d.txt")),
              "@autoload\nSpiK847\n{\nNXTFreqVal:98\n}\n");
    writeFile(more + QStringLiteral("/e.brixel"), "@autoload\nSpiK846\n{\nNXTFreqVal:3\n}\n");

    // The load log is shared by the tests in this program, and autoload runs inside the start, so
    // it has to be emptied right before.
    loadLog().clear();
    startController();
    // Traced: A.brixel loads 1 into SpiK847 and SpiRaw, b.brixel loads 2 into SpiK847 and SpiK846,
    // then e.brixel from the second directory loads 3 into SpiK846. The log would also show a file
    // that was loaded twice.
    QCOMPARE(loadLog(),
             QStringList({"SpiK847:NXTFreqVal:1", "SpiRaw:NXTFreqVal:1", "SpiK847:NXTFreqVal:2",
                          "SpiK846:NXTFreqVal:2", "SpiK846:NXTFreqVal:3"}));
    // Where several files set the same applet, the one loaded last wins.
    QCOMPARE(testApplet(QStringLiteral("SpiK847"))->freq.value(), 2.0);
    QCOMPARE(testApplet(QStringLiteral("SpiK846"))->freq.value(), 3.0);
}

void TestMainAppFiles::autoload_damagedFile_listedWithLogClear()
{
    const QString path = m_dir->filePath(QStringLiteral("bench.brixel"));
    writeFile(path,
              "@autoload\nSpiK847\n{\nNXTFreqVal:abc\nREG01:0x99\nNXTFreqVal:20\n}\n"
              "Gone\n{\nNXTFreqVal:1\n}\nSpiK846\n{\nNXTFreqVal:5\n");
    // the program's own log applet, whose list the user reads
    QList<MainApp::AppletSlot> table = testTable();
    table[0] = MainApp::standardAppletSlots().first();
    mainApp->setAppletSlots(table);
    QVERIFY(mainApp->init());
    mainApp->start();
    QVERIFY(logsApplet);
    QVERIFY(!mainApp->isLogOn());

    // A bad line costs only itself: the good frequency further down in the same block is still
    // taken.
    QCOMPARE(testApplet(QStringLiteral("SpiK847"))->freq.value(), 20.0);
    QCOMPARE(testApplet(QStringLiteral("SpiK847"))->reg.value(), 0u);
    QStringList rows;
    const LogList *list = logsApplet->messageList();
    for (int row = 0; row < list->rowCount(); ++row)
        rows << CustomControls::HtmlTextItemDelegate::plainText(list->rowText(row));
    QCOMPARE(rows,
             (QStringList {"bench.brixel, SpiK847: line 4, NXTFreqVal:abc not readable; kept as it "
                           "was",
                           "bench.brixel, SpiK847: line 5, REG01:0x99 refused (REG01[] holds 0 to "
                           "15, not 153); kept as it was",
                           QStringLiteral("Workspace %1: no applet named \"Gone\", block skipped")
                                   .arg(path),
                           QStringLiteral("Workspace %1 ends inside the block of \"SpiK846\"; that "
                                          "block was not loaded")
                                   .arg(path)}));
    // Two bad lines, one unknown applet and one block cut short, each counted once.
    QCOMPARE(logsApplet->errorCount, 4);
}

void TestMainAppFiles::loadWorkspace_oversizedFile_refusedEverywhere()
{
    // far beyond any real workspace, held on disk as a hole, with a sound block in front of it
    const QString path = m_dir->filePath(QStringLiteral("huge.brixel"));
    writeFile(path, "@autoload\nSpiK847\n{\nNXTFreqVal:5\n}\n");
    QVERIFY(QFile::resize(path, FileLimit::MaxBytes + 1));
    // Set up before the start, since the first of the three refusals comes from autoload.
    QSignalSpy spy(mainApp, &MainApp::signal_log);
    loadLog().clear();

    startController();            // marked for loading at start
    mainApp->loadWorkspace(path); // the workspace menu's entry
    m_prompter->answerFile(path);
    mainApp->loadWorkspace(QString()); // "Load config"
    // No applet was handed anything, although a sound, marked block stands at the front of the
    // file.
    QCOMPARE(loadLog(), QStringList());
    const QStringList errors = logLines(spy, LogType::Error);
    QCOMPARE(errors.size(), 3);
    for (const QString &error : errors)
        QCOMPARE(error,
                 QStringLiteral("Workspace %1 not loaded: the file has %2 bytes, more than "
                                "the 16 MiB such a file may have")
                         .arg(path)
                         .arg(FileLimit::MaxBytes + 1));

    // a file right at the limit is a workspace like any other
    QVERIFY(QFile::resize(path, FileLimit::MaxBytes));
    mainApp->loadWorkspace(path);
    QCOMPARE(testApplet(QStringLiteral("SpiK847"))->freq.value(), 5.0);
}

void TestMainAppFiles::saveState_oneLinePerApplet_restoreBringsWindowsBack()
{
    startController();
    QVERIFY(mainApp->connectBoard(QStringLiteral("mockup")));
    ShellTestApplet *panel = testApplet(QStringLiteral("SpiK847"));
    panel->showWindow();
    panel->container()->setGeometry(12, 34, 321, 234);
    testApplet(QStringLiteral("Logs"))->showWindow();
    mainApp->mainWindow()->setGeometry(50, 60, 900, 700);
    // Taken before the disconnect, because the first line of the state file is expected to be
    // exactly this geometry in hex.
    const QByteArray geometry = mainApp->mainWindow()->saveGeometry();

    mainApp->disconnectBoard();
    const QRect logs = testApplet(QStringLiteral("Logs"))->container()->geometry();
    const QString path = m_dir->filePath(QStringLiteral("Marovik.state"));
    // disconnectBoard() does not wait for the disk, so the file may appear a little after it has
    // returned.
    QTRY_VERIFY(QFile::exists(path));
    const QList<QByteArray> lines = readFile(path).split('\n');
    QCOMPARE(lines.size(), 1 + 6 + 1); // geometry, one per applet, the end of the last line
    QCOMPARE(lines.at(0), geometry.toHex());
    // An applet's line holds its name, x, y, width, height and 1 or 0 for visible. The lines
    // follow the applet table, so SpiK847, the third applet, is found at index 3 after the
    // geometry line.
    QCOMPARE(lines.at(1),
             QByteArray("Logs,") + QByteArray::number(logs.x()) + ',' +
                     QByteArray::number(logs.y()) + ',' + QByteArray::number(logs.width()) + ',' +
                     QByteArray::number(logs.height()) + ",1");
    // the panel was visible when the board went: the file keeps it as the user had it
    QVERIFY(lines.at(3).startsWith("SpiK847,12,34,321,234,"));
    QCOMPARE(lines.last(), QByteArray());

    QVERIFY(mainApp->connectBoard(QStringLiteral("mockup")));
    // The panel is moved and SpiRaw shown so that the restore has something to undo: one window
    // must go back to its place and the other must be hidden again.
    panel->container()->setGeometry(0, 0, 100, 100);
    testApplet(QStringLiteral("SpiRaw"))->showWindow();
    QSignalSpy spy(mainApp, &MainApp::signal_log);
    mainApp->restoreState();
    // every line the program wrote is a place it takes back
    QCOMPARE(warnings(spy), QStringList());
    QCOMPARE(panel->container()->geometry(), QRect(12, 34, 321, 234));
    QCOMPARE(panel->isWindowVisible(), lines.at(3).endsWith(",1"));
    QVERIFY(!testApplet(QStringLiteral("SpiRaw"))->isWindowVisible());
}

void TestMainAppFiles::disconnect_stateFileCannotBeWritten_errorLineNamesFileAndReason()
{
    startController();
    QVERIFY(mainApp->connectBoard(QStringLiteral("mockup")));
    // a folder where the file goes: nobody, root included, writes the file there
    const QString path = m_dir->filePath(QStringLiteral("Marovik.state"));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("Marovik.state")));
    QSignalSpy spy(mainApp, &MainApp::signal_log);

    mainApp->disconnectBoard();
    // The failed save must not hold up or undo the disconnect itself.
    QVERIFY(!mainApp->isConnected());
    // the log window lists it as an error, not only the day's log file
    QTRY_COMPARE(logLines(spy, LogType::Error).size(), 1);
    const QString line = logLines(spy, LogType::Error).first();
    const QString named = QDir::toNativeSeparators(path) + QStringLiteral(" not saved: ");
    // The length check makes sure that a reason follows the file's name, without fixing the
    // system's wording.
    QVERIFY2(line.startsWith(named) && line.size() > named.size(), qPrintable(line));
    QVERIFY(QFileInfo(path).isDir());
}

void TestMainAppFiles::disconnect_diskSlowToTakeTheStateFile_endsAtOnce_fileFollows()
{
    startController();
    QVERIFY(mainApp->connectBoard(QStringLiteral("mockup")));
    ShellTestApplet *panel = testApplet(QStringLiteral("SpiK847"));
    panel->showWindow();
    panel->container()->setGeometry(12, 34, 321, 234);
    const QString path = m_dir->filePath(QStringLiteral("Marovik.state"));
    SlowDisk &disk = SlowDisk::instance();
    disk.hold(m_dir->path());
    // Releases the disk also when a failed check leaves the test early; otherwise the shutdown in
    // cleanup() would run into the hold.
    auto release = qScopeGuard([&disk] { disk.release(); });

    mainApp->disconnectBoard();
    // the Disconnect ended while the disk still keeps the file waiting: neither its user nor the
    // pipe's clients behind it waited for the disk
    QVERIFY2(disk.outwaited() == 0, "the Disconnect waited for the disk");
    QVERIFY(!mainApp->isConnected());
    // The save has reached its sync on another thread and is held there; the file gets its name
    // only after that.
    QTRY_COMPARE(disk.waiting(), 1);
    QVERIFY(!QFile::exists(path));

    // "Restore last" meanwhile brings the windows back as they were saved
    QVERIFY(mainApp->connectBoard(QStringLiteral("mockup")));
    panel->container()->setGeometry(0, 0, 100, 100);
    // No state file exists at this point, so the places can only come from what the program still
    // holds in memory.
    mainApp->restoreState();
    QCOMPARE(panel->container()->geometry(), QRect(12, 34, 321, 234));
    QVERIFY(panel->isWindowVisible());
    // a later Disconnect, with the window elsewhere, is the one the file keeps
    panel->container()->setGeometry(40, 50, 300, 200);
    mainApp->disconnectBoard();
    QCOMPARE(disk.outwaited(), 0);

    disk.release();
    QTRY_VERIFY(QFile::exists(path));
    // The content is polled as well as the existence, because the earlier save with 12,34 may
    // reach the disk first and then be replaced by this one.
    QTRY_VERIFY(readFile(path).contains("\nSpiK847,40,50,300,200,"));
}

// The program's end waits for a state file the disk has not taken yet: when it has ended, the
// file is on the disk as the last Disconnect saved it. Only the state file's sync is held, for as
// long as the disk takes, so nothing else the end writes (the options) waits with it, and what is
// looked at once the program has ended is what its end waited for, not what a release let through.
void TestMainAppFiles::shutdown_diskSlowToTakeTheStateFile_endsOnceItIsWritten()
{
    startController();
    QVERIFY(mainApp->connectBoard(QStringLiteral("mockup")));
    ShellTestApplet *panel = testApplet(QStringLiteral("SpiK847"));
    panel->showWindow();
    panel->container()->setGeometry(60, 70, 280, 190);
    const QString path = m_dir->filePath(QStringLiteral("Marovik.state"));
    SlowDisk &disk = SlowDisk::instance();
    // Short, because this test sits the whole hold out: nothing releases the disk before the time
    // is up.
    constexpr int DiskTakesMs = 2000;
    // The text is the beginning of the panel's own line, line feed included, which only the state
    // file contains. The options file saved to the same directory is therefore not held.
    disk.hold(m_dir->path(), "\nSpiK847,60,70,280,190,", DiskTakesMs);
    auto release = qScopeGuard([&disk] { disk.release(); });

    // The board is still connected here, so shutdown() has to save the state itself before it can
    // wait for the file.
    mainApp->shutdown();
    // looked at before anything lets the disk go
    QCOMPARE(disk.waiting(), 0);
    QVERIFY(readFile(path).contains("\nSpiK847,60,70,280,190,"));
    // Exactly one sync ran its full time, so the file was written because shutdown() waited and
    // not because the hold was lifted. Had shutdown() returned early, waiting() above would have
    // been 1.
    QCOMPARE(disk.outwaited(), 1);
}

void TestMainAppFiles::restoreState_withoutBoard_warnsAndChangesNothing()
{
    startController();
    // A usable state file is in place, so if the window stays hidden, that is due to the missing
    // board and not to a missing file.
    writeFile(m_dir->filePath(QStringLiteral("Marovik.state")), "00\nSpiK847,1,2,300,300,1\n");
    mainApp->restoreState();
    QCOMPARE(m_prompter->asked.size(), 1);
    QCOMPARE(m_prompter->asked.first().kind, QString("warning"));
    QCOMPARE(m_prompter->asked.first().title, QString("Warning"));
    QCOMPARE(m_prompter->asked.first().text, QString("Board is not connected"));
    QVERIFY(!testApplet(QStringLiteral("SpiK847"))->isWindowVisible());

    // connected, without a state file: nothing happens
    QVERIFY(mainApp->connectBoard(QStringLiteral("mockup")));
    // Removed after connecting, so that the next restoreState() finds a board but no file.
    QFile::remove(m_dir->filePath(QStringLiteral("Marovik.state")));
    mainApp->restoreState();
    QVERIFY(!testApplet(QStringLiteral("SpiK847"))->isWindowVisible());
    mainApp->disconnectBoard();
}

void TestMainAppFiles::restoreState_oversizedFile_refusedWithALogLine()
{
    startController();
    QVERIFY(mainApp->connectBoard(QStringLiteral("mockup")));
    // Without this the check at the end, that restoreState() asked nothing, would find the notice
    // that connecting had caused.
    m_prompter->asked.clear(); // the mock-up's notice
    ShellTestApplet *panel = testApplet(QStringLiteral("SpiK847"));
    panel->showWindow();
    panel->container()->setGeometry(10, 20, 300, 200);
    const QRect window = mainApp->mainWindow()->geometry();
    // a sound file in front, the rest of it a hole far beyond any state file
    const QString path = m_dir->filePath(QStringLiteral("Marovik.state"));
    // Each line would change something visible: the panel would move and hide, and SpiRaw would
    // appear. Any use of the file before the size check would therefore show.
    writeFile(path, "00\nSpiK847,1,2,300,300,0\nSpiRaw,5,5,200,200,1\n");
    QVERIFY(QFile::resize(path, FileLimit::MaxBytes + 1));
    QSignalSpy spy(mainApp, &MainApp::signal_log);
    mainApp->restoreState();
    QCOMPARE(logLines(spy, LogType::Error),
             QStringList {QStringLiteral("Marovik.state not restored: the file has %1 bytes, "
                                         "more than the 16 MiB such a file may have")
                                  .arg(FileLimit::MaxBytes + 1)});
    QCOMPARE(panel->container()->geometry(), QRect(10, 20, 300, 200));
    QVERIFY(panel->isWindowVisible());
    QVERIFY(!testApplet(QStringLiteral("SpiRaw"))->isWindowVisible());
    QCOMPARE(mainApp->mainWindow()->geometry(), window);
    QVERIFY(m_prompter->asked.isEmpty());

    // one at the limit is read as any other
    QVERIFY(QFile::resize(path, FileLimit::MaxBytes));
    mainApp->restoreState();
    // The same lines now take effect, so the refusal above was due to the one byte over the limit
    // and not to the content.
    QCOMPARE(panel->container()->geometry(), QRect(1, 2, 300, 300));
    QVERIFY(!panel->isWindowVisible());
    mainApp->disconnectBoard();
}

// Each row is a function that alters the hex text, because the real geometry is known only once
// the window exists. The conversion to GeometryLine is needed: a bare lambda has a type of its
// own, which would not match the column.
void TestMainAppFiles::restoreState_damagedGeometry_passedOverWithALogLine_data()
{
    QTest::addColumn<GeometryLine>("line");
    QTest::addColumn<bool>("restored");
    QTest::newRow("valid") << GeometryLine([](const QByteArray &hex) { return hex; }) << true;
    QTest::newRow("valid, edited on Windows")
            << GeometryLine([](const QByteArray &hex) { return hex + '\r'; }) << true;
    QTest::newRow("upper-case digits")
            << GeometryLine([](const QByteArray &hex) { return hex.toUpper(); }) << true;
    QTest::newRow("cut to 40 digits")
            << GeometryLine([](const QByteArray &hex) { return hex.left(40); }) << false;
    // An odd number of digits cannot be whole bytes, whether a digit was added, as here, or lost,
    // as in the next row.
    QTest::newRow("a digit more")
            << GeometryLine([](const QByteArray &hex) { return hex + '0'; }) << false;
    QTest::newRow("a digit lost")
            << GeometryLine([](const QByteArray &hex) { return hex.chopped(1); }) << false;
    // QByteArray::fromHex skips characters that are not hex digits and reports nothing, so damage
    // of this kind has to be noticed by other means.
    QTest::newRow("not hex")
            << GeometryLine([](const QByteArray &hex) { return hex.chopped(2) + "zz"; }) << false;
    QTest::newRow("empty") << GeometryLine([](const QByteArray &) { return QByteArray(); })
                           << false;
    // The first four bytes become zero while the length stays right, so only the content can give
    // this line away.
    QTest::newRow("another kind of blob")
            << GeometryLine([](const QByteArray &hex) { return "00000000" + hex.mid(8); })
            << false;
}

void TestMainAppFiles::restoreState_damagedGeometry_passedOverWithALogLine()
{
    QFETCH(GeometryLine, line);
    QFETCH(bool, restored);
    startController();
    QVERIFY(mainApp->connectBoard(QStringLiteral("mockup")));
    MainWindow *window = mainApp->mainWindow();
    window->setGeometry(50, 60, 900, 700);
    const QByteArray whole = window->saveGeometry().toHex();
    // Both geometries are read back from the window instead of using the numbers that were set,
    // since the window system may adjust them.
    const QRect saved = window->geometry();
    window->setGeometry(80, 90, 800, 600);
    const QRect moved = window->geometry();
    // If both places were the same, a restored window could not be told from one left alone.
    QVERIFY(moved != saved);
    writeFile(m_dir->filePath(QStringLiteral("Marovik.state")),
              line(whole) + "\nSpiK847,12,34,321,234,1\n");
    ShellTestApplet *panel = testApplet(QStringLiteral("SpiK847"));
    // Hidden first, so that its being visible at the end shows that the line after the damaged one
    // was applied.
    panel->hideWindow();

    QSignalSpy spy(mainApp, &MainApp::signal_log);
    mainApp->restoreState();
    QCOMPARE(window->geometry(), restored ? saved : moved);
    QCOMPARE(warnings(spy),
             restored ? QStringList()
                      : QStringList {"Marovik.state line 1: the window geometry is damaged and "
                                     "was passed over"});
    // the applets' lines are restored all the same
    QCOMPARE(panel->container()->geometry(), QRect(12, 34, 321, 234));
    QVERIFY(panel->isWindowVisible());
    mainApp->disconnectBoard();
}

// The damage column names a single field even where several are bad: in the first row y, width and
// height are wrong too, but the message is about x, the first in the line.
void TestMainAppFiles::restoreState_placeNoWindowHas_windowKeptWithALogLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("damage");
    QTest::newRow("no number, far off")
            << QByteArray("SpiK847,abc,-99999999999,0,0,1") << "x is no whole number";
    QTest::newRow("sizes beyond an int")
            << QByteArray("SpiK847,5,5,99999999999,99999999999,0") << "width is no whole number";
    QTest::newRow("no size") << QByteArray("SpiK847,5,5,0,0,0") << "width is outside 1 to 1048576";
    QTest::newRow("negative height")
            << QByteArray("SpiK847,5,5,300,-20,0") << "height is outside 1 to 1048576";
    // The limit is 1048576 in either direction, which is 2 to the power of 20; 2000000 fits an int
    // but lies beyond it.
    QTest::newRow("beyond any screen")
            << QByteArray("SpiK847,5,2000000,300,200,0") << "y is outside -1048576 to 1048576";
    QTest::newRow("visible no number")
            << QByteArray("SpiK847,5,5,300,200,yes") << "visible is no whole number";
    QTest::newRow("fraction") << QByteArray("SpiK847,5.5,5,300,200,1") << "x is no whole number";
}

void TestMainAppFiles::restoreState_placeNoWindowHas_windowKeptWithALogLine()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, damage);
    startController();
    QVERIFY(mainApp->connectBoard(QStringLiteral("mockup")));
    ShellTestApplet *panel = testApplet(QStringLiteral("SpiK847"));
    panel->showWindow();
    panel->container()->setGeometry(10, 20, 300, 200);
    ShellTestApplet *raw = testApplet(QStringLiteral("SpiRaw"));
    raw->hideWindow();
    const QByteArray geometry = mainApp->mainWindow()->saveGeometry().toHex();
    writeFile(m_dir->filePath(QStringLiteral("Marovik.state")),
              geometry + '\n' + line + "\nSpiRaw,12,34,321,234,1\n");

    QSignalSpy spy(mainApp, &MainApp::signal_log);
    mainApp->restoreState();
    QCOMPARE(panel->container()->geometry(), QRect(10, 20, 300, 200));
    // Most rows ask for a hidden window with 0, yet the panel stays visible: a line with one bad
    // field is dropped whole, its readable fields included.
    QVERIFY(panel->isWindowVisible());
    QCOMPARE(warnings(spy),
             QStringList {QStringLiteral("Marovik.state line 2: no window's place (%1); SpiK847 "
                                         "keeps its window as it is")
                                  .arg(damage)
                                  .toHtmlEscaped()});
    // the lines after it are restored all the same
    QCOMPARE(raw->container()->geometry(), QRect(12, 34, 321, 234));
    QVERIFY(raw->isWindowVisible());
    mainApp->disconnectBoard();
}

// Qt Test runs the private slots in the order of their declaration. The class with Q_OBJECT is
// defined in this source file and not in a header, so the code that moc generates for it has to be
// included after it.
QTEST_MAIN(TestMainAppFiles)
#include "tst_mainappfiles.moc"
