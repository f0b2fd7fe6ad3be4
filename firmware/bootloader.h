#pragma once

#include <QByteArray>
#include <QPointer>
#include <QWidget>

class BoardOperation;
class ControlBoard;
class QCheckBox;
class QCloseEvent;
class QGridLayout;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace CustomControls {
class HeldControls;
}

// The firmware update window: loads an Intel HEX image, sends it to the board's boot code block by
// block, closes it with the end-of-image word and restarts the board on request. It keeps a log of
// its own and asks every question through the Prompter.
//
// The controller makes one window on first use, without a parent, keeps it for the whole run and
// shows it on every "Update Firmware" (and when the board link asks for it through
// BoardHost::showBootloader):
//     if (!m_bootloader) m_bootloader = new Bootloader(board());
//     m_bootloader->show();
// Closing the window only hides it; its log, image and buttons stay as they were. While a flash
// runs the window is not closed: a close asked for meanwhile is said in its log and done once the
// flash has ended.
class Bootloader : public QWidget
{
    Q_OBJECT

public:
    // board is not owned and must outlive the window, or be null (nothing can be sent then).
    explicit Bootloader(ControlBoard *board, QWidget *parent = nullptr);
    ~Bootloader() override;

    // Reads the HEX file at path (a file or resource path) into the image. An empty path (the
    // file dialog was cancelled) or a file that cannot be used leaves no image and "Flash" off.
    void loadHex(const QString &path);

    // The image the next flash sends, byte 0 to the start of the application area; empty when
    // none. A file linked inside the area keeps its addresses: the bytes before its first one are
    // the erased value 0xFF.
    QByteArray image() const { return m_image; }
    int imageSize() const { return m_imageSize; }
    // True while a flash or a restart runs; every button is off meanwhile.
    bool isBusy() const { return m_busy; }
    // True while a flash runs, from its first block to the board's answer to the end-of-image word.
    bool isFlashing() const { return m_flashing; }
    // The end-of-image command the last flash sent (empty before the first).
    QByteArray endCommand() const { return m_endCommand; }

    // The resource a "Default" image would be loaded from; the button is on only when it exists.
    static QString defaultImagePath();

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void slot_pbLoadHex_clicked();
    void slot_pbFlash_clicked();
    void slot_pbDefault_clicked();
    void slot_pbRestart_clicked();
    void slot_cbVersionIgnore_clicked();

private:
    class BusyScope;
    class FlashScope;

    void appendLog(const QString &html);
    void refuseImage(const QString &path, const QString &title, const QString &text,
                     const QString &details);
    bool sendImage(BoardOperation &operation, quint32 endWord, QString *where, QString *why);
    bool sendFlashCommand(BoardOperation &operation, const QByteArray &command, QString *why);
    void reportFlashFailure(const QString &where, const QString &why);
    void setBusy(bool busy);

    QGridLayout *gridLayout = nullptr;
    QLabel *picture = nullptr;
    QPlainTextEdit *logView = nullptr;
    QPushButton *pbLoadHex = nullptr;
    QPushButton *pbDefault = nullptr;
    QPushButton *pbFlash = nullptr;
    QPushButton *pbRestart = nullptr;
    QProgressBar *progressBar = nullptr;
    QCheckBox *cbVersionIgnore = nullptr;
    // "Flash" and "Restart" reach the board, and "Flash" starts an operation of many commands
    CustomControls::HeldControls *m_held = nullptr;

    QPointer<ControlBoard> m_board;
    QByteArray m_endCommand;
    QByteArray m_image;
    int m_imageSize = 0;
    bool m_busy = false;
    bool m_flashing = false;
    // the user closed the window while a flash ran: it closes when the flash has ended
    bool m_closeAsked = false;
};
