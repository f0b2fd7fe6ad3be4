#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QDrag;
class QMimeData;
class QWidget;

namespace CustomControls {

// Drag-out automation snippets: VBScript texts that address an item of the program through its
// automation object, offered to drop targets outside the program. The data is built by plain
// functions; the drag itself runs through a replaceable runner so that nothing waits on a real
// drag where none can happen.

// The snippet of a value control: path is "applet.binding", field the run argument, access the
// bits of ScriptAccess.
std::unique_ptr<QMimeData> controlSnippet(const QString &path, const QString &field, int access);
// The run snippet of a function button: one quoted argument per entry of arguments.
std::unique_ptr<QMimeData> buttonSnippet(const QString &applet, const QString &function,
                                         const QList<QVariant> &arguments);
// The snippet that attaches to the running automation object and runs function(argument).
std::unique_ptr<QMimeData> runSnippet(const QString &function, const QString &argument);

// Drags runSnippet(function, argument) out of source with the copy action; a null text counts as
// empty, a null source starts nothing.
void startRunDrag(QWidget *source, const char *function, const char *argument);

// Runs one drag to its end. The default runs QDrag::exec with the copy action; tests install one
// that only looks at the data. The drag, with its data, is kept after it ended, since a drop target
// in another program may fetch the data only then (X11 does); the next drag deletes it, and so
// does its source (its Qt parent) going away.
using DragRunner = std::function<void(QDrag *drag)>;
void setDragRunner(DragRunner runner);
void runDrag(QDrag *drag);
// Deletes the drag that runDrag kept, if it is still there.
void releaseLastDrag();

} // namespace CustomControls
