// Covers the firmware window against the board emulator's flash memory: loading images, the flash
// sequence byte for byte, the board's failures with the flash over before their box, locked
// buttons, the end-of-image word option and the restart, held while any operation runs.
#include "boardemulator.h"
#include "boardemulatorflash.h"
#include "boardhold.h"
#include "boardholds.h"
#include "boardoperation.h"
#include "bootloader.h"
#include "controlboard.h"
#include "fakeboardhost.h"
#include "flashblock.h"
#include "heldcontrols.h"
#include "hexwriter.h"
#include "scriptedprompter.h"
#include "windowwatch.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace HexWriter;

namespace {

// The expected texts must match the program's wording to the letter. SendError and NotConnected
// are compared with the first line of a box, so the reason may follow on later lines; the other
// two are searched for in the log.
const QString SendError = QStringLiteral("Some error during sending appears");
const QString NotConnected = QStringLiteral("QUORVEXMCU board is not connected!");
const QString Finished = QStringLiteral("Finished.");
const QString ClosesLater = QStringLiteral("this window closes when the flash has ended");

// Rounds up, so a short last block counts as one: with blocks of 256 bytes, 300 gives (300 + 255)
// / 256 = 2, 256 gives 1 and 0 gives 0. The end-of-image word is a command of its own and not
// counted, hence the "+ 1" where commands are compared.
int blocksFor(int size)
{
    return (size + FlashBlock::BlockBytes - 1) / FlashBlock::BlockBytes;
}

} // namespace

// Qt Test runs the private slots as tests, calling init() before and cleanup() after each data
// row, and takes the rows from the slot of the same name ending in _data. The tests rely on a
// click on Flash returning only when the flash has ended, while events are still served. To act
// mid-flash they post a queued call from the emulator's command callback, which runs while a block
// waits for its reply.
class TestBootloader : public QObject
{
    Q_OBJECT

private slots:
    // The order matters. The emulator must be started before the board can connect to its device
    // path, and the prompter and the host exist before the window, because the window reads its
    // options when it is built.
    void init()
    {
        // A QVERIFY that fails here returns at once and keeps the test function from running, so
        // the later members may still be null when cleanup() comes.
        QVERIFY(m_dir.isValid());
        m_emulator = std::make_unique<BoardEmulator>();
        QVERIFY(m_emulator->start());
        m_flash = std::make_unique<BoardEmulatorFlash>(*m_emulator);
        m_prompter = std::make_unique<ScriptedPrompter>();
        m_host = std::make_unique<FakeBoardHost>();
        m_board = std::make_unique<ControlBoard>();
        QVERIFY(m_board->connectBoard(m_emulator->devicePath()));
        // Drops what connecting left in the emulator's record, so a test can expect an empty
        // command list or count from zero.
        m_emulator->clearRecord();
        m_window = std::make_unique<Bootloader>(m_board.get());
    }

    // Tears down in the reverse order of init(). The window holds a plain pointer to the board and
    // so goes first, and the board lets go of the device before the emulator behind it disappears.
    void cleanup()
    {
        m_window.reset();
        // The board is null when init() stopped before creating it, and already disconnected in
        // the tests that do that themselves.
        if (m_board && m_board->isConnected())
            m_board->disconnectBoard(ControlBoard::DisconnectByUser);
        m_board.reset();
        m_host.reset();
        m_prompter.reset();
        m_flash.reset();
        m_emulator.reset();
    }

    // The invalid QVariant of the first row stands for an option that was never stored, which is a
    // different case from a stored false.
    void newWindow_buttonsProgressAndBoxAsTheOptionSays_data()
    {
        QTest::addColumn<QVariant>("option");
        QTest::newRow("absent") << QVariant();
        QTest::newRow("false") << QVariant(false);
        QTest::newRow("true") << QVariant(true);
    }

    // Checks the state of a window before anything is loaded: Flash is locked for want of an
    // image, while loading and restarting are possible.
    void newWindow_buttonsProgressAndBoxAsTheOptionSays()
    {
        QFETCH(QVariant, option);
        if (option.isValid())
            m_host->options.insert(QStringLiteral("ignore_version"), option);
        // A second window is needed because m_window was built in init(), before the row's option
        // was stored.
        Bootloader window(m_board.get());
        QCOMPARE(window.windowTitle(), QStringLiteral("FIRMWARE Update"));
        QCOMPARE(window.size(), QSize(518, 163));
        QVERIFY(window.windowModality() == Qt::ApplicationModal);
        QVERIFY(button(&window, "pbLoadHex")->isEnabled());
        QVERIFY(button(&window, "pbRestart")->isEnabled());
        QVERIFY(!button(&window, "pbDefault")->isEnabled());
        QVERIFY(!button(&window, "pbFlash")->isEnabled());
        QCOMPARE(window.findChild<QProgressBar *>("progressBar")->value(), 0);
        // An invalid QVariant converts to false, so the row without the option expects an unticked
        // box with no branch of its own.
        QCOMPARE(window.findChild<QCheckBox *>("cbVersionIgnore")->isChecked(), option.toBool());
    }

    void versionBox_tickedThenUnticked_logsBothAndLeavesOptionFalse()
    {
        auto *box = m_window->findChild<QCheckBox *>("cbVersionIgnore");
        box->click();
        QCOMPARE(m_host->options.value(QStringLiteral("ignore_version")), QVariant(true));
        box->click();
        QCOMPARE(m_host->options.value(QStringLiteral("ignore_version")), QVariant(false));
        const QString log = logText();
        const int disabled = log.indexOf(QStringLiteral("Compatibility checking is DISABLED"));
        // The first text must be found before positions are compared. indexOf() gives -1 for a
        // missing text, and any found position of the second would be greater than that.
        QVERIFY(disabled >= 0);
        QVERIFY(log.indexOf(QStringLiteral("Compatibility checking is ENABLED")) > disabled);
    }

