// The shell's special folders on Linux (CSIDL values mapped onto the root-prefixed machine folders and the
// invoking user's XDG folders), and giving files made in that user's home back to the user.
#pragma once

#include <QString>
#include <cstddef>

inline constexpr int CSIDL_DESKTOP = 0x0000;
inline constexpr int CSIDL_PROGRAMS = 0x0002;
inline constexpr int CSIDL_PERSONAL = 0x0005;
inline constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
inline constexpr int CSIDL_COMMON_PROGRAMS = 0x0017;
inline constexpr int CSIDL_COMMON_DESKTOPDIRECTORY = 0x0019;
inline constexpr int CSIDL_APPDATA = 0x001A;
inline constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
inline constexpr int CSIDL_COMMON_APPDATA = 0x0023;
inline constexpr int CSIDL_WINDOWS = 0x0024;
inline constexpr int CSIDL_PROGRAM_FILES = 0x0026;
inline constexpr int CSIDL_PROGRAM_FILESX86 = 0x002A;
inline constexpr int CSIDL_FLAG_CREATE = 0x8000;

// The folder of a CSIDL value, without a trailing slash; empty for a value without a Linux counterpart.
// With CSIDL_FLAG_CREATE a missing folder is created (a folder in the invoking user's home then belongs
// to that user).
QString GetSpecialFolder(int csidl);

// When the program runs as root for another user (pkexec, sudo), hands the file or folder and the folders
// above it up to that user's home, which root created, to that user. Never follows a symbolic link, never
// takes anything from another account, and does nothing for paths outside that home. False with the last
// error set when a change failed.
bool GiveToInvokingUser(const QString &path);

// The shell's task allocator: blocks the shell hands to a caller (item lists, names) are released by the
// caller with CoTaskMemFree. A null block is ignored.
void *CoTaskMemAlloc(std::size_t size);
void CoTaskMemFree(void *block);
