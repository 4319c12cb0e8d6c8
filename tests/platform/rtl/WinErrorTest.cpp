#include "rtl/WinError.h"

#include <cerrno>
#include <thread>

#include <gtest/gtest.h>

#include "rtl/SysUtils.h"

TEST(WinError, ErrnoMapsToTheWindowsCodes) {
  struct {
    int errnoValue;
    int32_t code;
  } cases[] = {{0, ERROR_SUCCESS},
               {ENOENT, ERROR_FILE_NOT_FOUND},
               {ENOTDIR, ERROR_PATH_NOT_FOUND},
               {EACCES, ERROR_ACCESS_DENIED},
               {EPERM, ERROR_ACCESS_DENIED},
               {EEXIST, ERROR_FILE_EXISTS},
               {ENOSPC, ERROR_DISK_FULL},
               {EROFS, ERROR_WRITE_PROTECT},
               {EINVAL, ERROR_INVALID_PARAMETER},
               {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
               {ECONNREFUSED, WSAECONNREFUSED},
               {EHWPOISON, ERROR_GEN_FAILURE}};
  for (const auto &c : cases) EXPECT_EQ(ErrnoToWinError(c.errnoValue), c.code) << c.errnoValue;
}

TEST(WinError, SystemTextsLoseTheirFullStop) {
  EXPECT_EQ(SysErrorMessage(ERROR_ACCESS_DENIED), QStringLiteral("Access is denied"));
  EXPECT_EQ(SysErrorMessage(ERROR_FILE_NOT_FOUND),
            QStringLiteral("The system cannot find the file specified"));
  EXPECT_EQ(SysErrorMessage(ERROR_FILE_EXISTS), QStringLiteral("The file exists"));
  EXPECT_EQ(SysErrorMessage(ERROR_CRC), QStringLiteral("Data error (cyclic redundancy check)"));
  // A file system mounted read-only, named as such.
  EXPECT_EQ(SysErrorMessage(ERROR_WRITE_PROTECT),
            QStringLiteral("The media is write protected (read-only file system)"));
  EXPECT_EQ(SysErrorMessage(123456), QString());
  for (int32_t code :
       {ERROR_ALREADY_EXISTS, ERROR_INVALID_PARAMETER, ERROR_CANCELLED, ERROR_BADDB, ERROR_NONE_MAPPED,
        ERROR_INVALID_ACL, ERROR_INVALID_SID, ERROR_INVALID_SECURITY_DESCR, WSAECONNREFUSED}) {
    const QString text = SysErrorMessage(code);
    EXPECT_FALSE(text.isEmpty()) << code;
    EXPECT_FALSE(text.endsWith(u'.')) << code;
  }
}

TEST(WinError, LastErrorIsPerThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  int32_t seenInThread = -1;
  std::thread([&] {
    seenInThread = GetLastError();
    SetLastError(ERROR_DISK_FULL);
  }).join();
  EXPECT_EQ(seenInThread, 0);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  errno = ENOENT;
  EXPECT_EQ(SetLastErrorFromErrno(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(WinError, RaiseLastOSErrorCarriesCodeAndText) {
  SetLastError(ERROR_PATH_NOT_FOUND);
  try {
    RaiseLastOSError();
  } catch (const EOSError &e) {
    EXPECT_EQ(e.Message(),
              QStringLiteral("System Error.  Code: 3.\r\nThe system cannot find the path specified"));
    return;
  }
  FAIL() << "no exception";
}
