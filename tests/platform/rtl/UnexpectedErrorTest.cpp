#include "rtl/UnexpectedError.h"

#include <gtest/gtest.h>

#include <string>

TEST(UnexpectedError, WithoutAHandlerTheReportIsOneLineOnStandardError) {
  const TUnexpectedErrorHandler previous = SetUnexpectedErrorHandler(nullptr);
  testing::internal::CaptureStderr();
  ReportUnexpectedState(QStringLiteral("bad length"), QStringLiteral("DeCrypt"));
  const std::string printed = testing::internal::GetCapturedStderr();
  SetUnexpectedErrorHandler(previous);
  EXPECT_EQ(printed.rfind("Unexpected error: bad length in 'DeCrypt' ", 0), 0u) << printed;
  EXPECT_NE(printed.find("UnexpectedErrorTest.cpp"), std::string::npos) << printed;
  EXPECT_EQ(printed.back(), '\n');
}

TEST(UnexpectedError, TheBoundHandlerGetsTheReportAndTheStandardErrorNothing) {
  QString message, function;
  int line = 0;
  const TUnexpectedErrorHandler previous =
      SetUnexpectedErrorHandler([&](const QString &m, const QString &f, const char *, const char *, int l) {
        message = m;
        function = f;
        line = l;
      });
  testing::internal::CaptureStderr();
  const int reportLine = __LINE__ + 1;
  ReportUnexpectedState(QStringLiteral("bad state"), QStringLiteral("Caller"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(message, QStringLiteral("bad state"));
  EXPECT_EQ(function, QStringLiteral("Caller"));
  EXPECT_EQ(line, reportLine);
  // Taking the handler back hands it over and leaves the standard error in place again.
  EXPECT_TRUE(bool(SetUnexpectedErrorHandler(previous)));
}
