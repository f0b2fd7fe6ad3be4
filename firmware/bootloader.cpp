#include "bootloader.h"

#include "boardhost.h"
#include "boardoperation.h"
#include "controlboard.h"
#include "firmwarelog.h"
#include "flashblock.h"
#include "heldcontrols.h"
#include "heximage.h"
#include "progresspacer.h"
#include "prompter.h"
#include "userturn.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <optional>
#include <utility>

namespace {

const QString IgnoreVersionOption = QStringLiteral("ignore_version");
const QString NotConnectedText = QStringLiteral("QUORVEXMCU board is not connected!");
const QString SendErrorText = QStringLiteral("Some error during sending appears");
const QString ErrorMark = QStringLiteral("<font color=red> Error</font>");
// what a refusal names when a flash is asked for while an operation runs
const QString FlashName = QStringLiteral("firmware flash");

// Each flash command waits this long for its reply line.
constexpr int ReplyTimeoutMs = 500;
// A HEX text of the largest image with one-byte records stays well below this; anything bigger is
// not a firmware file and is not read into memory.
constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;

QString hex32(quint32 value)
{
    return QStringLiteral("0x%1").arg(value, 8, 16, QLatin1Char('0'));
}

// The reason goes on its own line under the headline, where the user sees it without opening the
// box's details.
void warn(const QString &title, const QString &text, const QString &reason = QString())
{
    Prompter::instance()->warning(title,
                                  reason.isEmpty() ? text : text + QLatin1Char('\n') + reason,
                                  QString(), Prompter::Ok, Prompter::Ok);
}

} // namespace

// Locks the window's buttons for the life of a restart or a flash: a click served while it lets
// events run must not swap the image or start a flash.
class Bootloader::BusyScope
{
public:
    explicit BusyScope(Bootloader *window) : m_window(window) { m_window->setBusy(true); }
    ~BusyScope() { m_window->setBusy(false); }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    Bootloader *m_window;
};

// One flash, from its first block to the board's answer to the end-of-image word: one operation on
// the board, and while it runs the board is in its boot code, so nothing but the flash's own
// commands reaches it. However the run ends, the flash ends with this scope: the board is free
// first, then the window's buttons come back and the window can be closed again. While another
// operation runs (a burst, a sweep) nothing starts; the link's log says why.
class Bootloader::FlashScope
{
public:
    explicit FlashScope(Bootloader *window)
        : m_window(window), m_operation(window->m_board, QStringLiteral("the firmware is flashed"),
                                        FlashName, BoardOperation::OwnCommandsOnly)
    {
        if (m_operation.isRefused())
            return;
        m_busy.emplace(window);
        m_window->m_flashing = true;
    }
    // the operation goes before the buttons come back (members end in reverse order), so they
    // come back as every other window's do
    ~FlashScope() { m_window->m_flashing = false; }
    FlashScope(const FlashScope &) = delete;
    FlashScope &operator=(const FlashScope &) = delete;

    bool isRefused() const { return m_operation.isRefused(); }
    BoardOperation &operation() { return m_operation; }

private:
    Bootloader *m_window;
    std::optional<BusyScope> m_busy;
    BoardOperation m_operation;
};

