// Small value codecs shared by the tool units: the 7-bit escaped text of the ini files, UTF-8, hex texts,
// float rounding and formatting, keyboard state; and the small value types and list templates.
#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

#include <cstdint>

namespace GenericTools {

// Marks a text in escaped form: "<!ASE2I!>" followed by the escaped body.
extern const QByteArray Ase2iMarker;

// Escape codec. A length below 0 means the characters run up to the terminating NUL. Without a target
// the functions only count; with one they write after the first startPosition characters of the target
// (a target that is too short is lengthened, never written past its end).
qsizetype EscapeText7Bit(const QChar *source, qsizetype length, QByteArray *target, qsizetype startPosition,
                         bool *escaped);
qsizetype UnescapeText7Bit(const char *source, qsizetype length, QString *target);

QByteArray EncodeAse2i(const QChar *source, qsizetype length);
QByteArray EncodeAse2iText(const QString &text);
QString DecodeAse2i(const char *source, qsizetype length);
QString DecodeAse2iText(const QByteArray &text);
bool HasAse2iPrefixA(const char *source, qsizetype length);
bool HasAse2iPrefixW(const QChar *source, qsizetype length);

QString Utf8ToUnicode(const QByteArray &utf8);
QByteArray UnicodeToUtf8(const QString &text);

// prefix + exactly 8 upper-case hex digits of the 32-bit value (two's complement for negative values).
QByteArray IntToHex8(int32_t value, const QByteArray &prefix);
QByteArray ByteToHexA(uint8_t value);

// Fixed notation with exactly `decimals` decimals (clamped to 0..7) and "." whatever the locale.
QByteArray FloatToText(float value, int decimals);

// Rounds half away from zero; values beyond the result type saturate at its limits.
int32_t RoundFloat(float value);
int64_t RoundFloat64(double value);

// Keyboard state as the application sees it at the moment of the call. Only the modifier keys (Shift 16,
// Ctrl 17, Alt 18 and their left/right codes) can be asked for; any other key reads as up.
bool IsKeyDown(int virtualKey);
bool IsAltDown();
bool IsCtrlDown();
bool IsShiftDown();
bool IsCtrlShiftDown();

}  // namespace GenericTools