    // Goes through the file dialog with answers scripted beforehand. Cancelling is not neutral:
    // the image loaded before is dropped and Flash is locked again.
    void loadHex_dialog_loadsChosenFileAndCancelDropsTheImage()
    {
        const QByteArray bytes = pattern(700);
        // markup in a file name stays text in the log
        const QString path = writeFile(QStringLiteral("a<b>.hex"), image(bytes));
        // The answer has to be queued before the click, since the dialog is opened and answered
        // inside click().
        m_prompter->answerFile(path);
        button("pbLoadHex")->click();
        QCOMPARE(m_prompter->asked.size(), 1);
        QCOMPARE(m_prompter->asked.at(0).kind, QStringLiteral("open"));
        QCOMPARE(m_prompter->asked.at(0).title, QStringLiteral("Spec path"));
        QCOMPARE(m_prompter->asked.at(0).text, QStringLiteral("Files (*.hex)"));
        QCOMPARE(m_window->image(), bytes);
        QVERIFY(button("pbFlash")->isEnabled());
        QVERIFY(logText().contains(QStringLiteral("File loaded ::") + path));
        QVERIFY(!logText().contains(QStringLiteral("not at the application area")));

        // An empty path is what a cancelled dialog returns. The prompter's record then holds two
        // entries, both dialogs, so cancelling brought up no warning.
        m_prompter->answerFile(QString());
        button("pbLoadHex")->click();
        QCOMPARE(m_window->imageSize(), 0);
        QVERIFY(!button("pbFlash")->isEnabled());
        QCOMPARE(m_prompter->asked.size(), 2);
    }

    void loadHex_badFile_refusedWholeWithOneWarning_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("details");

