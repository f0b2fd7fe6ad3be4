// Board replies: the rings hand out exactly the bytes they took, in order, cut at the first line
// end or frame mark; reply words and values come out whole; an identity answer is judged
// compatible only when type, build and date all pass.
#include "controlboard.h"
#include "firmwareidentity.h"
#include "fuzzcheck.h"
#include "fuzzinput.h"
#include "ringbuffer.h"

#include <QList>

namespace {

// Drives a small ring with writes and takes read from the input, against a plain byte array.
void checkRing(FuzzInput &input)
{
    // The capacity runs from 1 (byte 0) to 64 (byte 63), small enough for a few writes to fill the
    // ring.
    const int capacity = 1 + input.byte() % 64;
    RingBuffer ring(capacity);
    // model holds what the ring should contain now, accepted every byte it took and taken every
    // byte it gave back; each step must update them together with the ring.
    QByteArray model;
    QByteArray accepted;
    QByteArray taken;

    for (int step = 0; step < 256 && !input.atEnd(); ++step) {
        // One byte picks both the action (op % 6) and its length (op / 6): 85 gives action 1, a
        // write, with 85 / 6 = 14 bytes.
        const quint8 op = input.byte();
        switch (op % 6) {
        case 0:
        case 1: {
            QByteArray chunk;
            for (int n = op / 6 % 24; n > 0 && !input.atEnd(); --n)
                chunk.append(char(input.byte()));
            // Measured before the write, since a full ring takes only the front of a chunk: with
            // capacity 10 and 7 bytes held, a chunk of 5 gives 3 written, and the other 2 enter
            // neither model nor accepted.
            const int room = capacity - int(model.size());
            const int written = ring.write(chunk.constData(), int(chunk.size()));
            FUZZ_CHECK(written == qMin(room, int(chunk.size())));
            model.append(chunk.left(written));
            accepted.append(chunk.left(written));
            break;
        }
        case 2: {
            bool found = true;
            const QByteArray line = ring.takeLine(&found);
            // The first CR or LF ends the line and is handed out with it, so "ab\r\ncd" gives
            // "ab\r" and then "\n" alone. Without either, end stays -1 and the ring must return
            // nothing and keep its bytes.
            qsizetype end = -1;
            for (qsizetype i = 0; i < model.size() && end < 0; ++i)
                if (model.at(i) == '\n' || model.at(i) == '\r')
                    end = i;
            FUZZ_CHECK(found == (end >= 0));
            FUZZ_CHECK(line == (found ? model.left(end + 1) : QByteArray()));
            model.remove(0, line.size());
            taken.append(line);
            break;
        }
        case 3: {
            bool found = true;
            const QByteArray frame = ring.takeFrame(&found);
            // A frame ends with this two-byte mark, which is handed out too, hence mark + 2 below.
            // One of the two bytes alone ends nothing.
            const qsizetype mark = model.indexOf(QByteArray("\x10\x0c", 2));
            FUZZ_CHECK(found == (mark >= 0));
            FUZZ_CHECK(frame == (found ? model.left(mark + 2) : QByteArray()));
            model.remove(0, frame.size());
            taken.append(frame);
            break;
        }
        case 4: {
            // n can exceed what is held; left(n) is then the whole model, so a short take is
            // expected.
            const int n = op / 6 % 40;
            const QByteArray bytes = ring.take(n);
            FUZZ_CHECK(bytes == model.left(n));
            model.remove(0, bytes.size());
            taken.append(bytes);
            break;
        }
        default: {
            char buffer[64];
            // At most 39 bytes are asked for, which fits the buffer. From here on n is the number
            // read, not the number asked for.
            const int n = ring.read(buffer, op / 6 % 40);
            FUZZ_CHECK(QByteArray(buffer, n) == model.left(n));
            model.remove(0, n);
            taken.append(buffer, n);
            break;
        }
        }
        FUZZ_CHECK(ring.count() == model.size() && ring.count() <= capacity);
    }
    // Draining what is left makes taken complete; only then can it be compared with accepted.
    taken.append(ring.takeAll());
    FUZZ_CHECK(ring.count() == 0);
    // nothing lost, nothing invented, nothing reordered
    FUZZ_CHECK(taken == accepted);
}

void checkWords(const QByteArray &reply, const QByteArray &name)
{
    QList<QByteArray> words;
    const int count = ControlBoard::splitWords(reply, &words);
    FUZZ_CHECK(count == words.size());
    FUZZ_CHECK(ControlBoard::splitWords(reply, nullptr) == count);
    qsizetype letters = 0;
    for (const QByteArray &word : std::as_const(words)) {
        FUZZ_CHECK(!word.isEmpty() && !word.contains(' '));
        letters += word.size();
    }
    // Only spaces may be dropped: "A=1  B=2" has 8 bytes and 2 spaces, leaving 6 letters in two
    // words. Tabs and line ends stay inside words.
    FUZZ_CHECK(letters == reply.size() - reply.count(' '));

    // A marker that shows whether a failed lookup wrote to its output.
    QByteArray value = "untouched";
    const QString key = QString::fromUtf8(name);
    // Bytes that are not valid UTF-8 change in this conversion, so the checks compare with key8,
    // the spelling the lookup was given, not with name.
    const QByteArray key8 = key.toUtf8();
    const bool found = ControlBoard::findValue(reply, key, &value);
    if (!found) {
        FUZZ_CHECK(value == "untouched");
        // no word of the reply reads NAME=...
        if (!key8.contains('='))
            for (const QByteArray &word : std::as_const(words))
                FUZZ_CHECK(!word.startsWith(key8 + '='));
        return;
    }
    // the value is the text after NAME= up to the next '=' of one word of the reply
    FUZZ_CHECK(!value.contains(' ') && !value.contains('='));
    // For key FW, the word "FW=12=3" must give "12": the match ends at index 5, where the next '='
    // stands. The size is compared first, so at() is not reached when the value ends the word.
    bool seen = false;
    for (const QByteArray &word : std::as_const(words))
        seen = seen ||
                (word.startsWith(key8 + '=' + value) &&
                 (word.size() == key8.size() + 1 + value.size() ||
                  word.at(key8.size() + 1 + value.size()) == '='));
    FUZZ_CHECK(seen);

    QByteArray hex;
    // Any value found as text must be found as hex too, even if it holds no hex digits. Three
    // characters allow at most 3 / 2 + 1 = 2 bytes.
    FUZZ_CHECK(ControlBoard::findHexValue(reply, key, &hex));
    FUZZ_CHECK(hex.size() <= value.size() / 2 + 1);
}

void checkIdentity(const QByteArray &answer)
{
    // Latin-1 maps every byte to one character, so no input is lost or rejected before parsing.
    const QString text = QString::fromLatin1(answer);
    const FirmwareIdentity id = FirmwareIdentity::parse(text);
    if (id.format == FirmwareIdentity::NoMatch) {
        FUZZ_CHECK(!text.contains(QLatin1String("Quorvex,")) || !id.compatible);
        // An answer that does not match must leave all these fields at their reset values.
        FUZZ_CHECK(id.type == FirmwareIdentity::resetType() && id.version == 0 &&
                   id.buildDate == FirmwareIdentity::resetDate() && !id.compatible);
        return;
    }
    FUZZ_CHECK(text.contains(QLatin1String("Quorvex,") + id.type + QLatin1Char(',')));
    // The verdict stored by parse() must equal the one worked out afresh from the texts it kept.
    FUZZ_CHECK(id.compatible ==
               FirmwareIdentity::isCompatible(id.type, id.versionText, id.dateText));
    if (id.compatible) {
        FUZZ_CHECK(id.type == FirmwareIdentity::requiredType());
        FUZZ_CHECK(id.buildDate.isValid() &&
                   id.buildDate.date() >= FirmwareIdentity::requiredDate());
    }
    // the warning text takes any answer
    FUZZ_CHECK(!FirmwareIdentity::warningDetails(id.type, id.version, id.buildDate).isEmpty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    quietQtMessages();
    FuzzInput input(data, size);
    switch (input.byte() % 3) {
    case 0:
        checkRing(input);
        break;
    case 1: {
        // The name is read in its own statement because C++ does not fix the order in which
        // arguments are evaluated, and rest() must come after it.
        const QByteArray name = input.until('\0');
        checkWords(input.rest(), name);
        break;
    }
    default:
        checkIdentity(input.rest());
        break;
    }
    return 0;
}