Bootloader::Bootloader(ControlBoard *board, QWidget *parent) : QWidget(parent), m_board(board)
{
    setObjectName(QStringLiteral("Bootloader"));
    setFixedSize(518, 163);
    gridLayout = new QGridLayout(this);

    picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("picture"));
    picture->setPixmap(QPixmap(QStringLiteral(":/quorvexmcu.png")));
    picture->setScaledContents(true);
    gridLayout->addWidget(picture, 0, 0, 4, 1);

    logView = new QPlainTextEdit(this);
    logView->setObjectName(QStringLiteral("logView"));
    // the log stays editable, but Tab goes on to the buttons rather than into the text
    logView->setTabChangesFocus(true);
    gridLayout->addWidget(logView, 0, 1, 4, 1);

    pbLoadHex = new QPushButton(this);
    pbLoadHex->setObjectName(QStringLiteral("pbLoadHex"));
    gridLayout->addWidget(pbLoadHex, 0, 2);
    pbDefault = new QPushButton(this);
    pbDefault->setObjectName(QStringLiteral("pbDefault"));
    pbDefault->setEnabled(false);
    gridLayout->addWidget(pbDefault, 1, 2);
    pbFlash = new QPushButton(this);
    pbFlash->setObjectName(QStringLiteral("pbFlash"));
    pbFlash->setEnabled(false);
    gridLayout->addWidget(pbFlash, 2, 2);
    pbRestart = new QPushButton(this);
    pbRestart->setObjectName(QStringLiteral("pbRestart"));
    gridLayout->addWidget(pbRestart, 3, 2);

    cbVersionIgnore = new QCheckBox(QStringLiteral("Ignore FW Version incompatibility"), this);
    cbVersionIgnore->setObjectName(QStringLiteral("cbVersionIgnore"));
    cbVersionIgnore->setChecked(BoardHost::instance()->option(IgnoreVersionOption).toBool());
    gridLayout->addWidget(cbVersionIgnore, 4, 1, 1, 2);

    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setValue(0);
    gridLayout->addWidget(progressBar, 5, 0, 1, 3);

    setWindowTitle(QStringLiteral("FIRMWARE Update"));
    picture->setText(QString());
    pbLoadHex->setText(QStringLiteral("LoadHex"));
    pbDefault->setText(QStringLiteral("Default"));
    pbFlash->setText(QStringLiteral("Flash"));
    pbRestart->setText(QStringLiteral("Restart"));

    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);

    connect(pbDefault, &QPushButton::clicked, this, &Bootloader::slot_pbDefault_clicked);
    connect(pbFlash, &QPushButton::clicked, this, &Bootloader::slot_pbFlash_clicked);
    connect(pbLoadHex, &QPushButton::clicked, this, &Bootloader::slot_pbLoadHex_clicked);
    connect(pbRestart, &QPushButton::clicked, this, &Bootloader::slot_pbRestart_clicked);
    connect(cbVersionIgnore, &QCheckBox::clicked, this, &Bootloader::slot_cbVersionIgnore_clicked);

    pbDefault->setEnabled(QFile::exists(defaultImagePath()));
    m_held = new CustomControls::HeldControls(
            this,
            [this] {
                return QList<QWidget *> {pbFlash, pbRestart};
            },
            // a restart would restart the board under an operation of any kind
            [this] {
                return QList<QWidget *> {pbFlash, pbRestart};
            });
    m_held->refresh();
}

Bootloader::~Bootloader() = default;

QString Bootloader::defaultImagePath()
{
    return QStringLiteral(":/project/firmware.hex");
}

void Bootloader::appendLog(const QString &html)
{
    logView->appendHtml(html);
}

void Bootloader::setBusy(bool busy)
{
    m_busy = busy;
    pbLoadHex->setEnabled(!busy);
    m_held->setEnabled({pbRestart}, !busy);
    pbDefault->setEnabled(!busy && QFile::exists(defaultImagePath()));
    m_held->setEnabled({pbFlash}, !busy && m_imageSize > 0);
}

void Bootloader::slot_pbLoadHex_clicked()
{
    loadHex(Prompter::instance()->openFileName(QStringLiteral("Spec path"), QString(),
                                               QStringLiteral("Files (*.hex)")));
}

void Bootloader::slot_pbDefault_clicked()
{
    loadHex(defaultImagePath());
}

