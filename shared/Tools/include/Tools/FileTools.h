// File and folder operations that all report failure the same way: a bool result, and a Windows error
// code (or one of this unit's own negative codes) left in the calling thread's last-error slot, from
// which GetFileErrorText makes an English text for a message box.
#pragma once

#include <QString>

#include <cstdint>

namespace FileTools {

constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x1;
constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// Creates the folder and every missing parent; true when it exists afterwards. Only absolute paths are
// created: an empty or relative path fails with ERROR_INVALID_PARAMETER (87).
bool ForceDirectory(const QString &folder);
// Creates the folder when needed, then a new empty file in it; an existing file fails with 80.
bool CreateEmptyFile(const QString &folder, const QString &fileName);
bool PathExists(const QString &path);
bool FileExistsNotDir(const QString &path);
bool DirectoryExistsW(const QString &path);
// Copies one file. A null source or target fails with 87. The shell copy of the original program has no
// counterpart here: with useShell the copy overwrites an existing target without asking.
bool CopySingleFile(const QString &source, const QString &target, bool failIfExists, bool useShell = false);
// Deletes one file (not a folder). A read-only file is only deleted when clearReadOnly is set. A missing
// file leaves 2 and is a success unless failIfMissing is set.
bool DeleteSingleFile(const QString &path, bool clearReadOnly, bool failIfMissing = false);
// The Windows attribute word of a file or folder: read-only (no write permission for the owner), hidden
// (a name beginning with "."), folder, archive for files; INVALID_FILE_ATTRIBUTES on failure.
bool ReadFileAttributes(const QString &path, uint32_t &attributes);
// The attribute word ReadFileAttributes gives for what is known of an entry (its name without folder).
uint32_t AttributesOf(bool isDirectory, bool ownerWritable, const QString &name);
// Applies the read-only bit of the word (the only attribute with a counterpart here).
bool WriteFileAttributes(const QString &path, uint32_t attributes);
bool SetFileReadOnly(const QString &path, bool readOnly);

// The shell's file-operation results as this unit's codes -201 .. -225; 0 stays 0, others are -1.
int32_t MapShellFileError(int32_t shellResult);
// The calling thread's last error as text.
QString GetFileErrorText(bool withCode);
// A code above 0 is a Windows error (the system's text); 0 and below are this unit's own codes.
QString FileErrorCodeToText(int32_t code, bool withCode);

}  // namespace FileTools
