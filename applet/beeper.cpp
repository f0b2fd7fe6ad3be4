/*
 * Plays a tune given as text on a thread of its own: play() parses it, starts a player and
 * returns, and run() sounds the notes until they end or m_stop is set. A shared set holds the
 * living players for stopAll().
 */
#include "beeper.h"

#include <QCoreApplication>
#include <QSet>

namespace {

// Players are created and deleted on the GUI thread only.
QSet<Beeper *> &players()
{
    static QSet<Beeper *> set;
    return set;
}

} // namespace

bool Beeper::parseTune(const QString &tune, QList<Note> *notes)
{
    QList<Note> parsed;
    bool lastIsNumbers = false;
    const QStringList parts = tune.split(QLatin1Char(';'));
    // "440:200;880:100" gives two notes; a closing semicolon leaves an empty last part, which
    // fails the whole tune.
    for (const QString &part : parts) {
        const QStringList pieces = part.split(QLatin1Char(':'));
        if (pieces.size() != 2)
            return false;
        bool hzOk = false;
        bool msOk = false;
        const int hz = pieces.at(0).toInt(&hzOk, 10);
        const int ms = pieces.at(1).toInt(&msOk, 10);
        parsed.append(Note(hz, ms));
        lastIsNumbers = hzOk && msOk;
    }
    if (!lastIsNumbers)
        return false;
    if (notes)
        *notes = parsed;
    return true;
}

Beeper *Beeper::play(const QString &tune)
{
    QList<Note> notes;
    if (!parseTune(tune, &notes))
        return nullptr;
    auto *beeper = new Beeper(notes);
    beeper->start(QThread::LowPriority);
    return beeper;
}

Beeper::Beeper(const QList<Note> &notes) : QThread(QCoreApplication::instance()), m_notes(notes)
{
    players().insert(this);
    // The player goes once its thread ends, so the pointer from play() is good only until then.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

Beeper::~Beeper()
{
    // Destroying a running QThread is fatal: stop, then wait.
    m_stop.stop();
    wait();
    players().remove(this);
}

int Beeper::count()
{
    return int(players().size());
}

void Beeper::stopAll()
{
    // A copy, as each delete changes the set.
    const QSet<Beeper *> playing = players();
    // Stopping all first lets their waits overlap.
    for (Beeper *beeper : playing)
        beeper->m_stop.stop();
    for (Beeper *beeper : playing)
        delete beeper;
}

void Beeper::run()
{
    for (const Note &note : std::as_const(m_notes)) {
        if (m_stop.isStopped())
            return;
        tone(note.first, note.second, m_stop);
    }
}
