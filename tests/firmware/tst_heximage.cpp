// Covers reading Intel HEX texts into an image: addresses, gaps, record types, what follows the
// end-of-file record, and the refusal of a damaged text as a whole with its first bad line.
#include "flashblock.h"
#include "heximage.h"
#include "hexwriter.h"

#include <QtTest>

using namespace HexWriter;

// Feeds HEX texts built with HexWriter, and one sample file, to HexImage::parse and checks the
// image or the refusal that comes out. An accepted text gives a base address and one run of bytes
// from the lowest to the highest data address, with gaps read as 0xff. A refused text gives an
// error kind, a line and a reason, and leaves no bytes behind. Some tests parse twice with one
// object, because each parse must replace all that the one before it left.
Q_DECLARE_METATYPE(HexImage::Error)

namespace {

const QByteArray Ff(1, char(0xff));

// Expected content of the addresses no record covers: 0xff, as in erased flash, and not zero.
QByteArray filled(int size)
{
    return QByteArray(size, char(0xff));
}

QByteArray zeros(int size)
{
    return QByteArray(size, '\0');
}

} // namespace

class TestHexImage : public QObject
{
    Q_OBJECT

private slots:
    void parse_validText_imageFromLowestToHighestAddress_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<quint32>("base");
        QTest::addColumn<QByteArray>("bytes");

