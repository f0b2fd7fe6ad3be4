#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

class QDir;
class QIODevice;

// The text forms of the workspace files ("*.brixel") and of the state file ("Marovik.state").
namespace WorkspaceFile {

// One applet block of a workspace file: the applet's object name, its state text, and the number
// of the state's first line in the file (from 1), by which the lines not loaded are told.
struct Block
{
    QString applet;
    QByteArray state;
    int firstLine = 0;
};

// What reading a workspace file gave: the complete blocks in file order, and whether the file
// ended inside a block (that of the applet named by unfinished), which is then dropped.
struct Contents
{
    QList<Block> blocks;
    bool truncated = false;
    QString unfinished;
};

// The object name, "{", the state text, "}", each on a line of its own.
QByteArray formatBlock(const QString &applet, const QByteArray &state);

// Reads whole lines, whatever their length. A line holding "@autoload" in any case is passed over
// (inside a block it stands there as an empty line); "{" and "}" alone on a line open and close a
// block; any other line outside a block names the applet of the blocks that follow.
Contents read(QIODevice &device);
Contents read(const QByteArray &bytes);

// The extension of the workspace files, matched in any case.
inline const QString Suffix = QStringLiteral(".brixel");

// path, with the extension added when it does not end in it (in any case).
QString withSuffix(const QString &path);

// The names of the workspace files ("*.brixel", any case) in dir, sorted by name ignoring case.
QStringList fileNames(const QDir &dir);

// True when line (the first line of a file) marks the file for loading at start.
bool hasAutoloadMarker(const QByteArray &line);

// One line of the state file per applet: name,x,y,width,height,visible.
struct WindowPlace
{
    QString applet;
    QRect geometry;
    bool visible = false;
};

// The main window's geometry from line 1 of the state file. False unless the line is hex digits
// in pairs (a carriage return at its end aside) that give a blob of the length and header of
// written, what the window's saveGeometry gives now: Qt takes a blob cut short and then makes up
// a size of its own.
bool parseGeometry(const QByteArray &line, const QByteArray &written, QByteArray *geometry);

QByteArray formatPlace(const WindowPlace &place);
// False for a line that does not hold exactly six fields, and for one that is no window's place:
// a field that is no whole number, a size below one pixel, a number beyond any screen. For the
// latter place->applet is the line's name and *damage says what is wrong; the rest is untouched.
bool parsePlace(const QByteArray &line, WindowPlace *place, QString *damage = nullptr);

} // namespace WorkspaceFile