void Bootloader::loadHex(const QString &path)
{
    if (m_busy) {
        appendLog(ErrorMark + QStringLiteral(" no new image while the board is being flashed"));
        return;
    }
    // The earlier image is given up even when this load fails: "Flash" must never send an image
    // the user did not just choose.
    m_image.clear();
    m_imageSize = 0;
    m_held->setEnabled({pbFlash}, false);
    progressBar->setValue(0);
    if (path.isEmpty())
        return;

    const QString shownPath = path.toHtmlEscaped();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        appendLog(ErrorMark +
                  QStringLiteral(" cannot open %1: %2")
                          .arg(shownPath, file.errorString().toHtmlEscaped()));
        return;
    }
    if (file.size() > MaxFileBytes) {
        refuseImage(path, QString(), QStringLiteral("Error in HEX file!"),
                    QStringLiteral("The file has %1 bytes, far more than any firmware image.")
                            .arg(file.size()));
        return;
    }
    const QByteArray text = file.readAll();
    file.close();

    HexImage parsed;
    // data that span too much are told as any image too large for the area, with its size
    if (!parsed.parse(text) && parsed.error() != HexImage::TooLarge) {
        const QString where = parsed.errorLine() > 0
                ? QStringLiteral("Line %1: ").arg(parsed.errorLine())
                : QString();
        const QString details = where + parsed.errorText();
        if (parsed.error() == HexImage::NotHex)
            refuseImage(path, QStringLiteral("Error"), QStringLiteral("bad HEX file format!"),
                        details);
        else
            refuseImage(path, QString(), QStringLiteral("Error in HEX file!"), details);
        return;
    }
    if (parsed.dataSpan() == 0) {
        refuseImage(path, QString(), QStringLiteral("Error in HEX file!"),
                    QStringLiteral("The file holds no data to flash."));
        return;
    }

    // A file linked inside the application area is flashed to its own addresses: its code is built
    // to run there. One linked anywhere else (the boot code's own file, another board's) cannot run
    // at its addresses on this board; it goes to the start of the area, as it always has, and the
    // log says so.
    const quint32 base = parsed.dataStart();
    const qint64 span = parsed.dataSpan();
    const bool linkedInside =
            base >= FlashBlock::ApplicationStart && base < FlashBlock::ApplicationEnd;
    // Data from below the area into it can be neither: kept, their first bytes would fall outside
    // the area; moved, every byte inside would land off its address.
    if (base < FlashBlock::ApplicationStart && base + span > FlashBlock::ApplicationStart) {
        refuseImage(path, QString(), QStringLiteral("The image does not fit the application area!"),
                    QStringLiteral("Its data start at %1, below the start of the application "
                                   "area at %2, and reach into the area up to %3: they can "
                                   "neither be flashed to their addresses nor moved to the "
                                   "area's start.")
                            .arg(hex32(base), hex32(FlashBlock::ApplicationStart),
                                 hex32(base + quint32(span - 1))));
        return;
    }
    const int lead = linkedInside ? int(base - FlashBlock::ApplicationStart) : 0;
    if (span > FlashBlock::ApplicationBytes - lead) {
        const QString area = QStringLiteral("the application area holds %1 bytes")
                                     .arg(FlashBlock::ApplicationBytes);
        const QString reach = linkedInside
                ? QStringLiteral("It spans %1 bytes from %2, up to %3; %4, from %5 to below "
                                 "the end-of-image word at %6.")
                          .arg(span)
                          .arg(hex32(base))
                          .arg(hex32(base + quint32(span - 1)))
                          .arg(area, hex32(FlashBlock::ApplicationStart),
                               hex32(FlashBlock::EndOfImageAddress))
                : QStringLiteral("It spans %1 bytes from %2; %3 below the end-of-image word "
                                 "at %4.")
                          .arg(span)
                          .arg(hex32(base))
                          .arg(area, hex32(FlashBlock::EndOfImageAddress));
        refuseImage(path, QString(), QStringLiteral("The image does not fit the application area!"),
                    reach);
        return;
    }

    m_image = QByteArray(lead, char(0xff)) + parsed.bytes();
    m_imageSize = int(m_image.size());
    appendLog(QStringLiteral("File loaded ::<font color=blue>") + shownPath +
              QStringLiteral("</font>"));
    const int blocks = (m_imageSize + FlashBlock::BlockBytes - 1) / FlashBlock::BlockBytes;
    if (lead > 0)
        appendLog(QStringLiteral("%1 bytes at %2, %3 blocks from %4 (the %5 bytes before them "
                                 "erased)")
                          .arg(parsed.size())
                          .arg(hex32(base))
                          .arg(blocks)
                          .arg(hex32(FlashBlock::ApplicationStart))
                          .arg(lead));
    else
        appendLog(QStringLiteral("%1 bytes from %2, %3 blocks")
                          .arg(m_imageSize)
                          .arg(hex32(base))
                          .arg(blocks));
    if (!linkedInside)
        appendLog(QStringLiteral("<font color=darkorange>The file's data start at %1, not at the "
                                 "application area %2; it is flashed to %2.</font>")
                          .arg(hex32(base), hex32(FlashBlock::ApplicationStart)));
    if (const int after = parsed.recordsAfterEnd(); after > 0)
        appendLog(QStringLiteral("<font color=darkorange>%1 after the end-of-file record on line "
                                 "%2 %3 loaded as well.</font>")
                          .arg(after == 1 ? QStringLiteral("1 record")
                                          : QStringLiteral("%1 records").arg(after))
                          .arg(parsed.endLine())
                          .arg(after == 1 ? QStringLiteral("was") : QStringLiteral("were")));
    m_held->setEnabled({pbFlash}, true);
    progressBar->setValue(0);
}

