// The build step of the program's dictionary: reads the tab-separated sources (one file per area of the
// program), checks them, merges and sorts their rows, draws the language flags and writes the dictionary
// text that is compiled into the program.
//
// Source format: UTF-8, one row per line, 11 tab-separated cells in the order German, English, Russian,
// Spanish, Italian, French, Czech, Hungarian, Polish, Portuguese, Norwegian. Inside a cell a line break
// is written \n, a tab \t and a backslash \\. A cell "-#uq#-" keeps the source text. Empty lines are
// skipped.
// The German cell is the key the program looks up (its German base text, umlauts written "(ae)",
// "(oe)", "(ue)", "(sz)" and "(AE)", "(OE)", "(UE)"); the German column of the dictionary is that text
// with the umlauts put in. A symbolic key whose German text differs is written "key|=|German text".
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace dictbuild {

constexpr int LanguageCount = 11;

// One row of a source file; cells are in the dictionary's escaped form.
struct TDictionaryRow {
  QString Key;        // escaped, as written in the dictionary
  QString PlainKey;   // unescaped, as the program compares it
  QStringList Cells;  // the 11 language cells; German already derived
  QString Where;      // "file:line" for messages
};

// Reads one source file; every fault is appended to errors as "file:line: text".
std::vector<TDictionaryRow> ReadDictionarySource(const QString &fileName, const QByteArray &content,
                                                 QStringList &errors);

// Sorts the rows of all files by key and reports duplicate keys.
std::vector<TDictionaryRow> MergeDictionaryRows(std::vector<TDictionaryRow> rows, QStringList &errors);

// The language names of the program's dictionary, language 1 first.
QStringList DictionaryLanguageNames();

// The 16 x 11 pixel, 24-bit Windows bitmap (582 bytes) of the flag of language 1..11; empty otherwise.
QByteArray MakeFlagBitmap(int language);

// The whole dictionary text (version 5, 11 languages) of the merged rows.
QByteArray WriteDictionaryText(const std::vector<TDictionaryRow> &rows);

// The texts that program code passes to TranslateText as string literals, found in a C++ source.
QStringList FindTranslatedLiterals(const QString &source);

// The dictionary keys a translated text is looked up by, after the translation markup is applied (halves
// joined by "<+>" or "<_>", no braced literals, no "<<" parameter tails, no "&").
QStringList LookupKeysOf(const QString &text);

}  // namespace dictbuild
