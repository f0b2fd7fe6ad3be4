/*
 * Checks which pipe names and runtime directories are accepted, how long a socket path may get,
 * and how a file already at that path is classified and removed. All rows share one temporary
 * directory: init() points XDG_RUNTIME_DIR at it before each row, and cleanup() clears what the
 * row left there. The directory tests name a kind of candidate in their data, and makeCandidate()
 * builds it on disk. One of them then points the variable at the candidate, the other passes the
 * path straight to the check.
 */
#include "pipepath.h"
#include "pipeplatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Where the automation pipe lives: the pipe-name rule, the private runtime directory and the
// judgement of what already sits at a socket path.
class TestPipePath : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void isValidName_data();
    void isValidName();
    void socketPath_inRuntimeDirectory();
    void runtimeDirectory_isTheOneXdgNames_data();
    void runtimeDirectory_isTheOneXdgNames();
    void socketPath_fitsASocketAddress_data();
    void socketPath_fitsASocketAddress();
    void isPrivateDirectory_data();
    void isPrivateDirectory();
    void socketFileState_data();
    void socketFileState();

private:
    // A child of the temporary directory, so a row can give it any mode, or leave it out, without
    // touching the directory the other rows use.
    QString candidatePath() const { return m_runtime.path() + QStringLiteral("/candidate"); }
    bool makeCandidate(const QString &kind);

    // Lives as long as the test object, not one row, so anything left inside would still be there
    // for the next row.
    QTemporaryDir m_runtime;
};

// Puts at the candidate path what kind names: a directory of that octal mode, a link to a
// directory of ours, a plain file, a directory of another user, or nothing ("missing").
bool TestPipePath::makeCandidate(const QString &kind)
{
    const QString path = candidatePath();
    const QByteArray native = QFile::encodeName(path);
    // The digits are read as octal, so "0755" gives rwxr-xr-x. The mode is set by chmod because
    // mkdir is subject to the umask: with a umask of 022, a wanted 0777 would come out as 0755 and
    // the row would test the wrong thing.
    if (kind.at(0).isDigit())
        return QDir().mkdir(path) &&
                ::chmod(native.constData(), mode_t(kind.toUInt(nullptr, 8))) == 0;
    if (kind == QLatin1String("link"))
        return QFile::link(m_runtime.path(), path);
    if (kind == QLatin1String("file")) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly);
    }
    // Mode 0700 leaves the owner as the only thing wrong with this directory. Giving it away needs
    // root, so the callers skip the row for other users.
    if (kind == QLatin1String("foreign"))
        return QDir().mkdir(path) && ::chmod(native.constData(), 0700) == 0 &&
                ::chown(native.constData(), 65534, 65534) == 0;
    // Nothing is created for "missing". An unknown kind gives false, so a misspelt data row fails
    // at once instead of testing an absent path.
    return kind == QLatin1String("missing");
}

void TestPipePath::init()
{
    QVERIFY(m_runtime.isValid());
    // Set anew for every row, since runtimeDirectory_isTheOneXdgNames() leaves the variable
    // pointing at its candidate.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
}

void TestPipePath::cleanup()
{
    for (const QString &name : {QStringLiteral("candidate"), QStringLiteral("probe.pipe")}) {
        const QString path = m_runtime.path() + QLatin1Char('/') + name;
        // Removing a link takes away the link, not the directory it points to. Removing a
        // directory this way fails, and rmdir then takes it if it is empty.
        if (!QFile::remove(path))
            QDir().rmdir(path);
    }
    const QDir dir(m_runtime.path());
    // Sockets are listed only under QDir::System; a filter for plain files would pass them over.
    for (const QString &name : dir.entryList({QStringLiteral("*.pipe")}, QDir::System))
        QFile::remove(dir.filePath(name));
}

void TestPipePath::isValidName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");

    QTest::newRow("project name") << "Marovik" << true;
    QTest::newRow("all allowed characters") << "a.B-c_9" << true;
    // Dots are refused only when they are the whole name, as in the "." and ".." rows below.
    QTest::newRow("dots inside") << "..a.." << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("parent") << "../x" << false;
    QTest::newRow("blank") << "a b" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("non-ASCII letter") << "M\u00e4rovik" << false;
    // Catches a pattern that ends in a plain $, which also matches just before a final line feed.
    QTest::newRow("line feed at the end") << "Marovik\n" << false;
    // Put together from a QChar because a plain literal would end at the NUL and the row would
    // test the valid name "a".
    QTest::newRow("NUL inside") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << false;
}

