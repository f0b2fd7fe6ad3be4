#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class ControlBoard;

// The SPI frames the control board carries to the driver chip: a 16-bit word goes out as
// "set SPI0CS0DATA=02hhll", and a get of SPI0CS0DATA hands back the words the chip clocked out
// since the last get, behind a count.
namespace SpiFrames {

inline constexpr char DataName[] = "SPI0CS0DATA";
inline constexpr char SpeedName[] = "SPI0CS0SPEED";
// Sent after the read word of the address-nibble chips, whose answer comes in the next frame.
inline constexpr quint16 FollowUpWord = 0x0011;
// The leading characters of the get's value that come before the word wanted: the count of a
// single frame, or the count and the first word of a frame with its follow-up.
inline constexpr int SingleFrameSkip = 2;
inline constexpr int FollowUpSkip = 6;
// The SPI clock the board takes, in kHz.
inline constexpr int MinSpeedKHz = 1;
inline constexpr int MaxSpeedKHz = 10000;

// "02" and the word as four lower-case hexadecimal digits, high byte first.
QByteArray frameText(quint16 word);

// The word in value after its first skip characters: the low 16 bits of the hexadecimal number
// there, whatever its length. False for an empty rest or one that is not hexadecimal.
bool replyWord(const QByteArray &value, int skip, quint16 *word);

// "set SPI0CS0SPEED=" and the clock in Hz, from the kHz as shown (CustomControls::toShownInt).
// False, and no command, for a value that is not a finite number of kHz within
// MinSpeedKHz..MaxSpeedKHz; a fraction of a Hz is truncated.
bool speedCommand(double kHz, QByteArray *command);

enum class Outcome { Done, FrameRefused, FollowUpRefused, GetFailed, BadReply };

// Sends word as one frame, with followUp also the follow-up frame (sent even when the first
// failed, as the chip expects a pair), then, when the board acknowledged every frame with
// SPI0CS0DATA:ok, the get. *reply receives the chip's answer on Outcome::Done and is untouched
// otherwise; a frame answered otherwise than ok or :err has a line in the log that names the answer.
Outcome exchange(ControlBoard &board, quint16 word, bool followUp, quint16 *reply);

// Says in a sentence why an exchange failed, for the log file.
QString describe(Outcome outcome);

} // namespace SpiFrames