void Bootloader::refuseImage(const QString &path, const QString &title, const QString &text,
                             const QString &details)
{
    m_image.clear();
    m_imageSize = 0;
    m_held->setEnabled({pbFlash}, false);
    qCDebug(lcFirmware).noquote() << "image refused:" << path << text << details;
    appendLog(ErrorMark +
              QStringLiteral(" %1 refused: %2").arg(path.toHtmlEscaped(), details.toHtmlEscaped()));
    warn(title, text, details);
}

void Bootloader::slot_pbFlash_clicked()
{
    if (m_imageSize <= 0)
        return;
    const auto logRefused = [this] {
        appendLog(ErrorMark +
                  QStringLiteral(" the board is busy while %1, nothing was flashed")
                          .arg(m_board->runningOperation().toHtmlEscaped()));
    };
    // A flash or a restart of this window runs: nothing starts, and a flash is named as another
    // operation would be.
    if (m_busy) {
        if (m_board && m_board->refuseWhileOperation(FlashName))
            logRefused();
        return;
    }
    if (!m_board || !m_board->isConnected()) {
        appendLog(ErrorMark + QStringLiteral(" the board is not connected"));
        warn(QString(), NotConnectedText);
        return;
    }
    quint32 endWord = FlashBlock::DefaultEndOfImageWord;
    const QVariant option =
            BoardHost::instance()->option(QString::fromLatin1(FlashBlock::EndWordOption));
    if (option.isValid() && !option.toString().isEmpty() &&
        !FlashBlock::parseEndWord(option, &endWord)) {
        const QString why =
                QStringLiteral("The option %1 holds \"%2\", which is no 32-bit word.")
                        .arg(QLatin1String(FlashBlock::EndWordOption), option.toString());
        appendLog(ErrorMark + QLatin1Char(' ') + why.toHtmlEscaped());
        warn(QString(), SendErrorText, why);
        return;
    }

    QString where;
    QString why;
    bool flashed = false;
    {
        FlashScope flash(this);
        if (flash.isRefused()) {
            logRefused();
            return;
        }
        flashed = sendImage(flash.operation(), endWord, &where, &why);
    }
    // The flash has ended before a box waits for the user: the board and every window's buttons
    // are free meanwhile.
    const bool closeAsked = std::exchange(m_closeAsked, false);
    if (flashed)
        appendLog(QStringLiteral("Finished.\n Please restart MCU! it can take up to 10 seconds "));
    else
        reportFlashFailure(where, why);
    // the close the user asked for while the flash ran, once its end is told
    if (closeAsked)
        close();
}