void TestPipePath::isValidName()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);

    QCOMPARE(PipePath::isValidName(name), valid);
    // A path comes back exactly for the valid names, so a caller may take an empty path as
    // refusal.
    QCOMPARE(PipePath::socketPath(name).isEmpty(), !valid);
}

void TestPipePath::socketPath_inRuntimeDirectory()
{
    QCOMPARE(PipePath::directory(), m_runtime.path());
    QCOMPARE(PipePath::socketPath(QStringLiteral("Marovik")),
             m_runtime.path() + QStringLiteral("/Marovik.pipe"));
    QString error;
    QVERIFY(PipePath::socketPath(QStringLiteral("../Marovik"), &error).isEmpty());
    QVERIFY(error.contains(QStringLiteral("no valid pipe name")));
}

void TestPipePath::runtimeDirectory_isTheOneXdgNames_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("used");

    QTest::newRow("mode 0700") << "0700" << true;
    // clients look where $XDG_RUNTIME_DIR points; the socket is private by its own mode
    QTest::newRow("mode 0755") << "0755" << true;
    QTest::newRow("mode 0711") << "0711" << true;
    QTest::newRow("mode 1777, others cannot remove our files") << "1777" << true;
    QTest::newRow("link to a directory of ours") << "link" << true;
    // others could put their own socket in place of ours
    QTest::newRow("mode 0777") << "0777" << false;
    // Write permission for the group alone is enough to refuse: 0770 & 0022 is 0020, while 0755
    // and 0711 both give 0.
    QTest::newRow("mode 0770") << "0770" << false;
    QTest::newRow("plain file") << "file" << false;
    QTest::newRow("another user's") << "foreign" << false;
    // made with mode 0700, as for any runtime directory that is not there yet
    QTest::newRow("missing") << "missing" << true;
}

void TestPipePath::runtimeDirectory_isTheOneXdgNames()
{
    QFETCH(QString, kind);
    QFETCH(bool, used);

    if (kind == QLatin1String("foreign") && ::geteuid() != 0)
        QSKIP("needs root to give a directory away");
    const QString path = candidatePath();
    QVERIFY(makeCandidate(kind));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path));

    const QString directory = PipePath::directory();
    if (used) {
        QCOMPARE(directory, path);
        QCOMPARE(PipePath::socketPath(QStringLiteral("Marovik")),
                 path + QStringLiteral("/Marovik.pipe"));
    } else {
        // the private folder Qt falls back to, never the unsafe one
        QVERIFY(directory != path);
        // An empty answer, no directory at all, passes too. Any other fallback has to meet the
        // stricter rule of isPrivateDirectory().
        if (!directory.isEmpty())
            QVERIFY(PipePlatform::isPrivateDirectory(directory, nullptr));
    }
}

void TestPipePath::socketPath_fitsASocketAddress_data()
{
    QTest::addColumn<int>("extra");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("as long as a socket path can be") << 0 << true;
    QTest::newRow("one byte longer") << 1 << false;
    QTest::newRow("far longer") << 200 << false;
}

void TestPipePath::socketPath_fitsASocketAddress()
{
    QFETCH(int, extra);
    QFETCH(bool, accepted);

    // the name that makes the path exactly as long as the limit, plus extra
    const int room = PipePlatform::maxSocketPathBytes() -
            int(QFile::encodeName(m_runtime.path()).size()) - int(sizeof "/.pipe" - 1);
    // The 6 bytes taken off are the slash and ".pipe", without the literal's closing NUL. With a
    // limit of 107 and a runtime path of 20 bytes, room would be 107 - 20 - 6 = 81. Without room
    // for a name, the length could not be tested.
    QVERIFY(room > 0);
    const QString name = QString(room + extra, QLatin1Char('n'));
    // The name itself is valid even when far too long, so a refusal below can only come from the
    // length of the path.
    QVERIFY(PipePath::isValidName(name));

    QString error;
    const QString path = PipePath::socketPath(name, &error);
    QCOMPARE(!path.isEmpty(), accepted);
    if (accepted) {
        QCOMPARE(QFile::encodeName(path).size(), PipePlatform::maxSocketPathBytes());
        // and the pipe can really listen there
        const int fd = PipePlatform::listenAt(path, &error);
        QVERIFY2(fd >= 0, qPrintable(error));
        QCOMPARE(int(PipePlatform::socketFileState(path)), int(PipePlatform::SocketFile::Live));
        PipePlatform::stopListening(fd, path);
        // stopListening() has to take the socket file away as well as end the listening.
        QVERIFY(!QFileInfo::exists(path));
    } else {
        QVERIFY2(error.contains(QStringLiteral("too long")), qPrintable(error));
    }
}

