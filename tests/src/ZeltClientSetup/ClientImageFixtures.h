// Fixtures of the set-up tests: the window layer's start, the server's client file table and archives,
// and a look at pictures.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

class TnxQuery;
class TnxSession;
class TnxTable;

// The window layer at 96 pixels per inch, as the forms are laid out.
bool StartTestVcl();
// Puts the table on the server's client file table and the query on the session, and makes a fresh source
// folder and install folder (the latter with a trailing delimiter).
void BindClientImage(TnxSession &session, TnxTable &table, TnxQuery &query, QString &source,
                     QString &install);

// Writes each file ("new " + its name, then randomBytes of random bytes) into the source folder and packs
// it into the table.
void PackClientImage(const QString &sourceFolder, const QStringList &files, TnxTable &table,
                     int randomBytes = 0);
// Removes every row of the client file table.
void ClearClientImage(TnxSession &session);
// Replaces the archive of one row by the given bytes.
void SetClientArchive(TnxTable &table, const QString &fileName, const QByteArray &bytes);
// Every file directly in the folder (hidden ones too) as "name=content", sorted: what "as it was" is
// compared by.
QStringList FolderFiles(const QString &folder);
// Writes a file that the comparison counts as old (its time lies years back).
void WriteOldFile(const QString &path, const QByteArray &content);
// A copy of the archive with every occurrence of one entry name replaced by another of the same length: a
// way to get names that the packing side refuses to write.
QByteArray RenameArchiveEntry(QByteArray archive, const QString &from, const QString &to);
// An archive holding one small file under each of the given entry names.
QByteArray MakeClientArchive(const QStringList &entryNames);
// True when every pixel of the picture has the same colour (nothing is drawn on it).
bool IsUniform(const QImage &image);
