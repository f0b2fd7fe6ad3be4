#pragma once

#include "tone.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QThread>

// Plays a short tune on a thread of its own and deletes itself when the tune is over. A tune is
// "hz:ms;hz:ms;...", for example the log's alarm "1000:100;1200:200;2000:100".
class Beeper : public QThread
{
public:
    using Note = QPair<int, int>; // frequency in hertz, duration in milliseconds

    // Reads a tune into notes. False when it is not well formed: a part that is not exactly two
    // pieces around ':' (an empty part included), or a last note that is not two numbers. An
    // earlier piece that is no number reads as 0, which sounds nothing for its time.
    static bool parseTune(const QString &tune, QList<Note> *notes);

    // Starts playing a well-formed tune at low priority and returns its player, which belongs to
    // itself (and, until it is done, to the application object). A malformed tune creates
    // nothing and returns nullptr.
    static Beeper *play(const QString &tune);

    // How many players exist; stopAll() cuts every tune short and waits for its thread.
    static int count();
    static void stopAll();

    // Cuts the tune short and waits for the thread, so a note is never torn down mid-play.
    ~Beeper() override;

    QList<Note> notes() const { return m_notes; }

protected:
    void run() override;

private:
    explicit Beeper(const QList<Note> &notes);

    QList<Note> m_notes;
    ToneStop m_stop;
};
