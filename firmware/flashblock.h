#pragma once

#include <QByteArray>
#include <QtGlobal>

class QVariant;

// The commands that carry a firmware image to the board's boot code: one "set flash=" line per
// block of up to 256 bytes, each with its address, a 32-bit block checksum, its length and its
// bytes in hexadecimal, and one closing command that writes the end-of-image word.
namespace FlashBlock {

// Image byte n goes to ApplicationStart + n.
constexpr quint32 ApplicationStart = 0x80050000u;
// The last word of the application area; the boot code starts the application only when it holds
// the end-of-image word.
constexpr quint32 EndOfImageAddress = 0x8007FFFCu;
// One past the application area's last byte.
constexpr quint32 ApplicationEnd = EndOfImageAddress + 4u;
// Room for the image: everything of the application area below the end-of-image word.
constexpr int ApplicationBytes = int(EndOfImageAddress - ApplicationStart);
constexpr int BlockBytes = 256;
constexpr quint32 Polynomial = 0x04C11DB7u;

// The option that names the end-of-image word ("0x..." or a decimal number), for boot code that
// expects another word than the default.
constexpr const char *EndWordOption = "flash_end_word";
// What our boot code looks for when the option is not set.
constexpr quint32 DefaultEndOfImageWord = 0x55AA55AAu;

// The board's block checksum: each data bit, most significant first, shifted into a register that
// starts at 0, with the polynomial XORed in whenever a 1 falls out at the top. No start value, no
// final XOR, no reflection and no trailing zero bits, so it is not the standard CRC-32: a block
// shorter than four bytes gives its own bytes, "abc" gives 0x00616263.
quint32 checksum(const char *data, qsizetype size);
inline quint32 checksum(const QByteArray &data)
{
    return checksum(data.constData(), data.size());
}

// "set flash=" + address + checksum + length (8 lower-case hex digits each) + the bytes (two
// lower-case hex digits each) + "\r". size is 1 to BlockBytes.
QByteArray command(quint32 address, const char *data, qsizetype size);
// The same layout writing word to EndOfImageAddress; the word's four bytes stand in memory order,
// least significant first, as the board reads a 32-bit word.
QByteArray endCommand(quint32 word);

// Reads the end-of-image word from an option value: a number, or a text in decimal or with "0x".
// False for anything else, an empty value included, or a value that does not fit 32 bits.
bool parseEndWord(const QVariant &value, quint32 *word);

} // namespace FlashBlock