// Sends every block and then the end-of-image word; false at the first command the board did not
// take, with where it stopped and why.
bool Bootloader::sendImage(BoardOperation &operation, quint32 endWord, QString *where, QString *why)
{
    // A shared copy: nothing that runs while the link waits can change what this run sends.
    const QByteArray data = m_image;
    const int size = int(data.size());
    const int blocks = (size + FlashBlock::BlockBytes - 1) / FlashBlock::BlockBytes;
    progressBar->setRange(0, blocks);
    CustomControls::ProgressPacer progress(progressBar);
    progress.show(0);
    appendLog(QStringLiteral("Flash..."));

    for (int i = 0; i < blocks; ++i) {
        const int offset = i * FlashBlock::BlockBytes;
        const int length = qMin(FlashBlock::BlockBytes, size - offset);
        const quint32 address = FlashBlock::ApplicationStart + quint32(offset);
        if (!sendFlashCommand(operation,
                              FlashBlock::command(address, data.constData() + offset, length),
                              why)) {
            progress.finish();
            *where = QStringLiteral("block %1 of %2 at %3")
                             .arg(i + 1)
                             .arg(blocks)
                             .arg(hex32(address));
            return false;
        }
        progress.setValue(i + 1);
        // the window's log and bar are drawn, and a close of the window is taken, between blocks
        UserTurn::instance()->runPendingEvents();
    }
    progress.finish();

    m_endCommand = FlashBlock::endCommand(endWord);
    if (!sendFlashCommand(operation, m_endCommand, why)) {
        *where = QStringLiteral("end-of-image word %1").arg(hex32(endWord));
        return false;
    }
    return true;
}

bool Bootloader::sendFlashCommand(BoardOperation &operation, const QByteArray &command,
                                  QString *why)
{
    QByteArray reply;
    if (!m_board || !operation.transfer(command, &reply, ReplyTimeoutMs, -1)) {
        *why = m_board && m_board->isConnected() ? QStringLiteral("no reply from the board")
                                                 : QStringLiteral("the board is not connected");
        return false;
    }
    // Only an explicit "flash:ok" means the block is in flash; anything else may mean it is not.
    if (reply.contains("flash:err")) {
        *why = QStringLiteral("the board answered flash:err");
        return false;
    }
    if (!reply.contains("flash:ok")) {
        *why = QStringLiteral("the board answered \"%1\"")
                       .arg(QString::fromLatin1(reply.left(80)).trimmed());
        return false;
    }
    return true;
}

void Bootloader::reportFlashFailure(const QString &where, const QString &why)
{
    qCDebug(lcFirmware).noquote() << "flash failed at" << where << ":" << why;
    appendLog(ErrorMark + QStringLiteral(" %1: %2").arg(where, why.toHtmlEscaped()));
    const bool connected = m_board && m_board->isConnected();
    warn(QString(), connected ? SendErrorText : NotConnectedText,
         where + QStringLiteral(": ") + why);
}

void Bootloader::closeEvent(QCloseEvent *event)
{
    // A hidden window would leave the flash running unseen while the main window only seems free:
    // the window stays until the flash has ended, and then closes as asked.
    if (m_flashing) {
        m_closeAsked = true;
        appendLog(QStringLiteral("<font color=darkorange>The firmware is being flashed: this "
                                 "window closes when the flash has ended.</font>"));
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void Bootloader::slot_pbRestart_clicked()
{
    if (m_busy)
        return;
    BusyScope busy(this);
    appendLog(QStringLiteral("Restarting..."));
    QCoreApplication::processEvents();
    // Without a link nothing reaches the board; "Done!" would claim a restart that never happened.
    if (!m_board || !m_board->isConnected()) {
        appendLog(ErrorMark + QStringLiteral(" the board is not connected, nothing was restarted"));
        return;
    }
    // the link logs why when an operation runs or the board is held
    if (m_board->refuseWhileOperation(QStringLiteral("board reset")) || !m_board->resetBoard()) {
        appendLog(ErrorMark + QStringLiteral(" the board was not restarted"));
        return;
    }
    appendLog(QStringLiteral("Done!"));
}

void Bootloader::slot_cbVersionIgnore_clicked()
{
    const bool ignore = cbVersionIgnore->isChecked();
    BoardHost::instance()->setOption(IgnoreVersionOption, ignore);
    appendLog(QStringLiteral("Compatibility checking is %1")
                      .arg(ignore ? QStringLiteral("DISABLED") : QStringLiteral("ENABLED")));
}
