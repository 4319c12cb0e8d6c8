// Rewrites the product's SQL dialect into SQLite's: quotes "#"/"~" names, makes "#" tables private to the
// session (temporary tables), turns SELECT ... INTO #t into CREATE TEMP TABLE ... AS SELECT, and refuses
// what it does not understand with a clear error (12001).
#pragma once

#include <QList>
#include <QString>

struct TRewrittenStatement {
  QString Sql;
  bool IsQuery = false;      // produces a result set
  bool Writes = false;       // changes data or schema
  bool SessionOnly = false;  // writes only tables of the session (temporary tables), never shared ones
  bool ChangesRows = false;  // INSERT, REPLACE, UPDATE or DELETE: sets SQLite's count of rows changed
  // A table of the session (as stored) that the statement drops if it is there (DROP TABLE IF EXISTS #t),
  // or makes (CREATE TABLE #t with columns of its own, or SELECT ... INTO #t). For the latter, RefillSql
  // fills the table as it is, emptied, with the rows the statement would make it with; it is empty for a
  // table made with columns of its own, which it makes empty.
  QString DropsSessionTable;
  QString MakesSessionTable;
  QString RefillSql;
  // For a query over exactly one table: the table (as stored), its schema ("main" or "temp"), a query of
  // the rowids of the result rows in result order, and the query's columns over the same table without
  // its conditions or order (what its columns are does not depend on them, and it is cheaper to prepare).
  // Empty otherwise.
  QString BaseTable;
  QString BaseSchema;
  QString RowIdSql;
  QString ColumnsSql;
};

// One batch of statements separated by ";". Throws nx::EProtocolError(12001) for text it refuses.
QList<TRewrittenStatement> RewriteSqlBatch(const QString &sql);

// A table name as a table component gives it (e.g. Zelt_Settings, ~client_install_image, ###Info, #t, or
// quoted). Gives the name as stored; throws EProtocolError(12001) for anything that is not one name.
QString ParseTableName(const QString &name);
