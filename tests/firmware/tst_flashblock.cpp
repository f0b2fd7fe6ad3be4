// Covers the block checksum and the text of the flash commands: field widths, lower-case digits,
// the short last block and the end-of-image command.
#include "boardemulatorflash.h"
#include "flashblock.h"
#include "hexwriter.h"

#include <QtTest>

// Checks the checksum and the command texts of FlashBlock against fixed values and against the
// separate checksum function of BoardEmulatorFlash. Qt Test runs a slot whose name ends in _data
// first and then its partner once for each row, so the column names and types must agree between
// the two. The command tests put the expected text together by hand but take its checksum field
// from FlashBlock::checksum, so they prove that field's place and width, while its value rests on
// the checksum tests.
class TestFlashBlock : public QObject
{
    Q_OBJECT

private slots:
    void checksum_knownVectors_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<quint32>("expected");
        QTest::newRow("empty") << QByteArray() << 0x00000000u;
        // A byte above 0x7f shows up sign extension: 0x9c widened as a signed char would give
        // 0xffffff9c.
        QTest::newRow("one byte is itself") << QByteArray("\x9c") << 0x0000009cu;
        QTest::newRow("abc is its own bytes") << QByteArray("abc") << 0x00616263u;
        QTest::newRow("four bytes are themselves")
                << QByteArray::fromHex("55aa55aa") << 0x55aa55aau;
        // the standard CRC-32 of this text is 0xcbf43926
        QTest::newRow("123456789") << QByteArray("123456789") << 0xccbd34e2u;
        // 256 zero bytes give the same sum as no bytes, so the checksum alone does not tell the
        // length of a block.
        QTest::newRow("256 zero bytes") << QByteArray(256, '\0') << 0x00000000u;
        QByteArray counting(256, Qt::Uninitialized);
        for (int i = 0; i < 256; ++i)
            counting[i] = char(i);
        QTest::newRow("0 to 255") << counting << 0x38cc25cdu;
        QTest::newRow("256 erased bytes") << QByteArray(256, char(0xff)) << 0x8415157fu;
    }

    void checksum_knownVectors()
    {
        QFETCH(QByteArray, data);
        QFETCH(quint32, expected);
        QCOMPARE(FlashBlock::checksum(data), expected);
        QCOMPARE(BoardEmulatorFlash::checksum(data), expected);
    }

    void checksum_anyBlock_agreesWithTheBitwiseForm()
    {
        for (int seed = 1; seed <= 50; ++seed) {
            // The sizes stay within 1 to 256: seed 1 gives 38 bytes, seed 7 gives 1 + 259 % 256 =
            // 4.
            const QByteArray block = HexWriter::pattern(1 + (seed * 37) % 256, seed);
            QCOMPARE(FlashBlock::checksum(block), BoardEmulatorFlash::checksum(block));
        }
    }

    void command_block_layout_data()
    {
        QTest::addColumn<quint32>("address");
        QTest::addColumn<int>("size");
        QTest::addColumn<QByteArray>("head");
        QTest::newRow("full block") << 0x80050000u << 256 << QByteArray("80050000%100000100");
        QTest::newRow("eleventh block, lower case")
                << 0x80050a00u << 256 << QByteArray("80050a00%100000100");
        QTest::newRow("last block of 44 bytes")
                << 0x80050100u << 44 << QByteArray("80050100%10000002c");
        QTest::newRow("single short block")
                << 0x80050000u << 100 << QByteArray("80050000%100000064");
    }

    void command_block_layout()
    {
        QFETCH(quint32, address);
        QFETCH(int, size);
        QFETCH(QByteArray, head);

        const QByteArray data = HexWriter::pattern(size, size);
        // QByteArray::number drops leading zeros, so a sum of 0x2c must be padded to 0000002c to
        // keep the field eight digits wide.
        const QByteArray sum =
                QByteArray::number(FlashBlock::checksum(data), 16).rightJustified(8, '0');
        // The plain replace takes just the two characters %1 and leaves the length digits behind
        // them alone; QString::arg would read %10 there.
        const QByteArray expected = "set flash=" + head.replace("%1", sum) + data.toHex() + "\r";
        const QByteArray command = FlashBlock::command(address, data.constData(), data.size());
        QCOMPARE(command, expected);
        // 10 characters of "set flash=", three fields of 8 digits, two digits a byte and the
        // closing CR: 44 bytes make 10 + 24 + 88 + 1 = 123.
        QCOMPARE(command.size(), 10 + 24 + 2 * size + 1);
        QCOMPARE(command, command.toLower());
    }

    void command_fullBlock_is547Characters()
    {
        const QByteArray data(256, char(0xab));
        QCOMPARE(FlashBlock::command(0x80050000u, data.constData(), data.size()).size(), 547);
    }

    void endCommand_writesTheWordInMemoryOrder()
    {
        const QByteArray command = FlashBlock::endCommand(0x12345678u);
        // The word goes out lowest byte first, and its checksum is taken over the bytes in that
        // order, not over the number 0x12345678.
        const QByteArray bytes = QByteArray::fromHex("78563412");
        const QByteArray sum =
                QByteArray::number(FlashBlock::checksum(bytes), 16).rightJustified(8, '0');
        QCOMPARE(command, "set flash=8007fffC" + sum + "00000004" + "78563412\r");
        QCOMPARE(command.size(), 43);
    }

    void parseEndWord_values_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<quint32>("word");
        QTest::newRow("hex text") << QVariant(QStringLiteral("0xA5A5F00D")) << true << 0xa5a5f00du;
        QTest::newRow("hex with blanks") << QVariant(QStringLiteral(" 0x1 ")) << true << 1u;
        QTest::newRow("decimal text")
                << QVariant(QStringLiteral("4294967295")) << true << 0xffffffffu;
        QTest::newRow("number") << QVariant(1234) << true << 1234u;
        // One more than 0xffffffff, the largest word, which the decimal row above still accepts.
        QTest::newRow("too wide") << QVariant(QStringLiteral("0x100000000")) << false << 7u;
        QTest::newRow("negative") << QVariant(QStringLiteral("-1")) << false << 7u;
        QTest::newRow("not a number") << QVariant(QStringLiteral("magic")) << false << 7u;
        QTest::newRow("bare prefix") << QVariant(QStringLiteral("0x")) << false << 7u;
        QTest::newRow("absent") << QVariant() << false << 7u;
    }

    void parseEndWord_values()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, ok);
        QFETCH(quint32, word);
        // The refused rows expect this 7 back, so a failed parse must leave the caller's word
        // untouched.
        quint32 parsed = 7;
        QCOMPARE(FlashBlock::parseEndWord(value, &parsed), ok);
        QCOMPARE(parsed, word);
    }
};

QTEST_APPLESS_MAIN(TestFlashBlock)
#include "tst_flashblock.moc"
