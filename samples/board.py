#!/usr/bin/env python3
"""A board that answers in script mode: choose the port "script" and this file.

The program starts the interpreter once for each board command, with this script's path and the
command as its one argument, and takes what the script prints as the board's answer:

    python3 board.py 'set PWM0FREQ=1500 PWM0DUTY=50'   prints  PWM0FREQ:ok PWM0DUTY:ok
    python3 board.py 'get PWM0FREQ DIO21'              prints  PWM0FREQ=1500 DIO21=1
    python3 board.py '*IDN?'                           prints  the identity line

Each run is a process of its own, so what was set is kept in sample-board.json in the working
folder (the program's, run/ when started by scripts/run.sh) and read back by later runs. No chip
answers the SPI frames: reading SPI0CS0DATA gives a zero word for each frame written since the last
read, so a panel's registers read back as 0.
"""

import json
import os
import sys

IDENTITY = "Quorvex,STEPPER,0x1044C,Mon Aug 26 10:00:00 2024"
STATE = "sample-board.json"
SPI = "SPI0CS0DATA"


def load():
    try:
        with open(STATE) as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def save(values):
    with open(STATE + ".tmp", "w") as f:
        json.dump(values, f)
    os.replace(STATE + ".tmp", STATE)


def unset(name):
    # the error pins (DIO...) are high while nothing is wrong; everything else reads 0
    return "1" if name.startswith("DIO") else "0"


def answer(command):
    words = command.split()
    if words == ["*IDN?"]:
        return IDENTITY
    if not words:
        return "err"
    if len(words) < 2 or words[0] not in ("set", "get"):
        return words[0] + ":err"
    values = load()
    replies = []
    if words[0] == "set":
        # every item set gets NAME:ok; a bare "set NAMECONF" is a default set-up, nothing to keep
        for item in words[1:]:
            name, _, value = item.partition("=")
            if name == SPI:
                values["frames"] = values.get("frames", 0) + 1
            elif value:
                values[name] = value
            replies.append(name + ":ok")
        save(values)
    else:
        # "get NAME=i" asks for element i of NAME: answered by the name alone here
        for item in words[1:]:
            name = item.partition("=")[0]
            if name == SPI:
                # the byte count of a frame, then a zero word for each frame
                value = "02" + "0000" * max(1, values.pop("frames", 0))
            else:
                value = values.get(name, unset(name))
            replies.append(name + "=" + value)
        save(values)
    return " ".join(replies)


if __name__ == "__main__":
    print(answer(sys.argv[1] if len(sys.argv) > 1 else ""))
