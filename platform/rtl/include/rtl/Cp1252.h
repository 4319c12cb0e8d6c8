// The Windows-1252 code page ("ANSI" texts of the product), lossless in both directions for every byte.
#pragma once

#include <QByteArray>
#include <QString>

// Bytes 0x80..0x9F map to the Windows-1252 letters; the five bytes the code page leaves undefined (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same value, so that every byte survives a round trip.
QString Cp1252ToUnicode(const QByteArray &bytes);

// Characters outside the code page become '?', as the Windows conversion without best-fit does.
QByteArray UnicodeToCp1252(const QString &text);

// True when every character of the text has a byte of its own in the code page.
bool IsCp1252Text(const QString &text);
