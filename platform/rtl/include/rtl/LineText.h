// The rule for texts that go into line-based files (settings and values files, desktop entries, the
// update journal, the log) as one value, and how a message shows a text that breaks it.
#pragma once

#include <QString>

// Whether the text stands as one value of a line-based file and reads back as it was: whole UTF-16 (no
// half of a surrogate pair), no control character (C0 with tab and line breaks, DEL, C1), no line or
// paragraph separator, and no replacement character, which is what bytes that were not UTF-8 became when a
// name or argument was decoded.
bool IsSingleLineText(const QString &text);
// The text as a message shows it on one line: each character IsSingleLineText refuses written as \xNN
// (\uNNNN above 0xFF).
QString ShownSingleLine(const QString &text);
