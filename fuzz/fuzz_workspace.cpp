// Workspace and state files: any text reads into whole blocks or a truncated one, never a piece of
// a line taken for a brace; a block written out reads back with its state; a window place written
// out parses back to itself, and a line that is no window's place is refused; a window geometry is
// taken only from hex digits in pairs that give a blob of the length and header the window writes.
#include "fuzzcheck.h"
#include "fuzzinput.h"
#include "workspacefile.h"

#include <QBuffer>
#include <QRect>
#include <QStringList>

#include <algorithm>
#include <cctype>

namespace {

bool isBraceOrMarker(const QByteArray &line)
{
    return line == "{" || line == "}" || WorkspaceFile::hasAutoloadMarker(line);
}

void checkRead(const QByteArray &text)
{
    QByteArray copy = text;
    QBuffer device(&copy);
    FUZZ_CHECK(device.open(QIODevice::ReadOnly));
    const WorkspaceFile::Contents contents = WorkspaceFile::read(device);

    const QList<QByteArray> lines = text.split('\n');
    FUZZ_CHECK(contents.blocks.size() <= lines.count("}"));
    if (contents.truncated)
        FUZZ_CHECK(lines.contains("{"));
    for (const WorkspaceFile::Block &block : contents.blocks) {
        // a block's state never holds a line the reader acts on
        for (const QByteArray &line : block.state.split('\n'))
            FUZZ_CHECK(!isBraceOrMarker(line));
        // its lines stand in the file from its first line on, each under its own number
        FUZZ_CHECK(block.firstLine >= 2 && block.firstLine <= lines.size());
        FUZZ_CHECK(lines.at(block.firstLine - 2) == "{");
        const QList<QByteArray> stateLines = block.state.split('\n');
        for (qsizetype i = 0; i + 1 < stateLines.size(); ++i)
            FUZZ_CHECK(stateLines.at(i) == lines.at(block.firstLine - 1 + i) ||
                       (stateLines.at(i).isEmpty() &&
                        WorkspaceFile::hasAutoloadMarker(lines.at(block.firstLine - 1 + i))));
        FUZZ_CHECK(block.state.isEmpty() || block.state.endsWith('\n'));
        FUZZ_CHECK(!block.applet.contains(QLatin1Char('\n')));
    }
}

// Blocks made of the input, written as the program writes them, read back the same.
void checkRoundTrip(FuzzInput &input)
{
    QList<WorkspaceFile::Block> written;
    QByteArray file;
    while (!input.atEnd() && written.size() < 8) {
        QByteArray name = input.until('\x01');
        QByteArray state = input.until('\x02');
        name.replace('\n', ' ');
        if (name.isEmpty() || isBraceOrMarker(name))
            continue;
        QList<QByteArray> kept;
        for (const QByteArray &line : state.split('\n'))
            if (!isBraceOrMarker(line))
                kept << line;
        state = kept.join('\n');
        written.append({QString::fromLatin1(name), state});
        file += WorkspaceFile::formatBlock(written.last().applet, state);
    }
    QBuffer device(&file);
    FUZZ_CHECK(device.open(QIODevice::ReadOnly));
    const WorkspaceFile::Contents contents = WorkspaceFile::read(device);
    FUZZ_CHECK(!contents.truncated);
    FUZZ_CHECK(contents.blocks.size() == written.size());
    for (int i = 0; i < written.size(); ++i) {
        FUZZ_CHECK(contents.blocks.at(i).applet == written.at(i).applet);
        FUZZ_CHECK(contents.blocks.at(i).state == written.at(i).state + '\n');
    }
}

void checkPlace(const QByteArray &line)
{
    WorkspaceFile::WindowPlace place;
    place.applet = QStringLiteral("unchanged");
    QString damage;
    const bool ok = WorkspaceFile::parsePlace(line, &place, &damage);
    const QByteArray text = line.endsWith('\r') ? line.chopped(1) : line;
    const bool sixFields = text.count(',') == 5;
    FUZZ_CHECK(ok ? sixFields && damage.isEmpty() : sixFields != damage.isEmpty());
    if (!ok) {
        // a line of six fields that is no place still names its applet, to say which keeps its
        // window; the window is never 0 by 0 pixels
        FUZZ_CHECK(sixFields ? place.applet == QString::fromLatin1(text.left(text.indexOf(',')))
                             : place.applet == QLatin1String("unchanged"));
        FUZZ_CHECK(place.geometry == QRect());
        return;
    }
    FUZZ_CHECK(place.geometry.width() >= 1 && place.geometry.height() >= 1);
    // what was read writes out and reads back the same
    WorkspaceFile::WindowPlace again;
    FUZZ_CHECK(WorkspaceFile::parsePlace(WorkspaceFile::formatPlace(place).chopped(1), &again));
    FUZZ_CHECK(again.applet == QString::fromLatin1(place.applet.toLatin1()) &&
               again.geometry == place.geometry && again.visible == place.visible);
}

void checkGeometry(const QByteArray &line)
{
    const QByteArray text = line.endsWith('\r') ? line.chopped(1) : line;
    // the blob the window would write is taken from the digits themselves, so only they decide
    const QByteArray written = QByteArray::fromHex(text);
    QByteArray geometry = "unchanged";
    const bool ok = WorkspaceFile::parseGeometry(line, written, &geometry);
    const bool hex = text.size() % 2 == 0 &&
            std::all_of(text.cbegin(), text.cend(), [](char c) { return std::isxdigit(uchar(c)); });
    FUZZ_CHECK(ok == hex);
    FUZZ_CHECK(ok ? geometry == written : geometry == "unchanged");
    if (written.isEmpty())
        return;
    // a blob of another length or another header is never taken
    FUZZ_CHECK(!WorkspaceFile::parseGeometry(line, written.chopped(1), &geometry));
    QByteArray other = written;
    other[0] = char(other.at(0) ^ 1);
    FUZZ_CHECK(!WorkspaceFile::parseGeometry(line, other, &geometry));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    quietQtMessages();
    FuzzInput input(data, size);
    switch (input.byte() % 4) {
    case 0:
        checkRead(input.rest());
        break;
    case 1:
        checkRoundTrip(input);
        break;
    case 2: {
        // line 1 of the state file is the geometry, the others are places
        const QByteArray line = input.rest();
        checkPlace(line);
        checkGeometry(line);
        break;
    }
    default:
        checkRead(input.rest());
        break;
    }
    return 0;
}