        const QByteArray a = pattern(16);
        const QByteArray start = lines({linear(0x8005), data(0x0000, a)});
        // Two records with a wrong checksum follow, yet a single warning is expected, naming the
        // first of them.
        QTest::newRow("bad checksum") << start +
                        lines({record(0x00, 0x0010, a, 1), record(0x00, 0x0020, a, 1), endOfFile()})
                                      << QString() << "Error in HEX file!"
                                      << "Line 3: checksum";
        // A record with 16 data bytes has 43 characters. The first 25 are the colon, four header
        // bytes and eight data bytes, so the cut falls between two whole bytes and only the length
        // gives it away.
        QTest::newRow("truncated")
                << start + data(0x0010, a).left(25) << QString() << "Error in HEX file!"
                << "Line 3: the record is cut short";
        // The line named is the last one present, as there is no line that could be blamed for the
        // absence.
        QTest::newRow("no end-of-file") << start << QString() << "Error in HEX file!"
                                        << "Line 2: no end-of-file";
        QTest::newRow("type 06") << start + lines({record(0x06, 0, "xy"), endOfFile()}) << QString()
                                 << "Error in HEX file!"
                                 << "Line 3: record type 06";
        QTest::newRow("not HEX") << QByteArray("#!/bin/sh\n") << "Error"
                                 << "bad HEX file format!"
                                 << "Line 1:";
        // The file is well formed, so the reason names no line.
        QTest::newRow("no data") << lines({endOfFile()}) << QString() << "Error in HEX file!"
                                 << "The file holds no data";
        // One byte more than the area holds: 196604 + 1 = 196605. The largest size that fits is
        // flashed in flash_wholeImage_boardMemoryMatchesByteForByte.
        QTest::newRow("too large for the application area")
                << image(pattern(FlashBlock::ApplicationBytes + 1)) << QString()
                << "The image does not fit the application area!"
                << "It spans 196605 bytes";
        // 0xfd is 253 bytes, and 0x8007ff00 + 253 - 1 = 0x8007fffc, the first byte of the word.
        // One byte less is accepted and flashed in the test of files linked inside the area.
        QTest::newRow("linked inside, running into the end-of-image word")
                << imageAt(0x8007ff00u, pattern(0xfd)) << QString()
                << "The image does not fit the application area!"
                << "It spans 253 bytes from 0x8007ff00, up to 0x8007fffc";
        // These four bytes would cover exactly the word the flash sequence writes itself.
        QTest::newRow("linked at the end-of-image word")
                << imageAt(0x8007fffcu, pattern(4)) << QString()
                << "The image does not fit the application area!"
                << "It spans 4 bytes from 0x8007fffc, up to 0x8007ffff; the application area "
                   "holds 196604 bytes";
        // far more than any image could hold, at the area or elsewhere: the area's size is named
        QTest::newRow("linked inside, spanning megabytes")
                << lines({linear(0x8005), data(0x0000, a), linear(0x8325), data(0x0000, a),
                          endOfFile()})
                << QString() << "The image does not fit the application area!"
                << "It spans 52428816 bytes from 0x80050000, up to 0x8325000f; the application "
                   "area holds 196604 bytes, from 0x80050000 to below the end-of-image word at "
                   "0x8007fffc.";
        // The first record has no upper address before it and so lies at 0. The last byte is at
        // 0x0320000f, which makes the span 0x03200010 = 52428816 bytes although the file holds
        // only 32.
        QTest::newRow("linked elsewhere, spanning megabytes")
                << lines({data(0x0000, a), linear(0x0320), data(0x0000, a), endOfFile()})
                << QString() << "The image does not fit the application area!"
                << "It spans 52428816 bytes from 0x00000000; the application area holds 196604 "
                   "bytes below the end-of-image word at 0x8007fffc.";
        // below the area and into it: neither its own addresses nor the area's start would do
        QTest::newRow("across the area's start")
                << imageAt(0x8004ff00u, pattern(512)) << QString()
                << "The image does not fit the application area!"
                << "Its data start at 0x8004ff00, below the start of the application area at "
                   "0x80050000, and reach into the area up to 0x800500ff";
        // The smallest crossing there is: two bytes, one on either side of 0x80050000. It pins
        // down that a file straddling the start is refused, not moved to the start like one lying
        // wholly outside.
        QTest::newRow("one byte below the area's start, one in it")
                << imageAt(0x8004ffffu, pattern(2)) << QString()
                << "The image does not fit the application area!"
                << "Its data start at 0x8004ffff, below the start of the application area at "
                   "0x80050000, and reach into the area up to 0x80050000";
        // a record of zeros over the start of a 1 KiB image: neither of the two is flashed
        QTest::newRow("overlapping records")
                << image(pattern(1024))
                           .replace(endOfFile(),
                                    lines({data(0x0000, QByteArray(32, '\0'))}) + endOfFile())
                << QString() << "Error in HEX file!"
                << "Line 66: the data at 0x80050000 overlap those of line 2";
    }

    // A good image is loaded first, so the zero size at the end proves that a refused file also
    // removes the earlier image. Otherwise Flash could send a file the user believes replaced.
    void loadHex_badFile_refusedWholeWithOneWarning()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, title);
        QFETCH(QString, warning);
        QFETCH(QString, details);

        m_window->loadHex(writeFile(QStringLiteral("good.hex"), image(pattern(512))));
        QCOMPARE(m_window->imageSize(), 512);

        m_window->loadHex(writeFile(QStringLiteral("bad.hex"), text));
        // Only the warning may be recorded. Calling loadHex() with a path opens no dialog, and the
        // good file raised no box.
        QCOMPARE(m_prompter->asked.size(), 1);
        const ScriptedPrompter::Asked asked = m_prompter->asked.at(0);
        QCOMPARE(asked.kind, QStringLiteral("warning"));
        QCOMPARE(asked.title, title);
        // the headline first, then the reason with the line it names
        QCOMPARE(asked.text.section(QLatin1Char('\n'), 0, 0), warning);
        QVERIFY2(asked.text.section(QLatin1Char('\n'), 1).startsWith(details),
                 qPrintable(asked.text));
        QCOMPARE(m_window->imageSize(), 0);
        QVERIFY(m_window->image().isEmpty());
        QVERIFY(!button("pbFlash")->isEnabled());
        QVERIFY(logText().contains(QStringLiteral("refused")));
        // the log keeps the reason as the box gave it
        QVERIFY2(logText().contains(details), qPrintable(logText()));
    }

    void loadHex_recordsAfterEndOfFile_loadedAndTheLogSaysSo_data()
    {
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QString>("line");

        QTest::newRow("nothing") << QByteArray("\r\n\r\n") << QString();
        QTest::newRow("one record")
                << lines({data(0x012c, pattern(16, 9))})
                << "1 record after the end-of-file record on line 21 was loaded as well.";
        QTest::newRow("a second file")
                << lines({linear(0x8005), data(0x012c, pattern(16, 9)), endOfFile()})
                << "3 records after the end-of-file record on line 21 were loaded as well.";
    }

    // Records behind the end-of-file record are kept and flashed with the rest, so the log has to
    // mention them. No box appears, since the load succeeds.
    void loadHex_recordsAfterEndOfFile_loadedAndTheLogSaysSo()
    {
        QFETCH(QByteArray, after);
        QFETCH(QString, line);
        const QByteArray bytes = pattern(300);
        m_window->loadHex(writeFile(QStringLiteral("tail.hex"), image(bytes) + after));

        // An empty expected line marks the row with nothing but blank lines added: there the image
        // must stay at 300 bytes, and in the others it grows to 316.
        QCOMPARE(m_window->image(), line.isEmpty() ? bytes : bytes + pattern(16, 9));
        QVERIFY(button("pbFlash")->isEnabled());
        QVERIFY(m_prompter->asked.isEmpty());
        const QString log = logText();
        QVERIFY(log.contains(QStringLiteral("File loaded ::")));
        if (line.isEmpty())
            QVERIFY2(!log.contains(QStringLiteral("end-of-file")), qPrintable(log));
        else
            QVERIFY2(log.contains(line), qPrintable(log));
    }

    // The last row fills the area to its limit: 0x8007ff00 lies 196352 bytes above the start, and
    // 196352 + 252 = 196604.
    void flash_fileLinkedInsideTheArea_bytesLandAtTheirOwnAddresses_data()
    {
        QTest::addColumn<quint32>("address");
        QTest::addColumn<int>("size");
        QTest::newRow("one block above the start") << 0x80050100u << 300;
        QTest::newRow("odd address inside a block") << 0x80051234u << 700;
        QTest::newRow("last byte below the end-of-image word") << 0x8007ff00u << 0xfc;
    }

    // A file linked inside the area keeps its addresses. The image then begins at the start of the
    // area and carries the gap in front of the file as leading bytes.
    void flash_fileLinkedInsideTheArea_bytesLandAtTheirOwnAddresses()
    {
        QFETCH(quint32, address);
        QFETCH(int, size);
        const QByteArray bytes = pattern(size, 5);
        m_window->loadHex(writeFile(QStringLiteral("linked.hex"), imageAt(address, bytes)));
        // The distance from the area's start to the file's first byte, for example 0x80051234 -
        // 0x80050000 = 0x1234 = 4660. With 700 bytes of data the image size is then 5360.
        const int lead = int(address - FlashBlock::ApplicationStart);
        QCOMPARE(m_window->imageSize(), lead + size);
        QVERIFY(!logText().contains(QStringLiteral("not at the application area")));

        button("pbFlash")->click();

        QVERIFY(m_prompter->asked.isEmpty());
        QVERIFY(m_flash->rejections().isEmpty());
        QCOMPARE(m_flash->read(address, size), bytes);
        // the gap before the file's first byte is erased flash, as is everything after its last
        const QByteArray memory = m_flash->memory();
        QCOMPARE(memory.left(lead), QByteArray(lead, char(0xff)));
        QCOMPARE(memory.mid(lead + size, FlashBlock::ApplicationBytes - lead - size),
                 QByteArray(FlashBlock::ApplicationBytes - lead - size, char(0xff)));
        // The whole area around the data was compared above; this covers the word just behind it.
        // The option is not set in this test, so the default is expected.
        QCOMPARE(m_flash->endWord(), FlashBlock::DefaultEndOfImageWord);
        QVERIFY(logText().contains(Finished));
    }

    // The second row ends right before the area: 0x8004fed4 + 300 - 1 = 0x8004ffff. Not one byte
    // reaches inside, so the file is moved and not refused as a crossing one would be.
    void flash_fileLinkedOutsideTheArea_goesToItsStartWithAWarning_data()
    {
        QTest::addColumn<quint32>("address");
        QTest::addColumn<QString>("where");
        QTest::newRow("the boot code's place") << 0x80000000u << "0x80000000";
        // its last byte at 0x8004ffff, just below the area's first
        QTest::newRow("just below the area") << 0x8004fed4u << "0x8004fed4";
        QTest::newRow("just above the area") << 0x80080000u << "0x80080000";
        QTest::newRow("above the area") << 0x90000000u << "0x90000000";
    }

    // A file wholly outside the area is accepted but placed at its start, with no leading gap. The
    // log line is the only notice of this, so it must name the address the file was linked at.
    void flash_fileLinkedOutsideTheArea_goesToItsStartWithAWarning()
    {
        QFETCH(quint32, address);
        QFETCH(QString, where);
        const QByteArray bytes = pattern(300);
        m_window->loadHex(writeFile(QStringLiteral("boot.hex"), imageAt(address, bytes)));
        QCOMPARE(m_window->image(), bytes);
        QVERIFY(m_prompter->asked.isEmpty());
        QVERIFY(logText().contains(QStringLiteral("start at %1, not at the application area "
                                                  "0x80050000")
                                           .arg(where)));

        button("pbFlash")->click();

        QCOMPARE(m_flash->read(FlashBlock::ApplicationStart, 300), bytes);
        QVERIFY(logText().contains(Finished));
    }

    // A file that cannot be opened is reported in the log alone, unlike one whose content is
    // refused, which also raises a box.
    void loadHex_missingFile_logsWithoutBox()
    {
        m_window->loadHex(m_dir.filePath(QStringLiteral("absent.hex")));
        QVERIFY(m_prompter->asked.isEmpty());
        QVERIFY(logText().contains(QStringLiteral("cannot open")));
        QVERIFY(!button("pbFlash")->isEnabled());
    }

    // The sizes lie around the block limits. The whole area is no multiple of 256 either: 196604 =
    // 767 * 256 + 252, so its last block is short and stops just before the end-of-image word.
    void flash_wholeImage_boardMemoryMatchesByteForByte_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("one byte") << 1;
        QTest::newRow("100 bytes, one short block") << 100;
        QTest::newRow("one full block") << 256;
        QTest::newRow("300 bytes, full and short block") << 300;
        QTest::newRow("the whole application area") << FlashBlock::ApplicationBytes;
    }

    void flash_wholeImage_boardMemoryMatchesByteForByte()
    {
        QFETCH(int, size);
        // The size also serves as the second argument of pattern(), so the rows do not share one
        // seed.
        const QByteArray bytes = pattern(size, size);
        m_window->loadHex(writeFile(QStringLiteral("image.hex"), image(bytes)));
        QCOMPARE(m_window->imageSize(), size);

        button("pbFlash")->click();

        QVERIFY(m_prompter->asked.isEmpty());
        const int blocks = blocksFor(size);
        // One command per block plus the one for the word: 300 bytes make 2 + 1 = 3. Equal counts
        // of received and accepted commands also mean that nothing had to be sent twice.
        QCOMPARE(m_flash->commandCount(), blocks + 1);
        QCOMPARE(m_flash->acceptedCount(), blocks + 1);
        QVERIFY(m_flash->rejections().isEmpty());
        const QByteArray memory = m_flash->memory();
        QCOMPARE(memory.left(size), bytes);
        QCOMPARE(memory.mid(size, FlashBlock::ApplicationBytes - size),
                 QByteArray(FlashBlock::ApplicationBytes - size, char(0xff)));
        QCOMPARE(m_flash->endWord(), FlashBlock::DefaultEndOfImageWord);
        // The word must go last, after the blocks. The emulator records a command without its
        // final character, so that one is cut off before comparing.
        QCOMPARE(flashCommands().constLast(), m_window->endCommand().chopped(1));

        auto *progress = m_window->findChild<QProgressBar *>("progressBar");
        // The bar counts blocks only; the command for the word does not move it.
        QCOMPARE(progress->maximum(), blocks);
        QCOMPARE(progress->value(), blocks);
        QVERIFY(logText().contains(Finished));
        QVERIFY(button("pbFlash")->isEnabled());
    }

    // Limits how often the bar is redrawn, so that painting does not slow the flash. The limit
    // comes from the measured time because the speed of the machine is unknown.
    void flash_progressBar_followsAtMostThirtyTimesASecondAndEnds()
    {
        const int size = 64 * 1024;
        m_window->loadHex(writeFile(QStringLiteral("image.hex"), image(pattern(size))));
        m_window->show();
        auto *bar = m_window->findChild<QProgressBar *>("progressBar");
        // The spy starts after loading, so value changes made by the load are not counted.
        QSignalSpy shown(bar, &QProgressBar::valueChanged);
        QElapsedTimer timer;
        timer.start();
        button("pbFlash")->click();
        const qint64 elapsed = timer.elapsed();

        QVERIFY(logText().contains(Finished));
        // 256 blocks; the bar takes one value per 33 ms and the last
        QVERIFY2(shown.size() <= elapsed / 33 + 2,
                 qPrintable(QStringLiteral("%1 values in %2 ms").arg(shown.size()).arg(elapsed)));
        QCOMPARE(bar->value(), blocksFor(size));
    }

    // The second file has data at offsets 0 to 255 and 768 to 1023 only. The 512 bytes between
    // must go out as 0xff, which the first load makes visible by having filled that range with
    // other bytes.
    void flash_gapAfterAnEarlierLoad_sendsErasedBytesNotStaleOnes()
    {
        m_window->loadHex(writeFile(QStringLiteral("full.hex"), image(pattern(1024, 1))));
        const QByteArray head = pattern(256, 2);
        const QByteArray tail = pattern(256, 3);
        QList<QByteArray> records {linear(0x8005)};
        // Writes both parts in one pass, so the records alternate between them and are not in
        // address order. The image must come out right regardless.
        for (int offset = 0; offset < 256; offset += 16) {
            records << data(offset, head.mid(offset, 16));
            records << data(768 + offset, tail.mid(offset, 16));
        }
        records << endOfFile();
        m_window->loadHex(writeFile(QStringLiteral("gap.hex"), lines(records)));
        QCOMPARE(m_window->imageSize(), 1024);

        button("pbFlash")->click();

        QCOMPARE(m_flash->read(0x80050000u, 1024), head + QByteArray(512, char(0xff)) + tail);
        QVERIFY(logText().contains(Finished));
    }

    // "index" is the zero-based number of the command that fails, and "sent" the number the board
    // receives, always index + 1 because the flash stops there. A 300-byte image has blocks 0 and
    // 1, so index 2 is its end-of-image word.
    void flash_boardFails_stopsWithoutFinishing_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("sent");
        QTest::addColumn<QString>("details");

        QTest::newRow("silent board") << 1024 << "silent" << 0 << 1 << "no reply";
        QTest::newRow("flash:err on block 3") << 1024 << "err" << 2 << 3 << "flash:err";
        QTest::newRow("garbage reply") << 1024 << "garbage" << 1 << 2 << "fl@sh:?k";
        QTest::newRow("flash:err on the last, short block")
                << 300 << "err" << 1 << 2 << "flash:err";
        QTest::newRow("flash:err on the end-of-image word")
                << 300 << "err" << 2 << 3 << "end-of-image";
        QTest::newRow("end-of-image word unanswered") << 300 << "silent" << 2 << 3 << "no reply";
    }

    // Whatever the fault, the outcome has one form: sending stops, one box gives the common
    // headline and then the reason, and the image stays loaded so that Flash can be tried again.
    void flash_boardFails_stopsWithoutFinishing()
    {
        QFETCH(int, size);
        QFETCH(QString, fault);
        QFETCH(int, index);
        QFETCH(int, sent);
        QFETCH(QString, details);

        m_window->loadHex(writeFile(QStringLiteral("image.hex"), image(pattern(size))));
        // The fault must be set before the click, as the flash runs to its end inside it.
        if (fault == QLatin1String("silent"))
            m_flash->silenceFrom(index);
        else if (fault == QLatin1String("err"))
            m_flash->failCommand(index);
        else
            m_flash->garbleCommand(index);

        button("pbFlash")->click();

        QCOMPARE(m_flash->commandCount(), sent);
        QCOMPARE(m_prompter->asked.size(), 1);
        const QString text = m_prompter->asked.at(0).text;
        QCOMPARE(text.section(QLatin1Char('\n'), 0, 0), SendError);
        QVERIFY2(text.section(QLatin1Char('\n'), 1).contains(details), qPrintable(text));
        const QString log = logText();
        QVERIFY(log.contains(QStringLiteral("Error block")) ||
                log.contains(QStringLiteral("Error end")));
        QVERIFY(!log.contains(Finished));
        // Counts acknowledged blocks. When the word fails the bar is already full: for 300 bytes
        // qMin(2, 2) = 2.
        QCOMPARE(m_window->findChild<QProgressBar *>("progressBar")->value(),
                 qMin(index, blocksFor(size)));
        // the board's memory holds exactly the blocks it acknowledged
        QCOMPARE(m_flash->read(0x80050000u, qMin(index * 256, size)),
                 m_window->image().left(qMin(index * 256, size)));
        QVERIFY(button("pbFlash")->isEnabled());
    }

    // Losing the link during a flash must be told apart from a board that answers badly, so the
    // box opens with NotConnected and not with SendError.
    void flash_disconnectMidFlash_reportsNotConnected()
    {
        m_window->loadHex(writeFile(QStringLiteral("image.hex"), image(pattern(4096))));
        ControlBoard *board = m_board.get();
        // The disconnect is queued so that it runs from the event loop while the flash waits, not
        // inside the emulator's callback. It may take effect a little later, which is why the
        // count is only bounded: at least 3 commands and fewer than the 16 blocks.
        m_flash->setOnCommand([board](int index) {
            if (index == 2)
                QMetaObject::invokeMethod(
                        board, [board] { board->disconnectBoard(ControlBoard::DisconnectByUser); },
                        Qt::QueuedConnection);
        });

        button("pbFlash")->click();

        QVERIFY(!m_board->isConnected());
        QVERIFY(m_flash->commandCount() >= 3);
        QVERIFY(m_flash->commandCount() < blocksFor(4096));
        QCOMPARE(m_prompter->asked.size(), 1);
        QCOMPARE(m_prompter->asked.at(0).text.section(QLatin1Char('\n'), 0, 0), NotConnected);
        QVERIFY(!logText().contains(Finished));
    }

    // The connection is checked before the flash begins, so the log does not even get its opening
    // line.
    void flash_notConnected_warnsAndSendsNothing()
    {
        m_window->loadHex(writeFile(QStringLiteral("image.hex"), image(pattern(600))));
        m_board->disconnectBoard(ControlBoard::DisconnectByUser);

        button("pbFlash")->click();

        QCOMPARE(m_flash->commandCount(), 0);
        QCOMPARE(m_prompter->asked.size(), 1);
        QCOMPARE(m_prompter->asked.at(0).text.section(QLatin1Char('\n'), 0, 0), NotConnected);
        QVERIFY(!logText().contains(QStringLiteral("Flash...")));
    }

    // Tries the four buttons and a direct load in the middle of a flash. None may disturb it,
    // since the image being sent must not change and the board must not be reset under it.
    void flash_running_buttonsLockedAndClicksIgnored()
    {
        const QByteArray bytes = pattern(2048);
        m_window->loadHex(writeFile(QStringLiteral("image.hex"), image(bytes)));
        const QString other = writeFile(QStringLiteral("other.hex"), image(pattern(256, 9)));
        Bootloader *window = m_window.get();
        QStringList enabledMidFlash;
        bool busyMidFlash = false;
        // Index 3 is the fourth of eight blocks. Capturing locals by reference is allowed because
        // the click below does not return before the flash has ended.
        m_flash->setOnCommand([&, window](int index) {
            if (index != 3)
                return;
            QMetaObject::invokeMethod(
                    window,
                    [&, window] {
                        busyMidFlash = window->isBusy();
                        for (const char *name :
                             {"pbLoadHex", "pbDefault", "pbFlash", "pbRestart"}) {
                            QPushButton *b = button(window, name);
                            // The state is noted before the click, so a button left enabled is
                            // reported by name even if its click had no effect.
                            if (b->isEnabled())
                                enabledMidFlash << QString::fromLatin1(name);
                            b->click();
                        }
                        // Calling loadHex() directly bypasses the locked button, so the window
                        // must refuse it by itself. The image compared at the end shows that it
                        // did.
                        window->loadHex(other);
                    },
                    Qt::QueuedConnection);
        });

        button("pbFlash")->click();

        QVERIFY(busyMidFlash);
        QVERIFY2(enabledMidFlash.isEmpty(), qPrintable(enabledMidFlash.join(' ')));
        // Exactly 8 + 1 commands: a second flash started by the click would have raised the count.
        QCOMPARE(m_flash->commandCount(), blocksFor(2048) + 1);
        QCOMPARE(m_flash->read(0x80050000u, 2048), bytes);
        QCOMPARE(m_emulator->resetCount(), 0);
        QVERIFY(m_prompter->asked.isEmpty());
        QCOMPARE(logText().count(QStringLiteral("Flash...")), 1);
        QCOMPARE(m_window->image(), bytes);
        QVERIFY(!m_window->isBusy());
        QVERIFY(button("pbLoadHex")->isEnabled());
        QVERIFY(button("pbFlash")->isEnabled());
        QVERIFY(button("pbRestart")->isEnabled());
    }

    // -1 stands for no failure. 4096 bytes are blocks 0 to 15, so 8 is a block in the middle and
    // blocksFor(4096) = 16 is the index of the end-of-image word.
    void close_whileAFlashRuns_refusedWithALineAndDoneWhenTheFlashHasEnded_data()
    {
        QTest::addColumn<int>("refused");
        QTest::newRow("the flash goes through") << -1;
        QTest::newRow("a later block refused") << 8;
        QTest::newRow("the end-of-image word refused") << blocksFor(4096);
    }

    // A close during a flash is refused but remembered. The flash goes on to its end or failure, a
    // failure's box is answered, and only then does the window disappear.
    void close_whileAFlashRuns_refusedWithALineAndDoneWhenTheFlashHasEnded()
    {
        QFETCH(int, refused);
        const bool finishes = refused < 0;
        m_window->loadHex(writeFile(QStringLiteral("image.hex"), image(pattern(4096))));
        if (!finishes)
            m_flash->failCommand(refused);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        Bootloader *window = m_window.get();
        // The watch counts closes and hides as long as the predicate says a flash runs. It catches
        // a window that vanished for a moment and came back, which a look at the end would miss.
        WindowWatch watch(window, [window] { return window->isFlashing(); });
        bool closed = true;
        // closed as block 3 reaches the board, while its reply is awaited
        m_flash->setOnCommand([&closed, window](int index) {
            if (index == 2)
                QMetaObject::invokeMethod(
                        window, [&closed, window] { closed = window->close(); },
                        Qt::QueuedConnection);
        });
        bool shownUnderTheBox = false;
        // Called while a box is open, the one moment at which the order can be seen: the flash is
        // over and the window is still visible beneath the box.
        m_prompter->whileOpen = [&](const ScriptedPrompter::Asked &) {
            shownUnderTheBox = m_window->isVisible() && !m_window->isFlashing();
        };

        button("pbFlash")->click();

        QVERIFY(!closed);
        QCOMPARE(watch.closesWhileRunning(), 1);
        QCOMPARE(watch.hidesWhileRunning(), 0);
        // the whole flash was seen to its end, as the board took it
        QCOMPARE(m_flash->acceptedCount(), finishes ? blocksFor(4096) + 1 : refused);
        const QString log = logText();
        QCOMPARE(log.count(ClosesLater), 1);
        QVERIFY(log.indexOf(ClosesLater) > log.indexOf(QStringLiteral("Flash...")));
        QCOMPARE(log.contains(Finished), finishes);
        // a failure's box waits with the window still there; then the window closes as asked
        QCOMPARE(m_prompter->asked.size(), finishes ? 0 : 1);
        QCOMPARE(shownUnderTheBox, !finishes);
        QVERIFY(!m_window->isVisible());

        // shown again, it keeps its log; a flash nobody closes leaves it open
        m_flash->setOnCommand(nullptr);
        // The second flash is expected to finish in all three rows, including those where a
        // refusal was set.
        m_flash->clear();
        m_window->show();
        button("pbFlash")->click();
        QVERIFY(logText().startsWith(log));
        QCOMPARE(logText().count(Finished), log.count(Finished) + 1);
        QVERIFY(m_window->isVisible());
    }

    // The counterpart without a flash: an image being loaded is no reason to delay the close or to
    // log the line about it.
    void close_noFlashRunning_closesAtOnce()
    {
        m_window->loadHex(writeFile(QStringLiteral("image.hex"), image(pattern(300))));
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QVERIFY(m_window->close());
        QVERIFY(!m_window->isVisible());
        QVERIFY(!logText().contains(ClosesLater));
    }

    // The word can be stored as text or as a number: 305419896 is 0x12345678. An empty text counts
    // as not set and gives the default, while other unreadable text stops the flash, as the next
    // test shows.
    void flash_endWordOption_decidesTheWord_data()
    {
        QTest::addColumn<QVariant>("option");
        QTest::addColumn<quint32>("word");
        QTest::newRow("absent: default") << QVariant() << FlashBlock::DefaultEndOfImageWord;
        QTest::newRow("empty: default") << QVariant(QString()) << FlashBlock::DefaultEndOfImageWord;
        QTest::newRow("hex text") << QVariant(QStringLiteral("0xA5A5F00D")) << 0xa5a5f00du;
        QTest::newRow("number") << QVariant(305419896) << 0x12345678u;
    }

    // The window is older than the option here, so the word is read when it is needed and not kept
    // from construction.
    void flash_endWordOption_decidesTheWord()
    {
        QFETCH(QVariant, option);
        QFETCH(quint32, word);
        if (option.isValid())
            m_host->options.insert(QString::fromLatin1(FlashBlock::EndWordOption), option);
        m_window->loadHex(writeFile(QStringLiteral("image.hex"), image(pattern(300))));

        button("pbFlash")->click();

        QCOMPARE(m_flash->endWord(), word);
        QCOMPARE(m_window->endCommand(), FlashBlock::endCommand(word));
        QVERIFY(logText().contains(Finished));
    }

    // The option is read before the first block goes out. Otherwise the board would be left with
    // new blocks and no word to end them. The box names the option so that the user can find it.
    void flash_endWordOptionUnreadable_sendsNothing()
    {
        m_host->options.insert(QString::fromLatin1(FlashBlock::EndWordOption),
                               QStringLiteral("magic"));
        m_window->loadHex(writeFile(QStringLiteral("image.hex"), image(pattern(300))));

        button("pbFlash")->click();

        QCOMPARE(m_flash->commandCount(), 0);
        QCOMPARE(m_prompter->asked.size(), 1);
        QVERIFY(m_prompter->asked.at(0).text.contains(QStringLiteral("flash_end_word")));
    }

    // -1 again means that no command fails; in that row the flash stops on the option text
    // instead.
    void failureBox_whileItWaits_theFlashIsOverAndTheBoardFree_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("refused");
        QTest::addColumn<QString>("option");
        QTest::newRow("a full block refused") << 1024 << 1 << QString();
        QTest::newRow("the last, short block refused") << 300 << 1 << QString();
        QTest::newRow("the end-of-image word refused") << 300 << 2 << QString();
        QTest::newRow("the end-word option unreadable") << 300 << -1 << QStringLiteral("magic");
    }

    // A box can stay open for as long as the user likes. The board must be free by then, or other
    // windows would be blocked by a flash that is already over.
    void failureBox_whileItWaits_theFlashIsOverAndTheBoardFree()
    {
        QFETCH(int, size);
        QFETCH(int, refused);
        QFETCH(QString, option);
        if (!option.isEmpty())
            m_host->options.insert(QString::fromLatin1(FlashBlock::EndWordOption), option);
        m_window->loadHex(writeFile(QStringLiteral("image.hex"), image(pattern(size))));
        if (refused >= 0)
            m_flash->failCommand(refused);
        // another window's operation button, held while an operation runs
        QPushButton other;
        // The button is declared before the object that holds it, so it is destroyed after it and
        // the list never refers to a dead widget.
        CustomControls::HeldControls held(nullptr, {},
                                          [&other] { return QList<QWidget *> {&other}; });
        QSignalSpy boardLog(m_board.get(), &ControlBoard::signal_log);
        // The starting values are the wrong outcomes, so the test fails if the hook below is never
        // called.
        bool operationRan = true;
        BoardHolds::State holds = BoardHolds::Reserved;
        QStringList heldButtons;
        bool requestTaken = false;
        m_prompter->whileOpen = [&](const ScriptedPrompter::Asked &) {
            operationRan = m_board->isOperationRunning() || m_window->isBusy();
            holds = BoardHolds::instance()->state();
            for (QPushButton *b :
                 {button("pbLoadHex"), button("pbFlash"), button("pbRestart"), &other}) {
                // The extra button has no object name and would add an empty string, but the list
                // would still not be empty and the check would fail as it should.
                if (!b->isEnabled())
                    heldButtons << b->objectName();
            }
            QByteArray reply;
            // A real request sent while the box is open. Its success and the command in the
            // emulator's record together show that the board link works again.
            requestTaken = m_board->transfer("get A", &reply);
        };

        button("pbFlash")->click();

        QCOMPARE(m_prompter->asked.size(), 1);
        QCOMPARE(m_prompter->asked.at(0).text.section(QLatin1Char('\n'), 0, 0), SendError);
        QVERIFY(!operationRan);
        QCOMPARE(holds, BoardHolds::Free);
        QVERIFY2(heldButtons.isEmpty(), qPrintable(heldButtons.join(QLatin1Char(' '))));
        QVERIFY(requestTaken);
        // Argument 1 of the signal is the text of the line. No line may claim that a flash is
        // still running, which is how a refused request would show up.
        for (const QList<QVariant> &line : std::as_const(boardLog))
            QVERIFY2(!line.at(1).toString().contains(QStringLiteral("firmware is flashed")),
                     qPrintable(line.at(1).toString()));
        QVERIFY(m_emulator->commands().contains("get A"));
    }

    // The two kinds differ in whether other requests may reach the board meanwhile. A reset would
    // ruin either, so the same result is expected.
    void restart_heldWhileAnyOperationRuns_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("one that lets requests through (a sweep)")
                << int(BoardOperation::LetsRequestsThrough);
        QTest::newRow("one that takes the board (a burst)") << int(BoardOperation::OwnCommandsOnly);
    }

    // The inner block sets the lifetime of the operation: it begins with the object and ends at
    // the closing brace, after which Restart must be enabled again without further action.
    void restart_heldWhileAnyOperationRuns()
    {
        QFETCH(int, kind);
        {
            const BoardOperation operation(m_board.get(), QStringLiteral("a BEMF sweep runs"),
                                           QStringLiteral("KDM20847 sweep"),
                                           BoardOperation::Kind(kind));
            QVERIFY(!operation.isRefused());
            QVERIFY(!button("pbRestart")->isEnabled());
            // Loading a file does not involve the board, so it stays available.
            QVERIFY(button("pbLoadHex")->isEnabled());
            // a restart asked for some other way is refused, with the reason in the link's log
            QSignalSpy log(m_board.get(), &ControlBoard::signal_log);
            // A disabled button ignores click(), so the slot is called by name to reach the
            // refusal behind it. The call is direct, as both sides live in this thread, and the
            // results can be checked at once.
            QVERIFY(QMetaObject::invokeMethod(m_window.get(), "slot_pbRestart_clicked"));
            QCOMPARE(m_emulator->resetCount(), 0);
            QCOMPARE(log.count(), 1);
            QVERIFY2(log.first().at(1).toString().endsWith(QStringLiteral("board reset")),
                     qPrintable(log.first().at(1).toString()));
            QVERIFY(logText().contains(QStringLiteral("not restarted")));
            QVERIFY(!logText().contains(QStringLiteral("Done!")));
        }
        QVERIFY(button("pbRestart")->isEnabled());
    }

    // The refusal has to come from the board itself, since the call does not pass through the
    // window or its buttons.
    void resetBoard_whileAFlashBlockWaitsForItsReply_isRefused()
    {
        m_window->loadHex(writeFile(QStringLiteral("image.hex"), image(pattern(1024))));
        ControlBoard *board = m_board.get();
        // Both flags start with the value that fails, so a callback that never ran cannot pass.
        // insideWait also proves that the call really came during a wait, without which the
        // refusal would say little.
        bool insideWait = false;
        bool reset = true;
        // asked as block 2 reaches the board, before its reply: served while the block waits
        m_flash->setOnCommand([&, board](int index) {
            if (index != 1)
                return;
            QMetaObject::invokeMethod(
                    board,
                    [&, board] {
                        insideWait = board->failureMark().insideWait;
                        reset = board->resetBoard();
                    },
                    Qt::QueuedConnection);
        });

        button("pbFlash")->click();

        QVERIFY(insideWait);
        QVERIFY(!reset);
        QCOMPARE(m_emulator->resetCount(), 0);
        QVERIFY(logText().contains(Finished));
        // The four blocks and the word went through, so the refused reset left the flash
        // undisturbed.
        QCOMPARE(m_flash->acceptedCount(), blocksFor(1024) + 1);
    }

    // The hold comes from outside the window here. It must outweigh the window's own rule that a
    // loaded image enables Flash, and ending it must bring that rule back.
    void boardHeld_flashAndRestartHeld_aFlashStartedAnywayIsRefusedWhole()
    {
        m_window->loadHex(writeFile(QStringLiteral("good.hex"), image(pattern(512))));
        QVERIFY(button("pbFlash")->isEnabled());
        // a burst goes out: the two buttons that reach the board are held
        QVERIFY(holdBoard(*m_board, QStringLiteral("a burst goes out")));
        QVERIFY(!button("pbFlash")->isEnabled());
        QVERIFY(!button("pbRestart")->isEnabled());
        QVERIFY(button("pbLoadHex")->isEnabled());
        // loading another image meanwhile keeps Flash held, and on
        m_window->loadHex(writeFile(QStringLiteral("other.hex"), image(pattern(256))));
        QVERIFY(!button("pbFlash")->isEnabled());
        // a flash started some other way is refused at its start: one line, no block sent
        QSignalSpy log(m_board.get(), &ControlBoard::signal_log);
        // Calls the slot past the disabled button. The refusal must come before the first block,
        // or part of an image would be written between the commands of the burst.
        QVERIFY(QMetaObject::invokeMethod(m_window.get(), "slot_pbFlash_clicked"));
        QCOMPARE(log.count(), 1);
        QCOMPARE(log.first().at(1).toString(),
                 QStringLiteral("Not started while a burst goes out: firmware flash"));
        // Holds only because init() cleared the record after connecting and nothing has been sent
        // since.
        QVERIFY(m_emulator->commands().isEmpty());
        QVERIFY(logText().contains(QStringLiteral("nothing was flashed")));
        QVERIFY(m_prompter->asked.isEmpty());
        m_board->release();
        // Flash returns with the second image, loaded during the hold, and needs no further load.
        QVERIFY(button("pbFlash")->isEnabled());
        QVERIFY(button("pbRestart")->isEnabled());
    }

    // The click returns with the restart done, so its results and the unlocked button can be
    // checked straight away.
    void restart_resetsTheBoardAndLogsBothLines()
    {
        button("pbRestart")->click();
        QCOMPARE(m_emulator->resetCount(), 1);
        const QString log = logText();
        QVERIFY(log.indexOf(QStringLiteral("Restarting...")) >= 0);
        // Works as an order check because the first text was found above; a missing "Done!" would
        // give -1 and fail.
        QVERIFY(log.indexOf(QStringLiteral("Done!")) >
                log.indexOf(QStringLiteral("Restarting...")));
        QVERIFY(button("pbRestart")->isEnabled());
        QVERIFY(!m_window->isBusy());
    }

    // Without a link the attempt is logged along with the reason it failed, and "Done!" must not
    // appear.
    void restart_notConnected_logsThatNothingWasRestarted()
    {
        m_board->disconnectBoard(ControlBoard::DisconnectByUser);
        // Taken after disconnecting, so the comparison covers the click alone.
        const int resets = m_emulator->resetCount();
        button("pbRestart")->click();
        QCOMPARE(m_emulator->resetCount(), resets);
        const QString log = logText();
        QVERIFY(log.contains(QStringLiteral("Restarting...")));
        QVERIFY(log.contains(QStringLiteral("not connected")));
        QVERIFY(!log.contains(QStringLiteral("Done!")));
        QVERIFY(button("pbRestart")->isEnabled());
    }

