#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// Check codes for words, byte strings and 16-bit word strings.
//
// Hamming codewords keep position p (counted from 1) in bit p-1; the parity bits sit at the
// powers of two, the data bits fill the other positions from 3 upward. Codewords are at most 32
// positions long; positions beyond bit 31 read as 0.

unsigned hammingParityBitsForData(unsigned dataBits);
unsigned hammingParityBitsForCode(unsigned length);
// Appends the powers of two below length to *positions when given; returns their number.
unsigned hammingParityPositions(unsigned length, QList<quint32> *positions = nullptr);
// Even parity of the positions that parity position 2^k covers.
quint32 hammingParity(quint32 codeword, unsigned length, unsigned k);
// *checkBits, when given, receives one byte (0 or 1) per parity bit and, with withOverall, the
// parity of the whole codeword after them.
quint32 hammingEncode(quint32 data, unsigned dataBits, bool withOverall,
                      QByteArray *checkBits = nullptr);
bool hammingCheck(quint32 codeword, unsigned length);
bool hammingExtract(quint32 codeword, quint32 *data, unsigned length);
// Fails, leaving *corrected alone, when the syndrome points beyond the codeword.
bool hammingCorrect(quint32 codeword, quint32 *corrected, unsigned length);
bool hammingCheckExtraParity(quint32 word, unsigned length);
quint32 bitParity(quint32 word, unsigned bits);
// True for every power of two and for 0.
bool isPowerOfTwo(int value);

// order 1 shifts toward the top bit, order 0 toward bit 0 with a reflected polynomial; no final
// XOR. Another order, no data or a length below 1 returns the start value.
quint8 crc8(quint8 start, int polynomial, const quint8 *data, int length, int order);
// The start value is processed as a word in front of the data, the register itself starts at 0.
// Another order, a negative count, or missing data returns 0.
quint16 crc16(int start, int polynomial, const quint16 *data, int count, int order);