// Stricter than the rule for the directory XDG_RUNTIME_DIR names: 0755, a link and a missing
// directory pass there but not here.
void TestPipePath::isPrivateDirectory_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("isPrivate");

    QTest::newRow("mode 0700") << "0700" << true;
    QTest::newRow("mode 0750") << "0750" << false;
    QTest::newRow("mode 0701") << "0701" << false;
    QTest::newRow("mode 0755") << "0755" << false;
    QTest::newRow("link to a private directory") << "link" << false;
    QTest::newRow("plain file") << "file" << false;
    QTest::newRow("missing") << "missing" << false;
    QTest::newRow("another user's") << "foreign" << false;
}

void TestPipePath::isPrivateDirectory()
{
    QFETCH(QString, kind);
    QFETCH(bool, isPrivate);

    if (kind == QLatin1String("foreign") && ::geteuid() != 0)
        QSKIP("needs root to give a directory away");
    const QString path = candidatePath();
    QVERIFY(makeCandidate(kind));

    QString error;
    QCOMPARE(PipePlatform::isPrivateDirectory(path, &error), isPrivate);
    // The message is filled exactly when the answer is no.
    QCOMPARE(error.isEmpty(), isPrivate);
}

void TestPipePath::socketFileState_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("state");

    QTest::newRow("nothing") << "missing" << int(PipePlatform::SocketFile::Missing);
    QTest::newRow("listening socket") << "live" << int(PipePlatform::SocketFile::Live);
    QTest::newRow("socket nobody listens on") << "stale" << int(PipePlatform::SocketFile::Stale);
    QTest::newRow("plain file") << "file" << int(PipePlatform::SocketFile::NotSocket);
    QTest::newRow("directory") << "directory" << int(PipePlatform::SocketFile::NotSocket);
}

void TestPipePath::socketFileState()
{
    QFETCH(QString, kind);
    QFETCH(int, state);

    const QString path = m_runtime.path() + QStringLiteral("/probe.pipe");
    // Declared outside the branches so that it still listens while the state is checked at the
    // end; inside the branch it would close too early.
    QLocalServer live;
    if (kind == QLatin1String("live")) {
        QVERIFY(live.listen(path));
    } else if (kind == QLatin1String("stale")) {
        // bound and closed without removing the file, as a killed run leaves it
        const QByteArray native = QFile::encodeName(path);
        sockaddr_un address;
        std::memset(&address, 0, sizeof address);
        address.sun_family = AF_UNIX;
        // Copies the path without a terminator; the zeros set by memset above provide it.
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        // bind() creates the socket file, and without a listen() nobody can connect to it. Closing
        // the descriptor leaves the file behind.
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
    } else if (kind == QLatin1String("file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (kind == QLatin1String("directory")) {
        QVERIFY(QDir().mkdir(path));
    }

    QCOMPARE(int(PipePlatform::socketFileState(path)), state);
    // only a stale socket is ever removed
    const bool removable = state == int(PipePlatform::SocketFile::Stale) ||
            state == int(PipePlatform::SocketFile::Missing);
    // A missing file counts as success, since the path is free either way. For a live socket or
    // anything that is no socket the call returns false and the file must still exist.
    QCOMPARE(PipePlatform::removeStaleSocket(path), removable);
    QCOMPARE(QFileInfo::exists(path), !removable);
}

QTEST_GUILESS_MAIN(TestPipePath)
#include "tst_pipepath.moc"
