#include "Tools/FileTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "Tools/MessageTools.h"
#include "Tools/PathTools.h"
#include "os/FileSystem.h"
#include "rtl/WinError.h"

namespace FileTools {

namespace fs = std::filesystem;

namespace {

fs::path NativePath(const QString &path) {
  return fs::path(QFile::encodeName(path).toStdString());
}

bool Fail(int32_t code) {
  SetLastError(code);
  return false;
}

struct TCodeText {
  int32_t Code;
  const char *Text;
};

const TCodeText kOwnCodeTexts[] = {
    {0, "Successfully completed."},
    {-1, "Unspecified failure."},
    {-2, "The operating system is out of memory or resources."},
    {-3, "The specified file was not found."},
    {-4, "The specified path was not found."},
    {-101, "The .exe file is invalid (non-Win32 .exe or error in .exe image)."},
    {-102, "The operating system denied access to the specified file."},
    {-103, "The file name association is incomplete or invalid."},
    {-104, "The DDE transaction could not be completed because other DDE transactions were being processed."},
    {-105, "The DDE transaction failed."},
    {-106, "The DDE transaction could not be completed because the request timed out."},
    {-107, "The specified dynamic-link library was not found."},
    {-108, "There is no application associated with the given file name extension."},
    {-109, "There was not enough memory to complete the operation."},
    {-110, "A sharing violation occurred."},
    {-201, "The source and destination files are the same file."},
    {-202, "Multiple file paths were specified in the source buffer, but only one destination file path."},
    {-203,
     "Rename operation was specified but the destination path is a different directory. Use the move "
     "operation "
     "instead."},
    {-204, "The source is a root directory, which cannot be moved or renamed."},
    {-205, "The operation was cancelled by the user, or silently cancelled."},
    {-206, "The destination is a subtree of the source."},
    {-207, "Security settings denied access to the source."},
    {-208, "The source or destination path exceeded or would exceed MAX_PATH."},
    {-209,
     "The operation involved multiple destination paths, which can fail in the case of a move operation."},
    {-210, "The path in the source or destination or both was invalid."},
    {-211, "The source and destination have the same parent folder."},
    {-212, "The destination path is an existing file."},
    {-213, "The destination path is an existing folder."},
    {-214, "The name of the file exceeds MAX_PATH."},
    {-215, "The destination is a read-only CD-ROM, possibly unformatted."},
    {-216, "The destination is a read-only DVD, possibly unformatted."},
    {-217, "The destination is a writable CD-ROM, possibly unformatted."},
    {-218, "The file involved in the operation is too large for the destination media or file system."},
    {-219, "The source is a read-only CD-ROM, possibly unformatted."},
    {-220, "The source is a read-only DVD, possibly unformatted."},
    {-221, "The source is a writable CD-ROM, possibly unformatted."},
    {-222, "MAX_PATH was exceeded during the operation."},
    {-223, "Invalid path in the source or destination."},
    {-224, "An unspecified error occurred on the destination."},
    {-225, "Destination is a root directory and cannot be renamed."},
};

struct TShellCode {
  int32_t ShellResult;
  int32_t Mapped;
};

const TShellCode kShellCodes[] = {
    {0, 0},       {0x71, -201}, {0x72, -202}, {0x73, -203},  {0x74, -204},    {0x75, -205},    {1223, -205},
    {0x76, -206}, {0x78, -207}, {0x79, -208}, {0x7A, -209},  {0x7C, -210},    {0x7D, -211},    {0x7E, -212},
    {0x80, -213}, {0x81, -214}, {0x82, -215}, {0x83, -216},  {0x84, -217},    {0x85, -218},    {0x86, -219},
    {0x87, -220}, {0x88, -221}, {0xB7, -222}, {0x402, -223}, {0x10000, -224}, {0x10074, -225},
};

}  // namespace

bool PathExists(const QString &path) {
  return !path.isEmpty() && QFileInfo::exists(path);
}

bool FileExistsNotDir(const QString &path) {
  SetLastError(0);
  const QFileInfo info(path);
  if (!path.isEmpty() && info.exists() && !info.isDir()) return true;
  return Fail(ERROR_FILE_NOT_FOUND);
}

bool DirectoryExistsW(const QString &path) {
  SetLastError(0);
  if (!path.isEmpty() && QFileInfo(path).isDir()) return true;
  return Fail(ERROR_PATH_NOT_FOUND);
}

bool ForceDirectory(const QString &folder) {
  const QString target = PathTools::RemoveTrailingBackslash(
      folder.startsWith(PathTools::PathDelimiter) ? QDir::cleanPath(folder) : folder);
  if (DirectoryExistsW(target) || PathTools::IsRootPath(target)) return true;
  // Walking up from a relative or empty path would never reach a root, so only absolute paths are created.
  if (!target.startsWith(PathTools::PathDelimiter)) return Fail(ERROR_INVALID_PARAMETER);
  // Walked from the root one folder at a time and every missing one made from the one above (outermost
  // first, so that a parent that cannot be made leaves nothing behind), never through a link another
  // account made or one in a folder another account owns: such a link on the way, where another account
  // may write, stops the walk instead of taking the new folders elsewhere.
  TFolderHandle made;
  if (!made.OpenByParts(target, true, 0777))
    return Fail(made.ErrorCode() == EEXIST ? ERROR_ALREADY_EXISTS : ErrnoToWinError(made.ErrorCode()));
  SetLastError(0);
  return true;
}

bool CreateEmptyFile(const QString &folder, const QString &fileName) {
  SetLastError(-1);
  if (!ForceDirectory(folder)) return false;
  const QByteArray path = QFile::encodeName(PathTools::AddTrailingBackslash(folder) + fileName);
  errno = 0;
  std::FILE *file = std::fopen(path.constData(), "wx");
  if (!file) return Fail(ErrnoToWinError(errno));
  std::fclose(file);
  SetLastError(0);
  return true;
}

bool CopySingleFile(const QString &source, const QString &target, bool failIfExists, bool useShell) {
  if (source.isNull() || target.isNull()) return Fail(ERROR_INVALID_PARAMETER);
  SetLastError(0);
  const bool overwrite = useShell || !failIfExists;
  std::error_code error;
  fs::copy_file(NativePath(source), NativePath(target),
                overwrite ? fs::copy_options::overwrite_existing : fs::copy_options::none, error);
  if (error) return Fail(ErrnoToWinError(error.value()));
  return true;
}

bool DeleteSingleFile(const QString &path, bool clearReadOnly, bool failIfMissing) {
  SetLastError(0);
  if (!FileExistsNotDir(path)) return !failIfMissing;
  uint32_t attributes = 0;
  if (clearReadOnly)
    SetFileReadOnly(path, false);
  else if (ReadFileAttributes(path, attributes) && (attributes & FILE_ATTRIBUTE_READONLY))
    return Fail(ERROR_ACCESS_DENIED);
  std::error_code error;
  if (!fs::remove(NativePath(path), error))
    return Fail(error ? ErrnoToWinError(error.value()) : ERROR_FILE_NOT_FOUND);
  SetLastError(0);
  return true;
}

bool ReadFileAttributes(const QString &path, uint32_t &attributes) {
  SetLastError(0);
  attributes = INVALID_FILE_ATTRIBUTES;
  std::error_code error;
  const fs::file_status status = fs::status(NativePath(path), error);
  if (error || !fs::exists(status))
    return Fail(error ? ErrnoToWinError(error.value()) : ERROR_FILE_NOT_FOUND);
  attributes = AttributesOf(fs::is_directory(status),
                            (status.permissions() & fs::perms::owner_write) != fs::perms::none,
                            PathTools::GetNamePart(PathTools::RemoveTrailingBackslash(path), true));
  return true;
}

uint32_t AttributesOf(bool isDirectory, bool ownerWritable, const QString &name) {
  uint32_t word = isDirectory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if (!ownerWritable) word |= FILE_ATTRIBUTE_READONLY;
  if (name.startsWith(QLatin1Char('.'))) word |= FILE_ATTRIBUTE_HIDDEN;
  return word;
}

bool WriteFileAttributes(const QString &path, uint32_t attributes) {
  SetLastError(0);
  std::error_code error;
  const fs::path native = NativePath(path);
  if (attributes & FILE_ATTRIBUTE_READONLY)
    fs::permissions(native, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove, error);
  else
    fs::permissions(native, fs::perms::owner_write, fs::perm_options::add, error);
  return error ? Fail(ErrnoToWinError(error.value())) : true;
}

bool SetFileReadOnly(const QString &path, bool readOnly) {
  uint32_t attributes = 0;
  if (!ReadFileAttributes(path, attributes)) return false;
  attributes = readOnly ? (attributes | FILE_ATTRIBUTE_READONLY) : (attributes & ~FILE_ATTRIBUTE_READONLY);
  return WriteFileAttributes(path, attributes);
}

int32_t MapShellFileError(int32_t shellResult) {
  for (const TShellCode &entry : kShellCodes)
    if (entry.ShellResult == shellResult) return entry.Mapped;
  return -1;
}

QString GetFileErrorText(bool withCode) {
  return FileErrorCodeToText(GetLastError(), withCode);
}

QString FileErrorCodeToText(int32_t code, bool withCode) {
  if (code > 0) return MessageTools::GetSystemErrorText(code, withCode);
  QString text;
  for (const TCodeText &entry : kOwnCodeTexts)
    if (entry.Code == code) text = QString::fromLatin1(entry.Text);
  if (withCode) text += QStringLiteral("\r\n\r\nError Code: ") + QString::number(code);
  return text;
}

}  // namespace FileTools