private:
    // Searches the window's whole widget tree by object name, so the names used in the tests must
    // match those the window gives its buttons. It is static and takes the window, which lets it
    // serve windows other than m_window.
    static QPushButton *button(QWidget *window, const char *name)
    {
        return window->findChild<QPushButton *>(QString::fromLatin1(name));
    }
    QPushButton *button(const char *name) const { return button(m_window.get(), name); }

    // Returns the displayed text with no markup, so a file name such as a<b>.hex can be searched
    // for as written.
    QString logText() const
    {
        return m_window->findChild<QPlainTextEdit *>("logView")->toPlainText();
    }

    // Filters the emulator's record in order of arrival. The command for the end-of-image word
    // begins the same way as the blocks, so it is included and comes last after a complete flash.
    QList<QByteArray> flashCommands() const
    {
        QList<QByteArray> found;
        for (const QByteArray &line : m_emulator->commands()) {
            if (line.startsWith("set flash="))
                found << line;
        }
        return found;
    }

    // Returns the path, or an empty string if the file could not be opened or was written only in
    // part. Truncating allows a name to be used again, and the file is flushed and closed when it
    // goes out of scope, before the caller can load it.
    QString writeFile(const QString &name, const QByteArray &text)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(text) != text.size())
            return QString();
        return path;
    }

    // Unlike the members below, the directory is made once and lasts for the whole run, so files
    // written by earlier tests remain in it.
    QTemporaryDir m_dir;
    std::unique_ptr<BoardEmulator> m_emulator;
    std::unique_ptr<BoardEmulatorFlash> m_flash;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<FakeBoardHost> m_host;
    // Must outlive the window, which keeps a plain pointer to it. Declared before the window, it
    // would also be destroyed after it without cleanup().
    std::unique_ptr<ControlBoard> m_board;
    std::unique_ptr<Bootloader> m_window;
};

// Creates the application object the widgets need before running the tests. The moc file is
// included below because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestBootloader)
#include "tst_bootloader.moc"
