#include "SysUtils.h"

#include <gtest/gtest.h>

TEST(Exceptions, MessageAndClassNameSurviveCatchByBase) {
  try {
    throw EFOpenError(QStringLiteral("Datei \"x\" kann nicht ge\u00f6ffnet werden"));
  } catch (const EStreamError &e) {
    EXPECT_EQ(e.ClassName(), QStringLiteral("EFOpenError"));
    EXPECT_STREQ(e.what(), "Datei \"x\" kann nicht ge\xc3\xb6" "ffnet werden");
  }
}
