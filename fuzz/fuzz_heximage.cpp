// Intel HEX firmware images: a refused text leaves no image and says where and why; an accepted
// one holds every data byte at its address, writes back into a HEX text that reads the same, and
// splits into flash blocks whose checksums cover it; the firmware window flashes nothing it
// refused, and what it takes lands at the file's own addresses when they lie in the application
// area.
#include "bootloader.h"
#include "flashblock.h"
#include "fuzzcheck.h"
#include "fuzzinput.h"
#include "heximage.h"
#include "scriptedprompter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QByteArray record(int type, quint16 address, const QByteArray &data)
{
    QByteArray bytes;
    bytes.append(char(data.size()));
    bytes.append(char(address >> 8));
    bytes.append(char(address & 0xff));
    bytes.append(char(type));
    bytes.append(data);
    uchar sum = 0;
    for (char c : std::as_const(bytes))
        sum += uchar(c);
    bytes.append(char(uchar(-sum)));
    return ':' + bytes.toHex().toUpper() + "\r\n";
}

// The image written out again: linear address records and 16-byte data records.
QByteArray encode(quint32 base, const QByteArray &image)
{
    QByteArray text;
    qint64 upper = -1;
    for (qsizetype at = 0; at < image.size();) {
        const quint64 address = quint64(base) + quint64(at);
        if (qint64(address >> 16) != upper) {
            upper = qint64(address >> 16);
            text += record(
                    4, 0,
                    QByteArray::fromHex(QByteArray::number(upper, 16).rightJustified(4, '0')));
        }
        const qsizetype room = qsizetype(0x10000 - (address & 0xffff));
        const qsizetype n = qMin<qsizetype>(qMin<qsizetype>(16, room), image.size() - at);
        text += record(0, quint16(address & 0xffff), image.mid(at, n));
        at += n;
    }
    return text + record(1, 0, QByteArray());
}

// Lines end in LF, CR LF or CR alone; the last one may have no end.
qsizetype lineCount(const QByteArray &text)
{
    return text.count('\n') + text.count('\r') - text.count("\r\n") + 1;
}

void checkParse(const QByteArray &text)
{
    HexImage image;
    const bool ok = image.parse(text);
    FUZZ_CHECK(ok == (image.error() == HexImage::NoError));
    if (!ok) {
        FUZZ_CHECK(image.size() == 0 && image.bytes().isEmpty() && image.baseAddress() == 0);
        FUZZ_CHECK(!image.errorText().isEmpty());
        FUZZ_CHECK(image.errorLine() >= 0 && image.errorLine() <= lineCount(text));
        FUZZ_CHECK(image.endLine() == 0 && image.recordsAfterEnd() == 0);
        // only data too large to take still say where they lie
        if (image.error() == HexImage::TooLarge)
            FUZZ_CHECK(image.dataSpan() > HexImage::MaxBytes &&
                       quint64(image.dataStart()) + quint64(image.dataSpan()) <=
                               (quint64(1) << 32));
        else
            FUZZ_CHECK(image.dataStart() == 0 && image.dataSpan() == 0);
        return;
    }
    FUZZ_CHECK(image.errorLine() == 0 && image.errorText().isEmpty());
    FUZZ_CHECK(image.size() <= HexImage::MaxBytes);
    FUZZ_CHECK(quint64(image.baseAddress()) + quint64(image.size()) <= (quint64(1) << 32));
    FUZZ_CHECK(image.dataStart() == image.baseAddress() && image.dataSpan() == image.size());
    FUZZ_CHECK(image.endLine() >= 1 && image.endLine() <= lineCount(text));
    FUZZ_CHECK(image.recordsAfterEnd() >= 0 && image.recordsAfterEnd() < text.count(':'));
    if (image.size() == 0) {
        FUZZ_CHECK(image.baseAddress() == 0);
        return;
    }

    // written out and read again, the image is the same
    HexImage again;
    FUZZ_CHECK(again.parse(encode(image.baseAddress(), image.bytes())));
    FUZZ_CHECK(again.baseAddress() == image.baseAddress() && again.bytes() == image.bytes());

    // the same text read by a used parser gives the same image
    HexImage reused;
    reused.parse(":00000001FF\n");
    FUZZ_CHECK(reused.parse(text) && reused.bytes() == image.bytes());

    // every flash block carries its own bytes and checksum in the command
    for (qsizetype at = 0; at < qMin<qsizetype>(image.size(), 4 * FlashBlock::BlockBytes);
         at += FlashBlock::BlockBytes) {
        const QByteArray block = image.bytes().mid(at, FlashBlock::BlockBytes);
        const QByteArray command = FlashBlock::command(FlashBlock::ApplicationStart + quint32(at),
                                                       block.constData(), block.size());
        FUZZ_CHECK(command.startsWith("set flash=") && command.endsWith('\r'));
        FUZZ_CHECK(command.size() == 10 + 24 + 2 * block.size() + 1);
        FUZZ_CHECK(command.mid(10 + 24, 2 * block.size()) == block.toHex());
        const QByteArray sum =
                QByteArray::number(FlashBlock::checksum(block), 16).rightJustified(8, '0');
        FUZZ_CHECK(command.mid(18, 8) == sum);
    }
}

// Through the firmware window: a text the parser refuses leaves nothing to flash and a box that
// says so.
void checkWindow(const QByteArray &text)
{
    static int argc = 1;
    static char name[] = "fuzz_heximage";
    static char *argv[] = {name, nullptr};
    static QApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    (void)app;
    static QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("image.hex"));
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();

    ScriptedPrompter prompter;
    Bootloader window(nullptr);
    window.loadHex(path);
    HexImage image;
    if (!image.parse(text) || image.size() == 0) {
        FUZZ_CHECK(window.image().isEmpty() && window.imageSize() == 0);
        FUZZ_CHECK(!prompter.asked.isEmpty());
    } else if (!window.image().isEmpty()) {
        // a file linked inside the application area keeps its addresses, erased bytes before it
        const quint32 base = image.baseAddress();
        const bool inside =
                base >= FlashBlock::ApplicationStart && base < FlashBlock::ApplicationEnd;
        const qsizetype lead = inside ? qsizetype(base - FlashBlock::ApplicationStart) : 0;
        FUZZ_CHECK(window.image().size() == lead + image.size());
        FUZZ_CHECK(window.image().size() <= FlashBlock::ApplicationBytes);
        FUZZ_CHECK(window.image().left(lead) == QByteArray(lead, char(0xff)));
        FUZZ_CHECK(window.image().mid(lead) == image.bytes());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    quietQtMessages();
    FuzzInput input(data, size);
    const quint8 mode = input.byte();
    const QByteArray text = input.rest();
    if (mode % 8 == 7)
        checkWindow(text);
    else
        checkParse(text);
    return 0;
}
