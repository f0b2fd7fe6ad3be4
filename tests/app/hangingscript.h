#pragma once

#include <QByteArray>

// A Python script for script mode that answers as a board would (a set with NAME:ok for each
// item, a get with NAME=0, a digital pin's with NAME=1) and records each command in
// "commands.txt" beside it. Once the file "hang" exists beside it, a command whose text contains
// hangOn (any command for an empty one) is never answered, as with a script with a fault: the
// script writes its process id into "pid" and sleeps.
inline QByteArray hangingScript(const char *hangOn)
{
    return QByteArray(R"(import os, sys, time
here = os.path.dirname(os.path.abspath(sys.argv[0]))
command = sys.argv[1]
with open(os.path.join(here, 'commands.txt'), 'a') as record:
    record.write(command + '\n')
words = command.split()
if ')") + hangOn + R"(' in command and os.path.exists(os.path.join(here, 'hang')):
    with open(os.path.join(here, 'pid.part'), 'w') as pid:
        pid.write(str(os.getpid()))
    os.replace(os.path.join(here, 'pid.part'), os.path.join(here, 'pid'))
    time.sleep(600)
if words and words[0] == 'set':
    print(' '.join(w.split('=')[0] + ':ok' for w in words[1:]))
else:
    print(' '.join(w + '=' + ('1' if w.startswith('DIO') else '0') for w in words[1:]))
)";
}