        const QByteArray a = pattern(16, 1);
        const QByteArray b = pattern(16, 2);
        const QList<QByteArray> usual {linear(0x8005), data(0x0000, a), data(0x0010, b),
                                       endOfFile()};
        QTest::newRow("usual form") << lines(usual) << 0x80050000u << a + b;
        // Records are told apart by their colon and count, so line ends are not needed between
        // them.
        QTest::newRow("no line breaks") << usual.join(QByteArray()) << 0x80050000u << a + b;
        QTest::newRow("lower case") << lines(usual).toLower() << 0x80050000u << a + b;
        QTest::newRow("blanks and LF only") << "  " + usual.join("\n \t") + "\n\n"
                                            << 0x80050000u << a + b;
        QTest::newRow("out of order")
                << lines({linear(0x8005), data(0x0010, b), data(0x0000, a), endOfFile()})
                << 0x80050000u << a + b;
        // The base follows the lowest data, not the first record: 0x0080 to 0x008f, then 0x70
        // unfilled bytes up to 0x0100.
        QTest::newRow("data below the first record")
                << lines({linear(0x8005), data(0x0100, b), data(0x0080, a), endOfFile()})
                << 0x80050080u << a + filled(0x70) + b;
        QTest::newRow("gap stays erased") << lines({linear(0x8005), data(0x0000, a.left(4)),
                                                    data(0x0010, b.left(4)), endOfFile()})
                                          << 0x80050000u << a.left(4) + filled(12) + b.left(4);
        // The end comes from the highest data, not from the last record read: 16 bytes, 16
        // unfilled and 16 more reach 0x0030, though the text ends with the record at 0x0000.
        QTest::newRow("last record below the highest")
                << lines({data(0x0020, b), data(0x0000, a), endOfFile()}) << 0x00000000u
                << a + filled(16) + b;
        QTest::newRow("first record of 16 bytes, no address record")
                << lines({data(0x1000, a), endOfFile()}) << 0x00001000u << a;
        // A segment address counts in steps of 16 bytes: 0x1000 * 16 + 0x0010 = 0x00010010.
        QTest::newRow("extended segment address")
                << lines({segment(0x1000), data(0x0010, a), endOfFile()}) << 0x00010010u << a;
        // 0x8005fff0 plus 16 bytes is 0x80060000, where the next record starts, so no filler may
        // come between the two.
        QTest::newRow("across a 64 KiB boundary")
                << lines({linear(0x8005), data(0xfff0, a), linear(0x8006), data(0x0000, b),
                          endOfFile()})
                << 0x8005fff0u << a + b;
        // Records of type 05 and 03 hold addresses as well, but must neither move the data that
        // follow nor widen the image.
        QTest::newRow("start address records are checked only")
                << lines({linear(0x8005), record(0x05, 0, QByteArray::fromHex("80050101")),
                          record(0x03, 0, QByteArray::fromHex("00001000")), data(0x0000, a),
                          endOfFile()})
                << 0x80050000u << a;
        QTest::newRow("records behind end-of-file are read")
                << lines({data(0x0000, a), endOfFile(), data(0x0010, b)}) << 0x00000000u << a + b;
        // The empty record at 0x80050000 holds no byte, so it must not pull the base below
        // 0x80050010.
        QTest::newRow("empty data record")
                << lines({linear(0x8005), data(0x0000, QByteArray()), data(0x0010, a), endOfFile()})
                << 0x80050010u << a;
        // A text without data is still valid; it gives an empty image at base 0, not an error.
        QTest::newRow("only end-of-file") << lines({endOfFile()}) << 0x00000000u << QByteArray();
        const QByteArray large = pattern(150000, 7);
        // Two segments of 65536 bytes hold 131072, so 150000 bytes reach into a third and need the
        // upper address set anew on the way.
        QTest::newRow("large image over three segments") << image(large) << 0x80050000u << large;
    }

    void parse_validText_imageFromLowestToHighestAddress()
    {
        QFETCH(QByteArray, text);
        QFETCH(quint32, base);
        QFETCH(QByteArray, bytes);

        HexImage hex;
        QVERIFY2(hex.parse(text), qPrintable(hex.errorText()));
        QCOMPARE(hex.error(), HexImage::NoError);
        QCOMPARE(hex.baseAddress(), base);
        QCOMPARE(hex.size(), int(bytes.size()));
        QCOMPARE(hex.bytes(), bytes);
    }

    void parse_damagedText_refusedWholeNamingFirstBadLine_data()
    {
        QTest::addColumn<QByteArray>("text");
        // QTest can carry the enum in a column only because it is declared as a metatype at the
        // top.
        QTest::addColumn<HexImage::Error>("error");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("reason");

        const QByteArray a = pattern(16, 3);
        const QByteArray goodStart = lines({linear(0x8005), data(0x0000, a)});
        QTest::newRow("bad checksum")
                << goodStart + lines({record(0x00, 0x0010, a, 1), endOfFile()})
                << HexImage::BadRecord << 3 << "checksum";
        QTest::newRow("two bad checksums name the first") << goodStart +
                        lines({record(0x00, 0x0010, a, 1), record(0x00, 0x20, a, 2), endOfFile()})
                                                          << HexImage::BadRecord << 3 << "checksum";
        // The whole record has 43 characters: the colon, 8 digits of header, 32 of data and 2 of
        // checksum. Here the text stops after 20, without a line end.
        QTest::newRow("truncated record")
                << goodStart + data(0x0010, a).left(20) << HexImage::BadRecord << 3 << "cut short";
        // Characters 21 to 24 are the digits of two data bytes, so the count still says 16 while
        // only 14 follow, and the parser must not read on into the next line to make up for them.
        QTest::newRow("record shorter than its count")
                << goodStart + lines({data(0x0010, a).remove(21, 4), endOfFile()})
                << HexImage::BadRecord << 3 << "cut short";
        // No single record is at fault here, so the last line of the text is named.
        QTest::newRow("missing end-of-file") << goodStart + lines({data(0x0010, a)})
                                             << HexImage::NoEndOfFile << 3 << "end-of-file";
        QTest::newRow("not a digit")
                << goodStart + lines({data(0x0010, a).replace(12, 1, "G"), endOfFile()})
                << HexImage::BadRecord << 3 << "'G' is not a hex digit";
        QTest::newRow("text after the checksum")
                << goodStart + lines({data(0x0010, a) + "00", endOfFile()}) << HexImage::BadRecord
                << 3 << "after the record";
        QTest::newRow("stray text between records")
                << goodStart + lines({"; comment", endOfFile()}) << HexImage::BadRecord << 3
                << "outside a record";
        QTest::newRow("unknown record type")
                << goodStart + lines({record(0x06, 0, "ab"), endOfFile()}) << HexImage::UnknownType
                << 3 << "type 06";
        QTest::newRow("end-of-file with data") << goodStart + lines({record(0x01, 0, "a")})
                                               << HexImage::BadRecord << 3 << "end-of-file";
        QTest::newRow("address record of one byte")
                << lines({record(0x04, 0, "a"), data(0x0000, a), endOfFile()})
                << HexImage::BadRecord << 1 << "extended linear";
        // 0xffff0000 + 0xfff8 + 16 is 0x100000008, past the end of the 32-bit range; the address
        // must not wrap round to 0.
        QTest::newRow("beyond 32 bits") << lines({linear(0xffff), data(0xfff8, a), endOfFile()})
                                        << HexImage::BadRecord << 2 << "32-bit";
        QTest::newRow("too large")
                << lines({data(0x0000, a), linear(0x001e), data(0x8480, a), endOfFile()})
                << HexImage::TooLarge << 0 << "2000000";
        QTest::newRow("zeros over the start of an image")
                << image(pattern(1024))
                           .replace(endOfFile(), lines({data(0x0000, zeros(32))}) + endOfFile())
                << HexImage::Overlap << 66 << "the data at 0x80050000 overlap those of line 2";
        // The bytes are equal as well, yet a repeated record is refused: only the addresses count.
        QTest::newRow("same record twice")
                << goodStart + lines({data(0x0000, a), endOfFile()}) << HexImage::Overlap << 3
                << "the data at 0x80050000 overlap those of line 2";
        QTest::newRow("earlier line at the higher address")
                << lines({data(0x0018, a), data(0x0010, a), endOfFile()}) << HexImage::Overlap << 2
                << "the data at 0x00000018 overlap those of line 1";
        // The two share the single byte 0x1f; a start at 0x20 would only touch and be accepted.
        QTest::newRow("last byte of one, first of the other")
                << lines({data(0x0010, a), data(0x001f, a), endOfFile()}) << HexImage::Overlap << 2
                << "the data at 0x0000001f overlap those of line 1";
        QTest::newRow("short record inside a long one, past the next")
                << lines({data(0x0000, pattern(64)), data(0x0040, a), data(0x0030, "ab"),
                          endOfFile()})
                << HexImage::Overlap << 3 << "the data at 0x00000030 overlap those of line 1";
        QTest::newRow("through a segment address")
                << lines({linear(0x0001), data(0x0000, a), segment(0x1000), data(0x0008, a),
                          endOfFile()})
                << HexImage::Overlap << 4 << "the data at 0x00010008 overlap those of line 2";
        QTest::newRow("not a HEX text")
                << QByteArray("hello\n") << HexImage::NotHex << 1 << "begin";
        QTest::newRow("blank text")
                << QByteArray(" \r\n\n") << HexImage::NotHex << 3 << "no record";
        // a line ended by CR alone is a line as one ended by LF or CR LF
        const auto crOnly = [](QByteArray text) { return text.replace("\r\n", "\r"); };
        QTest::newRow("bad checksum, CR line ends")
                << crOnly(goodStart + lines({record(0x00, 0x0010, a, 1), endOfFile()}))
                << HexImage::BadRecord << 3 << "checksum";
        QTest::newRow("stray text, CR line ends")
                << crOnly(goodStart + lines({data(0x0010, a), "; comment", endOfFile()}))
                << HexImage::BadRecord << 4 << "outside a record";
        QTest::newRow("missing end-of-file, CR line ends")
                << crOnly(goodStart + lines({data(0x0010, a)})) << HexImage::NoEndOfFile << 3
                << "end-of-file";
        QTest::newRow("overlap, CR line ends")
                << crOnly(goodStart + lines({data(0x0000, a), endOfFile()})) << HexImage::Overlap
                << 3 << "the data at 0x80050000 overlap those of line 2";
        QTest::newRow("line ends of every kind") << linear(0x8005) + "\r" + data(0x0000, a) + "\n" +
                        data(0x0010, a) + "\r\n" + record(0x00, 0x0020, a, 1) + "\r"
                                                 << HexImage::BadRecord << 4 << "checksum";
        QTest::newRow("blank text, CR alone")
                << QByteArray(" \r\r\n\r") << HexImage::NotHex << 4 << "no record";
    }

    void parse_damagedText_refusedWholeNamingFirstBadLine()
    {
        QFETCH(QByteArray, text);
        QFETCH(HexImage::Error, error);
        QFETCH(int, line);
        QFETCH(QString, reason);

        HexImage hex;
        // A good image is loaded first, so the empty size and bytes checked below prove that a
        // refusal also clears what was there before.
        QVERIFY(hex.parse(image(pattern(64))));
        QVERIFY(!hex.parse(text));
        QCOMPARE(hex.error(), error);
        QCOMPARE(hex.errorLine(), line);
        QVERIFY2(hex.errorText().contains(reason), qPrintable(hex.errorText()));
        QCOMPARE(hex.size(), 0);
        QVERIFY(hex.bytes().isEmpty());
    }

    void parse_recordsAfterEndOfFile_readAsTheOthersAndCounted_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("endLine");
        QTest::addColumn<int>("after");
        QTest::addColumn<QByteArray>("bytes");

        const QByteArray a = pattern(16, 4);
        const QByteArray b = pattern(16, 7);
        const QByteArray usual = lines({linear(0x8005), data(0x0000, a), endOfFile()});
        QTest::newRow("nothing after") << usual << 3 << 0 << a;
        QTest::newRow("blank lines after") << usual + "\r\n \n\t" << 3 << 0 << a;
        // A trailing 0x1a is passed over: it is neither stray text nor counted as a record.
        QTest::newRow("a DOS end-of-file mark after") << usual + "\x1a" << 3 << 0 << a;
        QTest::newRow("one record") << usual + lines({data(0x0010, b)}) << 3 << 1 << a + b;
        // The address record and the second end-of-file count too, which makes 3, while the end
        // line stays that of the first end-of-file.
        QTest::newRow("a second file")
                << usual + lines({linear(0x8005), data(0x0020, b), endOfFile()}) << 3 << 3
                << a + QByteArray(16, char(0xff)) + b;
        QTest::newRow("no line breaks")
                << linear(0x8005) + data(0x0000, a) + endOfFile() + data(0x0010, b) + endOfFile()
                << 1 << 2 << a + b;
        QTest::newRow("no data before the end") << lines({endOfFile(), data(0x0000, a)}) << 1 << 1
                                                << a;
    }

    void parse_recordsAfterEndOfFile_readAsTheOthersAndCounted()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, endLine);
        QFETCH(int, after);
        QFETCH(QByteArray, bytes);

        HexImage hex;
        QVERIFY2(hex.parse(text), qPrintable(hex.errorText()));
        QCOMPARE(hex.endLine(), endLine);
        QCOMPARE(hex.recordsAfterEnd(), after);
        QCOMPARE(hex.bytes(), bytes);
    }

    void parse_damagedRecordAfterEndOfFile_refusedAsAnyOther()
    {
        const QByteArray usual = lines({linear(0x8005), data(0x0000, pattern(16, 4)), endOfFile()});
        HexImage hex;
        QVERIFY(!hex.parse(usual + ":10zz\n"));
        QCOMPARE(hex.error(), HexImage::BadRecord);
        QCOMPARE(hex.errorLine(), 4);
        // The upper address 0x8005 still holds behind the end-of-file record: the data go to
        // 0x80050008 and meet the first record, which they would not do at 0x00000008.
        QVERIFY(!hex.parse(usual + lines({data(0x0008, pattern(16, 9))})));
        QCOMPARE(hex.error(), HexImage::Overlap);
    }

    void parse_tooLarge_stillSaysWhereTheDataLie()
    {
        HexImage hex;
        // The data run from 0x80050010 to 0x80250001, which is 0x1ffff2 or 2097138 bytes and over
        // the limit of 2000000.
        QVERIFY(!hex.parse(lines({linear(0x8005), data(0x0010, "ab"), linear(0x8025),
                                  data(0x0000, "cd"), endOfFile()})));
        QCOMPARE(hex.error(), HexImage::TooLarge);
        // The start and span of the data outlive the refusal, while size and base address read as
        // 0, so a caller must not take baseAddress() for the place of a refused image.
        QCOMPARE(hex.dataStart(), 0x80050010u);
        QCOMPARE(hex.dataSpan(), qint64(0x1ffff2));
        QCOMPARE(hex.size(), 0);
        QCOMPARE(hex.baseAddress(), 0u);

        QVERIFY(hex.parse(lines({linear(0x8005), data(0x0010, "ab"), endOfFile()})));
        QCOMPARE(hex.dataStart(), 0x80050010u);
        QCOMPARE(hex.dataSpan(), qint64(2));
    }

    void parse_badChecksum_reportsTheNeededValue()
    {
        HexImage hex;
        // The bytes add up to 4 + 1 + 2 + 3 + 4 = 0x0e, and the checksum must bring the sum to
        // 0x100: 0x100 - 0x0e = 0xf2.
        QVERIFY(!hex.parse(lines({":0400000001020304F1", endOfFile()})));
        QCOMPARE(hex.errorText(), QStringLiteral("checksum 0xf1 is wrong, the record needs 0xf2"));
    }

    // The repository's sample image, for trying the firmware window on the board emulator.
    void parse_sampleFile_fitsTheApplicationArea()
    {
        // The macro must be a string literal, since it is joined to the rest of the path when
        // compiled; the file is thus found from whatever directory the test runs in.
        QFile file(QStringLiteral(MAROVIK_SOURCE_DIR "/samples/emulator-image.hex"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        HexImage image;
        QVERIFY2(image.parse(file.readAll()), qPrintable(image.errorText()));
        QCOMPARE(image.baseAddress(), FlashBlock::ApplicationStart);
        QVERIFY(image.size() > 0);
        // The sample is held to a single flash block.
        QVERIFY(image.size() <= FlashBlock::BlockBytes);
        QCOMPARE(image.recordsAfterEnd(), 0);
    }

    void parse_again_forgetsTheEarlierImage()
    {
        HexImage hex;
        QVERIFY(hex.parse(lines({data(0x0000, pattern(32)), endOfFile()})));
        // The new data lie within the 32 bytes of the first text, so records kept from it would
        // show as an overlap or as extra bytes.
        QVERIFY(hex.parse(lines({data(0x0004, "ab"), endOfFile()})));
        QCOMPARE(hex.bytes(), QByteArray("ab"));
        QCOMPARE(hex.baseAddress(), 4u);
    }
};

QTEST_APPLESS_MAIN(TestHexImage)
#include "tst_heximage.moc"
