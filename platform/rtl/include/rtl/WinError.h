// Windows error codes on Linux: the constants, the errno -> error-code map, the per-thread last error and
// the English system texts of the codes.
#pragma once

#include <QString>
#include <cstdint>

inline constexpr int32_t ERROR_SUCCESS = 0;
inline constexpr int32_t ERROR_INVALID_FUNCTION = 1;
inline constexpr int32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr int32_t ERROR_PATH_NOT_FOUND = 3;
inline constexpr int32_t ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr int32_t ERROR_ACCESS_DENIED = 5;
inline constexpr int32_t ERROR_INVALID_HANDLE = 6;
inline constexpr int32_t ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr int32_t ERROR_BAD_FORMAT = 11;
inline constexpr int32_t ERROR_INVALID_DATA = 13;
inline constexpr int32_t ERROR_OUTOFMEMORY = 14;
inline constexpr int32_t ERROR_NOT_SAME_DEVICE = 17;
inline constexpr int32_t ERROR_NO_MORE_FILES = 18;
inline constexpr int32_t ERROR_WRITE_PROTECT = 19;
inline constexpr int32_t ERROR_NOT_READY = 21;
inline constexpr int32_t ERROR_CRC = 23;
inline constexpr int32_t ERROR_SEEK = 25;
inline constexpr int32_t ERROR_WRITE_FAULT = 29;
inline constexpr int32_t ERROR_READ_FAULT = 30;
inline constexpr int32_t ERROR_GEN_FAILURE = 31;
inline constexpr int32_t ERROR_SHARING_VIOLATION = 32;
inline constexpr int32_t ERROR_LOCK_VIOLATION = 33;
inline constexpr int32_t ERROR_HANDLE_EOF = 38;
inline constexpr int32_t ERROR_HANDLE_DISK_FULL = 39;
inline constexpr int32_t ERROR_NOT_SUPPORTED = 50;
inline constexpr int32_t ERROR_BAD_NETPATH = 53;
inline constexpr int32_t ERROR_FILE_EXISTS = 80;
inline constexpr int32_t ERROR_CANNOT_MAKE = 82;
inline constexpr int32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr int32_t ERROR_BROKEN_PIPE = 109;
inline constexpr int32_t ERROR_OPEN_FAILED = 110;
inline constexpr int32_t ERROR_BUFFER_OVERFLOW = 111;
inline constexpr int32_t ERROR_DISK_FULL = 112;
inline constexpr int32_t ERROR_CALL_NOT_IMPLEMENTED = 120;
inline constexpr int32_t ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr int32_t ERROR_INVALID_NAME = 123;
inline constexpr int32_t ERROR_MOD_NOT_FOUND = 126;
inline constexpr int32_t ERROR_PROC_NOT_FOUND = 127;
inline constexpr int32_t ERROR_NEGATIVE_SEEK = 131;
inline constexpr int32_t ERROR_DIR_NOT_EMPTY = 145;
inline constexpr int32_t ERROR_BAD_PATHNAME = 161;
inline constexpr int32_t ERROR_BUSY = 170;
inline constexpr int32_t ERROR_ALREADY_EXISTS = 183;
inline constexpr int32_t ERROR_BAD_EXE_FORMAT = 193;
inline constexpr int32_t ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr int32_t ERROR_PIPE_BUSY = 231;
inline constexpr int32_t ERROR_NO_DATA = 232;
inline constexpr int32_t ERROR_PIPE_NOT_CONNECTED = 233;
inline constexpr int32_t ERROR_MORE_DATA = 234;
inline constexpr int32_t ERROR_WAIT_TIMEOUT = 258;
inline constexpr int32_t ERROR_DIRECTORY = 267;
inline constexpr int32_t ERROR_ELEVATION_REQUIRED = 740;
inline constexpr int32_t ERROR_OPERATION_ABORTED = 995;
inline constexpr int32_t ERROR_NOACCESS = 998;
inline constexpr int32_t ERROR_NO_TOKEN = 1008;
inline constexpr int32_t ERROR_BADDB = 1009;
inline constexpr int32_t ERROR_BADKEY = 1010;
inline constexpr int32_t ERROR_CANTOPEN = 1011;
inline constexpr int32_t ERROR_CANTREAD = 1012;
inline constexpr int32_t ERROR_CANTWRITE = 1013;
inline constexpr int32_t ERROR_KEY_DELETED = 1018;
inline constexpr int32_t ERROR_IO_DEVICE = 1117;
inline constexpr int32_t ERROR_CANCELLED = 1223;
inline constexpr int32_t ERROR_CONNECTION_REFUSED = 1225;
inline constexpr int32_t ERROR_PRIVILEGE_NOT_HELD = 1314;
inline constexpr int32_t ERROR_NOT_ALL_ASSIGNED = 1300;
inline constexpr int32_t ERROR_LOGON_FAILURE = 1326;
inline constexpr int32_t ERROR_NONE_MAPPED = 1332;
inline constexpr int32_t ERROR_INVALID_ACL = 1336;
inline constexpr int32_t ERROR_INVALID_SID = 1337;
inline constexpr int32_t ERROR_INVALID_SECURITY_DESCR = 1338;
inline constexpr int32_t ERROR_TIMEOUT = 1460;
inline constexpr int32_t ERROR_CANT_RESOLVE_FILENAME = 1921;
inline constexpr int32_t WSAEINTR = 10004;
inline constexpr int32_t WSAEACCES = 10013;
inline constexpr int32_t WSAEINVAL = 10022;
inline constexpr int32_t WSAEWOULDBLOCK = 10035;
inline constexpr int32_t WSAEMSGSIZE = 10040;
inline constexpr int32_t WSAEADDRINUSE = 10048;
inline constexpr int32_t WSAEADDRNOTAVAIL = 10049;
inline constexpr int32_t WSAENETDOWN = 10050;
inline constexpr int32_t WSAENETUNREACH = 10051;
inline constexpr int32_t WSAECONNABORTED = 10053;
inline constexpr int32_t WSAECONNRESET = 10054;
inline constexpr int32_t WSAENOTCONN = 10057;
inline constexpr int32_t WSAETIMEDOUT = 10060;
inline constexpr int32_t WSAECONNREFUSED = 10061;
inline constexpr int32_t WSAEHOSTUNREACH = 10065;
inline constexpr int32_t WSAHOST_NOT_FOUND = 11001;

// The Windows code for an errno value. ENOENT gives ERROR_FILE_NOT_FOUND and EEXIST ERROR_FILE_EXISTS
// (what creating a file reports); a caller creating a folder reports ERROR_ALREADY_EXISTS itself. An errno
// without a counterpart gives ERROR_GEN_FAILURE; 0 gives ERROR_SUCCESS.
int32_t ErrnoToWinError(int errnoValue);

// The calling thread's last error (0 when the thread starts).
int32_t GetLastError();
void SetLastError(int32_t code);
// SetLastError(ErrnoToWinError(errno)) and the code it stored.
int32_t SetLastErrorFromErrno();

// The English system text of a code, without the closing full stop ("Access is denied"); the empty text
// for a code this layer has no text for.
QString SysErrorMessage(int32_t code);

// Throws EOSError "System Error.  Code: <code>.\r\n<text>" for the calling thread's last error.
[[noreturn]] void RaiseLastOSError();
[[noreturn]] void RaiseLastOSError(int32_t code);
