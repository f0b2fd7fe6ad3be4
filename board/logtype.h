#pragma once

// The codes that every log signal of the program carries (signal_log(int, QString)). The log applet
// counts Info, Warning and Error; the rest name where a line came from.
namespace LogType {
enum Type : int {
    Info = 0,
    Warning = 1,
    Error = 2,
    LinkInfo = 104,
    Rx = 108,
    Tx = 109,
    PipeRequest = 110,
    PipeReply = 116,
    RxTimeout = -1000,
    Firmware = 1000,
    Failure = -1,
};
} // namespace LogType
