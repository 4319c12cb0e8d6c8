// The text rules of the dictionary format, shared by the dictionary component and the build step that
// writes the program's dictionary: cell escapes, whole-text replacement, lines, numbers, flag lines, key
// order and the scrambled form of external files. Qt Core only.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The cell escapes "\n", "\t" and "\\", replaced in this order with ReplaceAllText.
QString UnescapeDictionaryText(const QString &text);

// Replaces every occurrence of oldText, searching again from the start after each replacement (so a run
// of four backslashes collapses to one under "\\" -> "\"). A replacement "~" leaves the text unchanged.
// It always ends: when newText contains oldText, or when copies of newText keep forming new occurrences
// among themselves, each occurrence in the text is replaced once instead.
QString ReplaceAllText(const QString &text, const QString &oldText, const QString &newText);

// The bytes of a flag line (the inverse used by writers and tests).
QString EncodeFlagLine(const QByteArray &bytes);

// The length-preserving transform of external dictionary files; applying it twice gives the input.
QByteArray DescrambleDictionaryText(const QByteArray &bytes);
QByteArray ScrambleDictionaryText(const QByteArray &bytes);

// The bytes of a flag line: three decimal digits per byte (a value above 255 keeps its low eight bits,
// one or two digits left over are ignored); nullopt when a triplet is not three digits.
std::optional<QByteArray> DecodeFlagDigits(const QString &line);

// Keys are ordered by their UTF-16 code units, case mattering: below 0, 0 or above 0.
int CompareDictionaryKeys(const QString &a, const QString &b);
