// The code scrambler and checksums: short 8-bit texts become codes of 32 symbols with a check digit and
// back (reversible, without a key), and CRC-16 checksums of bytes, streams and files.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <span>

class TStream;

namespace CryptHandler {

// The code alphabet and the scrambler's constants. They are fixed: every code the program keeps was made
// with them, so changing one makes those codes unreadable.
inline constexpr char CodeAlphabet[] = "7H3KQ9XW2MZ4RB8TDN6VCG5PJ0SF1YEA";
inline constexpr char CodeSeparators[] = "- _|";
inline constexpr uint8_t ScrambleBitMask = 0x15;  // the bits exchanged between digit pairs
inline constexpr int32_t KeystreamMultiplier = 37;
inline constexpr int32_t KeystreamModulus = 1021;
inline constexpr int32_t KeystreamSeed = 17;  // the start state when the first digit is 0

// Writes the digits of the value in the base, most significant first; true when the value fits (an empty
// array: when the value is 0).
bool IntToDigits(int64_t value, std::span<uint8_t> digits, int base);
int64_t DigitsToInt(std::span<const uint8_t> digits, int base);
// One symbol per digit; false (nothing written) when a digit lies outside the alphabet.
bool DigitsToCode(std::span<const uint8_t> digits, QByteArray &output);
// True when every one of the first digits.size() symbols maps to a digit below the base.
bool CodeToDigits(const QByteArray &symbols, std::span<uint8_t> digits, int base);

void ScrambleDigits(std::span<uint8_t> digits);
void UnscrambleDigits(std::span<uint8_t> digits);
// Scrambles the digits in place and returns their symbols.
QByteArray EnCrypt(std::span<uint8_t> digits);
// True when the code, without separators and upper-cased, has exactly digits.size() symbols of the
// alphabet; the digits are then unscrambled.
bool DeCrypt(const QByteArray &code, std::span<uint8_t> digits);

QByteArray EncodeStringToCode(const QByteArray &text, bool randomise);
// The text, or the empty text when the code is damaged.
QByteArray DecodeCodeToString(const QByteArray &code);
QByteArray EncodeUnicodeToCode(const QString &text);
QString DecodeCodeToUnicode(const QByteArray &code);

// One byte of CRC-16/CCITT (polynomial 0x1021); the result may carry bits above 15, which the next step
// drops.
int32_t Crc16Update(int32_t crc, uint8_t byte);
// The CRC of the first count - 1 bytes, modulo the modulus (a modulus below 1 leaves the value as it is).
int32_t CodeChecksum(std::span<const uint8_t> bytes, int64_t count, int32_t modulus);
// The same over the first bytes of the stream (all, or `limit` when 1 <= limit < size), optionally followed
// by the stream's size as 8 bytes; 0 when the stream does not deliver them.
int32_t GetStreamChecksum(TStream &stream, int32_t modulus, int64_t limit, bool sizeSuffix);
// The same over a file; a file that cannot be opened raises the file stream's error.
int32_t GetFileChecksum(const QString &fileName, int32_t modulus, int64_t limit, bool sizeSuffix);

// 8-bit texts in the ANSI code page.
QByteArray UpperCaseA(const QByteArray &text);
QByteArray TrimA(const QByteArray &text);
QByteArray CharToStrA(char c);
QByteArray StringOfCharA(char c, int count);

}  // namespace CryptHandler
