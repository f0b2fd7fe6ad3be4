#pragma once

#include <QFile>
#include <QString>
#include <QTextStream>

// The CSV file of a BEMF sweep. Rows go to a file beside the target as they are taken and reach the
// disk at every flush(); commit() then puts that file in the target's place in one step. A sweep
// that dies leaves the file beside the target with every row flushed so far, and a target that is
// already there is replaced whole or not at all.
class SweepResultFile
{
public:
    explicit SweepResultFile(const QString &target);
    SweepResultFile(const SweepResultFile &) = delete;
    SweepResultFile &operator=(const SweepResultFile &) = delete;

    // Creates the file beside the target: "<target>.part", or "<target>.2.part" and so on when
    // that name is taken (it may hold the rows of a sweep that died).
    bool open();
    QTextStream &stream() { return m_stream; }
    // Hands every row written so far to the system.
    void flush();
    // Closes the file and moves it onto the target. On failure the file stays beside the target
    // and the target is as it was.
    bool commit();

    QString target() const { return m_target; }
    // The file the rows go to while the sweep runs.
    QString partName() const { return m_file.fileName(); }
    QString errorString() const { return m_error; }

private:
    QString m_target;
    QFile m_file;
    QTextStream m_stream;
    QString m_error;
};
