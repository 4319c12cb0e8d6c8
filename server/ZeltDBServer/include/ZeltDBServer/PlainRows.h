// An INSERT of many rows of plain values, run through a statement of a few rows: prepared once, then bound
// and run for each few rows. SQLite compiles every row of a VALUES list into the statement's program; a
// folder's rows, hundreds to a statement, then cost more to compile than to store.
#pragma once

#include <sqlite3.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

class TPreparedStatements;

// The statement "INSERT [OR <word>] INTO <name>[.<name>] [(<name>, ...)] VALUES (<value>, ...), ..." or
// the same with REPLACE, read as SQLite reads it: two rows or more, all as wide, each value a string, a whole
// number of at most 18 digits (with "-" before it or not) or NULL, blanks and comments between tokens, and
// nothing after the last row.
struct TPlainRows {
  enum class TKind { Null, Integer, Text };
  struct TValue {
    TKind Kind = TKind::Null;
    int64_t Integer = 0;
    qsizetype From = 0;    // a string's text between its quotes, in the statement's bytes
    qsizetype Length = 0;  // with its doubled quotes
    bool Doubled = false;  // holds a doubled quote, which stands for one
  };
  qsizetype ValuesEnd = 0;  // past the word VALUES: the statement of one row is this text and its parameters
  int Width = 0;            // values in a row
  QList<TValue> Values;     // row after row
};

// Reads `utf8` as such a statement; false when it is anything else (including a single row, a value of
// another kind such as X'..' or 1.5, a NUL byte, or text after the rows).
bool ReadPlainRows(const QByteArray &utf8, TPlainRows &rows);

// Runs `sql` through a statement of sixteen of its rows (and one of the rows left over) when ReadPlainRows
// reads it and SQLite prepares those statements; `changes` gets the rows changed in all, as sqlite3_changes64
// counts them for a statement of all the rows. False, with nothing run, otherwise: the caller runs the
// statement as it came, and SQLite refuses it as it always did. A row that fails throws as TStatement::Step
// throws, the rows before it written in the caller's transaction, which the failure rolls back. With
// `prepared`, the statements are kept there for the next rows of the same table and columns.
bool RunPlainRowsInsert(sqlite3 *db, const QString &sql, int64_t &changes,
                        TPreparedStatements *prepared = nullptr);
