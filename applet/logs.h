#pragma once

#include "applet.h"

#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>

#include <QLabel>
#include <QPushButton>

class ControlBoard;
class LogList;
class QMenu;

namespace Ui {
class Logs;
}

// The log applet: the one sink of the program's log lines. It counts errors, warnings and infos in
// a status-bar label, plays the alarm on an error while the horn button is down, shows an error box
// while "MessageBox" is ticked and someone is there to answer it, and lists every error (other
// lines only while the main window's "Log" box is ticked). Its command line sends raw text to the
// board.
//
// The controller creates it first, calls setBoard() once the board link exists, initialize() it
// (which hands the horn button and the counter label to the status bar) and routes every log
// signal of the program to slot_addLog().
class Logs : public Applet
{
    Q_OBJECT

public:
    // The applet's alarm: 1000 Hz, 1200 Hz, 2000 Hz.
    static const QString AlarmTune;

    explicit Logs(QWidget *parent = nullptr);
    ~Logs() override;

    bool init() override;

    // The board link the command line sends to; null sends nothing.
    void setBoard(ControlBoard *board) { m_board = board; }
    ControlBoard *board() const { return m_board; }

    // The board link raises the error count by the error words of a reply; the label shows it with
    // the next line.
    void addErrors(int count) { errorCount += count; }
    void updateStatus();
    // The counter label's text for the current counts.
    QString statusText() const;

    // Word-for-word dictionary translation while the Translater box is ticked: board words to
    // display words, or (toCommand) display words back to board words.
    QString translate(const QString &text, bool toCommand) const;
    // Ticks the Translater box and stores values[i] under keys[i]; blank keys and keys without a
    // value are skipped.
    void setDictionary(const QStringList &keys, const QStringList &values);

    // The characters the row shows, all of them: markup gone and entities decoded, so a command's
    // "&lt;cr&gt;" copies as "<cr>" and a reply's text after its red error word stays.
    static QString visibleText(const QString &row);

    LogList *messageList() const;
    QLabel *counterLabel() const { return m_counter; }
    QPushButton *hornButton() const { return m_horn; }
    QMenu *contextMenu() const { return m_menu; }

    int errorCount = 0;
    int infoCount = 0;
    int warningCount = 0;

public slots:
    void slot_addLog(int type, const QString &text);

private slots:
    void slot_pbClear_clicked();
    void slot_LogContextMenu(const QPoint &pos);
    void slot_ActionCopy();
    void slot_ActionCopyAll();
    void slot_ControllerSend();
    void slot_ResetStatus();

private:
    void resetCounts();

    QMap<QString, QString> m_dictionary;
    Ui::Logs *ui;
    QPointer<QLabel> m_counter;
    QPointer<QPushButton> m_horn;
    QMenu *m_menu = nullptr;
    ControlBoard *m_board = nullptr;
    // the counts the label shows; -1 until it was first written
    std::array<int, 3> m_shownCounts {-1, -1, -1};
};
